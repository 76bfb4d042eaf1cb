// Tests of the LM test: its labels and status codes, its refusals, the
// pattern scores it is built on, and the table against a score test in R.
#include "diagnostics/lmcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "diagnostics/lmcomn.h"
#include "likelihood/kernel_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class LmconTest : public ::testing::Test {
 protected:
  std::string LABELS;
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    reset_lmcomn();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_option_blocks();
    reset_model_records();
  }
  // Three variables, items 1 and 3 (variables 1 and 3), MAXCAT 2, one
  // dimension, NGRP groups.
  void model(int32_t groups) {
    RUNOPT.MAXCAT = 2;
    FACINF.FACTORS = 1;
    DATDES.IVB = 2;
    GRPCOM.NGRP = groups;
    CTLCOM.NVAR = 3;
    VARCODE.VARCODE[0] = 1;
    VARCODE.VARCODE[1] = 3;
    LABELS.clear();
    for (const char* l : {"ITEM1", "SKIPPED", "ITEM3"})
      LABELS += std::string(l) + std::string(32 - std::string(l).size(), ' ');
  }
  static std::string label(const std::vector<char>& LAB, int32_t code) {
    std::string s(LAB.begin() + (code - 1) * 32, LAB.begin() + code * 32);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  }
};

TEST_F(LmconTest, LabelsAndStatusCodes) {
  model(2);
  // Item 2 (variable 3): group 1 B1 code 1, group 2 C1 code 2, the shared
  // slope code 3 (slot MAXCAT+FACTORS+2 = 5); group 2's mean and SD 4, 5.
  PATTERN_MATRIX.at(2, 3) = 1;
  PATTERN_MATRIX.at(4, 1) = 2;
  PATTERN_MATRIX.at(2, 5) = 3;
  PATTERN_MATRIX.at(4, 5) = 3;
  GRPCOM.MEANCD[1] = 4;
  GRPCOM.SDCD[1] = 5;
  const int32_t n = 6;  // code 6: no item row or group names it
  std::vector<int32_t> INN(n + 1, -1);
  std::vector<char> LAB(std::size_t(n) * 32, 'x');
  CTLCOM.print_level = 6;
  LMLABL(n, INN, LABELS, LAB);
  EXPECT_EQ(INN, (std::vector<int32_t>{50, 50, 20, 50, 50, 20, 30}));
  EXPECT_EQ(label(LAB, 1), "G1_ITEM3_B1");
  EXPECT_EQ(label(LAB, 2), "G2_ITEM3_C1");
  EXPECT_EQ(label(LAB, 3), "G2_ITEM3_A1");
  EXPECT_EQ(label(LAB, 4), "G2_MEAN");
  EXPECT_EQ(label(LAB, 5), "G2_S.D.");
  EXPECT_EQ(label(LAB, 6), "");
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("   THE DIF ANCHOR ITEMS ARE:\n        ITEM   NAME\n"), std::string::npos);
  EXPECT_NE(out.find("           3   ITEM3"), std::string::npos);
  EXPECT_NE(out.find("<LMLABL> inn =  50  50  20  50  50  20  30"), std::string::npos);
  EXPECT_NE(out.find("<LMLABL> LAB =G2_S.D."), std::string::npos);
}

TEST_F(LmconTest, GroupTenPrintsAStarAndLongLabelsAreCut) {
  model(10);
  LABELS.replace(0, 32, std::string(32, 'L'));
  PATTERN_MATRIX.at(19, 3) = 1;  // group 10, item 1
  std::vector<int32_t> INN(2);
  std::vector<char> LAB(32);
  LMLABL(1, INN, LABELS, LAB);
  EXPECT_EQ(label(LAB, 1), "G*_" + std::string(29, 'L'));
}

TEST_F(LmconTest, OneGroupHasNothingToRelease) {
  model(1);
  PARVAL.NFRCE = 2;
  const std::vector<double> X = {0.1, 1.0};
  LMCON(X, LABELS, {}, {}, {});
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n\n   LMTEST TEST FOR DIF NEEDS TWO OR MORE GROUPS: NO CONSTRAINT TO RELEASE\n");
}

}  // namespace

