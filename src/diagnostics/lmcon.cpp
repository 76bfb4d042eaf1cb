// lmcon.cpp: the Lagrange-multiplier DIF test and its labels (see lmcon.h).
#include "diagnostics/lmcon.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "diagnostics/lmcomn.h"
#include "diagnostics/step.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

std::string_view var_label(std::span<const char> LABELS, int32_t v) {
  const std::size_t at = std::size_t(std::max(v, 1) - 1) * 32;
  return at + 32 <= LABELS.size() ? std::string_view(LABELS.data() + at, 32) : std::string_view();
}

void put_label(std::span<char> LAB, int32_t code, const std::string& text) {
  const std::size_t at = std::size_t(code - 1) * 32;
  if (at + 32 > LAB.size()) return;
  std::fill_n(LAB.begin() + std::ptrdiff_t(at), 32, ' ');
  std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 32),
              LAB.begin() + std::ptrdiff_t(at));
}

void packed_rows(std::span<const double> A, int32_t rows, std::string_view fmt) {
  for (int32_t i = 1; i <= rows; ++i)
    rt::write(UNIT_LISTING, fmt,
              {A.subspan(std::size_t(i) * std::size_t(i - 1) / 2, std::size_t(i))});
}

// The label numbers of the items in order: every variable j whose VARCODE
// entry v is not zero is the next item, named by label v.
std::vector<int32_t> item_variables() {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  std::vector<int32_t> vars;
  for (int32_t j = 1; j <= std::min<int32_t>(CTLCOM.NVAR, int32_t(VARCODE.VARCODE.size())); ++j) {
    const int32_t v = VARCODE.VARCODE[std::size_t(j - 1)];
    if (v == 0 || int32_t(vars.size()) >= IVB) continue;
    vars.push_back(v);
  }
  return vars;
}

// Label V, trailing blanks cut.
std::string label_name(std::span<const char> LABELS, int32_t V) {
  std::string name(var_label(LABELS, V));
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

// A slope that the fit holds equal across groups: item k's first slope in
// group g >= 2 (PATTERN MATRIX row r, slot s) carries group 1's code c.
struct ReleasedSlope {
  int32_t code, row, slot, group, item;
};

std::vector<ReleasedSlope> released_slopes(int32_t n) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, 300);
  const int32_t s = RUNOPT.MAXCAT + 3;
  std::vector<ReleasedSlope> rel;
  if (s > PatternMatrixRecord::SLOTS) return rel;
  for (int32_t k = 1; k <= IVB; ++k)
    for (int32_t g = 2; g <= NGRP; ++g) {
      const int32_t r = (g - 1) * IVB + k;
      if (r > PatternMatrixRecord::ROWS) break;
      const int32_t c = PATTERN_MATRIX.at(r, s);
      if (c > 0 && c <= n && c == PATTERN_MATRIX.at(k, s)) rel.push_back({c, r, s, g, k});
    }
  return rel;
}

// The model with every released slope free: slope e (0-based) takes code
// n + e + 1 while the object lives; the fitted codes and NFRCE come back
// when it goes.
class ReleasedModel {
 public:
  ReleasedModel(int32_t n, const std::vector<ReleasedSlope>& rel) : n_(n), rel_(rel) {
    for (std::size_t e = 0; e < rel_.size(); ++e)
      PATTERN_MATRIX.at(rel_[e].row, rel_[e].slot) = n + int32_t(e) + 1;
    PARVAL.NFRCE = n + int32_t(rel_.size());
  }
  ~ReleasedModel() {
    for (const ReleasedSlope& r : rel_) PATTERN_MATRIX.at(r.row, r.slot) = r.code;
    PARVAL.NFRCE = n_;
  }
  ReleasedModel(const ReleasedModel&) = delete;
  ReleasedModel& operator=(const ReleasedModel&) = delete;

 private:
  int32_t n_;
  const std::vector<ReleasedSlope>& rel_;
};

