/*
 * Checks the second derivative PHESSIAN by pairs of slots, from tabulated values through symmetry
 * and cancellation to central differences of PGRAD. Since the last step takes PGRAD as its base,
 * it shows that the two functions agree with each other, while the tabulated values pin the result
 * independently. The fixture's tables and X must be filled before a call, as PHESSIAN resolves the
 * row from them.
 */
#include "model/phessian.h"

#include "model/item_terms.h"
#include "model/model_test_support.h"
#include "model/pgrad.h"

namespace pellam {
namespace {

using namespace test;

class PhessianTest : public ModelTest {};

const int32_t g1[] = {1};

TEST_F(PhessianTest, ReferenceValues) {
  struct Case {
    RefFamily f;
    int32_t cat, s1, s2;
    double want;
  };
  // For the dichotomous item with c = 0.2 and logistic part L = 0.689974, the pair c, b_1 gives L
  // (1 - L) = 0.213910. The pair b_1, a_1 gives 0.8 L (1 - L)(2L - 1) = 0.065020 at trait value 1.
  // The nominal pairs s_2, s_2 and b_2, s_2 coincide because s_2 is multiplied by a trait sum of
  // 1.
  const Case cases[] = {
      {kDich, 1, kB1, kA1, 0.065020}, {kDich, 1, kC, kB1, 0.213910},  //
      {kPC, 1, kA1, kA1, -0.137624},  {kPC, 1, kB1, kB2, -0.020308},  //
      {kRS, 2, kS1, kS1, 0.036115},   {kRS, 2, kB1, kS1, -0.089417},  //
      {kGR, 1, kA1, kA1, -0.038072},  {kGR, 1, kB1, kA1, 0.047365},   //
      {kNR, 2, kS2, kS2, -0.012064},  {kNR, 2, kB2, kS2, -0.012064},
  };
  for (const Case& c : cases) {
    SetUp();
    install_ref(kRefItems[c.f]);
    EXPECT_NEAR(PHESSIAN(1, c.s1, c.s2, X, c.cat, g1), c.want, kSixDecimals)
        << kRefItems[c.f].name << " slots " << c.s1 << ", " << c.s2;
  }
}

TEST_F(PhessianTest, SymmetricAndBalancedOverCategories) {
  for (int32_t f = kDich; f <= kNR; ++f) {
    SetUp();
    install_ref(kRefItems[f]);
    const int32_t K = kRefItems[f].K;
    for (int32_t s = 1; s <= last_slot(); ++s)
      for (int32_t t = 1; t <= last_slot(); ++t) {
        double sum = 0.0;
        for (int32_t cat = 0; cat < K; ++cat) {
          // Exact equality: swapping the two slots may not change even the last bit.
          EXPECT_EQ(PHESSIAN(1, s, t, X, cat, g1), PHESSIAN(1, t, s, X, cat, g1));
          sum += PHESSIAN(1, s, t, X, cat, g1);
        }
        // The probabilities sum to 1 for any slot values, so the second derivatives cancel too.
        EXPECT_NEAR(sum, 0.0, 1e-15) << kRefItems[f].name << " " << s << ", " << t;
      }
  }
}

TEST_F(PhessianTest, SpecialPairs) {
  // Graded middle category with equal boundaries: the slope pair vanishes.
  install_ref(kRefItems[kGR]);
  // The matrix holds a parameter code counted from 1, hence the - 1 to reach X. This needs both
  // boundaries to be free parameters.
  X[std::size_t(PATTERN_MATRIX.at(1, kB1) - 1)] = 0.3;
  X[std::size_t(PATTERN_MATRIX.at(1, kB2) - 1)] = 0.3;
  // With both boundaries at 0.3 the middle probability is the difference of two identical terms, 0
  // for any slope. The mixed boundary pair vanishes because each term contains one boundary only.
  EXPECT_EQ(PHESSIAN(1, kA1, kA1, X, 1, g1), 0.0);
  EXPECT_EQ(PHESSIAN(1, kB1, kB2, X, 1, g1), 0.0);
  // Rating scale: intercept by slope slot is 0.
  SetUp();
  install_ref(kRefItems[kRS]);
  // A rating-scale item does not read its slope slot, so a pair containing it is 0 although b_1
  // does enter.
  EXPECT_EQ(PHESSIAN(1, kB1, kA1, X, 2, g1), 0.0);
  // One-category graded item: nothing.
  SetUp();
  install_ref(kRefItems[kGR]);
  item(1, 4, 1);
  EXPECT_EQ(PHESSIAN(1, kB1, kB1, X, 0, g1), 0.0);
  EXPECT_EQ(PHESSIAN(1, kA1, kA1, X, 0, g1), 0.0);
}

TEST_F(PhessianTest, NominalInTwoDimensionsUsesThePlainSum) {
  layout(3, 2, 1);
  item(1, 5, 3);
  put(1, slot_b(1), 0.2);
  put(1, slot_b(2), -0.3);
  put(1, slot_s(1), 0.5);
  put(1, slot_s(2), 1.5);
  // The nodes add up to T = 0.25 + 0.75 = 1, giving category predictors 0, 0.5 + 0.2 = 0.7 and 1.5
  // - 0.3 = 1.2.
  QUADGR.QNODE[0] = 0.25;
  QUADGR.QNODE[1] = 0.75;
  const int32_t g[] = {1, 2};
  const double two_dims = PHESSIAN(1, slot_s(2), slot_s(1), X, 2, g);
  // The same item in one dimension at theta = T = 1.
  SetUp();
  // The comparison holds only as long as this reference item keeps the same intercepts and
  // category slopes as the item above.
  install_ref(kRefItems[kNR]);
  EXPECT_NEAR(two_dims, PHESSIAN(1, kS2, kS1, X, 2, g1), 1e-15);
}

// PHESSIAN against central differences of PGRAD over a random table.
class PhessianDifferences : public RandomModelTest {};

TEST_F(PhessianDifferences, AgreeWithCentralDifferencesOfTheGradient) {
  for (int32_t D = 1; D <= 3; ++D) {
    build(D, {1, 2, 3, 4, 5});
    for (int trial = 0; trial < 3; ++trial) {
      const std::vector<int32_t> g = random_nodes();
      for (int32_t row = 1; row <= DATDES.IVB; ++row)
        for (int32_t s = 1; s <= last_slot(); ++s)
          for (int32_t t = s; t <= last_slot(); ++t)
            for (int32_t cat = 0; cat < categories(row); ++cat) {
              // Slot s is differentiated by PGRAD and slot t by shifting its element of X, which
              // the lambda reads again at each evaluation.
              const double fd =
                  central_difference([&] { return PGRAD(row, s, X, cat, g); }, X[x_of(row, t)]);
              EXPECT_PRED2(close_rel, PHESSIAN(row, s, t, X, cat, g), fd)
                  << "D " << D << " row " << row << " slots " << s << ", " << t << " cat " << cat;
            }
    }
  }
}

}  // namespace
}  // namespace pellam
