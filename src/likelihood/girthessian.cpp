// girthessian.cpp: the numerical and analytic Hessians and the slot lookup
// (see girthessian.h).
#include "likelihood/girthessian.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "model/item_terms.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "model/pfunc.h"
#include "model/pfuncsc.h"
#include "model/pgrad.h"
#include "model/phessian.h"
#include "runtime/rt.h"

namespace pellam {

void allocate_hessian_tables(bool span, ProbArray& fa, ProbArray& ga) {
  // NQUAD^FACTORS in 64 bits, for the message too.
  int64_t grid = 1;
  for (int32_t d = 0; d < std::max(FACINF.FACTORS, 1) && grid <= (int64_t(1) << 40); ++d)
    grid *= std::max(RUNOPT.NQUAD, 1);
  const int64_t points = span ? grid : 1;
  const int64_t rows = int64_t(std::max(DATDES.IVB, 0)) * std::max(GRPCOM.NGRP, 0);
  const auto fail = [&](std::string_view what) {
    if (grid <= INT32_MAX)
      rt::write_list(rt::CONSOLE, {what, int32_t(grid)});
    else
      rt::write_list(rt::CONSOLE, {what, double(grid)});
    rt::stop(1, "");
  };
  if (!size_prob_array(fa, 0, rows, 0, RUNOPT.MAXCAT, points))
    fail("error: couldn't allocate memory for farray:");
  if (!size_prob_array(ga, 1, rows, regular_slots(), RUNOPT.MAXCAT, points))
    fail("error: couldn't allocate memory for garray:");
}

namespace {

constexpr double SECOND_STEP = 1.0e-10;

// The free parameters whose gradient entries GIRTGDNALL takes by forward
// differences of the likelihood rather than analytically (the population
// block: group means and SDs, correlations, spline coefficients, multilevel
// terms), in the order GIRTGDNALL visits them, each once, within 1..NFRCE.
std::vector<int32_t> population_block(int32_t n) {
  std::vector<int32_t> codes;
  const auto add = [&](int32_t m) {
    if (m < 1 || m > n) return;
    if (std::find(codes.begin(), codes.end(), m) == codes.end()) codes.push_back(m);
  };
  const bool one = GRPCOM.NGRP == 1;
  if (MLRCOM.BSP != 0) {
    if (one && MLRCOM.MLFLAG == 0)
      for (int32_t k = 1; k <= std::clamp(MLRCOM.KNOTS, int32_t(0), int32_t(50)); ++k)
        add(MLRCOM.IKNOTS[std::size_t(k - 1)]);
    return codes;
  }
  if (!one) {
    if (FACINF.VARFORM == 0)
      for (int32_t g = 2; g <= std::min(GRPCOM.NGRP, int32_t(300)); ++g) {
        add(GRPCOM.MEANCD[std::size_t(g - 1)]);
        add(GRPCOM.SDCD[std::size_t(g - 1)]);
      }
    return codes;
  }
  if (MLRCOM.MLFLAG == 1) {
    const int32_t NB = std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13));
    const int32_t NGT = std::clamp(MLRCOM.MLSIZE2, int32_t(0), PatternMatrixRecord::SLOTS);
    add(D1CODE);
    for (int32_t k = 1; k <= NB; ++k)
      for (int32_t t = 1; t <= NGT; ++t) add(PATTERN_MATRIX.at(500 + k, t));
    for (int32_t k = 1; k <= NB; ++k) add(PATTERN_MATRIX.RPATMX[std::size_t(k * (k + 1) / 2 - 1)]);
    return codes;
  }
  if (FACINF.VARFORM != 0) {
    for (int32_t i = 1; i <= std::min(FACINF.FACTORS, int32_t(13)); ++i)
      add(PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)]);
    for (int32_t i = 2; i <= std::min(FACINF.FACTORS, int32_t(13)); ++i)
      for (int32_t j = 1; j < i; ++j) add(PATTERN_MATRIX.RPATMX[std::size_t((i - 1) * i / 2 + j - 1)]);
  }
  return codes;
}

