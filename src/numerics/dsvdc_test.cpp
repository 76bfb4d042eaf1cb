// Tests of DSVDC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/dsvdc.h"

namespace pellam {
namespace {

struct Svd {
  std::vector<double> s, e, u, v;
  int32_t info = -1;
};

Svd svd(std::vector<double> x, int n, int p, int job, int ldu_cols) {
  Svd r;
  r.s.assign(std::min(n + 1, p), -9);
  r.e.assign(p, -9);
  r.u.assign(n * ldu_cols, -9);
  r.v.assign(p * p, -9);
  std::vector<double> work(n);
  DSVDC(x, n, n, p, r.s, r.e, r.u, n, r.v, p, work, job, r.info);
  return r;
}

std::vector<double> sample(int n, int p) {
  std::vector<double> x(n * p);
  for (int k = 0; k < n * p; ++k) x[k] = std::sin(1.7 * k + 0.3) + 0.1 * k;
  return x;
}

TEST(DSVDC, ReconstructsTallAndWide) {
  struct Case { int n, p, job, ucols; };
  const Case cases[] = {{6, 3, 11, 6}, {6, 3, 21, 3}, {3, 5, 11, 3}, {4, 4, 21, 4}};
  for (const auto& c : cases) {
    const auto x = sample(c.n, c.p);
    const Svd r = svd(x, c.n, c.p, c.job, c.ucols);
    ASSERT_EQ(r.info, 0);
    const int k = std::min(c.n, c.p);
    for (int i = 0; i + 1 < k; ++i) EXPECT_GE(r.s[i], r.s[i + 1]);
    for (std::size_t k = 0; k < r.s.size(); ++k) EXPECT_EQ(r.e[k], 0.0);
    if (c.p > c.n) {
      EXPECT_EQ(r.s.back(), 0.0);  // min(N+1,P) entries, the last 0
    }
    for (int i = 0; i < c.n; ++i)
      for (int j = 0; j < c.p; ++j) {
        double t = 0;
        for (int l = 0; l < k; ++l) t += r.u[l * c.n + i] * r.s[l] * r.v[l * c.p + j];
        EXPECT_NEAR(t, x[j * c.n + i], 1e-13) << c.n << "x" << c.p;
      }
    // JOB 11 fills all N columns of U, orthonormal
    for (int a = 0; a < c.ucols; ++a)
      for (int b = 0; b < c.ucols; ++b) {
        double t = 0;
        for (int i = 0; i < c.n; ++i) t += r.u[a * c.n + i] * r.u[b * c.n + i];
        EXPECT_NEAR(t, a == b ? 1.0 : 0.0, 1e-14);
      }
  }
}

TEST(DSVDC, ZeroMatrixAndValuesOnly) {
  const Svd r = svd(std::vector<double>(12, 0.0), 4, 3, 11, 4);
  EXPECT_EQ(r.info, 0);
  for (double v : r.s) EXPECT_EQ(v, 0.0);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) EXPECT_EQ(r.u[j * 4 + i], i == j ? 1.0 : 0.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_EQ(r.v[j * 3 + i], i == j ? 1.0 : 0.0);

  const auto x = sample(5, 4);
  const Svd full = svd(x, 5, 4, 11, 5);
  const Svd vals = svd(x, 5, 4, 0, 5);
  EXPECT_EQ(vals.info, 0);
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(vals.s[k], full.s[k], 1e-13);
  for (double v : vals.u) EXPECT_EQ(v, -9.0);  // not referenced
}

// Matrices on which the QR sweeps are hard to bring to convergence, with
// their singular values from R's svd() (generator tests/gen/numerics_dsvdc.R,
// table tests/data/numerics/dsvdc_ref.txt): orthonormal and nearly
// orthonormal columns and rows, signs of both kinds on the bidiagonal,
// rank deficient, repeated and graded values, tiny and huge scale, wide and
// tall. Both vector jobs converge, reproduce the values and give
// orthonormal vectors that rebuild X.
TEST(DSVDC, ConvergesOnHardMatrices) {
  struct Ref {
    int rows = 0, cols = 0;
    std::vector<double> v;
  };
  std::map<std::string, Ref> t;
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/numerics/dsvdc_ref.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream ls(line);
    std::string key;
    Ref m;
    ls >> key >> m.rows >> m.cols;
    m.v.resize(std::size_t(m.rows * m.cols));
    for (double& x : m.v) ls >> x;
    t[key] = m;
  }
  ASSERT_EQ(t.size(), 26u) << "reference table missing or incomplete";
  for (const auto& [key, X] : t) {
    if (key.size() < 2 || key.compare(key.size() - 2, 2, ".X") != 0) continue;
    const std::string name = key.substr(0, key.size() - 2);
    const std::vector<double>& sv = t.at(name + ".sv").v;
    const int n = X.rows, p = X.cols, k = std::min(n, p);
    const double scale = sv[0], tol = 1e-13 * scale;
    for (const int job : {11, 21}) {
      SCOPED_TRACE(name + " job " + std::to_string(job));
      const Svd r = svd(X.v, n, p, job, job == 11 ? n : k);
      EXPECT_EQ(r.info, 0);
      if (r.info != 0) continue;
      for (int l = 0; l < k; ++l) EXPECT_NEAR(r.s[std::size_t(l)], sv[std::size_t(l)], tol) << l;
      for (int l = 0; l < p; ++l) EXPECT_EQ(r.e[std::size_t(l)], 0.0);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < p; ++j) {
          double x = 0;
          for (int l = 0; l < k; ++l)
            x += r.u[std::size_t(l * n + i)] * r.s[std::size_t(l)] * r.v[std::size_t(l * p + j)];
          EXPECT_NEAR(x, X.v[std::size_t(j * n + i)], tol);
        }
      const auto orthonormal = [](const std::vector<double>& q, int rows, int cols) {
        for (int a = 0; a < cols; ++a)
          for (int b = 0; b < cols; ++b) {
            double d = 0;
            for (int i = 0; i < rows; ++i)
              d += q[std::size_t(a * rows + i)] * q[std::size_t(b * rows + i)];
            EXPECT_NEAR(d, a == b ? 1.0 : 0.0, 1e-13);
          }
      };
      orthonormal(r.u, n, job == 11 ? n : k);
      orthonormal(r.v, p, p);
    }
  }
}

