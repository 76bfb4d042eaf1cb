// q3pair_test.cpp: Yen's Q3: the correlations against base R
// (tests/gen/diagnostics_q3_ref.R), the table's blocks, the diagnosis lines
// by print level, PCORR's undefined values and PFUNCAC.
#include "diagnostics/q3pair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_test_support.h"

namespace pellam {
namespace {

// Builds a small scoring problem by hand and runs Q3 on it. A test loads a model and a grid, fills
// rows with one answer pattern per line plus a trailing count, then calls cases_of, which derives
// the counts, the pattern file, the case table IC, the labels and the item numbers from one list
// of cases. That call has to come last before Q3PAIR or correlations(), because both read what it
// leaves behind; plain does all of this for binary items.
class Q3Test : public test::ScoreTest {
 protected:
  std::string labels;
  std::vector<int32_t> indx, IC;

  // The case table of CASES (1-based pattern numbers), the frequencies of
  // the rows set from it, the pattern file written.
  void cases_of(const std::vector<int32_t>& cases, std::vector<int32_t> npatg = {}) {
    const int32_t I = DATDES.IVB;
    // The last column of a row is its number of cases. Zeroing it first makes the case list the
    // one source of the counts: cases {1, 4, 1} leave 2, 0, 0, 1.
    for (auto& r : rows) r.back() = 0;
    for (const int32_t p : cases) rows[std::size_t(p - 1)].back() += 1;
    finish(npatg);
    // The pattern file as the builders write it: items of 3 to 10
    // categories counted from 1, missing answers 999.
    const std::vector<std::vector<int32_t>> kept = rows;
    for (auto& r : rows)
      for (int32_t j = 0; j < I; ++j) {
        const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j)];
        int32_t& x = r[std::size_t(j)];
        // Answer 2 of a four-category item is written as 3, while a binary item keeps 0 and 1. The
        // change is made in rows itself and undone from kept, since IC below needs the 0-based
        // answers.
        x = x >= 998 ? 999 : x + (K >= 3 && K <= 10 ? 1 : 0);
      }
    write_pattern_file();
    rows = kept;
    NTOTAL = int32_t(cases.size());
    const std::size_t N = cases.size();
    // IC is stored by columns: answer j of case n sits at n + N j, its pattern number at n + N I.
    // With 20 cases and 5 items, case 0 has its pattern number at index 100.
    IC.assign(N * std::size_t(I + 1), 0);
    for (std::size_t n = 0; n < N; ++n) {
      for (int32_t j = 0; j < I; ++j)
        IC[n + N * std::size_t(j)] = rows[std::size_t(cases[n] - 1)][std::size_t(j)];
      IC[n + N * std::size_t(I)] = cases[n];
    }
    labels.assign(std::size_t(I) * 32, ' ');
    indx.clear();
    for (int32_t j = 0; j < I; ++j) {
      const std::string n = "ITEM" + std::to_string(j + 1);
      labels.replace(std::size_t(j) * 32, n.size(), n);
      indx.push_back(j + 1);
    }
  }
  // N binary items in one group, patterns cycling through the cases.
  void plain(int items, int ncases) {
    std::vector<test::Item3> it;
    for (int j = 0; j < items; ++j) it.push_back({1.0, 0.2 * j - 1.0, 0.0});
    model({test::Group{0.0, 1.0, it}});
    grid(15, 4.0);
    rows.clear();
    for (int p = 0; p < 7; ++p) {
      std::vector<int32_t> r;
      // For a fixed j, 5p + 3j runs through all seven remainders as p goes from 0 to 6, so 3 of
      // the 7 patterns answer 1 when j is even and 4 when it is odd. No item has constant answers.
      for (int j = 0; j < items; ++j) r.push_back(((p * 5 + j * 3) % 7) < 3 + (j % 2));
      r.push_back(0);
      rows.push_back(r);
    }
    std::vector<int32_t> cases;
    // Steps of 3 modulo 7 visit patterns 1, 4, 7, 3, 6, 2, 5 and start again, so any seven cases
    // in a row use every pattern once.
    for (int n = 0; n < ncases; ++n) cases.push_back(1 + (n * 3) % 7);
    cases_of(cases);
  }
  std::vector<double> correlations() { return q3_correlations(IY, X, indx, labels, IC); }
};

