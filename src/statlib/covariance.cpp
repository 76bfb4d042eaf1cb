#include "covariance.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "columns.h"
#include "output.h"

namespace tabulon {

CovarianceSettings covarianceSettings;

namespace {

std::size_t packedSize(std::size_t n) { return n * (n + 1) / 2; }

// P += Z'Z over the rows of Z (rows x n, by rows), into the packed lower
// triangle. Four rows at a time, so that P streams through the cache once
// for every four cases.
void addCrossProducts(const double* z, std::size_t rows, std::size_t n, double* P) {
  std::size_t k = 0;
  for (; k + 4 <= rows; k += 4) {
    const double* a = z + k * n;
    const double* b = a + n;
    const double* c = b + n;
    const double* d = c + n;
    for (std::size_t i = 0; i < n; ++i) {
      double* row = P + packedSize(i);
      const double ai = a[i], bi = b[i], ci = c[i], di = d[i];
      for (std::size_t j = 0; j <= i; ++j)
        row[j] += (ai * a[j] + bi * b[j]) + (ci * c[j] + di * d[j]);
    }
  }
  for (; k < rows; ++k) {
    const double* a = z + k * n;
    for (std::size_t i = 0; i < n; ++i) {
      double* row = P + packedSize(i);
      const double ai = a[i];
      for (std::size_t j = 0; j <= i; ++j) row[j] += ai * a[j];
    }
  }
}

// Mean of the column entries (stride n) that are not the marker, refined by
// a second pass over the deviations; their count in `count`.
double presentMean(const double* z, std::size_t rows, std::size_t n, std::size_t& count) {
  double sum = 0.0;
  count = 0;
  for (std::size_t k = 0; k < rows; ++k) {
    const double x = z[k * n];
    if (x == kMissingMarker) continue;
    sum += x;
    ++count;
  }
  if (count == 0) return 0.0;
  const double first = sum / double(count);
  double deviations = 0.0;
  for (std::size_t k = 0; k < rows; ++k) {
    const double x = z[k * n];
    if (x != kMissingMarker) deviations += x - first;
  }
  return first + deviations / double(count);
}

int refuse(const char* message) {
  writeMessage(0, "%s\n", message);
  return 2;
}

}  // namespace

int covarianceMatrix(int n, std::span<const int32_t> variables, CovarianceSettings& settings,
                     std::span<double> covariances, std::span<double> means,
                     AnalysisSession& session) {
  constexpr const char* kNoSpace = " Not enough memory space!";
  constexpr const char* kNoColumn = " not enough memory!";
  if (n < 1 || variables.size() < std::size_t(n) || means.size() < std::size_t(n) ||
      covariances.size() < packedSize(std::size_t(n)))
    return refuse(kNoSpace);
  const std::size_t nv = std::size_t(n);
  const std::size_t P = packedSize(nv);
  const int64_t N = std::max<int64_t>(session.header.numberOfCases, 0);
  const bool listwise = settings.listwise != 0;

  std::vector<int32_t> mask;
  std::vector<double> column;
  try {
    buildExclusionMask(session, mask);
  } catch (const std::bad_alloc&) {
    return refuse(kNoSpace);
  }
  if (listwise) {
    try {
      column.reserve(std::size_t(N));
    } catch (const std::bad_alloc&) {
      return refuse(kNoColumn);
    }
    for (std::size_t v = 0; v < nv; ++v) {
      // A column that cannot be read would leave its missing values in the
      // sums: the matrix is refused instead.
      if (readColumn(session, variables[v], column) == 0) return refuse(kNoColumn);
      const VariableDescriptor& d = session.descriptors[std::size_t(variables[v] - 1)];
      for (std::size_t k = 0; k < column.size() && k < mask.size(); ++k)
        if (isMissingValue(column[k], d)) mask[k] = 1;
    }
  } else if (markMissingCases(-1, n, mask, variables.first(nv), N, session) == 0) {
    return 2;
  }

  const std::size_t U = std::size_t(std::count(mask.begin(), mask.end(), 0));
  settings.casesUsed = int32_t(U);
  settings.averagePairCount = int32_t(U);
  if (U < 2) return refuse(" Fewer than two used cases were found!");

  // The used cases by rows, missing values as the marker.
  std::vector<double> z;
  try {
    z.resize(U * nv);
  } catch (const std::bad_alloc&) {
    return refuse(kNoSpace);
  }
  for (std::size_t v = 0; v < nv; ++v) {
    if (readMarkedColumn(session, column, variables[v], mask) != int(U)) return refuse(kNoColumn);
    for (std::size_t k = 0; k < U; ++k) z[k * nv + v] = column[k];
  }
  std::vector<int32_t>().swap(mask);
  std::vector<double>().swap(column);
  std::fill(covariances.begin(), covariances.begin() + std::ptrdiff_t(P), 0.0);

  if (listwise) {
    // Two passes: the means, then the cross products of the deviations.
    for (std::size_t v = 0; v < nv; ++v) {
      std::size_t count = 0;
      means[v] = presentMean(z.data() + v, U, nv, count);
    }
    for (std::size_t k = 0; k < U; ++k)
      for (std::size_t v = 0; v < nv; ++v) z[k * nv + v] -= means[v];
    addCrossProducts(z.data(), U, nv, covariances.data());
    for (std::size_t e = 0; e < P; ++e) covariances[e] /= double(U - 1);
    return 0;
  }

  // Pairwise. Each variable is centred on its own mean and its missing
  // entries set to 0, so that Z'Z holds every element's cross products over
  // the cases where both variables are present. The element's own means then
  // enter through the sums of the deviations over those cases: the sum of
  // variable i over all its cases (total) less its sum over the cases where
  // j is missing (lost), which only the cases with a missing value touch.
  std::vector<double> total, lost;
  std::vector<int32_t> missingBoth;  // packed: cases missing in both
  std::vector<std::size_t> missingHere;
  try {
    total.assign(nv, 0.0);
    lost.assign(nv * nv, 0.0);
    missingBoth.assign(P, 0);
    missingHere.reserve(nv);
  } catch (const std::bad_alloc&) {
    return refuse(kNoSpace);
  }
  for (std::size_t v = 0; v < nv; ++v) {
    std::size_t count = 0;
    means[v] = presentMean(z.data() + v, U, nv, count);
  }
  for (std::size_t k = 0; k < U; ++k) {
    double* row = z.data() + k * nv;
    missingHere.clear();
    for (std::size_t v = 0; v < nv; ++v) {
      if (row[v] == kMissingMarker) {
        row[v] = 0.0;
        missingHere.push_back(v);
      } else {
        row[v] -= means[v];
        total[v] += row[v];
      }
    }
    for (std::size_t a = 0; a < missingHere.size(); ++a) {
      const std::size_t j = missingHere[a];
      double* lostJ = lost.data() + j * nv;
      for (std::size_t i = 0; i < nv; ++i) lostJ[i] += row[i];
      for (std::size_t b = 0; b <= a; ++b) ++missingBoth[packedSize(j) + missingHere[b]];
    }
  }
  addCrossProducts(z.data(), U, nv, covariances.data());

  int64_t pairSum = 0;
  for (std::size_t i = 0; i < nv; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      const int64_t c = int64_t(U) - missingBoth[packedSize(i) + i] -
                        missingBoth[packedSize(j) + j] + missingBoth[packedSize(i) + j];
      pairSum += c;
      double& C = covariances[packedSize(i) + j];
      if (c < 2) {
        C = 0.0;
        continue;
      }
      const double sumI = total[i] - lost[j * nv + i];
      const double sumJ = total[j] - lost[i * nv + j];
      C = (C - sumI * sumJ / double(c)) / double(c - 1);
    }
  }
  const int64_t p = int64_t(P);
  settings.averagePairCount = int32_t((p + 2 * pairSum) / (2 * p));
  return 0;
}