// The values -f_p log L_p of the pattern rows at X into FP, for the rows
// of every group in turn: the rows' terms of the walk over the probability
// table FA built at X (models without covariates), or row by row through
// the covariate likelihood on a table of that one row.
void row_objectives(std::span<const double> X, std::span<const int32_t> IY,
                    std::span<const double> COV, ProbArray& FA, std::span<double> FP) {
  const int32_t IVB = DATDES.IVB, NROW = DATDES.NNN, NGRP = std::clamp(GRPCOM.NGRP, 0, 300);
  const int32_t n = PARVAL.NFRCE;
  if (NCOVT == 0) {
    MAKEFARRAY(n, X, IY, FA);
    product_grid(FA.points);
    if (!density_weights(X, GRID_SCRATCH.W)) {
      std::fill(FP.begin(), FP.end(), HUGE_VAL);
      return;
    }
    const WalkTable T{FA.v.data(), nullptr, FA.rows, 0, FA.cats, FA.points};
    int32_t first = 1;
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t last = std::min(first + GRPCOM.NPATG[std::size_t(g - 1)] - 1, NROW);
      double F = 0.0;
      if (last >= first)
        walk_likelihood(T, GRID_SCRATCH.W, GRID_SCRATCH.order, IY, NROW, IVB, first, last,
                        (g - 1) * IVB, F, FP.data() + (first - 1));
      first = last + 1;
    }
    return;
  }
  // One row at a time: the row's responses, frequency and covariates as a
  // table of one row in its own group.
  const std::array<int32_t, 300> npatg = GRPCOM.NPATG;
  std::vector<int32_t> iy(std::size_t(IVB) + 1);
  std::vector<double> cov(std::size_t(std::max(NCOVT, 0)));
  int32_t first = 1;
  for (int32_t g = 1; g <= NGRP; ++g) {
    const int32_t last = std::min(first + npatg[std::size_t(g - 1)] - 1, NROW);
    GRPCOM.NPATG.fill(0);
    GRPCOM.NPATG[std::size_t(g - 1)] = 1;
    DATDES.NNN = 1;
    for (int32_t p = first; p <= last; ++p) {
      for (int32_t c = 0; c <= IVB; ++c)
        iy[std::size_t(c)] = IY[std::size_t(c) * std::size_t(NROW) + std::size_t(p - 1)];
      for (std::size_t c = 0; c < cov.size(); ++c) cov[c] = cov_value(COV, NROW, p, int32_t(c) + 1);
      double F = 0.0;
      GIRTFCN(n, X, F, iy, cov);
      FP[std::size_t(p - 1)] = F;
    }
    GRPCOM.NPATG = npatg;
    DATDES.NNN = NROW;
    first = last + 1;
  }
}

// G (NE = n + E entries) and C (NE x NE, by columns): the score and the
// cross-product of the pattern scores (the empirical information) of the
// released model at the fitted estimates (every released slope at its
// shared value), taken to the parameters (fitted parameters, differences d_e
// = released slope - shared slope). A shared slope moves its released copies
// with it, so its entries gather theirs; those of d_e are the released
// slope's. G is the gradient of -log L.
bool released_score_and_information(int32_t n, std::span<const double> x,
                                    const std::vector<ReleasedSlope>& rel,
                                    std::span<const int32_t> IY, std::span<const double> COV,
                                    std::vector<double>& G, std::vector<double>& C) {
  const std::size_t N = std::size_t(n), E = rel.size(), NE = N + E;
  std::vector<double> xe(NE, 0.0);
  std::copy(x.begin(), x.begin() + std::ptrdiff_t(N), xe.begin());
  for (std::size_t e = 0; e < E; ++e) xe[N + e] = x[std::size_t(rel[e].code - 1)];
  std::vector<double> S;
  {
    const ReleasedModel released(n, rel);
    if (!pattern_scores(xe, IY, COV, S)) return false;
  }
  const std::size_t NROW = std::size_t(std::max(DATDES.NNN, 0));
  const int32_t IVB = DATDES.IVB;
  G.assign(NE, 0.0);
  C.assign(NE * NE, 0.0);
  std::vector<double> s(NE);
  for (std::size_t p = 0; p < NROW; ++p) {
    const double f = double(IY[std::size_t(IVB) * NROW + p]);
    if (!(f > 0.0)) continue;
    for (std::size_t i = 0; i < NE; ++i) s[i] = S[i * NROW + p];
    for (std::size_t e = 0; e < E; ++e) s[std::size_t(rel[e].code - 1)] += s[N + e];
    for (std::size_t j = 0; j < NE; ++j) {
      G[j] += s[j];
      const double sj = s[j] / f;
      for (std::size_t i = j; i < NE; ++i) C[j * NE + i] += s[i] * sj;
    }
  }
  for (std::size_t j = 0; j < NE; ++j)
    for (std::size_t i = j + 1; i < NE; ++i) C[i * NE + j] = C[j * NE + i];
  return true;
}

}  // namespace

