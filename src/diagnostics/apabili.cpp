// apabili.cpp: EAP person scores (see apabili.h).
#include "diagnostics/apabili.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/readpar.h"
#include "diagnostics/msfit.h"
#include "diagnostics/pscore_output.h"
#include "likelihood/girtfcn.h"
#include "model/item_terms.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The prior weight of every grid point (NQUAD^D, last trait fastest).
std::vector<double> grid_weights(std::span<const double> X, int32_t Q, int32_t D, std::size_t NG) {
  std::vector<double> W(NG, 1.0);
  std::vector<int32_t> digit(std::size_t(D), 0);
  for (std::size_t K = 0; K < NG; ++K) {
    double w = 1.0;
    for (int32_t k = 0; k < D; ++k) w *= QUADGR.QWGT[std::size_t(digit[std::size_t(k)])];
    W[K] = w;
    for (int32_t k = D - 1; k >= 0; --k) {
      if (++digit[std::size_t(k)] < Q) break;
      digit[std::size_t(k)] = 0;
    }
  }
  if (MLRCOM.BSP >= 1 && D == 1) {
    std::vector<double> nodes(QUADGR.QNODE.begin(), QUADGR.QNODE.begin() + Q);
    std::vector<double> dens(std::size_t(Q), 0.0), z(std::size_t(Q), 0.0), gz(std::size_t(Q), 0.0);
    RCURVE(X, Q, nodes, dens);  // tells on the window when BSP is not 2 or 3
    if (MLRCOM.BSP == 2 || MLRCOM.BSP == 3) {
      double mean = 0.0, sd = 1.0;
      RCNORM(Q, nodes, dens, mean, sd, z, gz);
      for (int32_t i = 0; i < Q; ++i) {
        const double x = nodes[std::size_t(i)];
        W[std::size_t(i)] = dens[std::size_t(i)] * QUADGR.QWGT[std::size_t(i)] *
                            2.5066282749176025 / std::exp(-x * x / 2.0);
      }
    }
  }
  return W;
}

}  // namespace

