// xtoxd.cpp: the optimizer-vector transform (see xtoxd.h).
#include "estimation/xtoxd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Model value of a code: XD(u) when free, else the fixed value.
double model_value(std::span<const double> XD, int32_t u) {
  // Code 0 stands for a fixed 0, -1 for a fixed 1, and -2 and below index the fixed values: -2
  // reads FXCE[0], -5 reads FXCE[3]. An index past either array gives NaN, so a bad code shows in
  // the results instead of reading out of range.
  if (u >= 1)
    return std::size_t(u) <= XD.size() ? XD[std::size_t(u - 1)]
                                       : std::numeric_limits<double>::quiet_NaN();
  if (u == 0) return 0.0;
  if (u == -1) return 1.0;
  const std::size_t i = std::size_t(-u - 2);
  return i < PARVAL.FXCE.size() ? PARVAL.FXCE[i] : std::numeric_limits<double>::quiet_NaN();
}

// The correlations of L L' over D dimensions into XD; with VARIANCES, each
// times the square root of the product of its two variances (the model
// values of the diagonal codes, already in XD), which makes it the
// covariance of a positive definite matrix for any L and positive
// variances: |cov(i,k)| < sqrt(V_i V_k).
void correlations(int32_t D, std::span<const double> X, std::span<double> XD, bool VARIANCES) {
  D = std::clamp(D, 0, 30);
  // Codes of the lower triangle lie packed by rows, from index 0: (1,1) at 0, (2,1) at 1, (2,2) at
  // 2, (3,2) at 4. Callers keep k <= i.
  const auto code = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  const auto ok = [&](int32_t u) { return u >= 1 && std::size_t(u) <= X.size(); };
  // L is read from X while the results go to XD, because later rows need the untransformed entries
  // of earlier ones. X and XD must therefore be separate storage. An entry without a free code
  // counts as 0.
  const auto Lik = [&](int32_t i, int32_t k) {
    const int32_t u = code(i, k);
    return ok(u) ? X[std::size_t(u - 1)] : 0.0;
  };
  std::array<double, 30> d{};
  // Row i needs d(k) only for k < i, so one pass down the rows is enough. With two dimensions and
  // L(2,1) = 0.75, d(2) = 1 + 0.5625 = 1.5625 and the correlation is 0.75 / 1.25 = 0.6.
  for (int32_t i = 1; i <= D; ++i) {
    double s = 1.0;
    for (int32_t k = 1; k < i; ++k) s += Lik(i, k) * Lik(i, k);
    d[std::size_t(i - 1)] = s;
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = code(i, k);
      if (!ok(u)) continue;
      // The term m = k of the product is L(i,k) times the unit diagonal of row k, hence the start
      // value; the loop adds the terms below it.
      double v = Lik(i, k);
      for (int32_t m = 1; m < k; ++m) v += Lik(i, m) * Lik(k, m);
      XD[std::size_t(u - 1)] = v;
    }
    // The division waits for a second loop over the row, after all its products have been formed.
    // The variances come from XD, so the caller must have put the diagonal there first.
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = code(i, k);
      if (!ok(u)) continue;
      XD[std::size_t(u - 1)] /= std::sqrt(d[std::size_t(i - 1)] * d[std::size_t(k - 1)]);
      if (VARIANCES) {
        const double scale = model_value(XD, code(i, i)) * model_value(XD, code(k, k));
        if (scale != 1.0) XD[std::size_t(u - 1)] *= std::sqrt(scale);
      }
    }
  }
}

}  // namespace

