// Tests of DQRDC and DQRSL.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "numerics/dqrdc.h"
#include "numerics/dqrsl.h"

namespace pellam {
namespace {

TEST(DQRDC, PivotingHonoursInitialAndFinalColumns) {
  // 5 x 4; column norms grow with the column index
  const int n = 5, p = 4;
  std::vector<double> x(n * p);
  for (int j = 0; j < p; ++j)
    for (int i = 0; i < n; ++i) x[j * n + i] = (j + 1) * (1.0 + 0.3 * i * (j + 1)) + (i == j);
  const auto x0 = x;
  std::vector<double> qraux(p), work(p);
  std::vector<int32_t> jpvt = {0, 0, -1, 0};  // column 3 final, the rest free
  DQRDC(x, n, n, p, qraux, jpvt, work, 1);
  EXPECT_EQ(jpvt[0], 4);  // the largest free column first
  EXPECT_EQ(jpvt[3], 3);  // the final column stays last
  EXPECT_EQ(jpvt[1] + jpvt[2], 3);
  // |R(1,1)| is the norm of the column brought first
  double nrm = 0;
  for (int i = 0; i < n; ++i) nrm += x0[3 * n + i] * x0[3 * n + i];
  EXPECT_NEAR(std::fabs(x[0]), std::sqrt(nrm), 1e-13);

  std::vector<int32_t> init = {0, 0, 1, 0};  // column 3 initial
  x = x0;
  DQRDC(x, n, n, p, qraux, init, work, 1);
  EXPECT_EQ(init[0], 3);
}

TEST(DQRSL, QApplicationAndLeastSquares) {
  const int n = 6, p = 3;
  std::vector<double> x(n * p), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 1;
    x[n + i] = i;
    x[2 * n + i] = i * i;
    y[i] = 2 - 0.5 * i + 0.25 * i * i + (i % 2 ? 0.1 : -0.1);
  }
  const auto x0 = x;
  std::vector<double> qraux(p), work(p);
  std::vector<int32_t> jpvt(p);
  DQRDC(x, n, n, p, qraux, jpvt, work, 0);
  std::vector<double> qy(n), qty(n), b(p), rsd(n), xb(n);
  int32_t info = -1;
  DQRSL(x, n, n, p, qraux, y, qy, qty, b, rsd, xb, 11111, info);
  EXPECT_EQ(info, 0);
  // Q (Q'y) = y, and the residual is orthogonal to the columns of X
  std::vector<double> back(n), dummy;
  DQRSL(x, n, n, p, qraux, qty, back, dummy, dummy, dummy, dummy, 10000, info);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(back[i], y[i], 1e-14);
    EXPECT_NEAR(rsd[i] + xb[i], y[i], 1e-14);
  }
  for (int j = 0; j < p; ++j) {
    double t = 0;
    for (int i = 0; i < n; ++i) t += x0[j * n + i] * rsd[i];
    EXPECT_NEAR(t, 0.0, 1e-12);
  }
  for (int i = 0; i < n; ++i) {
    double t = 0;
    for (int j = 0; j < p; ++j) t += x0[j * n + i] * b[j];
    EXPECT_NEAR(t, xb[i], 1e-13);
  }
}

TEST(DQRSL, SingleRowPath) {
  struct Case { double x11; int32_t info; double b; };
  const Case cases[] = {{2.0, 0, 1.5}, {0.0, 1, -1.0}};
  for (const auto& c : cases) {
    std::vector<double> x = {c.x11}, qraux = {0}, y = {3}, qy(1), qty(1), b = {-1}, rsd = {9},
                        xb(1);
    int32_t info = -1;
    DQRSL(x, 1, 1, 1, qraux, y, qy, qty, b, rsd, xb, 11111, info);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(qy[0], 3.0);
    EXPECT_EQ(qty[0], 3.0);
    EXPECT_EQ(xb[0], 3.0);
    EXPECT_EQ(b[0], c.b);
    EXPECT_EQ(rsd[0], 0.0);
  }
}

}  // namespace
}  // namespace pellam
