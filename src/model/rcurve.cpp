// rcurve.cpp: Ramsay-curve density, its standardisation and the conversion
// of the item parameters. The steps keep the formulas' 1-based indices.
#include "model/rcurve.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "model/item_terms.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kMaxKnots = 50;  // room of IKNOTS
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// exp() of arguments within this stays within the normal doubles.
constexpr double EXPONENT_RANGE = 700.0;

// The points usable of N: no more than the arrays hold.
int32_t usable(int32_t n, std::size_t a, std::size_t b) {
  return int32_t(std::min<std::size_t>({std::size_t(std::max(n, 0)), a, b}));
}

// Smallest and largest of x(1 .. n), starting from x(1).
void extremes(const rt::View1<const double>& x, int32_t n, double& xmin, double& xmax) {
  xmin = x(1);
  xmax = x(1);
  for (int32_t i = 2; i <= n; ++i) {
    if (x(i) < xmin) xmin = x(i);
    if (x(i) > xmax) xmax = x(i);
  }
}

}  // namespace

int32_t rcurve_settings_check() {
  if (MLRCOM.BSP > 0 && MLRCOM.KNOTS < 2) {
    rt::write(UNIT_LISTING, "(' NUMBER OF KNOTS LESS THAN 2, ABORTED')");
    return 1;
  }
  return 0;
}

bool rcurve_spline(std::span<const double> X, int32_t n, std::span<const double> xs,
                   std::span<double> ss) {
  n = usable(n, xs.size(), ss.size());
  if (n < 2) return false;
  double xmin, xmax;
  extremes(rt::View1<const double>(xs), n, xmin, xmax);
  return rcurve_spline(X, n, xs, ss, xmin, xmax);
}

bool rcurve_spline(std::span<const double> X, int32_t n, std::span<const double> xs,
                   std::span<double> ss, double xmin, double xmax) {
  const int32_t BSP = MLRCOM.BSP, K = MLRCOM.KNOTS;
  n = usable(n, xs.size(), ss.size());
  if ((BSP != 2 && BSP != 3) || K < 2 || K > kMaxKnots || n < 2) return false;
  rt::View1<const double> x(xs);
  rt::View1<double> s(ss);

  const double h = (xmax - xmin) / double(K - 1);
  // Knots T(1 .. K + 2); coefficients beta(1 .. K + 3), the last one a zero
  // that the cubic form may read beside a pointer at K + 2.
  double Tb[kMaxKnots + 2], betab[kMaxKnots + 3];
  rt::View1<double> T(Tb, std::size_t(K + 2)), beta(betab, std::size_t(K + 3));
  T(1) = xmin - h;
  for (int32_t i = 2; i <= K + 1; ++i) T(i) = xmin + double(i - 2) * h;
  T(K + 2) = xmax + h;
  beta(1) = 0.0;
  for (int32_t i = 2; i <= K + 1; ++i) {
    const int32_t m = MLRCOM.IKNOTS[std::size_t(i - 2)];
    beta(i) = m >= 1 && std::size_t(m) <= X.size() ? X[std::size_t(m - 1)] : NaN;
  }
  beta(K + 2) = 0.0;
  beta(K + 3) = 0.0;

  const double c6 = double(1.0F / 6.0F), c23 = double(2.0F / 3.0F);
  int32_t p = 3;
  for (int32_t i = 1; i <= n; ++i) {
    while (p < K + 2 && x(i) > T(p)) ++p;
    const double u = (x(i) - T(p - 1)) / h;
    const double u2 = u * u, u3 = u * u * u;
    if (BSP == 2) {
      s(i) =
          beta(p - 2) * (u2 / 2.0 - u + 0.5) + beta(p - 1) * (-u2 + u + 0.5) + beta(p) * (u2 / 2.0);
    } else {
      s(i) = beta(p - 2) * (-u3 / 6.0 + u2 / 2.0 - u / 2.0 + c6) +
             beta(p - 1) * (u3 / 2.0 - u2 + c23) + beta(p) * (-u3 / 2.0 + u2 / 2.0 + u / 2.0 + c6) +
             beta(p + 1) * (u3 / 6.0);
    }
  }
  return true;
}

