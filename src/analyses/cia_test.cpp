// cia_test.cpp: the classical item analysis, its start values and the
// quintile tables.
#include "analyses/cia.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "analyses/analyses_test_support.h"
#include "numerics/dcdflib.h"

namespace pellam {
namespace {

// Figures against R: qnorm against the rational start value and single
// precision in the partial-credit means.
constexpr double kTol = 1e-6;

class CiaTest : public test::AnalysesTest {
 protected:
  std::size_t I = 0, M = 0, rows = 0;
  std::vector<double> sums[5], special[5], rppl, spec1, rpls, spec2, freq, thresh, thresh2, slope;
  std::vector<int32_t> ncat, score, quint, qcount[5], high, low, sizes, upper;
  std::string flags;

  void run() {
    I = std::size_t(DATDES.IVB), M = std::size_t(RUNOPT.MAXCAT), rows = std::size_t(DATDES.NNN);
    for (auto& s : sums) s.assign(I * M, -1.0);
    for (auto& s : special) s.assign(I * 3, -1.0);
    for (auto* v : {&rppl, &rpls, &slope}) v->assign(I, -1.0);
    for (auto* v : {&spec1, &spec2}) v->assign(I * 3, -1.0);
    for (auto* v : {&freq, &thresh, &thresh2}) v->assign(I * M, -1.0);
    ncat.assign(I, -1), score.assign(rows, -1), quint.assign(rows, -1);
    for (auto& q : qcount) q.assign(I * M, -1);
    for (auto* v : {&high, &low, &sizes, &upper}) v->assign(5, -1);
    flags.assign(I * M, 'x');
    CiaArgs a;
    a.RESP = resp;
    a.ITEMV = itemv;
    a.SXY = sums[0], a.SX = sums[1], a.SY = sums[2], a.SXX = sums[3], a.SYY = sums[4];
    for (int k = 0; k < 5; ++k) a.SPECIAL[std::size_t(k)] = special[k];
    a.RPPL = rppl, a.SPEC1 = spec1, a.RPLS = rpls, a.SPEC2 = spec2, a.FREQ = freq;
    a.NCAT = ncat, a.SCORE = score, a.QUINT = quint;
    for (int k = 0; k < 5; ++k) a.QCOUNT[std::size_t(k)] = qcount[k];
    a.FLAGS = flags;
    a.HIGH = high, a.LOW = low, a.SIZES = sizes, a.UPPER = upper;
    a.THRESH = thresh, a.THRESH2 = thresh2, a.SLOPE = slope;
    CIA(a);
  }
  // Threshold k of item j as handed over: column k + 1.
  double b(std::size_t j, std::size_t k) const { return thresh[k * I + j - 1]; }
  std::vector<std::string> lines_with(const std::string& part) const {
    std::vector<std::string> out;
    std::istringstream s(listing());
    std::string l;
    while (std::getline(s, l))
      if (l.find(part) != std::string::npos) out.push_back(l);
    return out;
  }
  double summary(const std::string& name) const {
    const auto l = lines_with("  " + name);
    return l.empty() ? NAN : std::stod(l.front().substr(12));
  }
};

TEST_F(CiaTest, AgreesWithR) {
  const auto ref = test::reference();
  const auto ml = test::reference("polyserial_ref.txt");
  struct Case {
    const char* set;
    int32_t type;
    const char* rule;  // figure names of the thresholds: b general, pc partial credit
  };
  for (const Case& c : {Case{"graded", 4, "b"}, Case{"graded", 2, "pc"}, Case{"binary", 1, "b"}}) {
    SCOPED_TRACE(std::string(c.set) + " " + c.rule);
    TearDown();
    SetUp();
    load(std::string(c.set) == "graded" ? test::graded_set() : test::binary_set(), c.type);
    run();
    for (std::size_t j = 1; j <= I; ++j) {
      const std::string key = std::string(c.set) + " " + std::to_string(j) + " ";
      EXPECT_NEAR(rppl[j - 1], ref.at(key + "rppl"), kTol);
      // The listed and handed-over polyserial is the maximum-likelihood one;
      // the start values keep the two-step ratio (slope, thresholds).
      EXPECT_NEAR(rpls[j - 1], ml.at(key + "joint"), 1e-5);
      // That of the whole bivariate likelihood, the total's mean and SD
      // estimated with it.
      EXPECT_NEAR(rpls[j - 1], ml.at(key + "full"), 1e-5);
      const std::string line_j = line_after(listing(), "ITEM     TRIED", int(j));
      EXPECT_NEAR(std::stod(line_j.substr(26, 10)), ml.at(key + "joint"), 5e-4) << line_j;
      EXPECT_NEAR(slope[j - 1], ref.at(key + "slope"), kTol);
      EXPECT_EQ(ncat[j - 1], ITEM_CATEGORY_TABLE.JITEMC[j - 1]);
      EXPECT_EQ(thresh[j - 1], 0.0);  // column 1 is no threshold's
      for (std::size_t k = 1; k < std::size_t(ncat[j - 1]); ++k)
        EXPECT_NEAR(b(j, k), ref.at(key + c.rule + std::to_string(k)), kTol) << "b" << k;
      if (std::string(c.set) == "binary") {
        EXPECT_NEAR(rppl[j - 1], ref.at(key + "raw.r"), kTol);
      }
      // TRIED: the valid responses.
      const std::string line = line_after(listing(), "ITEM     TRIED", int(j));
      EXPECT_EQ(std::stoi(line.substr(6, 8)), int(ref.at(key + "tried"))) << line;
    }
    const std::string key = std::string(c.set) + " 0 ";
    EXPECT_NEAR(summary("MEAN  "), ref.at(key + "smean"), 5e-6);
    EXPECT_NEAR(summary("VARIANCE"), ref.at(key + "svar"), 5e-6);
    EXPECT_NEAR(summary("SD  "), ref.at(key + "ssd"), 5e-6);
    EXPECT_NEAR(summary("MINIMUM"), ref.at(key + "smin"), 5e-6);
    EXPECT_NEAR(summary("MAXIMUM"), ref.at(key + "smax"), 5e-6);
  }
}

TEST_F(CiaTest, FrequenciesCountAsRepeatedRows) {
  // The binary set with its frequency column, and the same rows repeated in
  // place: the same listing, quintiles included, and the same start values.
  RUNOPT.STATQU = 1;
  test::DataSet weighted = test::binary_set();
  load(weighted);
  run();
  const std::string text = listing();
  const std::vector<double> t = thresh, s = slope;
  const std::vector<int32_t> sz = sizes;
  test::DataSet repeated{{}, weighted.ncat, false};
  for (const auto& r : weighted.rows)
    for (int32_t f = 0; f < r.back(); ++f) repeated.rows.emplace_back(r.begin(), r.end() - 1);
  TearDown();
  SetUp();
  RUNOPT.STATQU = 1;
  load(repeated);
  run();
  EXPECT_EQ(listing(), text);
  for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(thresh[k], t[k], 1e-12);
  for (std::size_t j = 0; j < s.size(); ++j) EXPECT_NEAR(slope[j], s[j], 1e-12);
  EXPECT_EQ(sizes, sz);
  EXPECT_EQ(sizes, (std::vector<int32_t>{14, 0, 28, 0, 12}));
}

// The columns of the covariates, read among the items, are no items: the
// table lists the items alone, N ITEMS counts them, and the total scores,
// their correlations and start values are those of the items without the
// covariate columns. A group covariate's column too, whatever categories
// the item category table holds for it.
TEST_F(CiaTest, CovariateColumnsAreNoItems) {
  const test::DataSet items{{{0, 1, 1}, {1, 1, 0}, {1, 0, 1}, {0, 0, 0}, {1, 1, 1}, {0, 1, 0}},
                            {2, 2, 2},
                            false};
  load(items);
  run();
  const std::string plain = listing();
  const std::vector<double> t = thresh, s = slope, r = rppl;
  for (int32_t covariates = 1; covariates <= 2; ++covariates) {
    TearDown();
    SetUp();
    // Item 2 and item 4 the covariates: an SC= (and a GC= of two levels).
    test::DataSet d{{}, {2, covariates == 2 ? 2 : -1, 2, 2}, false};
    for (const auto& row : items.rows) d.rows.push_back({row[0], 7, row[1], row[2]});
    if (covariates == 2) {
      d.ncat.push_back(2);
      for (auto& row : d.rows) row.push_back(1);
    }
    load(d);
    COVCOM.NSCOVT = 1;
    COVCOM.JCOVT[0] = itemv[1];
    if (covariates == 2) {
      COVCOM.NGCOVT = 1;
      COVCOM.GCOVT[0] = 2000 + itemv[4];
    }
    run();
    const std::string text = listing();
    EXPECT_EQ(line_after(text, "ITEM     TRIED", 1).substr(0, 4), "   1");
    EXPECT_EQ(line_after(text, "ITEM     TRIED", 2).substr(0, 4), "   3");
    EXPECT_EQ(line_after(text, "ITEM     TRIED", 3).substr(0, 4), "   4");
    EXPECT_EQ(line_after(text, "ITEM     TRIED", 4), "");
    EXPECT_NE(text.find("  N ITEMS            3\n"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find("  MEAN")), plain.substr(plain.find("  MEAN")));
    for (std::size_t j : {0u, 2u, 3u}) {
      const std::size_t from = j == 0 ? 0 : j - 1;
      EXPECT_NEAR(rppl[j], r[from], 1e-12) << j;
      EXPECT_NEAR(slope[j], s[from], 1e-12) << j;
    }
  }
  COVCOM.NSCOVT = 0;
  COVCOM.NGCOVT = 0;
}

TEST_F(CiaTest, CodingAndDefinedValues) {
  // Item 1 binary, item 2 three categories, item 3 one category, item 4
  // never answered validly. Invalid responses become MISCODE, the special
  // codes 9 and 8 stay, the one-category item keeps its codes.
  load({{{0, 1, 7, 9}, {1, 2, 7, 9}, {5, 0, 7, 8}, {9, 3, 7, 5}, {8, 4, 7, 9}, {1, 2, 7, 9}},
        {2, 3, 1, 2},
        false});
  run();
  const std::vector<int32_t> want = {0,     1, 99999, 9,     8, 1,      // item 1
                                     1,     2, 99999, 3, 99999, 2,      // item 2
                                     7,     7, 7,     7,     7, 7,      // item 3
                                     9,     9, 8,     99999, 9, 9};     // item 4
  EXPECT_EQ(resp, want);
  for (std::size_t j = 0; j < I; ++j) {
    EXPECT_TRUE(std::isfinite(rppl[j]) && std::isfinite(rpls[j]) && std::isfinite(slope[j]));
    for (std::size_t k = 0; k < M; ++k) EXPECT_TRUE(std::isfinite(thresh[k * I + j]));
  }
  EXPECT_EQ(score, (std::vector<int32_t>{1, 3, 0, 3, 0, 3}));
  // The items without correlations list 0.000 and start at slope 1, b = z,
  // a dash under each threshold an item has not, the slope under a.
  EXPECT_EQ(line_after(listing(), "ITEM     TRIED", 3),
            "   3         0       0.000     0.000           -           -       1.000");
  EXPECT_EQ(line_after(listing(), "ITEM     TRIED", 4),
            "   4         0       0.000     0.000       0.000           -       1.000");
  EXPECT_EQ(listing().find("NaN"), std::string::npos) << listing();
}

TEST_F(CiaTest, StartValueRules) {
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> ncat;
    std::size_t item;
    double slope, b1;
  };
  const double half = STVALN(0.5);
  const Case cases[] = {
      // The item is the total: RPLS = 0.5 / phi(0) = 1.25.
      {"RPLS above 0.99", {{0}, {1}, {0}, {1}}, {2}, 1, 1.0, half / 1.2533141373155001},
      {"RPLS below -0.99", {{1, 1}, {1, 1}, {4, 0}, {4, 0}}, {4, 2}, 2, -1.0,
       half / -1.2533141373155001},
      // Every taker has the same total score: no correlation.
      {"one total score", {{0, 1}, {1, 0}, {0, 1}, {1, 0}}, {2, 2}, 1, 1.0, half},
      // The total is uncorrelated with item 1: RPLS 0, slope 0, b = z.
      {"RPLS 0", {{0, 3}, {1, 1}, {0, 1}, {1, 1}}, {2, 3}, 1, 0.0, half},
      {"all in one category", {{1, 0}, {1, 1}, {1, 0}}, {2, 2}, 1, 1.0, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    load({c.rows, c.ncat, false});
    run();
    EXPECT_NEAR(slope[c.item - 1], c.slope, 1e-12);
    EXPECT_NEAR(b(c.item, 1), c.b1, 1e-12);
  }
}

TEST_F(CiaTest, PolyserialStaysACorrelation) {
  // Items whose two-step ratio passes 1 in absolute value (an item that is
  // the total, its mirror, a graded item that is the total): the listed
  // polyserial stays within [-1, 1], under every model family, while the
  // start values keep the ratio's cut.
  struct Case {
    const char* what;
    std::vector<std::vector<int32_t>> rows;
    std::vector<int32_t> ncat;
    std::size_t item;
    double sign;
  };
  const Case cases[] = {
      {"binary item is the total", {{0}, {1}, {0}, {1}, {1}, {0}, {1}}, {2}, 1, 1.0},
      {"binary mirror", {{1, 1}, {1, 1}, {4, 0}, {4, 0}, {3, 0}}, {4, 2}, 2, -1.0},
      {"graded item is the total", {{1}, {2}, {3}, {1}, {2}, {3}, {2}}, {3}, 1, 1.0},
  };
  for (const Case& c : cases)
    for (int32_t type : {1, 2, 4}) {
      SCOPED_TRACE(std::string(c.what) + " type " + std::to_string(type));
      TearDown();
      SetUp();
      load({c.rows, c.ncat, false}, type);
      run();
      const double r = rpls[c.item - 1];
      EXPECT_LE(std::abs(r), 1.0);
      EXPECT_GT(c.sign * r, 0.99);
      EXPECT_NEAR(std::abs(slope[c.item - 1]), 1.0, 1e-12);
      const std::string line = line_after(listing(), "ITEM     TRIED", int(c.item));
      EXPECT_LE(std::abs(std::stod(line.substr(26, 10))), 1.0) << line;
    }
}

TEST_F(CiaTest, PartialCreditWithEmptyCategories) {
  // Categories 2 and 3 of item 1 are empty: their steps start at 0.
  load({{{1, 0}, {1, 1}, {4, 1}, {4, 0}, {4, 1}}, {4, 2}, false}, 2);
  run();
  for (std::size_t k = 1; k <= 3; ++k) EXPECT_TRUE(std::isfinite(b(1, k))) << k;
  // Step 2 has no takers and no share: nothing moves it from 0.
  EXPECT_EQ(b(1, 2), -0.0);
  EXPECT_EQ(listing().find("NaN"), std::string::npos);
}

TEST_F(CiaTest, TitlesHeadersAndRules) {
  struct Case {
    int32_t type, factors, maxcat;
    const char* title;
    const char* header;
  };
  // One slope column "a", as every item line has one slope; items of more
  // than two categories under a binary model get the graded title.
  const Case cases[] = {
      {1, 1, 2, "BINARY 2PL MODEL", "ITEM     TRIED        RPPL      RPLS         b_1           a"},
      {14, 2, 2, "BINARY 2PL MODEL", "ITEM     TRIED        RPPL      RPLS         b_1           a"},
      {4, 1, 3, "GRADED RESPONSE MODEL",
       "ITEM     TRIED        RPPL      RPLS         b_1         b_2           a"},
      {1, 0, 3, "GRADED RESPONSE MODEL",
       "ITEM     TRIED        RPPL      RPLS         b_1         b_2           a"},
      {3, 10, 3, "PARTIAL CREDIT MODEL",
       "ITEM     TRIED        RPPL      RPLS         b_1         b_2           a"},
      {2, 0, 3, "PARTIAL CREDIT MODEL",
       "ITEM     TRIED        RPPL      RPLS         b_1         b_2           a"},
  };
  const std::vector<std::vector<int32_t>> rows = {{1, 0}, {2, 1}, {3, 1}, {2, 0}, {3, 1}, {1, 0}};
  std::vector<double> general;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    TearDown();
    SetUp();
    load({rows, {c.maxcat, 2}, false}, c.type);
    FACINF.FACTORS = c.factors;
    run();
    std::string title(42, ' ');
    title += c.title;
    title.resize(142, ' ');
    EXPECT_TRUE(has_line(listing(), title)) << listing();
    EXPECT_TRUE(has_line(listing(), c.header)) << listing();
    // One slope per item line, under the heading a: a dash under each b
    // column the two-category item has not.
    const std::string line = line_after(listing(), "ITEM     TRIED", 2);
    EXPECT_EQ(line.size(), std::string(c.header).size()) << line;
    EXPECT_EQ(line.size(), 4u + 2 + 8 + 2 + 20 + 12 * (c.maxcat - 1) + 12) << line;
    if (c.maxcat == 3 && c.type != 2) {
      if (general.empty()) general = thresh;
      EXPECT_EQ(thresh, general);  // graded and rating scale share the general rule
    }
    if (c.type == 2) {
      EXPECT_NE(b(1, 1), general[I]);
    }
  }
}

TEST_F(CiaTest, DiagnosisScalesTheHandedValues) {
  load(test::binary_set());
  run();
  const std::vector<double> t = thresh, s = slope;
  TearDown();
  SetUp();
  load(test::binary_set());
  CTLCOM.print_level = 2;
  run();
  for (std::size_t j = 1; j <= I; ++j) {
    EXPECT_DOUBLE_EQ(b(j, 1), t[I + j - 1] * s[j - 1]);
    EXPECT_DOUBLE_EQ(slope[j - 1], s[j - 1] * double(1.7f));
    EXPECT_EQ(thresh2[I + j - 1], 0.0);
  }
  const std::string line = line_after(listing(), " STARTING VALUES");
  std::ostringstream want;
  want.setf(std::ios::fixed);
  want.precision(3);
  want.width(10);
  want << b(1, 1);
  want.width(10);
  want << 0.0;
  want.width(10);
  want << slope[0];
  EXPECT_EQ(line, want.str());
}

TEST_F(CiaTest, SpecialResponseLinesAreZero) {
  load({{{0}, {1}, {1}}, {2}, false});
  RUNOPT.STATDI = 1;
  run();
  const std::string zeros = "     0.000     0.000     0.000";
  for (const char* c : {"O", "U", "I"})
    EXPECT_TRUE(has_line(listing(), std::string(52, ' ') + c + " " + zeros)) << c;
  for (const auto& s : special) EXPECT_EQ(s, std::vector<double>(I * 3, 0.0));
  EXPECT_EQ(spec1, std::vector<double>(I * 3, 0.0));
  EXPECT_EQ(flags, std::string(I * M, ' '));
}

TEST_F(CiaTest, LeavesTheReplicationSummaryOpen) {
  rt::open_memory(UNIT_RSUMMARY);
  rt::write(UNIT_RSUMMARY, "('SUMMARY')");
  load({{{0}, {1}}, {2}, false});
  run();
  ASSERT_TRUE(rt::is_open(UNIT_RSUMMARY));
  rt::write(UNIT_RSUMMARY, "('MORE')");
  EXPECT_EQ(rt::contents(UNIT_RSUMMARY), "SUMMARY\nMORE\n");
  rt::close(UNIT_RSUMMARY, false);
}

// Rows with the given total scores: one binary item per unit of score, so
// row i answers 1 to the first score(i) of MAX items.
test::DataSet with_scores(const std::vector<int32_t>& scores, int32_t max) {
  test::DataSet d{{}, std::vector<int32_t>(std::size_t(max), 2), false};
  for (int32_t s : scores) {
    std::vector<int32_t> r(std::size_t(max), 0);
    for (int32_t k = 0; k < s; ++k) r[std::size_t(k)] = 1;
    d.rows.push_back(r);
  }
  return d;
}

TEST_F(CiaTest, QuintileGroups) {
  // The sorted positions cut into five runs (N/5, the first N mod 5 one
  // larger); all cases of a score in the run of their mid-rank.
  struct Case {
    const char* what;
    std::vector<int32_t> scores;
    int32_t items;
    std::vector<int32_t> sizes;
    const char* range;
    std::vector<int32_t> quintiles;  // of the rows, when given
  };
  const Case cases[] = {
      {"distinct scores: the runs",
       {5, 0, 11, 3, 8, 1, 10, 6, 2, 9, 4, 7},
       11,
       {3, 3, 2, 2, 2},
       "      LOW,HIGH  (    0,    2)  (    3,    5)  (    6,    7)  (    8,    9)  (   10,   11)",
       {2, 1, 5, 2, 4, 1, 5, 3, 1, 4, 2, 3}},
      // Sorted 0 0 1 1 1 2 2 2 2 3 3 3, runs ending at 3 6 8 10 12: the
      // mid-ranks 1.5, 4, 7.5 and 11 fall in runs 1, 2, 3 and 5.
      {"N = 12 with ties",
       {3, 1, 2, 0, 2, 1, 3, 2, 0, 1, 2, 3},
       3,
       {2, 3, 4, 0, 3},
       "      LOW,HIGH  (    0,    0)  (    1,    1)  (    2,    2)  (    -,    -)  (    3,    3)",
       {5, 2, 3, 1, 3, 2, 5, 3, 1, 2, 3, 5}},
      {"twenty equal scores: the middle run",
       std::vector<int32_t>(20, 1),
       3,
       {0, 0, 20, 0, 0},
       "      LOW,HIGH  (    -,    -)  (    -,    -)  (    1,    1)  (    -,    -)  (    -,    -)",
       {}},
      // Two cases of score 1 at positions 2 and 3 of runs of 1: their
      // middle, 2.5, lies between runs 2 and 3 and goes to the lower one.
      {"N below 5",
       {1, 0, 1},
       3,
       {1, 2, 0, 0, 0},
       "      LOW,HIGH  (    0,    0)  (    1,    1)  (    -,    -)  (    -,    -)  (    -,    -)",
       {2, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    RUNOPT.STATQU = 1;
    load(with_scores(c.scores, c.items));
    run();
    EXPECT_EQ(sizes, c.sizes);
    EXPECT_TRUE(has_line(listing(), c.range)) << listing();
    EXPECT_EQ(listing().find("NaN"), std::string::npos);
    if (!c.quintiles.empty()) {
      EXPECT_EQ(quint, c.quintiles);
    }
  }
}

TEST_F(CiaTest, EmptyQuintile) {
  // Sorted scores 0 0 1 1 1 2 2 2 2 3 3 3 leave the fourth group empty: its
  // counts are 0 and its range, mean and proportions a dash (NA in the
  // matrix file), not figures of cases that do not exist.
  std::remove("fort.11");
  RUNOPT.STATQU = 1;
  RUNOPT.IRTEST = 1;
  load(with_scores({3, 1, 2, 0, 2, 1, 3, 2, 0, 1, 2, 3}, 3));
  run();
  const std::string text = listing();
  EXPECT_NE(text.find("   1        0         2        0        0        0        0        2    16.67\n"
                      "            1         0        3        4        0        3       10    83.33\n"
                      "         FREQ         2        3        4        0        3       12   100.00\n"
                      "         MEAN     0.000    1.000    1.000        -    1.000\n"
                      "\n"
                      "Monotonicity1    0.0000   1.0000   1.0000        -   1.0000     P>=1\n"
                      "          AVG    0.0000   1.0000   1.0000        -   1.0000\n"),
            std::string::npos)
      << text;
  EXPECT_TRUE(has_line(text,
                       "      LOW,HIGH  (    0,    0)  (    1,    1)  (    2,    2)  (    -,    -)"
                       "  (    3,    3)"));
  std::ifstream in("fort.11");
  std::string first, row;
  std::getline(in, first);
  std::getline(in, row);
  EXPECT_EQ(first, "X1<-matrix(c(");
  EXPECT_EQ(row, "                0.0000,      1.0000,      1.0000,          NA,      1.0000,");
  in.close();
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Rscript";
  EXPECT_EQ(std::system("Rscript -e 'source(\"fort.11\"); stopifnot(identical(dim(X3), c(2L, 5L)),"
                        " is.na(X3[2, 4]), X3[2, 5] == 1)' >/dev/null 2>&1"),
            0);
}

TEST_F(CiaTest, QuintilesDoNotDependOnTheOrderOfTheCases) {
  // Ties at every run's end; the rows and their reverse give one listing.
  std::vector<std::vector<int32_t>> rows;
  for (int i = 0; i < 23; ++i) rows.push_back({i % 2, (i / 2) % 2, i % 3 == 0 ? 1 : 0});
  RUNOPT.STATQU = 1;
  load({rows, {2, 2, 2}, false});
  run();
  const std::string forward = listing();
  TearDown();
  SetUp();
  RUNOPT.STATQU = 1;
  load({{rows.rbegin(), rows.rend()}, {2, 2, 2}, false});
  run();
  EXPECT_EQ(listing(), forward);
  EXPECT_NE(forward.find("QUINTILE RANGE"), std::string::npos);
}

TEST_F(CiaTest, MonotonicityLines) {
  // Item 1 with four categories, item 2 binary; ten rows.
  RUNOPT.STATQU = 1;
  load({{{1, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {2, 0}, {4, 1}},
        {4, 2},
        false});
  run();
  const std::string text = listing();
  EXPECT_NE(text.find("         FREQ         2        2        2        2        2       10   100.00\n"
                      "         MEAN     1.000    2.000    2.500    3.500    4.000\n"
                      "\n"
                      "Monotonicity1    1.0000   1.0000   1.0000   1.0000   1.0000     P>=1\n"
                      "            2    0.0000   1.0000   1.0000   1.0000   1.0000     P>=2\n"
                      "            3    0.0000   0.0000   0.5000   1.0000   1.0000     P>=3\n"
                      "            4    0.0000   0.0000   0.0000   0.5000   1.0000     P>=4\n"
                      "          AVG    0.0000   0.3333   0.5000   0.8333   1.0000\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\nMonotonicity1    0.0000   0.0000   0.5000   0.5000   1.0000     P>=1\n"
                      "          AVG    0.0000   0.0000   0.5000   0.5000   1.0000\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(lines_with("P>=").size(), 5u);
}

TEST_F(CiaTest, RMatrixFile) {
  const auto data = [] {
    return test::DataSet{
        {{1, 0}, {1, 0}, {2, 0}, {2, 1}, {3, 0}, {3, 1}, {4, 0}, {4, 1}, {2, 0}, {4, 1}},
        {4, 2},
        false};
  };
  std::remove("fort.11");
  RUNOPT.STATQU = 1;
  load(data());
  run();
  EXPECT_FALSE(std::ifstream("fort.11").good()) << "written without IRTEST";

  RUNOPT.IRTEST = 1;
  RUNOPT.STATQU = 0;
  run();
  EXPECT_FALSE(std::ifstream("fort.11").good()) << "written without the quintiles";

  RUNOPT.STATQU = 1;
  run();
  EXPECT_FALSE(rt::is_open(UNIT_RMATRIX));
  std::ifstream in("fort.11");
  std::stringstream got;
  got << in.rdbuf();
  EXPECT_EQ(got.str(),
            "X1<-matrix(c(\n"
            "                0.0000,      1.0000,      1.0000,      1.0000,      1.0000,\n"
            "                0.0000,      0.0000,      0.5000,      1.0000,      1.0000,\n"
            "                0.0000,      0.0000,      0.0000,      0.5000,      1.0000,\n"
            "                0.0000,      0.3333,      0.5000,      0.8333,      1.0000),ncol=5,"
            "byrow=TRUE)\n"
            "X2<-matrix(c(\n"
            "                0.0000,      0.0000,      0.5000,      0.5000,      1.0000,\n"
            "                0.0000,      0.0000,      0.5000,      0.5000,      1.0000),ncol=5,"
            "byrow=TRUE)\n");
  if (std::system("command -v Rscript >/dev/null 2>&1") != 0) GTEST_SKIP() << "no Rscript";
  EXPECT_EQ(std::system("Rscript -e 'source(\"fort.11\"); stopifnot(identical(dim(X1), c(4L, 5L)),"
                        " identical(dim(X2), c(2L, 5L)), X1[3, 4] == 0.5)' >/dev/null 2>&1"),
            0);
}

TEST_F(CiaTest, RMatrixFileThatCannotBeWritten) {
  // A folder stands where the file would go: the listing says so and the
  // quintile tables are still listed.
  std::filesystem::remove_all("fort.11");
  std::filesystem::create_directory("fort.11");
  RUNOPT.STATQU = 1;
  RUNOPT.IRTEST = 1;
  load({{{0}, {1}, {1}}, {2}, false});
  run();
  EXPECT_TRUE(has_line(listing(), " *** ERROR OPENING FILE: fort.11"));
  EXPECT_TRUE(has_line(listing(), "          AVG    0.0000   1.0000        -        -        -"))
      << listing();
  EXPECT_FALSE(rt::is_open(UNIT_RMATRIX));
  std::filesystem::remove_all("fort.11");
}

}  // namespace
}  // namespace pellam
