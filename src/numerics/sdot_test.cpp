// Tests of the program's own dot product SDOT.
#include <gtest/gtest.h>

#include <vector>

#include "numerics/sdot.h"

namespace pellam {
namespace {

TEST(SDOT, ReferenceOrderAndIncrements) {
  const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7};
  const std::vector<double> y = {7, 6, 5, 4, 3, 2, 1};
  EXPECT_EQ(SDOT(7, x, 1, y, 1), 84.0);
  EXPECT_EQ(SDOT(0, x, 1, y, 1), 0.0);
  EXPECT_EQ(SDOT(-3, x, 1, y, 1), 0.0);
  EXPECT_EQ(SDOT(3, x, 2, y, 1), 1 * 7 + 3 * 6 + 5 * 5);
  // negative increment: x stepped from element (1-N)*INCX + 1 = 5 backwards
  EXPECT_EQ(SDOT(3, x, -2, y, 1), 5 * 7 + 3 * 6 + 1 * 5);
  // the sum runs in the written order: each 1 is lost against 1e16, where a
  // reordered or blocked sum would keep some of them
  const std::vector<double> a = {1e16, 1, 1, 1, 1, 1, -1e16};
  const std::vector<double> ones(7, 1.0);
  EXPECT_EQ(SDOT(7, a, 1, ones, 1), 0.0);
}

}  // namespace
}  // namespace pellam