// A nearly orthogonal matrix (a step of a rotation search): four singular
// values within 4e-8 of 1, in two pairs. The QR sweeps converge only with
// the shift taken from the trailing 2 x 2 block toward s(m).
TEST(DSVDC, ClusteredSingularValuesConverge) {
  const std::vector<double> x = {
      -0x1.e389624e0e114p-1, 0x1.7f2e42aeed8f1p-3,  -0x1.00605a694e698p-2, 0x1.a1cb76726b274p-4,
      0x1.7649fd47c2506p-5,  -0x1.476ae5ade03a8p-1, -0x1.796f13408d2b2p-1, -0x1.b50c41c714504p-3,
      -0x1.7d30876723dccp-4, 0x1.9511ed465f956p-3,  0x1.a81ed0cdef1b4p-4,  -0x1.f0cc330ee1434p-1,
      0x1.3f7dc567f0d54p-2,  0x1.701de133abe95p-1,  -0x1.3cee2dcfaf4fp-1,  0x1.9e516ef663ba8p-5};
  const Svd r = svd(x, 4, 4, 21, 4);
  ASSERT_EQ(r.info, 0);
  const double want[] = {1.0000000370647826, 1.0000000370647815, 1.000000000022655,
                         1.0000000000226545};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(r.s[k], want[k], 1e-15);
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double t = 0;
      for (int l = 0; l < 4; ++l) t += r.u[l * 4 + i] * r.s[l] * r.v[l * 4 + j];
      EXPECT_NEAR(t, x[j * 4 + i], 1e-14);
    }
}

}  // namespace
}  // namespace pellam