void RCURVE(std::span<const double> X, int32_t n, std::span<const double> xs,
            std::span<double> gs) {
  if (MLRCOM.BSP != 2 && MLRCOM.BSP != 3) {
    rt::write_list(rt::CONSOLE, {std::string_view("Error! BSP should be 2 or 3.")});
    return;
  }
  n = usable(n, xs.size(), gs.size());
  // The spline values go into g, which the integral then overwrites in place.
  if (!rcurve_spline(X, n, xs, gs)) return;
  rt::View1<const double> x(xs);
  rt::View1<double> g(gs);

  // Cumulative trapezoid integral W and E(i) = exp(W(i)). Where the
  // largest interior W lies beyond the exponent's range (a curve whose
  // coefficients have run far out), every W is taken less that largest
  // first: E would overflow or underflow to a density of NaN, and g, E
  // over its integral, is the same.
  double W = 0.0, s_prev = g(1), top = -HUGE_VAL;
  g(1) = W;
  for (int32_t i = 2; i <= n; ++i) {
    const double s_i = g(i);
    W = W + (s_i + s_prev) / 2.0 * (x(i) - x(i - 1));
    g(i) = W;
    if (i < n) top = std::max(top, W);
    s_prev = s_i;
  }
  const double shift = std::abs(top) > EXPONENT_RANGE ? top : 0.0;
  for (int32_t i = 1; i <= n; ++i) g(i) = std::exp(g(i) - shift);
  g(1) = 0.0;
  g(n) = 0.0;
  double A = 0.0;
  for (int32_t i = 1; i <= n - 1; ++i) A += (g(i) + g(i + 1)) / 2.0 * (x(i + 1) - x(i));
  for (int32_t i = 1; i <= n; ++i) g(i) = g(i) / A;
}

void RCNORM(int32_t n, std::span<const double> xs, std::span<double> gs, double& mean, double& sd,
            std::span<double> zs, std::span<double> gzs) {
  n = std::min(usable(n, xs.size(), gs.size()), usable(n, zs.size(), gzs.size()));
  if (n < 2) {
    mean = 0.0;
    sd = 1.0;
    return;
  }
  rt::View1<const double> x(xs);
  rt::View1<double> g(gs), z(zs), gz(gzs);

  double xmin, xmax;
  extremes(x, n, xmin, xmax);
  const double h = (xmax - xmin) / double(n - 1);
  double sum = 0.0;
  for (int32_t i = 1; i <= n; ++i) sum += g(i) * x(i);
  mean = (2.0 * sum - g(1) * x(1) - g(n) * x(n)) * h * 0.5;
  double ss = 0.0;
  for (int32_t i = 1; i <= n; ++i) ss += (x(i) - mean) * (x(i) - mean) * g(i);
  const double d1 = x(1) - mean, dn = x(n) - mean;
  const double v = (2.0 * ss - d1 * d1 * g(1) - dn * dn * g(n)) * h * 0.5;
  sd = std::sqrt(v);

  for (int32_t i = 1; i <= n; ++i) {
    z(i) = (x(i) - mean) / sd;
    gz(i) = g(i) * sd;
  }
  const double hz = h / sd;
  const double tiny = double(1.0e-6F);
  int32_t q = 1;
  for (int32_t i = 1; i <= n; ++i) {
    while (x(i) > z(q) && q < n) ++q;
    if (q == 1) {
      g(i) = 0.0;
    } else if (q == n && x(i) > z(n)) {
      g(i) = 0.0;
    } else {
      g(i) = gz(q - 1) + (gz(q) - gz(q - 1)) * (x(i) - z(q - 1)) / hz;
    }
    if (g(i) < tiny) g(i) = 0.0;
  }
}

void XDRCNORM(std::span<double> X, double mean, double sd) {
  const int32_t ivb = std::min<int32_t>(DATDES.IVB, ItemCategoryTable::ITEMS);
  const int32_t M = RUNOPT.MAXCAT;
  constexpr int32_t last = PatternMatrixRecord::SLOTS;
  const std::vector<double> X0(X.begin(), X.end());  // values as on entry
  std::vector<bool> written(X.size(), false);

  // Value of slot S of row J by the code rule, from the entry values.
  auto par = [&](int32_t j, int32_t s) { return code_value(PATTERN_MATRIX.at(j, s), X0); };
  // Stores V at slot S's free parameter, once per entry of X; fixed slots
  // keep their values.
  auto store = [&](int32_t j, int32_t s, double v) {
    const int32_t code = PATTERN_MATRIX.at(j, s);
    if (code < 1 || code > Parmap::PARAMS) return;
    const int32_t m = PARMAP.renumber[std::size_t(code - 1)];
    if (m < 1 || std::size_t(m) > X.size() || written[std::size_t(m - 1)]) return;
    X[std::size_t(m - 1)] = v;
    written[std::size_t(m - 1)] = true;
  };

  if (M + 3 > last) return;
  for (int32_t j = 1; j <= ivb; ++j) {
    const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    // Intercept slots k + 2 of categories 1 .. K - 1 within the row.
    const int32_t kmax = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] - 1, last - 2);
    const double a = par(j, M + 3);
    switch (t) {
      case 12:
      case 13:
        store(j, 3, par(j, 3) - a * mean);
        store(j, M + 3, a * sd);
        break;
      case 2:
        for (int32_t k = 1; k <= kmax; ++k) store(j, k + 2, par(j, k + 2) - double(k) * a * mean);
        store(j, M + 3, a * sd);
        break;
      case 4:
        for (int32_t k = 1; k <= kmax; ++k) store(j, k + 2, par(j, k + 2) - a * mean);
        store(j, M + 3, a * sd);
        break;
      case 5: {
        const int32_t kn = std::min(kmax, last - M - 4);
        for (int32_t k = 1; k <= kn; ++k) store(j, k + 2, par(j, k + 2) + par(j, M + 4 + k) * mean);
        for (int32_t k = 1; k <= kn; ++k) store(j, M + 4 + k, par(j, M + 4 + k) * sd);
        break;
      }
      default:
        break;
    }
  }
}