void eap_scores(std::span<const int32_t> IY, std::span<const double> X, std::span<double> TH,
                std::span<double> SE) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const int32_t Q = std::clamp(RUNOPT.NQUAD, 1, int32_t(QUADGR.QNODE.size()));
  const int32_t M = std::clamp(RUNOPT.MAXCAT, 1, MAX_CATEGORIES);
  const std::size_t n = std::size_t(NPAT), d = std::size_t(D);
  if (IY.size() < n * std::size_t(IVB + 1) || TH.size() < n * (d + 1) || SE.size() < n * d) return;
  std::size_t NG = 1;
  for (int32_t k = 0; k < D; ++k) NG *= std::size_t(Q);
  const std::vector<double> W = grid_weights(X, Q, D, NG);

  // Per group: the trait values of every point and the probability of every
  // item, category and point.
  std::vector<double> theta(NG * d), prob(std::size_t(IVB) * std::size_t(M) * NG, 1.0);
  std::vector<double> LK(NG, 0.0), P(std::size_t(M), 0.0);
  std::vector<int32_t> digit(d, 0);
  ItemTerms it;
  const std::vector<int32_t> group = pattern_groups(NPAT);
  int32_t g = 0;
  for (int32_t p = 1; p <= NPAT; ++p) {
    const std::size_t q = std::size_t(p - 1);
    const int32_t grp = group[q];
    if (grp < 1) continue;
    if (grp != g) {
      g = grp;
      double mu = 0.0, sigma = 1.0;
      GETMEANSD(X, g, mu, sigma);
      // Each trait's own SD as the grid reads it (TraitScales).
      const TraitScales scales(X, g);
      std::fill(digit.begin(), digit.end(), 0);
      for (std::size_t K = 0; K < NG; ++K) {
        for (std::size_t k = 0; k < d; ++k)
          theta[K * d + k] = QUADGR.QNODE[std::size_t(digit[k])] * (sigma * NODE_SCALE[k]) + mu;
        for (int32_t k = D - 1; k >= 0; --k) {
          if (++digit[std::size_t(k)] < Q) break;
          digit[std::size_t(k)] = 0;
        }
      }
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t r = (g - 1) * IVB + j;
        if (r > PatternMatrixRecord::ROWS) continue;
        resolve_item(r, X, it);
        const int32_t K = std::clamp(it.K, 1, M);
        for (std::size_t pt = 0; pt < NG; ++pt) {
          item_probs(it, &theta[pt * d], std::span<double>(P.data(), std::size_t(K)));
          // A category the item does not have is as improbable as PFUNCAB
          // makes it.
          for (int32_t c = 0; c < M; ++c)
            prob[(std::size_t(j - 1) * std::size_t(M) + std::size_t(c)) * NG + pt] =
                c < K ? P[std::size_t(c)] : PROB_TINY;
        }
      }
    }
    // First pass: the point likelihoods, kept for the second; where every
    // one of them underflows, again from their logarithms, each divided by
    // the largest (the ratios, and so the moments, are unchanged).
    const auto factor = [&](int32_t j, std::size_t K) {
      const int32_t u = IY[std::size_t(j - 1) * n + q];
      if (u < 0 || u >= M) return PROB_TINY;
      return prob_guard(prob[(std::size_t(j - 1) * std::size_t(M) + std::size_t(u)) * NG + K]);
    };
    for (std::size_t K = 0; K < NG; ++K) LK[K] = W[K];
    for (int32_t j = 1; j <= IVB; ++j) {
      if (IY[std::size_t(j - 1) * n + q] >= 998) continue;
      for (std::size_t K = 0; K < NG; ++K) LK[K] *= factor(j, K);
    }
    double L = 0.0;
    for (std::size_t K = 0; K < NG; ++K) L += LK[K];
    if (L < DBL_MIN) {
      double top = -HUGE_VAL;
      for (std::size_t K = 0; K < NG; ++K) {
        double lk = std::log(W[K]);
        for (int32_t j = 1; j <= IVB; ++j)
          if (IY[std::size_t(j - 1) * n + q] < 998) lk += std::log(factor(j, K));
        LK[K] = lk;
        top = std::max(top, lk);
      }
      L = 0.0;
      for (std::size_t K = 0; K < NG; ++K) {
        LK[K] = std::isfinite(top) ? std::exp(LK[K] - top) : 0.0;
        L += LK[K];
      }
    }
    for (std::size_t k = 0; k < d; ++k) {
      double s = 0.0;
      for (std::size_t K = 0; K < NG; ++K) s += theta[K * d + k] * LK[K];
      const double mean = s / L;
      double v = 0.0;
      for (std::size_t K = 0; K < NG; ++K) {
        const double dev = theta[K * d + k] - mean;
        v += dev * dev * LK[K];
      }
      TH[k * n + q] = mean;
      SE[k * n + q] = std::sqrt(v / L);
    }
    const double freq = double(IY[std::size_t(IVB) * n + q]);
    TH[d * n + q] = NTOTAL > 0 ? freq / NTOTAL : 0.0;
  }
}

// The parameter file named by the MODEL keyword PF: its items replace the
// first items' intercepts and first slopes in X and their labels. Every
// check comes before the first change, so a refused file leaves X and the
// labels as they were.
namespace {

[[noreturn]] void refuse_parameter_file(const std::string& name, const std::string& what) {
  const std::string text = " PARAMETER FILE " + name + what;
  rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
  rt::stop(1, " *** ERROR ***" + text);
}

// The model's side of the checks: every item dichotomous, and room for the
// intercept and first slope in the parameter tables.
void check_model_for(const std::string& name) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    if (t != 1 && t < 10)
      refuse_parameter_file(name, rt::format("(A,I4,A)", {": ITEM", j,
                                                          " IS NOT DICHOTOMOUS; GIVEN PARAMETERS "
                                                          "NEED A MODEL OF DICHOTOMOUS ITEMS"}));
  }
  if (RUNOPT.MAXCAT + 3 > PatternMatrixRecord::SLOTS || NGRP * IVB > PatternMatrixRecord::ROWS)
    refuse_parameter_file(name, ": THE MODEL HAS NO ROOM FOR THEM");
}

// The largest slope and the largest difficulty (in size) a parameter file
// may give.
constexpr double kGivenLimit = 1000.0;