void numerical_hessian(int32_t N, std::span<double> X, std::span<double> H,
                       std::span<const int32_t> IY, std::span<const double> COV, bool any_level) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const bool tables = NCOVT == 0 && MLRCOM.MLFLAG == 0;
  const bool rebuild = NCOVT == 0 && (any_level || MLRCOM.MLFLAG == 0);
  ProbArray fa, ga;
  allocate_hessian_tables(tables, fa, ga);
  std::vector<double> g0(std::size_t(n), 0.0), g1(std::size_t(n), 0.0);
  const auto build = [&] {
    if (!rebuild) return;
    MAKEFARRAY(N, X, IY, fa);
    MAKEGARRAY(N, X, IY, ga);
  };
  const auto put = [&](int32_t a, int32_t b, double v) {
    const std::size_t ab = std::size_t(b - 1) * std::size_t(n) + std::size_t(a - 1);
    const std::size_t ba = std::size_t(a - 1) * std::size_t(n) + std::size_t(b - 1);
    if (ab < H.size() && ba < H.size()) H[ab] = H[ba] = v;
  };
  std::vector<int32_t> pop = population_block(std::min<int32_t>(n, int32_t(X.size())));
  std::vector<char> in_pop(std::size_t(n) + 1, 0);
  for (const int32_t m : pop) in_pop[std::size_t(m)] = 1;

  // The item parameters: forward differences of the analytic gradient.
  build();
  GIRTGDNALL(N, X, g0, IY, COV, fa, ga);
  const double h = HESSIAN_STEP;
  for (int32_t i = 1; i <= n && std::size_t(i) <= X.size(); ++i) {
    if (in_pop[std::size_t(i)]) continue;
    X[std::size_t(i - 1)] += h;
    build();
    GIRTGDNALL(N, X, g1, IY, COV, fa, ga);
    for (int32_t j = 1; j <= n; ++j)
      put(j, i, (g1[std::size_t(j - 1)] - g0[std::size_t(j - 1)]) / h);
    X[std::size_t(i - 1)] -= h;
  }
  if (pop.empty()) return;

  // The population block. Its gradient entries are themselves forward
  // differences of F, so differencing them again with a tiny step turns the
  // rounding of F into noise far larger than the curvature. Its rows and
  // columns come from central differences with a step of 1e-4 scaled by the
  // value: of F for two population parameters, of the analytic gradient for
  // a population parameter and an item parameter.
  const auto F_at = [&] {
    double F = 0.0;
    if (MLRCOM.MLFLAG == 1) {
      GIRTFCN_ML(n, X, F, IY, COV);
    } else if (NCOVT == 0) {
      MAKEFARRAY(N, X, IY, fa);
      GIRTFCN_M(n, X, F, IY, fa);
    } else {
      GIRTFCN(n, X, F, IY, COV);
    }
    return F;
  };
  const std::size_t P = pop.size();
  std::vector<double> step(P), x0(P);
  for (std::size_t a = 0; a < P; ++a) {
    const std::size_t at = std::size_t(pop[a] - 1);
    x0[a] = X[at];
    // A step that X holds exactly, so that x + h and x - h are symmetric.
    const double want = POPULATION_STEP * std::max(1.0, std::fabs(x0[a]));
    step[a] = (x0[a] + want) - x0[a];
  }
  std::vector<double> gp(std::size_t(n), 0.0), gm(std::size_t(n), 0.0);
  for (std::size_t a = 0; a < P; ++a) {
    const std::size_t at = std::size_t(pop[a] - 1);
    X[at] = x0[a] + step[a];
    build();
    GIRTGDNALL(N, X, gp, IY, COV, fa, ga);
    X[at] = x0[a] - step[a];
    build();
    GIRTGDNALL(N, X, gm, IY, COV, fa, ga);
    X[at] = x0[a];
    for (int32_t j = 1; j <= n; ++j)
      if (!in_pop[std::size_t(j)])
        put(j, pop[a], (gp[std::size_t(j - 1)] - gm[std::size_t(j - 1)]) / (2.0 * step[a]));
  }
  const double F0 = F_at();
  for (std::size_t a = 0; a < P; ++a) {
    const std::size_t ia = std::size_t(pop[a] - 1);
    const double ha = step[a];
    X[ia] = x0[a] + ha;
    const double Fp = F_at();
    X[ia] = x0[a] - ha;
    const double Fm = F_at();
    X[ia] = x0[a];
    put(pop[a], pop[a], ((Fp - F0) + (Fm - F0)) / (ha * ha));
    for (std::size_t b = 0; b < a; ++b) {
      const std::size_t ib = std::size_t(pop[b] - 1);
      const double hb = step[b];
      double corner[4];
      const double sa[4] = {1, 1, -1, -1}, sb[4] = {1, -1, 1, -1};
      for (int c = 0; c < 4; ++c) {
        X[ia] = x0[a] + sa[c] * ha;
        X[ib] = x0[b] + sb[c] * hb;
        corner[c] = F_at();
      }
      X[ia] = x0[a];
      X[ib] = x0[b];
      put(pop[a], pop[b], ((corner[0] - corner[1]) - (corner[2] - corner[3])) / (4.0 * ha * hb));
    }
  }
}

}  // namespace

