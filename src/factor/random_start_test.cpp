// Tests of the random orthogonal starts, the gradient-projection criteria
// and searches, against GPArotation (tests/gen/factor_random_start.R), and
// of their cases in the rotation dispatcher.
#include "factor/random_start.h"

#include <gtest/gtest.h>

#include <cmath>

#include "data/fmrg.h"
#include "factor/mlprod.h"
#include "factor/rotation_test_support.h"
#include "factor/rotout.h"

namespace pellam {
namespace {

using testref::Mat;

const std::map<std::string, Mat>& ref() {
  static const auto t = testref::load_table("random_start_ref.txt");
  return t;
}

void expect_rel(const std::vector<double>& got, const std::vector<double>& want, double tol) {
  ASSERT_GE(got.size(), want.size());
  double scale = 0;
  for (double w : want) scale = std::max(scale, std::abs(w));
  for (std::size_t i = 0; i < want.size(); ++i)
    EXPECT_NEAR(got[i], want[i], tol * std::max(scale, 1e-300)) << i;
}

void eval(int code, const std::vector<double>& L, int p, int m, const std::vector<double>& H,
          const std::vector<double>& W, double& f, std::vector<double>& Gq) {
  std::vector<double> a(p * m), b(p * m), c(std::max(p, m * m));
  Gq.assign(p * m, -7.0);
  switch (code) {
    case 8: BCONCAV(p, m, L, a, f, Gq); break;
    case 9: GEOMIN(p, m, L, a, f, Gq, c); break;
    case 10: BIQRTMO(p, m, L, a, b, c, f, Gq); break;
    case 11: BIQRTMN(p, m, L, a, b, c, f, Gq); break;
    default: TARGET(p, m, L, H, W, f, Gq); break;
  }
}

TEST(RandomStart, CriteriaAgainstGPArotation) {
  const Mat& L = ref().at("crit.L");
  const Mat& H = ref().at("crit.H");
  const Mat& W = ref().at("crit.W");
  std::vector<double> ones(L.v.size(), 1.0);
  struct Case { int code; const char* name; bool weighted; };
  const Case cases[] = {{8, "bconcave", false}, {9, "geomin", false}, {10, "bifactor", false},
                        {0, "pst", true}, {0, "target", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double f = 0;
    std::vector<double> Gq;
    eval(c.code, L.v, 6, 3, H.v, c.weighted ? W.v : ones, f, Gq);
    const double fw = ref().at(std::string("crit.") + c.name + "_f").v[0];
    EXPECT_NEAR(f, fw, 1e-12 * fw);
    expect_rel(Gq, ref().at(std::string("crit.") + c.name + "_Gq").v, 1e-12);
  }
  // The orthogonal bi-quartimin is exactly a quarter of the oblique one.
  double fo = 0, fn = 0;
  std::vector<double> go, gn;
  eval(10, L.v, 6, 3, {}, {}, fo, go);
  eval(11, L.v, 6, 3, {}, {}, fn, gn);
  EXPECT_EQ(fn, fo / 4);
  for (std::size_t i = 0; i < go.size(); ++i) EXPECT_EQ(gn[i], go[i] / 4);
}

TEST(RandomStart, CriteriaEdgeCases) {
  double f = 0;
  std::vector<double> Gq;
  // A zero loading adds 1 - exp(-0.1) to bconcave; a zero row 0.01 to geomin.
  eval(8, {0.0}, 1, 1, {}, {}, f, Gq);
  EXPECT_NEAR(f, 0.09516258196404048, 1e-15);
  EXPECT_EQ(Gq[0], 0.0);
  eval(9, {0.0, 0.0, 0.0}, 1, 3, {}, {}, f, Gq);
  EXPECT_NEAR(f, 0.01, 1e-15);
  // One factor: no group factors, so both bi-quartimins vanish.
  for (int code : {10, 11}) {
    eval(code, {0.5, -0.3}, 2, 1, {}, {}, f, Gq);
    EXPECT_EQ(f, 0.0);
    EXPECT_EQ(Gq, std::vector<double>(2, 0.0));
  }
  // No specified target cell.
  eval(0, {0.5, -0.3, 0.9, 0.1}, 2, 2, {1, 1, 1, 1}, {0, 0, 0, 0}, f, Gq);
  EXPECT_EQ(f, 0.0);
  EXPECT_EQ(Gq, std::vector<double>(4, 0.0));
}

TEST(RandomStart, OneStartFollowsGPArotation) {
  const Mat& A = ref().at("one.A");
  const int p = A.rows, m = A.cols;
  struct Case { const char* name; int code; bool identity, weighted; };
  const Case cases[] = {{"ob_bc", 8, false, false},  {"ob_ge", 9, false, false},
                        {"ob_bo", 10, true, false},  {"ob_pst", 0, false, true},
                        {"ob_tg", 0, false, false}, {"or_bf", 11, false, false}};
  std::vector<double> ones(A.v.size(), 1.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string n = c.name;
    std::vector<double> T = ref().at("one.T0").v;
    if (c.identity) T = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    GpCriterion C;
    C.code = c.code;
    C.H = ref().at("one.H").v;
    C.W = c.weighted ? std::span<const double>(ref().at("one.W").v) : ones;
    GpStore store(p, m);
    GpWork W = store.work();
    const GpStart r = c.code == 11 ? gp_orthogonal_descent(p, m, A.v, T, C, W)
                                   : gp_oblique_descent(p, m, A.v, T, C, W);
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.iterations, int(ref().at(n + ".it").v[0]));
    EXPECT_NEAR(r.f, ref().at(n + ".f").v[0], 1e-8);
    expect_rel(store.L, ref().at(n + ".L").v, 1e-8);
    if (c.code != 11) {
      std::vector<double> phi(m * m);
      MLTRFF(T, T, phi, m, m, m);
      expect_rel(phi, ref().at(n + ".Phi").v, 1e-8);
    }
  }
}

TEST(RandomStart, QrandmDrawsOrthogonalStartsFromTheProgramStream) {
  reset_fmrg();
  double seed = 123456789.0;
  FMRGI(0, seed);
  std::vector<double> Q(9), X(9), qraux(3), e(3);
  QRANDM(3, 3, Q, X, qraux, e);
  expect_rel(Q, ref().at("qrandm.Q").v, 1e-12);
  // 3 x 3 consumes ten uniforms.
  double next = 0, want = 0;
  FMRGK(next);
  FMRGI(0, seed);
  std::vector<double> u(11);
  RANDU(11, u);
  want = u[10];
  EXPECT_EQ(next, want);
  // Every start is orthogonal; successive starts differ.
  std::vector<double> prev = Q;
  for (int s = 0; s < 20; ++s) {
    QRANDM(3, 3, Q, X, qraux, e);
    EXPECT_NE(Q, prev);
    prev = Q;
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double d = 0;
        for (int k = 0; k < 3; ++k) d += Q[i * 3 + k] * Q[j * 3 + k];
        EXPECT_NEAR(d, i == j ? 1.0 : 0.0, 1e-14);
      }
  }
  std::vector<double> one(1), x1(1), q1(1), e1(1);
  QRANDM(1, 1, one, x1, q1, e1);
  EXPECT_EQ(one[0], 1.0);
  reset_fmrg();
}

// The dispatcher's codes 8 to 11 and the target stage: summary lines,
// oblique or orthogonal listing, and a repeatable result from one seed.
TEST(RandomStart, DispatcherRotationsRepeatFromTheSeed) {
  const Mat& A = ref().at("one.A");
  struct Case { int code, target; const char* line; bool phi; };
  const Case cases[] = {
      {8, 0, " BEST BCONCAVE  ROTATION OF 100 RANDOM STARTS:", true},
      {9, 0, " BEST  GEOMIN   ROTATION OF 100 RANDOM STARTS:", true},
      {10, 0, " OBLIQUE BIFACTOR ROTATION", true},
      {11, 0, " BEST BIFACTOR  ROTATION OF 100 RANDOM STARTS:", false},
      {1, 1, " BEST TARGET ROTATION OF 100 RANDOM STARTS:", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    std::string first;
    std::vector<double> load;
    for (int run = 0; run < 2; ++run) {
      testref::fresh_records();
      reset_fmrg();
      FACINF.ROTATION = c.code;
      FACINF.TARGET = c.target;
      FACINF.LOADING = 0.3f;
      testref::RotationCall call(A.v, A.rows, A.cols);
      ASSERT_EQ(call.run(), 0);
      const std::string out = rt::contents(UNIT_LISTING);
      EXPECT_NE(out.find(c.line), std::string::npos) << out;
      EXPECT_EQ(out.find("NaN"), std::string::npos);
      EXPECT_EQ(out.find("NOT AVAILABLE"), std::string::npos);
      EXPECT_EQ(out.find("FACTOR CORRELATIONS") != std::string::npos ||
                    out.find("CORRELATIONS") != std::string::npos,
                c.phi);
      if (c.code == 10) {
        EXPECT_EQ(out.find("RANDOM STARTS"), std::string::npos);
      }
      if (run == 0) {
        first = out;
        load = call.LOAD;
      } else {
        EXPECT_EQ(out, first);
        EXPECT_EQ(call.LOAD, load);
      }
    }
  }
  reset_fmrg();
}

// The oblique bifactor rotation reaches its criterion's optimum where a
// start from the identity alone ends in a local minimum: the ML loadings of
// mokken's cavalini items 1-10 (three factors). GPArotation's bifactorQ
// reaches 0.001108003 (tests/gen/factor_bifactor_starts.R); the start from
// the identity alone stopped at 0.00167 (a group loading of 1.129 where the
// optimum has none above 0.93). The criterion is taken over the group factors beside the general
// one, whichever column the listing's sort put it in.
TEST(RandomStart, BifactorReachesTheOptimum) {
  const int p = 10, m = 3;
  const double rows[p][m] = {{0.501, 0.128, 0.342},   {0.955, -0.122, -0.046}, {0.281, 0.395, 0.423},
                             {0.907, -0.102, -0.017}, {0.200, 0.611, 0.320},   {0.276, 0.393, 0.456},
                             {0.210, 0.783, 0.022},   {0.147, 0.152, 0.418},   {0.158, 0.889, -0.181},
                             {-0.046, -0.575, 0.251}};
  std::vector<double> A(p * m);
  for (int i = 0; i < p; ++i)
    for (int k = 0; k < m; ++k) A[i + p * k] = rows[i][k];
  testref::fresh_records();
  reset_fmrg();
  FACINF.ROTATION = 10;
  FACINF.TARGET = 0;
  FACINF.LOADING = 0.0f;
  testref::RotationCall call(A, p, m);
  ASSERT_EQ(call.run(), 0);
  double best = 1e300;
  for (int g = 0; g < m; ++g) {
    double f = 0.0;
    for (int i = 0; i < p; ++i)
      for (int k = 0; k < m; ++k)
        for (int l = 0; l < m; ++l)
          if (k != g && l != g && k != l)
            f += std::pow(call.LOAD[i + p * k], 2) * std::pow(call.LOAD[i + p * l], 2);
    best = std::min(best, f);
  }
  // The descent stops at a gradient norm of 1E-5 or after 500 iterations:
  // on this flat criterion within 0.3 % of the optimum (GPArotation itself
  // runs out of its 10000 iterations there).
  EXPECT_NEAR(best, 0.001108003, 3.5e-6);
  reset_fmrg();
}

}  // namespace
}  // namespace pellam

