// Tests of the limited-memory matrices and the subspace step against the
// BFGS matrix built explicitly from the same pairs.
#include "optim/subsm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "optim/matupd.h"

namespace pellam {
namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

const double kTol = 1e-9;  // relative, on products with the model matrix

// Solves A x = b by Gaussian elimination with partial pivoting.
Vec solve(Mat a, Vec b) {
  const std::size_t n = b.size();
  for (std::size_t k = 0; k < n; ++k) {
    std::size_t p = k;
    for (std::size_t i = k + 1; i < n; ++i)
      if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
    std::swap(a[k], a[p]);
    std::swap(b[k], b[p]);
    for (std::size_t i = k + 1; i < n; ++i) {
      double r = a[i][k] / a[k][k];
      for (std::size_t j = k; j < n; ++j) a[i][j] -= r * a[k][j];
      b[i] -= r * b[k];
    }
  }
  Vec x(n);
  for (std::size_t i = n; i-- > 0;) {
    double s = b[i];
    for (std::size_t j = i + 1; j < n; ++j) s -= a[i][j] * x[j];
    x[i] = s / a[i][i];
  }
  return x;
}

// The solver's workspace for the matrices, with N variables and M pairs.
struct Memory {
  int32_t n, m;
  Vec smat, ymat, sy, ss, wt, kmat, kinner;
  int32_t head = 1, tail = 0, npair = 0, nupdate = 0;
  double theta = 1.0;
  std::vector<Vec> s_hist, y_hist;  // every pair added, oldest first

  Memory(int32_t n_, int32_t m_)
      : n(n_),
        m(m_),
        smat(n_ * m_),
        ymat(n_ * m_),
        sy(m_ * m_),
        ss(m_ * m_),
        wt(m_ * m_),
        kmat(4 * m_ * m_),
        kinner(4 * m_ * m_) {}

  void add(const Vec& s, const Vec& y) {
    double rr = 0, dr = 0, dd = 0;
    for (int32_t i = 0; i < n; ++i) {
      rr += y[i] * y[i];
      dr += y[i] * s[i];
      dd += s[i] * s[i];
    }
    ++nupdate;
    MATUPD(n, m, smat, ymat, sy, ss, s, y, tail, nupdate, npair, head, theta, rr, dr, 1.0, dd);
    int32_t info = 0;
    FORMT(m, wt, sy, ss, npair, theta, info);
    ASSERT_EQ(info, 0);
    s_hist.push_back(s);
    y_hist.push_back(y);
  }

  // B from THETA*I by the BFGS updates of the stored pairs, oldest first.
  Mat explicit_b() const {
    Mat b(n, Vec(n, 0.0));
    for (int32_t i = 0; i < n; ++i) b[i][i] = theta;
    for (std::size_t k = s_hist.size() - npair; k < s_hist.size(); ++k) {
      const Vec &s = s_hist[k], &y = y_hist[k];
      Vec bs(n, 0.0);
      double sbs = 0, ys = 0;
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) bs[i] += b[i][j] * s[j];
        ys += y[i] * s[i];
      }
      for (int32_t i = 0; i < n; ++i) sbs += s[i] * bs[i];
      for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < n; ++j) b[i][j] += -bs[i] * bs[j] / sbs + y[i] * y[j] / ys;
    }
    return b;
  }
};

// A pair with positive curvature: y = A s for a fixed positive definite A.
void random_pair(std::mt19937& gen, int32_t n, Vec& s, Vec& y) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  s.assign(n, 0.0);
  y.assign(n, 0.0);
  for (double& v : s) v = u(gen);
  for (int32_t i = 0; i < n; ++i) {
    y[i] = (2.0 + i) * s[i];
    if (i > 0) y[i] += 0.5 * s[i - 1];
    if (i + 1 < n) y[i] += 0.5 * s[i + 1];
  }
}

TEST(BMV, CompactFormEqualsTheBfgsMatrix) {
  std::mt19937 gen(7);
  const int32_t n = 6, m = 3;
  Memory mem(n, m);
  for (int k = 0; k < 5; ++k) {  // the memory fills and then drops old pairs
    Vec s, y;
    random_pair(gen, n, s, y);
    mem.add(s, y);
    SCOPED_TRACE(k);
    EXPECT_EQ(mem.npair, std::min(k + 1, m));
    EXPECT_EQ(mem.head, k < m ? 1 : (k - m + 1) % m + 1);

    // B u = THETA u - W Mmid W'u with W = [Y, THETA S] in pair order.
    Vec u(n);
    for (int32_t i = 0; i < n; ++i) u[i] = std::sin(1.0 + i);
    const int32_t kp = mem.npair;
    Vec wu(2 * m, 0.0), p(2 * m, 0.0);
    for (int32_t j = 0, q = mem.head; j < kp; ++j, q = q % m + 1)
      for (int32_t i = 0; i < n; ++i) {
        wu[j] += mem.ymat[(q - 1) * n + i] * u[i];
        wu[kp + j] += mem.theta * mem.smat[(q - 1) * n + i] * u[i];
      }
    int32_t info = -1;
    BMV(m, mem.sy, mem.wt, kp, wu, p, info);
    ASSERT_EQ(info, 0);
    Mat b = mem.explicit_b();
    for (int32_t i = 0; i < n; ++i) {
      double bu = mem.theta * u[i];
      for (int32_t j = 0, q = mem.head; j < kp; ++j, q = q % m + 1)
        bu -= mem.ymat[(q - 1) * n + i] * p[j] + mem.theta * mem.smat[(q - 1) * n + i] * p[kp + j];
      double want = 0;
      for (int32_t j = 0; j < n; ++j) want += b[i][j] * u[j];
      EXPECT_NEAR(bu, want, kTol * (1 + std::abs(want))) << i;
    }
  }
}

