// Tests of the optimizer-vector transform.
#include "estimation/xtoxd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {
namespace {

class XtoxdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
  }
  void TearDown() override { SetUp(); }
};

TEST_F(XtoxdTest, LatentCorrelationsFromTheFactor) {
  struct Case {
    int32_t D;
    int32_t NGRP;
    std::vector<double> X;  // factor entries, codes 1.. in RPATMX order (2,1), (3,1), (3,2)
    std::vector<double> want;
  };
  const double a = 0.2, b = -0.5, c = 0.7;
  const Case cases[] = {
      {2, 1, {0.2}, {0.2 / std::sqrt(1.04)}},
      {3,
       1,
       {a, b, c},
       {a / std::sqrt(1 + a * a), b / std::sqrt(1 + b * b + c * c),
        (c + a * b) / std::sqrt((1 + a * a) * (1 + b * b + c * c))}},
      {2, 2, {0.2}, {0.2}},  // several groups: copied unchanged
  };
  for (const Case& k : cases) {
    SetUp();
    FACINF.FACTORS = k.D;
    FACINF.VARFORM = 1;
    GRPCOM.NGRP = k.NGRP;
    PARVAL.NFRCE = int32_t(k.X.size());
    auto& R = PATTERN_MATRIX.RPATMX;
    R[0] = -1, R[1] = 1, R[2] = -1;
    if (k.D == 3) R[3] = 2, R[4] = 3, R[5] = -1;
    std::vector<double> XD(k.X.size());
    XTOXD(k.X, XD);
    for (std::size_t i = 0; i < XD.size(); ++i)
      EXPECT_NEAR(XD[i], k.want[i], 1e-15) << "D=" << k.D << " entry " << i + 1;
  }
}

TEST_F(XtoxdTest, CovariancesAreBoundedByTheVariancesNotByOne) {
  // Two dimensions: code 1 the factor entry of (2,1), the variances free
  // (code 2), fixed (FXCE) or 1; the entry is the correlation of the factor
  // times sqrt(V1 V2), beyond 1 where the variances allow.
  struct Case {
    int32_t v1, v2;  // diagonal codes
    std::vector<double> X;
    double want;
  };
  const double r = 3.0 / std::sqrt(10.0);  // L = 3
  const Case cases[] = {
      {-1, -1, {3.0}, r},
      {-1, 2, {3.0, 2.25}, r * 1.5},
      {2, 3, {3.0, 0.25, 9.0}, r * 1.5},
      {-2, -1, {3.0}, r * 2.0},  // FXCE(1) = 4
  };
  for (const Case& k : cases) {
    SetUp();
    FACINF.FACTORS = 2;
    FACINF.VARFORM = -1;
    GRPCOM.NGRP = 1;
    PARVAL.NFRCE = int32_t(k.X.size());
    PARVAL.FXCE[0] = 4.0;
    auto& R = PATTERN_MATRIX.RPATMX;
    R[0] = k.v1, R[1] = 1, R[2] = k.v2;
    std::vector<double> XD(k.X.size());
    XTOXD(k.X, XD);
    EXPECT_NEAR(XD[0], k.want, 1e-15) << k.v1 << " " << k.v2;
    for (std::size_t i = 1; i < XD.size(); ++i) EXPECT_EQ(XD[i], k.X[i]);
  }
}

TEST_F(XtoxdTest, GradedThresholdsAreRunningSums) {
  // Item 1 graded with thresholds in slots 3, 4, 5 (MAXCAT 4); item 2
  // graded with slot 3 fixed at 1 (code -1) and slot 4 free.
  RUNOPT.MAXCAT = 4;
  FACINF.FACTORS = 1;
  DATDES.IVB = 2;
  GRPCOM.NGRP = 1;
  ITEM_CATEGORY_TABLE.JPTYPE[0] = 4;
  ITEM_CATEGORY_TABLE.JPTYPE[1] = 4;
  PATTERN_MATRIX.at(1, 3) = 1, PATTERN_MATRIX.at(1, 4) = 2, PATTERN_MATRIX.at(1, 5) = 3;
  PATTERN_MATRIX.at(1, 7) = 4;  // a slope: copied
  PATTERN_MATRIX.at(2, 3) = -1, PATTERN_MATRIX.at(2, 4) = 5;
  PARVAL.NFRCE = 5;
  const std::vector<double> X = {0.5, 0.3, 0.2, 1.7, 0.4};
  std::vector<double> XD(5);
  XTOXD(X, XD);
  EXPECT_DOUBLE_EQ(XD[0], 0.5);
  EXPECT_DOUBLE_EQ(XD[1], 0.8);
  EXPECT_DOUBLE_EQ(XD[2], 1.0);
  EXPECT_EQ(XD[3], 1.7);
  EXPECT_DOUBLE_EQ(XD[4], 1.4);
}

}  // namespace
}  // namespace pellam
