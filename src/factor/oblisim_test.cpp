// Tests of the oblisim and primary product rotations: their gradients
// against central differences, the pattern they give through FTPCD, one
// factor, and the dispatched runs.
#include "factor/oblisim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "factor/facrot.h"
#include "factor/rotation_test_support.h"
#include "numerics/invsym.h"
#include "numerics/packsym.h"

namespace pellam {
namespace {

using testref::Mat;

// The table is loaded on the first call and kept in a static, so the returned reference stays
// valid for the whole run.
const Mat& harman8() {
  static const auto t = testref::load_table("rotation_ref.txt");
  return t.at("harman8.A");
}

// log(det K / prod K_kk), K = B2' B2, B2 the squared elements of A T.
double log_ratio(const std::vector<double>& A, const std::vector<double>& T, int n, int m) {
  std::vector<double> B(n * m), V(m), K(m * m, 0.0);
  OBLX1(A, T, B, V, K, n, m);
  // OBLX1 fills only the upper triangle, while the elimination below needs both halves.
  for (int c = 0; c < m; ++c)
    for (int r = 0; r < c; ++r) K[r * m + c] = K[c * m + r];
  // determinant by elimination
  std::vector<double> U = K;
  double det = 1, prod = 1;
  for (int c = 0; c < m; ++c) prod *= K[c * m + c];
  // Elimination needs no row exchanges here: K is a matrix of cross products, so its pivots are
  // positive as long as the columns of B2 are independent. Computing the determinant this way
  // keeps the reference value independent of INVSYM.
  for (int c = 0; c < m; ++c) {
    det *= U[c * m + c];
    for (int r = c + 1; r < m; ++r) {
      const double x = U[c * m + r] / U[c * m + c];
      for (int j = c; j < m; ++j) U[j * m + r] -= x * U[j * m + c];
    }
  }
  return std::log(det / prod);
}

class Oblisim : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
};

TEST_F(Oblisim, GradientsAgainstCentralDifferences) {
  // The fixed seed repeats the same matrices from run to run. The columns of T are deliberately
  // left unscaled, since the gradients are checked as free derivatives, before any projection.
  std::mt19937 g(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 7, m = 3;
  std::vector<double> A(n * m), T(m * m);
  for (double& x : A) x = u(g);
  for (double& x : T) x = u(g);
  // OBLX2 with M = K^-1 - diag(1/K_kk): a quarter of the gradient.
  std::vector<double> B(n * m), V(m), K(m * m, 0.0), P(m * (m + 1) / 2), G(m * m, 0.0);
  OBLX1(A, T, B, V, K, n, m);
  std::vector<double> D(m);
  for (int c = 0; c < m; ++c) D[c] = K[c * m + c];
  // The packing OBLISIM uses, with indices from 0: row 1 of column 2 goes to 2 * 3 / 2 + 1 = 4.
  for (int c = 0; c < m; ++c)
    for (int r = 0; r <= c; ++r) P[c * (c + 1) / 2 + r] = K[c * m + r];
  std::vector<int32_t> IW(m);
  std::vector<double> w1(m), w2(m);
  double ld = 0, det = 0;
  int32_t ier = 0;
  INVSYM(m, P, IW, w1, w2, 1e-15f, -1, "FACTRCOR", ld, det, ier);
  ASSERT_EQ(ier, 0);
  SYM(P, K, m, m * (m + 1) / 2);
  for (int c = 0; c < m; ++c) K[c * m + c] -= 1.0 / D[c];
  OBLX2(A, B, G, V, K, n, m);
  const double h = 1e-6;
  for (int t = 0; t < m * m; ++t) {
    auto Tp = T, Tm = T;
    Tp[t] += h;
    Tm[t] -= h;
    // The central difference has an error of order h squared. It is divided by 4 below because
    // OBLX2 leaves that factor out.
    const double cd = (log_ratio(A, Tp, n, m) - log_ratio(A, Tm, n, m)) / (2 * h);
    // The tolerance is absolute for small derivatives and relative once they exceed 1 in size.
    EXPECT_NEAR(G[t], cd / 4, 1e-6 * std::max(1.0, std::fabs(cd))) << t;
  }
  // PPFPL's criterion and gradient.
  std::vector<double> S(m * m), GP(m * m), VP(m);
  double f = 0;
  ASSERT_EQ(ppfpl_criterion(n, m, A, T, S, GP, VP, IW, f), 0);
  for (int t = 0; t < m * m; ++t) {
    auto Tp = T, Tm = T;
    Tp[t] += h;
    Tm[t] -= h;
    double fp = 0, fm = 0;
    // The shifted evaluations write their gradients to Gs, so GP keeps the one taken at T. S and
    // VP are rebuilt by each call and can be shared.
    std::vector<double> Gs(m * m);
    ppfpl_criterion(n, m, A, Tp, S, Gs, VP, IW, fp);
    ppfpl_criterion(n, m, A, Tm, S, Gs, VP, IW, fm);
    const double cd = (fp - fm) / (2 * h);
    EXPECT_NEAR(GP[t], cd, 1e-6 * std::max(1.0, std::fabs(cd))) << t;
  }
}

TEST_F(Oblisim, OneFactorStops) {
  // With one factor there are no free cells, so the gradient length is 0 and the criterion stays
  // at 1. The step grows once to 0.01189 and is then divided by 2.5 six times, reaching about
  // 0.00005 in iteration 7, which is below the 0.0001 limit. T only has its length normalised, so
  // -2 becomes -1.
  std::vector<double> A = {0.5, -0.6, 0.7}, B(3), T = {-2.0}, G(1), K(1), D(1), P(1), S(1), V(1);
  std::vector<int32_t> IW(1);
  OBLISIM(3, 1, A, B, T, G, K, D, IW, P, UNIT_LISTING);
  std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("\n     7 "), std::string::npos);
  EXPECT_EQ(out.find("\n     8 "), std::string::npos);
  EXPECT_EQ(T[0], -1.0);
  rt::open_memory(UNIT_LISTING);
  T = {0.5};
  // The same standstill passes PPFPL's test, which accepts equality, so the step never shrinks and
  // the iteration limit stops the run.
  EXPECT_EQ(PPFPL(3, 1, A, T, S, G, V, IW, UNIT_LISTING), 0);
  out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find("\n   200"), std::string::npos);
  EXPECT_EQ(out.find("\n   201"), std::string::npos);
  EXPECT_EQ(T[0], 1.0);
}

