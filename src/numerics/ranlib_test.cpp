#include "numerics/ranlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "numerics/ranlib_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class Ranlib : public ::testing::Test {
 protected:
  void SetUp() override { reset_ranlib(); }
  void TearDown() override { reset_ranlib(); }
};

bool is_single(double v) { return static_cast<double>(static_cast<float>(v)) == v; }

using test::expect_stop;

TEST_F(Ranlib, DefaultSeedingFirstValues) {
  EXPECT_FALSE(QRGNIN());
  EXPECT_FALSE(QRGSD());
  EXPECT_EQ(IGNLGI(), 695163044);
  EXPECT_EQ(IGNLGI(), 696626468);
  EXPECT_EQ(IGNLGI(), 1059541850);
  EXPECT_TRUE(QRGNIN());
  EXPECT_TRUE(QRGSD());
  reset_ranlib();
  EXPECT_EQ(RANF(), 0.32371053099632263);
  // Generator 1 restarts at its seeds, and the package's own seeding gives
  // the same stream as the default.
  INITGN(-1);
  EXPECT_EQ(IGNLGI(), 695163044);
  SETALL(1234567890, 123456789);
  EXPECT_EQ(IGNLGI(), 695163044);
}

TEST_F(Ranlib, GeneratorsAndBlocks) {
  // Generator g starts 2^50 values after g-1: the spacing multipliers are
  // the multipliers raised to 2^50.
  IGNLGI();
  int32_t a1 = 40014, a2 = 40692;
  for (int i = 0; i < 50; ++i) {
    a1 = MLTMOD(a1, a1, 2147483563);
    a2 = MLTMOD(a2, a2, 2147483399);
  }
  EXPECT_EQ(a1, 2082007225);
  EXPECT_EQ(a2, 784306273);
  SETCGN(2);
  int32_t s1, s2;
  GETSD(s1, s2);
  EXPECT_EQ(s1, MLTMOD(2082007225, 1234567890, 2147483563));
  EXPECT_EQ(s2, MLTMOD(784306273, 123456789, 2147483399));
  // A new block is 2^30 values on: ADVNST(30) from the block start agrees.
  INITGN(1);
  int32_t b1, b2;
  GETSD(b1, b2);
  SETSD(s1, s2);
  ADVNST(30);
  GETSD(s1, s2);
  EXPECT_EQ(s1, b1);
  EXPECT_EQ(s2, b2);
  // SETALL from another current generator resets generator 1 as well.
  SETCGN(1);
  IGNLGI();
  SETCGN(5);
  SETALL(1234567890, 123456789);
  int32_t g;
  GETCGN(g);
  EXPECT_EQ(g, 5);
  SETCGN(1);
  EXPECT_EQ(IGNLGI(), 695163044);
  // Antithetic: m1 - z.
  INITGN(-1);
  SETANT(true);
  EXPECT_EQ(IGNLGI(), 2147483563 - 695163044);
}

TEST_F(Ranlib, UniformAndNormalAreSinglePrecision) {
  double lo = 1, hi = 0, sum = 0, sum2 = 0;
  constexpr int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double u = RANF();
    ASSERT_TRUE(is_single(u));
    ASSERT_GT(u, 0.0);
    ASSERT_LT(u, 1.0);
    lo = std::min(lo, u);
    hi = std::max(hi, u);
  }
  EXPECT_LE(hi, 0.99999994039535522);
  reset_ranlib();
  std::vector<double> first;
  int tail = 0;
  for (int i = 0; i < n; ++i) {
    const double z = SNORM();
    ASSERT_TRUE(is_single(z));
    if (i < 100) first.push_back(z);
    sum += z;
    sum2 += z * z;
    if (std::fabs(z) > 2.153875) ++tail;
  }
  // Moments and the tail share of N(0,1): 2 P(Z > 2.153875) = 0.03125.
  EXPECT_NEAR(sum / n, 0.0, 0.01);
  EXPECT_NEAR(sum2 / n, 1.0, 0.015);
  EXPECT_NEAR(static_cast<double>(tail) / n, 0.03125, 0.002);
  // A second run repeats the values.
  reset_ranlib();
  for (double z : first) ASSERT_EQ(SNORM(), z);
}

