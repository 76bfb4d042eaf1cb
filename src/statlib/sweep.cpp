/*
 * Sweeps packed symmetric matrices in place, one pivot row at a time, and computes products,
 * traces and quadratic forms on packed or full arrays. sweepAll and sweepAllOrRestore check the
 * array sizes, then call sweepRows, which alternates selectPivot (which row next) and sweepPivot
 * (the arithmetic) until no row is left or none qualifies. These steps communicate through the
 * caller's status and scale arrays, so scale must be filled before the first selection. The
 * product kernels further down are independent of the sweep and check no sizes.
 */
#include "sweep.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tabulon {

namespace {

std::size_t at(int i, int j) { return std::size_t(packedIndex(i, j)); }

std::size_t packedSize(int n) { return std::size_t(n) * std::size_t(n + 1) / 2; }

bool present(int n, std::span<const double> A, std::span<const int32_t> status,
             std::span<const double> work, std::span<const double> scale) {
  // An empty matrix has nothing that could be missing.
  if (n <= 0) return true;
  const std::size_t rows = std::size_t(n);
  return A.size() >= packedSize(n) && status.size() >= rows && work.size() >= rows &&
         scale.size() >= rows;
}

// The loop of sweepAll after the arrays were checked.
void sweepRows(int n, std::span<double> A, std::span<int32_t> status, std::span<double> work,
               std::span<double> scale, bool copyDiagonal, double tol, SweepSummary& summary) {
  int target = -1;
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t r = std::size_t(i);
    if (copyDiagonal) scale[r] = A[at(i, i)];
    if (status[r] == 2) {
      scale[r] = 0.0;
      target = i;
    } else if (status[r] != 0) {
      ++count;
    }
  }
  // In rowsLeft, -1 tells "no row was asked for" apart from 0, "all requested rows were swept".
  if (count == 0) count = -1;
  double logDeterminant = 0.0;
  double minimumRatio = 1.0;
  int32_t positiveDefinite = 1;
  while (count > 0) {
    double value = 0.0;
    const int k = selectPivot(n, A, status, scale, target, tol, value);
    if (k < 0) {
      logDeterminant = -40.0;
      break;
    }
    const double pivot = A[at(k, k)];
    // Right after a forward sweep with pivot p the diagonal is -1/p, so undoing that sweep adds
    // -log|p| and cancels the earlier term.
    logDeterminant += std::log(std::fabs(pivot));
    if (value <= minimumRatio) minimumRatio = value;
    // Must run before sweepPivot, which clears status(k). A normal pivot has to be positive and a
    // reversed one negative: 1 * -2 and -1 * 0.5 both clear the flag.
    if (double(status[std::size_t(k)]) * pivot < 0) positiveDefinite = 0;
    sweepPivot(n, A, status, work, scale, k, tol);
    --count;
  }
  if (positiveDefinite == 0) logDeterminant = -40.0;
  summary.minimumRatio = minimumRatio;
  summary.logDeterminant = logDeterminant;
  summary.rowsLeft = count;
  summary.positiveDefinite = positiveDefinite;
}

}  // namespace

// Each pass finds the best candidate and tests its effect on rows swept before; a refused one is
// marked 3 and the search repeats with one candidate fewer, so the loop ends. The mark outlasts a
// successful return: later calls keep skipping that row until one finds no pivot.
int selectPivot(int n, std::span<const double> A, std::span<int32_t> status,
                std::span<const double> scale, int target, double tol, double& value) {
  value = 1.0;
  for (int i = 0; i < n; ++i)
    if (status[std::size_t(i)] < 0 && scale[std::size_t(i)] != 0) return i;
  for (;;) {
    value = 0.0;
    int best = -1;
    for (int i = 0; i < n; ++i) {
      const std::size_t r = std::size_t(i);
      if (status[r] != 1 || scale[r] == 0) continue;
      const double diagonal = A[at(i, i)];
      const double ratio = std::fabs(diagonal / scale[r]);
      // The negated comparison also skips a NaN ratio.
      if (!(ratio >= tol)) continue;
      double selection = ratio;
      if (target >= 0) {
        const double c = A[at(i, target)];
        // This is what the sweep would subtract from the target's diagonal: c = 1 with diagonal 2
        // gives 0.5.
        selection = c * c / diagonal;
      }
      if (selection >= value) {
        value = selection;
        best = i;
      }
    }
    if (best < 0) {
      for (int i = 0; i < n; ++i)
        if (status[std::size_t(i)] == 3) status[std::size_t(i)] = 1;
      return -1;
    }
    // Would the pivot push a row swept before past the tolerance?
    const double pivot = A[at(best, best)];
    bool refused = false;
    for (int i = 0; i < n && !refused; ++i) {
      const std::size_t r = std::size_t(i);
      if (status[r] == 2 || scale[r] == 0) continue;
      const double diagonal = A[at(i, i)];
      // Status 0 also covers rows never swept, so a swept row is recognized by its negative
      // diagonal.
      if (!(diagonal < 0)) continue;
      const double c = A[at(i, best)];
      // With diagonal -1, c 0.5, pivot 0.01 and scale 1 the new value is -26; for tol 0.1 the
      // limit is -10, so the candidate is refused.
      if ((diagonal - c * c / pivot) * scale[r] < -1.0 / tol) refused = true;
    }
    if (!refused) return best;
    status[std::size_t(best)] = 3;
  }
}

