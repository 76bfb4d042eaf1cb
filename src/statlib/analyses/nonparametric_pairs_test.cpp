#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "columns.h"
#include "figures.h"
#include "nonparametric.h"
#include "operations.h"
#include "output.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

constexpr double kMissing = 1e35;

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A record of the given columns in memory (layout 0), every test selected,
// its pair tables and work arrays allocated.
NonparametricRecord recordOf(const std::vector<std::vector<double>>& columns, bool listwise) {
  NonparametricRecord r;
  r.variableCount = int32_t(columns.size());
  for (int v = 1; v <= r.variableCount; ++v) r.variables.push_back(v);
  r.usedCases = int32_t(columns[0].size());
  r.listwise = listwise;
  r.tests = kPairTests | kFriedmanTest | kMultipleComparisons;
  EXPECT_EQ(allocateNonparametricArrays(r), 0);
  for (int v = 0; v < r.variableCount; ++v) {
    EXPECT_EQ(columns[std::size_t(v)].size(), std::size_t(r.usedCases));
    std::copy(columns[std::size_t(v)].begin(), columns[std::size_t(v)].end(), r.column(v).begin());
  }
  return r;
}

// Every test of pairs on the pair (column x, row y) of a two-variable record.
NonparametricRecord testPair(const std::vector<double>& x, const std::vector<double>& y,
                             bool listwise = false) {
  NonparametricRecord r = recordOf({x, y}, listwise);
  signTestPair(r, r.column(0), r.column(1), 1, false);
  wilcoxonTestPair(r, r.column(0), r.column(1), 1, false);
  kendallTauPair(r, r.column(0), r.column(1), 1, false);
  spearmanPair(r, r.column(0), r.column(1), 1, false);
  kolmogorovSmirnovPair(r, r.column(0), r.column(1), 1, false);
  return r;
}

std::vector<double> ramp(int n, double from = 1.0) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(from + i);
  return v;
}