// Inverts what correlations does: from the covariances in X it finds the free entries of L that
// reproduce them. It returns false for fewer than 2 or more than 30 dimensions, a variance that is
// not positive, or a matrix that is not positive definite.
bool latent_factor(std::span<const double> X, int32_t D, std::span<double> OPT) {
  const int32_t N = std::min({PARVAL.NFRCE, int32_t(X.size()), int32_t(OPT.size())});
  if (D < 2 || D > 30) return false;
  const auto code = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  const auto free = [&](int32_t u) { return u >= 1 && u <= N; };
  const std::size_t n = std::size_t(D);
  // L by rows (unit diagonal), the diagonal d of L L', and row i's entries
  // over sqrt(d(i)) in w.
  std::vector<double> L(n * n, 0.0), d(n, 1.0), w(n, 0.0);
  const auto at = [&](int32_t i, int32_t k) -> double& {
    return L[std::size_t(i - 1) * n + std::size_t(k - 1)];
  };
  for (int32_t i = 1; i <= D; ++i) {
    const double Vi = model_value(X, code(i, i));
    // Written as a negated comparison so that a NaN variance, from a code out of range, is refused
    // as well.
    if (!(Vi > 0.0)) return false;
    at(i, i) = 1.0;
    // The correlation of L L' (i, k), sum over m <= k of L(i,m) L(k,m) over
    // sqrt(d(i) d(k)), is r(i,k) where sum over m <= k of L(k,m) w(m) =
    // r(i,k) sqrt(d(k)), w = L(i, .) / sqrt(d(i)): a unit lower-triangular
    // system in the free entries of row i (a fixed one is 0).
    double ss = 0.0;
    for (int32_t k = 1; k < i; ++k) {
      double& wk = w[std::size_t(k - 1)];
      wk = 0.0;
      const int32_t u = code(i, k);
      if (!free(u)) continue;
      const double Vk = model_value(X, code(k, k));
      // The covariance is first reduced to a correlation, then the terms of the earlier columns
      // are taken off. With unit variances and a covariance of 0.6, w = 0.6, ss = 0.36, d(2) = 1 /
      // 0.64 = 1.5625 and L(2,1) = 0.6 * 1.25 = 0.75, the entry that correlations turns back into
      // 0.6.
      wk = X[std::size_t(u - 1)] / std::sqrt(Vi * Vk) * std::sqrt(d[std::size_t(k - 1)]);
      for (int32_t m = 1; m < k; ++m) wk -= at(k, m) * w[std::size_t(m - 1)];
      ss += wk * wk;
    }
    // d(i) = 1 + |L(i, .)|^2 = 1 / (1 - |w|^2): no row with |w| >= 1.
    if (!(ss < 1.0)) return false;
    d[std::size_t(i - 1)] = 1.0 / (1.0 - ss);
    for (int32_t k = 1; k < i; ++k)
      at(i, k) = w[std::size_t(k - 1)] * std::sqrt(d[std::size_t(i - 1)]);
  }
  // OPT is written only once every row has passed, so a false return leaves it as it was. The
  // diagonal entries of OPT are not touched on success either.
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t k = 1; k < i; ++k)
      if (free(code(i, k))) OPT[std::size_t(code(i, k) - 1)] = at(i, k);
  return true;
}

// Covers just the case in which XTOXD scales correlations to covariances: one group, a free
// variance form and no multilevel model. Outside it X and OPT stay as they are.
void latent_start(std::span<double> X, std::span<double> OPT) {
  const int32_t D = std::clamp(FACINF.FACTORS, 0, 30);
  const int32_t N = std::min({PARVAL.NFRCE, int32_t(X.size()), int32_t(PARVAL.FRCE.size())});
  if (D < 2 || FACINF.VARFORM == 0 || GRPCOM.NGRP != 1 || MLRCOM.MLFLAG != 0) return;
  const auto code = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  // The moves are tried on a copy. If the factor cannot be formed, X keeps its values and no note
  // is written about a move that did not take place.
  std::vector<double> start(X.begin(), X.begin() + std::max(N, 0));
  struct Moved {
    int32_t i, k;
    double written, moved;
  };
  std::vector<Moved> moved;
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = code(i, k);
      if (u < 1 || u > N) continue;
      // A correlation started near +-1 starts at +-START_CORRELATION: there
      // the grid's correlated weights barely change with it, the
      // likelihood is all but flat, and an estimator stays where it
      // started. A start of 1 or beyond stays as written and makes no
      // covariance matrix (the estimator's own start).
      const double scale = std::sqrt(model_value(start, code(i, i)) * model_value(start, code(k, k)));
      const double written = PARVAL.FRCE[std::size_t(u - 1)];
      double c = written;
      // The limit applies to the correlation, so it is scaled by the two standard deviations. With
      // variances 4 and 1 the scale is 2, and at the 0.9 named in the note a covariance of 1.9
      // moves to 1.8, while 2.0 is left alone. A NaN fails the comparisons and stays.
      if (scale > 0.0 && std::fabs(c) > START_CORRELATION * scale && std::fabs(c) < scale) {
        c = std::copysign(START_CORRELATION * scale, c);
        moved.push_back({i, k, written, c});
      }
      start[std::size_t(u - 1)] = c;
    }
  if (!latent_factor(start, D, OPT)) return;
  std::copy(start.begin(), start.end(), X.begin());
  for (const Moved& m : moved) note_moved_start(m.i, m.k, m.written, m.moved);
}