// Column k is moved to work and zeroed, so the one update formula below also builds row and column
// k. With status 1 and pivot p the diagonal becomes -1/p and an element a of the column becomes
// a/p; status -1 gives -a/p, which is why a second sweep undoes the first. status(k) must be 1 or
// -1, as 0 would leave row k all zeros.
void sweepPivot(int n, std::span<double> A, std::span<int32_t> status, std::span<double> work,
                std::span<const double> scale, int k, double tol) {
  for (int i = 0; i < n; ++i) {
    work[std::size_t(i)] = A[at(i, k)];
    A[at(i, k)] = 0.0;
  }
  const double p = work[std::size_t(k)];
  work[std::size_t(k)] = -double(status[std::size_t(k)]);
  status[std::size_t(k)] = 0;
  for (int i = 0; i < n; ++i) {
    const std::size_t row = at(i, 0);
    const double oldDiagonal = A[row + std::size_t(i)];
    const double f = work[std::size_t(i)] / p;
    for (int j = 0; j <= i; ++j) A[row + std::size_t(j)] -= work[std::size_t(j)] * f;
    // Sign guard: rounding must not zero or flip a diagonal.
    if (i == k || scale[std::size_t(i)] == 0) continue;
    double& diagonal = A[row + std::size_t(i)];
    if (oldDiagonal == 0) {
      diagonal = 0.0;
    } else if (diagonal / oldDiagonal <= 0) {
      // This puts the row's ratio at 0.5 tol, so selectPivot passes it over. Keeping the old sign
      // stops an unswept row from looking swept.
      diagonal = 0.5 * tol * std::fabs(scale[std::size_t(i)]);
      if (oldDiagonal < 0) diagonal = -diagonal;
    }
  }
}

int sweepAll(int n, std::span<double> A, std::span<int32_t> status, std::span<double> work,
             std::span<double> scale, int copyDiagonal, double tol, SweepSummary& summary) {
  if (!present(n, A, status, work, scale)) {
    summary.rowsLeft = 1;
    return 2;
  }
  sweepRows(n, A, status, work, scale, copyDiagonal != 0, tol, summary);
  return 0;
}

int sweepAllOrRestore(int n, std::span<double> A, std::span<int32_t> status,
                      std::span<double> work, std::span<double> scale,
                      std::span<double> backup, double tol, SweepSummary& summary) {
  const std::size_t size = n > 0 ? packedSize(n) : 0;
  const bool canBackUp = backup.size() >= size && A.size() >= size;
  // Only A is backed up; status, work and scale keep what the sweep leaves in them, even after a
  // failure.
  if (canBackUp)
    for (std::size_t e = 0; e < size; ++e) backup[e] = A[e];
  if (!canBackUp || !present(n, A, status, work, scale)) {
    summary.rowsLeft = 1;
    return 0;
  }
  for (int i = 0; i < n; ++i) status[std::size_t(i)] = 1;
  sweepRows(n, A, status, work, scale, true, tol, summary);
  // positiveDefinite alone is not enough: it can stay 1 when the selection stops early on a
  // singular matrix. For n = 0 rowsLeft is -1, so the result is 0.
  if (summary.positiveDefinite == 1 && summary.rowsLeft == 0) return 1;
  for (std::size_t e = 0; e < size; ++e) A[e] = backup[e];
  return 0;
}

