// Tests of the greatest-lower-bound iteration GLBITER against
// psych::glb.algebraic (semidefinite programming by CSDP with 0 <= psi <=
// diag(S); generator tests/gen/factor_mtfa.R, table
// tests/data/factor/mtfa_ref.txt), its missing result and its sample-size
// correction.
#include "factor/glbiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "factor/reftable_test.h"

namespace pellam {
namespace {

struct Glb {
  double glb = -1;
  int32_t rank = 0, count = 0;
  std::vector<double> psi;
};

Glb run(const testref::Mat& S, int32_t iadj = 0, double nobs = 0) {
  const int n = S.rows;
  std::vector<double> s;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) s.push_back(S(i, j));
  std::vector<double> sq(n * n), t(n * n), v(n), p(s.size()), e1(n), e2(n), fv1(n), fv2(n);
  Glb g;
  g.psi.assign(n, -1.0);
  GLBITER(s, n, g.glb, g.rank, g.count, g.psi, iadj, nobs, sq, t, v, p, e1, e2, fv1, fv2);
  return g;
}

const std::map<std::string, testref::Mat>& table() {
  static const auto t = testref::load_table("mtfa_ref.txt");
  return t;
}

TEST(GLBITER, AgreesWithSemidefiniteProgramme) {
  for (const char* name : {"glb_cov4", "glb_cov6", "glb_cov7"}) {
    SCOPED_TRACE(name);
    const auto& S = table().at(std::string(name) + ".S");
    Glb g = run(S);
    EXPECT_NEAR(g.glb, table().at(std::string(name) + ".glb").v[0], 1e-3);
    EXPECT_GE(g.rank, 1);
    EXPECT_LE(g.rank, S.rows);
    EXPECT_GE(g.count, 1);
    for (int i = 0; i < S.rows; ++i) {
      EXPECT_GE(g.psi[i], 0.0);
      EXPECT_LE(g.psi[i], S(i + 1, i + 1));
    }
  }
}

TEST(GLBITER, MissingResult) {
  const testref::Mat zero{2, 2, {0.0, 0.0, 0.0, 1.0}};        // a zero variance
  const testref::Mat opposite{2, 2, {1.0, -1.0, -1.0, 1.0}};  // 1'S1 = 0
  for (const testref::Mat* S : {&table().at("glbbad_4.S"), &zero, &opposite}) {
    Glb g = run(*S, 1, 100.0);
    EXPECT_EQ(g.glb, 0.0);
    EXPECT_EQ(g.rank, -9);
    EXPECT_EQ(g.count, -9);
    EXPECT_EQ(g.psi, std::vector<double>(S->rows, 0.0));
  }
}

// The correction 1 - (1 - glb) sum_i c_i / sum(psi), c_i = min(S(i,i),
// f psi(i)) or 0.01 for psi(i) <= 0.001, f = (N-1)/(N-rank-1), or (N-1)/(N-n)
// at full rank, figured here from the unadjusted result.
TEST(GLBITER, SampleSizeCorrection) {
  for (const char* name : {"glb_cov4", "glb_cov6"}) {
    SCOPED_TRACE(name);
    const auto& S = table().at(std::string(name) + ".S");
    const int n = S.rows;
    const Glb g0 = run(S);
    for (double nobs : {30.0, 200.0}) {
      const Glb g = run(S, 1, nobs);
      EXPECT_EQ(g.rank, g0.rank);
      EXPECT_EQ(g.psi, g0.psi);
      const double f = (nobs - 1) / (g0.rank == n ? nobs - n : nobs - g0.rank - 1);
      double sp = 0, sc = 0;
      for (int i = 0; i < n; ++i) {
        sp += g0.psi[i];
        sc += g0.psi[i] <= 0.001 ? 0.01 : std::min(S(i + 1, i + 1), f * g0.psi[i]);
      }
      EXPECT_NEAR(g.glb, 1 - (1 - g0.glb) * sc / sp, 1e-14);
      EXPECT_LT(g.glb, g0.glb);
    }
    // too few cases: the divisor is 0 or negative, the bound stays
    for (double nobs : {static_cast<double>(g0.rank + 1), 1.0}) {
      const Glb g = run(S, 1, nobs);
      EXPECT_EQ(g.glb, g0.glb);
    }
  }
}

// Hand figures for the correction: S = diag(1, 2, 3) + 0.5 (1 1 1)'(1 1 1)
// has glb with psi = (1, 2, 3) (S - diag(psi) is the rank-one part, and
// one-factor psi for three variables is the unique minimum-rank fit).
TEST(GLBITER, HandFigures) {
  testref::Mat S{3, 3, {1.5, 0.5, 0.5, 0.5, 2.5, 0.5, 0.5, 0.5, 3.5}};
  const Glb g0 = run(S);
  // total 1'S1 = 10.5, sum(psi) = 6
  EXPECT_NEAR(g0.glb, 1 - 6.0 / 10.5, 1e-4);
  EXPECT_EQ(g0.rank, 1);
  // N = 21, rank 1: f = 20/19, every f psi(i) below S(i,i): sum 120/19
  EXPECT_NEAR(run(S, 1, 21.0).glb, 1 - (120.0 / 19.0) / 10.5, 1e-4);
  // N = 5: f = 4/3, psi(2) and psi(3) capped at S(i,i): sum 4/3 + 2.5 + 3.5
  EXPECT_NEAR(run(S, 1, 5.0).glb, 1 - (4.0 / 3.0 + 6.0) / 10.5, 1e-4);
  // N = 2: f's divisor N - rank - 1 is 0, the bound is left as it is
  EXPECT_EQ(run(S, 1, 2.0).glb, g0.glb);
}

TEST(GLBITER, StartMatrix) {
  std::vector<double> t(16, -1.0);
  INITT(t, 4, 2);
  const std::vector<double> want{1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(t, want);
}

}  // namespace
}  // namespace pellam