// Holds a variance within START_VARIANCE_LOW and START_VARIANCE_HIGH; NaN passes through, so a
// start that is not a number is not mistaken for one at a bound.
double latent_variance_start(double v) {
  return std::isnan(v) ? v : std::clamp(v, START_VARIANCE_LOW, START_VARIANCE_HIGH);
}

namespace {

// The note that the start WRITTEN of NAME moved to MOVED, with the two
// lines of its cause, once in a run for ELEMENT.
void note_moved(int32_t element, const std::string& name, double WRITTEN, double MOVED,
                std::string_view cause1, std::string_view cause2) {
  // The element number is the sole key for repeats, so callers must keep their ranges apart:
  // latent entries use positive numbers (I * 100 + K), item parameters the negative of their code.
  std::vector<int32_t>& noted = MOVED_START_NOTES.noted;
  if (std::find(noted.begin(), noted.end(), element) != noted.end()) return;
  noted.push_back(element);
  // The value as written (single precision, so six digits), and where it
  // starts.
  char written[32], moved[32];
  std::snprintf(written, sizeof written, "%g", WRITTEN);
  for (char* c = written; *c != '\0'; ++c)
    if (*c == 'e') *c = 'E';
  std::snprintf(moved, sizeof moved, "%.3f", MOVED);
  const std::string first =
      " *** NOTE *** THE START OF " + name + " (" + written + ") IS MOVED TO " + moved + ":";
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(first)});
  rt::console(first);
  for (const std::string_view line : {cause1, cause2}) {
    rt::write(UNIT_LISTING, "(A)", {line});
    rt::console(line);
  }
}

}  // namespace

void note_moved_start(int32_t I, int32_t K, double WRITTEN, double MOVED, char LETTER) {
  // For letter U the numbering in the name starts at 0, and the column comes before the row: I =
  // 2, K = 1 gives "U0,U1". Any other letter keeps the indices, so I = 3, K = 1 ends in 1 and 3. K
  // = 0 marks a variance and gives a single name.
  const int32_t shift = LETTER == 'U' ? 1 : 0;
  const std::string letter(1, LETTER);
  const std::string name = letter + std::to_string((K == 0 ? I : K) - shift) +
                           (K == 0 ? std::string() : "," + letter + std::to_string(I - shift));
  note_moved(I * 100 + K, name, WRITTEN, MOVED,
             K == 0 ? "              A LATENT VARIANCE STARTS WITHIN 0.1 TO 10, FOR BEYOND THEM THE"
                    : "              A LATENT CORRELATION STARTS WITHIN -0.9 TO 0.9, FOR NEAR +-1 THE",
             "              LIKELIHOOD IS ALL BUT FLAT AND AN ESTIMATOR STARTED THERE STAYS.");
}

