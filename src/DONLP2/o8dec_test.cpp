// Tests of the decomposition of the active gradients and the triangular
// kernels.
#include "DONLP2/o8dec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "DONLP2/o8_test_support.h"
#include "DONLP2/o8bfgs.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

std::vector<double> v1(std::initializer_list<double> xs) {
  std::vector<double> v{0.0};
  v.insert(v.end(), xs);
  return v;
}

TEST(O8Kernels, NormsAndScalarProducts) {
  std::vector<double> a = v1({3.0, 4.0, 0.0, 0.0, 3e200, 4e200});
  Vec1 x = one1(a);
  struct Case {
    int32_t nl, nm;
    double want;
  };
  const Case vecn[] = {{1, 2, 5.0}, {2, 1, 0.0}, {3, 4, 0.0}, {4, 3, 0.0}, {5, 6, 5e200}};
  for (const Case& c : vecn) EXPECT_DOUBLE_EQ(O8VECN(c.nl, c.nm, x), c.want) << c.nl << c.nm;
  EXPECT_EQ(O8DSQ1(3.0, -4.0), 5.0);
  EXPECT_EQ(O8DSQ1(0.0, 0.0), 0.0);
  EXPECT_EQ(O8DSQ1(2.0, 2.0), 2.0 * std::sqrt(2.0));
  EXPECT_DOUBLE_EQ(O8DSQ1(3e300, 4e300), 5e300);
  O8Mat m = square(2);
  m(1, 1) = 1.0, m(1, 2) = 2.0, m(2, 1) = 3.0, m(2, 2) = 4.0;
  EXPECT_EQ(O8SC1(1, 2, x, x), 25.0);
  EXPECT_EQ(O8SC1(2, 1, x, x), 0.0);
  EXPECT_EQ(O8SC2(1, 2, 2, m, x), 3.0 * 3.0 + 4.0 * 4.0);  // row 2
  EXPECT_EQ(O8SC3(1, 2, 2, m, x), 2.0 * 3.0 + 4.0 * 4.0);  // column 2
  EXPECT_EQ(O8SC2(2, 1, 1, m, x), 0.0);
  // No reflections to apply: a copy.
  std::vector<double> b = v1({1.0, 2.0}), bt = v1({0.0, 0.0}), beta = v1({5.0, 5.0});
  O8HT(1, 0, 2, 1, 2, m, one1(beta), one1(b), one1(bt));
  EXPECT_EQ(bt, b);
  EXPECT_EQ(O8SC3(2, 1, 1, m, x), 0.0);
}

class O8DECTest : public O8Test {
 protected:
  std::mt19937 gen{20240611};

  // N variables, m inequalities all active, random gradients, a random
  // quasi-Newton factor and a random permutation of the variables.
  void random_state(int32_t n, int32_t m) {
    problem(n, 0, m);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t j = 1; j <= m; ++j)
      for (int32_t i = 1; i <= n; ++i) O8.GRADRES(i, j) = u(gen);
    random_upper(O8.QNMAT, n, gen);
    std::vector<int32_t> p(n);
    for (int32_t i = 0; i < n; ++i) p[i] = i + 1;
    std::shuffle(p.begin(), p.end(), gen);
    for (int32_t i = 1; i <= n; ++i) O8.PERM[i] = p[i - 1];
    for (int32_t j = 1; j <= m; ++j) O8.ACTLIST[j] = j;
    O8.ACTLIST[0] = m;
  }

  // H_r..H_1 [s_p] P = R: the reflections applied to every scaled
  // transformed gradient give its column of R (zero below row r).
  static void expect_valid(int32_t ncols) {
    const int32_t n = O8.N, r = O8.GRADRANK;
    std::vector<double> gv(n + 1), wv(n + 1), sv(n + 1);
    for (int32_t k = 1; k <= ncols; ++k) {
      const int32_t p = O8.COLORDER[k];
      for (int32_t i = 1; i <= n; ++i) gv[i] = O8.GRADRES(i, O8.ACTLIST[p]);
      double t = 0.0;
      O8LEFT(O8.QNMAT, one1(gv), one1(wv), t, n);
      for (int32_t j = 1; j <= n; ++j) sv[j] = O8.COLSCALE[p] * wv[O8.PERM[j]];
      O8HT(1, 0, 1, r, n, O8.QRFACT, one1(O8.HHBETA), one1(sv), one1(sv));
      for (int32_t i = 1; i <= n; ++i) {
        double want = 0.0;
        if (k <= r && i < k) want = O8.QRFACT(i, k);
        if (k <= r && i == k) want = O8.DIAG[k];
        if (k > r && i <= r) continue;  // a dependent column keeps its upper part
        EXPECT_NEAR(sv[i], want, 1e-12) << "column " << k << " row " << i;
      }
    }
  }
};

