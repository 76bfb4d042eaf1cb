// moments.h: the shared numerical building blocks of the classical analyses:
// the one-pass moment update and the thirteen descriptive values of a
// variable, the index sort with its companions (reordering by an index,
// ranking with ties, the comparison for the run-time sort) and the t
// statistics of the one- and two-sample t-tests.
//
// Sorting order: ascending; a NaN (a text column read as numbers, a damaged
// file) sorts after every number, so a sort never leaves its array whatever
// the values. Equal values end in no particular order.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tabulon {

// The summary of one variable: slot 0 the variable number (the caller's),
// then cases, mean, sum, sum of squared deviations from the mean, standard
// deviation (divisor cases - 1), median, first quartile, third quartile,
// minimum, maximum, range, skewness, kurtosis (excess).
struct DescriptiveRecord {
  std::array<double, 14> slot{};
  double& operator[](std::size_t k) { return slot[k]; }
  double operator[](std::size_t k) const { return slot[k]; }
};

// Whether slot k (1..13) of a filled record holds a defined figure: with no
// case only the count and the sum (0) are defined; with one case not the
// standard deviation, skewness and kurtosis; without variation (a sum of
// squared deviations of 0) not the skewness and kurtosis; nor any figure
// beyond the double range (values near 1e308). The listings print
// NA and the XML elements hold NA for a figure that is not defined.
bool isDefinedSlot(const DescriptiveRecord& record, std::size_t k);

// Adds value as observation number count + 1 to the moments: m[0] the running
// mean, m[1] the sum of squared deviations, m[2] of cubed, m[3] of fourth
// powers; order 2, 3 or 4 says how many of m[1..3] are kept. count <= 0
// starts the array.
void updateMoments(std::span<double> moments, int order, int count, double value);

// Fills slots 1 to 13 of the record from the first n values; n = 0 gives
// thirteen zeros. Quantiles by linear interpolation between order statistics
// at (n - 1)f. Returns 0, or -1 ("Do not have enough memory space" in the
// log) when the sort index cannot be had; the record is then unchanged.
int describeVariable(std::span<const double> values, int n, DescriptiveRecord& record);

// index becomes the permutation of 0..n-1 that orders values ascending.
void indexSort(std::span<int32_t> index, std::span<const double> values, int n);

// values[k] becomes the old values[index[k]]; the index is left unchanged.
// An index entry outside 0..n-1 leaves its place as it was.
void permuteByIndex(std::span<double> values, std::span<const int32_t> index, int n);

// Replaces each value by its rank (1-based; a run of t exactly equal values
// shares the mean of its ranks) and leaves the sorting index in index.
// Returns the tie sum, the total of t^3 - t over the runs; 0 for n < 1.
double rankWithTies(std::span<double> values, std::span<int32_t> index, int n);

// The distinct values of the first n entries in ascending order, with how
// often each occurs when counts is not empty. Values are compared exactly;
// a NaN is never equal to anything, so each one becomes a category of its
// own at the end of the list. Both outputs need room for n entries. Returns
// the number of categories, 0 for n < 1. Cost: a sort of the n values.
int collectCategories(std::span<const double> values, int n, std::span<double> categories,
                      std::span<int32_t> counts);

// For the run-time sort of doubles: -1, 0 or 1; NaN after every number.
int compareDoubles(const void* a, const void* b);

// The t statistics from the records' means and standard deviations.
//   kind 2: two independent samples, D = m1 - m2 - testValue, pooled and
//           separate-variance (Welch) statistics;
//   kind 3: D = m1 (the test value is not used);
//   other:  one sample, D = m1 - testValue.
// With no degrees of freedom (df <= 0) t and the pooled standard error are
// 0; where the separate variance is not positive the separate t, standard
// error and Welch degrees of freedom are 0.
void twoSampleTTest(int kind, const DescriptiveRecord& first, const DescriptiveRecord& second,
                    int N1, int N2, double testValue, double& t, double& degreesOfFreedom,
                    double& standardError, double& separateT, double& separateStandardError,
                    double& welchDegreesOfFreedom);

}  // namespace tabulon
