// ldindex_test.cpp: the local dependence index: its tables against base R
// (tests/gen/diagnostics_ldindex_ref.R) and mirt
// (tests/gen/diagnostics_ldindex_mirt.R), and its listing layout.
#include "diagnostics/ldindex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_test_support.h"

namespace pellam {
namespace {

class LdIndexTest : public test::ScoreTest {
 protected:
  std::string labels;
  std::vector<int32_t> indx;

  // N dichotomous items (a, b, c), the 15-node grid, the rows as patterns.
  void items(const std::vector<test::Item3>& it) {
    model({test::Group{0.0, 1.0, it}});
    grid(15, 4.0);
    FACINF.FACTORS = 1;
    labels.assign(it.size() * 32, ' ');
    indx.clear();
    for (std::size_t j = 0; j < it.size(); ++j) {
      const std::string n = "ITEM" + std::to_string(j + 1);
      labels.replace(j * 32, n.size(), n);
      indx.push_back(int32_t(j + 1));
    }
  }
  void run(int32_t method) {
    finish();
    TECOPT.LDMETH = method;
    LDINDEX(IY, X, indx, labels);
  }
  // Equal-looking items answered in a fixed cycle of patterns.
  void plain(int n) {
    std::vector<test::Item3> it;
    for (int j = 0; j < n; ++j) it.push_back({1.0, 0.1 * j, 0.0});
    items(it);
    rows.clear();
    for (int p = 0; p < 8; ++p) {
      std::vector<int32_t> r;
      for (int j = 0; j < n; ++j) r.push_back(((p >> (j % 3)) ^ j) & 1);
      r.push_back(3 + p);
      rows.push_back(r);
    }
  }
  std::vector<std::string> lines() { return listing_lines(); }
};

TEST_F(LdIndexTest, TablesAgreeWithR) {
  const auto ref = test::reference_lines("ldindex_ref.txt");
  std::vector<test::Item3> it;
  for (const auto& l : ref)
    if (l[0] == "item") it.push_back({std::stod(l[1]), std::stod(l[2]), std::stod(l[3])});
  ASSERT_EQ(it.size(), 6u);
  items(it);
  for (const auto& l : ref)
    if (l[0] == "pattern") {
      std::vector<int32_t> r;
      for (std::size_t k = 1; k < l.size(); ++k) r.push_back(std::stoi(l[k]) == 9 && k <= 6 ? 999 : std::stoi(l[k]));
      rows.push_back(r);
    }
  finish();
  const LdTables t = ld_tables(IY, X);
  std::size_t n = 0;
  for (const auto& l : ref) {
    if (l[0] != "pair") continue;
    const PairStatistics& s = t.stats[n++];
    const double got[4] = {s.x2, s.g2, s.phi, s.tau};
    for (int k = 0; k < 4; ++k) {
      if (l[std::size_t(3 + k)] == "NA") {
        EXPECT_TRUE(std::isnan(got[k]));
        continue;
      }
      const double want = std::stod(l[std::size_t(3 + k)]);
      EXPECT_NEAR(got[k], want, 1e-6 * std::abs(want)) << l[1] << "," << l[2] << " statistic " << k;
    }
  }
  EXPECT_EQ(n, 15u);
}

// mirt's residuals(type = "LD") on the same 15 nodes
// (tests/gen/diagnostics_ldindex_mirt.R): an item answered right by 592 of
// 600, whose exp(logit) passes 1000 on the upper nodes, takes the model's
// probabilities there like every other item (a cap P = 1 beyond 1000 put
// its pairs 1 to 3 per cent off).
TEST_F(LdIndexTest, TablesAgreeWithMirt) {
  const auto ref = test::reference_lines("ldindex_mirt_ref.txt");
  std::vector<test::Item3> it;
  for (const auto& l : ref)
    if (l[0] == "item") it.push_back({std::stod(l[1]), std::stod(l[2]), std::stod(l[3])});
  ASSERT_EQ(it.size(), 6u);
  items(it);
  // The run's grid: the normal weights summing to 1.
  double sum = 0.0;
  for (int32_t q = 0; q < 15; ++q) sum += QUADGR.QWGT[std::size_t(q)];
  for (int32_t q = 0; q < 15; ++q) QUADGR.QWGT[std::size_t(q)] /= sum;
  for (const auto& l : ref)
    if (l[0] == "pattern") {
      std::vector<int32_t> r;
      for (std::size_t k = 1; k < l.size(); ++k) r.push_back(std::stoi(l[k]));
      rows.push_back(r);
    }
  finish();
  const LdTables t = ld_tables(IY, X);
  std::size_t n = 0;
  for (const auto& l : ref) {
    if (l[0] != "pair") continue;
    const double want = std::stod(l[3]);
    EXPECT_NEAR(t.stats[n++].x2, want, 1e-9 * want) << l[1] << "," << l[2];
  }
  EXPECT_EQ(n, 15u);
}

TEST_F(LdIndexTest, CountsAnsweredPairsOnlyAndEveryFamily) {
  // A pattern of frequency 7 adds 7 to one cell of every pair; a missing
  // answer takes its pattern out of that item's pairs only.
  plain(3);
  rows = {{1, 0, 1, 7}, {0, 999, 1, 5}};
  ITEM_CATEGORY_TABLE.JPTYPE[2] = 2;  // a binary item outside the dichotomous family
  finish();
  const LdTables t = ld_tables(IY, X);
  // Pairs (2,1), (3,1), (3,2); cells (0,0), (0,1), (1,0), (1,1).
  EXPECT_EQ(std::vector<double>(t.O.begin(), t.O.begin() + 4), (std::vector<double>{0, 7, 0, 0}));
  EXPECT_EQ(std::vector<double>(t.O.begin() + 4, t.O.begin() + 8), (std::vector<double>{0, 0, 5, 7}));
  EXPECT_EQ(std::vector<double>(t.O.begin() + 8, t.O.end()), (std::vector<double>{0, 0, 7, 0}));
  // Expected counts: the pair's cases times a probability table that adds to 1.
  for (std::size_t n = 0; n < 3; ++n) {
    double e = 0.0;
    for (int c = 0; c < 4; ++c) {
      EXPECT_GT(t.E[4 * n + std::size_t(c)], 0.0);
      e += t.E[4 * n + std::size_t(c)];
    }
    EXPECT_NEAR(e, n == 1 ? 12.0 : 7.0, 1e-3);
    EXPECT_TRUE(std::isfinite(t.stats[n].x2));
    EXPECT_TRUE(std::isnan(t.stats[n].tau));  // empty observed cells
  }
}

TEST_F(LdIndexTest, ListingLayout) {
  struct Case {
    const char* what;
    int items, method, maxcat, factors;
    std::vector<std::string> want;  // consecutive lines that must appear
    std::vector<std::string> absent;
  };
  const std::string dash = "        --";
  const Case kCases[] = {
      {"polytomous", 3, 1, 3, 1, {"", "", "  LDINDEX ONLY APPLIES TO BINARY DATA"}, {"  LOCAL DEPENDENCY INDEX"}},
      {"two traits", 3, 3, 2, 2, {}, {"  LOCAL DEPENDENCY INDEX", "LDINDEX ONLY"}},
      {"one item X2", 1, 1, 2, 1,
       {"  LOCAL DEPENDENCY INDEX", "", "", "                  ITEM1   ", "  ITEM1    X^2" + dash,
        "           G^2" + dash},
       {"Phi"}},
      {"one item Phi", 1, 2, 2, 1,
       {"  LOCAL DEPENDENCY INDEX", "", "                   ITEM1   ", " ITEM1        Phi" + dash,
        "              Tau" + dash},
       {"X^2"}},
      {"eleven items", 11, 1, 2, 1,
       {"", "                  ITEM11  ", "  ITEM11   X^2" + dash, "           G^2" + dash},
       {}},
  };
  for (const Case& c : kCases) {
    SetUp();
    plain(c.items);
    RUNOPT.MAXCAT = c.maxcat;
    FACINF.FACTORS = c.factors;
    run(c.method);
    const auto l = lines();
    if (c.want.empty()) {
      EXPECT_TRUE(l.empty()) << c.what;
    } else {
      const auto at = std::search(l.begin(), l.end(), c.want.begin(), c.want.end());
      EXPECT_NE(at, l.end()) << c.what << "\n" << rt::contents(UNIT_LISTING);
    }
    for (const std::string& a : c.absent)
      for (const std::string& line : l) EXPECT_EQ(line.find(a), std::string::npos) << c.what;
    TearDown();
  }
}

TEST_F(LdIndexTest, RowsBlocksAndNames) {
  plain(11);
  labels.replace(0, 10, "LONGNAME12");
  run(3);
  const auto l = lines();
  // Row 3 of the block that starts at item 1: its "--" in columns 43, 44.
  const auto row3 = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("  ITEM3    X^2", 0) == 0; });
  ASSERT_NE(row3, l.end());
  EXPECT_EQ(row3->size(), 44u);
  EXPECT_EQ(row3->substr(42), "--");
  EXPECT_EQ((row3 + 1)->size(), 44u);
  // Names cut to 8 characters in both tables; X^2 first.
  const auto x2 = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("  LONGNAME X^2", 0) == 0; });
  const auto phi = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind(" LONGNAME     Phi", 0) == 0; });
  ASSERT_NE(x2, l.end());
  ASSERT_NE(phi, l.end());
  EXPECT_LT(x2, phi);
  // Two X^2 blocks: rows 1..11, then row 11 alone.
  EXPECT_EQ(std::count_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind("  ITEM11   X^2", 0) == 0; }), 2);
  // Phi row 11 holds ten values; no NaN anywhere.
  const auto p11 = std::find_if(l.begin(), l.end(), [](const std::string& s) { return s.rfind(" ITEM11       Phi", 0) == 0; });
  ASSERT_NE(p11, l.end());
  EXPECT_EQ(p11->size(), std::size_t(9 + 8 + 10 * 12 + 10));
  for (const std::string& s : l) EXPECT_EQ(s.find("NaN"), std::string::npos);
}