TEST_F(O8DECTest, RandomFullRankSetsDecomposeAndSolve) {
  for (auto [n, m] : {std::pair{6, 4}, std::pair{9, 9}, std::pair{30, 12}}) {
    random_state(n, m);
    O8DEC(1, m);
    ASSERT_EQ(O8.GRADRANK, m);
    expect_valid(m);
    // R x = b and R^T x = b, one array in and out.
    std::vector<double> b(m + 1), x(m + 1);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int32_t i = 1; i <= m; ++i) b[i] = x[i] = u(gen);
    O8SOL(1, m, one1(x), one1(x));
    for (int32_t i = 1; i <= m; ++i) {
      double s = O8.DIAG[i] * x[i] / O8.COLSCALE[O8.COLORDER[i]];
      for (int32_t j = i + 1; j <= m; ++j)
        s += O8.QRFACT(i, j) * x[j] / O8.COLSCALE[O8.COLORDER[j]];
      EXPECT_NEAR(s, b[i], 1e-12);
    }
    for (int32_t i = 1; i <= m; ++i) x[i] = b[i];
    O8SOLT(1, m, one1(x), one1(x));
    for (int32_t i = 1; i <= m; ++i) {
      double s = O8.DIAG[i] * x[i];
      for (int32_t j = 1; j < i; ++j) s += O8.QRFACT(j, i) * x[j];
      EXPECT_NEAR(s, b[i] * O8.COLSCALE[O8.COLORDER[i]], 1e-12);
    }
    // A^T y = b and A y = b with the quasi-Newton factor, in place.
    std::vector<double> c(n + 1), y(n + 1);
    for (int32_t i = 1; i <= n; ++i) c[i] = y[i] = u(gen);
    double yl = 0.0;
    O8LEFT(O8.QNMAT, one1(y), one1(y), yl, n);
    EXPECT_NEAR(yl, O8SC1(1, n, one1(y), one1(y)), 1e-12 * yl);
    for (int32_t i = 1; i <= n; ++i) EXPECT_NEAR(O8SC3(1, i, i, O8.QNMAT, one1(y)), c[i], 1e-12);
    for (int32_t i = 1; i <= n; ++i) y[i] = c[i];
    O8RGHT(O8.QNMAT, one1(y), one1(y), yl, n);
    EXPECT_NEAR(yl, O8SC1(1, n, one1(y), one1(y)), 1e-12 * yl);
    for (int32_t i = 1; i <= n; ++i) EXPECT_NEAR(O8SC2(i, n, i, O8.QNMAT, one1(y)), c[i], 1e-12);
  }
}

TEST_F(O8DECTest, ExtensionLeavesAValidDecompositionOfAllColumns) {
  random_state(10, 7);
  // Column 5 repeats column 2: the first part finds it dependent, and the
  // extension moves it behind the new columns.
  for (int32_t i = 1; i <= 10; ++i) O8.GRADRES(i, 5) = O8.GRADRES(i, 2);
  O8DEC(1, 5);
  EXPECT_EQ(O8.GRADRANK, 4);
  O8DEC(6, 7);
  EXPECT_EQ(O8.GRADRANK, 6);
  expect_valid(7);
  EXPECT_TRUE(O8.COLORDER[7] == 5 || O8.COLORDER[7] == 2) << O8.COLORDER[7];
  std::vector<int32_t> seen(O8.COLORDER.begin() + 1, O8.COLORDER.begin() + 8);
  std::sort(seen.begin(), seen.end());
  for (int32_t k = 0; k < 7; ++k) EXPECT_EQ(seen[k], k + 1);
}

TEST_F(O8DECTest, EmptyRangeChangesNothing) {
  random_state(5, 3);
  O8DEC(1, 3);
  const O8Storage before = O8;
  O8DEC(3, 2);
  EXPECT_EQ(O8.QRFACT.a, before.QRFACT.a);
  EXPECT_EQ(O8.DIAG, before.DIAG);
  EXPECT_EQ(O8.COLORDER, before.COLORDER);
  EXPECT_EQ(O8.GRADRANK, before.GRADRANK);
}

TEST_F(O8DECTest, DependentAndZeroGradientsEndTheRank) {
  // Two equal gradients: rank 1, the second column cleared below row 1.
  random_state(5, 2);
  for (int32_t i = 1; i <= 5; ++i) O8.GRADRES(i, 2) = O8.GRADRES(i, 1);
  O8DEC(1, 2);
  EXPECT_EQ(O8.GRADRANK, 1);
  for (int32_t i = 2; i <= 5; ++i) EXPECT_EQ(O8.QRFACT(i, 2), 0.0);
  EXPECT_EQ(O8.COLLEN[2], 0.0);

  // A zero gradient is scaled by 1, has no length, becomes the last pivot
  // and ends the decomposition there.
  random_state(5, 3);
  for (int32_t i = 1; i <= 5; ++i) O8.GRADRES(i, 2) = 0.0;
  O8DEC(1, 3);
  EXPECT_EQ(O8.COLSCALE[2], 1.0);
  EXPECT_EQ(O8.GRADRANK, 2);
  EXPECT_EQ(O8.COLORDER[3], 2);
  expect_valid(3);
}