// A name as the file and the model compare it: without blanks around it,
// in upper case.
std::string comparable(std::string_view text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = text.find_last_not_of(' ');
  std::string out(text.substr(a, b - a + 1));
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return out;
}

// The item (1..IVB) that each item line of the file names, by the labels of
// the model's items (variable INDX(j) for item j). A name that is no item,
// an item named on two lines, or an item without a line stops the run
// naming the file (and the line).
std::vector<int32_t> match_names(const std::string& file, std::span<const std::string> NAMES,
                                 std::span<const int32_t> INDX, std::span<const char> LABELS,
                                 int32_t IVB) {
  std::vector<std::string> label(std::size_t(std::max(IVB, 0)));
  for (int32_t j = 1; j <= IVB && std::size_t(j) <= INDX.size(); ++j) {
    const int64_t at = (int64_t(INDX[std::size_t(j - 1)]) - 1) * 32;
    if (at >= 0 && at + 32 <= int64_t(LABELS.size()))
      label[std::size_t(j - 1)] = comparable(std::string_view(LABELS.data() + at, 32));
  }
  std::vector<int32_t> item_of(NAMES.size(), 0);
  std::vector<int32_t> line_of(label.size(), 0);
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    const int32_t line = int32_t(i) + 2;
    const std::string want = comparable(NAMES[i]);
    const auto found = std::find(label.begin(), label.end(), want);
    if (want.empty() || found == label.end())
      refuse_parameter_file(file, rt::format("(' LINE',I5,': ',A,' IS NO ITEM OF THE MODEL')",
                                             {line, std::string_view(want)}));
    const std::size_t j = std::size_t(found - label.begin());
    if (line_of[j] != 0)
      refuse_parameter_file(file,
                            rt::format("(' LINE',I5,': ITEM ',A,' STANDS ON LINE',I5,' ALREADY')",
                                       {line, std::string_view(want), line_of[j]}));
    line_of[j] = line;
    item_of[i] = int32_t(j) + 1;
  }
  for (std::size_t j = 0; j < label.size(); ++j)
    if (line_of[j] == 0)
      refuse_parameter_file(file, rt::format("(': ITEM ',A,' OF THE MODEL HAS NO LINE')",
                                             {std::string_view(label[j])}));
  return item_of;
}

// The parameter numbers (1-based, into X) that the last file read set.
std::vector<int32_t>& given_numbers() {
  static std::vector<int32_t> numbers;
  return numbers;
}

std::string given_file_name() { return std::string(FILENM[195].trimmed()); }
bool given_file_named() { return !given_file_name().empty() && FILENM[195][0] != ' '; }

}  // namespace