namespace pellam {
namespace {

// The arrays of one GPFTRGT call for p x m loadings.
struct TargetCall {
  int p, m;
  std::vector<double> TBEST, PHI, LBEST, T, L, Gq, v, w12, Ti, G, Gp, X, Tt;
  TargetCall(int p_, int m_)
      : p(p_), m(m_), TBEST(m * m), PHI(m * m), LBEST(p * m), T(m * m), L(p * m), Gq(p * m),
        v(m), w12(p), Ti(m * m), G(m * m), Gp(m * m), X(m * m), Tt(m * m) {}
  void run(std::vector<double>& A, const std::vector<double>& H, const std::vector<double>& W) {
    GPFTRGT(p, m, A, TBEST, PHI, LBEST, T, L, H, Gq, v, w12, Ti, G, Gp, X, Tt, W, UNIT_LISTING);
  }
};

TEST(RandomStart, TiesKeepTheFirstStartAndUnusableStartsAreSkipped) {
  const Mat& A = ref().at("one.A");
  const int p = A.rows, m = A.cols;
  // No specified cell: every start ends at its first iteration with f = 0,
  // so the first start's matrix is the result.
  testref::fresh_records();
  reset_fmrg();
  std::vector<double> first(m * m), X(m * m), qraux(m), e(m);
  QRANDM(m, m, first, X, qraux, e);
  reset_fmrg();
  std::vector<double> a = A.v;
  TargetCall c(p, m);
  c.run(a, std::vector<double>(p * m, 0.0), std::vector<double>(p * m, 0.0));
  EXPECT_EQ(c.TBEST, first);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("    1 ITERATIONS, MINIMIZED FUNCTION =    0.000000"),
            std::string::npos);

  // A target whose criterion is not finite at any start: every start is
  // skipped and the loadings stay, with the identity for T and PHI.
  testref::fresh_records();
  a = A.v;
  std::vector<double> H(p * m, 0.0);
  H[3] = std::nan("");
  TargetCall d(p, m);
  d.run(a, H, std::vector<double>(p * m, 1.0));
  EXPECT_EQ(a, A.v);
  for (int k = 0; k < m * m; ++k) EXPECT_EQ(d.PHI[k], k % (m + 1) == 0 ? 1.0 : 0.0);
  EXPECT_EQ(rt::contents(UNIT_LISTING).find("NaN"), std::string::npos);

  // A singular start matrix cannot begin a descent.
  GpStore store(p, m);
  GpWork W = store.work();
  GpCriterion C;
  C.code = 9;
  std::vector<double> T(m * m, 0.0);
  EXPECT_FALSE(gp_oblique_descent(p, m, A.v, T, C, W).ok);
  reset_fmrg();
}

}  // namespace
}  // namespace pellam