TEST_F(O8DECTest, PivotIsTheEarliestColumnWithinAFactorThree) {
  // Column 1 is e1; columns 2..4 are unit vectors whose squared parts outside
  // e1 are r, 1.0 and 0.97. With r = 0.34 (>= 1.0/3) column 2 stays the
  // pivot of step 2; with r = 0.32 the longest, column 3, is taken.
  for (double r : {0.34, 0.32}) {
    problem(4, 0, 4);
    const double rest[] = {r, 1.0, 0.97};
    O8.GRADRES(1, 1) = 1.0;
    for (int32_t j = 2; j <= 4; ++j) {
      O8.GRADRES(1, j) = std::sqrt(1.0 - rest[j - 2]);
      O8.GRADRES(j, j) = std::sqrt(rest[j - 2]);
    }
    for (int32_t j = 1; j <= 4; ++j) O8.ACTLIST[j] = j;
    O8.ACTLIST[0] = 4;
    O8DEC(1, 1);
    O8DEC(2, 4);
    EXPECT_EQ(O8.COLORDER[2], r > 1.0 / 3.0 ? 2 : 3) << r;
    EXPECT_EQ(O8.GRADRANK, 4);
    expect_valid(4);
  }
}

class O8UPDTest : public O8Test {
 protected:
  std::mt19937 gen{77};
  // R^T R from the upper triangle only.
  static std::vector<double> gram(O8Mat& R, int32_t n) {
    std::vector<double> g(static_cast<std::size_t>(n) * n);
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j) {
        double s = 0.0;
        for (int32_t k = 1; k <= std::min(i, j); ++k) s += R(k, i) * R(k, j);
        g[(i - 1) * n + (j - 1)] = s;
      }
    return g;
  }
};

TEST_F(O8UPDTest, RankTwoChangeOfRandomFactors) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {1, 2, 7, 50}) {
    O8Mat R = square(n);
    random_upper(R, n, gen);
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = j + 1; i <= n; ++i) R(i, j) = 7.0 + i;  // caller's data below
    const std::vector<double> g0 = gram(R, n);
    // y = R0^T (0.5 e), |e| = 1: the downdate stays positive definite.
    std::vector<double> z(n + 1), e(n + 1), y(n + 1, 0.0);
    double en = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
      z[i] = u(gen);
      e[i] = u(gen);
      en += e[i] * e[i];
    }
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t k = 1; k <= i; ++k) y[i] += R(k, i) * 0.5 * e[k] / std::sqrt(en);
    bool fail = true;
    O8UPD(R, one1(z), one1(y), n, fail);
    EXPECT_FALSE(fail);
    const std::vector<double> g1 = gram(R, n);
    double scale = 0.0;
    for (double v : g0) scale = std::max(scale, std::fabs(v));
    for (int32_t i = 1; i <= n; ++i)
      for (int32_t j = 1; j <= n; ++j)
        EXPECT_NEAR(g1[(i - 1) * n + (j - 1)],
                    g0[(i - 1) * n + (j - 1)] + z[i] * z[j] - y[i] * y[j], 1e-10 * scale)
            << n << ": " << i << "," << j;
    for (int32_t j = 1; j <= n; ++j)
      for (int32_t i = j + 1; i <= n; ++i) EXPECT_EQ(R(i, j), 7.0 + i);
  }
}

TEST_F(O8UPDTest, ImpossibleDowndateFailsAndKeepsTheUpdate) {
  const int32_t n = 6;
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (bool with_z : {false, true}) {
    O8Mat R0 = square(n);
    random_upper(R0, n, gen);
    std::vector<double> z(n + 1, 0.0), none(n + 1, 0.0), y(n + 1, 0.0);
    if (with_z)
      for (int32_t i = 1; i <= n; ++i) z[i] = u(gen);
    // R1: the factor after the update by z alone; y = R1^T e1 makes
    // |R1^-T y|^2 exactly 1.
    O8Mat R1 = R0;
    bool fail = true;
    O8UPD(R1, one1(z), one1(none), n, fail);
    EXPECT_FALSE(fail);
    for (int32_t i = 1; i <= n; ++i) y[i] = R1(1, i);
    O8Mat R = R0;
    O8UPD(R, one1(z), one1(y), n, fail);
    EXPECT_TRUE(fail);
    EXPECT_EQ(R.a, R1.a);
    if (!with_z) {
      EXPECT_EQ(R.a, R0.a);
    }
  }
}

TEST_F(O8UPDTest, MoreVariablesThanTheLimitStop) {
  O8Mat R = square(2);
  std::vector<double> z(802, 0.0), y(802, 0.0);
  bool fail = false;
  try {
    O8UPD(R, one1(z), one1(y), 801, fail);
    ADD_FAILURE() << "no stop";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, "O8UPD WRONG CALL");
  }
}

}  // namespace
}  // namespace pellam