void covarianceToCorrelation(int n, std::span<double> deviations, std::span<double> matrix) {
  const std::size_t nv = n > 0 ? std::size_t(n) : 0;
  if (deviations.size() < nv || matrix.size() < packedSize(nv)) return;
  for (std::size_t i = 0; i < nv; ++i) {
    const double c = matrix[packedSize(i) + i];
    deviations[i] = c == 0.0 ? 0.0 : std::sqrt(std::fabs(c));
  }
  for (std::size_t i = 0; i < nv; ++i) {
    for (std::size_t j = 0; j <= i; ++j) {
      double& e = matrix[packedSize(i) + j];
      e = deviations[i] > 0 && deviations[j] > 0 ? e / (deviations[i] * deviations[j]) : 0.0;
    }
  }
}

double sumPackedMatrix(std::span<const double> matrix, int n) {
  if (n <= 1 || matrix.size() < packedSize(std::size_t(n))) return 0.0;
  double diagonal = 0.0, below = 0.0;
  for (std::size_t i = 0; i < std::size_t(n); ++i) {
    for (std::size_t j = 0; j < i; ++j) below += matrix[packedSize(i) + j];
    diagonal += matrix[packedSize(i) + i];
  }
  const double all = 2.0 * below + diagonal;
  return all == 0.0 ? 0.0 : double(n) / double(n - 1) * 2.0 * below / all;
}

}  // namespace tabulon
