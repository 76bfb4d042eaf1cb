#include "numerics/dlgama.h"

#include <gtest/gtest.h>

#include <cmath>

#include "numerics/distributions_ref_test.h"

namespace pellam {
namespace {

constexpr double kRel = 1e-14;

TEST(Dlgama, PinnedValuesAndRange) {
  EXPECT_EQ(DLGAMA(1.0), 0.0);
  EXPECT_EQ(DLGAMA(2.0), 0.0);
  for (double x : {0.0, -1.0, -0.5, 1e74}) EXPECT_EQ(DLGAMA(x), 7.23e75) << x;
  EXPECT_EQ(DLGAMA(1e-17), -std::log(1e-17));  // at or below machine epsilon
}

TEST(Dlgama, AgreesWithR) {
  const auto rows = testref::distribution_rows("lgamma");
  ASSERT_FALSE(rows.empty());
  for (const auto& r : rows) {
    const double x = r.args[0];
    const double got = DLGAMA(x);
    // Near the zeros at 1 and 2 the absolute error is what counts.
    EXPECT_NEAR(got, r.value, kRel * std::max(1.0, std::fabs(r.value))) << x;
  }
}

}  // namespace
}  // namespace pellam