void GIRTNUMHESSIAN(int32_t N, std::span<double> X, std::span<double> H,
                    std::span<const int32_t> IY, std::span<const double> COV) {
  numerical_hessian(N, X, H, IY, COV, false);
}

void GIRTNUMHESSIANX(int32_t N, std::span<double> X, std::span<double> H,
                     std::span<const int32_t> IY, std::span<const double> COV) {
  numerical_hessian(N, X, H, IY, COV, true);
}

void GIRTHESALL(int32_t N, std::span<double> X, std::span<double> H, std::span<const int32_t> IY,
                std::span<const double> COV) {
  GIRTNUMHESSIAN(N, X, H, IY, COV);
}

void CHECKHVALID(int32_t IROW, int32_t ISLOT, int32_t& IVALID, int32_t& NUM) {
  IVALID = 1;
  NUM = 0;
  const int32_t R = regular_slots();
  const int32_t NI = std::max(COVCOM.NICOVT, 0), NS = std::max(COVCOM.NSCOVT, 0);
  int32_t code = 0;
  if (ISLOT < 1 || IROW < 1) {
    IVALID = 0;
    return;
  }
  if (ISLOT <= R) {
    if (IROW > PatternMatrixRecord::ROWS || ISLOT > PatternMatrixRecord::SLOTS) {
      IVALID = 0;
      return;
    }
    code = PATTERN_MATRIX.at(IROW, ISLOT);
  } else if (ISLOT <= R + NI) {
    const int32_t col = ISLOT - R + 2;
    code = IROW <= ItemCategoryTable::ITEMS && col <= 12 ? ITEM_CATEGORY_TABLE.at(IROW, col) : 0;
  } else if (ISLOT <= R + NI + NS) {
    const int32_t k = ISLOT - R - NI;
    code = k <= int32_t(COVCOM.SCCODE.size()) ? COVCOM.SCCODE[std::size_t(k - 1)] : 0;
  } else if (ISLOT <= R + NCOVT) {
    const int32_t l = ISLOT - R - NI - NS;
    code = l <= Covcom::LD_GCEFF && IROW <= ItemCategoryTable::ITEMS
               ? COVCOM.GCEFF[std::size_t(IROW - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)]
               : 0;
  } else {
    return;
  }
  if (code > 0)
    NUM = code;
  else
    IVALID = 0;
}