TEST_F(Q3Test, MatchesR) {
  const auto ref = test::reference_lines("q3_ref.txt");
  // Compares the packed triangle with the reference lines of one name and returns how many it
  // found. The caller checks that number, so a block absent from the file cannot pass unnoticed: 5
  // items give 15 pairs with the diagonal, 3 items give 6.
  const auto check = [&](const char* name, const std::vector<double>& Q) {
    int n = 0;
    for (const auto& l : ref) {
      if (l[1] != name) continue;
      const std::size_t i = std::stoul(l[2]), j = std::stoul(l[3]);
      EXPECT_NEAR(Q[i * (i - 1) / 2 + j - 1], std::stod(l[4]), 1e-10) << name << " " << i << "," << j;
      ++n;
    }
    return n;
  };
  {
    std::vector<test::Item3> g1, g2;
    const double a[5] = {0.8, 1.0, 1.2, 1.4, 1.6};
    const double b1[5] = {-1, -0.5, 0, 0.5, 1}, b2[5] = {-0.7, -0.4, 0.3, 0.4, 1.2};
    for (int j = 0; j < 5; ++j) {
      g1.push_back({a[j], b1[j], 0.0});
      g2.push_back({a[j], b2[j], 0.0});
    }
    model({test::Group{0.0, 1.0, g1}, test::Group{0.5, 1.2, g2}});
    grid(15, 4.0);
    rows = {{1, 1, 0, 1, 0, 0},     {0, 0, 0, 1, 0, 0},   {1, 1, 1, 1, 1, 0},
            {999, 1, 0, 999, 1, 0}, {0, 1, 0, 0, 0, 0},   {1, 0, 1, 1, 0, 0},
            {1, 999, 1, 0, 1, 0},   {0, 0, 1, 0, 999, 0}};
    cases_of({1, 5, 2, 2, 6, 3, 7, 4, 8, 1, 5, 6, 3, 3, 2, 7, 8, 4, 1, 6}, {4, 4});
    EXPECT_EQ(check("2pl", correlations()), 15);
  }
  {
    SetUp();
    layout(4, 1, 3, 2);
    grid(15, 4.0);
    const double a[3] = {1.0, 1.3, 0.8};
    const double b[2][3][3] = {{{-1, 0, 1}, {-0.5, 0.2, 1.2}, {-1.5, -0.3, 0.6}},
                               {{-0.8, 0.1, 1.1}, {-0.4, 0.3, 1.0}, {-1.2, -0.2, 0.7}}};
    for (int32_t j = 1; j <= 3; ++j) item(j, 4, 4);
    for (int32_t g = 0; g < 2; ++g)
      for (int32_t j = 1; j <= 3; ++j) {
        // Item rows run group after group: item 1 of the second group is row 4. The three
        // thresholds take slots 3 to 5 and the slope slot 4 + 2 + 1 = 7.
        const int32_t r = g * 3 + j;
        for (int32_t k = 1; k <= 3; ++k) put(r, 2 + k, b[g][j - 1][k - 1]);
        put(r, 7, a[j - 1]);
      }
    PARVAL.FXCE[0] = 0.5;
    PARVAL.FXCE[1] = 1.3;
    GRPCOM.SDCD[0] = -1;
    GRPCOM.MEANCD[1] = -2;
    GRPCOM.SDCD[1] = -3;
    rows = {{0, 1, 2, 0}, {3, 3, 2, 0}, {1, 999, 0, 0}, {0, 1, 2, 0}, {3, 3, 2, 0}, {2, 2, 999, 0}};
    cases_of({1, 4, 2, 5, 3, 6, 1, 2, 4, 6, 5, 3, 2, 1}, {3, 3});
    EXPECT_EQ(check("graded", correlations()), 6);
  }
}

TEST_F(Q3Test, TableBlocks) {
  // Two items: the title, one label line, two rows.
  plain(2, 40);
  Q3PAIR(IY, X, indx, labels, IC);
  auto l = listing_lines();
  const auto title = std::find(l.begin(), l.end(), "  Yen's Q3 CORRELATIONS");
  ASSERT_NE(title, l.end());
  ASSERT_GE(l.end() - title, 5);
  EXPECT_EQ(*(title + 1), "");
  EXPECT_EQ(*(title + 2), "              ITEM1     ITEM2   ");
  EXPECT_EQ(*(title + 3), "  ITEM1         1.03");  // 1 + 1/37
  EXPECT_EQ((title + 4)->substr(0, 12), "  ITEM2     ");
  EXPECT_EQ((title + 4)->size(), 30u);
  EXPECT_EQ((title + 4)->substr(22), "    1.03");
  // Thirteen items: twelve columns (the thirteenth row full), then column 13.
  SetUp();
  plain(13, 40);
  Q3PAIR(IY, X, indx, labels, IC);
  l = listing_lines();
  // This finds the row of item 13 in the first block, as the heading of the second block starts
  // with more than two blanks. The row has 12 label characters, 12 values of 8 and 11 gaps of 2,
  // 130 in all.
  const auto r13 = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("  ITEM13", 0) == 0; });
  ASSERT_NE(r13, l.end());
  EXPECT_EQ(r13->size(), std::size_t(12 + 12 * 8 + 11 * 2));
  EXPECT_EQ(*(r13 + 1), "");
  EXPECT_EQ(*(r13 + 2), "              ITEM13  ");
  EXPECT_EQ(*(r13 + 3), "  ITEM13        1.03");
  EXPECT_EQ(r13 + 4, l.end());
}

