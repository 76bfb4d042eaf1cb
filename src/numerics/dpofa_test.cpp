// Tests of the LINPACK positive definite factorisations DPOFA, DPPFA and
// the double-precision SPOFA.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "numerics/dpofa.h"
#include "numerics/dppfa.h"
#include "numerics/spofa.h"

namespace pellam {
namespace {

constexpr double kRel = 1e-13;

// A 4 x 4 positive definite matrix by columns, leading dimension 5 (row 5
// and the strict lower triangle are padding that must stay untouched).
std::vector<double> padded_matrix() {
  const double m[4][4] = {{4, 2, 0.6, 1}, {2, 5, 1, 0.5}, {0.6, 1, 3, 0.2}, {1, 0.5, 0.2, 2}};
  std::vector<double> a(5 * 4, -99.0);
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i <= j; ++i) a[j * 5 + i] = m[i][j];
  return a;
}

void expect_rtr(const std::vector<double>& r, int lda, int n, const std::vector<double>& a0) {
  for (int i = 0; i < n; ++i)
    for (int j = i; j < n; ++j) {
      double s = 0;
      for (int k = 0; k <= i; ++k) s += r[i * lda + k] * r[j * lda + k];
      EXPECT_NEAR(s, a0[j * lda + i], kRel * std::abs(a0[j * lda + i]) + 1e-15);
    }
}

TEST(DPOFA, FactorsAndLeavesLowerTriangle) {
  using Fn = void (*)(std::span<double>, int32_t, int32_t, int32_t&);
  for (Fn f : {Fn(&DPOFA), Fn(&SPOFA)}) {
    auto a0 = padded_matrix();
    auto a = a0;
    int32_t info = -5;
    f(a, 5, 4, info);
    EXPECT_EQ(info, 0);
    expect_rtr(a, 5, 4, a0);
    for (int j = 0; j < 4; ++j)
      for (int i = j + 1; i < 5; ++i) EXPECT_EQ(a[j * 5 + i], -99.0);
  }
}

TEST(DPOFA, FailureColumnAndEmptyMatrix) {
  struct Case { std::vector<double> a; int n; int info; };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {{0, 0, 0, 1}, 2, 1},                 // zero first diagonal
      {{1, 2, 2, 4}, 2, 2},                 // singular: second pivot 0
      {{1, 2, 2, 3}, 2, 2},                 // indefinite
      {{-1}, 1, 1},
      {{nan, 0, 0, 1}, 2, 0},               // NaN pivot does not stop it
      {{}, 0, 0},
  };
  for (const auto& c : cases) {
    for (auto f : {&DPOFA, &SPOFA}) {
      auto a = c.a;
      int32_t info = -5;
      f(a, c.n > 0 ? c.n : 1, c.n, info);
      EXPECT_EQ(info, c.info) << "n=" << c.n;
    }
  }
}

TEST(DPPFA, SameFactorAsDpofa) {
  auto full = padded_matrix();
  std::vector<double> ap;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i <= j; ++i) ap.push_back(full[j * 5 + i]);
  int32_t info1 = -1, info2 = -1;
  DPOFA(full, 5, 4, info1);
  DPPFA(ap, 4, info2);
  EXPECT_EQ(info1, 0);
  EXPECT_EQ(info2, 0);
  int p = 0;
  for (int j = 0; j < 4; ++j)
    for (int i = 0; i <= j; ++i) EXPECT_EQ(ap[p++], full[j * 5 + i]);
  std::vector<double> bad = {1, 2, 3};  // (1,2;2,3) packed
  DPPFA(bad, 2, info2);
  EXPECT_EQ(info2, 2);
}

}  // namespace
}  // namespace pellam