// Changes X only. It belongs before thresholds_to_optimizer, for optimizer entries formed earlier
// would not reflect the held values. Two thresholds beyond the limit can also become equal here,
// such as 40 and 50 both at 30, and threshold_entry then opens the gap between them again.
void item_starts(std::span<double> X) {
  const int32_t N = std::min(PARVAL.NFRCE, int32_t(X.size()));
  const int32_t M = RUNOPT.MAXCAT, D = std::max(FACINF.FACTORS, 1), IVB = DATDES.IVB;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  const int32_t top = std::min(M + D + 3 + M, PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= IVB; ++j) {
      // Each group has its own block of IVB rows: with 20 items, item 3 of group 2 is row 23.
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t s = 3; s <= top; ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (u < 1 || u > N) continue;
        // Slots: intercepts 3..M+2, slopes M+3..M+2+D, a nominal item's
        // category slopes after them from M+D+4 on; a rating-scale item's
        // location, at M+D+4 too, is bounded as an intercept.
        const bool location = s == M + D + 4 && ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 3;
        const bool slope = s > M + 2 && !location;
        const double limit = slope ? START_SLOPE : START_INTERCEPT;
        double& v = X[std::size_t(u - 1)];
        // A code shared by several rows is held at its first visit; later visits find it within
        // the limit and pass on, so the note names the first place where it occurs.
        if (std::isnan(v) || std::fabs(v) <= limit) continue;
        const double held = v;
        v = std::copysign(limit, v);
        // The note names the values as the statement writes them: the
        // intercept B = -b of a dichotomous or graded item's threshold b.
        const int32_t type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
        // For a threshold the reported sign is turned: one of 45 held at 30 is listed as an
        // intercept moved from -45 to -30. The value in X keeps its own sign.
        const double sign = s <= M + 2 && holds_thresholds(type) ? -1.0 : 1.0;
        const char letter = s <= M + 2 ? 'B' : s <= M + 2 + D ? 'A' : 'S';
        // The number counts within the slot's own group. With M = 4 and D = 2, slot 5 is B3, slot
        // 8 is A2 and slot 11 is S2.
        const int32_t k = s <= M + 2 ? s - 2 : s <= M + 2 + D ? s - M - 2 : s - M - D - 3;
        const std::string name = (NGRP > 1 ? "G" + std::to_string(g) : std::string()) + "$" +
                                 std::to_string(j) + letter + std::to_string(k);
        note_moved(-u, name, sign * held, sign * v,
                   "              AN ITEM'S SLOPE STARTS WITHIN -10 TO 10 AND ITS INTERCEPT WITHIN -30",
                   "              TO 30, FOR BEYOND THEM THE ITEM IS A STEP ON THE GRID AND AN ESTIMATOR STAYS.");
      }
    }
}

void multilevel_start(std::span<double> X, std::span<double> OPT) {
  const int32_t D = std::clamp(MLRCOM.MLSIZE1, 0, 30);
  const int32_t N = std::min({PARVAL.NFRCE, int32_t(X.size()), int32_t(OPT.size()),
                              int32_t(PARVAL.FRCE.size())});
  const auto code = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  const auto free = [&](int32_t u) { return u >= 1 && u <= N; };
  // The scales: the square root of the variance's start.
  for (int32_t i = 1; i <= D; ++i) {
    const int32_t u = code(i, i);
    if (!free(u)) continue;
    const double written = PARVAL.FRCE[std::size_t(u - 1)];
    if (std::isnan(written)) continue;
    const double v = latent_variance_start(written);
    if (v != written) note_moved_start(i, 0, written, v, 'U');
    // The model vector holds the square root of the variance, and XTOXD copies that entry without
    // change, so X and OPT receive the same number: a variance of 4 starts both at 2.
    OPT[std::size_t(u - 1)] = X[std::size_t(u - 1)] = std::sqrt(v);
  }
  if (D < 2) return;
  // The correlations, through a copy whose diagonal is 1 (XTOXD keeps the
  // parts' correlations unscaled).
  std::vector<double> start(X.begin(), X.begin() + std::max(N, 0));
  struct Moved {
    int32_t i, k;
    double written, moved;
  };
  std::vector<Moved> moved;
  bool any = false;
  for (int32_t i = 1; i <= D; ++i)
    for (int32_t k = 1; k <= i; ++k) {
      const int32_t u = code(i, k);
      if (!free(u)) continue;
      if (i == k) {
        start[std::size_t(u - 1)] = 1.0;
        continue;
      }
      const double written = PARVAL.FRCE[std::size_t(u - 1)];
      double r = written;
      // A start of 1 or beyond is passed on as written. latent_factor then refuses the matrix, and
      // the correlations keep their former entries while the scales set above remain.
      if (std::fabs(r) > START_CORRELATION && std::fabs(r) < 1.0) {
        r = std::copysign(START_CORRELATION, r);
        moved.push_back({i, k, written, r});
      }
      start[std::size_t(u - 1)] = r;
      any = true;
    }
  if (!any) return;
  // Factoring goes into a copy, from which just the free correlations are taken over. The diagonal
  // of start holds the placeholder 1 and must not replace the scales in X.
  std::vector<double> factor(OPT.begin(), OPT.end());
  if (!latent_factor(start, D, factor)) return;
  for (int32_t i = 2; i <= D; ++i)
    for (int32_t k = 1; k < i; ++k) {
      const int32_t u = code(i, k);
      if (!free(u)) continue;
      X[std::size_t(u - 1)] = start[std::size_t(u - 1)];
      OPT[std::size_t(u - 1)] = factor[std::size_t(u - 1)];
    }
  for (const Moved& m : moved) note_moved_start(m.i, m.k, m.written, m.moved, 'U');
}