TEST(SignAndWilcoxon, TheCasesOfTheirRules) {
  struct Case {
    const char* name;
    std::vector<double> x, y;
    int N, P;
    double signP, T, wilcoxonP;
  };
  const std::vector<double> zero(10, 0.0);
  const Case cases[] = {
      // no difference that is not 0: R's binom.test(0, 0) refuses, wilcox.test p NA
      {"identical", ramp(10), ramp(10), 0, 0, kNotDefined, 0.0, kNotDefined},
      {"ten positive", ramp(10, 2.0), ramp(10), 10, 10, 0.001953125, 0.0, 0.001953125},
      {"five positive", {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, 5, 5, 0.0625, 0.0, 0.0625},
      {"ranks 1 and 2 negative",
       {-1, 3, -2, 4, 5, 6},
       {0, 0, 0, 0, 0, 0},
       6,
       4,
       0.6875,
       3.0,
       0.15625},
      {"same, other order", {6, -2, 5, 3, -1, 4}, {0, 0, 0, 0, 0, 0}, 6, 4, 0.6875, 3.0, 0.15625},
      {"one each way", {1, -1}, {0, 0}, 2, 1, 1.0, 1.5, 1.0},
      {"missing leaves the pair", {1, 2, kMissing, 4}, {0, kMissing, 0, 0}, 2, 2, 0.5, 0.0, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NonparametricRecord r = testPair(c.x, c.y);
    EXPECT_EQ(r.nonzeroCounts[1], c.N);
    EXPECT_EQ(r.positiveCounts[1], c.P);
    const auto same = [](double got, double want) {
      return std::isnan(want) ? std::isnan(got) : got == want;
    };
    EXPECT_TRUE(same(r.signP[1], c.signP)) << r.signP[1];
    EXPECT_EQ(r.wilcoxonT[1], c.T);
    EXPECT_TRUE(same(r.wilcoxonP[1], c.wilcoxonP)) << r.wilcoxonP[1];
  }
  // 100 nonzero differences take the exact sum, 101 the continuity-corrected
  // normal tail; 8 the exact Wilcoxon count, 9 the normal approximation.
  std::vector<double> d(101, 1.0), none(101, 0.0);
  for (int i = 0; i < 41; ++i) d[std::size_t(i)] = -1.0;
  const NonparametricRecord big = testPair(d, none);
  EXPECT_NEAR(big.signP[1], std::erfc(18.0 / std::sqrt(101.0) / std::sqrt(2.0)), 1e-14);
  d.pop_back();
  none.pop_back();
  d[40] = 1.0;
  double exact = 0.0, term = 1.0;
  for (int i = 0; i <= 40; ++i) {
    exact += term;
    term = term * (100 - i) / (i + 1);
  }
  EXPECT_NEAR(testPair(d, none).signP[1], exact * std::pow(0.5, 99), 1e-15);
  // -1, -2 negative, 3..8 positive: T = 3; 2 * P(T+ <= 3) at n = 8 is 10/256
  const NonparametricRecord eight = testPair({-1, -2, 3, 4, 5, 6, 7, 8}, std::vector<double>(8));
  EXPECT_DOUBLE_EQ(eight.wilcoxonP[1], 10.0 / 256.0);
  const NonparametricRecord nine = testPair({-1, -2, 3, 4, 5, 6, 7, 8, 9}, std::vector<double>(9));
  const double E = 9 * 10 / 4.0, V = 9 * 10 * 19 / 24.0;
  EXPECT_NEAR(nine.wilcoxonP[1], std::erfc((E - 3) / std::sqrt(V) / std::sqrt(2.0)), 1e-14);
}

TEST(RankCorrelations, TheCasesOfTheirRules) {
  const NonparametricRecord small = testPair({1, 2, 3}, {1, 3, 2});
  EXPECT_DOUBLE_EQ(small.kendallTau[1], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(small.spearmanRho[1], 0.5);
  EXPECT_EQ(small.kendallP[1], kMissing);
  EXPECT_EQ(small.spearmanP[1], kMissing);
  EXPECT_DOUBLE_EQ(testPair({1, 1, 2}, {1, 2, 3}).kendallTau[1], 2.0 / std::sqrt(6.0));

  const NonparametricRecord same = testPair(ramp(12), ramp(12, 5.0));
  EXPECT_EQ(same.spearmanRho[1], 1.0);
  EXPECT_EQ(same.spearmanP[1], 0.0);
  EXPECT_EQ(same.kendallTau[1], 1.0);
  EXPECT_NEAR(same.kendallP[1], std::erfc(std::sqrt(9.0 * 11 / (4 + 10.0 / 12) / 2)), 1e-15);

  // with a constant neither coefficient is defined (R's cor gives NA): NaN,
  // printed NA, and so are their p-values
  const NonparametricRecord constant = testPair(ramp(12), std::vector<double>(12, 3.0));
  EXPECT_TRUE(std::isnan(constant.spearmanRho[1]));
  EXPECT_TRUE(std::isnan(constant.spearmanP[1]));
  EXPECT_TRUE(std::isnan(constant.kendallTau[1]));
  EXPECT_TRUE(std::isnan(constant.kendallP[1]));

  // Kendall's counts by merging against the count over all pairs of cases,
  // with ties in both variables.
  std::vector<double> x, y;
  for (int i = 0; i < 200; ++i) {
    x.push_back((i * 37) % 23);
    y.push_back((i * 11) % 17 + (i % 5 == 0 ? 0.0 : 0.5 * (i % 3)));
  }
  double nx = 0, ny = 0, S = 0;
  for (int i = 0; i < 200; ++i)
    for (int j = i + 1; j < 200; ++j) {
      const double dx = x[std::size_t(j)] - x[std::size_t(i)];
      const double dy = y[std::size_t(j)] - y[std::size_t(i)];
      nx += dx != 0;
      ny += dy != 0;
      if (dx != 0 && dy != 0) S += (dx > 0) == (dy > 0) ? 1 : -1;
    }
  EXPECT_NEAR(testPair(x, y).kendallTau[1], S / std::sqrt(nx * ny), 1e-15);
}

TEST(KolmogorovSmirnov, TailAndStatistic) {
  EXPECT_NEAR(kolmogorovSmirnovTail(2.25), 2 * (std::exp(-4.5) - std::exp(-18) + std::exp(-40.5)),
              1e-15);
  EXPECT_NEAR(kolmogorovSmirnovTail(2.25), 0.0222, 5e-5);
  EXPECT_NEAR(kolmogorovSmirnovTail(0.9), 0.3291, 5e-5);
  EXPECT_EQ(kolmogorovSmirnovTail(0.0625), 1.0);
  EXPECT_EQ(kolmogorovSmirnovTail(0.05), 1.0);
  EXPECT_EQ(kolmogorovSmirnovTail(std::nan("")), 1.0);

  // the same multiset with ties, in another order: D = 0
  const NonparametricRecord same = testPair({1, 2, 2, 3, 5}, {5, 2, 3, 1, 2});
  EXPECT_EQ(same.kolmogorovD[1], 0.0);
  EXPECT_EQ(same.kolmogorovP[1], 1.0);
  EXPECT_EQ(testPair({4}, {4}).kolmogorovD[1], 0.0);
  // 20 against 19 present values: D > 0 and the marker
  std::vector<double> x = ramp(20), y = ramp(20, 3.0);
  y[7] = kMissing;
  const NonparametricRecord short19 = testPair(x, y);
  EXPECT_GT(short19.kolmogorovD[1], 0.0);
  EXPECT_EQ(short19.kolmogorovP[1], kMissing);
  const NonparametricRecord full = testPair(ramp(20), ramp(20, 7.0));
  EXPECT_DOUBLE_EQ(full.kolmogorovD[1], 0.3);
  EXPECT_NEAR(full.kolmogorovP[1], 0.3291, 5e-5);
}

TEST(Friedman, RankSumsStatisticsAndComparisons) {
  NonparametricRecord r = recordOf({{1, 2, 3, 1}, {2, 3, 4, 2}, {3, 4, 5, 3}}, true);
  r.completeCases = 4;
  friedmanRankSums(r);
  EXPECT_EQ(r.friedmanRankSums, (std::vector<double>{4, 8, 12}));
  AnalysisSession session;
  std::string text;
  printFriedmanTest(r, session, text);
  EXPECT_TRUE(holds(text,
                    "\nFriedman Two-way ANOVA by Ranks, Using   3 Variables and      4 Cases\n\n"
                    "Variable        Rank Sum   Mean Rank\n\n"));
  EXPECT_TRUE(holds(text,
                    "\n Kendall's Coefficient of Concordance =            1.0000\n"
                    "Friedman Test Statistic              =            8.0000\n"
                    "Degrees of Freedom                   =            2\n"
                    "P-value                              =            0.0183\n"));
  EXPECT_TRUE(holds(text, "    -2.000     0.707    -2.828**\n"));

  // ties within a case share their rank; a case with a missing value adds
  // nothing under pairwise deletion
  NonparametricRecord tied = recordOf({{5, 1, 2}, {5, kMissing, 3}, {7, 3, 1}}, false);
  tied.completeCases = 2;
  friedmanRankSums(tied);
  EXPECT_EQ(tied.friedmanRankSums, (std::vector<double>{1.5 + 2, 1.5 + 3, 3 + 1}));

  NonparametricRecord none = recordOf({{1, kMissing}, {kMissing, 2}}, false);
  none.completeCases = 0;
  friedmanRankSums(none);
  text.clear();
  printFriedmanTest(none, session, text);
  EXPECT_EQ(text,
            "\nFriedman Two-way ANOVA by Ranks, Using   2 Variables and      0 Cases\n\n"
            "No complete cases were found.\n");
}

// The figure printed after a line's label, as a number.
double printedAfter(const std::string& text, const std::string& label) {
  const std::size_t at = text.find(label);
  EXPECT_NE(at, std::string::npos) << label;
  return at == std::string::npos ? -1.0 : std::strtod(text.c_str() + at + label.size(), nullptr);
}

// R's RoundingTimes: 22 cases of three methods (round out, narrow angle,
// wide angle), 9 of them with a tie.
std::vector<std::vector<double>> roundingTimes() {
  const std::vector<double> round = {5.40, 5.85, 5.20, 5.55, 5.90, 5.45, 5.40, 5.45,
                                     5.25, 5.85, 5.25, 5.65, 5.60, 5.05, 5.50, 5.45,
                                     5.55, 5.45, 5.50, 5.65, 5.70, 6.30};
  const std::vector<double> narrow = {5.50, 5.70, 5.60, 5.50, 5.85, 5.55, 5.40, 5.50,
                                      5.15, 5.80, 5.20, 5.55, 5.35, 5.00, 5.50, 5.55,
                                      5.55, 5.50, 5.45, 5.60, 5.65, 6.30};
  const std::vector<double> wide = {5.55, 5.75, 5.50, 5.40, 5.70, 5.60, 5.35, 5.35,
                                    5.00, 5.70, 5.10, 5.45, 5.45, 4.95, 5.40, 5.50,
                                    5.35, 5.55, 5.25, 5.40, 5.55, 6.25};
  return {round, narrow, wide};
}

// Ties within cases correct the statistic and W: R's RoundingTimes (22 cases
// of 3 methods, 9 cases with a tie) against friedman.test and PSPP's
// KENDALL (tests/gen/statlib_friedman_ties_ref.R and .sps); the uncorrected
// statistic would be 10.6364 and W 0.2417. A set in which every case ties
// all its values has nothing to rank.
TEST(Friedman, TiesWithinCasesAsRAndPspp) {
  NonparametricRecord r = recordOf(roundingTimes(), true);
  r.completeCases = 22;
  friedmanRankSums(r);
  EXPECT_EQ(r.friedmanRankSums, (std::vector<double>{53, 47, 32}));
  AnalysisSession session;
  std::string text;
  printFriedmanTest(r, session, text);
  // R: Fr 11.142857, W = Fr / (N (k - 1)) 0.253247, p 0.003805
  EXPECT_NEAR(printedAfter(text, "Friedman Test Statistic              ="), 11.142857, 1e-4);
  EXPECT_NEAR(printedAfter(text, "Kendall's Coefficient of Concordance ="), 0.253247, 1e-4);
  EXPECT_NEAR(printedAfter(text, "P-value                              ="), 0.003805, 1e-4);

  NonparametricRecord flat = recordOf({{1, 2, 3}, {1, 2, 3}}, true);
  flat.completeCases = 3;
  friedmanRankSums(flat);
  text.clear();
  printFriedmanTest(flat, session, text);
  EXPECT_TRUE(holds(text,
                    "\n Kendall's Coefficient of Concordance =                NA\n"
                    "Friedman Test Statistic              =                NA\n"
                    "Degrees of Freedom                   =            1\n"
                    "P-value                              =                NA\n"))
      << text;
  // nor a difference of mean ranks to weigh: no variance, z 0/0 and no star
  EXPECT_TRUE(text.ends_with("Variable - Variable   Difference   Error     z-statistic\n"
                             "                          0.000     0.000        NA\n"))
      << text;
}

TEST(NonparametricPairs, ShortPairsAndNaNValuesStayInBounds) {
  // at most one case in common: every test keeps its starting values
  const NonparametricRecord one = testPair({1, kMissing, 3}, {kMissing, 2, 5});
  EXPECT_EQ(one.nonzeroCounts[1], 1);
  EXPECT_EQ(one.wilcoxonP[1], 1.0);
  EXPECT_EQ(one.kendallTau[1], 0.0);
  EXPECT_EQ(one.kendallP[1], 1.0);
  EXPECT_EQ(one.spearmanRho[1], 0.0);
  EXPECT_EQ(one.spearmanP[1], 1.0);
  // NaN values (a text column read as numbers) sort after every number
  const double nan = std::nan("");
  std::vector<double> x = ramp(30), y = ramp(30, 0.5);
  for (int i = 0; i < 30; i += 4) x[std::size_t(i)] = nan;
  for (int i = 1; i < 30; i += 5) y[std::size_t(i)] = nan;
  const NonparametricRecord r = testPair(x, y);
  EXPECT_LE(std::fabs(r.kendallTau[1]), 1.0);
  EXPECT_GE(r.kolmogorovD[1], 0.0);
  EXPECT_LE(r.kolmogorovD[1], 1.0);
  EXPECT_LE(r.nonzeroCounts[1], 30);
}

// The pairs fixture and R's figures for it.
std::vector<std::vector<double>> pairsColumns() {
  const auto rows = statlibtest::readCsv(PELLAM_SOURCE_DIR "/tests/data/statlib/pairs.csv");
  std::vector<std::vector<double>> columns(rows[0].size());
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t v = 0; v < columns.size(); ++v)
      columns[v].push_back(std::strtod(rows[i][v].c_str(), nullptr));
  return columns;
}

std::map<std::string, double> pairsReference() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/pairs_ref.txt");
  std::map<std::string, double> figures;
  std::string row, column, key;
  double value;
  while (in >> row >> column >> key >> value) figures[row + " " + column + " " + key] = value;
  return figures;
}

TEST(NonparametricPairs, StatisticsMatchR) {
  const auto want = pairsReference();
  NonparametricRecord r = recordOf(pairsColumns(), false);
  for (int i = 0; i < r.variableCount; ++i)
    for (int j = 0; j <= i; ++j) {
      const std::size_t at = std::size_t(i * (i + 1) / 2 + j);
      const bool diagonal = i == j;
      signTestPair(r, r.column(j), r.column(i), at, diagonal);
      wilcoxonTestPair(r, r.column(j), r.column(i), at, diagonal);
      kendallTauPair(r, r.column(j), r.column(i), at, diagonal);
      spearmanPair(r, r.column(j), r.column(i), at, diagonal);
      kolmogorovSmirnovPair(r, r.column(j), r.column(i), at, diagonal);
    }
  int checked = 0;
  const auto near = [&](const std::string& key, double got, double relative,
                        double absolute = 0.0) {
    SCOPED_TRACE(key);
    ASSERT_EQ(want.count(key), 1u);
    EXPECT_NEAR(got, want.at(key), relative * std::fabs(want.at(key)) + absolute);
    ++checked;
  };
  for (int i = 1; i < r.variableCount; ++i)
    for (int j = 0; j < i; ++j) {
      const std::size_t at = std::size_t(i * (i + 1) / 2 + j);
      const std::string pair = std::to_string(i) + " " + std::to_string(j) + " ";
      near(pair + "N", r.nonzeroCounts[at], 0);
      near(pair + "P", r.positiveCounts[at], 0);
      near(pair + "signp", r.signP[at], 1e-9);
      near(pair + "T", r.wilcoxonT[at], 0);
      near(pair + "wp", r.wilcoxonP[at], 1e-9);
      near(pair + "tau", r.kendallTau[at], 1e-10);
      near(pair + "taup", r.kendallP[at], 1e-7);
      near(pair + "rho", r.spearmanRho[at], 1e-10);
      near(pair + "rhop", r.spearmanP[at], 1e-6, 1e-15);
      near(pair + "D", r.kolmogorovD[at], 1e-10);
      if (want.count(pair + "ksp")) near(pair + "ksp", r.kolmogorovP[at], 0.0, 1e-7);
    }
  // the complete cases of the fixture (f is the only variable with gaps)
  // Friedman on a, b, c and f: the cases missing in f add nothing
  const auto all = pairsColumns();
  NonparametricRecord f = recordOf({all[0], all[1], all[2], all[4]}, false);
  f.completeCases = 110;
  friedmanRankSums(f);
  for (int v = 0; v < 4; ++v)
    near("friedman - R" + std::to_string(v + 1), f.friedmanRankSums[std::size_t(v)], 0);
  EXPECT_EQ(checked, 10 * 10 + 10 + 4);
}

TEST(NonparametricPairs, TiedValuesMatchR) {
  const auto rows = statlibtest::readCsv(PELLAM_SOURCE_DIR "/tests/data/statlib/ties.csv");
  std::vector<double> x, y;
  for (std::size_t i = 1; i < rows.size(); ++i) {
    x.push_back(std::strtod(rows[i][0].c_str(), nullptr));
    y.push_back(std::strtod(rows[i][1].c_str(), nullptr));
  }
  std::map<std::string, double> want;
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/ties_ref.txt");
  std::string key;
  double value;
  while (in >> key >> value) want[key] = value;
  ASSERT_EQ(want.size(), 3u);
  const NonparametricRecord r = testPair(x, y);
  EXPECT_NEAR(r.spearmanRho[1], want["rho"], 1e-10 * std::fabs(want["rho"]));
  EXPECT_NEAR(r.kendallTau[1], want["tau"], 1e-10 * std::fabs(want["tau"]));
  EXPECT_NEAR(r.kolmogorovD[1], want["D"], 1e-10 * want["D"]);
}

// Kendall's p with ties in one or both variables, from light (two-decimal
// values) to heavy (three and four categories), is the normal tail of S over
// its tie-corrected standard deviation, as R's cor.test(exact = FALSE) gives
// it (tests/gen/statlib_kendall_ties_ref.R); the untied formula of tau-b
// misses the heavy pairs by up to a factor of 20.
TEST(NonparametricPairs, KendallWithTiesMatchesCorTest) {
  const auto columns =
      statlibtest::csvColumns(PELLAM_SOURCE_DIR "/tests/data/statlib/kendall_ties.csv").columns;
  ASSERT_EQ(columns.size(), 4u);
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/kendall_ties_ref.txt");
  int row, column;
  std::string key;
  double want;
  int checked = 0;
  while (in >> row >> column >> key >> want) {
    SCOPED_TRACE(std::to_string(row) + " " + std::to_string(column) + " " + key);
    const NonparametricRecord r = testPair(columns[std::size_t(column)].values,
                                           columns[std::size_t(row)].values);
    const double got = key == "tau" ? r.kendallTau[1] : r.kendallP[1];
    EXPECT_NEAR(got, want, 1e-10 * std::fabs(want));
    ++checked;
  }
  EXPECT_EQ(checked, 12);
}

// The comparisons of mean ranks after Friedman's test take the variance of
// the rank sums under the same tie correction as the statistic: against the
// permutation variance of tests/gen/statlib_friedman_comparisons_ref.R on a
// small set of tied ratings (a fully tied case; a case with a missing value
// that pairwise deletion drops), on RoundingTimes, and on the pairs fixture,
// which has no ties and keeps the standard error sqrt(k(k + 1)/(6N)).
TEST(Friedman, ComparisonsAsPermutationVarianceWithTies) {
  std::map<std::string, double> figures;
  std::map<std::string, std::vector<std::vector<double>>> rows;
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/friedman_comparisons_ref.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream fields(line);
    std::string set, key;
    fields >> set >> key;
    if (key != "pair") {
      fields >> figures[set + " " + key];
      continue;
    }
    std::vector<double> row(6);
    for (double& value : row) fields >> value;
    rows[set].push_back(row);
  }
  const auto tied =
      statlibtest::csvColumns(PELLAM_SOURCE_DIR "/tests/data/statlib/friedman_ties.csv");
  const auto pairs = pairsColumns();
  struct Case {
    const char* set;
    std::vector<std::vector<double>> columns;
  } cases[] = {
      {"tied",
       {tied.columns[0].values, tied.columns[1].values, tied.columns[2].values,
        tied.columns[3].values}},
      {"rounding", roundingTimes()},
      {"pairs", {pairs[0], pairs[1], pairs[2], pairs[4]}},
  };
  ASSERT_EQ(rows.size(), std::size(cases));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.set);
    NonparametricRecord r = recordOf(c.columns, false);
    for (int row = 0; row < r.usedCases; ++row) {
      bool complete = true;
      for (int v = 0; v < r.variableCount; ++v)
        complete = complete && r.column(v)[std::size_t(row)] != kMissing;
      r.completeCases += complete;
    }
    friedmanRankSums(r);
    AnalysisSession session;
    std::string text;
    printFriedmanTest(r, session, text);
    const std::string set = c.set;
    EXPECT_NEAR(printedAfter(text, "Friedman Test Statistic              ="),
                figures.at(set + " Fr"), 5e-5);
    EXPECT_NEAR(printedAfter(text, "Kendall's Coefficient of Concordance ="),
                figures.at(set + " W"), 5e-5);
    EXPECT_NEAR(printedAfter(text, "P-value                              ="),
                figures.at(set + " p"), 5e-5);
    // rows: two names of 9 characters and a space, the difference, its
    // standard error, z, the stars
    std::size_t at = text.find("Variable - Variable   Difference   Error     z-statistic\n");
    ASSERT_NE(at, std::string::npos);
    at = text.find('\n', at) + 1;
    for (const std::vector<double>& want : rows.at(set)) {
      const std::size_t end = text.find('\n', at);
      ASSERT_NE(end, std::string::npos);
      const std::string line = text.substr(at, end - at);
      at = end + 1;
      SCOPED_TRACE(line);
      ASSERT_GE(line.size(), 51u);
      EXPECT_NEAR(std::strtod(line.substr(19, 12).c_str(), nullptr), want[2], 5e-4);
      EXPECT_NEAR(std::strtod(line.substr(31, 10).c_str(), nullptr), want[3], 5e-4);
      EXPECT_NEAR(std::strtod(line.substr(41, 10).c_str(), nullptr), want[4], 5e-4);
      EXPECT_EQ(line.substr(51), std::string(std::size_t(want[5]), '*'));
    }
    EXPECT_EQ(at, text.size());
  }
}

