// parcheck.cpp: the item parameter values a parameter file may give (see
// parcheck.h).
#include "data/parcheck.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace pellam {

namespace {

bool given(double v) { return !std::isnan(v); }

std::string slope_fault(double a, const std::string& column, bool one) {
  // Either sign: a reverse-keyed item's slope is negative. A slope of 0
  // leaves the item without a place on the trait.
  if (one && a == 0.0) return column + " (THE SLOPE) IS 0: THE ITEM HAS NO DIFFICULTY";
  if (!(std::fabs(a) <= GIVEN_LIMIT))
    return column + (one ? " (THE SLOPE)" : " (A SLOPE)") + " IS OUTSIDE -1000 TO 1000 (" +
           value_text(a) + ")";
  return {};
}

}  // namespace

std::string value_text(double v) {
  if (std::isnan(v)) return "NOT A NUMBER";
  if (std::isinf(v)) return v > 0.0 ? "INFINITE" : "-INFINITE";
  char text[32];
  std::snprintf(text, sizeof text, "%.6G", v);
  return text;
}

std::string slope_column(int K, int COUNT) {
  return COUNT == 1 ? std::string("ALPHA") : "ALPHA" + std::to_string(K);
}

std::string beta_column(int K, int COUNT) {
  return COUNT == 1 ? std::string("BETA(B)") : "BETA(B" + std::to_string(K) + ")";
}

std::string given_item_fault(const GivenItem& item, BetaKind kind, bool ordered) {
  const int D = int(item.alpha.size()), K = int(item.beta.size());
  // The slopes, and the length of the slope vector that turns a logit's
  // beta into a place on the trait (none while a slope is not given).
  double largest = 0.0;
  bool every_slope = D > 0;
  for (int d = 1; d <= D; ++d) {
    const double a = item.alpha[std::size_t(d - 1)];
    if (!given(a)) {
      every_slope = false;
      continue;
    }
    if (std::string fault = slope_fault(a, slope_column(d, D), D == 1); !fault.empty())
      return fault;
    largest = std::max(largest, std::fabs(a));
  }
  if (D > 1 && every_slope && largest == 0.0)
    return "ALPHA1 TO " + slope_column(D, D) +
           " (THE SLOPES) ARE ALL 0: THE ITEM HAS NO DIFFICULTY";
  // The length, scaled by the largest slope so that tiny slopes do not
  // vanish in their squares.
  double length = largest;
  if (largest > 0.0 && D > 1) {
    double sum = 0.0;
    for (const double a : item.alpha) sum += (a / largest) * (a / largest);
    length = largest * std::sqrt(sum);
  }

  for (int k = 1; k <= K; ++k) {
    const double beta = item.beta[std::size_t(k - 1)];
    if (!given(beta)) continue;
    const std::string column = beta_column(k, K);
    std::string what;
    double place = beta;
    std::string operands = value_text(beta);
    switch (kind) {
      case BetaKind::difficulty:
        what = column + (K == 1 ? " (THE DIFFICULTY)" : " (A THRESHOLD)");
        break;
      case BetaKind::intersection:
        what = column + " (AN INTERSECTION)";
        break;
      case BetaKind::logit:
        if (!every_slope) continue;
        place = beta / length;
        what = column + (D == 1 ? " / ALPHA" : " / |ALPHA|") +
               (K == 1 ? " (THE DIFFICULTY)" : " (A THRESHOLD)");
        operands += " / " + value_text(length);
        break;
    }
    if (!std::isfinite(place)) return what + " IS NOT A FINITE NUMBER (" + operands + ")";
    if (std::fabs(place) > GIVEN_LIMIT)
      return what + " IS OUTSIDE -1000 TO 1000 (" + value_text(place) + ")";
  }

  if (ordered) {
    int last = 0;
    for (int k = 1; k <= K; ++k) {
      const double beta = item.beta[std::size_t(k - 1)];
      if (!given(beta)) continue;
      if (last > 0 && !(beta > item.beta[std::size_t(last - 1)]))
        return beta_column(k, K) + " (" + value_text(beta) + ") IS NOT ABOVE " +
               beta_column(last, K) + " (" + value_text(item.beta[std::size_t(last - 1)]) +
               "): A GRADED ITEM'S THRESHOLDS RISE";
      last = k;
    }
  }

  if (given(item.guessing) && !(item.guessing >= 0.0 && item.guessing < 1.0))
    return "GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO BELOW 1 (" + value_text(item.guessing) +
           ")";
  return {};
}

}  // namespace pellam