void reset_moved_start_notes() { MOVED_START_NOTES = MovedStartNotes{}; }

namespace {

// The layout a plan depends on: the sizes and every graded row's threshold
// codes.
void plan_key(std::vector<int32_t>& key) {
  // The key has to contain everything make_plan reads, or a changed layout would go on using an
  // old plan. Anything new that make_plan comes to depend on must be added here too.
  const int32_t IVB = DATDES.IVB, M = RUNOPT.MAXCAT, NGRP = std::max(GRPCOM.NGRP, 1);
  key.clear();
  key.push_back(PARVAL.NFRCE);
  key.push_back(IVB);
  key.push_back(NGRP);
  key.push_back(M);
  for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
    if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
    // Thresholds begin at slot 3, so an item with JITEMC 5 has four of them, in slots 3 to 6.
    // make_plan uses the same limit.
    const int32_t top = std::min({ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] + 1, M + 2,
                                  PatternMatrixRecord::SLOTS});
    key.push_back(-j);
    key.push_back(top);
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t s = 3; s <= top; ++s) key.push_back(PATTERN_MATRIX.at(r, s));
    }
  }
}

// Splits each graded row into runs of neighbouring free thresholds and gives every threshold a
// step that ties it to a neighbour. Any optimizer entry within its bounds then yields ordered
// thresholds, and a step can be evaluated as soon as the steps before it are done.
void make_plan(ThresholdPlan& plan) {
  plan.steps.clear();
  const int32_t N = PARVAL.NFRCE, IVB = DATDES.IVB, M = RUNOPT.MAXCAT;
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const auto free_code = [&](int32_t u) { return u >= 1 && u <= N; };
  // The home of every free code: row * 1000 + slot of its first slot.
  std::vector<int64_t> home(std::size_t(std::max(N, 0)) + 1, 0);
  struct Run {
    std::vector<ThresholdStep> steps;
  };
  std::vector<Run> runs;
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      const int32_t top = std::min({ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] + 1, M + 2,
                                    PatternMatrixRecord::SLOTS});
      for (int32_t s = 3; s <= top; ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        // A code shared by several slots gets its step at the first one. Elsewhere it acts as a
        // given neighbour, like a fixed value, so it is not computed twice.
        if (free_code(u) && home[std::size_t(u)] == 0) home[std::size_t(u)] = int64_t(r) * 1000 + s;
      }
      const auto own = [&](int32_t s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        return free_code(u) && home[std::size_t(u)] == int64_t(r) * 1000 + s;
      };
      for (int32_t a = 3; a <= top;) {
        if (!own(a)) {
          ++a;
          continue;
        }
        int32_t b = a;
        while (b + 1 <= top && own(b + 1)) ++b;
        const bool lo = a > 3, hi = b < top;
        Run run;
        const auto step = [&](int32_t s, ThresholdStep::Kind kind) {
          ThresholdStep S;
          S.v = PATTERN_MATRIX.at(r, s);
          S.kind = kind;
          S.row = r;
          S.slot = s;
          if (s > 3) {
            S.has_lo = true;
            S.lo = PATTERN_MATRIX.at(r, s - 1);
          }
          if (s < top) {
            S.has_hi = true;
            // Inside a run held at both ends, the next threshold up is not yet known, so each step
            // measures against the end of the run at b + 1. The lower neighbour is the step just
            // before.
            S.hi = PATTERN_MATRIX.at(r, kind == ThresholdStep::BETWEEN ? b + 1 : s + 1);
          }
          S.after = b - s;
          run.steps.push_back(S);
        };
        // Each step must follow the neighbour it hangs on. With slots 3 to 6 and only slot 5
        // fixed, slot 4 comes before slot 3, both downward from slot 5, and slot 6 goes upward
        // from it. With all four free, slot 3 is direct and the others build on it in turn.
        if (hi && !lo) {
          for (int32_t s = b; s >= a; --s) step(s, ThresholdStep::BELOW_HIGH);
        } else if (hi && lo) {
          for (int32_t s = a; s <= b; ++s) step(s, ThresholdStep::BETWEEN);
        } else {
          for (int32_t s = a; s <= b; ++s)
            step(s, s == a && !lo ? ThresholdStep::DIRECT : ThresholdStep::ABOVE_LOW);
        }
        runs.push_back(std::move(run));
        a = b + 1;
      }
    }
  // Order the runs so that a neighbour held by another run's code comes
  // after that run (a circle, which no ordering of the thresholds allows,
  // keeps the order found).
  std::vector<char> done(std::size_t(std::max(N, 0)) + 1, 0), placed(runs.size(), 0);
  const auto ready = [&](const Run& run) {
    for (const ThresholdStep& S : run.steps) {
      // Fixed codes and codes of the same run do not hold a run back: the former are known from
      // the start, the latter are ordered within the run.
      const auto outside = [&](int32_t u) {
        if (!free_code(u)) return false;
        for (const ThresholdStep& T : run.steps)
          if (T.v == u) return false;
        return !done[std::size_t(u)];
      };
      if ((S.has_lo && outside(S.lo)) || (S.has_hi && outside(S.hi))) return false;
    }
    return true;
  };
  for (std::size_t left = runs.size(); left > 0;) {
    bool any = false;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (placed[i] || !ready(runs[i])) continue;
      placed[i] = 1;
      any = true;
      --left;
      for (const ThresholdStep& S : runs[i].steps) {
        plan.steps.push_back(S);
        done[std::size_t(S.v)] = 1;
      }
    }
    if (any) continue;
    // Nothing was ready in a whole pass, so the remaining runs are placed as found. This brings
    // left to 0 and ends the loop.
    for (std::size_t i = 0; i < runs.size(); ++i)
      if (!placed[i]) {
        placed[i] = 1;
        --left;
        for (const ThresholdStep& S : runs[i].steps) {
          plan.steps.push_back(S);
          done[std::size_t(S.v)] = 1;
        }
      }
  }
}

