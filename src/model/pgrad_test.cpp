/*
 * Checks the slot derivative PGRAD in two ways: against tabulated values and exact identities on
 * small reference items, and against central differences of the probability on random tables. A
 * test lays out a model in the fixture's shared tables, puts slot values into X, sets quadrature
 * nodes where it needs them, and then calls PGRAD with a row, a slot, a category and node numbers.
 * Layout and items must be in place before the call, because PGRAD resolves the row from those
 * tables.
 */
#include "model/pgrad.h"

#include <cmath>

#include "model/item_terms.h"
#include "model/model_test_support.h"
#include "model/pfunc.h"

namespace pellam {
namespace {

using namespace test;

class PgradTest : public ModelTest {};

// Node numbers count from 1, so this vector selects QUADGR.QNODE[0] in one dimension.
const int32_t g1[] = {1};

TEST_F(PgradTest, ReferenceValues) {
  struct Case {
    RefFamily f;
    int32_t cat, slot;
    double want;
  };
  // The dichotomous row can be checked by hand. With c = 0.2 and a logistic part of 0.689974, the
  // derivative by c is 1 - 0.689974 = 0.310026 and the one by b_1 is -0.8 * 0.689974 * 0.310026 =
  // -0.171128. The intercept is subtracted, hence its sign.
  const Case cases[] = {
      {kDich, 1, kC, 0.310026}, {kDich, 1, kB1, -0.171128}, {kDich, 1, kA1, 0.171128},
      {kPC, 1, kB1, -0.247482}, {kPC, 1, kB2, 0.202335},    {kPC, 1, kA1, -0.157188},
      {kRS, 2, kB1, 0.187208},  {kRS, 2, kB2, -0.238228},   {kRS, 2, kS1, -0.289248},
      {kGR, 1, kB1, -0.149146}, {kGR, 1, kB2, 0.235004},    {kGR, 1, kA1, -0.042929},
      {kNR, 2, kB1, -0.166656}, {kNR, 2, kB2, 0.249415},    {kNR, 2, kS1, -0.166656},
      {kNR, 2, kS2, 0.249415},
  };
  for (const Case& c : cases) {
    // SetUp is run by hand within the loop so that a case does not build on the tables and X left
    // by the one before.
    SetUp();
    install_ref(kRefItems[c.f]);
    EXPECT_NEAR(PGRAD(1, c.slot, X, c.cat, g1), c.want, kSixDecimals)
        << kRefItems[c.f].name << " slot " << c.slot;
  }
}

TEST_F(PgradTest, SlotsOutsideTheFormulaGiveZero) {
  struct Case {
    RefFamily f;
    int32_t slot;
  };
  const Case cases[] = {
      {kDich, 2},   {kDich, kB2},
      {kDich, kS1},  // b_0, an intercept and an s slot a dichotomous item does not read
      {kPC, kC},    {kPC, 2},
      {kPC, kS1},  //
      {kRS, kC},    {kRS, kA1},
      {kRS, kS2},                // slopes do not enter a rating-scale item
      {kGR, kC},    {kGR, kS1},  //
      {kNR, kC},    {kNR, kA1},
      {kNR, 7},  // nor a nominal item; s_0 never
  };
  for (const Case& c : cases) {
    SetUp();
    install_ref(kRefItems[c.f]);
    for (int32_t cat = 0; cat < kRefItems[c.f].K; ++cat)
      EXPECT_EQ(PGRAD(1, c.slot, X, cat, g1), 0.0) << kRefItems[c.f].name << " slot " << c.slot;
  }
  // A graded item's boundary that does not border the category.
  SetUp();
  install_ref(kRefItems[kGR]);
  // Category cat reads slots cat+2 and cat+3. Category 0 therefore has b_1 (slot 3) as its one
  // boundary, and the top category 2 has b_2 (slot 4), so the other boundary must give exactly 0.
  EXPECT_EQ(PGRAD(1, kB2, X, 0, g1), 0.0);
  EXPECT_EQ(PGRAD(1, kB1, X, 2, g1), 0.0);
  // A code without a family.
  item(1, 7, 3);
  EXPECT_EQ(PGRAD(1, kB1, X, 1, g1), 0.0);
}

TEST_F(PgradTest, CategoriesBalance) {
  // Dichotomous: exact opposites; families 2, 3, 5 (and graded): sum zero.
  install_ref(kRefItems[kDich]);
  for (int32_t s : {kC, kB1, kA1}) EXPECT_EQ(PGRAD(1, s, X, 0, g1), -PGRAD(1, s, X, 1, g1));
  for (int32_t f = kPC; f <= kNR; ++f) {
    SetUp();
    install_ref(kRefItems[f]);
    // Category probabilities sum to 1 whatever the slot values, so their derivatives cancel. Slots
    // outside the formula are included and add plain zeros.
    for (int32_t s = 1; s <= last_slot(); ++s) {
      double sum = 0.0;
      for (int32_t cat = 0; cat < 3; ++cat) sum += PGRAD(1, s, X, cat, g1);
      EXPECT_NEAR(sum, 0.0, 1e-15) << kRefItems[f].name << " slot " << s;
    }
  }
}

TEST_F(PgradTest, SteepDichotomousKeepsItsSmoothDerivative) {
  layout(2, 1, 1);
  item(1, 1, 2);
  put(1, 1, 0.2);
  fix(1, slot_b(1), 0);
  fix(1, slot_a(1), -1);
  // With b fixed at 0 and the slope at 1, the predictor equals the node, so e = 2000 and the
  // derivative by b_1 is -0.8 * 2000 / 2001^2, about -0.0004: small, but not to be flattened to 0.
  QUADGR.QNODE[0] = std::log(2000.0);
  ASSERT_LT(PFUNC(1, X, 1, g1), 1.0);
  const double e = std::exp(std::log(2000.0));
  EXPECT_NEAR(PGRAD(1, slot_b(1), X, 1, g1), -0.8 * e / ((e + 1.0) * (e + 1.0)), 1e-18);
  // Far beyond the range of the exponential the derivatives stay finite.
  QUADGR.QNODE[0] = 800.0;
  EXPECT_EQ(PGRAD(1, slot_b(1), X, 1, g1), 0.0);
  EXPECT_EQ(PGRAD(1, 1, X, 1, g1), 0.0);
}

TEST_F(PgradTest, OneCategoryGradedItemHasNoDerivative) {
  install_ref(kRefItems[kGR]);
  // Declares the installed graded item again with K = 1. No boundary is left, so category 0 is
  // certain whatever the slots hold.
  item(1, 4, 1);
  for (int32_t s = 1; s <= last_slot(); ++s) EXPECT_EQ(PGRAD(1, s, X, 0, g1), 0.0) << s;
}

TEST_F(PgradTest, LargeTermsGiveFiniteDerivatives) {
  layout(5, 1, 2);
  QUADGR.QNODE[0] = 4.0;
  item(1, 2, 5);
  // Slope 400 at node 4 gives a predictor of 1600, whose exponential overflows a double. Unscaled
  // sums would become inf / inf, which is NaN.
  put(1, slot_a(1), 400.0);
  for (int32_t k = 1; k <= 4; ++k) put(1, slot_b(k), 0.0);
  item(2, 4, 5);
  put(2, slot_a(1), 400.0);
  for (int32_t k = 1; k <= 4; ++k) put(2, slot_b(k), -1.0 + 0.5 * k);
  for (int32_t row : {1, 2})
    for (int32_t s = 1; s <= last_slot(); ++s)
      for (int32_t cat = 0; cat < 5; ++cat)
        EXPECT_TRUE(std::isfinite(PGRAD(row, s, X, cat, g1))) << row << " " << s;
}

// PGRAD against central differences of the unfloored, uncapped probability,
// over random items of every family, every slot, category and random nodes.
class PgradDifferences : public RandomModelTest {};

TEST_F(PgradDifferences, AgreeWithCentralDifferences) {
  for (int32_t D = 1; D <= 3; ++D) {
    build(D, {1, 2, 3, 4, 5, 12});
    for (int trial = 0; trial < 8; ++trial) {
      const std::vector<int32_t> g = random_nodes();
      // Holds as many traits as the largest D of the loop; raising that bound means enlarging this
      // array.
      double theta[3];
      node_traits(g, D, theta);
      for (int32_t row = 1; row <= DATDES.IVB; ++row)
        for (int32_t s = 1; s <= last_slot(); ++s)
          for (int32_t cat = 0; cat < categories(row); ++cat) {
            // The lambda must read the same X element that is passed for shifting, otherwise the
            // difference would be 0. raw_prob is used because a floor or cap would flatten the
            // difference while PGRAD differentiates the plain formula.
            const double fd =
                central_difference([&] { return raw_prob(row, X, cat, theta); }, X[x_of(row, s)]);
            const double got = PGRAD(row, s, X, cat, g);
            EXPECT_PRED2(close_rel, got, fd)
                << "D " << D << " row " << row << " slot " << s << " cat " << cat;
          }
    }
  }
}

}  // namespace
}  // namespace pellam