TEST_F(Ranlib, MultivariateNormal) {
  // P = 1: (1, mean, sqrt(variance)), X = mean + sqrt(variance) E(1).
  {
    std::vector<double> mean = {2.5}, cov = {4.0}, parm(3), x(1), work(1);
    SETGMN(mean, cov, 1, parm);
    EXPECT_EQ(parm, (std::vector<double>{1.0, 2.5, 2.0}));
    reset_ranlib();
    GENMN(parm, x, work);
    reset_ranlib();
    const double e = SNORM();
    EXPECT_EQ(work[0], e);
    EXPECT_EQ(x[0], 2.5 + 2.0 * e);
  }
  // P = 3: X = mean + R' E with the upper factor R stored by rows.
  {
    std::vector<double> mean = {1.0, -2.0, 0.5};
    std::vector<double> cov = {4.0, 2.0, 0.4, 2.0, 5.0, 1.0, 0.4, 1.0, 3.0};  // by columns
    const std::vector<double> cov0 = cov;
    std::vector<double> parm(3 * 6 / 2 + 1), x(3), work(3);
    SETGMN(mean, cov, 3, parm);
    EXPECT_EQ(parm[0], 3.0);
    // R(1,1..3), R(2,2..3), R(3,3): R'R = COVM.
    const double r11 = parm[4], r12 = parm[5], r13 = parm[6], r22 = parm[7], r23 = parm[8],
                 r33 = parm[9];
    EXPECT_NEAR(r11 * r11, cov0[0], 1e-14);
    EXPECT_NEAR(r11 * r12, cov0[3], 1e-14);
    EXPECT_NEAR(r12 * r12 + r22 * r22, cov0[4], 1e-14);
    EXPECT_NEAR(r13 * r13 + r23 * r23 + r33 * r33, cov0[8], 1e-14);
    EXPECT_EQ(cov[1], cov0[1]);  // strict lower triangle kept
    GENMN(parm, x, work);
    EXPECT_EQ(x[0], r11 * work[0] + mean[0]);
    EXPECT_EQ(x[1], (r12 * work[0] + r22 * work[1]) + mean[1]);
    EXPECT_EQ(x[2], ((r13 * work[0] + r23 * work[1]) + r33 * work[2]) + mean[2]);
  }
}

