// estimate_tables.cpp: item tables of the estimate report and the derived
// parameter forms (see estimate_tables.h).
#include "output/estimate_tables.h"

#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {

namespace {

bool missing(double v) { return !(v <= 1.0E30); }

// Every cell that is not a finite number (an estimate gone astray, a form
// divided by a slope of 0) becomes MISSING, which the printers show as the
// dash of a cell without a value.
void clear_non_finite(EstimateTables& T) {
  for (std::vector<double>* table : {&T.CTAB, &T.BTAB, &T.ATAB, &T.SETAB, &T.XTAB})
    for (double& v : *table)
      if (!std::isfinite(v)) v = MISSING;
}

// Code of slot S of PATTERN MATRIX row R; 0 outside the matrix.
int32_t slot_code(int32_t R, int32_t S) {
  if (R < 1 || R > PatternMatrixRecord::ROWS || S < 1 || S > PatternMatrixRecord::SLOTS) return 0;
  return PATTERN_MATRIX.at(R, S);
}

int32_t jptype(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }
int32_t jitemc(int32_t j) { return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]; }

}  // namespace

EstimateTables::EstimateTables(int32_t ivb, int32_t maxcat, int32_t factors)
    : IVB(std::max(ivb, 0)), M(std::max(maxcat, 1)), D(std::max(factors, 0)) {
  const std::size_t n = std::size_t(IVB);
  CTAB.assign(n, MISSING);
  BTAB.assign(n * std::size_t(2 * M), MISSING);
  ATAB.assign(n * std::size_t(std::max(D, 1)), MISSING);
  SETAB.assign(n * std::size_t(2 * M + D), MISSING);
  XTAB.assign(n * std::size_t(2 * M), MISSING);
}

int32_t display_type(int32_t JPTYPE) {
  // A dichotomous item without a parameter type (MODEL PA not given) has its
  // own slope and no guessing parameter: it is shown as the 2PL it is.
  if (JPTYPE == 10) return 2;
  return JPTYPE <= 10 ? JPTYPE + 3 : JPTYPE - 10;
}

const char* type_name(int32_t t) {
  static const char* const kNames[] = {" 1PL", " 2PL", " 3PL", "  RM",
                                       "GPCM", " RSM", " GRM", " NRM"};
  return t >= 1 && t <= 8 ? kNames[t - 1] : "    ";
}

double report_value(int32_t CODE, std::span<const double> X) {
  if (CODE >= 1) return std::size_t(CODE) <= X.size() ? X[std::size_t(CODE - 1)] : MISSING;
  if (CODE == -1) return 1.0;
  if (CODE == 0) return MISSING;
  const std::size_t f = std::size_t(-CODE - 1);
  return f >= 1 && f <= PARVAL.FXCE.size() ? PARVAL.FXCE[f - 1] : MISSING;
}

double report_error(int32_t CODE, std::span<const double> SE) {
  return CODE >= 1 && std::size_t(CODE) <= SE.size() ? SE[std::size_t(CODE - 1)] : MISSING;
}

void build_item_tables(EstimateTables& T, int32_t G, std::span<const double> X,
                       std::span<const double> SE) {
  const int32_t M = T.M, D = T.D;
  T.guessing = false;
  std::fill(T.BTAB.begin(), T.BTAB.end(), MISSING);
  std::fill(T.SETAB.begin(), T.SETAB.end(), MISSING);
  for (int32_t j = 1; j <= T.IVB; ++j) {
    const int32_t R = (G - 1) * T.IVB + j;
    const int32_t K = std::min(jitemc(j), M);
    const int32_t type = jptype(j);
    for (int32_t k = 1; k <= M; ++k) T.b(j, k) = 0.0;
    for (int32_t m = 1; m <= D; ++m) T.a(j, m) = 0.0;

    const int32_t cc = slot_code(R, 1);
    T.c(j) = report_value(cc, X);
    if (cc != 0) T.guessing = true;
    if (cc >= 1) T.se(j, 1) = report_error(cc, SE);

    // Dichotomous (plain ones as their variants) and graded items hold the
    // threshold of the kernel's logit a*theta - b: the table shows the
    // intercept B = -b of a*theta + B, for a fixed threshold as for a free
    // one, so that both forms of the table describe the model that was fitted.
    const bool negated = holds_thresholds(type);
    // The rating-scale location and the nominal category slopes, with
    // their standard errors behind the slopes'.
    const auto extra = [&](int32_t column, int32_t code) {
      T.b(j, column) = report_value(code, X);
      if (code >= 1) T.se(j, M + D + 1 + column - M) = report_error(code, SE);
    };
    if (type == 3 && K >= 2) extra(M, slot_code(R, M + D + 4));
    for (int32_t k = 1; k <= K - 1; ++k) {
      if (type == 5) extra(M + k - 1, slot_code(R, M + D + 3 + k));
      const int32_t code = slot_code(R, k + 2);
      if (code < 1) {
        // A threshold the layout fixes (code 0, the last of the rating
        // scale) is 0 in the model and shows 0.000.
        const double v = code == 0 ? 0.0 : report_value(code, X);
        T.b(j, k) = negated && !missing(v) ? 0.0 - v : v;  // a threshold fixed at 0 shows 0.000
        continue;
      }
      T.se(j, k + 1) = report_error(code, SE);
      const double v = report_value(code, X);
      if (negated)
        T.b(j, k) = missing(v) ? v : -v;
      else if (type == 2 || type == 3 || type == 5)
        T.b(j, k) = v;
    }
    for (int32_t k = std::max(K, 1); k <= M - 1; ++k) T.b(j, k) = MISSING;

    for (int32_t m = 1; m <= D; ++m) {
      const int32_t code = slot_code(R, M + 2 + m);
      T.a(j, m) = report_value(code, X);
      if (code >= 1) T.se(j, M + m) = report_error(code, SE);
    }
  }
  clear_non_finite(T);
}

