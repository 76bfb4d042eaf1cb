/*
 * Checks the numerical building blocks against values worked out by hand, by a second formula or
 * by the C library's sort. Most tests walk a table of cases, copying the inputs that a function
 * overwrites, and share one closeness check, while ranks, tie sums and categories are compared
 * exactly. Slots and array ends that a function must leave alone are preset to marker values and
 * looked at afterwards. NaN inputs recur throughout, because the ordering functions promise to
 * place them after every number.
 */
#include "moments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace tabulon {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kRelative = 1e-12;

// The tolerance is relative for large figures but never below 1e-12, so an expected 0 can still be
// met: 18.75 allows 1.875e-11, 0 allows 1e-12.
void expectNear(double got, double want, const char* what) {
  EXPECT_NEAR(got, want, kRelative * std::max(1.0, std::fabs(want))) << what;
}

TEST(DescribeVariable, PinnedRecords) {
  struct Case {
    std::vector<double> values;
    double want[13];  // slots 1 to 13
  };
  // For 1, 2, 3, 4 the squared deviations sum to 2.25 + 0.25 + 0.25 + 2.25 = 5, and the first
  // quartile lies at position 3 * 0.25 = 0.75, giving 1.75. The kurtosis is (10.25 / 4) / 1.25^2 -
  // 3 = -1.36. The reversed row must give the same record.
  const Case cases[] = {
      {{1, 2, 3, 4}, {4, 2.5, 10, 5, std::sqrt(5.0 / 3), 2.5, 1.75, 3.25, 1, 4, 3, 0, -1.36}},
      {{4, 3, 2, 1}, {4, 2.5, 10, 5, std::sqrt(5.0 / 3), 2.5, 1.75, 3.25, 1, 4, 3, 0, -1.36}},
      {{7.5}, {1, 7.5, 7.5, 0, 0, 7.5, 7.5, 7.5, 7.5, 7.5, 0, 0, 0}},
      {{3, 3, 3}, {3, 3, 9, 0, 0, 3, 3, 3, 3, 3, 0, 0, 0}},
      // skewed: mean 1.25, m2 = 2.1875 m3 = 2.859375 m4 = 5.6074...
      {{0, 0, 0, 5}, {4, 1.25, 5, 18.75, std::sqrt(6.25), 0, 0, 1.25, 0, 5, 5,
                      (3 * std::pow(-1.25, 3) + std::pow(3.75, 3)) / 4 / std::pow(18.75 / 4, 1.5),
                      (3 * std::pow(1.25, 4) + std::pow(3.75, 4)) / 4 / std::pow(18.75 / 4, 2) - 3}},
  };
  for (const Case& c : cases) {
    DescriptiveRecord r;
    r[0] = 9;
    // A failed call leaves the record unfilled, so the test stops here instead of comparing its
    // zeros.
    ASSERT_EQ(describeVariable(c.values, int(c.values.size()), r), 0);
    EXPECT_EQ(r[0], 9);  // the caller's slot
    for (std::size_t k = 0; k < 13; ++k) expectNear(r[k + 1], c.want[k], "slot");
  }
}

TEST(DescribeVariable, NoValuesGiveZerosAndANaNStaysInBounds) {
  DescriptiveRecord r;
  r.slot.fill(5);
  EXPECT_EQ(describeVariable({}, 0, r), 0);
  EXPECT_EQ(r[0], 5);
  for (std::size_t k = 1; k < 14; ++k) EXPECT_EQ(r[k], 0);
  // A count beyond the values reads only the values there are.
  const std::vector<double> values = {2, kNaN, 1, 3};
  // The NaN counts as a case, hence 4. The median lies at position 1.5, between 2 and 3, and the
  // first quartile at 0.75, between 1 and 2, so neither touches the NaN.
  EXPECT_EQ(describeVariable(values, 40, r), 0);
  EXPECT_EQ(r[1], 4);
  EXPECT_EQ(r[6], 2.5);  // sorted 1, 2, 3, NaN: the NaN after every number
  EXPECT_EQ(r[7], 1.75);
}