// An item all but never answered right (logit theta - 30) that many
// cases answered right: its X^2 runs into the millions and keeps its field
// (no asterisks); item 4, which no case answered together with another,
// has no defined statistic: dashes, and the lines under the tables say why.
TEST_F(LdIndexTest, WideAndUndefinedValues) {
  items({{1.0, 0.0, 0.0}, {1.0, 0.1, 0.0}, {1.0, 30.0, 0.0}, {1.0, 0.0, 0.0}});
  rows = {{1, 0, 1, 999, 50}, {0, 1, 1, 999, 40}, {1, 1, 0, 999, 30}, {999, 999, 999, 1, 5}};
  run(3);
  const std::string text = rt::contents(UNIT_LISTING);
  EXPECT_EQ(text.find('*'), std::string::npos) << text;
  EXPECT_EQ(text.find("NaN"), std::string::npos) << text;
  const auto l = lines();
  const auto row3 = std::find_if(
      l.begin(), l.end(), [](const std::string& s) { return s.rfind("  ITEM3    X^2", 0) == 0; });
  ASSERT_NE(row3, l.end());
  EXPECT_NE(row3->find("E+"), std::string::npos) << *row3;
  const auto row4 = std::find_if(
      l.begin(), l.end(), [](const std::string& s) { return s.rfind("  ITEM4    X^2", 0) == 0; });
  ASSERT_NE(row4, l.end());
  EXPECT_EQ(*row4, "  ITEM4    X^2         -         -         -        --");
  for (const char* note :
       {"  -: NOT DEFINED: NO CASE ANSWERED BOTH ITEMS, OR AN EXPECTED COUNT UNDERFLOWS TO 0",
        "  -: NOT DEFINED: PHI WHERE A ROW OR COLUMN OF THE OBSERVED OR EXPECTED TABLE IS EMPTY OR "
        "THE"})
    EXPECT_NE(std::find(l.begin(), l.end(), note), l.end()) << note << "\n" << text;
}

TEST(LdPairStatistics, UndefinedValuesAreNaN) {
  const double O[4] = {10, 0, 5, 7}, E[4] = {8, 2, 6, 6};
  const PairStatistics s = ld_pair_statistics(O, E);
  EXPECT_TRUE(std::isfinite(s.x2));
  EXPECT_TRUE(std::isfinite(s.g2));
  EXPECT_TRUE(std::isnan(s.tau));
  const double E0[4] = {8, 0, 6, 6};
  EXPECT_TRUE(std::isnan(ld_pair_statistics(O, E0).x2));
  const double Oe[4] = {10, 3, 0, 0};  // an empty row
  EXPECT_TRUE(std::isnan(ld_pair_statistics(Oe, E).phi));
}

}  // namespace
}  // namespace pellam
