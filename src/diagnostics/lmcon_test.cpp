// Tests of the LM test's labels and status codes, and its refusals.
#include "diagnostics/lmcon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "diagnostics/lmcomn.h"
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
}  // namespace pellam