namespace test {
namespace {

using PatternScoresTest = KernelTest;

// The pattern scores add up to the gradient of the whole likelihood, group
// scale included, over the probability table and row by row through the
// covariate likelihood.
TEST_F(PatternScoresTest, AddUpToTheGradientOfTheLikelihood) {
  struct Case {
    const char* what;
    int32_t covariates;
  };
  for (const Case c : {Case{"no covariates", 0}, Case{"an item covariate", 1}}) {
    SCOPED_TRACE(c.what);
    SetUp();
    rows.clear();
    grid(9, 3.0);
    items(1, {12, 2, 4, 12}, 2);
    GRPCOM.MEANCD[1] = param(0.3);
    GRPCOM.SDCD[1] = param(1.2);
    if (c.covariates > 0) {
      COVCOM.NICOVT = 1;
      NCOVT = 1;
      for (int32_t j = 1; j <= DATDES.IVB; ++j) ITEM_CATEGORY_TABLE.at(j, 3) = param(0.4 * U(rng));
    }
    random_rows(30, c.covariates, [&](int32_t) { return U(rng) * 2 - 1; });
    finish({14, 16});
    if (c.covariates == 0) tables();
    std::vector<double> S;
    ASSERT_TRUE(pattern_scores(X, IY, COV, S));
    ASSERT_EQ(S.size(), X.size() * 30);
    std::vector<double> G(X.size(), 0.0);
    for (std::size_t i = 0; i < X.size(); ++i)
      for (std::size_t p = 0; p < 30; ++p) G[i] += S[i * 30 + p];
    expect_gradient(
        G, [&] { return entry_F(); }, 1e-5);
  }
}

// The table at the maximum that R found, within 0.1 %, and 1e-3 away from it
// (a gradient an estimator might leave), within 1 %, against the score test
// in R (tests/gen/diagnostics_lmcon_ref.R): the order of the slopes and both
// chi-squares of every row, the last increments, which are near 0, by their
// cumulative chi-square only.
class LmconReferenceTest : public KernelTest {
 protected:
  std::string LABELS;
  void SetUp() override {
    KernelTest::SetUp();
    reset_lmcomn();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    KernelTest::TearDown();
  }
};

TEST_F(LmconReferenceTest, AgreesWithTheScoreTestInR) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/lmcon_ref.txt");
  ASSERT_TRUE(in.good());
  int32_t J = 0, n1 = 0, n2 = 0;
  in >> J >> n1 >> n2;
  std::vector<std::vector<int32_t>> pats(std::size_t(n1 + n2),
                                         std::vector<int32_t>(std::size_t(J) + 1));
  for (auto& r : pats)
    for (auto& v : r) in >> v;
  std::vector<double> x(std::size_t(2 * J + 2));
  for (auto& v : x) in >> v;
  struct Step {
    int32_t item;
    double chi, inc;
  };
  std::vector<Step> want(std::size_t(J - 1));
  for (auto& w : want) in >> w.item >> w.chi >> w.inc;
  ASSERT_TRUE(in.good());

  for (const double off : {0.0, 1e-3}) {
    SCOPED_TRACE(off);
    SetUp();
    rows = pats;
    grid(15, 4.0);
    layout(2, 1, J, 2);
    CTLCOM.NVAR = J;
    LABELS.clear();
    for (int32_t j = 1; j <= J; ++j) {
      item(j, 12, 2);
      const int32_t cb = put(j, 3, x[std::size_t(J + j - 1)] + off);
      const int32_t ca = put(j, 5, x[std::size_t(j - 1)] - off);
      fix(J + j, 3, cb);
      fix(J + j, 5, ca);
      VARCODE.VARCODE[std::size_t(j - 1)] = j;
      const std::string l = "ITEM" + std::to_string(j);
      LABELS += l + std::string(32 - l.size(), ' ');
    }
    GRPCOM.MEANCD[1] = param(x[std::size_t(2 * J)]);
    GRPCOM.SDCD[1] = param(x[std::size_t(2 * J + 1)]);
    finish({n1, n2});
    GRPCOM.NCASEG[0] = GRPCOM.NCASEG[1] = 500;
    const std::vector<double> X0 = X;
    LMCON(X, LABELS, {}, IY, {});
    EXPECT_EQ(X, X0);
    EXPECT_EQ(PARVAL.NFRCE, int32_t(X.size()));
    std::istringstream out(rt::contents(UNIT_LISTING));
    int32_t n = 0;
    for (std::string line; std::getline(out, line);) {
      if (line.size() < 20 || line.compare(7, 7, "G2_ITEM") != 0) continue;
      std::istringstream f(line);
      int32_t step = 0, par = 0, df = 0;
      std::string label;
      double chi = 0.0, p = 0.0, inc = 0.0;
      f >> step >> label >> par >> chi >> df >> p >> inc;
      ++n;
      ASSERT_LE(n, J - 1) << line;
      const Step& w = want[std::size_t(n - 1)];
      EXPECT_EQ(step, n);
      EXPECT_EQ(df, n);
      const double tol = off == 0.0 ? 1e-3 : 1e-2;
      EXPECT_NEAR(chi, w.chi, tol * w.chi + 6e-4) << line;
      if (n < J - 1) {
        EXPECT_EQ(label, "G2_ITEM" + std::to_string(w.item) + "_A1");
        EXPECT_EQ(par, int32_t(X.size()) + w.item);
        EXPECT_NEAR(inc, w.inc, tol * w.inc + 6e-4) << line;
      }
    }
    EXPECT_EQ(n, J - 1);
  }
}

}  // namespace
}  // namespace test
}  // namespace pellam
