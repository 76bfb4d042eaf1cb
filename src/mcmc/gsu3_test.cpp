// Tests of the three-parameter normal-ogive sampler.
#include "mcmc/gsu3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "mcmc/dmatmean.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmc_test_support.h"
#include "numerics/ranlib.h"

namespace pellam {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Gsu3Test : public test::McmcTest {
 protected:
  std::vector<double> est, sd, mcse, table, ad, bd, cd, a, b, c, th, nc, z, x, zc, xtx, s0, vb,
      work;
  std::vector<int32_t> w, indx;
  std::vector<char> labels;

  void SetUp() override {
    McmcTest::SetUp();
    reset_mchtmlout();
    reset_ranlib();
    RUNOPT.NQUAD = 15;
    const double h = 8.0 / 14;
    for (int32_t k = 0; k < 15; ++k) {
      const double xk = -4.0 + k * h;
      QUADGR.QNODE[std::size_t(k)] = xk;
      QUADGR.QWGT[std::size_t(k)] = std::exp(-xk * xk / 2) / 2.5066282749176025 * h;
    }
    PARVAL.DSCALE = 1.0;
  }
  void TearDown() override {
    reset_mchtmlout();
    reset_ranlib();
    McmcTest::TearDown();
  }
  // A 3PL on J items (guessing, threshold and slope codes per item).
  void three_pl(int32_t items, int32_t cases, unsigned seed) {
    model(items, 1, 2);
    RUNOPT.JNPARA = 3;
    MCMCST.parameter_type = 3;
    for (int32_t j = 1; j <= items; ++j) put(j, 1, 0.2);
    PARVAL.NFRCE = int32_t(X.size());
    std::vector<double> sl, th0;
    for (int32_t j = 0; j < items; ++j) {
      sl.push_back(1.0 + 0.1 * j);
      th0.push_back(-0.5 + 0.25 * j);
    }
    simulate(cases, sl, th0, std::vector<int32_t>(std::size_t(items), 1), 0.0, seed);
    DATDES.NNN = N;
    GRPCOM.NPATG[0] = N;
    for (auto& u : PARMAP.IUSE) u = 1;
    labels.assign(std::size_t(32 * J), ' ');
    indx.clear();
    for (int32_t j = 1; j <= J; ++j) indx.push_back(j);
  }
  void run(int32_t burn, const std::string& listing = "gsu3.out") {
    MCMCST.burn_in = burn;
    MCMCST.chain_length = 2 * burn;
    const std::size_t K = std::size_t(burn), n = std::size_t(N), j = std::size_t(J);
    est.assign(600, 0.0), sd.assign(600, 0.0), mcse.assign(600, 0.0);
    table.assign(9 * j, 0.0), ad.assign(K * j, 0.0), bd.assign(K * j, 0.0), cd.assign(K * j, 0.0);
    a.assign(j, 0.0), b.assign(j, 0.0), c.assign(j, 0.0), th.assign(n, 0.0), nc.assign(j, 0.0);
    z.assign(n * j, 0.0), x.assign(2 * n, 0.0), zc.assign(n, 0.0), xtx.assign(4, 0.0);
    s0.assign(4, 0.0), vb.assign(4, 0.0), work.assign(9, 0.0), w.assign(n * j, 0);
    rt::close(UNIT_LISTING);
    ASSERT_EQ(rt::open(UNIT_LISTING, listing, rt::Status::Unknown), 0);
    GSU3(Y, Y, est, sd, mcse, labels, indx, {}, table, ad, bd, cd, a, b, c, th, nc, z, x, zc, xtx,
         s0, vb, w, work);
    rt::close(UNIT_LISTING);
  }
};

TEST_F(Gsu3Test, ChainTablesSampleFileAndHandOn) {
  three_pl(4, 300, 31);
  Y[0] = 9;  // a missing response
  RUNOPT.MCSEED = 17;
  CTLCOM.print_level = 5;
  run(15, "RUN.LST");
  const std::string par = slurp("RUN.par");
  EXPECT_EQ(par.substr(0, par.find('\n')),
            "Gamma1\tBeta1\tAlpha1\tGamma2\tBeta2\tAlpha2\tGamma3\tBeta3\tAlpha3\tGamma4\tBeta4\t"
            "Alpha4\t");
  EXPECT_EQ(std::count(par.begin(), par.end(), '\n'), 16);
  for (std::size_t e = 0; e < ad.size(); ++e) {
    EXPECT_GT(ad[e], 0.0);
    EXPECT_GT(cd[e], 0.0);
    EXPECT_LT(cd[e], 1.0);
  }
  // Cases with y = 0 are never solved by ability.
  for (std::size_t e = 0; e < w.size(); ++e)
    if (Y[e] == 0) {
      EXPECT_EQ(w[e], 0);
    }
  const std::string out = slurp("RUN.LST");
  EXPECT_NE(out.find(" 1-3, B-mean, B-std, B-mcse, 4-6, A-mean, A-std, A-mcse, 7-9, G-mean, "
                     "G-std, G-mcse\n"),
            std::string::npos);
  // Hand-on: the guessing mean passes on unconverted, the threshold times 1.7.
  const int32_t g1 = PATTERN_MATRIX.at(1, 1), b1 = PATTERN_MATRIX.at(1, 3);
  EXPECT_EQ(est[std::size_t(g1 - 1)], table[6 * 4]);
  EXPECT_EQ(est[std::size_t(b1 - 1)], table[0] * MCMC_LOGISTIC_FACTOR);
  EXPECT_TRUE(std::isfinite(est[std::size_t(b1 - 1)]));

  // Below print level 5: no summary lines.
  CTLCOM.print_level = 0;
  reset_mchtmlout();
  three_pl(4, 300, 31);
  run(15, "quiet.out");
  EXPECT_EQ(slurp("quiet.out").find("B-mean"), std::string::npos);
}

TEST_F(Gsu3Test, KeptDrawsAndSeeds) {
  three_pl(3, 200, 5);
  RUNOPT.MCSEED = 3;
  run(10, "a.out");
  const std::vector<double> c10 = cd, b10 = bd;
  three_pl(3, 200, 5);
  run(12, "b.out");
  // Draw t is iteration B + t: rows 3..10 of the first run are rows 1..8
  // of the second, guessing draws included.
  for (std::size_t j = 0; j < 3; ++j)
    for (std::size_t t = 0; t < 8; ++t) {
      EXPECT_EQ(bd[j * 12 + t], b10[j * 10 + t + 2]);
      EXPECT_EQ(cd[j * 12 + t], c10[j * 10 + t + 2]);
    }
  three_pl(3, 200, 5);
  run(10, "c.out");
  EXPECT_EQ(slurp("c.par"), slurp("a.par"));
  RUNOPT.MCSEED = 4;
  three_pl(3, 200, 5);
  run(10, "d.out");
  EXPECT_NE(cd, c10);
}

TEST_F(Gsu3Test, UnsolvedItemGuessesFromItsPrior) {
  three_pl(3, 300, 9);
  for (int32_t i = 0; i < N; ++i) Y[std::size_t(2 * N + i)] = 0;
  RUNOPT.MCSEED = 8;
  run(200);
  double m = 0;
  for (std::size_t t = 0; t < 200; ++t) m += cd[2 * 200 + t];
  m /= 200;
  std::vector<double> se(1);
  DMCSE(cd, 200, 3, 1, 3, 200, 1, se, 1, 10);
  EXPECT_NEAR(m, 5.0 / (N + 22.0), 4 * se[0]);
}

TEST(Genbet, MomentsOfBetaDraws) {
  reset_ranlib();
  for (const auto& [p, q] : {std::pair{5.0, 17.0}, std::pair{50.0, 30.0}}) {
    const int n = 100000;
    double s = 0, ss = 0;
    for (int k = 0; k < n; ++k) {
      const double x = GENBET(p, q);
      s += x, ss += x * x;
    }
    const double mean = p / (p + q), var = p * q / ((p + q) * (p + q) * (p + q + 1));
    const double m = s / n, v = ss / n - m * m;
    EXPECT_NEAR(m, mean, 4 * std::sqrt(var / n)) << p;
    EXPECT_NEAR(v, var, 4 * var * std::sqrt(2.0 / n) * 1.5) << p;
  }
  reset_ranlib();
}

}  // namespace
}  // namespace pellam
