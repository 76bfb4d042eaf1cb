// Tests of INVSQM.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/units.h"
#include "numerics/invsqm.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

TEST(INVSQM, InvertsWithRowExchanges) {
  rt::open_memory(UNIT_LISTING);
  // by columns; the first pivot is in row 3
  const std::vector<double> a0 = {1, 2, 5, 0, 1, 3, 2, 0, 1};
  // INVSQM overwrites its argument, so a0 keeps the matrix for the product check below.
  auto a = a0;
  std::vector<int32_t> ipiv(3);
  // Starting at -1 shows that the 0 checked below was written by the call.
  int32_t ier = -1;
  INVSQM(a, 3, 1e-15, ier, ipiv, 0);
  EXPECT_EQ(ier, 0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      // a0[k * 3 + i] is element (i,k) and a[j * 3 + k] is (k,j), so s is element (i,j) of matrix
      // times inverse.
      for (int k = 0; k < 3; ++k) s += a0[k * 3 + i] * a[j * 3 + k];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  rt::close(UNIT_LISTING);
}

TEST(INVSQM, ZeroColumnIsSingular) {
  // The status must be 1 both times; only the listed message depends on the sign of iter.
  for (int32_t iter : {4, -1}) {
    rt::open_memory(UNIT_LISTING);
    std::vector<double> a = {0, 0, 1, 2};
    std::vector<int32_t> ipiv(2);
    int32_t ier = 0;
    INVSQM(a, 2, 1e-15, ier, ipiv, iter);
    EXPECT_EQ(ier, 1);
    EXPECT_EQ(rt::contents(UNIT_LISTING),
              iter >= 0 ? "\n  IN ITERATION #  4 BETA(  2,  2) MAY BE ASINGULAR MATRIX.\n" : "");
    rt::close(UNIT_LISTING);
  }
}

}  // namespace
}  // namespace pellam
