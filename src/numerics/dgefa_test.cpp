// Tests of DGEFA and DGESL.
#include <gtest/gtest.h>

#include <vector>

#include "numerics/dgefa.h"
#include "numerics/dgesl.h"

namespace pellam {
namespace {

TEST(DGEFA, SolvesBothSystems) {
  // Both elimination steps must interchange rows: the pivots are 2 from row 2, then 2.5 from row
  // 3, so IPVT becomes 2, 3, 3.
  const std::vector<double> a0 = {0, 2, 1, 1, 1, 3, 2, 4, 1};  // by columns, zero (1,1)
  const std::vector<double> x = {1, -2, 3};
  for (int32_t job : {0, 1}) {
    // DGEFA overwrites its matrix, and a0 is still needed to build b.
    auto a = a0;
    std::vector<int32_t> ipvt(3);
    int32_t info = -1;
    DGEFA(a, 3, 3, ipvt, info);
    EXPECT_EQ(info, 0);
    EXPECT_EQ(ipvt[2], 3);
    std::vector<double> b(3, 0.0);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) b[i] += (job == 0 ? a0[j * 3 + i] : a0[i * 3 + j]) * x[j];
    DGESL(a, 3, 3, ipvt, b, job);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[i], x[i], 1e-14) << job;
  }
}

TEST(DGEFA, ZeroPivotReported) {
  // Row 2 is the first pivot row; the remainder is 2 - 0.5 * 4 = 0, so INFO is 2.
  std::vector<double> a = {1, 2, 2, 4};
  std::vector<int32_t> ipvt(2);
  int32_t info = -1;
  DGEFA(a, 2, 2, ipvt, info);
  EXPECT_EQ(info, 2);
}

}  // namespace
}  // namespace pellam
