// Tests of the Wald DIF test's set-up EXTCE and of CWALD, and of LMCON's
// print-level-6 listing on a fitted two-group model.
#include "diagnostics/cwald.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "diagnostics/diagnostics_test_support.h"
#include "diagnostics/lmcomn.h"
#include "diagnostics/lmcon.h"
#include "likelihood/girthessian.h"

namespace pellam::test {
namespace {

class WaldTest : public ScoreTest {
 protected:
  std::string LABELS;
  void SetUp() override {
    ScoreTest::SetUp();
    reset_lmcomn();
    grid(15, 4.0);
  }
  // Items 1 and 2 are variables 1 and 3 (labels ITEM1, ITEM3), MAXCAT 2,
  // one trait, NGRP groups.
  void items(int32_t groups) {
    layout(2, 1, 2, groups);
    item(1, 1, 2);
    item(2, 1, 2);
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

// Two groups: item 1 (an anchor) and item 2 share their intercepts and
// slopes, group 2 has a guessing code of its own and a free mean and SD.
TEST_F(WaldTest, ExtceExpandsLabelsAndHoldsAnchors) {
  items(2);
  for (int32_t g = 0; g < 2; ++g) {
    fix(1 + 2 * g, 3, 1);
    fix(1 + 2 * g, 5, 2);
    fix(2 + 2 * g, 3, 3);
    fix(2 + 2 * g, 5, 4);
  }
  fix(4, 1, 5);
  GRPCOM.MEANCD[1] = 6;
  GRPCOM.SDCD[1] = 7;
  DIFANC.ANCHOR[0] = 1;
  DIFANC.ANCHOR[2] = -1;
  const std::vector<int32_t> NPG = {4, 7};
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
  std::vector<double> XG(11, -7.0);
  std::vector<int32_t> INN(12, 0);
  std::vector<char> LAB(11 * 32, 'x');
  int32_t P = 0;
  PARVAL.NFRCE = 7;
  EXTCE(P, x, XG, INN, NPG, LABELS, LAB);
  EXPECT_EQ(P, 11);
  EXPECT_EQ(PARVAL.NFRCE, 7);
  EXPECT_EQ(XG, (std::vector<double>{1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7}));
  EXPECT_EQ(INN, (std::vector<int32_t>{50, 50, 20, 20, 50, 50, 20, 20, 20, 20, 20, 30}));
  const std::vector<std::string> want = {"G1_ITEM1_B1", "G1_ITEM1_A1", "G1_ITEM3_B1", "G1_ITEM3_A1",
                                         "G2_ITEM1_B1", "G2_ITEM1_A1", "G2_ITEM3_B1", "G2_ITEM3_A1",
                                         "G2_ITEM3_C1", "G2_MEAN",     "G2_S.D."};
  for (int32_t c = 1; c <= 11; ++c) EXPECT_EQ(label(LAB, c), want[std::size_t(c - 1)]) << c;
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n   THE DIF ANCHOR ITEMS ARE:\n        ITEM   NAME\n           1   ITEM1" +
                std::string(27, ' ') + "\n");
}

// Three groups of unequal counts: each block starts after the earlier ones
// (not at (g-1) NPG(1)), nothing is written past its own block or past P;
// group 10 prints "*"; arrays too short leave everything as it was.
TEST_F(WaldTest, ExtceBlocksNeverOverlap) {
  items(3);
  fix(5, 5, 9);  // group 3's slope of item 1: position 7 + 9, past P
  const std::vector<int32_t> NPG = {2, 5, 3};
  const std::vector<double> x = {1, 2, 3, 4, 5};
  std::vector<double> XG(10, -7.0);
  std::vector<int32_t> INN(11, 0);
  std::vector<char> LAB(10 * 32, 'x');
  int32_t P = 0;
  EXTCE(P, x, XG, INN, NPG, LABELS, LAB);
  EXPECT_EQ(P, 10);
  EXPECT_EQ(XG, (std::vector<double>{1, 2, 1, 2, 3, 4, 5, 1, 2, -7}));
  EXPECT_EQ(std::string(LAB.begin(), LAB.end()), std::string(320, ' '));

  std::vector<double> shortXG(9, -7.0);
  rt::open_memory(UNIT_LISTING);
  EXTCE(P, x, shortXG, INN, NPG, LABELS, LAB);
  EXPECT_EQ(P, 10);
  EXPECT_EQ(shortXG, std::vector<double>(9, -7.0));
  EXPECT_NE(rt::contents(UNIT_LISTING).find("NO ROOM FOR THE      10 EXPANDED PARAMETERS"),
            std::string::npos);

  items(10);
  fix(19, 3, 1);  // group 10, item 1
  const std::vector<int32_t> ten(10, 1);
  LAB.assign(10 * 32, 'x');
  EXTCE(P, x, XG, INN, ten, LABELS, LAB);
  EXPECT_EQ(label(LAB, 10), "G*_ITEM1_B1");
}

// A fitted two-group 2PL with shared item parameters and a free mean in
// group 2.
class FittedGroupsTest : public WaldTest {
 protected:
  void SetUp() override {
    WaldTest::SetUp();
    items(2);
    const double b[2] = {-0.3, 0.4}, a[2] = {1.1, 0.8};
    for (int32_t j = 1; j <= 2; ++j) {
      const int32_t cb = put(j, 3, b[j - 1]), ca = put(j, 5, a[j - 1]);
      fix(j, 1, 0);
      fix(j + 2, 1, 0);
      fix(j + 2, 3, cb);
      fix(j + 2, 5, ca);
    }
    GRPCOM.SDCD[0] = -1;
    GRPCOM.MEANCD[1] = put(3, 30, 0.3);  // slot 30 is read by nothing
    PATTERN_MATRIX.at(3, 30) = 0;
    GRPCOM.SDCD[1] = -1;
    rows = {{0, 0, 30}, {1, 0, 25}, {0, 1, 20}, {1, 1, 35},
            {0, 0, 20}, {1, 0, 30}, {0, 1, 15}, {1, 1, 45}};
    finish({4, 4});
    GRPCOM.NCASEG[0] = 110;
    GRPCOM.NCASEG[1] = 110;
    NTOTAL = 220;
  }
};

// The five fitted parameters are held; the released slopes are rows 6 and
// 7. Two items answered in four patterns per group cannot carry both
// released slopes besides the fitted parameters: one enters, the other has
// no information left.
TEST_F(FittedGroupsTest, LmconListsTheMatricesAtPrintLevelSix) {
  CTLCOM.print_level = 6;
  LMCON(X, LABELS, {}, IY, {});
  const std::string out = rt::contents(UNIT_LISTING);
  for (const char* line :
       {" TESTING INVERSION OF H MATRIX\n", " AFTER INVERSION\n",
        "   LMTEST TEST FOR DIF (TO RELEASE EQUALITY CONSTRAINTS)\n",
        " HESSIAN MATRIX AFTER STEP\n", "<LMCON INN =  50  50  50  50  50  20 -20  30\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << out;
  EXPECT_EQ(out.find("MAY BE SINGULAR"), std::string::npos);
  EXPECT_EQ(LMCOMN.LMNPAR, 0);
  EXPECT_EQ(LMCOMN.LMDFC, 0);
}

// A free parameter that the likelihood does not read leaves a zero row in
// the information matrix: the inversion fails, a counted error says so
// and no table follows.
TEST_F(FittedGroupsTest, LmconWithoutAnInverseWritesNoTable) {
  X.push_back(0.0);
  PARVAL.NFRCE = int32_t(X.size());
  const int32_t errors = RUNOPT.ERRCODE;
  LMCON(X, LABELS, {}, IY, {});
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find(" *** ERROR *** LMTEST TEST FOR DIF: THE INFORMATION MATRIX COULD NOT BE "
                     "INVERTED; NO TABLE.\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(RUNOPT.ERRCODE, errors + 1);
  EXPECT_EQ(out.find("CUMULATIVE MULTIVARIATE"), std::string::npos);
  EXPECT_EQ(out.find("THE DIF ANCHOR ITEMS ARE"), std::string::npos);
}

// The Wald test drops the smallest increment first and stops before a
// parameter whose one-degree probability falls below 0.05.
TEST_F(FittedGroupsTest, CwaldDropsUntilTheLevel) {
  const int32_t n = 5;
  std::vector<double> H(25), x = X;
  GIRTNUMHESSIAN(n, x, H, IY, {});
  const std::vector<int32_t> NPG = {4, 5};
  const int32_t P = 9;
  // Increments N g^2 / h: 0.001 for position 2 (group 1's first slope),
  // 50 for every other position.
  std::vector<double> G(P);
  for (int32_t i = 1; i <= P; ++i) {
    const int32_t m = i <= 4 ? i : i - 4;
    const double h = H[std::size_t((m - 1) * n + m - 1)];
    G[std::size_t(i - 1)] = std::sqrt(h * (i == 2 ? 0.001 : 50.0) / 220.0);
  }
  std::vector<double> A((P + 2) * (P + 3) / 2, 9.0), XG(P), DX(P + 2), D(P + 2), E(P + 2), W(P + 2);
  std::vector<int32_t> INN(P + 1), MASK(P), IOFF(P + 1);
  std::vector<float> BL(P), BU(P);
  std::vector<char> PLAB(P * 32);
  CWALD(A, X, XG, INN, LABELS, PLAB, H, NPG, n, MASK, BL, BU, IOFF, G, DX, D, E, W, IY, {});
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("\n\n   WALD TEST FOR DIF (TO DROP EQUALITY CONSTRAINTS)\n"),
            std::string::npos);
  EXPECT_NE(out.find("\n    1   G1_ITEM1_A1       0.001      1      0.975             0.001       "
                     "0.975\n<CWALD> INN =  20 -20  20  20  20  20\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("NONE OF THE FREE PARAMETERS"), std::string::npos);
  EXPECT_EQ(MASK, std::vector<int32_t>(P, 2000));
  EXPECT_EQ(BL[0], -1.0e30f);
  EXPECT_EQ(BU[8], 1.0e30f);
  EXPECT_EQ(IOFF[9], 45);
  EXPECT_EQ(LMCOMN.LMN, 220.0f);
  EXPECT_EQ(LMCOMN.LMNPAR, 0);
  EXPECT_EQ(LMCOMN.LMDFB, 0);
  EXPECT_EQ(LMCOMN.LMDFC, 0);

  // Arrays too short for the expansion: a listing line and nothing else.
  rt::open_memory(UNIT_LISTING);
  std::vector<double> small(10, 9.0);
  CWALD(small, X, XG, INN, LABELS, PLAB, H, NPG, n, MASK, BL, BU, IOFF, G, DX, D, E, W, IY, {});
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** NO ROOM FOR THE       9 EXPANDED PARAMETERS OF THE WALD TEST\n");
  EXPECT_EQ(small, std::vector<double>(10, 9.0));
}

}  // namespace
}  // namespace pellam::test
