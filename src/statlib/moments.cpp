#include "moments.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numeric>
#include <vector>

#include "output.h"

namespace tabulon {

namespace {

// Strict weak order: ascending, every NaN after every number.
bool sortsBefore(double a, double b) {
  if (std::isnan(a)) return false;
  if (std::isnan(b)) return true;
  return a < b;
}

}  // namespace

void updateMoments(std::span<double> m, int order, int count, double value) {
  const std::size_t kept = std::size_t(std::clamp(order, 1, 4));
  if (m.size() < kept) return;
  if (count <= 0) {
    m[0] = value;
    for (std::size_t k = 1; k < kept; ++k) m[k] = 0.0;
    return;
  }
  const double n = count;
  const double mean = m[0];
  const double delta = (value - mean) / (n + 1.0);
  const double newMean = mean + delta;
  const double d = value - newMean;
  const double M2 = m[1];
  m[0] = newMean;
  m[1] = M2 + d * (value - mean);
  if (order >= 3) {
    const double M3 = m[2];
    m[2] = M3 - 3.0 * delta * M2 - n * delta * delta * delta + d * d * d;
    if (order >= 4)
      m[3] = m[3] - 4.0 * delta * M3 + 6.0 * delta * delta * M2 +
             n * delta * delta * delta * delta + d * d * d * d;
  }
}

bool isDefinedSlot(const DescriptiveRecord& record, std::size_t k) {
  const double cases = record[1];
  if (k <= 1) return true;
  // a figure beyond the double range (values near 1e308) is not defined
  if (!std::isfinite(record[k])) return false;
  if (k == 3) return true;
  if (!(cases >= 1)) return false;
  if (k == 5) return cases >= 2;
  if (k == 12 || k == 13) return record[4] > 0;
  return true;
}

int describeVariable(std::span<const double> values, int n, DescriptiveRecord& record) {
  n = std::clamp(n, 0, int(values.size()));
  if (n == 0) {
    for (std::size_t k = 1; k < 14; ++k) record[k] = 0.0;
    return 0;
  }
  double minimum = values[0];
  double maximum = values[0];
  double m[4] = {0, 0, 0, 0};
  for (int i = 0; i < n; ++i) {
    const double x = values[std::size_t(i)];
    if (x < minimum)
      minimum = x;
    else if (x > maximum)
      maximum = x;
    updateMoments(m, 4, i, x);
  }
  if (!std::isfinite(m[0])) {
    // The running mean overflows for values near 1e308 of both signs; the
    // sum in extended precision does not, and the mean is then that sum
    // over n, as R's mean is.
    long double sum = 0;
    for (int i = 0; i < n; ++i) sum += values[std::size_t(i)];
    m[0] = double(sum / n);
  }
  DescriptiveRecord r = record;
  r[1] = n;
  r[2] = m[0];
  r[3] = m[0] * n;
  r[4] = m[1];
  r[5] = n >= 2 ? std::sqrt(m[1] / (n - 1)) : 0.0;
  r[9] = minimum;
  r[10] = maximum;
  r[11] = maximum - minimum;
  const double v = m[1] / n;
  if (v > 0) {
    r[12] = m[2] / (n * std::pow(v, 1.5));
    r[13] = m[3] / (n * v * v) - 3.0;
  } else {
    r[12] = r[13] = 0.0;
  }
  if (!std::isfinite(m[1]) || !std::isfinite(m[2]) || !std::isfinite(m[3]) ||
      !std::isfinite(r[12]) || !std::isfinite(r[13])) {
    // Values near 1e308 overflow their powers. Their moments of the values
    // over a power of two near their largest size do not: the standard
    // deviation is that of the scaled values scaled back (when it fits in a
    // double, as 6.19e307 does), skewness and kurtosis do not depend on the
    // scale; the sum of squares stays beyond the double range.
    int exponent = 0;
    std::frexp(std::max(std::fabs(minimum), std::fabs(maximum)), &exponent);
    const double scale = std::ldexp(1.0, exponent - 1);
    const double mean = m[0] / scale;
    double s[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) updateMoments(s, 4, i, values[std::size_t(i)] / scale - mean);
    r[4] = s[1] * scale * scale;  // infinite: beyond the double range
    r[5] = n >= 2 ? std::sqrt(s[1] / (n - 1)) * scale : 0.0;
    const double w = s[1] / n;
    r[12] = w > 0 ? s[2] / (n * std::pow(w, 1.5)) : 0.0;
    r[13] = w > 0 ? s[3] / (n * w * w) - 3.0 : 0.0;
  }
  std::vector<int32_t> index;
  try {
    index.resize(std::size_t(n));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", "Do not have enough memory space");
    return -1;
  }
  indexSort(index, values, n);
  auto quantile = [&](double f) {
    if (n == 1) return values[0];
    const double p = (n - 1) * f;
    const int k = int(p);
    const double w = p - k;
    return (1.0 - w) * values[std::size_t(index[std::size_t(k)])] +
           w * values[std::size_t(index[std::size_t(k + 1)])];
  };
  r[6] = quantile(0.5);
  r[7] = quantile(0.25);
  r[8] = quantile(0.75);
  record = r;
  return 0;
}

void indexSort(std::span<int32_t> index, std::span<const double> values, int n) {
  n = std::clamp(n, 0, int(std::min(index.size(), values.size())));
  const auto used = index.first(std::size_t(n));
  std::iota(used.begin(), used.end(), 0);
  std::sort(used.begin(), used.end(), [&](int32_t a, int32_t b) {
    return sortsBefore(values[std::size_t(a)], values[std::size_t(b)]);
  });
}

void permuteByIndex(std::span<double> values, std::span<const int32_t> index, int n) {
  n = std::clamp(n, 0, int(std::min(index.size(), values.size())));
  const std::vector<double> old(values.begin(), values.begin() + n);
  for (int k = 0; k < n; ++k) {
    const int32_t from = index[std::size_t(k)];
    if (from >= 0 && from < n) values[std::size_t(k)] = old[std::size_t(from)];
  }
}

double rankWithTies(std::span<double> values, std::span<int32_t> index, int n) {
  n = std::clamp(n, 0, int(std::min(index.size(), values.size())));
  if (n < 1) return 0.0;
  indexSort(index, values, n);
  double tieSum = 0.0;
  int i = 0;
  while (i < n) {
    const double x = values[std::size_t(index[std::size_t(i)])];
    int t = 1;
    while (i + t < n && values[std::size_t(index[std::size_t(i + t)])] == x) ++t;
    const double rank = (double(i + 1) + double(i + t)) / 2.0;
    for (int k = i; k < i + t; ++k) values[std::size_t(index[std::size_t(k)])] = rank;
    if (t > 1) tieSum += double(t) * t * t - t;
    i += t;
  }
  return tieSum;
}

int compareDoubles(const void* a, const void* b) {
  const double x = *static_cast<const double*>(a);
  const double y = *static_cast<const double*>(b);
  if (sortsBefore(x, y)) return -1;
  if (sortsBefore(y, x)) return 1;
  return 0;
}

void twoSampleTTest(int kind, const DescriptiveRecord& first, const DescriptiveRecord& second,
                    int N1, int N2, double testValue, double& t, double& degreesOfFreedom,
                    double& standardError, double& separateT, double& separateStandardError,
                    double& welchDegreesOfFreedom) {
  const double m1 = first[2];
  const double s1 = first[5];
  const double m2 = kind == 2 ? second[2] : 0.0;
  const double s2 = kind == 2 ? second[5] : 0.0;
  if (kind != 2) N2 = 0;
  double D;
  if (kind == 2)
    D = m1 - m2 - testValue;
  else if (kind == 3)
    D = m1;
  else
    D = m1 - testValue;

  if (kind != 2) {
    standardError = N1 > 0 ? s1 / std::sqrt(double(N1)) : 0.0;
    separateT = 0.0;
    welchDegreesOfFreedom = 0.0;
  }
  const double df = (double(N1) - 1) + (kind == 2 ? double(N2) - 1 : 0.0);
  degreesOfFreedom = df;
  t = 0.0;
  double V = 0.0;
  if (df > 0) {
    double w = 0.0;
    if (N1 > 0) w += 1.0 / N1;
    if (kind == 2 && N2 > 0) w += 1.0 / N2;
    V = ((double(N1) - 1) * s1 * s1 + (double(N2) - 1) * s2 * s2) / df * w;
    if (V > 0) t = D / std::sqrt(V);
  }
  if (kind != 2) return;

  // Without degrees of freedom the pooled variance is not formed: its
  // standard error is 0, like the t that goes with it.
  standardError = V > 0 ? std::sqrt(V) : 0.0;
  separateT = 0.0;
  welchDegreesOfFreedom = 0.0;
  separateStandardError = 0.0;
  if (N1 > 0 && N2 > 0) {
    const double a = s1 * s1 / N1;
    const double S = a + s2 * s2 / N2;
    if (S > 0) {
      const double se = std::sqrt(S);
      separateT = D / se;
      const double c = a / S;
      double denominator = 0.0;
      if (N1 > 1) denominator += c * c / (double(N1) - 1);
      if (N2 > 1) denominator += (1 - c) * (1 - c) / (double(N2) - 1);
      welchDegreesOfFreedom = denominator > 0 ? 1.0 / denominator : 0.0;
      separateStandardError = se;
    }
  }
}

int collectCategories(std::span<const double> values, int n, std::span<double> categories,
                      std::span<int32_t> counts) {
  // Sort the numbers into the category array, then fold each run of equal
  // values into one entry; the NaNs follow, one category each.
  int m = 0;
  for (int i = 0; i < n; ++i)
    if (!std::isnan(values[i])) categories[m++] = values[i];
  std::sort(categories.begin(), categories.begin() + m);
  const bool counting = !counts.empty();
  int k = 0;
  for (int i = 0; i < m; ++k) {
    const double x = categories[i];
    int run = 0;
    while (i < m && categories[i] == x) ++i, ++run;
    categories[k] = x;
    if (counting) counts[k] = run;
  }
  for (int i = 0; i < n; ++i) {
    if (!std::isnan(values[i])) continue;
    categories[k] = values[i];
    if (counting) counts[k] = 1;
    ++k;
  }
  return k;
}

}  // namespace tabulon
