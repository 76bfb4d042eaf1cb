// fapack.h: small helpers of the factor code that no run calls: sums of
// squares of symmetric matrices, communalities and variance shares of a
// factor-by-variable loading matrix, and the product of a packed symmetric
// matrix with a loading matrix. Packed matrices hold the lower triangle by
// rows; full matrices are stored by columns.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Sum of squares of all elements of the packed symmetric matrix A of order
// N, each off-diagonal element counted twice.
double MSSQ(std::span<const double> A, int32_t N);
// Sum of squares of all elements of the full N x N matrix A.
double FMSSQ(std::span<const double> A, int32_t N);

// From the F x N factor-by-variable loadings A (leading dimension F): COMM
// (N) the communalities, TOTAL their sum, VP (F) each factor's sum of
// squared loadings, PROP (F) VP / TOTAL and CUM (F) the running sums of
// PROP. A TOTAL of 0 leaves the proportions 0.
void FACOME(std::span<const double> A, int32_t N, int32_t F, std::span<double> COMM,
            double& TOTAL, std::span<double> VP, std::span<double> PROP, std::span<double> CUM);

// Velicer's minimum-average-partial test for the number of factors of the
// packed correlation matrix R (order N, not changed). The principal
// components (eigenvectors times the square roots of the eigenvalues, in
// LOAD, N x N) are removed one after another; for m = 0..N-1 the partial
// covariance matrix without the first m (in PART, packed) is scaled to
// partial correlations and CRIT(m+1) = (MSSQ - N) / (N(N-1)). EIG, FV1,
// FV2: N doubles. NFAC: the m of the smallest criterion (the first on
// ties); -1 when the eigen-analysis failed. Lists its steps with
// diagnosis labels on the listing, then the minimum and its m.
void EFAMAP(std::span<const double> R, int32_t N, std::span<double> PART,
            std::span<double> LOAD, std::span<double> EIG, std::span<double> CRIT,
            std::span<double> FV1, std::span<double> FV2, int32_t& NFAC);

// Factor-score coefficients COEF (N x F) = R^-1 LOAD for the packed
// correlation matrix R (order N, not changed) and the N x F loadings: a
// copy of R in A (packed work) is swept by DPVTLM (default tolerance);
// variables it cannot pivot get zero rows and columns (a generalized
// inverse). STAT, WK: N doubles; OUT: max(N, 3) doubles.
void FASCOR(std::span<const double> R, std::span<const double> LOAD, int32_t N, int32_t F,
            std::span<double> COEF, std::span<double> A, std::span<double> STAT,
            std::span<double> OUT, std::span<double> WK);

// Display order of the N variables of the N x F loadings A: ORDER (N
// integers, out) the variable numbers by descending key, the key the
// absolute loading on factor 1 (MODE 1) or the row sum of absolute
// loadings (MODE 2); MODE 0 keeps 1..N. When F > 1, the block after the
// first gap between consecutive keys larger than 1/N is ordered again by
// the absolute loading on factor 2. Ties keep the variable order.
void FASORT(std::span<const double> A, int32_t N, int32_t F, int32_t MODE,
            std::span<int32_t> ORDER);

// Prints the N x F loadings A in the order ORDER on UNIT, six factors a
// block: a head of factor numbers, then one line per variable with its
// label (LABELS(ITEMNO(i)), first 8 characters).
void FAPRNT(std::span<const double> A, int32_t N, int32_t F, std::span<const int32_t> ORDER,
            std::span<const char> LABELS, std::span<const int32_t> ITEMNO, int32_t UNIT);

// Q (N x F) = A P for the packed symmetric A of order N and the N x F
// matrix P; zero entries of P are skipped.
void PRDMSF(std::span<const double> A, std::span<const double> P, std::span<double> Q,
            int32_t N, int32_t F);

}  // namespace pellam
