// Tests of the interval item fits: the interval walk, the guards of the
// run's forms, the statistics against figures computed person by person in
// R, and the earlier dichotomous forms.
#include "diagnostics/itemfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "data/casewords.h"
#include "model/model_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using namespace test;

// Builds small pattern tables and checks the interval item fits against expected interval
// contents, printed lines, stored reference figures and each other. Pattern describes one row; the
// fixture lays such rows out by columns in IY and THETA and sets the shared group sizes, pattern
// count and case total. Because that step reads the item count, the model layout has to be set
// first. Tests of the forms that read the table from the scratch unit also copy IY there; the walk
// and interval_item_fit take IY directly.
struct Pattern {
  double theta;
  int32_t freq;
  // One 0-based category per item in item order; 998 and above stand for a missing answer. It must
  // hold at least IVB entries, since patterns() indexes it up to there.
  std::vector<int32_t> resp;
};

class ItemFitTest : public ModelTest {
 protected:
  // By columns: with n patterns the response of pattern p to item j (both 0-based) is at j n + p,
  // and the frequencies fill the last column from IVB n.
  std::vector<int32_t> IY;
  std::vector<double> THETA;

  // Also called directly by the guard test for each of its cases, when the unit may still be open
  // from the case before; closing it here lets the next table start afresh.
  void SetUp() override {
    ModelTest::SetUp();
    reset_case_words();
    rt::close(UNIT_PATTERN);
  }
  void TearDown() override {
    rt::close(UNIT_PATTERN);
    reset_case_words();
    ModelTest::TearDown();
  }
  // Dichotomous 2PL rows for every item of every group: b = 0.1 j - 0.3 g,
  // a = 1 + 0.1 j.
  void dichotomous(int32_t ivb, int32_t ngrp) {
    layout(2, 1, ivb, ngrp);
    for (int32_t j = 1; j <= ivb; ++j) item(j, 1, 2);
    for (int32_t g = 1; g <= ngrp; ++g)
      for (int32_t j = 1; j <= ivb; ++j) {
        // Parameter rows run through the items within a group: with 2 items, item 2 of group 2 is
        // row 4, with b = 0.2 - 0.6 = -0.4 and a = 1.2.
        const int32_t r = (g - 1) * ivb + j;
        fix(r, 1, 0);
        put(r, slot_b(1), 0.1 * j - 0.3 * g);
        put(r, slot_a(1), 1.0 + 0.1 * j);
      }
  }
  // The pattern table (by columns) and THETA of the groups' patterns; NPATG,
  // NNN and NTOTAL from them.
  void patterns(const std::vector<std::vector<Pattern>>& groups) {
    std::vector<Pattern> all;
    GRPCOM.NGRP = int32_t(groups.size());
    NTOTAL = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      GRPCOM.NPATG[g] = int32_t(groups[g].size());
      for (const Pattern& p : groups[g]) {
        all.push_back(p);
        NTOTAL += p.freq;
      }
    }
    const std::size_t n = all.size(), ivb = std::size_t(DATDES.IVB);
    DATDES.NNN = int32_t(n);
    IY.assign(n * (ivb + 1), 0);
    // Three columns are FACTORS + 2 for one factor. Only the first, the trait, is filled; the
    // other two stay 0.
    THETA.assign(n * 3, 0.0);
    for (std::size_t p = 0; p < n; ++p) {
      for (std::size_t j = 0; j < ivb; ++j) IY[j * n + p] = all[p].resp[j];
      IY[ivb * n + p] = all[p].freq;
      THETA[p] = all[p].theta;
    }
  }
  // The same table on the pattern scratch file (dichotomous items: stored
  // as they are).
  void write_pattern_file() {
    rt::open_memory(UNIT_PATTERN);
    const auto record = [](const std::vector<int32_t>& v) {
      std::vector<std::byte> b(v.size() * 4);
      std::memcpy(b.data(), v.data(), b.size());
      rt::write_record(UNIT_PATTERN, b);
    };
    const std::size_t n = std::size_t(DATDES.NNN), w = std::size_t(DATDES.IVB) + 1;
    std::vector<int32_t> header;
    for (int32_t j = 1; j <= DATDES.IVB; ++j)
      header.push_back(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]);
    record(header);
    for (std::size_t p = 0; p < n; ++p) {
      std::vector<int32_t> row;
      // Gathers a row from the column layout by stepping n elements at a time.
      for (std::size_t k = 0; k < w; ++k) row.push_back(IY[k * n + p]);
      record(row);
    }
  }
};

