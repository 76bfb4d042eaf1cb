// Tests of the probability and derivative tables.
#include "likelihood/makefarray.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "likelihood/likelihood_test_support.h"
#include "model/pfunc.h"
#include "model/pgrad.h"
#include "model/phessian.h"

namespace pellam::test {
namespace {

using MakefarrayTest = LikelihoodTest;

TEST_F(MakefarrayTest, SecondGroupOnItsOwnScale) {
  // Two groups of two items (a 2PL item and a 2-category partial-credit
  // item in a model of MAXCAT 5); group 2 has mean 0.5 and SD 2 as model
  // values (a fixed mean, a free SD).
  grid(7, 3.0);
  layout(5, 1, 2, 2);
  item(1, 12, 2);
  item(2, 2, 2);
  for (int32_t g = 1; g <= 2; ++g) {
    put((g - 1) * 2 + 1, 3, 0.3 * g);
    put((g - 1) * 2 + 1, 8, 1.1);
    put((g - 1) * 2 + 2, 3, -0.4);
    put((g - 1) * 2 + 2, 8, 0.9 * g);
  }
  PARVAL.FXCE[1] = 0.5;
  GRPCOM.MEANCD[0] = 0, GRPCOM.SDCD[0] = -1;
  GRPCOM.MEANCD[1] = -3;
  X.push_back(2.0);
  GRPCOM.SDCD[1] = int32_t(X.size());
  rows = {{0, 1, 1}, {1, 0, 1}};
  finish({1, 1});
  ProbArray fa, ga;
  size_arrays(fa, ga);
  const double sentinel = -7.0;
  std::fill(fa.v.begin(), fa.v.end(), sentinel);
  const std::array<double, 150> before = QUADGR.QNODE;
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  EXPECT_EQ(QUADGR.QNODE, before);  // bit for bit

  const auto at = [&](int32_t r, int32_t k, const std::array<double, 150>& nodes, int32_t q) {
    QUADGR.QNODE = nodes;
    const int32_t g[1] = {q};
    const double p = PFUNC(r, X, k - 1, g);
    QUADGR.QNODE = before;
    return p;
  };
  std::array<double, 150> scaled = before;
  for (int32_t q = 0; q < 7; ++q) scaled[std::size_t(q)] = 2.0 * before[std::size_t(q)] + 0.5;
  for (int32_t r = 1; r <= 4; ++r) {
    const auto& nodes = r <= 2 ? before : scaled;
    for (int32_t q = 1; q <= 7; ++q) {
      for (int32_t k = 1; k <= 2; ++k) EXPECT_EQ(fa.f(r, k, q), at(r, k, nodes, q));
      for (int32_t k = 3; k <= 5; ++k) EXPECT_EQ(fa.f(r, k, q), sentinel);  // beyond JITEMC
      // Fixed slots keep their zero; free ones hold PGRAD at the group's nodes.
      EXPECT_EQ(ga.g(r, 1, 1, q), 0.0);
      QUADGR.QNODE = nodes;
      const int32_t g[1] = {q};
      EXPECT_EQ(ga.g(r, 8, 2, q), PGRAD(r, 8, X, 1, g));
      QUADGR.QNODE = before;
    }
  }
}

TEST_F(MakefarrayTest, SecondDerivativesOfFreeSlotPairs) {
  grid(5, 2.0);
  layout(3, 2, 1);
  item(1, 4, 3);
  put(1, 3, -0.5);
  put(1, 4, 0.7);
  put(1, 6, 1.2);
  fix(1, 7, -1);
  rows = {{1, 1}};
  finish();
  ProbArray ha;
  ASSERT_TRUE(size_prob_array(ha, 2, 1, regular_slots(), 3, 25));
  MAKEHARRAY(PARVAL.NFRCE, X, IY, ha);
  const int32_t slots[] = {3, 4, 6};
  std::array<int32_t, 2> g{};
  for (int32_t l = 1; l <= 25; ++l) {
    g = {(l - 1) / 5 + 1, (l - 1) % 5 + 1};
    for (int32_t s : slots)
      for (int32_t t : slots) {
        if (t < s) continue;
        for (int32_t k = 1; k <= 3; ++k)
          EXPECT_EQ(ha.h(1, s, t, k, l), PHESSIAN(1, s, t, X, k - 1, g)) << s << "," << t;
      }
    EXPECT_EQ(ha.h(1, 3, 7, 1, l), 0.0);  // a fixed slot
  }
}

}  // namespace
}  // namespace pellam::test