TEST(UpdateMoments, MatchesTheTwoPassSumsAndKeepsOnlyItsOrder) {
  // The large common offset makes sums of raw powers lose the small deviations; the mean is 1e6 +
  // 3.8 and the squared deviations sum to only 38.8.
  const double xs[] = {1e6 + 1, 1e6 + 4, 1e6 + 2, 1e6 + 9, 1e6 + 3};
  double m[4] = {0, 0, 0, 0};
  double m2[4] = {0, 0, 77, 77};
  for (int i = 0; i < 5; ++i) {
    // The count passed is the number of values already added, so i = 0 starts the array.
    updateMoments(m, 4, i, xs[i]);
    updateMoments(m2, 2, i, xs[i]);
  }
  double mean = 0;
  for (double x : xs) mean += x / 5;
  double s2 = 0, s3 = 0, s4 = 0;
  for (double x : xs) {
    s2 += std::pow(x - mean, 2);
    s3 += std::pow(x - mean, 3);
    s4 += std::pow(x - mean, 4);
  }
  // The tolerance grows tenfold with each power, as rounding in the deviations weighs more in the
  // higher sums.
  EXPECT_NEAR(m[0], mean, 1e-9);
  EXPECT_NEAR(m[1], s2, 1e-8);
  EXPECT_NEAR(m[2], s3, 1e-7);
  EXPECT_NEAR(m[3], s4, 1e-6);
  EXPECT_NEAR(m2[1], s2, 1e-8);
  EXPECT_EQ(m2[2], 77);  // beyond order 2: untouched
  EXPECT_EQ(m2[3], 77);
}

TEST(RankWithTies, RanksAndTieSums) {
  struct Case {
    std::vector<double> values;
    std::vector<double> ranks;
    double tieSum;
  };
  // In the first row the two 3s occupy ranks 3 and 4 and share 3.5, with tie sum 2^3 - 2 = 6.
  // Three equal values give 27 - 3 = 24, and two pairs 6 + 6 = 12.
  const Case cases[] = {
      {{3, 1, 3, 2}, {3.5, 1, 3.5, 2}, 6},
      {{5, 5, 5}, {2, 2, 2}, 24},
      {{2, 1}, {2, 1}, 0},
      {{1, 1, 2, 2}, {1.5, 1.5, 3.5, 3.5}, 12},
  };
  for (const Case& c : cases) {
    std::vector<double> v = c.values;
    std::vector<int32_t> index(v.size());
    EXPECT_EQ(rankWithTies(v, index, int(v.size())), c.tieSum);
    EXPECT_EQ(v, c.ranks);
  }
  std::vector<int32_t> none;
  std::vector<double> empty;
  EXPECT_EQ(rankWithTies(empty, none, 0), 0);
  // NaNs rank last, each on its own.
  std::vector<double> v = {kNaN, 2, kNaN, 1};
  std::vector<int32_t> index(4);
  EXPECT_EQ(rankWithTies(v, index, 4), 0);
  EXPECT_EQ(v[1], 2);
  EXPECT_EQ(v[3], 1);
  // Equal or unordered values end in no fixed order, so either assignment of ranks 3 and 4 is
  // right.
  EXPECT_TRUE((v[0] == 3 && v[2] == 4) || (v[0] == 4 && v[2] == 3));
}

TEST(IndexSort, OrdersWithNaNsLastAndPermutesInPlace) {
  std::vector<double> values;
  std::srand(7);
  // Multiples of 37 below 500 run from 0 to 481, which makes 14 NaNs; the other 486 values come
  // from only 50 numbers, so ties are certain.
  for (int k = 0; k < 500; ++k) values.push_back(k % 37 == 0 ? kNaN : double(std::rand() % 50));
  const int n = int(values.size());
  std::vector<int32_t> index(values.size());
  indexSort(index, values, n);
  const std::vector<int32_t> kept = index;
  std::vector<double> sorted = values;
  permuteByIndex(sorted, index, n);
  EXPECT_EQ(index, kept);
  int nans = 0;
  for (int k = 0; k < n; ++k) {
    EXPECT_EQ(std::isnan(sorted[std::size_t(k)]), std::isnan(values[std::size_t(index[std::size_t(k)])]));
    if (std::isnan(sorted[std::size_t(k)])) {
      ++nans;
    } else {
      EXPECT_EQ(nans, 0) << "a number after a NaN at " << k;
      if (k > 0) {
        EXPECT_LE(sorted[std::size_t(k - 1)], sorted[std::size_t(k)]);
      }
    }
  }
  EXPECT_EQ(nans, 14);
  // The run-time sort with the library's comparison agrees.
  std::vector<double> q = values;
  std::qsort(q.data(), q.size(), sizeof(double), compareDoubles);
  // A NaN never equals itself, so two NaNs in the same place need their own test.
  for (int k = 0; k < n; ++k)
    EXPECT_TRUE(q[std::size_t(k)] == sorted[std::size_t(k)] ||
                (std::isnan(q[std::size_t(k)]) && std::isnan(sorted[std::size_t(k)])));
  const double one = 1, two = 2;
  EXPECT_EQ(compareDoubles(&one, &two), -1);
  EXPECT_EQ(compareDoubles(&two, &one), 1);
  EXPECT_EQ(compareDoubles(&one, &one), 0);
  EXPECT_EQ(compareDoubles(&kNaN, &one), 1);
}

