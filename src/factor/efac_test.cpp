// Tests of EFAC extraction: the smoothing SMUTHR, the iteration against an
// independent base-R replication (generator tests/gen/factor_efac.R, table
// tests/data/factor/efac_ref.txt), its failures, FACPCA, and FACALC's EF
// branch with its work-space check.
#include "factor/efac.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/run_state.h"
#include "factor/factor_fixture_test.h"
#include "factor/mtfsub.h"
#include "factor/reftable_test.h"

namespace pellam {
namespace {

using testref::Mat;

std::vector<double> packed3(double r12, double r13, double r23) {
  return {1.0, r12, 1.0, r13, r23, 1.0};
}

TEST(Smuthr, ShrinksVariablesWithNonPositiveUniqueVariance) {
  TECOPT = Tecopt{};
  const int n = 3;
  std::vector<double> W(6), WORK(std::size_t(smuthr_words(n)));
  int32_t status = -9;
  int64_t need = 0;
  bool flag = false;

  // Every minimum-trace psi positive: one pass, nothing changed.
  std::vector<double> R = packed3(0.5, 0.4, 0.3);
  const std::vector<double> R0 = R;
  SMUTHR(R, n, W, status, WORK, int64_t(WORK.size()), need, flag);
  EXPECT_EQ(need, 27 + 90 + 78 + 2);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(flag);
  EXPECT_EQ(R, R0);
  for (int i = 0; i < n; ++i) EXPECT_GT(WORK[std::size_t(i)], 0.0);

  // psi1 of about -0.157: variable 1 is shrunk until its psi is positive;
  // the correlation of the two unmarked variables stays.
  R = packed3(0.9, 0.9, 0.7);
  {
    MtfWork mw(n);
    std::vector<double> psi(3);
    std::array<int32_t, 4> info{};
    MTFSUB(n, 6, R, mw, psi, info);
    ASSERT_EQ(info[3], 0);
    EXPECT_NEAR(psi[0], -0.157, 0.002);
    EXPECT_GT(psi[1], 0.0);
    EXPECT_GT(psi[2], 0.0);
    // The first pass alone multiplies r12 and r13 by 0.98/sqrt(1 - psi1).
    std::vector<double> once = R;
    once[1] *= 0.98 / std::sqrt(1.0 - psi[0]);
    once[3] *= 0.98 / std::sqrt(1.0 - psi[0]);
    std::vector<double> R1 = R;
    SMUTHR(R1, n, W, status, WORK, int64_t(WORK.size()), need, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(R1[4], 0.7);
    EXPECT_EQ(R1[1], R1[3]);
    EXPECT_LE(R1[1], once[1] + 1e-15);
    EXPECT_EQ(R1[0], 1.0);
    EXPECT_EQ(R1[2], 1.0);
    EXPECT_EQ(R1[5], 1.0);
    // What SMUTHR leaves in WORK is the last pass's psi: all positive.
    for (int i = 0; i < n; ++i) EXPECT_GT(WORK[std::size_t(i)], 0.0);
  }

  // n = 1 needs 39 entries; one short leaves everything as it was.
  std::vector<double> one{1.0}, w1(1), work1(39, -5.0);
  status = -9;
  SMUTHR(one, 1, w1, status, work1, 38, need, flag);
  EXPECT_EQ(need, 39);
  EXPECT_EQ(status, -9);
  EXPECT_EQ(work1[0], -5.0);
  SMUTHR(one, 1, w1, status, work1, 39, need, flag);
  EXPECT_FALSE(flag);
  EXPECT_EQ(one[0], 1.0);
}

// Arrays of one EFAC call for N variables and F factors.
struct EfacArrays {
  int N, F, M;
  std::vector<double> RW, L, B, T, E, BN, TN, TT, D, U, V, SV, WK;
  EfacArrays(int n, int f)
      : N(n), F(f), M(n + f), RW(n * (n + 1) / 2), L(n * n), B(n * M), T(M * n), E(n * M),
        BN(n * M), TN(M * n), TT(M * n), D(M * n), U(M * n), V(n * n), SV(n),
        WK(std::size_t(efac_work_doubles(n, f))) {}
  double b(int i, int k) const { return B[std::size_t((k - 1) * N + i - 1)]; }
};

// The structure every EFAC result has: loadings zero above the diagonal,
// unique part diagonal, every column's largest entry positive, T'T = I.
void expect_structure(const EfacArrays& a) {
  for (int k = 1; k <= a.M; ++k) {
    double big = 0, val = 0;
    for (int i = 1; i <= a.N; ++i) {
      if (std::fabs(a.b(i, k)) > big) big = std::fabs(a.b(i, k)), val = a.b(i, k);
      if ((k <= a.F && i < k) || (k > a.F && i != k - a.F)) {
        EXPECT_EQ(a.b(i, k), 0.0);
      }
      EXPECT_TRUE(std::isfinite(a.b(i, k)));
    }
    EXPECT_GE(val, 0.0) << "column " << k;
  }
  for (int j = 0; j < a.N; ++j)
    for (int k = 0; k < a.N; ++k) {
      double s = 0;
      for (int i = 0; i < a.M; ++i) s += a.T[std::size_t(j * a.M + i)] * a.T[std::size_t(k * a.M + i)];
      EXPECT_NEAR(s, j == k ? 1.0 : 0.0, 1e-10);
    }
}

TEST(Efac, IterationMatchesBaseR) {
  const auto t = testref::load_table("efac_ref.txt");
  for (const std::string& name : testref::case_names(t)) {
    SCOPED_TRACE(name);
    const Mat& R = t.at(name + ".R");
    const int n = R.rows, F = int(t.at(name + ".nf").v[0]);
    const std::vector<double> RS = testref::packed(R);
    EfacArrays a(n, F);
    int32_t ierr = 9, iter = 0;
    efac_iterate(RS, a.RW, n, F, a.M, a.L, a.B, a.T, a.E, a.BN, a.TN, a.TT, a.D, a.U, a.V, a.SV,
                 t.at(name + ".w").v, a.WK, ierr, iter, -1);
    EXPECT_EQ(ierr, int(t.at(name + ".ierr").v[0]));
    EXPECT_EQ(iter, int(t.at(name + ".iter").v[0]));
    const Mat& B = t.at(name + ".B");
    for (int k = 1; k <= a.M; ++k)
      for (int i = 1; i <= n; ++i) EXPECT_NEAR(a.b(i, k), B(i, k), 1e-8) << i << "," << k;
    EXPECT_NEAR(0.5 * TRACE4(a.E, n, a.M), t.at(name + ".f").v[0],
                1e-8 * std::max(1.0, t.at(name + ".f").v[0]));
    expect_structure(a);
  }
}

TEST(Efac, SmoothingStartWorkSpaceAndFailures) {
  const auto t = testref::load_table("efac_ref.txt");
  const std::vector<double> RS = testref::packed(t.at("six.R"));
  TECOPT = Tecopt{};
  EfacArrays a(6, 2);
  int32_t ierr = 9, iter = 0;
  int64_t count = 0;
  // One word short of the smoothing's need: nothing done.
  EFAC(RS, a.RW, 6, 2, 8, a.L, a.B, a.T, a.E, a.BN, a.TN, a.TT, a.D, a.U, a.V, a.SV, a.WK, ierr,
       iter, -1, smuthr_words(6) - 1, count);
  EXPECT_EQ(count, smuthr_words(6));
  EXPECT_EQ(ierr, 9);
  EFAC(RS, a.RW, 6, 2, 8, a.L, a.B, a.T, a.E, a.BN, a.TN, a.TT, a.D, a.U, a.V, a.SV, a.WK, ierr,
       iter, -1, int64_t(a.WK.size()), count);
  EXPECT_EQ(ierr, 0);
  EXPECT_GT(iter, 0);
  expect_structure(a);
  // The factorisation works on R itself: R stays in RS.
  EXPECT_EQ(RS, testref::packed(t.at("six.R")));

  // F = N: M = 2N, a lower-triangular loading block, never NaN. The fit
  // becomes exact; the singular values of the steps cluster, which the
  // decomposition handles.
  {
    const std::vector<double> R4 = testref::packed(t.at("four.R"));
    EfacArrays c(4, 4);
    const std::vector<double> w{0.3, 0.35, 0.25, 0.15};
    efac_iterate(R4, c.RW, 4, 4, 8, c.L, c.B, c.T, c.E, c.BN, c.TN, c.TT, c.D, c.U, c.V, c.SV, w,
                 c.WK, ierr, iter, -1);
    EXPECT_LE(ierr, 0);  // converged or out of iterations, never a failed decomposition
    EXPECT_GT(iter, 0);
    for (int k = 1; k <= 4; ++k)
      for (int i = 1; i <= 4; ++i) {
        EXPECT_TRUE(std::isfinite(c.b(i, k)));
        if (i < k) {
          EXPECT_EQ(c.b(i, k), 0.0);
        }
      }
  }

  // Not positive definite (order 3 minor): IERR 3, ITER 0, B untouched.
  const std::vector<double> bad = packed3(0.9, 0.9, 0.2);
  EfacArrays b(3, 1);
  b.B.assign(b.B.size(), 7.0);
  const std::vector<double> w{0.5, 0.5, 0.5};
  rt::open_memory(UNIT_LISTING);
  efac_iterate(bad, b.RW, 3, 1, 4, b.L, b.B, b.T, b.E, b.BN, b.TN, b.TT, b.D, b.U, b.V, b.SV, w,
               b.WK, ierr, iter, UNIT_LISTING);
  EXPECT_EQ(ierr, 3);
  EXPECT_EQ(iter, 0);
  EXPECT_EQ(b.B[0], 7.0);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("CORRELATION MATRIX IS NOT POSITIVE DEFINITE."),
            std::string::npos);
}

TEST(Facpca, KeepsComponentsBeforeFirstNonPositiveEigenvalue) {
  // Eigenvalues 1 + 0.9 sqrt(2), 1, 1 - 0.9 sqrt(2) < 0.
  const std::vector<double> S = packed3(0.9, 0.9, 0.0);
  std::vector<double> Q(9), EIG(3), W(9), A(6), DIAG(3);
  int32_t ierr = 9;
  FACPCA(3, Q, S, EIG, W, A, DIAG, ierr);
  EXPECT_EQ(ierr, 0);
  EXPECT_NEAR(EIG[0], 1 + 0.9 * std::sqrt(2.0), 1e-12);
  EXPECT_LT(EIG[2], 0.0);
  // DIAG: the kept components' part, 1 less the dropped (negative) part.
  for (int i = 0; i < 3; ++i) {
    const auto q = [&](int k) { return Q[std::size_t(3 * k + i)]; };
    EXPECT_NEAR(DIAG[std::size_t(i)], q(0) * q(0) + q(1) * q(1), 1e-12);
    EXPECT_NEAR(DIAG[std::size_t(i)], 1.0 - EIG[2] * q(2) * q(2), 1e-12);
  }
  EXPECT_GT(DIAG[0], 1.0);

  // A zero eigenvalue ends the kept components as well: diagonal 1 reached
  // only through the components before it.
  const std::vector<double> S2 = packed3(1.0, 0.0, 0.0);  // eigenvalues 2, 1, 0
  FACPCA(3, Q, S2, EIG, W, A, DIAG, ierr);
  EXPECT_EQ(ierr, 0);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(DIAG[std::size_t(i)], 1.0, 1e-12);

  const std::vector<double> Z(6, 0.0);
  FACPCA(3, Q, Z, EIG, W, A, DIAG, ierr);
  EXPECT_EQ(ierr, 1);
}

TEST(FacalcEf, ListsLoadingsOrFailsSoundly) {
  const auto t = testref::load_table("efac_ref.txt");
  struct Case {
    Mat R;
    const char* text;
    bool converged;
  };
  Mat bad{3, 3, {1, .9, .9, .9, 1, .2, .9, .2, 1}};
  const Case cases[] = {{t.at("six.R"), nullptr, true},
                        {bad, "COMMUNALITIES FAILED TO CONVERGE", false}};
  for (const Case& c : cases) {
    testref::fresh_records();
    TECOPT = Tecopt{};
    FACINF.METHOD = 5;
    FACINF.FACTORS = 2;
    testref::Extraction x(c.R);
    const int n = x.n;
    x.LOAD.assign(std::size_t(2 * n * n), 0.0);
    x.FREE.assign(std::size_t(7 * n * (n + 2) + n * n + efac_work_doubles(n, 2)), 0.0);
    const std::string out = x.run();
    EXPECT_EQ(RUNOPT.ERRCODE, 0) << out;
    EXPECT_EQ(out.find("COMMUNALITIES FAILED TO CONVERGE") != std::string::npos, !c.converged)
        << out;
    EXPECT_EQ(out.find("NaN"), std::string::npos) << out;
    EXPECT_EQ(out.find("\n FOR "), std::string::npos) << out;
    if (c.converged) {
      EXPECT_EQ(x.load(1, 2), 0.0);
    }
    for (int k = 1; k <= 2; ++k)
      for (int i = 1; i <= n; ++i) EXPECT_TRUE(std::isfinite(x.load(i, k)));
  }
  // One double short of the layout: the memory message with code 2.
  testref::fresh_records();
  FACINF.METHOD = 5;
  FACINF.FACTORS = 2;
  testref::Extraction x(t.at("six.R"));
  x.LOAD.assign(72, 0.0);
  x.FREE.assign(std::size_t(7 * 48 + 36 + efac_work_doubles(6, 2) - 1), 0.0);
  const std::string out = x.run();
  EXPECT_EQ(RUNOPT.ERRCODE, PHASE_POLY);
  EXPECT_GT(x.count, 2 * int64_t(x.FREE.size()));
  EXPECT_NE(out.find("EXIT CODE"), std::string::npos) << out;
}

}  // namespace
}  // namespace pellam