TEST_F(Oblisim, SingularTransformationStopsPrimaryProduct) {
  const Mat& A = harman8();
  // The columns (1, 1) and (2, 2) both normalise to (sqrt(0.5), sqrt(0.5)), so the first inversion
  // fails. What comes back is the normalised start, not the input, because PPFPL saves its
  // fallback copy after scaling.
  std::vector<double> T = {1.0, 1.0, 2.0, 2.0}, S(4), G(4), V(2);
  std::vector<int32_t> IW(2);
  EXPECT_EQ(PPFPL(8, 2, A.v, T, S, G, V, IW, 0), 1);
  for (double x : T) EXPECT_NEAR(x, std::sqrt(0.5), 1e-15);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(Oblisim, DispatchedPatternsReproduceTheCommonPart) {
  const Mat& A = harman8();
  for (int code : {13, 14}) {
    SCOPED_TRACE(code);
    testref::fresh_records();
    FACINF.ROTATION = code;
    testref::RotationCall call(A.v, 8, 2);
    EXPECT_EQ(call.run(), 0);
    const std::string out = rt::contents(UNIT_LISTING);
    // Code 13 must reach OBLISIM and 14 PPFPL, told apart by the heading each one lists.
    EXPECT_NE(out.find(code == 13 ? " OBLISIM ROTATION" : " PRIMARY PRODUCT FUNCTIONPLANE"),
              std::string::npos);
    EXPECT_NE(out.find(" FACTOR CORRELATIONS FOR ROTATED FACTORS"), std::string::npos);
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    // P Phi P' = A A' with the standardised correlations (packed in Q15).
    const double phi12 = call.Q[15][1];
    // In the packed 2 x 2 matrix, cells 0 and 2 are the diagonal and cell 1 is the correlation.
    EXPECT_EQ(call.Q[15][0], 1.0);
    EXPECT_EQ(call.Q[15][2], 1.0);
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j) {
        const double* P = call.LOAD.data();
        // LOAD is stored by columns, so P[i] and P[8 + i] are variable i on the two factors. The
        // cross terms carry phi12 because the factors are correlated. An oblique rotation changes
        // the pattern and the correlations but must leave this product as it was.
        const double ppt =
            P[i] * P[j] + P[8 + i] * P[8 + j] + phi12 * (P[i] * P[8 + j] + P[8 + i] * P[j]);
        EXPECT_NEAR(ppt, A(i + 1, 1) * A(j + 1, 1) + A(i + 1, 2) * A(j + 1, 2), 1e-10);
      }
  }
}

}  // namespace
}  // namespace pellam