// N single cases of ascending trait 1, 2, ..., all answering 0.
std::vector<Pattern> singles(int32_t from, int32_t to, int32_t resp = 0) {
  std::vector<Pattern> v;
  // With frequency 1 and the trait equal to its number, a median in the walk test reads directly
  // as a case position: 23 is the 23rd case.
  for (int32_t t = from; t <= to; ++t) v.push_back({double(t), 1, {resp}});
  return v;
}
std::vector<Pattern> operator+(std::vector<Pattern> a, const std::vector<Pattern>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(ItemFitTest, IntervalWalk) {
  struct Case {
    const char* name;
    std::vector<Pattern> group;
    std::vector<int64_t> n, category1;
    std::vector<double> median;  // empty: not checked
  };
  // The median is case n - m div 2 of its interval. For 57 cases m = 5, so interval 1 gives case 5
  // - 2 = 3, and the last, of 57 - 45 = 12, gives its 10th, case 55. A frequency of 25 at trait 8
  // covers cases 8 to 32: 3 in interval 1, 10 each in intervals 2 and 3, and 2 in interval 4. With
  // equal traits, the ten answers of 1 stay in interval 2 only if the sort is stable.
  const Case cases[] = {
      {"57 cases: nine of 5, a tenth of 12; Bock's 3rd and 10th case",
       singles(1, 57),
       {5, 5, 5, 5, 5, 5, 5, 5, 5, 12},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {3, 8, 13, 18, 23, 28, 33, 38, 43, 55}},
      {"100 cases: ten of 10",
       singles(1, 100),
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {5, 15, 25, 35, 45, 55, 65, 75, 85, 95}},
      {"frequency 25 from case 8 of 100",
       singles(1, 7) + std::vector<Pattern>{{8.0, 25, {1}}} + singles(33, 100),
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       {3, 10, 10, 2, 0, 0, 0, 0, 0, 0},
       {5, 8, 8, 35, 45, 55, 65, 75, 85, 95}},
      {"equal traits keep pattern-table order",
       {{0.0, 10, {1}}, {0.0, 80, {0}}, {-1.0, 10, {0}}},
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       {0, 10, 0, 0, 0, 0, 0, 0, 0, 0},
       {-1, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a split pattern of 30 covering an interval gives its median",
       singles(1, 5) + std::vector<Pattern>{{5.5, 30, {1}}} + singles(36, 100),
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       {5, 10, 10, 5, 0, 0, 0, 0, 0, 0},
       {5, 5.5, 5.5, 5.5, 45, 55, 65, 75, 85, 95}},
      {"25 cases: nine of 2, a tenth of 7",
       singles(1, 25),
       {2, 2, 2, 2, 2, 2, 2, 2, 2, 7},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 3, 5, 7, 9, 11, 13, 15, 17, 24}},
      {"frequency 12 at the bottom of 100 fills interval 1 and opens 2",
       std::vector<Pattern>{{-5.0, 12, {1}}} + singles(13, 100),
       {10, 10, 10, 10, 10, 10, 10, 10, 10, 10},
       {10, 2, 0, 0, 0, 0, 0, 0, 0, 0},
       {}},
      {"missing answers leave the cases out: 20 answered of 30",
       std::vector<Pattern>{{0.5, 10, {998}}} + singles(1, 20) +
           std::vector<Pattern>{{1.5, 1, {999}}},
       {2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
       {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       {1, 3, 5, 7, 9, 11, 13, 15, 17, 19}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    layout(2, 1, 1);
    item(1, 1, 2);
    patterns({c.group});
    IntervalWalk walk;
    walk.order(IY, DATDES.NNN, 0, DATDES.NNN, THETA);
    // The walk needs this result as N, and uses the item's responses stored by this call.
    const int64_t N = walk.answered(1, 2);
    int64_t total = 0;
    for (const int64_t n : c.n) total += n;
    ASSERT_EQ(N, total);
    // Trait sums, case by case in order.
    std::vector<double> cases_theta;
    // Expands the ordered patterns into single cases, skipping missing answers; the item is the
    // only one, so its responses are the first column of IY.
    for (const int32_t p : walk.ordered())
      if (IY[std::size_t(p)] < 2)
        for (int32_t f = 0; f < IY[std::size_t(DATDES.NNN) + std::size_t(p)]; ++f)
          cases_theta.push_back(THETA[std::size_t(p)]);
    // Runs on across the intervals without being reset, so the sums agree only if each interval
    // starts at the case after the last one of the interval before.
    std::size_t at = 0;
    int32_t seen = 0;
    walk.walk(10, N,
              [&](int32_t k, int64_t n, std::span<const int64_t> counts, double sum,
                  double median) {
                const std::size_t i = std::size_t(k - 1);
                ++seen;
                EXPECT_EQ(n, c.n[i]) << k;
                EXPECT_EQ(counts[0] + counts[1], n) << k;
                EXPECT_EQ(counts[1], c.category1[i]) << k;
                if (!c.median.empty()) {
                  // Exact comparison holds because the median is a copied trait, not a computed
                  // one.
                  EXPECT_EQ(median, c.median[i]) << k;
                }
                double want = 0.0;
                for (int64_t m = 0; m < n; ++m) want += cases_theta[at++];
                // The walk adds trait times cases once per part, while this sum adds case by case,
                // so the last bits may differ.
                EXPECT_DOUBLE_EQ(sum, want) << k;
              });
    EXPECT_EQ(seen, 10);
  }
}

// The window lines of a call, and whether the block holds a value.
struct Outcome {
  std::string window;
  bool computed;
};

TEST_F(ItemFitTest, GuardsOfTheRunForms) {
  using Fit = void (*)(std::span<const double>, std::span<const double>, std::span<double>);
  // These adapters give the three forms one signature, with an empty IC and, for Bock, the same 10
  // intervals as the others use.
  const Fit q1 = [](auto X, auto T, auto F) { ITEMFITQ1P(X, T, {}, F); };
  const Fit bock = [](auto X, auto T, auto F) { ITEMFITBOCKP(X, T, {}, 10, F); };
  const Fit mills = [](auto X, auto T, auto F) { ITEMFITMILLSP(X, T, {}, F); };
  const std::string few = " Too few Latent Traint! Item Fit Procedure Skipped!\n";
  struct Case {
    const char* name;
    std::vector<int32_t> sizes;
    int32_t jfreq, factors;
    Fit fit;
    const char* window;
    bool computed;
  };
  // The limit is 2 x 10 x groups: 40 cases for two groups, so 28 + 12 passes and 27 + 12 does not,
  // unless JFREQ is nonzero. One group needs 20. The dimension cases have 30 cases, so they get
  // past the size test and reach the dimension test.
  const Case cases[] = {
      {"28 and 12 cases", {28, 12}, 0, 1, q1, "", true},
      {"27 and 12 cases", {27, 12}, 0, 1, q1, few.c_str(), false},
      {"27 and 12 cases, Bock", {27, 12}, 0, 1, bock, few.c_str(), false},
      {"27 and 12 cases with a cluster variable", {27, 12}, 5, 1, bock, "", true},
      {"two dimensions", {30}, 0, 2, q1, "", false},
      {"no dimension, Q1", {30}, 0, 0, q1,
       " Dimension Error Detected in Yen's Q1 X^2 Item Fit!\n", false},
      {"no dimension, Bock", {30}, 0, 0, bock,
       " Dimension Error Detected in Bock's X^2 Item Fit!\n", false},
      {"no dimension, McKinley-Mills", {30}, 0, 0, mills,
       " Dimension Error Detected in Mill's G^2 Item Fit!\n", false},
      {"McKinley-Mills with 19 cases", {19}, 0, 1, mills, few.c_str(), false},
      {"McKinley-Mills with 20 cases", {20}, 0, 1, mills, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    dichotomous(2, int32_t(c.sizes.size()));
    std::vector<std::vector<Pattern>> groups;
    for (const int32_t n : c.sizes) {
      groups.emplace_back();
      for (int32_t i = 1; i <= n; ++i)
        groups.back().push_back({0.1 * i - 1.0, 1, {i % 2, (i / 3) % 2}});
    }
    patterns(groups);
    RUNOPT.JFREQ = c.jfreq;
    FACINF.FACTORS = c.factors;
    write_pattern_file();
    // The start value -1 shows whether the call wrote the block: a skipped fit must still leave
    // zeros.
    std::vector<double> fit(c.sizes.size() * 2, -1.0);
    testing::internal::CaptureStdout();
    c.fit(X, THETA, fit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.window);
    for (const double v : fit) EXPECT_EQ(v > 0.0, c.computed) << v;
    if (!c.computed) {
      // The check above would also accept an untouched -1 here, so the exact zero is asked for
      // separately.
      for (const double v : fit) EXPECT_EQ(v, 0.0);
    }
  }
}

// A group with fewer than ten answers to an item keeps 0 there and names it
// on the window; the other items and groups are computed.
TEST_F(ItemFitTest, TooFewAnswersToAnItem) {
  dichotomous(2, 2);
  std::vector<Pattern> g1, g2;
  for (int32_t i = 1; i <= 30; ++i) g1.push_back({0.1 * i, 1, {i % 2, i % 3 == 0 ? 1 : 0}});
  // The first six answers to item 2 are missing, leaving 9 of 15, one short of the ten intervals.
  // The 45 cases in all still meet the limit of 40, so the size guard does not stop the run first.
  for (int32_t i = 1; i <= 15; ++i) g2.push_back({0.1 * i, 1, {i % 2, i <= 6 ? 998 : i % 2}});
  patterns({g1, g2});
  write_pattern_file();
  std::vector<double> fit(4, -1.0);
  testing::internal::CaptureStdout();
  ITEMFITQ1P(X, THETA, {}, fit);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " Too few answers to Item 2 in Group 2! Yen's Q1 X^2 Item Fit not computed!\n");
  EXPECT_GT(fit[0], 0.0);  // (1, 1)
  EXPECT_GT(fit[1], 0.0);  // (2, 1)
  EXPECT_GT(fit[2], 0.0);  // (1, 2)
  EXPECT_EQ(fit[3], 0.0);  // (2, 2)
}

// The three statistics of every item in both groups against the figures of
// tests/gen/itemfit_intervals_ref.R.
TEST_F(ItemFitTest, MatchesPersonByPersonFigures) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) +
                   "/tests/data/diagnostics/itemfit_intervals_ref.txt");
  ASSERT_TRUE(in) << "reference file missing";
  layout(4, 1, 6, 2);
  std::vector<std::vector<Pattern>> groups(2);
  std::vector<int32_t> sizes;
  std::vector<std::vector<double>> want;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string tag;
    s >> tag;
    if (tag == "GROUPS") {
      sizes.resize(2);
      s >> sizes[0] >> sizes[1];
    } else if (tag == "ROW") {
      int32_t g, j, K;
      double a, b;
      s >> g >> j >> K >> a;
      const int32_t r = (g - 1) * 6 + j;
      // Comes before the parameters are read, as K sets how many b values follow on the line: K -
      // 1 of them.
      item(j, K == 2 ? 1 : 4, K);
      fix(r, 1, 0);
      for (int32_t k = 1; k < K; ++k) {
        s >> b;
        put(r, slot_b(k), b);
      }
      put(r, slot_a(1), a);
    } else if (tag == "PATTERN") {
      Pattern p;
      p.resp.resize(6);
      for (auto& v : p.resp) s >> v;
      s >> p.freq >> p.theta;
      // PATTERN lines carry no group number: the first sizes[0] go to group 1 and the rest to
      // group 2. The GROUPS line must therefore come before them.
      const std::size_t g = groups[0].size() < std::size_t(sizes[0]) ? 0 : 1;
      groups[g].push_back(p);
    } else if (tag == "FIT") {
      int32_t g, j;
      std::vector<double> v(3);
      s >> g >> j >> v[0] >> v[1] >> v[2];
      want.push_back(v);
    }
  }
  // Two groups by six items; stopping here keeps the lookups below inside want.
  ASSERT_EQ(want.size(), 12u);
  patterns(groups);
  const IntervalFit kinds[] = {IntervalFit::YenQ1, IntervalFit::Bock, IntervalFit::McKinleyMills};
  for (int32_t f = 0; f < 3; ++f) {
    // Must start at 0, because interval_item_fit adds to what it finds.
    std::vector<double> fit(12, 0.0);
    testing::internal::CaptureStdout();
    interval_item_fit(kinds[f], IY, X, THETA, 10, fit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    for (int32_t g = 1; g <= 2; ++g)
      for (int32_t j = 1; j <= 6; ++j) {
        // The result runs through the groups within an item, the reference through the items
        // within a group: item 1 of group 2 is fit[1] but want[6].
        const double got = fit[std::size_t((j - 1) * 2 + g - 1)];
        const double ref = want[std::size_t((g - 1) * 6 + j - 1)][std::size_t(f)];
        EXPECT_NEAR(got, ref, 1e-10 * std::fabs(ref)) << "fit " << f << " group " << g
                                                      << " item " << j;
      }
  }
}

// On complete dichotomous data, away from the 0.001 floor, the earlier forms
// give the values of the current ones.
TEST_F(ItemFitTest, EarlierFormsAgreeOnCompleteDichotomousData) {
  dichotomous(3, 1);
  std::vector<Pattern> g;
  for (int32_t i = 0; i < 8; ++i)
    g.push_back({-1.2 + 0.3 * i, 3 + i % 4, {i & 1, (i >> 1) & 1, (i >> 2) & 1}});
  // Appended last although its trait lies between 0.0 and 0.3, so the table is not already in
  // trait order. The total is 36 + 7 = 43 cases, giving nine intervals of 4 and one of 7.
  g.push_back({0.15, 7, {1, 1, 0}});
  patterns({g});
  write_pattern_file();
  std::vector<double> now(3), before(3);
  ITEMFITQ1P(X, THETA, {}, now);
  // With two categories the terms over E and over 1 - E add up to (O - E)^2 / (E (1 - E)), so both
  // forms agree up to rounding.
  ITEMFITQ1(X, THETA, {}, {}, before);
  for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(before[j], now[j], 1e-12 * now[j]) << j;
  ITEMFITBOCKP(X, THETA, {}, 10, now);
  ITEMFITBOCK(X, THETA, {}, {}, 10, before);
  for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(before[j], now[j], 1e-12 * now[j]) << j;
  ITEMFITMILLSP(X, THETA, {}, now);
  ITEMFITMILLS(X, THETA, {}, {}, before);
  for (int32_t j = 0; j < 3; ++j) EXPECT_NEAR(before[j], now[j], 1e-12 * now[j]) << j;
  // If every value were 0 the comparisons would hold trivially; this rules that out for the last
  // statistic.
  for (int32_t j = 0; j < 3; ++j) EXPECT_GT(now[j], 0.0);
}

}  // namespace
}  // namespace pellam
