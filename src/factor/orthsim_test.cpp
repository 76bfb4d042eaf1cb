// Tests of the orthosim rotation: the ascent from fixed starts against a
// step-by-step R replication (tests/gen/factor_orthsim.R), the search of
// 100 random starts with its window lines, the completion for fewer rotated
// factors, ORTH's layout and the dispatcher's code 7.
#include "factor/orthsim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "data/fmrg.h"
#include "factor/rotation_test_support.h"

namespace pellam {
namespace {

using testref::Mat;

const std::map<std::string, Mat>& ref() {
  static const auto t = testref::load_table("orthsim_ref.txt");
  return t;
}

// ORTHSIM's arrays for N x M loadings and R rotated factors.
struct OrthsimCall {
  int n, m, r;
  std::vector<double> B, K, D, T, U, V, P, sigma, E, OUT;
  std::vector<int32_t> IW;
  OrthsimCall(int n_, int m_, int r_)
      : n(n_),
        m(m_),
        r(r_),
        B(n * std::max(m, r)),
        K(n * r),
        D(n * m),
        T(m * r),
        U(m * m),
        V(m * m),
        P(r * (r + 1) / 2),
        sigma(m),
        E(m * m),
        OUT(n * m, -9.0),
        IW(m) {}
  double start(const std::vector<double>& A, int32_t& lp) {
    return orthsim_start(n, m, r, A, B, K, D, T, U, V, P, sigma, IW, lp);
  }
  std::string run(const std::vector<double>& A) {
    testing::internal::CaptureStdout();
    ORTHSIM(n, m, r, A, B, K, D, T, U, V, P, sigma, E, IW, OUT, 0);
    return testing::internal::GetCapturedStdout();
  }
};

std::vector<std::string> lines(const std::string& s) {
  std::vector<std::string> out;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// X X' for X (n x m).
std::vector<double> outer(const std::vector<double>& X, int n, int m) {
  std::vector<double> o(n * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < m; ++k) o[j * n + i] += X[k * n + i] * X[k * n + j];
  return o;
}

TEST(Orthsim, AscentFromFixedStartsFollowsR) {
  reset_orthsim_saved();
  const Mat& A = ref().at("os.A");
  OrthsimCall c(A.rows, A.cols, A.cols);
  for (const char* s : {"s1", "s2"}) {
    SCOPED_TRACE(s);
    const std::string k = s;
    c.T = ref().at(k == "s1" ? "os.T1" : "os.T2").v;
    int32_t lp = 0;
    const double f = c.start(A.v, lp);
    // The second start's first change is measured against the first's end.
    EXPECT_EQ(lp, int(ref().at(k + ".lp").v[0]));
    EXPECT_NEAR(f, ref().at(k + ".f").v[0], 1e-12);
    const auto& T = ref().at(k + ".T").v;
    for (std::size_t i = 0; i < T.size(); ++i) EXPECT_NEAR(c.T[i], T[i], 1e-10) << i;
  }
}

TEST(Orthsim, SearchOfOneHundredStarts) {
  const Mat& A = ref().at("os.A");
  const int n = A.rows, m = A.cols;
  reset_orthsim_saved();
  reset_fmrg();
  OrthsimCall c(n, m, m);
  const std::string window = c.run(A.v);
  const auto w = lines(window);
  ASSERT_EQ(w.size(), 100u) << window;
  double best = -1e30;
  for (int s = 0; s < 100; ++s) {
    char head[32];
    std::snprintf(head, sizeof head, " NRANDM, LP, F =%4d", s + 1);
    EXPECT_EQ(w[s].rfind(head, 0), 0u) << w[s];
    EXPECT_EQ(w[s].size(), 16u + 8 + 9);
    best = std::max(best, std::stod(w[s].substr(24)));
  }
  EXPECT_LT(best, 0.0);
  // OUT = A T with T'T = I: the rotation keeps A A'.
  const auto want = outer(A.v, n, m), got = outer(c.OUT, n, m);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-12);
  // The same generator state gives the same window and result.
  reset_orthsim_saved();
  reset_fmrg();
  OrthsimCall again(n, m, m);
  EXPECT_EQ(again.run(A.v), window);
  EXPECT_EQ(again.OUT, c.OUT);
}

TEST(Orthsim, OneFactorReturnsTheLoadingsUpToSign) {
  reset_orthsim_saved();
  reset_fmrg();
  const std::vector<double> A = {0.7, -0.4, 0.55, 0.0, 0.3};
  OrthsimCall c(5, 1, 1);
  const auto w = lines(c.run(A));
  ASSERT_EQ(w.size(), 100u);
  for (int s = 0; s < 100; ++s) {
    char want[64];
    std::snprintf(want, sizeof want, " NRANDM, LP, F =%4d   2  0.00000", s + 1);
    EXPECT_EQ(w[s], want);
  }
  const double sign = c.OUT[0] / A[0];
  EXPECT_EQ(std::fabs(sign), 1.0);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.OUT[i], sign * A[i]);
}

TEST(Orthsim, ZeroLoadingsRunOutTheirIterations) {
  // K'K = 0 cannot be inverted: the criterion is 1 at every iteration and
  // the next one is forced, so each start runs all 50; nothing undefined
  // reaches the result.
  testref::fresh_records();
  reset_fmrg();
  OrthsimCall c(4, 2, 2);
  const auto w = lines(c.run(std::vector<double>(8, 0.0)));
  ASSERT_EQ(w.size(), 100u);
  EXPECT_EQ(w[0], " NRANDM, LP, F =   1  51  1.00000");
  EXPECT_EQ(w[99], " NRANDM, LP, F = 100  51  1.00000");
  EXPECT_EQ(c.OUT, std::vector<double>(8, 0.0));
  EXPECT_NE(rt::contents(UNIT_LISTING).find(" IN ITERATION #  1, MATRIX ORTHSIM2 MAY BE SINGULAR."),
            std::string::npos);
  reset_fmrg();
}

TEST(Orthsim, FewerRotatedFactorsAreCompleted) {
  reset_orthsim_saved();
  reset_fmrg();
  const Mat& A = ref().at("os.A");
  const int n = A.rows, m = A.cols, r = 2;
  OrthsimCall c(n, m, r);
  c.run(A.v);
  // OUT = A [C T] with [C T] orthogonal: A A' is kept.
  const auto want = outer(A.v, n, m), got = outer(c.OUT, n, m);
  for (std::size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-10);
}

TEST(Orthsim, OrthLaysOutItsWork) {
  const Mat& A = ref().at("os.A");
  const int n = A.rows, m = A.cols;
  const OrthLayout l = orth_layout(n, m);
  EXPECT_EQ(l.b, 0);
  EXPECT_EQ(l.t, 3 * 2 * n * m);
  EXPECT_EQ(l.iw, l.e + 2 * m * m);
  EXPECT_EQ(l.words, l.out + 2 * n * m);
  std::vector<double> W(l.words / 2 - 1);
  EXPECT_EQ(ORTH(A.v, W, n, m), 1);
  W.resize(l.words / 2);
  reset_orthsim_saved();
  reset_fmrg();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ORTH(A.v, W, n, m), 0);
  testing::internal::GetCapturedStdout();
  reset_orthsim_saved();
  reset_fmrg();
  OrthsimCall c(n, m, m);
  c.run(A.v);
  for (int i = 0; i < n * m; ++i) EXPECT_EQ(W[l.out / 2 + i], c.OUT[i]);
}

TEST(Orthsim, DispatcherCodeSeven) {
  const Mat& A = ref().at("os.A");
  testref::fresh_records();
  reset_fmrg();
  FACINF.ROTATION = 7;
  testref::RotationCall call(A.v, A.rows, A.cols);
  testing::internal::CaptureStdout();
  ASSERT_EQ(call.run(), 0);
  EXPECT_EQ(lines(testing::internal::GetCapturedStdout()).size(), 100u);
  const std::string out = rt::contents(UNIT_LISTING);
  EXPECT_NE(out.find(" FACTOR LOADINGS FROM ORTHOSIM ROTATION"), std::string::npos) << out;
  EXPECT_EQ(out.find("NOT AVAILABLE"), std::string::npos);
  EXPECT_EQ(out.find("CORRELATIONS"), std::string::npos);
  reset_fmrg();
}

}  // namespace
}  // namespace pellam
