// Tests of MOVFAC: the slopes of a fitted model read through the PATTERN
// MATRIX codes, their conversion to loadings and the two listings.
#include "factor/movfac.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/model_records.h"
#include "factor/factor_fixture_test.h"

namespace pellam {
namespace {

// MOVFAC takes its dimensions, codes and fixed values from global records, so each test starts by
// resetting them. With MAXCAT = 2 the slope code of dimension k sits in slot 4 + k.
class Movfac : public ::testing::Test {
 protected:
  void SetUp() override {
    testref::fresh_records();
    reset_model_records();
    PARVAL = Parval{};
    RUNOPT.MAXCAT = 2;
  }
};

TEST_F(Movfac, CodesSlopesAndLoadings) {
  DATDES.IVB = 3;
  FACINF.FACTORS = 2;
  // These codes reach every branch of the lookup: 1, 2 and 3 read X, -1 means 1.0, 0 means 0.0,
  // and -3 reads fixed value 2.
  const int codes[3][2] = {{1, -1}, {0, -3}, {2, 3}};
  for (int i = 1; i <= 3; ++i)
    for (int k = 1; k <= 2; ++k) PATTERN_MATRIX.at(i, 4 + k) = codes[i - 1][k - 1];
  PARVAL.FXCE[1] = 0.8;  // fixed value 2
  const std::vector<double> X = {1.2, 0.5, -0.9};
  testref::Labels labels(6);
  // Numbers that differ from the row positions 1 to 3 show that labels are picked by item number.
  const std::vector<int32_t> itemno = {4, 5, 6};
  // The filler 9.0 would expose an entry left unwritten, even where the expected loading is 0.
  std::vector<double> L(6, 9.0);
  MOVFAC(X, L, itemno, labels.text);
  const double slopes[3][2] = {{1.2, 1.0}, {0.0, 0.8}, {0.5, -0.9}};
  const double g = double(1.7f);
  for (int i = 0; i < 3; ++i) {
    const double t = std::pow(slopes[i][0] / g, 2) + std::pow(slopes[i][1] / g, 2);
    for (int k = 0; k < 2; ++k)
      EXPECT_NEAR(L[k * 3 + i], slopes[i][k] / g / std::sqrt(1 + t), 1e-15);
  }
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n ITEM DISCRIMINATION PARAMETERS\n               FACTOR\n"
            "                    1       2\n"
            "   4 V4         1.200   1.000\n"
            "   5 V5         0.000   0.800\n"
            "   6 V6         0.500  -0.900\n"
            "\n UNROTATED FACTOR LOADINGS\n               FACTOR\n"
            "                    1       2\n"
            "   4 V4         0.520   0.433\n"
            "   5 V5         0.000   0.426\n"
            "   6 V6         0.252  -0.453\n");
}

TEST_F(Movfac, OneDimensionAndMoreThanTenFactors) {
  DATDES.IVB = 1;
  FACINF.FACTORS = 1;
  PATTERN_MATRIX.at(1, 5) = 1;
  testref::Labels labels(1);
  std::vector<double> L(1);
  MOVFAC(std::vector<double>{1.7}, L, labels.itemno, labels.text);
  // A slope of 1.7 divided by the slightly larger single-precision g is just under 1, so the
  // loading falls just short of 1/sqrt(2) = 0.70710678.
  EXPECT_NEAR(L[0], 0.707106771269642, 1e-15);

  // Twelve dimensions: the eleventh and twelfth continue on a line of
  // their own.
  rt::open_memory(UNIT_LISTING);
  FACINF.FACTORS = 12;
  for (int k = 1; k <= 12; ++k) PATTERN_MATRIX.at(1, 4 + k) = k;
  std::vector<double> X(12, 0.0), L12(12);
  // Only dimensions 11 and 12 get nonzero slopes, so their values identify the continuation line.
  X[10] = 1.0;
  X[11] = -2.0;
  MOVFAC(X, L12, labels.itemno, labels.text);
  const std::string out = rt::contents(UNIT_LISTING);
  // The leading newline in both patterns proves that the line starts there: 13 blanks, then fields
  // eight wide.
  EXPECT_NE(out.find("\n                   11      12\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\n                1.000  -2.000\n"), std::string::npos) << out;
  // A loading array too short for the items and factors: nothing is done.
  rt::open_memory(UNIT_LISTING);
  // One item with twelve factors needs 12 entries; 11 is the nearest size that must be refused,
  // with the listing and the array both left untouched.
  std::vector<double> short_load(11, 5.0);
  MOVFAC(X, short_load, labels.itemno, labels.text);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(short_load, std::vector<double>(11, 5.0));
}

}  // namespace
}  // namespace pellam
