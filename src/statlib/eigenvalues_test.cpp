/*
 * Checks the eigenvalue routines against reference values read from a file, against matrices whose
 * eigenvalues are known in closed form, and against quantities that an orthogonal reduction
 * preserves. Matrices are built from a formula in packed form and solved through a small holder of
 * work arrays. The two stages are also called directly, one for its failure code and the other for
 * its invariants.
 */
#include "eigenvalues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace tabulon {
namespace {

// Owns the arrays that one solve of size n needs. The vectors of doubles are copied from d, which
// works because d is declared, and so initialized, first.
struct Eigen {
  std::vector<double> d, e, e2, w, work;
  std::vector<int32_t> ind;
  explicit Eigen(int n)
      : d(std::size_t(n)), e(d), e2(d), w(d), work(d), ind(std::size_t(n)) {}
  int32_t run(int n, std::vector<double>& matrix) {
    return symmetricEigenvalues(n, matrix, d, e, e2, w, ind, work);
  }
};

// Emits the lower triangle row by row with indices from 1, the order the solver's packed layout
// expects: (1,1), (2,1), (2,2), (3,1) and so on.
std::vector<double> packed(int n, const std::function<double(int, int)>& a) {
  std::vector<double> m;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= i; ++j) m.push_back(a(i, j));
  return m;
}

TEST(SymmetricEigenvalues, AgainstRForFormulaMatrices) {
  // tests/gen/statlib_eigen_ref.R
  std::map<std::string, std::vector<double>> ref;
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/eigen_ref.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    int k;
    double value;
    fields >> name >> k >> value;
    // Values are kept in file order, so the lines of one matrix must run from the largest
    // eigenvalue to the smallest to line up with w.
    ref[name].push_back(value);
  }
  const std::map<std::string, std::function<double(int, int)>> formulas = {
      {"kms", [](int i, int j) { return std::pow(0.6, std::abs(i - j)); }},
      {"trig", [](int i, int j) { return std::sin(0.37 * i * j + i + j); }},
      {"hilbert", [](int i, int j) { return 1.0 / (i + j - 1); }},
      {"blocks",
       [](int i, int j) {
         const double rho[] = {0.2, 0.5, 0.8};
         // Integer division puts rows 1-3, 4-6 and 7-9 into three blocks, each with its own
         // correlation: (5, 4) gives 0.5, (4, 3) gives 0. A size of at most 9 keeps the index
         // inside rho.
         return i == j ? 1.0 : (i - 1) / 3 == (j - 1) / 3 ? rho[(i - 1) / 3] : 0.0;
       }},
      {"ones", [](int, int) { return 1.0; }},
  };
  ASSERT_EQ(ref.size(), formulas.size());
  for (const auto& [name, formula] : formulas) {
    SCOPED_TRACE(name);
    const std::vector<double>& want = ref.at(name);
    // The number of reference values sets the size of the matrix.
    const int n = int(want.size());
    std::vector<double> m = packed(n, formula);
    Eigen eigen(n);
    ASSERT_EQ(eigen.run(n, m), 0);
    // The tolerance is relative to the leading eigenvalue, so the tiny ones of the hilbert matrix
    // are held to an absolute error only.
    const double scale = std::fabs(want[0]);
    for (int k = 0; k < n; ++k) {
      EXPECT_NEAR(eigen.w[std::size_t(k)], want[std::size_t(k)], 1e-10 * scale) << k;
      if (k == 0) continue;
      EXPECT_GE(eigen.w[std::size_t(k - 1)], eigen.w[std::size_t(k)]);
    }
  }
}

TEST(SymmetricEigenvalues, CorrelationMatricesOfTwoAndOfUncorrelatedVariables) {
  for (double r : {0.0, 0.35, -0.8, 1.0}) {
    std::vector<double> m = {1.0, r, 1.0};
    Eigen eigen(2);
    ASSERT_EQ(eigen.run(2, m), 0);
    // The eigenvalues are 1 + r and 1 - r; the absolute value puts the larger first, so r = -0.8
    // gives 1.8 and 0.2.
    EXPECT_NEAR(eigen.w[0], 1 + std::fabs(r), 1e-15) << r;
    EXPECT_NEAR(eigen.w[1], 1 - std::fabs(r), 1e-15) << r;
  }
  const int n = 7;
  std::vector<double> identity = packed(n, [](int i, int j) { return i == j ? 1.0 : 0.0; });
  Eigen eigen(n);
  ASSERT_EQ(eigen.run(n, identity), 0);
  // Exact equality holds because zero off-diagonals skip both the reflections and the sweeps: the
  // diagonal is only copied.
  for (double x : eigen.w) EXPECT_EQ(x, 1.0);
  std::vector<double> one = {4.5};
  Eigen single(1);
  ASSERT_EQ(single.run(1, one), 0);
  EXPECT_EQ(single.w[0], 4.5);
}

TEST(TridiagonalEigenvalues, NoConvergenceReturnsTheEigenvalueNumber) {
  // A not-a-number never passes the small-element test, so the first
  // eigenvalue exhausts its 30 iterations.
  const std::vector<double> d = {1.0, NAN, 2.0}, e = {0.0, 0.5, 0.5};
  // The nonzero squares after the first keep the split test from ending the search early.
  std::vector<double> e2 = {0.0, 0.25, 0.25}, w(3), work(3);
  std::vector<int32_t> ind(3);
  EXPECT_EQ(tridiagonalEigenvalues(3, d, e, e2, w, ind, work), 1);
}

TEST(TridiagonalizePacked, KeepsTheTraceAndTheSumOfSquares) {
  const int n = 6;
  std::vector<double> m =
      packed(n, [](int i, int j) { return std::cos(1.3 * i + 0.7 * j) + (i == j ? 2.0 : 0.0); });
  double trace = 0, squares = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      const double a = m[std::size_t(i * (i + 1) / 2 + j)];
      if (i == j) trace += a;
      // An off-diagonal element is stored once but stands for two in the full matrix. Both sums
      // are taken before the reduction overwrites m.
      squares += (i == j ? 1 : 2) * a * a;
    }
  std::vector<double> d(n), e(n), e2(n);
  tridiagonalizePacked(n, m, d, e, e2);
  double t = 0, s = 0;
  for (int i = 0; i < n; ++i) {
    t += d[std::size_t(i)];
    // The same sum for a tridiagonal matrix; e[0] is 0 and adds nothing.
    s += d[std::size_t(i)] * d[std::size_t(i)] + 2 * e[std::size_t(i)] * e[std::size_t(i)];
    EXPECT_NEAR(e2[std::size_t(i)], e[std::size_t(i)] * e[std::size_t(i)], 1e-14);
  }
  EXPECT_EQ(e[0], 0.0);
  EXPECT_NEAR(t, trace, 1e-13);
  EXPECT_NEAR(s, squares, 1e-12);
}

}  // namespace
}  // namespace tabulon
