/*
 * Compares the trait-vector functions with the grid functions and then tries inputs the grid
 * cannot supply. The first test turns random node numbers into trait values and expects exact
 * equality, which holds only while both forms share the same arithmetic. The others use traits far
 * from zero and a vector shorter than the number of dimensions.
 */
#include "model/pfuncaq.h"

#include <cmath>
#include <vector>

#include "model/model_test_support.h"
#include "model/pfunc.h"
#include "model/pfuncab.h"
#include "model/pgrad.h"
#include "model/pgradml.h"

namespace pellam {
namespace {

using namespace test;

// At the nodes of a node-number vector the trait-vector forms give bit for
// bit what PFUNC and PGRAD give; PGRADML is PGRADAQ and PFUNCAB is PFUNCAQ.
class TraitVectorForms : public RandomModelTest {};

TEST_F(TraitVectorForms, EqualTheGridFormsBitForBitAtTheNodes) {
  for (int32_t D = 1; D <= 3; ++D) {
    build(D, {1, 2, 3, 4, 5, 14, 6});
    for (int trial = 0; trial < 10; ++trial) {
      const std::vector<int32_t> g = random_nodes();
      std::vector<double> theta;
      // Node numbers count from 1, so node 1 is read from index 0.
      for (int32_t q : g) theta.push_back(QUADGR.QNODE[std::size_t(q - 1)]);
      for (int32_t row = 1; row <= DATDES.IVB; ++row)
        for (int32_t cat = 0; cat < categories(row); ++cat) {
          EXPECT_EQ(PFUNCAQ(row, X, cat, theta), PFUNC(row, X, cat, g));
          EXPECT_EQ(PFUNCAB(row, X, cat, theta), PFUNC(row, X, cat, g));
          for (int32_t s = 1; s <= last_slot(); ++s) {
            EXPECT_EQ(PGRADAQ(row, s, X, cat, theta), PGRAD(row, s, X, cat, g));
            EXPECT_EQ(PGRADML(row, s, X, cat, theta), PGRAD(row, s, X, cat, g));
          }
        }
    }
  }
}

class TraitVectorFormsFar : public ModelTest {};

TEST_F(TraitVectorFormsFar, TraitsFarOutsideTheGridAreUsedAsTheyStand) {
  install_ref(kRefItems[kDich]);
  const std::vector<double> far = {20.0};
  EXPECT_LT(PFUNCAQ(1, X, 0, far), 1e-6);  // no cap: the model's tail
  EXPECT_GT(PFUNCAQ(1, X, 0, far), 0.0);
  // Each category is guarded on its own, so the two are compared within rounding, not exactly.
  EXPECT_NEAR(PFUNCAQ(1, X, 1, far), 1.0 - PFUNCAQ(1, X, 0, far), 4e-16);
  EXPECT_GT(PGRADAQ(1, kA1, X, 1, far), 0.0);  // smooth derivative, not 0
  EXPECT_EQ(PGRADML(1, kB1, X, 1, far), PGRADAQ(1, kB1, X, 1, far));
  // The fixture is set up again so that the second reference item does not build on the first
  // one's state.
  SetUp();
  install_ref(kRefItems[kPC]);
  // The guard holds each category at PROB_TINY or above, even this far out.
  for (int32_t cat = 0; cat < 3; ++cat)
    EXPECT_GE(PFUNCAQ(1, X, cat, std::vector<double>{-20.0}), PROB_TINY);
}

TEST_F(TraitVectorFormsFar, ShortTraitVectorReadsNothingPastIt) {
  layout(3, 2, 1);
  item(1, 2, 3);
  fix(1, slot_a(1), -1);
  fix(1, slot_a(2), -1);
  // The layout has two dimensions but only one trait is given; the missing one has to surface as
  // NaN, not as a plausible probability.
  const std::vector<double> one = {0.5};
  EXPECT_TRUE(std::isnan(PFUNCAQ(1, X, 1, one)));
}

}  // namespace
}  // namespace pellam