namespace {

// The curve's mean and standard deviation on the run's first NQUAD nodes
// (RCURVE, RCNORM).
void curve_moments(std::span<const double> X, double& mean, double& sd) {
  const int32_t NQ = std::clamp(RUNOPT.NQUAD, 0, int32_t(QUADGR.QNODE.size()));
  std::vector<double> dens(std::size_t(NQ), 0.0), z(dens.size()), gz(dens.size());
  const std::span<const double> nodes(QUADGR.QNODE.data(), std::size_t(NQ));
  RCURVE(X, NQ, nodes, dens);
  mean = 0.0;
  sd = 1.0;
  RCNORM(NQ, nodes, dens, mean, sd, z, gz);
}

}  // namespace

void xdrcnorm_inverse(std::span<double> X, double mean, double sd) {
  const int32_t ivb = std::min<int32_t>(DATDES.IVB, ItemCategoryTable::ITEMS);
  const int32_t M = RUNOPT.MAXCAT;
  constexpr int32_t last = PatternMatrixRecord::SLOTS;
  const std::vector<double> X0(X.begin(), X.end());
  std::vector<bool> written(X.size(), false);
  auto slot = [&](int32_t j, int32_t s) {
    const int32_t code = PATTERN_MATRIX.at(j, s);
    if (code < 1 || code > Parmap::PARAMS) return 0;
    const int32_t m = PARMAP.renumber[std::size_t(code - 1)];
    return m >= 1 && std::size_t(m) <= X.size() ? m : 0;
  };
  auto par = [&](int32_t j, int32_t s) { return code_value(PATTERN_MATRIX.at(j, s), X0); };
  // A slope as XDRCNORM read it: a free one it multiplied by sd.
  auto slope = [&](int32_t j, int32_t s) { return slot(j, s) != 0 ? par(j, s) / sd : par(j, s); };
  auto store = [&](int32_t j, int32_t s, double v) {
    const int32_t m = slot(j, s);
    if (m == 0 || written[std::size_t(m - 1)]) return;
    X[std::size_t(m - 1)] = v;
    written[std::size_t(m - 1)] = true;
  };
  if (M + 3 > last) return;
  for (int32_t j = 1; j <= ivb; ++j) {
    const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    const int32_t kmax = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] - 1, last - 2);
    const double a = slope(j, M + 3);
    switch (t) {
      case 12:
      case 13:
        store(j, 3, par(j, 3) + a * mean);
        store(j, M + 3, a);
        break;
      case 2:
        for (int32_t k = 1; k <= kmax; ++k) store(j, k + 2, par(j, k + 2) + double(k) * a * mean);
        store(j, M + 3, a);
        break;
      case 4:
        for (int32_t k = 1; k <= kmax; ++k) store(j, k + 2, par(j, k + 2) + a * mean);
        store(j, M + 3, a);
        break;
      case 5: {
        const int32_t kn = std::min(kmax, last - M - 4);
        for (int32_t k = 1; k <= kn; ++k)
          store(j, k + 2, par(j, k + 2) - slope(j, M + 4 + k) * mean);
        for (int32_t k = 1; k <= kn; ++k) store(j, M + 4 + k, slope(j, M + 4 + k));
        break;
      }
      default:
        break;
    }
  }
}

void rcurve_standardise(std::span<double> X) {
  double mean = 0.0, sd = 1.0;
  curve_moments(X, mean, sd);
  XDRCNORM(X, mean, sd);
}

void rcurve_unstandardise(std::span<double> X) {
  double mean = 0.0, sd = 1.0;
  curve_moments(X, mean, sd);
  if (sd > 0.0 && std::isfinite(sd) && std::isfinite(mean)) xdrcnorm_inverse(X, mean, sd);
}

}  // namespace pellam
