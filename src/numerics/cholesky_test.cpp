// Tests of the Monte Carlo dense helpers: CHOLESKY and its packed core,
// the conversions and the diagonal helpers.
#include <gtest/gtest.h>

#include <vector>

#include "numerics/cholesky.h"

namespace pellam {
namespace {

TEST(CHOLESKY, FactorNullityAndFaults) {
  struct Case {
    std::vector<double> a;  // full, by columns
    int32_t n;
    std::vector<double> l;
    int32_t nullty, ifault;
  };
  const Case cases[] = {
      {{4, 2, 2, 2}, 2, {2, 1, 0, 1}, 0, 0},
      {{1, 1, 1, 1}, 2, {1, 1, 0, 0}, 1, 0},        // rank 1
      {{1, 0, 0, -1}, 2, {}, 0, 2},                 // indefinite
      {{0, 1, 1, 0}, 2, {}, 1, 2},                  // zero pivot, inconsistent row
      {{9, 3, 0, 99, 5, 2, 99, 99, 5}, 3, {3, 1, 0, 0, 2, 1, 0, 0, 2}, 0, 0},  // upper part not read
  };
  for (const auto& c : cases) {
    std::vector<double> l(c.a.size(), -1.0);
    int32_t nullty = -1, ifault = -1;
    CHOLESKY(c.a, c.n, l, nullty, ifault);
    EXPECT_EQ(ifault, c.ifault);
    if (c.ifault == 0) {
      EXPECT_EQ(nullty, c.nullty);
      EXPECT_EQ(l, c.l);
    }
  }
  std::vector<double> none;
  int32_t nullty = -1, ifault = -1;
  CHOLESKY(none, 0, none, nullty, ifault);
  EXPECT_EQ(ifault, 1);
}

TEST(CHOLESKY, ConversionsAndDiagonals) {
  const std::vector<double> a = {1, 2, 4, 2, 3, 5, 4, 5, 6};  // symmetric, by columns
  std::vector<double> p(6), f(9, -1), l(9, -1), d(3);
  LOWERTRI(a, 3, p);
  EXPECT_EQ(p, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  LOWERMATRIX(p, 3, l);
  EXPECT_EQ(l, (std::vector<double>{1, 2, 4, 0, 3, 5, 0, 0, 6}));
  SYMVEC(p, 3, f);
  EXPECT_EQ(f, a);
  DIAGM(a, 3, d);
  EXPECT_EQ(d, (std::vector<double>{1, 3, 6}));
  MDIAG(std::vector<double>{1, 2, 3}, 3, f);
  EXPECT_EQ(f, (std::vector<double>{1, 0, 0, 0, 2, 0, 0, 0, 3}));
  double q = 0;
  QUADRATIC(std::vector<double>{1, -1, 2}, a, 3, q);
  EXPECT_EQ(q, 1 - 4 + 16 + 3 - 20 + 24);
  double det = 0;
  DETERMINANT(std::vector<double>{4, 2, 2, 2}, 2, det);
  EXPECT_EQ(det, 4.0);
}

}  // namespace
}  // namespace pellam