namespace {

// A free (item row, slot) cell of the analytic Hessian and its parameter.
struct Cell {
  int32_t item, slot, num;
};

// The free cells of the item rows 1..IVB in use, slots 1..K by CHECKHVALID
// (REGULAR: the slot's PATTERN MATRIX code); FIRST(i) the first cell of
// item i.
void free_cells(int32_t IVB, int32_t K, bool regular, std::vector<Cell>& cells,
                std::vector<int32_t>& first) {
  first.assign(std::size_t(IVB) + 1, 0);
  for (int32_t i = 1; i <= IVB; ++i) {
    first[std::size_t(i - 1)] = int32_t(cells.size());
    if (PARMAP.IUSE[std::size_t(i - 1)] != 1) continue;
    for (int32_t k = 1; k <= K; ++k) {
      int32_t valid = 0, num = 0;
      if (regular) {
        num = PATTERN_MATRIX.at(i, k);
        valid = num > 0;
      } else {
        CHECKHVALID(i, k, valid, num);
      }
      if (valid == 1 && num > 0) cells.push_back({i, k, num});
    }
  }
  first[std::size_t(IVB)] = int32_t(cells.size());
}

// The pattern sums of the analytic Hessian over the grid points of KERNEL:
//   kernel.row(p)               prepares pattern row p
//   kernel.points()             number of grid points
//   kernel.point(l)             prepares point l (0-based); returns its weight
//   kernel.present(i, y)        whether item i's response y enters
//   kernel.prob(i, y)           probability of y at the point
//   kernel.grad(c, y)           derivative by cell c's slot
//   kernel.second(c, c2, y, d)  second derivative by the slots of two cells
//                               of one item (d: the first derivative of c)
// and the assembly into H through the renumbering table.
template <class Kernel>
void hessian_sums(Kernel& kernel, const std::vector<Cell>& cells, const std::vector<int32_t>& first,
                  std::span<const int32_t> IY, int32_t NROW, int32_t IVB, std::span<double> H) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const std::size_t C = cells.size(), nitem = std::size_t(IVB);
  std::vector<double> gpat(C), hpat(C * C), hsum(C * C, 0.0), dp(C), P(nitem);
  std::vector<int32_t> resp(nitem);
  std::vector<char> answered(nitem);
  for (int32_t p = 1; p <= NROW; ++p) {
    std::fill(gpat.begin(), gpat.end(), 0.0);
    std::fill(hpat.begin(), hpat.end(), 0.0);
    kernel.row(p);
    for (int32_t i = 1; i <= IVB; ++i) {
      resp[std::size_t(i - 1)] = IY[std::size_t(i - 1) * std::size_t(NROW) + std::size_t(p - 1)];
      answered[std::size_t(i - 1)] =
          PARMAP.IUSE[std::size_t(i - 1)] == 1 && kernel.present(i, resp[std::size_t(i - 1)]);
    }
    double L = 0.0;
    const int64_t NP = kernel.points();
    for (int64_t l = 0; l < NP; ++l) {
      const double W = kernel.point(l);
      double t = 1.0;
      for (int32_t i = 1; i <= IVB; ++i) {
        if (!answered[std::size_t(i - 1)]) continue;
        const double pr = prob_guard(kernel.prob(i, resp[std::size_t(i - 1)]));
        P[std::size_t(i - 1)] = pr;
        t *= pr;
      }
      L += t * W;
      // The product over the other answered items is the term divided by
      // the item's own probability (at least the guard); a factor held at
      // the guard is a constant, with derivatives 0.
      for (std::size_t c = 0; c < C; ++c) {
        const Cell& a = cells[c];
        dp[c] = 0.0;
        if (!answered[std::size_t(a.item - 1)] || held_constant(P[std::size_t(a.item - 1)]))
          continue;
        dp[c] = kernel.grad(c, resp[std::size_t(a.item - 1)]);
        gpat[c] += W * dp[c] * (t / P[std::size_t(a.item - 1)]);
      }
      for (std::size_t c = 0; c < C; ++c) {
        const Cell& a = cells[c];
        if (!answered[std::size_t(a.item - 1)] || held_constant(P[std::size_t(a.item - 1)]))
          continue;
        const int32_t y = resp[std::size_t(a.item - 1)];
        const double others = t / P[std::size_t(a.item - 1)];
        for (std::size_t c2 = c; c2 < std::size_t(first[std::size_t(a.item)]); ++c2)
          hpat[c * C + c2] += W * kernel.second(c, c2, y, dp[c]) * others;
        for (std::size_t c2 = std::size_t(first[std::size_t(a.item)]); c2 < C; ++c2) {
          if (!answered[std::size_t(cells[c2].item - 1)]) continue;
          hpat[c * C + c2] += W * dp[c] * dp[c2] * (others / P[std::size_t(cells[c2].item - 1)]);
        }
      }
    }
    const double f = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    for (std::size_t c = 0; c < C; ++c) {
      if (!answered[std::size_t(cells[c].item - 1)]) continue;
      for (std::size_t c2 = c; c2 < C; ++c2) {
        if (!answered[std::size_t(cells[c2].item - 1)]) continue;
        hsum[c * C + c2] -= ((hpat[c * C + c2] * L - gpat[c] * gpat[c2]) * f / L) / L;
        hsum[c2 * C + c] = hsum[c * C + c2];
      }
    }
  }
  // Slots that carry one parameter add into one entry.
  const auto place = [&](int32_t num) {
    const int32_t m = num <= Parmap::PARAMS ? PARMAP.renumber[std::size_t(num - 1)] : 0;
    return m >= 1 && m <= n ? m : 0;
  };
  for (std::size_t c = 0; c < C; ++c)
    for (std::size_t c2 = 0; c2 < C; ++c2) {
      const int32_t a = place(cells[c].num), b = place(cells[c2].num);
      if (a == 0 || b == 0) continue;
      const std::size_t at = std::size_t(b - 1) * std::size_t(n) + std::size_t(a - 1);
      if (at < H.size()) H[at] += hsum[c * C + c2];
    }
}

}  // namespace