ThresholdPlan THRESHOLD_PLAN;
std::vector<int32_t> PLAN_KEY;

}  // namespace

// The returned reference is to the one stored plan, whose steps are replaced by the next call
// after a change of layout. The first call builds it, since the stored key is empty and a new key
// has at least four entries.
const ThresholdPlan& threshold_plan() {
  plan_key(PLAN_KEY);
  if (PLAN_KEY != THRESHOLD_PLAN.key) {
    make_plan(THRESHOLD_PLAN);
    THRESHOLD_PLAN.key = PLAN_KEY;
  }
  return THRESHOLD_PLAN;
}

// NBD follows L-BFGS-B: 0 unbounded, 1 a lower bound, 2 both. L and U are assigned only where they
// apply, so for DIRECT neither may be read, and for NBD 1 not U.
void threshold_bounds(const ThresholdStep& S, double& L, double& U, int32_t& NBD) {
  switch (S.kind) {
    case ThresholdStep::DIRECT:
      NBD = 0;
      break;
    case ThresholdStep::ABOVE_LOW:
    case ThresholdStep::BELOW_HIGH:
      L = THRESHOLD_GAP;
      NBD = 1;
      break;
    case ThresholdStep::BETWEEN:
      L = 0.0;
      U = 1.0;
      NBD = 2;
      break;
  }
}

