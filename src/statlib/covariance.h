// covariance.h: the covariance matrix of a list of variables with listwise or
// pairwise treatment of missing values, its conversion to correlations and
// Cronbach's alpha. The correlation and factor analyses share the settings
// record, which carries the deletion mode in and the case counts out.
//
// Packed storage: the lower triangle by rows, element (i, j), j <= i, at
// i(i + 1)/2 + j; n variables take n(n + 1)/2 elements.
#pragma once

#include <cstdint>
#include <span>

#include "session.h"

namespace tabulon {

struct CovarianceSettings {
  double alpha = 0.0;            // the last Cronbach's alpha computed; with
                                 // alphaWanted, covarianceMatrix sets the raw
                                 // alpha of its covariances at any scale
  int32_t casesUsed = 0;         // cases that entered the matrix
  int32_t averagePairCount = 0;  // listwise: casesUsed; pairwise: the mean
                                 // count over the packed elements, half up
  int32_t covariance = 0;        // 1: covariances wanted, 0: correlations
  int32_t listwise = 0;          // 1: listwise deletion, 0: pairwise
  int32_t alphaWanted = 0;       // 1: Cronbach's alpha wanted
};

// The record the analyses share; it keeps its values between calls.
extern CovarianceSettings covarianceSettings;

// Covariances (divisor: the cases of the element less one) and means of the
// n listed variables (1-based numbers) over the host's selected cases.
//   listwise: a case missing in any listed variable is left out everywhere;
//   pairwise: a case missing in every listed variable is left out, and each
//             element uses the cases in which both its variables are
//             present (an element of fewer than two cases is not defined,
//             a quiet NaN: R's NA); a mean is
//             over the variable's own present cases.
// With correlations (P elements), also the correlation of every element
// from the same cases: its covariance over the standard deviations of its
// two variables taken over those cases (pairwise, R's
// cor(use = "pairwise.complete.obs")), so |r| <= 1; the diagonal 1; an
// element whose cases leave either variable without variance is not defined
// and holds a quiet NaN (R's NA), the diagonal of such a variable included.
// One pass over the data file reads each column once, a block of cases at a
// time; the memory grows with n x the block and n x n, not with the cases.
// A variable whose values reach 2^480 in magnitude, or stay below 2^-480,
// takes a second pass with its values scaled by a power of two: the
// correlations and means stay finite, a covariance beyond the range of a
// double comes out infinite. Reads settings.listwise, writes casesUsed and
// averagePairCount. Returns 0, or 2 after " Fewer than two used cases were
// found!", " Not enough memory space!" or " not enough memory!" (a column
// that cannot be buffered or read) in the log.
int covarianceMatrix(int n, std::span<const int32_t> variables, CovarianceSettings& settings,
                     std::span<double> covariances, std::span<double> means,
                     AnalysisSession& session, std::span<double> correlations = {});

// In place: element (i, j) becomes C(i, j) / (s(i) s(j)), s(i) = sqrt|C(i, i)|
// returned in deviations; an element whose two deviations are not both
// positive becomes 0.
void covarianceToCorrelation(int n, std::span<double> deviations, std::span<double> matrix);

// Cronbach's alpha of n items from their packed covariance (raw alpha) or
// correlation matrix (standardised alpha): n/(n - 1) 2O/(2O + D), O the sum
// below the diagonal and D the diagonal's; not defined (NaN) for n <= 1
// (n/(n - 1) = 1/0), for 2O + D = 0 and when an element is NaN.
double sumPackedMatrix(std::span<const double> matrix, int n);

}  // namespace tabulon
