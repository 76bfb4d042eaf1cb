// Tests of the scorers' output stage: trait summary, person-score table,
// item outfit, hand-off file and score plot files.
#include "diagnostics/pscore_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "diagnostics/diagnostics_test_support.h"
#include "diagnostics/pltheta.h"
#include "model/pfuncab.h"
#include "model/pgradab.h"

namespace pellam::test {
namespace {

namespace fs = std::filesystem;

std::string file_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}
bool has_line(const std::vector<std::string>& lines, const std::string& want) {
  return std::find(lines.begin(), lines.end(), want) != lines.end();
}

class OutputTest : public ScoreTest {
 protected:
  std::vector<double> TH, SE;
  std::vector<int32_t> IC, INDX;
  std::string LABELS;

  // Patterns with given estimates (SE 0.1 p), the cases' patterns in case
  // order, labels ITEMj.
  void tables(const std::vector<double>& theta, const std::vector<int32_t>& case_patterns) {
    const std::size_t n = rows.size();
    const int32_t D = FACINF.FACTORS;
    TH.assign(n * std::size_t(D + 2), 0.0);
    SE.assign(n * std::size_t(D + 2), 0.0);
    for (std::size_t p = 0; p < n; ++p)
      for (int32_t k = 0; k < D; ++k) {
        TH[std::size_t(k) * n + p] = theta[p] + 0.25 * k;
        SE[std::size_t(k) * n + p] = 0.1 * double(p + 1) + k;
      }
    NTOTAL = int32_t(case_patterns.size());
    const int32_t ivb = DATDES.IVB;
    IC.assign(std::size_t(NTOTAL) * std::size_t(ivb + 1), 0);
    for (int32_t i = 0; i < NTOTAL; ++i)
      IC[std::size_t(ivb) * std::size_t(NTOTAL) + std::size_t(i)] = case_patterns[std::size_t(i)];
    INDX.clear();
    LABELS.assign(std::size_t(ivb) * 32, ' ');
    for (int32_t j = 1; j <= ivb; ++j) {
      INDX.push_back(j);
      const std::string l = "ITEM" + std::to_string(j);
      LABELS.replace(std::size_t(j - 1) * 32, l.size(), l);
    }
  }
  void output(const char* label) {
    score_output(label, 3, X, TH, SE, IC, INDX, std::span<const char>(LABELS.data(), LABELS.size()),
                 IY);
  }
};

// A number cell keeps its width and its first column blank: a value too
// wide for Fw.d loses decimals, then goes to E notation, never the
// overflow filler; a value that is not finite is a dash.
TEST(ScoreCell, KeepsItsColumn) {
  struct Case {
    double v;
    int w, d;
    const char* want;
  };
  const Case kCases[] = {
      {1.5, 12, 3, "       1.500"},          {9206971.138, 12, 3, " 9206971.138"},
      {99999999.999, 12, 3, " 100000000.0"}, {7328826.04, 10, 2, " 7328826.0"},
      {2.208e8, 10, 2, " 2.208E+08"},        {-1.5e300, 12, 3, " -1.500E+300"},
      {-4.0, 10, 5, "  -4.00000"},           {NAN, 12, 3, "           -"},
      {HUGE_VAL, 10, 2, "         -"},
  };
  for (const Case& c : kCases) EXPECT_EQ(score_cell(c.v, c.w, c.d), c.want) << c.v;
}

TEST_F(OutputTest, TraitSummaryWorkedCase) {
  model({{0.0, 1.0, std::vector<Item3>(2, {1.0, 0.0, 0.0})}});
  rows = {{0, 0, 1}, {1, 0, 2}, {1, 1, 1}};
  finish();
  const std::vector<double> theta = {-1.0, 0.0, 2.0, 0, 0, 0};
  std::vector<double> mean(1), skew(1), kurt(1);
  UNISTAT(theta, mean, skew, kurt, 1, IY);
  const auto lines = listing_lines();
  EXPECT_TRUE(has_line(lines, "      SUMMARY STATISTICS FOR LATENT TRAIT(S)"));
  EXPECT_TRUE(
      has_line(lines, "      GROUP     TRAIT        MEAN        S.D.    SKEWNESS    KURTOSIS"));
  EXPECT_TRUE(has_line(lines, "          1         1      0.2500      1.0897      0.6520     -0.9030"))
      << rt::contents(UNIT_LISTING);
  EXPECT_DOUBLE_EQ(mean[0], 0.25);
}

TEST_F(OutputTest, TraitSummaryMatchesPsychAndDashes) {
  const auto ref = reference_lines("scores_ref.txt");
  std::vector<double> t, want;
  std::vector<int32_t> f;
  for (const auto& l : ref) {
    if (l[0] == "unistat_theta")
      for (std::size_t k = 1; k < l.size(); ++k) t.push_back(std::stod(l[k]));
    if (l[0] == "unistat_freq")
      for (std::size_t k = 1; k < l.size(); ++k) f.push_back(std::stoi(l[k]));
    if (l[0] == "unistat")
      for (std::size_t k = 1; k < l.size(); ++k) want.push_back(std::stod(l[k]));
  }
  ASSERT_EQ(t.size(), 25u);
  ASSERT_EQ(want.size(), 4u);
  // Group 2: the 25 patterns; group 1: one pattern nobody has, so its
  // values have no denominator; group 3: one value, no spread.
  model({{0.0, 1.0, {{1.0, 0.0, 0.0}}}, {0.0, 1.0, {{1.0, 0.0, 0.0}}}, {0.0, 1.0, {{1.0, 0.0, 0.0}}}});
  rows.push_back({0, 0});
  for (std::size_t p = 0; p < 25; ++p) rows.push_back({1, f[p]});
  rows.push_back({1, 4});
  finish({1, 25, 1});
  std::vector<double> theta(27 * 3, 0.0);
  theta[0] = 0.5;
  for (std::size_t p = 0; p < 25; ++p) theta[p + 1] = t[p];
  theta[26] = 1.5;
  std::vector<double> mean(3), skew(3), kurt(3);
  UNISTAT(theta, mean, skew, kurt, 1, IY);
  EXPECT_NEAR(mean[1], want[0], 1e-10);
  EXPECT_NEAR(skew[1], want[2], 1e-10);
  EXPECT_NEAR(kurt[1], want[3], 1e-10);
  const auto lines = listing_lines();
  EXPECT_TRUE(has_line(lines, "          1         1           -           -           -           -"));
  EXPECT_TRUE(has_line(lines, "          3         1      1.5000      0.0000           -           -"))
      << rt::contents(UNIT_LISTING);
}

// The table of one group (ML after 55 blanks, MAP after 54), the table of
// two interleaved groups (each group's cases in case order), PERSONS 0, and
// the item outfit in runs of 8 and 4.
TEST_F(OutputTest, PersonTableLayout) {
  struct Case {
    const char* label;
    int groups;
    int persons;
  };
  for (const Case c : {Case{"ML", 1, 1}, Case{"MAP", 1, 1}, Case{"ML", 2, 1}, Case{"MAP", 2, 0}}) {
    SCOPED_TRACE(std::string(c.label) + " groups " + std::to_string(c.groups));
    SetUp();
    std::vector<Group> groups(std::size_t(c.groups), Group{0.0, 1.0, {}});
    for (int j = 0; j < 12; ++j)
      for (auto& g : groups) g.items.push_back({1.0 + 0.05 * j, -0.5 + 0.1 * j, 0.0});
    model(groups);
    std::vector<int32_t> a(12, 1), b(12, 0);
    b[3] = 1;
    a.push_back(2);
    b.push_back(1);
    rows = {a, b};
    if (c.groups == 2) rows = {a, b, b};
    finish(c.groups == 2 ? std::vector<int32_t>{2, 1} : std::vector<int32_t>{});
    RUNOPT.PERSONS = c.persons;
    // Cases: 1 -> pattern 1, 2 -> 3 (group 2), 3 -> 2, 4 -> 1.
    tables({1.0, -1.0, -1.2}, c.groups == 2 ? std::vector<int32_t>{1, 3, 2, 1}
                                            : std::vector<int32_t>{1, 2, 1});
    output(c.label);
    const auto lines = listing_lines();
    const std::string text = rt::contents(UNIT_LISTING);
    const std::string heading =
        "      SUBJECT   TRIED  SCORES PERCENT EXP. SCORES  TRAIT EST.        S.E. RELIABILITY    "
        "P. INFIT   P. OUTFIT";
    EXPECT_EQ(has_line(lines, heading), c.persons == 1);
    if (c.groups == 1) {
      EXPECT_TRUE(has_line(lines, std::string(std::string(c.label) == "ML" ? 55 : 54, ' ') + c.label));
    } else if (c.persons == 1) {
      EXPECT_TRUE(has_line(lines, "      GROUP: 1" + std::string(41, ' ') + c.label));
      const std::size_t g2 = text.find("      GROUP: 2");
      ASSERT_NE(g2, std::string::npos);
      // Group 1 lists cases 1, 3, 4; group 2 case 2.
      const std::size_t c1 = text.find("\n            1      12      12"),
                        c3 = text.find("\n            3      12       1"),
                        c4 = text.find("\n            4      12      12"),
                        c2 = text.find("\n            2      12       1");
      EXPECT_TRUE(c1 < c3 && c3 < c4 && c4 < g2 && g2 < c2) << text;
    }
    if (c.persons == 0) {
      EXPECT_EQ(text.find("GROUP:"), std::string::npos);
      EXPECT_EQ(text.find("      12      "), std::string::npos);
    }
    EXPECT_NE(text.find("SUMMARY STATISTICS FOR LATENT TRAIT(S)"), std::string::npos);
    EXPECT_NE(text.find("     ROOT MEAN SQUARED ERRORS IS "), std::string::npos);
    // Item outfit: runs of 8 and 4.
    const std::size_t at = text.find("     ITEM OUTFIT\n");
    ASSERT_NE(at, std::string::npos);
    const auto after = split_lines(text.substr(at));
    ASSERT_GE(after.size(), 7u);
    EXPECT_EQ(after[2].substr(0, 21), "         ITEM1       ");
    EXPECT_EQ(after[3].size(), 5u + 8 * 12);
    EXPECT_EQ(after[5].substr(0, 21), "         ITEM9       ");
    EXPECT_EQ(after[6].size(), 5u + 4 * 12);
    TearDown();
  }
}

// A pattern of frequency 3 (a CLUSTER weight) that one record stands for
// counts three cases in the ML item outfit.
TEST_F(OutputTest, ItemOutfitCountsFrequencyWeights) {
  const std::vector<Item3> items = {{1.2, -0.5, 0.0}, {0.8, 0.3, 0.0}};
  model({{0.0, 1.0, items}});
  rows = {{1, 0, 3}, {0, 1, 1}};
  finish();
  RUNOPT.PERSONS = 0;
  tables({0.4, -0.6}, {1, 2});
  output("ML");
  double z2 = 0.0;
  for (const auto& [theta, u, cases] : {std::tuple{0.4, 1, 3}, std::tuple{-0.6, 0, 1}}) {
    const double P = std::clamp(PFUNCAB(1, X, 1, std::vector<double>{theta}), 0.001, 0.999);
    z2 += cases * (u - P) * (u - P) / (P * (1 - P));
  }
  const std::string text = rt::contents(UNIT_LISTING);
  const std::size_t at = text.find("     ITEM OUTFIT\n");
  ASSERT_NE(at, std::string::npos);
  const auto block = split_lines(text.substr(at));
  ASSERT_GE(block.size(), 4u);
  EXPECT_EQ(block[3].substr(5, 12), rt::format("(F12.3)", {z2 / 4})) << block[3];
}

// Binary person statistics at the fitted 3PL model, printed and handed off
// in case order; the hand-off file holds NTOTAL records of five doubles.
TEST_F(OutputTest, BinaryStatisticsAndHandOff) {
  const std::vector<Item3> items = {{1.2, -0.5, 0.2}, {0.8, 0.3, 0.1}, {1.5, 0.0, 0.25}};
  model({{0.0, 1.0, items}});
  rows = {{1, 0, 1, 2}, {0, 999, 1, 1}, {1, 1, 1, 1}};
  finish();
  RUNOPT.PERSONS = 1;
  RUNOPT.ATTACH = 1;
  tables({0.4, -0.6, 4.0}, {2, 1, 3, 1});
  output("ML");
  // Pattern 2, case 1: items 1 and 3 answered; its expected score is over
  // the test's three items, the one left out included.
  const std::vector<double> th = {-0.6};
  double E = 0, I = 0, S1 = 0, S2 = 0, S3 = 0;
  const int32_t u[3] = {0, 999, 1};
  for (int32_t j = 1; j <= 3; ++j) {
    E += PFUNCAB(j, X, 1, th);
    if (u[j - 1] == 999) continue;
    const double P = PFUNCAB(j, X, 1, th), dP = PGRADAB_T(j, X, 1, th);
    const double a = items[std::size_t(j - 1)].a;
    const double W = P * (1 - P), Z = (u[j - 1] - P) / std::sqrt(W);
    I += a * a * dP * dP / (P * (1 - P));
    S1 += Z * Z;
    S2 += Z * Z * W;
    S3 += W;
  }
  const double rel = I / (I + 1);
  const std::string row =
      rt::format("(5X,I8,I8,I8,F8.2,6F12.3)", {1, 3, 1, 1.0 / 3.0, E, -0.6, 0.2, rel, S2 / S3, S1 / 2});
  const auto lines = listing_lines();
  EXPECT_TRUE(has_line(lines, row)) << row << "\n" << rt::contents(UNIT_LISTING);
  // The all-correct pattern at the cap: P kept below 1, finite values.
  const std::string text = rt::contents(UNIT_LISTING);
  EXPECT_EQ(text.find("NaN"), std::string::npos);
  // Item 2's outfit: the mean Zr^2 of the three cases that answered it
  // (patterns 1, 1 and 3; case 1 left it out).
  {
    double z2 = 0.0;
    for (const auto& [theta, u, cases] : {std::tuple{0.4, 0, 2}, std::tuple{4.0, 1, 1}}) {
      const double P = std::clamp(PFUNCAB(2, X, 1, std::vector<double>{theta}), 0.001, 0.999);
      z2 += cases * (u - P) * (u - P) / (P * (1 - P));
    }
    const std::size_t at = text.find("     ITEM OUTFIT\n");
    ASSERT_NE(at, std::string::npos);
    const auto block = split_lines(text.substr(at));
    ASSERT_GE(block.size(), 4u);
    EXPECT_EQ(block[3].substr(17, 12), rt::format("(F12.3)", {z2 / 3})) << block[3];
  }

  const std::string bytes = file_text("SCORE2KDF.TMP");
  ASSERT_EQ(bytes.size(), 4u * 40);
  std::vector<double> v(20);
  std::memcpy(v.data(), bytes.data(), 160);
  EXPECT_EQ(v[0], 1.0);  // case 1: pattern 2
  EXPECT_NEAR(v[1], E, 1e-12);
  EXPECT_EQ(v[2], -0.6);
  EXPECT_DOUBLE_EQ(v[3], 0.2);
  EXPECT_NEAR(v[4], rel, 1e-12);
  EXPECT_EQ(v[5], 2.0);   // case 2: pattern 1
  EXPECT_EQ(v[10], 3.0);  // case 3: pattern 3
  EXPECT_EQ(v[17], 0.4);  // case 4: pattern 1
  // ATTACH 0 leaves no file.
  fs::remove("SCORE2KDF.TMP");
  RUNOPT.ATTACH = 0;
  output("ML");
  EXPECT_FALSE(fs::exists("SCORE2KDF.TMP"));
}

// Two traits: the heading's pairs, two pairs per row; polytomous items:
// the statistics are numbers, no item outfit block.
TEST_F(OutputTest, TwoTraitsAndPolytomousItems) {
  layout(3, 2, 2, 1);
  GRPCOM.SDCD[0] = -1;  // the group's traits of SD 1
  item(1, 2, 3);
  item(2, 2, 3);
  for (int32_t j = 1; j <= 2; ++j) {
    put(j, 3, -0.3);
    put(j, 4, 0.4);
    put(j, 6, 1.0);
    put(j, 7, 0.5);
  }
  rows = {{2, 1, 1}, {0, 0, 1}};
  finish();
  RUNOPT.PERSONS = 1;
  tables({0.7, -0.9}, {1, 2});
  output("MAP");
  const auto lines = listing_lines();
  EXPECT_TRUE(has_line(lines,
                       "      SUBJECT   TRIED  SCORES PERCENT EXP. SCORES  TRAIT EST1       S.E.1  "
                       "TRAIT EST2       S.E.2   RELIABILITY    P. INFIT   P. OUTFIT"))
      << rt::contents(UNIT_LISTING);
  const std::string text = rt::contents(UNIT_LISTING);
  const std::string row = "\n            1       2       3    0.75";
  const std::size_t at = text.find(row);
  ASSERT_NE(at, std::string::npos) << text;
  const std::string pairs = "       0.700       0.100       0.950       1.100";
  EXPECT_EQ(text.substr(at + row.size() + 12, pairs.size()), pairs) << text;
  std::istringstream stats(text.substr(at + row.size() + 12 + pairs.size(), 36));
  double rel = 0.0, inf = 0.0, out = 0.0;
  ASSERT_TRUE(stats >> rel >> inf >> out) << text;
  EXPECT_TRUE(rel > 0.0 && rel < 1.0 && inf > 0.0 && out > 0.0) << text;
  EXPECT_EQ(text.find("ITEM OUTFIT"), std::string::npos);
  const auto plot = split_lines(file_text("_theta.dat"));
  ASSERT_EQ(plot.size(), 3u);
  EXPECT_EQ(plot[0], "R_SCORES\tE_SCORES\tTHETA\tSTDERR\tTHETA2\tSTDERR2");
  EXPECT_EQ(plot[1].substr(0, 6), "    3\t");
  EXPECT_EQ(std::count(plot[1].begin(), plot[1].end(), '\t'), 5);
}

// Graded items at ML estimates: each case's reliability I / (I + 1) from
// the test information and its infit and outfit mean squares are mirt's
// (tests/gen/diagnostics_person_fit_graded.R: testinfo and personfit at
// mirt's ML estimates), a missing response left out; MAP prints the same
// statistics at the same estimates, and the hand-off file holds the
// reliability.
TEST_F(OutputTest, GradedStatisticsMatchMirt) {
  struct Want {
    std::string pattern;
    double theta, rel, infit, outfit;
  };
  std::vector<Want> want;
  for (const auto& l : reference_lines("person_fit_graded_ref.txt"))
    want.push_back({l[0], std::stod(l[1]), std::stod(l[3]), std::stod(l[4]), std::stod(l[5])});
  ASSERT_EQ(want.size(), 6u);
  for (const char* label : {"ML", "MAP"}) {
    SCOPED_TRACE(label);
    SetUp();
    rows.clear();
    graded_six_items();
    std::vector<double> theta;
    std::vector<int32_t> cases;
    for (const Want& w : want) {
      std::vector<int32_t> r;
      for (const char ch : w.pattern) r.push_back(ch == '9' ? 999 : ch - '0');
      r.push_back(1);
      rows.push_back(r);
      theta.push_back(w.theta);
      cases.push_back(int32_t(cases.size()) + 1);
    }
    finish();
    RUNOPT.PERSONS = 1;
    RUNOPT.ATTACH = 1;
    tables(theta, cases);
    output(label);
    const auto lines = listing_lines();
    int found = 0;
    for (const std::string& line : lines) {
      std::istringstream f(line);
      std::vector<std::string> v;
      for (std::string w; f >> w;) v.push_back(w);
      if (v.size() != 10 || v[0].find_first_not_of("0123456789") != std::string::npos) continue;
      const std::size_t i = std::stoul(v[0]);
      ASSERT_TRUE(i >= 1 && i <= want.size()) << line;
      const Want& w = want[i - 1];
      SCOPED_TRACE(w.pattern);
      EXPECT_NEAR(std::stod(v[7]), w.rel, 0.0005 + 1e-9) << line;
      EXPECT_NEAR(std::stod(v[8]), w.infit, 0.0005 + 1e-9) << line;
      EXPECT_NEAR(std::stod(v[9]), w.outfit, 0.0005 + 1e-9) << line;
      ++found;
    }
    EXPECT_EQ(found, 6) << rt::contents(UNIT_LISTING);
    const std::string bytes = file_text("SCORE2KDF.TMP");
    ASSERT_EQ(bytes.size(), 6u * 40);
    for (std::size_t i = 0; i < 6; ++i) {
      double rel = 0.0;
      std::memcpy(&rel, bytes.data() + 40 * i + 32, 8);
      EXPECT_NEAR(rel, want[i].rel, 1e-6) << i;
    }
    TearDown();
  }
}

// The reliability I / (I + 1) of binary items is mirt's testinfo at the
// case's trait (tests/gen/diagnostics_reliability_mirt.R), also at the
// ends of the scoring range, where items with P above 0.999 or below 0.001
// add their own information (P kept within 0.001 .. 0.999 gave 0.13468 in
// place of 0.13547 at 4, 0.09320 for 0.09347 at -4); the hand-off file
// holds it at full precision.
TEST_F(OutputTest, ReliabilityIsMirtsTestInfo) {
  std::vector<Item3> items;
  std::vector<double> theta, info;
  for (const auto& l : reference_lines("reliability_mirt_ref.txt")) {
    if (l[0] == "item") items.push_back({std::stod(l[1]), std::stod(l[2]), std::stod(l[3])});
    if (l[0] == "info") {
      theta.push_back(std::stod(l[1]));
      info.push_back(std::stod(l[2]));
    }
  }
  ASSERT_EQ(items.size(), 6u);
  ASSERT_EQ(theta.size(), 5u);
  for (const char* label : {"ML", "MAP"}) {
    SCOPED_TRACE(label);
    SetUp();
    rows.clear();
    model({{0.0, 1.0, items}});
    std::vector<int32_t> cases;
    for (std::size_t p = 0; p < theta.size(); ++p) {
      rows.push_back({1, 0, 1, 1, 0, int32_t(p % 2), 1});
      cases.push_back(int32_t(p) + 1);
    }
    finish();
    RUNOPT.ATTACH = 1;
    tables(theta, cases);
    output(label);
    const std::string bytes = file_text("SCORE2KDF.TMP");
    ASSERT_EQ(bytes.size(), theta.size() * 40);
    for (std::size_t i = 0; i < theta.size(); ++i) {
      double rel = 0.0;
      std::memcpy(&rel, bytes.data() + 40 * i + 32, 8);
      EXPECT_NEAR(rel, info[i] / (info[i] + 1.0), 1e-12) << "theta " << theta[i];
    }
    TearDown();
  }
}

// The reliability of the first trait's score is 1 - V(1,1) / Sigma(1,1):
// V = (I + Sigma^-1)^-1 the posterior covariance at the score, I the test
// information of every trait (each item's slopes a a' P'^2 / (P (1 - P)),
// P' by the item's predictor, asymptote included), Sigma the traits'
// covariance in the case's group. On one trait of SD 1 it is I / (I + 1)
// (the other tests here); a trait of SD 1.5, whether the group's SD or the
// trait's own variance, and two traits correlated either way change it,
// in the table and in the hand-off file alike.
TEST_F(OutputTest, ReliabilityTakesTheTraitsCovariance) {
  struct Case {
    const char* what;
    double V1, C, V2;  // Sigma (one trait: V1)
    bool group_sd;     // one trait: Sigma as the group's SD, else as its variance
  };
  const Case kCases[] = {
      {"one trait, group SD 1.5", 2.25, 0, 0, true},
      {"one trait of variance 2.25", 2.25, 0, 0, false},
      {"two traits, correlation +0.6", 1.0, 0.6, 1.0, false},
      {"two traits, variances 2.25 and 0.64, correlation -0.4", 2.25, -0.48, 0.64, false}};
  const std::vector<std::vector<double>> thetas = {{0.4, -0.7}, {-1.2, 0.9}, {2.5, 1.5}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const bool two = c.V2 > 0.0;
    // Slopes a1 (and a2), intercept b, asymptote g of each item.
    std::vector<std::array<double, 4>> items;
    if (two) {
      correlated_pair(c.V1, c.C, c.V2);
      for (int32_t j = 1; j <= 4; ++j)
        items.push_back({0.6 + 0.3 * j, 1.5 - 0.25 * j, 0.4 * j - 1.0, 0.0});
    } else {
      const std::vector<Item3> three = {{1.2, -0.5, 0.2}, {0.8, 0.3, 0.0}, {1.5, 0.0, 0.0}};
      model({{0.0, c.group_sd ? 1.5 : 1.0, three}});
      if (!c.group_sd) {
        FACINF.VARFORM = -1;
        X.push_back(c.V1);
        PATTERN_MATRIX.RPATMX[0] = int32_t(X.size());
      }
      for (const Item3& it : three) items.push_back({it.a, 0.0, it.b, it.c});
    }
    const int32_t J = int32_t(items.size());
    rows.clear();
    for (int32_t p = 0; p < 3; ++p) {
      std::vector<int32_t> r;
      for (int32_t j = 0; j < J; ++j) r.push_back(p == 1 && j == 1 ? 999 : (p + j) % 2);
      r.push_back(1);
      rows.push_back(r);
    }
    finish();
    RUNOPT.ATTACH = 1;
    std::vector<double> first;
    for (const auto& t : thetas) first.push_back(t[0]);
    tables(first, {1, 2, 3});
    if (two)  // the second trait's estimates as given
      for (std::size_t p = 0; p < 3; ++p) TH[3 + p] = thetas[p][1];
    output("EAP");
    const std::string bytes = file_text("SCORE2KDF.TMP");
    ASSERT_EQ(bytes.size(), 3u * 40);
    for (std::size_t p = 0; p < 3; ++p) {
      double I11 = 0, I12 = 0, I22 = 0;
      for (int32_t j = 0; j < J; ++j) {
        if (rows[p][std::size_t(j)] == 999) continue;
        const auto& it = items[std::size_t(j)];
        const double z = it[0] * thetas[p][0] + (two ? it[1] * thetas[p][1] : 0.0) - it[2];
        const double L = 1 / (1 + std::exp(-z)), P = it[3] + (1 - it[3]) * L;
        const double dP = (1 - it[3]) * L * (1 - L), w = dP * dP / (P * (1 - P));
        I11 += it[0] * it[0] * w;
        I12 += it[0] * it[1] * w;
        I22 += it[1] * it[1] * w;
      }
      double want;
      if (two) {
        // V = (I + Sigma^-1)^-1 by 2 x 2 inverses.
        const double det = c.V1 * c.V2 - c.C * c.C;
        const double A11 = I11 + c.V2 / det, A12 = I12 - c.C / det, A22 = I22 + c.V1 / det;
        want = 1 - A22 / (A11 * A22 - A12 * A12) / c.V1;
      } else {
        want = 1 - 1 / (I11 + 1 / c.V1) / c.V1;
      }
      double rel = 0.0;
      std::memcpy(&rel, bytes.data() + 40 * p + 32, 8);
      EXPECT_NEAR(rel, want, 1e-12) << "pattern " << p + 1;
    }
    fs::remove("SCORE2KDF.TMP");
    TearDown();
  }
  // A correlation matrix that is not positive definite (given parameters
  // can hold one) leaves ML's scores but no reliability: a dash and a note.
  SetUp();
  correlated_pair(1.0, 1.2, 1.0);
  rows = {{1, 0, 1, 1, 1}};
  finish();
  RUNOPT.PERSONS = 1;
  tables({0.5}, {1});
  output("ML");
  const auto lines = listing_lines();
  EXPECT_TRUE(has_line(lines,
                       "            1 CASES HAVE NO RELIABILITY (-): THE COVARIANCE MATRIX OF "
                       "THE TRAITS"))
      << rt::contents(UNIT_LISTING);
  const std::string text = rt::contents(UNIT_LISTING);
  const std::size_t at = text.find("\n            1       4       3    0.75");
  ASSERT_NE(at, std::string::npos) << text;
  EXPECT_EQ(text.substr(at + 1 + 37 + 12 + 48, 12), "           -") << text;
}

class PlthetaTest : public ScoreTest {};

// File names after the model file's stem, one line per case, the integer
// score in I5; an unwritable folder is reported and leaves no listing lines
// naming the files.
TEST_F(PlthetaTest, NamesAndLines) {
  layout(2, 1, 1, 1);
  DATDES.NNN = 2;
  struct Case {
    const char* model;
    const char* table;
  };
  for (const Case c : {Case{"runs/run.txt", "runs/run_theta.dat"},
                       Case{"my.dir/run", "my.dir/run_theta.dat"}, Case{"plain", "plain_theta.dat"}}) {
    SCOPED_TRACE(c.model);
    fs::create_directories("runs");
    fs::create_directories("my.dir");
    MODELFN = c.model;
    NTOTAL = 3;
    const std::vector<double> R = {7.0, 2.0}, E = {6.5, 2.25}, TH = {1.0, -1.0, 0, 0},
                              SE = {0.5, 0.25, 0, 0};
    const std::vector<int32_t> IC = {0, 0, 0, 1, 2, 1};
    rt::open_memory(UNIT_LISTING);
    PLTHETA(R, E, TH, SE, IC, 3);
    const auto lines = split_lines(file_text(c.table));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "    7\t   6.50000\t   1.00000\t   0.50000");
    EXPECT_EQ(lines[2], "    2\t   2.25000\t  -1.00000\t   0.25000");
    const std::string script = std::string(c.table).substr(0, std::strlen(c.table) - 4) + ".r";
    EXPECT_TRUE(fs::exists(script));
    EXPECT_NE(rt::contents(UNIT_LISTING).find("  Latent Trait Estimates are written in " +
                                              std::string(c.table)),
              std::string::npos);
  }
  MODELFN = "missing/folder/run.txt";
  rt::open_memory(UNIT_LISTING);
  PLTHETA(std::vector<double>{1.0}, std::vector<double>{1.0}, std::vector<double>{0, 0},
          std::vector<double>{0, 0}, std::vector<int32_t>{0, 1}, 3);
  const std::string text = rt::contents(UNIT_LISTING);
  EXPECT_NE(text.find(" *** ERROR *** THE FILE missing/folder/run_theta.dat"), std::string::npos);
  EXPECT_EQ(text.find("Latent Trait Estimates"), std::string::npos);
}