std::string dif_parameter_label(int32_t g, std::string_view name, int32_t slot) {
  const int32_t M = RUNOPT.MAXCAT;
  if (slot == 1) return rt::format("('G',I1,'_',A,'_C1')", {g, name});
  if (slot <= M + 2) return rt::format("('G',I1,'_',A,'_B',I1)", {g, name, slot - 2});
  return rt::format("('G',I1,'_',A,'_A',I1)", {g, name, slot - M - 2});
}

void LMLABL(int32_t n, std::span<int32_t> INN, std::span<const char> LABELS, std::span<char> LAB) {
  for (int32_t i = 1; i <= n; ++i) INN[std::size_t(i - 1)] = 20;
  INN[std::size_t(n)] = 30;
  std::fill(LAB.begin(), LAB.end(), ' ');
  rt::write(UNIT_LISTING, "(/3X,'THE DIF ANCHOR ITEMS ARE:'/8X,'ITEM',3X,'NAME')");
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t last = RUNOPT.MAXCAT + FACINF.FACTORS + 2;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, 300);
  const std::vector<int32_t> vars = item_variables();
  for (int32_t k = 1; k <= int32_t(vars.size()); ++k) {
    const int32_t v = vars[std::size_t(k - 1)];
    if (CTLCOM.print_level == 6)
      rt::write(UNIT_LISTING, "(8X,I4,3X,A32)", {v, var_label(LABELS, v)});
    const std::string name = label_name(LABELS, v);
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t r = (g - 1) * IVB + k;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t l = 1; l <= std::min(last, PatternMatrixRecord::SLOTS); ++l) {
        const int32_t c = PATTERN_MATRIX.at(r, l);
        if (c <= 0 || c > n) continue;
        INN[std::size_t(c - 1)] = l < last ? 50 : 20;
        put_label(LAB, c, dif_parameter_label(g, name, l));
      }
    }
  }
  for (int32_t g = 1; g <= NGRP; ++g) {
    const int32_t m = GRPCOM.MEANCD[std::size_t(g - 1)], s = GRPCOM.SDCD[std::size_t(g - 1)];
    if (m > 0 && m <= n) {
      put_label(LAB, m, rt::format("('G',I1,'_MEAN')", {g}));
      INN[std::size_t(m - 1)] = 50;
    }
    if (s > 0 && s <= n) {
      put_label(LAB, s, rt::format("('G',I1,'_S.D.')", {g}));
      INN[std::size_t(s - 1)] = 50;
    }
  }
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "('<LMLABL> inn =',20I4)", {INN.first(std::size_t(n) + 1)});
    for (int32_t i = 1; i <= n; ++i)
      rt::write(UNIT_LISTING, "('<LMLABL> LAB =',A32)",
                {std::string_view(LAB.data() + std::size_t(i - 1) * 32, 32)});
  }
}

bool pattern_scores(std::span<const double> X, std::span<const int32_t> IY,
                    std::span<const double> COV, std::vector<double>& S) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const std::size_t N = std::size_t(n), NROW = std::size_t(std::max(DATDES.NNN, 0));
  S.assign(N * NROW, 0.0);
  if (X.size() < N) return false;
  ProbArray fa;
  if (NCOVT == 0) {
    const int64_t rows = int64_t(std::max(DATDES.IVB, 0)) * std::max(GRPCOM.NGRP, 0);
    const int64_t points = grid_points(RUNOPT.NQUAD, std::max(FACINF.FACTORS, 1));
    if (points < 1 || !size_prob_array(fa, 0, rows, 0, RUNOPT.MAXCAT, points)) return false;
  }
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(N)), up(NROW), down(NROW);
  for (std::size_t i = 0; i < N; ++i) {
    const double x0 = x[i];
    const double k = (x0 + SCORE_STEP * std::max(1.0, std::fabs(x0))) - x0;
    x[i] = x0 + k;
    row_objectives(x, IY, COV, fa, up);
    x[i] = x0 - k;
    row_objectives(x, IY, COV, fa, down);
    x[i] = x0;
    for (std::size_t p = 0; p < NROW; ++p) S[i * NROW + p] = (up[p] - down[p]) / (2.0 * k);
  }
  return true;
}

