/*
 * Checks PFUNCAB against probabilities worked out by hand and GETALPHAAB against a full expected
 * matrix. Each test lays out a small model, gives slots a code with fix or a value with put, then
 * evaluates at the fixture's X. Slope slots start after MAXCAT + 2, so the layout comes before
 * slots are addressed.
 */
#include "model/pfuncab.h"

#include <cmath>
#include <vector>

#include "model/model_test_support.h"

namespace pellam {
namespace {

using namespace test;

class PfuncabTest : public ModelTest {};

TEST_F(PfuncabTest, TwoDimensionalDichotomous) {
  layout(2, 2, 1);
  item(1, 1, 2);
  fix(1, 1, 0);
  fix(1, slot_b(1), 0);
  fix(1, slot_a(1), -1);
  // Code -1 fixes the first slope at 1, so z = 1 * 1.0 + 0.5 * 2.0 = 2, and e^2 / (e^2 + 1) is
  // about 0.8808.
  put(1, slot_a(2), 0.5);
  const std::vector<double> theta = {1.0, 2.0};
  const double e = std::exp(2.0);
  EXPECT_DOUBLE_EQ(PFUNCAB(1, X, 1, theta), e / (e + 1.0));
  EXPECT_NEAR(PFUNCAB(1, X, 1, theta), 0.8808, 1e-4);
  EXPECT_NEAR(PFUNCAB(1, X, 0, theta), 0.1192, 1e-4);
  // A category above the top one gives the top category's probability.
  EXPECT_EQ(PFUNCAB(1, X, 5, theta), PFUNCAB(1, X, 1, theta));
  const std::vector<double> high = {6.0, 2.0};  // z - b_1 = 7: no cap
  EXPECT_NEAR(PFUNCAB(1, X, 1, high), 1.0 - 1.0 / (1.0 + std::exp(7.0)), 1e-16);
  // This tail is about 0.00091; the tolerance is too tight for a value formed as one minus the
  // other category.
  EXPECT_NEAR(PFUNCAB(1, X, 0, high), 1.0 / (1.0 + std::exp(7.0)), 1e-19);
}

TEST_F(PfuncabTest, PlainSumFamiliesSeeOnlyTheSum) {
  layout(3, 2, 2);
  item(1, 3, 3);
  put(1, slot_b(1), -0.5);
  put(1, slot_b(2), 0.5);
  put(1, slot_s(1), 0.2);
  item(2, 5, 3);
  put(2, slot_b(1), 0.2);
  put(2, slot_b(2), -0.3);
  put(2, slot_s(1), 0.5);
  put(2, slot_s(2), 1.5);
  // Both vectors sum to 1, which is all these two families take from them.
  const std::vector<double> a = {0.5, 0.5}, b = {1.0, 0.0};
  for (int32_t row : {1, 2})
    for (int32_t cat = 0; cat < 3; ++cat)
      EXPECT_DOUBLE_EQ(PFUNCAB(row, X, cat, a), PFUNCAB(row, X, cat, b));
}

TEST_F(PfuncabTest, SlopeMatrixOfTwoGroups) {
  // Items: 2P, Rasch-like dichotomous variant, rating scale, continuous.
  layout(3, 2, 4, 2);
  item(1, 12, 2);
  item(2, 4, 3);
  item(3, 3, 3);
  item(4, 7, 22);
  put(1, slot_a(1), 1.1);
  put(1, slot_a(2), 0.4);
  fix(2, slot_a(1), -1);
  fix(2, slot_a(2), 0);
  put(5, slot_a(1), 1.7);  // group 2's own slope of item 1
  put(5, slot_a(2), 0.9);
  put(6, slot_a(1), 2.5);
  put(7, slot_a(1), 9.0);  // a rating-scale row's slope slot is not read
  // The filler -7 matches no expected entry, so one left unwritten would show.
  std::vector<double> slopes(8 * 2, -7.0);
  GETALPHAAB(slopes, X);
  const double want[8][2] = {{1.1, 0.4}, {1.0, 0.0}, {1.0, 1.0}, {1.0, 1.0},
                             {1.7, 0.9}, {2.5, 0.0}, {1.0, 1.0}, {1.0, 1.0}};
  for (int32_t row = 1; row <= 8; ++row)
    for (int32_t d = 1; d <= 2; ++d)
      EXPECT_EQ(slopes[std::size_t((d - 1) * 8 + row - 1)], want[row - 1][d - 1])
          << row << " " << d;
  // A matrix too small for the rows gets no entry past its end.
  std::vector<double> small(5, -7.0);
  // Five entries hold only rows 1 to 5 of column 1, so index 4 is item 1 of group 2.
  GETALPHAAB(small, X);
  EXPECT_EQ(small[0], 1.1);
  EXPECT_EQ(small[4], 1.7);
}

TEST_F(PfuncabTest, ContinuousItemGetsTheGuard) {
  layout(3, 1, 1);
  item(1, 7, 22);
  for (int32_t cat = 0; cat < 3; ++cat)
    EXPECT_EQ(PFUNCAB(1, X, cat, std::vector<double>{0.0}), PROB_TINY);
}

}  // namespace
}  // namespace pellam
