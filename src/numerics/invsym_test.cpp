// Tests of INVSYM, PVTSYM and DPVTLM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "numerics/invsym.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr double kRel = 1e-14;

class InvsymTest : public ::testing::Test {
 protected:
  void SetUp() override { rt::open_memory(UNIT_LISTING); }
  void TearDown() override { rt::close(UNIT_LISTING); }
};

TEST_F(InvsymTest, SingularExampleLeavesThirdOut) {
  std::vector<double> a = {4, 2, 3, 4, 2, 4}, w(3), d(3);
  std::vector<int32_t> ip(3);
  double logdet = 0, det = 0;
  int32_t ier = 0;
  INVSYM(3, a, ip, w, d, 1e-10f, 2, "INFO", logdet, det, ier);
  EXPECT_EQ(ier, 1);
  EXPECT_EQ(ip, (std::vector<int32_t>{0, 0, 1}));
  const std::vector<double> want = {0.375, -0.25, 0.5, -1, 0, 0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], want[k], kRel) << k;
  EXPECT_NEAR(logdet, std::log(8.0), kRel);
  EXPECT_NEAR(det, 8.0, 8.0 * kRel);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n IN ITERATION #  2, MATRIX INFO     MAY BE SINGULAR.  TOLERANCE =   "
            "0.100000D-09\n");
}

TEST_F(InvsymTest, StatusAndMessages) {
  struct Case {
    std::vector<double> a;
    int32_t n, iter, ier;
    double det;
    const char* listing;
  };
  const Case cases[] = {
      {{4, 2, 3}, 2, 1, 0, 8.0, ""},
      {{1, 2, 1}, 2, -1, 2, -3.0, "\n MATRIX HESS     MAY NOT BE POSITIVE DEFINITE.\n"},
      {{1, 2, 1}, 2, 5, 2, -3.0,
       "\n IN ITERATION #  5, MATRIX HESS     MAY NOT BE POSITIVE DEFINITE.\n"},
      {{0}, 1, -1, 1, 1.0, "\n MATRIX HESS     MAY BE SINGULAR.  TOLERANCE =   0.100000D-09\n"},
  };
  for (const auto& c : cases) {
    rt::open_memory(UNIT_LISTING);
    auto a = c.a;
    std::vector<double> w(c.n), d(c.n);
    std::vector<int32_t> ip(c.n);
    double logdet = 0, det = 0;
    int32_t ier = -1;
    INVSYM(c.n, a, ip, w, d, 1e-10f, c.iter, "HESS", logdet, det, ier);
    EXPECT_EQ(ier, c.ier);
    EXPECT_NEAR(det, c.det, 1e-13);
    EXPECT_EQ(rt::contents(UNIT_LISTING), c.listing);
  }
}