// The script runs under Rscript from another folder, on non-integer scores,
// in a folder whose name holds a double quote, and draws its plot.
TEST_F(PlthetaTest, ScriptRunsInR) {
  if (std::system("Rscript --version > /dev/null 2>&1") != 0) GTEST_SKIP() << "Rscript absent";
  layout(2, 1, 1, 1);
  DATDES.NNN = 3;
  NTOTAL = 5;
  const fs::path folder = fs::absolute("a \"quoted\" dir");
  fs::create_directories(folder);
  fs::create_directories("elsewhere");
  MODELFN = (folder / "run.txt").string();
  const std::vector<double> R = {3.0, 1.0, 5.0}, E = {2.7, 1.4, 4.6}, TH = {0.3, -1, 1.2, 0, 0, 0},
                            SE = {0.4, 0.5, 0.6, 0, 0, 0};
  const std::vector<int32_t> IC = {0, 0, 0, 0, 0, 1, 2, 3, 1, 2};
  PLTHETA(R, E, TH, SE, IC, 1);
  ASSERT_TRUE(fs::exists(folder / "run_theta.r"));
  const std::string cmd = "cd elsewhere && Rscript --vanilla '" +
                          (folder / "run_theta.r").string() + "' > r.log 2>&1";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << file_text("elsewhere/r.log");
  EXPECT_TRUE(fs::exists(folder / "Rplots.pdf"));
}

}  // namespace
}  // namespace pellam::test