void GIRTHESSIAN(int32_t, std::span<double> X, std::span<double> H, std::span<const int32_t> IY,
                 std::span<const double> COV) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, int32_t(0), ItemCategoryTable::ITEMS);
  const int32_t D = std::max(FACINF.FACTORS, 1);
  std::fill(H.begin(), H.begin() + std::ptrdiff_t(std::min(H.size(), std::size_t(n) * n)), 0.0);
  const int64_t NP = grid_points(RUNOPT.NQUAD, D);
  if (NP < 1 || IVB < 1) return;
  const bool covariates = NCOVT > 0;
  std::vector<Cell> cells;
  std::vector<int32_t> first;
  free_cells(IVB, regular_slots() + (covariates ? NCOVT : 0), false, cells, first);

  // The kernel at the points of the product grid, first dimension fastest;
  // same-item second derivatives by a forward difference of the first.
  struct Kernel {
    std::span<double> X;
    std::span<const double> COV;
    const std::vector<Cell>* cells;
    bool covariates;
    int32_t NROW, D, Q;
    int64_t NP;
    std::vector<double> cov;
    std::vector<int32_t> idx;
    void row(int32_t p) {
      for (std::size_t c = 0; c < cov.size(); ++c) {
        const std::size_t at = c * std::size_t(NROW) + std::size_t(p - 1);
        cov[c] = at < COV.size() ? COV[at] : 0.0;
      }
      std::fill(idx.begin(), idx.end(), 1);
    }
    int64_t points() const { return NP; }
    double point(int64_t l) {
      if (l > 0)
        for (int32_t d = 0; d < D; ++d) {
          if (++idx[std::size_t(d)] <= Q) break;
          idx[std::size_t(d)] = 1;
        }
      double W = 1.0;
      for (const int32_t q : idx) W *= QUADGR.QWGT[std::size_t(q - 1)];
      return W;
    }
    bool present(int32_t, int32_t y) const { return y < 998; }
    double prob(int32_t i, int32_t y) const {
      return covariates ? PFUNCSC(i, X, y, cov, idx) : PFUNC(i, X, y, idx);
    }
    double slot_grad(int32_t i, int32_t k, int32_t y) const {
      return covariates ? PGRADSC(i, k, X, y, cov, idx) : PGRAD(i, k, X, y, idx);
    }
    double grad(std::size_t c, int32_t y) const {
      const Cell& a = (*cells)[c];
      return slot_grad(a.item, a.slot, y);
    }
    double second(std::size_t c, std::size_t c2, int32_t y, double d) {
      const Cell& a = (*cells)[c];
      const Cell& b = (*cells)[c2];
      if (std::size_t(b.num) > X.size()) return 0.0;
      double& x = X[std::size_t(b.num - 1)];
      x += SECOND_STEP;
      const double up = slot_grad(a.item, a.slot, y);
      x -= SECOND_STEP;
      return (up - d) / SECOND_STEP;
    }
  } kernel{X,
           COV,
           &cells,
           covariates,
           DATDES.NNN,
           D,
           RUNOPT.NQUAD,
           NP,
           std::vector<double>(covariates ? std::size_t(NCOVT) : 0),
           std::vector<int32_t>(static_cast<std::size_t>(D), 1)};
  hessian_sums(kernel, cells, first, IY, DATDES.NNN, IVB, H);
}

