// Tests of the three-parameter normal-ogive sampler.
#include "mcmc/gsu3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/fmrg.h"
#include "mcmc/dmatmean.h"
#include "mcmc/mchtmlout.h"
#include "mcmc/mcmc_test_support.h"
#include "numerics/dcdflib.h"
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
  // A chain of 2 BURN iterations, or of LENGTH when given.
  void run(int32_t burn, const std::string& listing = "gsu3.out", int32_t length = 0) {
    MCMCST.burn_in = burn;
    MCMCST.chain_length = length > 0 ? length : 2 * burn;
    const std::size_t K = std::size_t(MCMCST.chain_length - burn), n = std::size_t(N),
                      j = std::size_t(J);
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
  CTLCOM.print_level = 4;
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

  // No seed, and a seed outside the generator's range, start both generators
  // from the default seed (the latter with a note).
  RUNOPT.MCSEED = int32_t(FMRG_DEFAULT_SEED);
  three_pl(3, 200, 5);
  run(10, "e.out");
  const std::vector<double> cdef = cd, bdef = bd;
  for (const int32_t seed : {0, -5}) {
    RUNOPT.MCSEED = seed;
    three_pl(3, 200, 5);
    run(10, "f.out");
    EXPECT_EQ(cd, cdef) << seed;
    EXPECT_EQ(bd, bdef) << seed;
    EXPECT_EQ(slurp("f.out").find("NOTE: SEED") != std::string::npos, seed != 0) << seed;
  }

  // In a simulation neither generator is seeded: a second chain continues
  // both streams.
  SIMOPT.SIMPRES = 1;
  three_pl(3, 200, 5);
  run(10, "g.out");
  const std::vector<double> csim = cd, bsim = bd;
  three_pl(3, 200, 5);
  run(10, "h.out");
  EXPECT_NE(cd, csim);
  EXPECT_NE(bd, bsim);
  SIMOPT.SIMPRES = 0;
}

TEST_F(Gsu3Test, UnsolvedItemGuessesFromItsPrior) {
  // Item 3 solved by no case: its guessing draws come from Beta(5, N + 17).
  // Item 2 missing for half the cases and unsolved by the rest: the missing
  // cells count neither as solved nor as guessed, Beta(5, N/2 + 17).
  three_pl(3, 300, 9);
  for (int32_t i = 0; i < N; ++i) {
    Y[std::size_t(2 * N + i)] = 0;
    Y[std::size_t(N + i)] = i < N / 2 ? 9 : 0;
  }
  RUNOPT.MCSEED = 8;
  run(200);
  const double want[3] = {0.0, 5.0 / (N / 2 + 22.0), 5.0 / (N + 22.0)};
  std::vector<double> se(3);
  DMCSE(cd, 200, 3, 1, 1, 200, 3, se, 1, 10);
  for (std::size_t j = 1; j < 3; ++j) {
    double m = 0;
    for (std::size_t t = 0; t < 200; ++t) m += cd[j * 200 + t];
    m /= 200;
    EXPECT_NEAR(m, want[j], 4 * se[j]) << j;
  }
}

TEST_F(Gsu3Test, StartValuesAndTheFirstIndicators) {
  three_pl(4, 200, 12);
  for (int32_t i = 0; i < N; ++i) {
    Y[std::size_t(2 * N + i)] = 1;  // item 3 solved by every case
    Y[std::size_t(3 * N + i)] = 0;  // item 4 by none
  }
  Y[0] = 9;  // a missing response of item 1
  Y[1] = 7;
  std::vector<double> A(4), B(4), C(4), TH(std::size_t(N), 5.0), NC(4);
  gsu3_start(Y, A, B, C, TH, NC);
  for (std::size_t j = 0; j < 4; ++j) {
    double correct = 0, valid = 0;
    for (std::size_t i = 0; i < std::size_t(N); ++i) {
      const int32_t y = Y[j * std::size_t(N) + i];
      if (y == 0 || y == 1) correct += y, valid += 1;
    }
    const double p = std::clamp(correct / valid, 0.5 / valid, 1 - 0.5 / valid);
    EXPECT_EQ(A[j], 2.0);
    EXPECT_EQ(B[j], -STVALN(p) * 2.2360680103302) << j;
    EXPECT_TRUE(std::isfinite(B[j])) << j;
    EXPECT_EQ(C[j], 0.20000000298023224);
    EXPECT_EQ(NC[j], correct);
    if (j == 0) {
      EXPECT_EQ(valid, N - 2);
    }
  }
  EXPECT_EQ(TH, std::vector<double>(std::size_t(N), 0.0));

  // One iteration: the indicators of the solved cells from the start values,
  // one uniform each in case-then-item order from the seeded generator.
  RUNOPT.MCSEED = 99;
  run(0, "one.out", 1);
  reset_fmrg();
  double seed = 99, u = 0;
  FMRGI(0, seed);
  for (std::size_t i = 0; i < std::size_t(N); ++i)
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t c = j * std::size_t(N) + i;
      if (Y[c] == 1) {
        RANDU(1, std::span<double>(&u, 1));
        double P = 0, Q = 0;
        CUMNOR(-B[j], P, Q);
        EXPECT_EQ(w[c], u < P / (P + 0.20000000298023224 * (1 - P)) ? 1 : 0) << i << " " << j;
      } else if (Y[c] == 0) {
        EXPECT_EQ(w[c], 0);
        EXPECT_LE(z[c], 0.0);
      } else {
        // a missing response: solved by ability exactly when Z > 0
        EXPECT_EQ(w[c], z[c] > 0.0 ? 1 : 0);
      }
      if (w[c] == 1) {
        EXPECT_GT(z[c], 0.0);
      }
      EXPECT_TRUE(std::isfinite(z[c]));
    }
}

TEST_F(Gsu3Test, ReversedItemKeepsFinitePositiveSlopes) {
  // Item 4 answers the opposite of item 1: its slope's conditional lies far
  // below 0, where redrawing pairs until a > 0 would not end.
  three_pl(4, 1000, 21);
  for (int32_t i = 0; i < N; ++i) Y[std::size_t(3 * N + i)] = 1 - Y[std::size_t(i)];
  RUNOPT.MCSEED = 5;
  run(10);
  for (std::size_t t = 0; t < 10; ++t) {
    const double a = ad[3 * 10 + t], b = bd[3 * 10 + t];
    EXPECT_GT(a, 0.0) << t;
    EXPECT_LT(a, 0.5) << t;
    EXPECT_TRUE(std::isfinite(a) && std::isfinite(b)) << t;
  }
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
