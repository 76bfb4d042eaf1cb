// Tests of the triangular solver and of the module's own vector routines.
#include "optim/dtrsl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "optim/blas_l.h"

namespace pellam {
namespace {

TEST(DTRSL, FourJobsAndAZeroDiagonal) {
  // By columns, leading dimension 3: lower part of T = [[2,0,0],[1,4,0],[3,5,8]],
  // upper part of T' (the same numbers mirrored).
  const std::vector<double> lower = {2, 1, 3, 0, 4, 5, 0, 0, 8};
  const std::vector<double> upper = {2, 0, 0, 1, 4, 0, 3, 5, 8};
  const std::vector<double> x = {1, -2, 0.5};
  struct Case {
    const std::vector<double>* t;
    int32_t job;
    std::vector<double> b;  // T x, T' x, ... for the x above
  };
  const Case kCases[] = {
      {&lower, 0, {2, -7, -3}},      // T x = b, T lower
      {&upper, 1, {1.5, -5.5, 4}},   // T x = b, T upper
      {&lower, 10, {1.5, -5.5, 4}},  // T' x = b, T lower
      {&upper, 11, {2, -7, -3}},     // T' x = b, T upper
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.job);
    std::vector<double> b = c.b;
    int32_t info = -1;
    DTRSL(*c.t, 3, 3, b, c.job, info);
    EXPECT_EQ(info, 0);
    for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(b[i], x[i]);
  }
  std::vector<double> t = upper, b = {1, 2, 3};
  t[4] = 0.0;
  int32_t info = 0;
  DTRSL(t, 3, 3, b, 11, info);
  EXPECT_EQ(info, 2);
  EXPECT_EQ(b, (std::vector<double>{1, 2, 3}));
}

TEST(BLAS_L, StridedKernels) {
  std::vector<double> x = {3, 0, -4, 0};
  EXPECT_EQ(DNRM2_L(2, x, 2), 5.0);
  EXPECT_EQ(DNRM2_L(2, std::vector<double>{1e200, 1e200}, 1), 1e200 * std::sqrt(2.0));
  EXPECT_EQ(DDOT_L(2, x, 2, std::vector<double>{1, 2}, 1), -5.0);
  std::vector<double> y = {1, 1, 1};
  DAXPY_L(2, 2.0, x, 2, y, 1);
  EXPECT_EQ(y, (std::vector<double>{7, -7, 1}));
  DCOPY_L(2, x, 2, y, -1);  // negative stride: filled from the end
  EXPECT_EQ(y, (std::vector<double>{-4, 3, 1}));
  DSCAL_L(2, 0.5, y, 2);
  EXPECT_EQ(y, (std::vector<double>{-2, 3, 0.5}));
}

}  // namespace
}  // namespace pellam