void GIRTHESSIAN1(int32_t, std::span<const double> X, std::span<double> H, std::span<int32_t> IY) {
  const int32_t n = std::max(PARVAL.NFRCE, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, int32_t(0), ItemCategoryTable::ITEMS);
  const int32_t NROW = DATDES.NNN;
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t M = std::max(RUNOPT.MAXCAT, 1);
  std::fill(H.begin(), H.begin() + std::ptrdiff_t(std::min(H.size(), std::size_t(n) * n)), 0.0);
  if (IVB < 1 || Q < 1 || NROW < 0) return;
  const std::size_t w = std::size_t(IVB) + 1;
  if (IY.size() < std::size_t(NROW) * w) return;

  // The patterns from the pattern file: past its header of category counts,
  // the first IVB + 1 integers of each record; a file too short ends the run
  // as the table reader does.
  rt::rewind(UNIT_PATTERN);
  std::vector<std::byte> buf;
  for (int32_t p = 0; p <= NROW; ++p) {
    const std::size_t need = p == 0 ? std::size_t(IVB) * 4 : w * 4;
    if (rt::read_record(UNIT_PATTERN, buf) != 0 || buf.size() < need) {
      rt::write(UNIT_LISTING, "(/,/,2X,'PATTERN FILE READ ERROR, RECORD',I8)", {p + 1});
      rt::stop(1, "GIRTHESSIAN1: pattern file read error");
    }
    if (p == 0) continue;
    for (std::size_t j = 0; j < w; ++j) {
      int32_t v = 0;
      std::memcpy(&v, buf.data() + 4 * j, 4);
      IY[j * std::size_t(NROW) + std::size_t(p - 1)] = v;
    }
  }
  for (int32_t j = 1; j <= IVB; ++j)
    if (ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] > 2)
      for (int32_t p = 0; p < NROW; ++p)
        --IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p)];

  std::vector<Cell> cells;
  std::vector<int32_t> first;
  free_cells(IVB, regular_slots(), true, cells, first);
  const std::size_t C = cells.size();

  // Tables on the nodes: probabilities by (item, category), first
  // derivatives by (cell, category), second derivatives of each same-item
  // cell pair by category (PHESSIAN).
  struct Kernel {
    int32_t IVB, M, Q;
    std::size_t C;
    const std::vector<Cell>* cells;
    const std::vector<int32_t>* first;
    std::vector<double> p, dp, d2;
    int32_t q = 0;
    void row(int32_t) {}
    int64_t points() const { return Q; }
    double point(int64_t l) {
      q = int32_t(l);
      return QUADGR.QWGT[std::size_t(l)];
    }
    // A response outside the item's categories (a missing code) has no
    // table entry: it contributes no factor.
    bool present(int32_t i, int32_t y) const {
      return y >= 0 && y < std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)], M);
    }
    double prob(int32_t i, int32_t y) const {
      return p[(std::size_t(q) * M + std::size_t(y)) * IVB + std::size_t(i - 1)];
    }
    double grad(std::size_t c, int32_t y) const {
      return dp[(std::size_t(q) * M + std::size_t(y)) * C + c];
    }
    double second(std::size_t c, std::size_t c2, int32_t y, double) const {
      return d2[((std::size_t(q) * M + std::size_t(y)) * C + c) * C + c2];
    }
  } kernel{IVB, M, Q, C, &cells, &first, {}, {}, {}};
  kernel.p.assign(std::size_t(Q) * M * IVB, 0.0);
  kernel.dp.assign(std::size_t(Q) * M * C, 0.0);
  kernel.d2.assign(std::size_t(Q) * M * C * C, 0.0);
  int32_t g[1] = {1};
  for (int32_t q = 1; q <= Q; ++q) {
    g[0] = q;
    for (int32_t i = 1; i <= IVB; ++i)
      for (int32_t k = 1; k <= std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)], M); ++k)
        kernel.p[(std::size_t(q - 1) * M + std::size_t(k - 1)) * IVB + std::size_t(i - 1)] =
            PFUNC(i, X, k - 1, g);
    for (std::size_t c = 0; c < C; ++c) {
      const Cell& a = cells[c];
      const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(a.item - 1)], M);
      for (int32_t k = 1; k <= K; ++k) {
        const std::size_t at = std::size_t(q - 1) * M + std::size_t(k - 1);
        kernel.dp[at * C + c] = PGRAD(a.item, a.slot, X, k - 1, g);
        for (std::size_t c2 = c; c2 < std::size_t(first[std::size_t(a.item)]); ++c2)
          kernel.d2[(at * C + c) * C + c2] = PHESSIAN(a.item, a.slot, cells[c2].slot, X, k - 1, g);
      }
    }
  }
  hessian_sums(kernel, cells, first, IY, NROW, IVB, H);
}

}  // namespace pellam