TEST_F(Ranlib, StopsOnBadArguments) {
  {
    std::vector<double> mean = {0, 0}, cov = {1.0, 2.0, 2.0, 1.0}, parm(6);
    auto [s, out] = expect_stop([&] { SETGMN(mean, cov, 2, parm); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, " COVM not positive definite in SETGMN");
    EXPECT_NE(out.find(" COVM not positive definite in SETGMN"), std::string::npos);
  }
  {
    std::vector<double> mean = {0}, cov = {1.0}, parm(2);
    auto [s, out] = expect_stop([&] { SETGMN(mean, cov, 0, parm); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, "P nonpositive in SETGMN");
    EXPECT_NE(out.find("Value of P:"), std::string::npos);
  }
  for (auto [aa, bb] : {std::pair{0.0, 2.0}, std::pair{2.0, -1.0}}) {
    auto [s, out] = expect_stop([aa = aa, bb = bb] { GENBET(aa, bb); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, " AA or BB <= 0 in GENBET - Abort!");
    EXPECT_NE(out.find(" AA or BB <= 0 in GENBET - Abort!"), std::string::npos);
  }
  // Also after a valid pair.
  GENBET(2.0, 3.0);
  EXPECT_EQ(expect_stop([] { GENBET(2.0, 0.0); }).first.text, " AA or BB <= 0 in GENBET - Abort!");
  IGNLGI();
  EXPECT_EQ(expect_stop([] { MLTMOD(0, 5, 7); }).first.text,
            " A, M, S out of order in MLTMOD - ABORT!");
  EXPECT_EQ(expect_stop([] { INITGN(2); }).first.text, "ISDTYP NOT IN RANGE");
  for (int32_t g : {0, 33})
    EXPECT_EQ(expect_stop([g] { SETCGN(g); }).first.text,
              " Generator number out of range in SETCGN");
  reset_ranlib();
  EXPECT_EQ(expect_stop([] { INITGN(-1); }).first.text,
            " INITGN called before random number generator initialized");
}

TEST_F(Ranlib, BetaAlgorithmChoiceAndMoments) {
  struct Case {
    double aa, bb;
    bool bb_algorithm;
  };
  const Case cases[] = {{5, 17, true},  {17, 5, true},     {1, 17, false},
                        {17, 1, false}, {0.5, 0.5, false}, {2.0, 0.3, false}};
  for (const auto& c : cases) {
    reset_ranlib();
    constexpr int n = 40000;
    double sum = 0, sum2 = 0;
    for (int i = 0; i < n; ++i) {
      const double x = GENBET(c.aa, c.bb);
      ASSERT_GE(x, 0.0);
      ASSERT_LE(x, 1.0);
      sum += x;
      sum2 += x * x;
    }
    // BB works on (min, max) and keeps gamma; BC on (max, min) with delta.
    const GenbetSaved& g = GENBET_SAVED;
    if (c.bb_algorithm) {
      EXPECT_EQ(g.a, std::min(c.aa, c.bb));
      EXPECT_EQ(g.gamma, g.a + 1.0 / g.beta);
    } else {
      EXPECT_EQ(g.a, std::max(c.aa, c.bb));
      EXPECT_EQ(g.delta, 1.0 + g.a - g.b);
    }
    const double s = c.aa + c.bb;
    const double mean = c.aa / s, var = c.aa * c.bb / (s * s * (s + 1));
    EXPECT_NEAR(sum / n, mean, 5 * std::sqrt(var / n)) << c.aa << " " << c.bb;
    EXPECT_NEAR(sum2 / n - (sum / n) * (sum / n), var, 0.05 * var + 1e-4) << c.aa << " " << c.bb;
  }
}

TEST_F(Ranlib, BetaSetupKeptForTheSamePairOnly) {
  // The setup of a repeated pair is taken from GENBET_SAVED: spoiling it
  // changes the next draw. A different pair computes its own setup.
  for (auto [aa, bb] : {std::pair{5.0, 17.0}, std::pair{0.7, 2.0}}) {
    reset_ranlib();
    GENBET(aa, bb);
    const double clean = GENBET(aa, bb);
    reset_ranlib();
    GENBET(aa, bb);
    GENBET_SAVED.beta *= 2.0;
    EXPECT_NE(GENBET(aa, bb), clean) << aa;
    reset_ranlib();
    GENBET(aa, bb);
    GENBET(3.0, 4.0);
    const double after_other = GENBET(aa, bb);
    reset_ranlib();
    GENBET(aa, bb);
    GENBET(3.0, 4.0);
    GENBET_SAVED.beta *= 2.0;
    GENBET_SAVED.olda = -1.0;  // the pair no longer matches
    EXPECT_EQ(GENBET(aa, bb), after_other) << aa;
  }
}

TEST_F(Ranlib, SmallRoutines) {
  EXPECT_EQ(LENNOB("abc  "), 3);
  EXPECT_EQ(LENNOB("   "), 0);
  int32_t s1 = 0, s2 = 0;
  PHRTSD("   ", s1, s2);
  EXPECT_EQ(s1, 1234567890);
  EXPECT_EQ(s2, 123456789);
  PHRTSD("Pellam", s1, s2);
  EXPECT_GT(s1, 0);
  EXPECT_LT(s1, 1 << 30);
  EXPECT_NE(s1, 1234567890);
  for (int i = 0; i < 1000; ++i) {
    const int32_t k = IGNUIN(-3, 4);
    ASSERT_GE(k, -3);
    ASSERT_LE(k, 4);
  }
  EXPECT_EQ(IGNUIN(7, 7), 7);
  std::vector<int32_t> perm = {1, 2, 3, 4, 5, 6, 7, 8};
  GENPRM(perm, 8);
  std::vector<int32_t> sorted = perm;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  double sum = 0;
  for (int i = 0; i < 100000; ++i) {
    const double e = SEXPO();
    ASSERT_GE(e, 0.0);
    sum += e;
  }
  EXPECT_NEAR(sum / 100000, 1.0, 0.02);
  const double u = GENUNF(2.0, 3.0);
  EXPECT_GE(u, 2.0);
  EXPECT_LE(u, 3.0);
  // the scaled deviates draw from the same stream as the standard ones
  reset_ranlib();
  const double z = SNORM(), e1 = SEXPO();
  reset_ranlib();
  EXPECT_EQ(GENNOR(1.0, 2.0), 2.0 * z + 1.0);
  EXPECT_EQ(GENEXP(3.0), 3.0 * e1);
  // the second entry of the tables flag sets it
  EXPECT_TRUE(QRGNIN());
  EXPECT_TRUE(QRGNSN(false));
  EXPECT_FALSE(QRGNIN());
}

}  // namespace
}  // namespace pellam
