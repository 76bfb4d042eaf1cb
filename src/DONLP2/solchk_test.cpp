// Tests of the derivatives of the legacy objective.
#include "DONLP2/solchk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "DONLP2/o8_test_support.h"

namespace pellam {
namespace {

// f = a.x + x' Q x / 2 over three variables, gradient analytic.
struct QuadraticProblem : O8Problem {
  static constexpr double a[3] = {1.5, -2.0, 0.25};
  static constexpr double Q[3][3] = {{4.0, 1.0, 0.0}, {1.0, 3.0, -0.5}, {0.0, -0.5, 2.0}};
  int calls = 0;
  void EF(Vec1 X, double& FX) override {
    ++calls;
    O8.NFEVAL += 1;
    FX = 0.0;
    for (int i = 0; i < 3; ++i) {
      FX += a[i] * X(i + 1);
      for (int j = 0; j < 3; ++j) FX += 0.5 * X(i + 1) * Q[i][j] * X(j + 1);
    }
  }
  void EGRADF(Vec1 X, Vec1 G) override {
    O8.NGFEVAL += 1;
    for (int i = 0; i < 3; ++i) {
      G(i + 1) = a[i];
      for (int j = 0; j < 3; ++j) G(i + 1) += Q[i][j] * X(j + 1);
    }
  }
  void EH(int32_t, Vec1, double&) override {}
  void EGRADH(int32_t, Vec1, Vec1) override {}
  void EG(int32_t, Vec1, double&) override {}
  void EGRADG(int32_t, Vec1, Vec1) override {}
};

class SolchkTest : public O8Test {
 protected:
  QuadraticProblem p;
  void SetUp() override {
    O8Test::SetUp();
    O8.problem = &p;
    O8.N = 3;
  }
  void TearDown() override {
    O8.problem = nullptr;
    O8Test::TearDown();
  }
};

TEST_F(SolchkTest, DifferencesOfTheObjective) {
  const std::vector<double> X = {0.3, -0.7, 1.1};
  std::vector<double> G(3), H(9), HA(9);
  UNUM_GRADIENT(X, G);
  for (int i = 0; i < 3; ++i) {
    double want = QuadraticProblem::a[i];
    for (int j = 0; j < 3; ++j) want += QuadraticProblem::Q[i][j] * X[std::size_t(j)];
    EXPECT_NEAR(G[std::size_t(i)], want, 1e-6) << i;
  }
  EXPECT_EQ(p.calls, 4);
  p.calls = 0;
  GETHESSIAN(X, H);
  EXPECT_EQ(p.calls, 16);  // (N + 1)^2
  GETHESSIAN_A(X, HA);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      EXPECT_NEAR(HA[std::size_t(j * 3 + i)], QuadraticProblem::Q[i][j], 1e-4) << i << j;
  // Nested differences of step 1.0E-8 carry a rounding error of the order of
  // the function itself: column j is exactly the difference of the
  // difference gradients.
  std::vector<double> G0(3), G1(3), W = X;
  UNUM_GRADIENT(W, G0);
  W[1] += 1.0e-8;
  UNUM_GRADIENT(W, G1);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(H[3 + i], (G1[i] - G0[i]) / 1.0e-8) << i;
  EXPECT_EQ(X, (std::vector<double>{0.3, -0.7, 1.1}));
}

TEST_F(SolchkTest, RaschInformationOfOneRecord) {
  // One item, one record answered correctly: H = -L''/L + (L'/L)^2 with the
  // derivatives of L = sum_q w_q P_q by B.
  O8.N = 1;
  RUNOPT.NQUAD = 3;
  const double node[3] = {-1.0, 0.0, 1.5}, wgt[3] = {0.3, 0.5, 0.2};
  for (int q = 0; q < 3; ++q) {
    QUADGR.QNODE[std::size_t(q)] = node[q];
    QUADGR.QWGT[std::size_t(q)] = wgt[q];
  }
  DATDES.IVB = 1;
  rt::open_memory(15);
  rt::write_list(15, {int32_t(1)});
  const double B = 0.4;
  double L = 0, L1 = 0, L2 = 0;
  for (int q = 0; q < 3; ++q) {
    const double P = 1.0 / (1.0 + std::exp(-(node[q] - B)));
    L += wgt[q] * P;
    L1 += wgt[q] * -P * (1 - P);
    L2 += wgt[q] * P * (1 - P) * (1 - 2 * P);
  }
  std::vector<double> Bv = {B}, H(1);
  const int32_t grads = O8.NGFEVAL;
  EHESSIANF(Bv, H);
  EXPECT_NEAR(H[0], -L2 / L + (L1 / L) * (L1 / L), 1e-14);
  EXPECT_EQ(O8.NGFEVAL, grads + 1);
  rt::close(15);
}

}  // namespace
}  // namespace pellam