namespace {
double room_of(const ThresholdStep& S, std::span<const double> XD) {
  // Reserves one gap for each interval still to be filled. If the gap were 0.01, two thresholds
  // between 0 and 1 would leave the first (after = 1) a room of 1 - 3 * 0.01 = 0.97. At entry 1 it
  // lies at 0.98, and the second still fits at 0.99.
  return model_value(XD, S.hi) - model_value(XD, S.lo) - THRESHOLD_GAP * double(S.after + 2);
}
}  // namespace

// Neighbours are read from XD and must already be model values, which holds when the steps run in
// plan order.
double threshold_value(const ThresholdStep& S, double OPT, std::span<const double> XD) {
  switch (S.kind) {
    case ThresholdStep::DIRECT:
      return OPT;
    case ThresholdStep::ABOVE_LOW:
      return model_value(XD, S.lo) + OPT;
    case ThresholdStep::BELOW_HIGH:
      return model_value(XD, S.hi) - OPT;
    case ThresholdStep::BETWEEN:
      return model_value(XD, S.lo) + THRESHOLD_GAP + OPT * room_of(S, XD);
  }
  return OPT;
}

double threshold_entry(const ThresholdStep& S, std::span<double> XD) {
  const double o = threshold_entry_at(S, XD);
  // The value is written back after the bounds have acted on the entry, so the next step measures
  // from what XTOXD will reproduce. Thresholds 1.0 and 0.8, out of order, become 1.0 and 1.0 +
  // THRESHOLD_GAP.
  XD[std::size_t(S.v - 1)] = threshold_value(S, o, XD);
  return o;
}

double threshold_entry_at(const ThresholdStep& S, std::span<const double> XD) {
  const double x = XD[std::size_t(S.v - 1)];
  double o = x;
  switch (S.kind) {
    case ThresholdStep::DIRECT:
      return o;
    case ThresholdStep::ABOVE_LOW:
      o = std::max(x - model_value(XD, S.lo), THRESHOLD_GAP);
      break;
    case ThresholdStep::BELOW_HIGH:
      o = std::max(model_value(XD, S.hi) - x, THRESHOLD_GAP);
      break;
    case ThresholdStep::BETWEEN: {
      const double room = room_of(S, XD);
      // Ends too close together leave no room to divide by, and then any fraction would do no
      // better than the middle.
      o = room > 0.0 ? std::clamp((x - model_value(XD, S.lo) - THRESHOLD_GAP) / room, 0.0, 1.0)
                     : 0.5;
      // A NaN threshold between good ends passes the room test and the clamp, so it is caught here
      // and starts in the middle.
      if (std::isnan(o)) o = 0.5;
      break;
    }
  }
  return o;
}

double threshold_start(const ThresholdStep& S, double START) {
  // These fractions space a run evenly. Two thresholds between 0 and 1 get 1/3 and then 1/2 of
  // what remains, which puts them at 1/3 and 2/3, gaps included.
  return S.kind == ThresholdStep::BETWEEN ? 1.0 / double(S.after + 2) : START;
}

void thresholds_to_optimizer(std::span<double> X, std::span<double> OPT) {
  const std::size_t n = std::min(X.size(), OPT.size());
  for (const ThresholdStep& S : threshold_plan().steps)
    if (std::size_t(S.v) <= n) OPT[std::size_t(S.v - 1)] = threshold_entry(S, X);
}