// Two variables of the given values as a data file, every test selected.
std::string listingOfRun(const std::string& stem, const std::vector<double>& x,
                         const std::vector<double>& y, int tests, std::string* xml = nullptr) {
  DataFile f;
  f.columns.push_back(Variable{"x", x});
  f.columns.push_back(Variable{"y", y});
  writeFile(stem + ".kdf", build(f));
  std::vector<int32_t> vars = {1, 2};
  testing::internal::CaptureStdout();
  EXPECT_EQ(nonparametricOperation((stem + ".kdf").c_str(), "t", {}, 2, vars, 0, "pair", tests), 0);
  testing::internal::GetCapturedStdout();
  if (xml) *xml = readText(stem + "_t.xml");
  return readText(stem + "_t.out");
}

TEST(RunNonparametric, SectionsInTheirOrderAndThePValueThresholds) {
  std::string xml;
  const std::string all = listingOfRun("order", ramp(25), ramp(25, 3.0), 126, &xml);
  const char* sections[] = {"\nSign Test Results\n",
                            "\nWilcoxon Signed Rank Test Results\n",
                            "\nKendall Rank Correlation Coefficients\n\n",
                            "\nSpearman Rank Correlation Coefficients\n",
                            "\nKolmogorov-Smirnov Two-Sample Test Statistics\n\n",
                            "\nFriedman Two-way ANOVA by Ranks"};
  std::size_t at = 0;
  for (const char* s : sections) {
    const std::size_t next = all.find(s);
    ASSERT_NE(next, std::string::npos) << s;
    EXPECT_GT(next, at) << s;
    at = next;
  }
  const char* words[] = {"SignTest", "Wilcoxon", "Kendall", "Spearman", "Kolmogorov", "Friedman"};
  at = 0;
  for (const char* w : words) {
    const std::size_t next = xml.find(std::string("<Analysis>") + w + "</Analysis>");
    ASSERT_NE(next, std::string::npos) << w;
    EXPECT_GT(next, at) << w;
    at = next;
  }
  EXPECT_TRUE(holds(all, "Two-tail p-values of Kolmogorov-Smirnov Tests\n"));

  // 10 used cases: Spearman's p-values printed, Kendall's not
  const std::string ten = listingOfRun("ten", ramp(10), {1, 3, 2, 5, 4, 7, 6, 9, 8, 10}, 6, &xml);
  EXPECT_TRUE(holds(ten,
                    "p-values are not printed when the number of used cases is less than 11."
                    "\nSpearman Rank Correlation Coefficients\n"));
  EXPECT_TRUE(holds(ten, "Two-tail p-values of Spearman Correlations\n"));
  EXPECT_TRUE(holds(xml,
                    "<pValStat>p-values are not printed when the number of used cases is "
                    "less than 11.</pValStat>\n</RESULT>\n"));
  // 19 used cases: no Kolmogorov-Smirnov p-values in the listing, a table
  // of markers and ones in the XML
  const std::string nineteen = listingOfRun("nineteen", ramp(19), ramp(19, 4.0), 32, &xml);
  EXPECT_TRUE(
      nineteen.ends_with("p-values are not printed when the number of used cases is less "
                         "than 20."));
  EXPECT_TRUE(holds(xml,
                    "<pValueMessage>\np-values are not printed when the number of used cases "
                    "is less than 20.</pValueMessage>\n<pValTbl>\n"));
}

}  // namespace
}  // namespace tabulon
