// sweep.h: packed symmetric matrices and the sweep operator shared by the
// model-based analyses (multiple regression, the general linear model, the
// EM estimates of means and covariances), with the small product kernels
// they use on packed matrices. Pure computation on the caller's arrays: no
// allocation, no output, no state of its own.
//
// Packed storage: the lower triangle by rows, counted from 0; element (i, j)
// at packedIndex(i, j), either order of the indices.
//
// Pivot status, one int32 per row, kept by the caller between calls (the
// matrix stays swept, so rows are entered and removed one call at a time):
//   -1  forced pivot: swept next, without tests, with the reverse sign
//       (undoes an earlier sweep of the row)
//    0  inactive: never swept, or swept by the last call
//    1  candidate: swept when the tolerance tests allow
//    2  target row (the dependent variable of a regression): never pivoted
//    3  candidate rejected during the current selection (back to 1 when the
//       selection finds no pivot)
// A row whose scale is 0 is never pivoted and its diagonal never guarded.
#pragma once

#include <cstdint>
#include <span>

namespace tabulon {

struct SweepSummary {
  double minimumRatio = 1.0;   // smallest selection value over the pivots
  double logDeterminant = 0.0; // sum of log|pivot|; -40 when not positive
                               // definite or stopped early
  int32_t rowsLeft = 0;        // rows left unswept; -1 nothing to sweep;
                               // 1 after a missing argument
  int32_t positiveDefinite = 1;
};

inline int packedIndex(int i, int j) {
  return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
}

// The row to sweep next, or -1; value receives its selection value
// (1.0 for a forced row). With a target (>= 0) the candidate that most
// reduces the target's diagonal, else the one with the largest share of
// its scale left; ties go to the later row. A candidate whose tolerance
// ratio |A(i,i)/scale(i)| is below tol, or whose sweep would push a swept
// row's diagonal times its scale below -1/tol, is passed over.
int selectPivot(int n, std::span<const double> A, std::span<int32_t> status,
                std::span<const double> scale, int target, double tol, double& value);

// Sweeps A on row k in place (reverse sweep when status(k) is -1) and sets
// status(k) to 0; a diagonal that rounding would flip or zero is replaced by
// 0.5 tol |scale(i)| with the old diagonal's sign. work: n doubles.
void sweepPivot(int n, std::span<double> A, std::span<int32_t> status, std::span<double> work,
                std::span<const double> scale, int k, double tol);

// Sweeps every row with status 1 that the tests allow and every row with
// status -1; with copyDiagonal the scale is first taken from the diagonal.
// A row with status 2 gets scale 0 and is the target. Returns 0, or 2 when
// an array is missing (empty or shorter than n; summary.rowsLeft = 1, no
// other change).
int sweepAll(int n, std::span<double> A, std::span<int32_t> status, std::span<double> work,
             std::span<double> scale, int copyDiagonal, double tol, SweepSummary& summary);

// Sweeps every row (all statuses set to 1, scale from the diagonal, no
// target). Returns 1 when every row was swept with positive pivots (A then
// holds -A^-1); otherwise A is restored from the backup copy and 0 returned.
int sweepAllOrRestore(int n, std::span<double> A, std::span<int32_t> status,
                      std::span<double> work, std::span<double> scale,
                      std::span<double> backup, double tol, SweepSummary& summary);

// x'Sx.
double quadraticForm(std::span<const double> x, std::span<const double> S, int n);

// The packed cross products of the columns [1, X_1 .. X_p] weighted by w:
// (0,0) = sum w, (i+1,0) = sum X_i w, (i+1,j+1) = sum X_i X_j w. X holds p
// rows of m values each. out: packed of order p + 1, overwritten.
void weightedCrossProducts(std::span<const double> X, std::span<const double> weights, int m,
                           int p, std::span<double> out);

// out = A B A, all packed of order n; work: n*n doubles.
void packedProduct(std::span<const double> A, std::span<const double> B, int n,
                   std::span<double> work, std::span<double> out);

// trace(A B) of two packed matrices.
double packedTraceProduct(std::span<const double> A, std::span<const double> B, int n);

// The trace of a full n x n matrix stored by rows.
double matrixTrace(std::span<const double> M, int n);

double dotProduct(std::span<const double> x, std::span<const double> y, int n);

// out block b = S (block b of M), for count blocks of n values.
void packedTimesMatrix(std::span<const double> S, std::span<const double> M, int n, int count,
                       std::span<double> out);

// x'Sy.
double packedBilinearForm(std::span<const double> S, std::span<const double> x,
                          std::span<const double> y, int n);

}  // namespace tabulon