double quadraticForm(std::span<const double> x, std::span<const double> S, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::size_t row = at(i, 0);
    const double xi = x[std::size_t(i)];
    double offDiagonal = 0.0;
    for (int j = 0; j < i; ++j) offDiagonal += S[row + std::size_t(j)] * x[std::size_t(j)];
    sum += S[row + std::size_t(i)] * xi * xi + 2.0 * offDiagonal * xi;
  }
  return sum;
}

void weightedCrossProducts(std::span<const double> X, std::span<const double> weights, int m,
                           int p, std::span<double> out) {
  for (std::size_t e = 0; e < packedSize(p + 1); ++e) out[e] = 0.0;
  const std::size_t len = std::size_t(m);
  // Blocks of cases, so that the columns' slices stay in the cache while
  // every pair of columns is summed over them.
  constexpr std::size_t kBlock = 512;
  for (std::size_t t0 = 0; t0 < len; t0 += kBlock) {
    // The last block may be shorter: 1000 cases give 0 to 511 and 512 to 999.
    const std::size_t t1 = std::min(len, t0 + kBlock);
    double total = 0.0;
    for (std::size_t t = t0; t < t1; ++t) total += weights[t];
    out[0] += total;
    for (int i = 0; i < p; ++i) {
      const double* xi = X.data() + std::size_t(i) * len;
      double sum = 0.0;
      for (std::size_t t = t0; t < t1; ++t) sum += xi[t] * weights[t];
      out[at(i + 1, 0)] += sum;
      for (int j = 0; j <= i; ++j) {
        const double* xj = X.data() + std::size_t(j) * len;
        double s = 0.0;
        for (std::size_t t = t0; t < t1; ++t) s += xi[t] * xj[t] * weights[t];
        out[at(i + 1, j + 1)] += s;
      }
    }
  }
}

// The first pass stores B A as a full matrix, since that product need not be symmetric. A B A is,
// so the second pass fills just the lower triangle. out must not share storage with A, which is
// read to the end.
void packedProduct(std::span<const double> A, std::span<const double> B, int n,
                   std::span<double> work, std::span<double> out) {
  const std::size_t N = std::size_t(n);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int t = 0; t < n; ++t) s += B[at(j, t)] * A[at(t, i)];
      work[std::size_t(j) * N + std::size_t(i)] = s;
    }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) {
      double s = 0.0;
      for (int t = 0; t < n; ++t) s += A[at(i, t)] * work[std::size_t(t) * N + std::size_t(j)];
      out[at(j, i)] = s;
    }
}

double packedTraceProduct(std::span<const double> A, std::span<const double> B, int n) {
  double diagonal = 0.0;
  double offDiagonal = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::size_t row = at(i, 0);
    diagonal += A[row + std::size_t(i)] * B[row + std::size_t(i)];
    for (int j = 0; j < i; ++j) offDiagonal += A[row + std::size_t(j)] * B[row + std::size_t(j)];
  }
  return diagonal + 2.0 * offDiagonal;
}

double matrixTrace(std::span<const double> M, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += M[std::size_t(i) * std::size_t(n) + std::size_t(i)];
  return sum;
}

double dotProduct(std::span<const double> x, std::span<const double> y, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) sum += x[std::size_t(i)] * y[std::size_t(i)];
  return sum;
}

// out must not overlap M: each result would replace a value that later rows of the block still
// read.
void packedTimesMatrix(std::span<const double> S, std::span<const double> M, int n, int count,
                       std::span<double> out) {
  const std::size_t N = std::size_t(n);
  for (int b = 0; b < count; ++b) {
    const std::size_t base = std::size_t(b) * N;
    for (int i = 0; i < n; ++i) {
      double s = 0.0;
      for (int t = 0; t < n; ++t) s += S[at(i, t)] * M[base + std::size_t(t)];
      out[base + std::size_t(i)] = s;
    }
  }
}

// One stored element stands for both S(i,j) and S(j,i), hence the two products per pair.
double packedBilinearForm(std::span<const double> S, std::span<const double> x,
                          std::span<const double> y, int n) {
  double sum = 0.0;
  for (int i = 0; i < n; ++i) {
    const std::size_t row = at(i, 0);
    const std::size_t r = std::size_t(i);
    sum += S[row + r] * x[r] * y[r];
    for (int j = 0; j < i; ++j) {
      const std::size_t c = std::size_t(j);
      sum += S[row + c] * (x[r] * y[c] + x[c] * y[r]);
    }
  }
  return sum;
}

}  // namespace tabulon