// Applies the chain rule in place: ADJ comes in as the derivatives by the model values and leaves
// as those by the optimizer entries. XD must hold the model values that belong to OPT.
void thresholds_gradient(std::span<const double> OPT, std::span<const double> XD,
                         std::span<double> ADJ) {
  const auto& steps = threshold_plan().steps;
  const std::size_t n = std::min({OPT.size(), XD.size(), ADJ.size()});
  const auto add = [&](int32_t u, double d) {
    if (u >= 1 && std::size_t(u) <= n) ADJ[std::size_t(u - 1)] += d;
  };
  // Steps run backwards because a threshold's derivative must first collect the shares of all
  // those built on it. For one direct threshold and two above it, (1, 2, 3) becomes (6, 5, 3).
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const ThresholdStep& S = *it;
    if (std::size_t(S.v) > n) continue;
    const double a = ADJ[std::size_t(S.v - 1)];
    switch (S.kind) {
      case ThresholdStep::DIRECT:
        break;
      case ThresholdStep::ABOVE_LOW:
        add(S.lo, a);
        break;
      case ThresholdStep::BELOW_HIGH:
        add(S.hi, a);
        ADJ[std::size_t(S.v - 1)] = -a;
        break;
      case ThresholdStep::BETWEEN: {
        const double t = OPT[std::size_t(S.v - 1)];
        // The value is lo + gap + t * room, and room grows with hi and falls with lo. The
        // derivatives are thus 1 - t by lo, t by hi and room by t itself.
        add(S.lo, a * (1.0 - t));
        add(S.hi, a * t);
        ADJ[std::size_t(S.v - 1)] = a * room_of(S, XD);
        break;
      }
    }
  }
}

void threshold_slot_gradient(const ThresholdStep& S, double OPT, std::span<const double> XD,
                             std::span<double> RAW, std::span<const int32_t> SLOTMAP) {
  // RAW is indexed by the slot number itself, SLOTMAP from 0. Slots without a positive map entry
  // take no share.
  const auto add = [&](int32_t s, double d) {
    if (s >= 1 && std::size_t(s) < RAW.size() && std::size_t(s) <= SLOTMAP.size() &&
        SLOTMAP[std::size_t(s - 1)] > 0)
      RAW[std::size_t(s)] += d;
  };
  if (std::size_t(S.slot) >= RAW.size()) return;
  double& r = RAW[std::size_t(S.slot)];
  // The incoming derivative is kept apart, since r is overwritten before the neighbours receive
  // their shares.
  const double a = r;
  switch (S.kind) {
    case ThresholdStep::DIRECT:
      break;
    case ThresholdStep::ABOVE_LOW:
      add(S.slot - 1, a);
      break;
    case ThresholdStep::BELOW_HIGH:
      r = -a;
      add(S.slot + 1, a);
      break;
    case ThresholdStep::BETWEEN:
      r = a * room_of(S, XD);
      add(S.slot - 1, a * (1.0 - OPT));
      add(S.slot + S.after + 1, a * OPT);
      break;
  }
}

void XTOXD(std::span<const double> X, std::span<double> XD) {
  const std::size_t n = std::min({X.size(), XD.size(), std::size_t(std::max(PARVAL.NFRCE, 0))});
  // The plain copy comes first: the later steps look up free neighbours and variances in XD, and
  // parameters without a transform are finished with it.
  std::copy_n(X.begin(), n, XD.begin());
  for (const ThresholdStep& S : threshold_plan().steps)
    if (std::size_t(S.v) <= n) XD[std::size_t(S.v - 1)] = threshold_value(S, X[std::size_t(S.v - 1)], XD);
  if (FACINF.VARFORM != 0 && GRPCOM.NGRP == 1)
    correlations(FACINF.FACTORS, X, XD, MLRCOM.MLFLAG == 0);
  // The multilevel correlations stay unscaled, as their diagonal holds scales rather than
  // variances. Entries already written by the call above are formed afresh from X, so nothing is
  // transformed twice.
  if (MLRCOM.MLFLAG >= 1) correlations(MLRCOM.MLSIZE1, X, XD, false);
}

}  // namespace pellam