TEST_F(InvsymTest, DeterminantLimits) {
  // LOGDET beyond +-EXPLIM: exp(EXPLIM) above, 0 below
  const double big = std::exp(100.0);
  std::vector<double> a = {big, 0, big}, w(2), d(2);
  std::vector<int32_t> ip(2);
  double logdet = 0, det = 0;
  int32_t ier = 0;
  INVSYM(2, a, ip, w, d, 0.0f, -1, "X", logdet, det, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_NEAR(logdet, 200.0, 1e-12);
  EXPECT_EQ(det, std::exp(MATHCN.EXPLIM));
  a = {1 / big, 0, 1 / big};
  INVSYM(2, a, ip, w, d, 0.0f, -1, "X", logdet, det, ier);
  EXPECT_EQ(ier, 0);
  EXPECT_EQ(det, 0.0);
}

TEST_F(InvsymTest, ToleranceZeroMeansOneEMinus15) {
  // the second variable keeps a share 1e-14 of its variance: pivoted with
  // TOL 0 (1E-15), left out with TOL 1E-13
  const double e = 1e-14;
  for (float tol : {0.0f, 1e-13f}) {
    std::vector<double> a = {1, 1, 1 + e}, w(2), d(2);
    std::vector<int32_t> ip(2);
    double logdet = 0, det = 0;
    int32_t ier = -1;
    INVSYM(2, a, ip, w, d, tol, -1, "X", logdet, det, ier);
    EXPECT_EQ(ier, tol == 0.0f ? 0 : 1) << tol;
  }
}

TEST_F(InvsymTest, PvtsymLeavesUnmarkedVariables) {
  std::vector<double> a = {4, 2, 3, 1, 1, 5}, w(3), d(3);
  std::vector<int32_t> ip = {1, 0, 0};
  int32_t nleft = 0;
  double logdet = 0;
  bool neg = true, posdef = false;
  PVTSYM(3, a, ip, w, d, 1e-10f, nleft, logdet, neg, posdef);
  EXPECT_EQ(nleft, 0);
  EXPECT_TRUE(posdef);
  EXPECT_FALSE(neg);
  EXPECT_NEAR(logdet, std::log(4.0), kRel);
  EXPECT_NEAR(a[0], -0.25, kRel);  // minus the inverse of the pivoted block
  EXPECT_NEAR(a[2], 3 - 1.0, kRel);  // residual variance of variable 2
  std::vector<int32_t> none = {0, 0, 0};
  PVTSYM(3, a, none, w, d, 1e-10f, nleft, logdet, neg, posdef);
  EXPECT_EQ(nleft, -1);
}

TEST_F(InvsymTest, DpvtlmAgreesWithPvtsymOnRegularMatrix) {
  std::vector<double> a = {4, 2, 3, 1, 1, 5}, b = a, w(3), d(3), d2(3);
  std::vector<double> ip = {1, 1, 1};
  DPVTLM(3, a, ip, w, d, 1e-10f);
  std::vector<int32_t> ipi = {1, 1, 1};
  int32_t nleft = 0;
  double logdet = 0;
  bool neg = false, posdef = true;
  std::vector<double> w2(3);
  PVTSYM(3, b, ipi, w2, d2, 1e-10f, nleft, logdet, neg, posdef);
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], kRel);
  EXPECT_EQ(w[0], 0.0);
  EXPECT_EQ(w[1], 0.0);
  EXPECT_NEAR(w[2], logdet, kRel);
  EXPECT_EQ(ip, (std::vector<double>{0, 0, 0}));
  // a collinear variable is rejected (3) and handed back as 1
  std::vector<double> s = {4, 2, 3, 4, 2, 4}, ips = {1, 1, 1};
  DPVTLM(3, s, ips, w, d, 0.0f);
  EXPECT_EQ(ips, (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(w[0], 1.0);
}

TEST_F(InvsymTest, DpvtlmStatusCodes) {
  // STAT on entry and on return, OUT(1..3) and selected elements of A after
  // the sweep (packed positions, 0-based here).
  struct Case {
    const char* what;
    std::vector<double> a, stat, want_stat;
    double left, notpd, logdet;
    std::vector<std::pair<int, double>> want_a;
  };
  const Case cases[] = {
      // the dependent variable is carried along: row 2 ends as the
      // regression coefficient and the residual variance
      {"dependent", {4, 2, 3}, {1, 2}, {0, 2}, 0, 0, std::log(4.0), {{1, 0.5}, {2, 2.0}}},
      // variable 3 (collinear with 1) forced in first: 1 is left out
      {"forced", {4, 2, 3, 4, 2, 4}, {1, 1, -1}, {1, 0, 0}, 1, 0, std::log(4.0 * 2.0), {}},
      // after the sweep on 1 the diagonal of 2 would turn negative (1 - 4):
      // it keeps its sign as WK(2)*TOL/2
      {"sign kept", {1, 2, 1}, {1, 2}, {0, 2}, 0, 0, 0.0, {{2, double(1.0e-5f) / 2}}},
      // a negative pivot shows the matrix not positive definite
      {"negative pivot", {-2}, {-1}, {0}, 0, 1, std::log(2.0), {{0, 0.5}}},
      // nothing to pivot
      {"none", {4, 2, 3}, {0, 2}, {0, 2}, -1, 0, 0.0, {{0, 4.0}}},
  };
  for (const auto& c : cases) {
    std::vector<double> a = c.a, stat = c.stat;
    const int32_t n = int32_t(stat.size());
    std::vector<double> out(std::max(3, n)), wk(n);
    DPVTLM(n, a, stat, out, wk, 0.0f);
    EXPECT_EQ(stat, c.want_stat) << c.what;
    EXPECT_EQ(out[0], c.left) << c.what;
    EXPECT_EQ(out[1], c.notpd) << c.what;
    EXPECT_NEAR(out[2], c.logdet, kRel) << c.what;
    for (const auto& [k, v] : c.want_a) EXPECT_NEAR(a[k], v, kRel) << c.what << " A(" << k << ")";
  }
}

}  // namespace
}  // namespace pellam