void difficulty_form(EstimateTables& T) {
  for (int32_t j = 1; j <= T.IVB; ++j) {
    const int32_t t = display_type(jptype(j));
    if (!((t >= 1 && t <= 5) || t == 7)) continue;
    // One trait: the slope itself, so that a reverse-keyed item (a < 0)
    // keeps b where its curve crosses 1/2 (or its boundary's). Several:
    // the length of the slope vector, the multidimensional difficulty. A
    // slope without a value counts as 0: the cell then has none either.
    double divisor = 0.0;
    if (T.D == 1) {
      if (T.a(j, 1) < TECOPT.MISSVAL) divisor = T.a(j, 1);
    } else {
      double ss = 0.0;
      for (int32_t m = 1; m <= T.D; ++m)
        if (T.a(j, m) < TECOPT.MISSVAL) ss += T.a(j, m) * T.a(j, m);
      divisor = std::sqrt(ss);
    }
    const int32_t K = std::min(jitemc(j), T.M);
    if (t == 5) {
      // A partial credit item's intersections B_1/a, (B_k - B_(k-1))/a,
      // from the last down so that each step takes the intercept before it.
      for (int32_t k = K - 1; k >= 1; --k) {
        const double below = k == 1 ? 0.0 : T.b(j, k - 1);
        T.b(j, k) = missing(T.b(j, k)) || missing(below) ? MISSING
                                                         : (T.b(j, k) - below) / divisor;
      }
      continue;
    }
    for (int32_t k = 1; k <= K - 1; ++k)
      if (!missing(T.b(j, k))) T.b(j, k) = -T.b(j, k) / divisor;
  }
  clear_non_finite(T);
}

void rasch_form(EstimateTables& T) {
  if (T.D != 1) return;
  for (int32_t j = 1; j <= T.IVB; ++j) {
    const int32_t t = display_type(jptype(j));
    if (!((t >= 1 && t <= 4) || t == 7)) continue;
    for (int32_t k = 1; k <= std::min(jitemc(j), T.M) - 1; ++k)
      if (!missing(T.b(j, k))) T.b(j, k) = -T.b(j, k) * T.a(j, 1);
  }
  clear_non_finite(T);
}

void gpcm_intersections(EstimateTables& T) {
  if (T.D != 1) return;
  for (int32_t j = 1; j <= T.IVB; ++j) {
    if (jptype(j) != 2) continue;
    const int32_t K = std::min(jitemc(j), T.M);
    const double a = T.a(j, 1);
    for (int32_t k = 1; k <= K - 1; ++k)
      T.b(j, k) = missing(T.b(j, k)) || missing(a) ? MISSING : T.b(j, k) / a;
    for (int32_t k = K - 1; k >= 2; --k)
      T.b(j, k) = missing(T.b(j, k)) || missing(T.b(j, k - 1)) ? MISSING
                                                               : T.b(j, k) - T.b(j, k - 1);
  }
  clear_non_finite(T);
}

void nominal_boundaries(EstimateTables& T) {
  const int32_t M = T.M;
  for (int32_t j = 1; j <= T.IVB; ++j) {
    const int32_t K = std::min(jitemc(j), M);
    for (int32_t k = 1; k <= 2 * M; ++k) T.x(j, k) = MISSING;
    // Differences of neighbouring categories; the centring of the
    // category values cancels in them.
    const auto diff = [](double hi, double lo) {
      return missing(hi) || missing(lo) ? MISSING : hi - lo;
    };
    for (int32_t k = 1; k <= K - 1; ++k) {
      T.x(j, k) = diff(T.b(j, k), k == 1 ? 0.0 : T.b(j, k - 1));
      T.x(j, M + k - 1) = diff(T.b(j, M + k - 1), k == 1 ? 0.0 : T.b(j, M + k - 2));
    }
    for (int32_t k = 1; k <= K - 1; ++k) {
      const double xb = T.x(j, k), xs = T.x(j, M + k - 1);
      T.x(j, k) = missing(xb) || missing(xs) ? MISSING : -xb / xs;
    }
  }
  clear_non_finite(T);
}

}  // namespace pellam
