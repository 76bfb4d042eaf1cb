// Tests of DPINV.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/units.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class DpinvTest : public ::testing::Test {
 protected:
  // DPINV writes its messages to the listing unit, so the unit is held in memory where the tests
  // can read it back.
  void SetUp() override { rt::open_memory(UNIT_LISTING); }
  void TearDown() override { rt::close(UNIT_LISTING); }
};

// The first pivot is 4 and the second 3 - 2 * 2 / 4 = 2, so DET is 8. Each intermediate value is
// an exact binary fraction, which is why the inverse can be compared for equality.
TEST_F(DpinvTest, InvertsTwoByTwo) {
  std::vector<double> a = {4, 2, 3}, w(2);
  double det = 0;
  int32_t ier = -1;
  DPINV(2, a, w, 1e-10, det, ier, 1, "HESSIAN");
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(det, 8.0);
  EXPECT_EQ(a, (std::vector<double>{0.375, -0.25, 0.5}));
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(DpinvTest, FailuresNameTheMatrix) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> a;
    int32_t n, ier;
    const char* listing;
    // Cases that give no count use 7, which prints in the three-column form as "#  7".
    int32_t iter = 7;
  };
  // At order 2 the first pivot passes and the second decides: {1, 1, 1} leaves 1 - 1 = 0, within U
  // of zero, and {1, 2, 1} leaves 1 - 4 = -3. CORRM is padded to eight characters, which accounts
  // for the wide gap in the expected text.
  const Case cases[] = {
      // an iteration count of more than three digits in full
      {{-2}, 1, 2, "\n IN ITERATION #1024,MATRIX CORRM    MAY NOT BE POSITIVE DEFINITE\n\n", 1024},
      {{0}, 1, 1,
       "\n IN ITERATION #1024,MATRIX CORRM    MAY BE SINGULAR.\n"
       " VALUE OF P IN INVERSE ROUTINE IS    0.0000000D+00     U=   0.1000000D-09\n", 1024},
      {{0}, 1, 1,
       "\n IN ITERATION #  7,MATRIX CORRM    MAY BE SINGULAR.\n"
       " VALUE OF P IN INVERSE ROUTINE IS    0.0000000D+00     U=   0.1000000D-09\n"},
      {{-2}, 1, 2, "\n IN ITERATION #  7,MATRIX CORRM    MAY NOT BE POSITIVE DEFINITE\n\n"},
      {{1, 1, 1}, 2, 1,
       "\n IN ITERATION #  7,MATRIX CORRM    MAY BE SINGULAR.\n"
       " VALUE OF P IN INVERSE ROUTINE IS    0.0000000D+00     U=   0.1000000D-09\n"},
      {{1, 2, 1}, 2, 2, "\n IN ITERATION #  7,MATRIX CORRM    MAY NOT BE POSITIVE DEFINITE\n\n"},
      {{1, nan, 1}, 2, 1, ""},  // NaN pivot: no line
      {{nan}, 1, 1, ""},        // also at order 1, never reported as inverted
  };
  for (const auto& c : cases) {
    // The listing is compared as a whole, so each case needs to start with an empty one.
    rt::open_memory(UNIT_LISTING);
    auto a = c.a;
    std::vector<double> w(c.n);
    double det = 0;
    int32_t ier = 0;
    DPINV(c.n, a, w, 1e-10, det, ier, c.iter, "CORRM");
    EXPECT_EQ(ier, c.ier) << c.a[0];
    EXPECT_EQ(rt::contents(UNIT_LISTING), c.listing);
  }
}

}  // namespace
}  // namespace pellam