// The subspace step is (Z'BZ)^-1 r over the free variables Z; K is formed
// incrementally as pairs come and the free set changes.
TEST(SUBSM, NewtonStepOverTheFreeVariables) {
  std::mt19937 gen(11);
  const int32_t n = 7, m = 3;
  Memory mem(n, m);
  std::vector<int32_t> freeidx(n), chgidx(n), nbd(n, 0);
  int32_t nfree = 0, nenter = 0, leavepos = n + 1;
  auto set_free = [&](std::vector<int32_t> free_vars, std::vector<int32_t> enter,
                      std::vector<int32_t> leave) {
    std::vector<bool> is_free(n + 1, false);
    for (int32_t v : free_vars) is_free[v] = true;
    nfree = 0;
    int32_t iact = n + 1;
    for (int32_t i = 1; i <= n; ++i) {
      if (is_free[i]) {
        freeidx[nfree++] = i;
      } else {
        freeidx[--iact - 1] = i;
      }
    }
    nenter = static_cast<int32_t>(enter.size());
    for (int32_t k = 0; k < nenter; ++k) chgidx[k] = enter[k];
    leavepos = n + 1 - static_cast<int32_t>(leave.size());
    for (std::size_t k = 0; k < leave.size(); ++k) chgidx[leavepos - 1 + k] = leave[k];
  };
  auto check = [&](const char* what) {
    SCOPED_TRACE(what);
    Vec d(n, 0.0), xcand(n, 0.0), wv(8 * m), l(n, 0.0), u(n, 0.0);
    Vec r(nfree);
    for (int32_t i = 0; i < nfree; ++i) d[i] = r[i] = std::cos(2.0 + i);
    int32_t subexit = -1, info = -1;
    SUBSM(n, m, nfree, freeidx, l, u, nbd, xcand, d, mem.smat, mem.ymat, mem.theta, mem.npair,
          mem.head, subexit, wv, mem.kmat, -1, info);
    ASSERT_EQ(info, 0);
    EXPECT_EQ(subexit, 0);
    Mat b = mem.explicit_b(), zbz(nfree, Vec(nfree));
    for (int32_t i = 0; i < nfree; ++i)
      for (int32_t j = 0; j < nfree; ++j) zbz[i][j] = b[freeidx[i] - 1][freeidx[j] - 1];
    Vec want = solve(zbz, r);
    for (int32_t i = 0; i < nfree; ++i) {
      EXPECT_NEAR(d[i], want[i], kTol * (1 + std::abs(want[i]))) << i;
      EXPECT_EQ(xcand[freeidx[i] - 1], d[i]);  // XCAND moved by the whole step
    }
  };
  auto formk = [&](bool updated) {
    int32_t info = -1;
    FORMK(n, nfree, freeidx, nenter, leavepos, chgidx, mem.nupdate, updated, mem.kmat, mem.kinner,
          m, mem.smat, mem.ymat, mem.sy, mem.theta, mem.npair, mem.head, info);
    ASSERT_EQ(info, 0);
  };

  set_free({1, 2, 4, 5, 7}, {}, {});
  for (int k = 0; k < 5; ++k) {  // through a full memory
    Vec s, y;
    random_pair(gen, n, s, y);
    mem.add(s, y);
    formk(true);
    check("pairs added, free set unchanged");
  }
  set_free({1, 2, 3, 4, 7}, {3}, {5});
  formk(false);
  check("variable 3 enters, 5 leaves");
  {
    Vec s, y;
    random_pair(gen, n, s, y);
    mem.add(s, y);
  }
  set_free({2, 3, 5, 6, 7}, {5, 6}, {1, 4});
  formk(true);
  check("a pair added and the free set changed");
}

TEST(SUBSM, StepIsCutBackAtTheFirstBound) {
  // Without pairs K is empty and the step is r/THETA; bounds cut it back.
  const int32_t n = 3, m = 2;
  std::vector<int32_t> freeidx = {1, 2, 3}, nbd = {2, 1, 0};
  Vec l = {-1.0, 0.0, 0.0}, u = {0.5, 0.0, 0.0}, xcand = {0.0, 0.25, 0.0};
  Vec d = {2.0, -1.0, 4.0}, wv(8 * m), smat(n * m), ymat(n * m), kmat(4 * m * m);
  int32_t subexit = -1, info = -1;
  SUBSM(n, m, 3, freeidx, l, u, nbd, xcand, d, smat, ymat, 1.0, 0, 1, subexit, wv, kmat, -1, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(subexit, 1);
  // Variables 1 and 2 both reach a bound at alpha = 0.25; the first one
  // found is put exactly on its bound.
  EXPECT_EQ(xcand, (Vec{0.5, 0.0, 1.0}));
}

}  // namespace
}  // namespace pellam