void take_given_parameters(std::span<double> X, std::span<const int32_t> INDX,
                           std::span<const char> LABELS) {
  given_numbers().clear();
  if (!given_file_named()) return;
  const std::string name = given_file_name();
  rt::write(UNIT_LISTING, "('PARA FILE=',A)", {std::string_view(name)});
  std::vector<double> given;
  std::vector<std::string> names;
  int32_t N = 0;
  READPAR(given, names, name, N);

  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const int32_t M = RUNOPT.MAXCAT;
  if (N == 0) refuse_parameter_file(name, ": NO ITEM LINE AFTER THE HEADER LINE");
  if (N > IVB)
    refuse_parameter_file(
        name, rt::format("(' LINE',I5,': MORE ITEMS THAN THE MODEL HAS (',I4,')')", {IVB + 2, IVB}));
  // The file's line i + 1 (the header is line 1) holds item i of the file.
  // Its slope scales the trait and a*b is the intercept the model takes:
  // both must be usable numbers.
  for (int32_t i = 1; i <= N; ++i) {
    const std::size_t c = 3 * std::size_t(i - 1);
    const double b = given[c], a = given[c + 1];
    if (!(a > 0.0))
      refuse_parameter_file(
          name, rt::format("(' LINE',I5,': ALPHA (THE SLOPE) IS NOT POSITIVE')", {i + 1}));
    if (!std::isfinite(a * b))
      refuse_parameter_file(
          name, rt::format("(' LINE',I5,': ALPHA*BETA (THE INTERCEPT) IS NOT A FINITE NUMBER')",
                           {i + 1}));
    // Beyond these a trait on the grid of a few units would have one
    // answer to the item whatever its value, and the tables could not show
    // the value.
    if (a > kGivenLimit)
      refuse_parameter_file(name, rt::format("(' LINE',I5,': ALPHA (THE SLOPE) IS ABOVE',I5)",
                                             {i + 1, int32_t(kGivenLimit)}));
    if (std::fabs(b) > kGivenLimit)
      refuse_parameter_file(name, rt::format("(' LINE',I5,': BETA (THE DIFFICULTY) IS OUTSIDE',"
                                             "I6,' TO',I5)",
                                             {i + 1, -int32_t(kGivenLimit), int32_t(kGivenLimit)}));
  }
  // The names decide which item takes which line: each line names an item
  // of the model, no item twice, and every item has its line.
  const std::vector<int32_t> item_of = match_names(name, names, INDX, LABELS, IVB);
  check_model_for(name);
  const int32_t slope = M + 3;

  rt::write(UNIT_LISTING, "(/,/,'INTERCEPTED ITEM PARAMETERS')");
  rt::write(UNIT_LISTING, "('ITEMNAME         BETA(B)      ALPHA')");
  for (int32_t j = 1; j <= N; ++j) {
    const std::size_t c = 3 * std::size_t(j - 1);
    rt::write(UNIT_LISTING, "(A12,2F12.5)",
              {std::string_view(names[std::size_t(j - 1)]), given[c], given[c + 1]});
  }
  // Item j's slope a and intercept a*b (the logit a*theta - slot 3) in
  // every group's row of the item; a fixed slot keeps its value.
  const auto assign = [&](int32_t g, int32_t j, int32_t s, double v, const char* what) {
    const int32_t code = PATTERN_MATRIX.at((g - 1) * IVB + j, s);
    const int32_t m =
        code >= 1 && code <= Parmap::PARAMS ? PARMAP.renumber[std::size_t(code - 1)] : 0;
    if (m >= 1 && std::size_t(m) <= X.size() && m <= std::max(PARVAL.NFRCE, 0)) {
      X[std::size_t(m - 1)] = v;
      given_numbers().push_back(m);
    } else {
      rt::write(
          UNIT_LISTING,
          "(' *** NOTE *** ITEM',I4,' GROUP',I3,': THE ',A,' IS NOT FREE AND KEEPS ITS VALUE')",
          {j, g, std::string_view(what)});
    }
  };
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t i = 1; i <= N; ++i) {
      const std::size_t c = 3 * std::size_t(i - 1);
      const int32_t j = item_of[std::size_t(i - 1)];
      assign(g, j, 3, given[c + 1] * given[c], "INTERCEPT");
      assign(g, j, slope, given[c + 1], "SLOPE");
    }
}

bool given_parameter_file_named() { return given_file_named(); }

bool given_parameters_read() {
  return given_file_named() &&
         ((RUNOPT.LTRAIT >= 1 && RUNOPT.LTRAIT <= 3) || TECOPT.LDMETH >= 1);
}

std::span<const int32_t> given_parameter_numbers() { return given_numbers(); }

void check_given_parameter_model() {
  if (given_file_named()) check_model_for(given_file_name());
}

void APABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX, std::span<char> LABELS,
             int32_t MODE) {
  const std::vector<int32_t> IY = read_pattern_table();
  take_given_parameters(X, INDX, LABELS);
  eap_scores(IY, X, TH, SE);
  if (MODE == 1) return;

  const std::size_t cases = std::size_t(std::max(NTOTAL, 0));
  const std::size_t items = std::size_t(std::max(DATDES.IVB, 0));
  std::vector<double> pin(cases), pout(cases), iin(items), iout(items), qout(items), qin(items);
  MSFIT(TH, pin, pout, iin, iout, IC, X, qout, qin, IY);
  CaseFit fit{pin, pout, [&] { msfit_block(iin, iout, qout, qin, INDX, LABELS); }};
  score_output("EAP", 1, X, TH, SE, IC, INDX, LABELS, IY, &fit);
}

}  // namespace pellam
