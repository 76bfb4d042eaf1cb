/*
 * Checks the grid's index routines in both directions against worked numbers and full round trips,
 * and the adaptive points against their formula. Each test first writes the grid's shape or nodes
 * into the shared option blocks, because the routines read them there and not from arguments.
 */
#include "model/qmultiiter.h"

#include <vector>

#include "core/option_blocks.h"
#include "model/model_test_support.h"

namespace pellam {
namespace {

class QmultiiterTest : public test::ModelTest {};

TEST_F(QmultiiterTest, LinearNumbersAndNodeVectors) {
  struct Case {
    int32_t Q, D, n;
    std::vector<int32_t> k;
  };
  // For 4 nodes in 3 dimensions, n = 22 gives n - 1 = 21 = 1*16 + 1*4 + 1, hence (2, 2, 2).
  const Case cases[] = {
      {15, 2, 1, {1, 1}},          {15, 2, 2, {1, 2}},
      {15, 2, 15, {1, 15}},        {15, 2, 16, {2, 1}},
      {15, 2, 225, {15, 15}},      {15, 3, 226, {2, 1, 1}},
      {15, 3, 3375, {15, 15, 15}}, {15, 1, 7, {7}},
      {15, 1, 15, {15}},           {4, 3, 22, {2, 2, 2}},
      {150, 2, 22500, {150, 150}},
  };
  for (const Case& c : cases) {
    RUNOPT.NQUAD = c.Q;
    FACINF.FACTORS = c.D;
    // No node number is -1, so an entry left unwritten fails the comparison.
    std::vector<int32_t> k(std::size_t(c.D), -1);
    QMULTIITER(c.n, k);
    EXPECT_EQ(k, c.k) << "n " << c.n;
    EXPECT_EQ(IQMULTIITER(c.k), c.n) << "n " << c.n;
  }
}

TEST_F(QmultiiterTest, RoundTripsEveryPointAndWrapsOnTheFirstDimension) {
  RUNOPT.NQUAD = 15;
  FACINF.FACTORS = 3;
  std::vector<int32_t> k(3);
  for (int32_t n = 1; n <= 3375; ++n) {
    QMULTIITER(n, k);
    for (int32_t q : k) ASSERT_TRUE(q >= 1 && q <= 15);
    ASSERT_EQ(IQMULTIITER(k), n);
  }
  // n - 1 = 3390 leaves remainder 0, then 226 leaves 1 and 15 leaves 0, so the excess over the
  // grid drops out at the first dimension.
  QMULTIITER(3375 + 16, k);
  EXPECT_EQ(k, (std::vector<int32_t>{1, 2, 1}));
  QMULTIITER(0, k);  // below the range: wraps too, every entry a node number
  EXPECT_EQ(k, (std::vector<int32_t>{15, 15, 15}));
}

TEST_F(QmultiiterTest, MultilevelGridHasOneMoreDimension) {
  RUNOPT.NQUAD = 15;
  MLRCOM.MLSIZE1 = 1;
  std::vector<int32_t> k(2);
  QMLMULTIITER(16, k);
  EXPECT_EQ(k, (std::vector<int32_t>{2, 1}));
  EXPECT_EQ(IMLMULTIITER(k), 16);
  MLRCOM.MLSIZE1 = 2;
  k.assign(3, 0);
  QMLMULTIITER(226, k);
  EXPECT_EQ(k, (std::vector<int32_t>{2, 1, 1}));
  EXPECT_EQ(IMLMULTIITER(k), 226);
}

TEST_F(QmultiiterTest, AdaptivePoints) {
  FACINF.FACTORS = 2;
  QUADGR.QNODE[0] = -1.5;
  QUADGR.QNODE[1] = 0.25;
  QUADGR.QNODE[2] = 2.0;
  const std::vector<int32_t> k = {3, 2};
  std::vector<double> x(2);
  // Identity and zero centre: the nodes themselves.
  GENAQX(x, k, std::vector<double>{0.0, 0.0}, std::vector<double>{1.0, 0.0, 0.0, 1.0});
  EXPECT_EQ(x, (std::vector<double>{2.0, 0.25}));
  // Lower triangle only: L(1,2) (the third word) is never read.
  const std::vector<double> L = {0.8, 0.3, 1.0e30, 0.6};
  // Nodes 3 and 2 are 2.0 and 0.25, which gives x = (1.7, 0.55).
  GENAQX(x, k, std::vector<double>{0.1, -0.2}, L);
  EXPECT_DOUBLE_EQ(x[0], 0.1 + 0.8 * 2.0);
  EXPECT_DOUBLE_EQ(x[1], -0.2 + 0.3 * 2.0 + 0.6 * 0.25);
}

}  // namespace
}  // namespace pellam
