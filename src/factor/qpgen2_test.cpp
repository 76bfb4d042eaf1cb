// Tests of the dual quadratic-programming solver QPGEN2 and its triangular
// routines DPOSL and DPORI. Reference figures from quadprog's solve.QP and
// R's chol2inv and backsolve (generator tests/gen/factor_qpgen2.R, table
// tests/data/factor/qpgen2_ref.txt).
#include "factor/qpgen2.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "factor/reftable_test.h"

namespace pellam {
namespace {

constexpr double kRel = 1e-12;

const std::map<std::string, testref::Mat>& table() {
  static const auto t = testref::load_table("qpgen2_ref.txt");
  return t;
}

double scale_of(const std::vector<double>& v) {
  double m = 1.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

struct QpRun {
  std::vector<double> sol, work, a, b;
  std::vector<int32_t> iact;
  int32_t nact = -1, ierr = 0;
  int32_t iter[2] = {-1, -1};
  double value = 0;
};

// Solves the programme with a work vector of exactly the documented need.
QpRun solve(std::vector<double> D, std::vector<double> d, int n, std::vector<double> A,
            std::vector<double> b, int q, int meq, int ierr_in) {
  QpRun r;
  r.sol.assign(n, -7.0);
  r.iact.assign(std::max(q, 1), -1);
  r.work.assign(qpgen2_work_size(n, q), -7.0);
  r.ierr = ierr_in;
  QPGEN2(D, d, n, n, r.sol, r.value, A, b, n, q, meq, r.iact, r.nact, r.iter, r.work, r.ierr);
  r.a = A;
  r.b = b;
  return r;
}

TEST(QPGEN2, AgreesWithQuadprog) {
  const auto& t = table();
  int checked = 0;
  for (const auto& name : testref::case_names(t)) {
    if (!t.count(name + ".D")) continue;
    SCOPED_TRACE(name);
    const auto& D = t.at(name + ".D");
    const auto& A = t.at(name + ".A");
    const int n = D.rows, q = A.cols;
    QpRun r = solve(D.v, t.at(name + ".d").v, n, A.v, t.at(name + ".b").v, q,
                    static_cast<int>(t.at(name + ".meq").v[0]),
                    static_cast<int>(t.at(name + ".factorized").v[0]));
    ASSERT_EQ(r.ierr, static_cast<int>(t.at(name + ".ierr").v[0]));
    ++checked;
    if (r.ierr != 0) continue;
    const auto& sol = t.at(name + ".sol").v;
    const double s = scale_of(sol);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(r.sol[i], sol[i], kRel * s) << "x" << i + 1;
    const double value = t.at(name + ".value").v[0];
    EXPECT_NEAR(r.value, value, kRel * std::max(1.0, std::fabs(value)));
    const auto& iact = t.at(name + ".iact").v;
    ASSERT_EQ(r.nact, static_cast<int>(iact.size()));
    for (int j = 0; j < r.nact; ++j) EXPECT_EQ(r.iact[j], static_cast<int>(iact[j]));
    for (int j = r.nact; j < q; ++j) EXPECT_EQ(r.iact[j], 0);
    const auto& iter = t.at(name + ".iter").v;
    EXPECT_EQ(r.iter[0], static_cast<int>(iter[0]));
    EXPECT_EQ(r.iter[1], static_cast<int>(iter[1]));
  }
  EXPECT_EQ(checked, 14);
}

// Optimality of the returned multipliers: D x - d = A_act u, u >= 0 for the
// active inequalities, checked on the largest programme with drops.
TEST(QPGEN2, MultipliersSatisfyStationarity) {
  const auto& t = table();
  const auto& D = t.at("many3.D");
  const auto& A = t.at("many3.A");
  const int n = D.rows, q = A.cols;
  const auto& d = t.at("many3.d").v;
  QpRun r = solve(D.v, d, n, A.v, t.at("many3.b").v, q, 0, 0);
  ASSERT_EQ(r.ierr, 0);
  ASSERT_GT(r.iter[1], 0);
  const int k = std::min(n, q);
  for (int i = 1; i <= n; ++i) {
    double g = -d[i - 1];
    for (int j = 1; j <= n; ++j) g += D(i, j) * r.sol[j - 1];
    for (int a = 1; a <= r.nact; ++a) g -= A(i, r.iact[a - 1]) * r.work[2 * n + k + a - 1];
    EXPECT_NEAR(g, 0.0, 1e-10);
  }
  for (int a = 1; a <= r.nact; ++a) EXPECT_GE(r.work[2 * n + k + a - 1], 0.0);
}

TEST(QPGEN2, EdgeCases) {
  {  // nothing violated: the unconstrained minimum after one iteration
    QpRun r = solve({2, 0, 0, 4}, {2, 4}, 2, {1, 0, 0, 1}, {-5, -5}, 2, 0, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.nact, 0);
    EXPECT_EQ(r.iter[0], 1);
    EXPECT_EQ(r.iter[1], 0);
    EXPECT_DOUBLE_EQ(r.sol[0], 1.0);
    EXPECT_DOUBLE_EQ(r.sol[1], 1.0);
    EXPECT_DOUBLE_EQ(r.value, -3.0);
  }
  {  // x1 + x2 = -1 is violated with residual +1 at 0: the caller's column
     // and right-hand side come back negated
    QpRun r = solve({1, 0, 0, 1}, {0, 0}, 2, {1, 1}, {-1}, 1, 1, 0);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_EQ(r.nact, 1);
    EXPECT_EQ(r.a, (std::vector<double>{-1, -1}));
    EXPECT_EQ(r.b, (std::vector<double>{1}));
    EXPECT_NEAR(r.sol[0], -0.5, 1e-15);
    EXPECT_NEAR(r.sol[1], -0.5, 1e-15);
  }
  {  // one variable, one constraint: the need (8 words) exceeds n^2+5n+1
    QpRun r = solve({2}, {2}, 1, {1}, {3}, 1, 0, 0);
    EXPECT_EQ(qpgen2_work_size(1, 1), 8);
    EXPECT_EQ(r.ierr, 0);
    EXPECT_DOUBLE_EQ(r.sol[0], 3.0);
    EXPECT_EQ(r.iter[0], 2);
  }
  {  // a work vector shorter than the need is refused untouched
    std::vector<double> D{1, 0, 0, 1}, d{0, 0}, A{1, 0}, b{1}, sol(2),
        work(qpgen2_work_size(2, 1) - 1, 5.0);
    std::vector<int32_t> iact(1);
    int32_t nact = 0, iter[2], ierr = 0;
    double value = 0;
    QPGEN2(D, d, 2, 2, sol, value, A, b, 2, 1, 0, iact, nact, iter, work, ierr);
    EXPECT_EQ(ierr, 2);
    EXPECT_TRUE(std::all_of(work.begin(), work.end(), [](double w) { return w == 5.0; }));
  }
}

// 120 bounds x(i) >= 1 from the minimum at 0: solvable, but it needs 120
// additions, and the 101st main iteration ends the call.
TEST(QPGEN2, AdditionLimit) {
  for (int n : {100, 120}) {
    std::vector<double> D(n * n, 0.0), A(n * n, 0.0);
    for (int i = 0; i < n; ++i) D[i * n + i] = A[i * n + i] = 1.0;
    QpRun r = solve(D, std::vector<double>(n, 0.0), n, A, std::vector<double>(n, 1.0), n, 0, 0);
    if (n == 100) {
      // 100 additions and the check that finds nothing: one too many
      EXPECT_EQ(r.ierr, 2);
      EXPECT_EQ(r.nact, 100);
    } else {
      EXPECT_EQ(r.ierr, 2);
      EXPECT_EQ(r.iter[0], 101);
      EXPECT_EQ(r.nact, 100);
      EXPECT_DOUBLE_EQ(r.sol[0], 1.0);
      EXPECT_DOUBLE_EQ(r.sol[n - 1], 0.0);
    }
  }
}

TEST(QPGEN2, TriangularRoutines) {
  const auto& t = table();
  const auto& R = t.at("tri.R");
  const int n = R.rows;
  std::vector<double> b = t.at("tri.b").v;
  DPOSL(R.v, n, n, b);
  const auto& want = t.at("tri.solve").v;
  for (int i = 0; i < n; ++i) EXPECT_NEAR(b[i], want[i], kRel * scale_of(want));
  // the strict lower triangle is padding that DPORI leaves alone
  std::vector<double> r = R.v;
  for (int j = 0; j < n; ++j)
    for (int i = j + 1; i < n; ++i) r[j * n + i] = 99.0;
  DPORI(r, n, n);
  const auto& rinv = t.at("tri.rinv");
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const double got = r[(j - 1) * n + i - 1];
      if (i > j)
        EXPECT_EQ(got, 99.0);
      else
        EXPECT_NEAR(got, rinv(i, j), kRel * scale_of(rinv.v));
    }
}

}  // namespace
}  // namespace pellam