TEST_F(Q3Test, DiagnosisLinesByPrintLevel) {
  struct Case {
    int level;
    int per_case;  // "I=" lines
    int residual_rows;
    bool nnn;
  };
  // 25 cases: per-case lines for 1..10 and 16..25; residual rows for the
  // first 30 (all 25) and the last 20 (6..25 again).
  const Case kCases[] = {{2, 0, 0, false}, {3, 20, 45, true}, {4, 0, 45, true}};
  for (const Case& c : kCases) {
    SetUp();
    plain(3, 25);
    CTLCOM.print_level = c.level;
    Q3PAIR(IY, X, indx, labels, IC);
    const auto l = listing_lines();
    const auto count = [&](const std::string& head) {
      return std::count_if(l.begin(), l.end(), [&](const std::string& s) { return s.rfind(head, 0) == 0; });
    };
    EXPECT_EQ(count("I="), c.per_case) << c.level;
    EXPECT_EQ(count("EXP "), c.per_case) << c.level;
    // The answers and the residuals of a case both begin with RES, hence twice the count.
    EXPECT_EQ(count("RES "), 2 * c.per_case) << c.level;
    EXPECT_EQ(count("<Q3PAIR> NNN=    7 KKNNN=   25"), c.nnn ? 1 : 0) << c.level;
    const auto rr = std::find(l.begin(), l.end(), "<Q3PAIR> RESIDUALS IN 30 SAMPLES");
    if (c.residual_rows == 0) {
      EXPECT_EQ(rr, l.end());
    } else {
      ASSERT_NE(rr, l.end());
      const auto title = std::find(rr, l.end(), "");
      EXPECT_EQ(title - rr - 1, c.residual_rows) << c.level;
    }
    TearDown();
  }
}

TEST(Q3Pcorr, PlainCorrelationsPlusTheTermAndDashes) {
  // Three items over five patterns of weights 20 .. 24 (NTOTAL 110 and 103):
  // each element is the weighted correlation plus 1/(NTOTAL - 3); a
  // constant column and NTOTAL 3 leave NaN.
  const std::vector<double> W = {20, 21, 22, 23, 17};
  const std::vector<double> D = {0.1, -0.4, 0.3, 0.7, -0.2,   // item 1
                                 0.5, 0.2, -0.3, 0.1, 0.0,    // item 2
                                 0.2, 0.2, 0.2, 0.2, 0.2};    // item 3, constant
  std::vector<double> Q(6);
  // The weights add up to 103, the NTOTAL passed, so the added term is 1 / (103 - 3) = 0.01 and a
  // defined diagonal element is 1.01.
  PCORR(D, W, 5, 3, 103.0, Q);
  double n = 0, s1 = 0, s2 = 0;
  for (int p = 0; p < 5; ++p) {
    n += W[std::size_t(p)];
    s1 += W[std::size_t(p)] * D[std::size_t(p)];
    s2 += W[std::size_t(p)] * D[std::size_t(5 + p)];
  }
  double c = 0, v1 = 0, v2 = 0;
  for (int p = 0; p < 5; ++p) {
    const double a = D[std::size_t(p)] - s1 / n, b = D[std::size_t(5 + p)] - s2 / n;
    c += W[std::size_t(p)] * a * b;
    v1 += W[std::size_t(p)] * a * a;
    v2 += W[std::size_t(p)] * b * b;
  }
  EXPECT_NEAR(Q[0], 1.01, 1e-14);
  EXPECT_NEAR(Q[1], c / std::sqrt(v1 * v2) + 0.01, 1e-14);
  EXPECT_NEAR(Q[2], 1.01, 1e-14);
  // Slots 3 to 5 are row 3 of the triangle: the pairs with the constant item, its own diagonal
  // included.
  for (int k = 3; k < 6; ++k) EXPECT_TRUE(std::isnan(Q[std::size_t(k)])) << k;
  PCORR(D, W, 5, 3, 3.0, Q);
  for (double q : Q) EXPECT_TRUE(std::isnan(q));
}

TEST_F(Q3Test, PfuncacHasNoFloorAndTakesCodesDirectly) {
  model({test::Group{0.0, 1.0, {{1.5, 2.0, 0.0}, {1.0, 0.0, 0.25}}}});
  const std::vector<double> th = {-4.0};
  const double z = 1.5 * -4.0 - 2.0;
  EXPECT_DOUBLE_EQ(PFUNCAC(1, X, 0, th), std::exp(z) / (1 + std::exp(z)));
  // Here z is -8 and the probability about 0.00034, so a floor of 0.001 would show.
  EXPECT_LT(PFUNCAC(1, X, 1, th), 0.001);
  EXPECT_DOUBLE_EQ(PFUNCAC(2, X, 0, std::vector<double>{0.0}), 0.25 + 0.75 * 0.5);
  // No cap: far above the threshold the probability stays below 1.
  const double far = 1.5 * 10.0 - 2.0;
  // Doubles just below 1 are about 1.1e-16 apart, so this tolerance asks for the same double on
  // both sides.
  EXPECT_NEAR(PFUNCAC(1, X, 0, std::vector<double>{10.0}), 1.0 - std::exp(-far) / (1 + std::exp(-far)), 1e-16);
  EXPECT_LT(PFUNCAC(1, X, 0, std::vector<double>{10.0}), 1.0);
}

}  // namespace
}  // namespace pellam
