// fmrg_test.cpp: the uniform generator's stream against an independent
// integer implementation (tests/gen/fmrg_ref.py), seed read-back, the normal
// deviates and the unseeded start.
#include "data/fmrg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pellam {
namespace {

class FmrgTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_fmrg(); }
  static std::vector<double> draws(int n) {
    std::vector<double> u(static_cast<std::size_t>(n), 0.0);
    RANDU(n, u);
    return u;
  }
};

// From tests/gen/fmrg_ref.py (Python integers), seed 123456789.
struct StateWord {
  int i;
  double s;
};
const StateWord kState[] = {
    {1, 123456789.0},   {2, 469049721.0},   {3, 2053676357.0},
    {51, 1770944023.0}, {101, 873654221.0}, {102, 1160797808.0},
};
struct Uniform {
  int k;
  double u;
};
const Uniform kUniforms[] = {
    {1, 0x1.e6b69915cd6d3p-1},   {2, 0x1.a91c1f6352384p-5},   {3, 0x1.27d4cd5e4fa9ap-2},
    {4, 0x1.3e90d0f47d21ap-1},   {5, 0x1.a4377daf486f0p-2},   {101, 0x1.8ea364571d46dp-2},
    {102, 0x1.1da536023b4a7p-9}, {103, 0x1.cc5a75e998b4fp-1}, {104, 0x1.03fe8e7207fd2p-4},
    {204, 0x1.5197b1f2a32f6p-4}, {205, 0x1.89167be1122cfp-1}, {1000, 0x1.f9660065f2cc0p-1},
};

TEST_F(FmrgTest, StreamOfTheDefaultSeedMatchesTheIndependentImplementation) {
  double seed = 123456789.0;
  FMRGI(0, seed);
  for (const auto& w : kState)
    EXPECT_EQ(FMRG_STATE.S[std::size_t(w.i - 1)], w.s) << "S(" << w.i << ")";
  EXPECT_EQ(FMRG_STATE.p, 1);
  const std::vector<double> u = draws(1000);
  for (const auto& c : kUniforms) EXPECT_EQ(u[std::size_t(c.k - 1)], c.u) << "draw " << c.k;
  // 102 draws replace every slot once; the 103rd works on slot 1 again.
  EXPECT_EQ(FMRG_STATE.p, 1000 % 102 + 1);
}

TEST_F(FmrgTest, ReadingTheSeedBackRestartsTheStream) {
  double seed = 5.0;
  FMRGI(0, seed);
  const std::vector<double> fresh = draws(150);
  FMRGI(0, seed);
  double back = -1.0;
  FMRGI(1, back);
  EXPECT_EQ(back, 5.0);
  EXPECT_EQ(draws(150), fresh);

  // Read back in mid-stream: the next draws are those of a fresh seeding
  // with the returned word.
  draws(37);
  double mid = 0.0;
  FMRGI(1, mid);
  const std::vector<double> after = draws(20);
  FMRGI(0, mid);
  EXPECT_EQ(draws(20), after);
}

TEST_F(FmrgTest, UniformsStayInsideTheUnitInterval) {
  double zero = 0.0;
  FMRGI(0, zero);  // an all-zero state gives the offset alone
  EXPECT_EQ(draws(3), std::vector<double>(3, 2.328306437622898e-10));
  double seed = 987654321.0;
  FMRGI(0, seed);
  for (double u : draws(5000)) {
    EXPECT_GT(u, 0.0);
    EXPECT_LT(u, 1.0);
  }
}

TEST_F(FmrgTest, NormalsTakeTheirUniformsInPairs) {
  double seed = 123456789.0;
  FMRGI(0, seed);
  std::vector<double> z(3);
  RANDN(3, z);  // from tests/gen/fmrg_ref.py
  const double want[] = {0.30150597860382317, 0.10194615024839852, -1.1337481582583104};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(z[std::size_t(i)], want[i], 1e-14);
  // n = 3 consumed four uniforms.
  EXPECT_EQ(draws(1)[0], kUniforms[4].u);

  // n = 0 draws nothing.
  FMRGI(0, seed);
  RANDN(0, z);
  RANDU(0, z);
  EXPECT_EQ(draws(1)[0], kUniforms[0].u);
}

TEST_F(FmrgTest, AnUnseededGeneratorStartsFromTheDefaultSeed) {
  EXPECT_EQ(draws(2), (std::vector<double>{kUniforms[0].u, kUniforms[1].u}));
  reset_fmrg();
  double back = 0.0;
  FMRGI(1, back);
  EXPECT_EQ(back, 123456789.0);
  EXPECT_EQ(draws(1)[0], kUniforms[0].u);
}

}  // namespace
}  // namespace pellam
