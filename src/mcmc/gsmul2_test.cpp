// Tests of the 1PNO/2PNO Gibbs sampler: start values, seeding, the latent
// draw, the sweeps, the Wishart draw and recovery of a factor correlation.
#include "mcmc/gsmul2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>

#include "mcmc/mcmc_test_support.h"
#include "numerics/dcdflib.h"

namespace pellam {
namespace {

using test::McmcTest;

TEST_F(McmcTest, InitStartValuesFromProportions) {
  model(4, 1, 2);
  // Proportions 0.1, 0.5, 0.9 over ten cases; item 4 solved by all, with
  // one missing response (9) left out.
  N = 10;
  NTOTAL = N;
  MCMCST.cases = N;
  Y.assign(std::size_t(N * (J + 1)), 0);
  auto y = [&](int32_t i, int32_t j) -> int32_t& { return Y[std::size_t(j * N + i)]; };
  y(0, 0) = 1;
  for (int32_t i = 0; i < 5; ++i) y(i, 1) = 1;
  for (int32_t i = 0; i < 9; ++i) y(i, 2) = 1;
  for (int32_t i = 0; i < 9; ++i) y(i, 3) = 1;
  y(9, 3) = 9;
  Chain c;
  start(c, 10, 20);
  auto& s = c.s.sub;
  EXPECT_NEAR(s[2][0], 2.86564, 5e-6);
  EXPECT_NEAR(s[2][1], 3.3e-8, 1e-9);
  EXPECT_NE(s[2][1], 0.0);
  EXPECT_NEAR(s[2][2], -2.86564, 5e-6);
  // All nine valid responses correct: held at 1 - 0.5/9, finite.
  EXPECT_DOUBLE_EQ(s[2][3], -STVALN(1.0 - 0.5 / 9.0) * 2.2360680103302);
  for (int32_t j = 0; j < J; ++j) EXPECT_EQ(s[1][std::size_t(j)], 2.0);
  for (int32_t i = 0; i < N; ++i) EXPECT_EQ(s[3][std::size_t(i)], 1.0);
  EXPECT_EQ(s[4][0], 1.0);
  EXPECT_EQ(c.nk[0], 4);
  EXPECT_EQ(c.aprior[0], 0.0);
  EXPECT_EQ(c.aprior[1], 1.0);
  EXPECT_EQ(c.bprior[1], 1.0);
}

TEST_F(McmcTest, InitSeedsTheGenerator) {
  model(2, 1, 2);
  simulate(20, {1, 1}, {0, 0}, {1, 1}, 0.0, 1);
  auto first_state = [] {
    double s = 0;
    FMRGI(1, s);
    return s;
  };
  struct Case {
    int32_t seed, simpres;
    double want;  // first state word after INIT; 0: left as the simulation set it
    bool note;
  };
  const Case cases[] = {
      {4711, 0, 4711.0, false},  {0, 0, FMRG_DEFAULT_SEED, false},
      {-5, 0, FMRG_DEFAULT_SEED, true}, {4711, 1, 99.0, false},
  };
  for (const Case& k : cases) {
    rt::open_memory(UNIT_LISTING);
    RUNOPT.MCSEED = k.seed;
    SIMOPT.SIMPRES = k.simpres;
    double s = 99.0;
    FMRGI(0, s);
    Chain c;
    start(c, 10, 20);
    EXPECT_EQ(first_state(), k.want) << k.seed;
    EXPECT_EQ(rt::contents(UNIT_LISTING).find("NOTE: SEED") != std::string::npos, k.note);
  }
}

TEST(LatentDraw, FiniteAndOnTheResponseSide) {
  struct Case {
    double m, u;
    int32_t y;
  };
  const Case cases[] = {{0.0, 0.5, 1},        {0.0, 0.5, 0},   {-40.0, 0.3, 1},
                        {40.0, 0.3, 0},       {-8.5, 1e-9, 1}, {-8.5, 1 - 1e-9, 1},
                        {9.0, 1 - 1e-10, 0},  {9.0, 1e-10, 0}, {1.0, 0.999999, 0},
                        {-1.0, 0.000001, 1},  {2.0, 0.5, 9},   {2.0, 1e-10, -1}};
  for (const Case& c : cases) {
    const double z = latent_draw(c.m, c.y, c.u);
    EXPECT_TRUE(std::isfinite(z)) << c.m << " " << c.u;
    if (c.y == 1) {
      EXPECT_GT(z, 0.0) << c.m << " " << c.u;
    }
    if (c.y == 0) {
      EXPECT_LE(z, 0.0) << c.m << " " << c.u;
    }
  }
  // Inside the range the inversion stands: y = 1 at m = 0, u = 0.5
  // gives the upper quartile.
  EXPECT_NEAR(latent_draw(0.0, 1, 0.5), STVALN(0.75), 1e-15);
  // A missing response: untruncated N(m, 1) by inversion.
  EXPECT_NEAR(latent_draw(2.0, 9, 0.5), 2.0 + STVALN(0.5), 1e-15);
}

TEST_F(McmcTest, SweepsKeepLatentResponsesOnTheirSide) {
  const std::vector<int32_t> fac = {1, 1, 1, 2, 2, 2};
  model(6, 2, 2, fac);
  simulate(150, {1, 1.5, 0.7, 1.2, 0.9, 2.0}, {-0.5, 0, 0.5, 1, -1, 0}, fac, 0.4, 7);
  Y[5] = 9;  // a missing response
  RUNOPT.MCSEED = 11;
  Chain c;
  start(c, 0, 1);
  for (int t = 0; t < 15; ++t) {
    sweep(c);
    const auto& z = c.s.sub[5];
    for (std::size_t e = 0; e < std::size_t(N * J); ++e) {
      ASSERT_TRUE(std::isfinite(z[e]));
      if (Y[e] == 1 || Y[e] == 0) {
        ASSERT_EQ(z[e] > 0.0, Y[e] == 1) << t << " " << e;
      }
    }
    for (int32_t j = 0; j < J; ++j) EXPECT_GT(c.s.sub[1][std::size_t(j)], 0.0);
    // R is a correlation matrix.
    EXPECT_EQ(c.s.sub[4][0], 1.0);
    EXPECT_EQ(c.s.sub[4][1], c.s.sub[4][2]);
    EXPECT_LT(std::fabs(c.s.sub[4][1]), 1.0);
  }
}

TEST_F(McmcTest, KeptDrawsAreTheIterationsAfterTheBurnIn) {
  model(4, 1, 2);
  simulate(80, {1, 1, 1, 1}, {0, 0.5, -0.5, 1}, {1, 1, 1, 1}, 0.0, 3);
  RUNOPT.MCSEED = 5;
  Chain whole;
  run(whole, 10, 20);
  // The same chain one iteration at a time: iteration 10 + t is draw t.
  Chain step;
  start(step, 0, 1);
  for (int32_t it = 1; it <= 20; ++it) {
    sweep(step);
    if (it <= 10) continue;
    const std::size_t t = std::size_t(it - 11);
    for (std::size_t j = 0; j < 4; ++j) {
      EXPECT_EQ(whole.adraw[t * 4 + j], step.s.sub[1][j]);
      EXPECT_EQ(whole.bdraw[t * 4 + j], step.s.sub[2][j]);
    }
    EXPECT_EQ(whole.rdraw[t], 1.0);  // one factor: every correlation draw is 1
  }
  // One seed, one chain; another seed, another chain.
  Chain again;
  run(again, 10, 20);
  EXPECT_EQ(again.adraw, whole.adraw);
  EXPECT_EQ(again.bdraw, whole.bdraw);
  RUNOPT.MCSEED = 6;
  Chain other;
  run(other, 10, 20);
  EXPECT_NE(other.bdraw, whole.bdraw);
}

TEST_F(McmcTest, OneParameterSlopesStayAtOne) {
  for (const int32_t type : {1, 4}) {
    model(5, 1, type);
    simulate(100, {1, 1, 1, 1, 1}, {-1, -0.5, 0, 0.5, 1}, {1, 1, 1, 1, 1}, 0.0, 9);
    RUNOPT.MCSEED = 3;
    Chain c;
    run(c, 10, 20);
    for (const double a : c.adraw) EXPECT_EQ(a, 1.0);
    // Thresholds follow the data: the easiest item lowest.
    double b0 = 0, b4 = 0;
    for (std::size_t t = 0; t < 10; ++t) b0 += c.bdraw[t * 5], b4 += c.bdraw[t * 5 + 4];
    EXPECT_LT(b0, b4) << type;
  }
}

TEST(Wishrnd, MomentsOfTwentyThousandDraws) {
  reset_fmrg();
  double seed = 2024;
  FMRGI(0, seed);
  const int32_t p = 2, n = 50, R = 20000;
  const double S[4] = {1.0, 0.3, 0.3, 0.5};
  std::vector<double> W(4), X(std::size_t(n * p)), Yw(4), L(4), T(4);
  double sum[4] = {}, sq[4] = {};
  for (int r = 0; r < R; ++r) {
    WISHRND(W, S, p, n, X, Yw, L, T);
    for (int e = 0; e < 4; ++e) sum[e] += W[std::size_t(e)], sq[e] += W[std::size_t(e)] * W[std::size_t(e)];
  }
  const int ii[4] = {0, 1, 0, 1}, jj[4] = {0, 0, 1, 1};
  for (int e = 0; e < 4; ++e) {
    const double sij = S[e], sii = S[ii[e] * 3], sjj = S[jj[e] * 3];
    const double mean = n * sij, var = n * (sij * sij + sii * sjj);
    const double got = sum[e] / R, gotvar = sq[e] / R - got * got;
    EXPECT_NEAR(got, mean, 4 * std::sqrt(var / R)) << e;
    // The variance's standard error from the fourth moment of a near-normal
    // variable: var * sqrt(2 / R).
    EXPECT_NEAR(gotvar, var, 4 * var * std::sqrt(2.0 / R) * 1.5) << e;
  }
  reset_fmrg();
}

TEST_F(McmcTest, TwoFactorCorrelationAgreesWithOrdinalCfa) {
  const std::vector<int32_t> fac = {1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2};
  model(12, 2, 2, fac);
  read_responses(std::string(PELLAM_SOURCE_DIR) + "/tests/data/mcmc/twofactor.dat");
  ASSERT_EQ(N, 2000);
  std::ifstream ref(std::string(PELLAM_SOURCE_DIR) + "/tests/data/mcmc/twofactor_lavaan.txt");
  double lavaan = 0;
  ASSERT_TRUE(ref >> lavaan);
  RUNOPT.MCSEED = 77;
  Chain c;
  run(c, 30, 60);
  double mean = 0;
  for (std::size_t t = 0; t < 30; ++t) mean += c.rdraw[t * 4 + 1];
  mean /= 30;
  std::printf("mean correlation %.4f, ordinal CFA %.4f\n", mean, lavaan);
  EXPECT_NEAR(mean, lavaan, 0.03);
}

}  // namespace
}  // namespace pellam