TEST(TwoSampleTTest, PooledAndSeparateStatistics) {
  // Only the mean (slot 2) and the standard deviation (slot 5) are filled, since the group sizes
  // are passed separately.
  auto record = [](double mean, double sd) {
    DescriptiveRecord r;
    r[2] = mean;
    r[5] = sd;
    return r;
  };
  struct Case {
    const char* what;
    int kind;
    DescriptiveRecord first, second;
    int N1, N2;
    double test;
    double t, df, se, sepT, sepSe, welch;
  };
  const double root02 = std::sqrt(0.2);
  // With both deviations 1 and ten cases each, the standard error is sqrt(1/10 + 1/10). The
  // one-sample row gives (5 - 4) / (2 / 4) = 2, and the differences row 1.5 / (3 / 3) = 1.5
  // whatever its test value of 7. The 99s must have no influence.
  const Case cases[] = {
      {"two samples", 2, record(5, 1), record(4, 1), 10, 10, 0, 1 / root02, 18, root02,
       1 / root02, root02, 18},
      {"one case per group", 2, record(5, 0), record(4, 0), 1, 1, 0, 0, 0, 0, 0, 0, 0},
      {"one sample", 1, record(5, 2), record(99, 99), 16, 99, 4, 2, 15, 0.5, 0, -1, 0},
      {"differences", 3, record(1.5, 3), record(99, 99), 9, 9, 7, 1.5, 8, 1, 0, -1, 0},
  };
  for (const Case& c : cases) {
    // The -1 presets tell a written 0 from an untouched output: outside kind 2 the separate t and
    // Welch degrees become 0, while the separate standard error keeps its -1.
    double t = -1, df = -1, se = -1, sepT = -1, sepSe = -1, welch = -1;
    twoSampleTTest(c.kind, c.first, c.second, c.N1, c.N2, c.test, t, df, se, sepT, sepSe, welch);
    expectNear(t, c.t, c.what);
    expectNear(df, c.df, c.what);
    expectNear(se, c.se, c.what);
    expectNear(sepT, c.sepT, c.what);
    expectNear(sepSe, c.sepSe, c.what);  // not written for one sample
    expectNear(welch, c.welch, c.what);
  }
}

TEST(CollectCategories, AscendingDistinctValuesWithCounts) {
  struct Case {
    std::vector<double> values;
    std::vector<double> categories;  // NaN stands for a NaN category
    std::vector<int32_t> counts;
  };
  // Both zeros compare equal and form one category with count 2, whereas 1.0000001 stays apart
  // from 1.
  const Case cases[] = {
      {{3, 1, 3, 2}, {1, 2, 3}, {1, 1, 2}},
      {{}, {}, {}},
      {{1, 1.0000001, 1}, {1, 1.0000001}, {2, 1}},
      {{kNaN, 2, kNaN, 1, 2}, {1, 2, kNaN, kNaN}, {1, 2, 1, 1}},
      {{-0.0, 0.0, 5}, {-0.0, 5}, {2, 1}},
  };
  for (const Case& c : cases) {
    const int n = int(c.values.size());
    // One entry more than n keeps a marker just past the permitted room, and gives the empty case
    // something to check.
    std::vector<double> categories(n + 1, -7.0);
    std::vector<int32_t> counts(n + 1, -7);
    const int k = collectCategories(c.values, n, categories, counts);
    // The loop below indexes the expected lists up to k, so a wrong number of categories must end
    // the test first.
    ASSERT_EQ(k, int(c.categories.size()));
    for (int j = 0; j < k; ++j) {
      if (std::isnan(c.categories[j])) EXPECT_TRUE(std::isnan(categories[j])) << j;
      else EXPECT_EQ(categories[j], c.categories[j]) << j;
      EXPECT_EQ(counts[j], c.counts[j]) << j;
    }
    EXPECT_EQ(categories[n], -7.0) << "wrote past n entries";
    // Without a count array the categories are the same.
    std::vector<double> alone(n + 1, -7.0);
    EXPECT_EQ(collectCategories(c.values, n, alone, {}), k);
  }
}

}  // namespace
}  // namespace tabulon