void LMCON(std::span<const double> X, std::span<const char> LABELS, std::span<const int32_t>,
           std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const std::size_t N = std::size_t(n);
  if (GRPCOM.NGRP < 2) {
    rt::write(UNIT_LISTING,
              "(//3X,'LMTEST TEST FOR DIF NEEDS TWO OR MORE GROUPS: NO CONSTRAINT TO RELEASE')");
    return;
  }
  if (X.size() < N || n < 1) return;
  float cases = 0.0f;
  for (int32_t g = 1; g <= std::min(GRPCOM.NGRP, 300); ++g)
    cases += float(GRPCOM.NCASEG[std::size_t(g - 1)]);
  const std::vector<ReleasedSlope> rel = released_slopes(n);
  const int32_t E = int32_t(rel.size());
  if (n + E > Parmap::PARAMS) {
    rt::write(UNIT_LISTING,
              "(//3X,'LMTEST TEST FOR DIF: MORE THAN',I5,' PARAMETERS WITH THE',"
              "' SLOPES RELEASED; NO TABLE')",
              {Parmap::PARAMS});
    return;
  }
  const std::size_t NE = N + std::size_t(E);

  // The score and the information of the model with every released slope
  // free, at the estimates, in the fitted parameters and the differences.
  std::vector<double> x(X.begin(), X.begin() + std::ptrdiff_t(N)), G, C;
  if (!released_score_and_information(n, x, rel, IY, COV, G, C)) {
    rt::write(UNIT_LISTING,
              "(//3X,'LMTEST TEST FOR DIF: NO ROOM FOR THE PROBABILITY TABLE; NO TABLE')");
    return;
  }
  const auto h = [&](std::size_t i, std::size_t j) { return C[j * NE + i]; };

  // The fitted model's own block, inverted.
  std::vector<double> Hinv(N * (N + 1) / 2, 0.0), W(NE + 2);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j <= i; ++j) Hinv[i * (i + 1) / 2 + j] = h(i, j);
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' TESTING INVERSION OF H MATRIX')");
    packed_rows(Hinv, n, "(10E11.3)");
  }
  double det = 0.0;
  int32_t status = 0;
  DPINV(n, Hinv, W, 0.0, det, status, 0, "HESSIAN ");
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' AFTER INVERSION')");
    packed_rows(Hinv, n, "(10E11.3)");
  }
  if (status != 0) {
    // The run asked for the table and gets none: an error, not a listing
    // that ends as if the test had been made.
    rt::write(
        UNIT_LISTING,
        "(//' *** ERROR *** LMTEST TEST FOR DIF: THE INFORMATION MATRIX COULD NOT BE INVERTED;',"
        "' NO TABLE.'/15X,'THE DATA DO NOT IDENTIFY EVERY FITTED PARAMETER (ONE THE',"
        "' LIKELIHOOD DOES NOT'/15X,'READ, OR WHOSE ESTIMATE RUNS OFF).')");
    RUNOPT.ERRCODE += 1;
    return;
  }
  const auto hinv = [&](std::size_t i, std::size_t j) {
    return i >= j ? Hinv[i * (i + 1) / 2 + j] : Hinv[j * (j + 1) / 2 + i];
  };

  // The efficient score u = g_d - C_dt C_tt^-1 g_t of the differences and
  // its information V = C_dd - C_dt C_tt^-1 C_td, the fitted parameters
  // projected out (so a gradient the estimator left behind does not count);
  // both per case, as the step rows multiply by N.
  const double per = 1.0 / double(cases > 0.0f ? cases : 1.0f);
  std::vector<double> B(std::size_t(E) * N, 0.0);  // C_tt^-1 C_td, column e at e*N
  for (std::size_t e = 0; e < std::size_t(E); ++e)
    for (std::size_t i = 0; i < N; ++i) {
      double t = 0.0;
      for (std::size_t j = 0; j < N; ++j) t += hinv(i, j) * h(j, N + e);
      B[e * N + i] = t;
    }
  const int32_t NG = n + E + 1;
  std::vector<double> A(std::size_t(NG) * std::size_t(NG + 1) / 2, 0.0);
  std::vector<int32_t> IOFF(static_cast<std::size_t>(NG)), INN(static_cast<std::size_t>(NG), 0);
  for (int32_t i = 1; i <= NG; ++i) IOFF[std::size_t(i - 1)] = (i - 1) * i / 2;
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j <= i; ++j) A[i * (i + 1) / 2 + j] = Hinv[i * (i + 1) / 2 + j];
  std::vector<double> U(NE, 0.0);
  for (std::size_t e = 0; e < std::size_t(E); ++e) {
    const std::size_t r = N + e;
    double u = G[r];
    for (std::size_t i = 0; i < N; ++i) u -= B[e * N + i] * G[i];
    U[r] = u * per;
    for (std::size_t f = 0; f <= e; ++f) {
      double v = h(r, N + f);
      for (std::size_t i = 0; i < N; ++i) v -= h(r, i) * B[f * N + i];
      A[r * (r + 1) / 2 + N + f] = v * per;
    }
  }

  std::vector<char> LAB(NE * 32, ' ');
  LMLABL(n, INN, LABELS, std::span<char>(LAB).first(N * 32));
  for (std::size_t i = 0; i < N; ++i) INN[i] = 50;
  const std::vector<int32_t> vars = item_variables();
  for (int32_t e = 1; e <= E; ++e) {
    const ReleasedSlope& r = rel[std::size_t(e - 1)];
    INN[std::size_t(n + e - 1)] = 20;
    const std::string name = std::size_t(r.item) <= vars.size()
                                 ? label_name(LABELS, vars[std::size_t(r.item - 1)])
                                 : std::string();
    put_label(LAB, n + e, dif_parameter_label(r.group, name, r.slot));
  }
  INN[std::size_t(NG - 1)] = 30;
  rt::write(UNIT_LISTING, "(//3X,'LMTEST TEST FOR DIF (TO RELEASE EQUALITY',' CONSTRAINTS)')");

  // The step rows: the cumulative column is the joint score test of the
  // slopes released so far, the increment that of the slope entered.
  LMCOMN.LMN = cases > 0.0f ? cases : 1.0f;
  LMCOMN.LMNVAR = 0;
  LMCOMN.LMNPAR = 0;
  LMCOMN.LMDFB = 0;
  double F0 = 0.0;
  const std::string header =
      "(///9X,'CUMULATIVE MULTIVARIATE STATISTICS',14X,'UNIVARIATE INCREMENT'/9X,34('-'),14X,"
      "20('-')//2X,'STEP  PARAMETER   CHI-SQUARE  D.F.  PROBABILITY',7X,'CHI-SQUARE  "
      "PROBABILITY'/2X,'---- -',10('-'),2X,10('-'),2X,4('-'),2X,11('-'),7X,10('-'),2X,11('-'),/)";
  rt::write(UNIT_LISTING, header);

  std::vector<float> BL(NE, -1.0e30f), BU(NE, 1.0e30f);
  std::vector<double> xe(NE, 0.0), DX(std::size_t(NG) + 1), D(DX), EE(DX);
  std::copy(x.begin(), x.end(), xe.begin());
  int32_t ICONS = 0, PROC = 4;
  STEP(A, {}, {}, xe, U, BL, BU, INN, DX, D, EE, W, IOFF, n + E, 0, n + E, NG, NG * (NG + 1) / 2,
       F0, TECOPT.TOL, ICONS, 0, n + E, LAB, PROC, 0.05f, LMCOMN.LMN, 0, {}, false, {});
  LMCOMN.LMDFB = LMCOMN.LMDFC;
  if (CTLCOM.print_level == 6) {
    rt::write(UNIT_LISTING, "(' HESSIAN MATRIX AFTER STEP')");
    packed_rows(A, NG, "(8E12.3)");
    rt::write(UNIT_LISTING, "('<LMCON INN =',20I4)", {std::span<const int32_t>(INN)});
  }
  if (PROC == 9)
    rt::write(
        UNIT_LISTING,
        "(/5X,'************'/10X,'NONE OF THE FREE PARAMETERS IS',' DROPPED IN THIS PROCESS.')");
  LMCOMN.LMNPAR = 0;
  LMCOMN.LMDFB = 0;
  LMCOMN.LMDFC = 0;
}

}  // namespace pellam
