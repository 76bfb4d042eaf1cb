// Tests of the Hessians: the numerical one's symmetry, step and restored X;
// the analytic one against it on covariate models; the slot lookup.
#include "likelihood/girthessian.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "core/units.h"
#include "likelihood/girtgdn.h"
#include "likelihood/kernel_test_support.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

using GirthessianTest = KernelTest;

TEST_F(GirthessianTest, NumericalHessianIsSymmetricWithItsStep) {
  grid(7, 2.0);
  items(1, {12, 2, 4});
  random_rows(15);
  finish();
  const std::size_t n = X.size();
  const std::vector<double> X0 = X;
  std::vector<double> H(n * n, -1.0);
  GIRTHESALL(PARVAL.NFRCE, X, H, IY, COV);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_EQ(X[i], (X0[i] + HESSIAN_STEP) - HESSIAN_STEP);
    for (std::size_t j = 0; j < n; ++j) EXPECT_EQ(H[i * n + j], H[j * n + i]);
  }
  // H(a, b), a <= b, is the difference of g_a in the direction of b.
  X = X0;
  tables();
  std::vector<double> g0(n), g1(n);
  GIRTGDNALL(PARVAL.NFRCE, X, g0, IY, COV, fa, ga);
  const std::size_t b = n - 1;
  X[b] += HESSIAN_STEP;
  MAKEFARRAY(PARVAL.NFRCE, X, IY, fa);
  MAKEGARRAY(PARVAL.NFRCE, X, IY, ga);
  GIRTGDNALL(PARVAL.NFRCE, X, g1, IY, COV, fa, ga);
  for (std::size_t a = 0; a < n; ++a)
    EXPECT_EQ(H[b * n + a], (g1[a] - g0[a]) / HESSIAN_STEP) << a + 1;
  EXPECT_EQ(HESSIAN_STEP, 9.99999993922529E-9);
}

TEST_F(GirthessianTest, VariantFillsOnlyItsOnePointTablesOfAMultilevelModel) {
  // A multilevel model's gradient reads no tables: filling the one-point
  // tables changes nothing.
  grid(5, 1.0);
  items(1, {12, 2});
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 1;
  MLRCOM.MLSIZE2 = 1;
  PATTERN_MATRIX.at(501, 1) = param(0.2);
  PATTERN_MATRIX.RPATMX[0] = -1;
  random_rows(8);
  finish();
  const std::size_t n = X.size();
  std::vector<double> H(n * n), Hx(n * n);
  const std::vector<double> X0 = X;
  GIRTNUMHESSIAN(PARVAL.NFRCE, X, H, IY, COV);
  X = X0;
  GIRTNUMHESSIANX(PARVAL.NFRCE, X, Hx, IY, COV);
  EXPECT_EQ(Hx, H);
  EXPECT_GT(std::fabs(H[n * n - 1]), 1e-3);
}

TEST_F(GirthessianTest, GroupMeanAndSdRowsAgreeWithNumDeriv) {
  // Five 2PL items equal in two groups, group 2's mean and SD free, at the
  // maximum of the likelihood; the Hessian of -log L from numDeriv (R) by
  // tests/gen/likelihood_groups_hessian.R. The mean and SD rows come from
  // central differences of F: a second forward difference of their
  // forward-differenced gradient entries is noise that makes H indefinite.
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/likelihood/groups_hessian.txt");
  ASSERT_TRUE(in.good());
  int32_t J = 0, n1 = 0, n2 = 0;
  in >> J >> n1 >> n2;
  grid(15, 4.0);
  layout(2, 1, J, 2);
  for (int32_t p = 0; p < n1 + n2; ++p) {
    std::vector<int32_t> row(std::size_t(J) + 1);
    for (auto& v : row) in >> v;
    rows.push_back(row);
  }
  const int32_t n = 2 * J + 2;
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> x(N), Href(N * N), se(N);
  for (auto& v : x) in >> v;
  for (auto& v : Href) in >> v;
  for (auto& v : se) in >> v;
  ASSERT_TRUE(in.good());
  for (int32_t j = 1; j <= J; ++j) {
    item(j, 1, 2);
    const int32_t b = put(j, 3, x[std::size_t(2 * j - 2)]);
    const int32_t a = put(j, 5, x[std::size_t(2 * j - 1)]);
    fix(J + j, 3, b);
    fix(J + j, 5, a);
  }
  GRPCOM.MEANCD[1] = param(x[std::size_t(n - 2)]);
  GRPCOM.SDCD[1] = param(x[std::size_t(n - 1)]);
  finish({n1, n2});
  std::vector<double> H(N * N);
  GIRTNUMHESSIAN(PARVAL.NFRCE, X, H, IY, COV);
  EXPECT_EQ(X[std::size_t(n - 2)], x[std::size_t(n - 2)]);
  EXPECT_EQ(X[std::size_t(n - 1)], x[std::size_t(n - 1)]);
  for (int32_t i = 1; i <= n; ++i) {
    const double diag = std::fabs(Href[std::size_t(i - 1) * n + std::size_t(i - 1)]);
    for (int32_t j = 1; j <= n; ++j) {
      const double want = Href[std::size_t(i - 1) * n + std::size_t(j - 1)];
      const double got = H[std::size_t(j - 1) * n + std::size_t(i - 1)];
      EXPECT_NEAR(got, want, 0.01 * std::max(std::fabs(want), 0.05 * diag)) << i << "," << j;
    }
  }
  // Packed lower triangle by rows: DPINV inverts it, and the standard
  // errors are numDeriv's within 1%.
  std::vector<double> A, W(N);
  for (int32_t i = 1; i <= n; ++i)
    for (int32_t j = 1; j <= i; ++j) A.push_back(H[std::size_t(j - 1) * n + std::size_t(i - 1)]);
  double det = 0.0;
  int32_t ier = -1;
  DPINV(n, A, W, 0.0, det, ier, 0, "HESSIAN ");
  ASSERT_EQ(ier, 0);
  for (int32_t i = 1; i <= n; ++i) {
    const double v = A[std::size_t(i * (i + 1) / 2 - 1)];
    ASSERT_GT(v, 0.0);
    EXPECT_NEAR(std::sqrt(v), se[std::size_t(i - 1)], 0.01 * se[std::size_t(i - 1)]) << i;
  }
}

TEST_F(GirthessianTest, TablesBeyondMemoryStopTheRun) {
  // 150 nodes in four dimensions: 506250000 points, more than a table may
  // hold; the window names the table and the grid size, and the run stops.
  grid(150, 4.0);
  items(4, {12});
  random_rows(2);
  finish();
  std::vector<double> H(X.size() * X.size());
  testing::internal::CaptureStdout();
  EXPECT_THROW(GIRTHESALL(PARVAL.NFRCE, X, H, IY, COV), rt::Stop);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            " error: couldn't allocate memory for farray:   506250000\n");
}

TEST_F(GirthessianTest, AnalyticAgreesWithNumericalOnCovariateModels) {
  struct Case {
    const char* name;
    int32_t kind;  // 0 item and subject covariates, 1 a two-level group covariate
  };
  for (const Case c : {Case{"item and subject covariates", 0}, Case{"group covariate", 1}}) {
    SCOPED_TRACE(c.name);
    SetUp();
    rows.clear();
    grid(9, 2.0);
    items(1, {12, 2, 4});
    if (c.kind == 0) {
      COVCOM.NICOVT = 1;
      COVCOM.NSCOVT = 1;
      NCOVT = 2;
      for (int32_t j = 1; j <= 3; ++j) ITEM_CATEGORY_TABLE.at(j, 3) = param(0.2 * U(rng));
      COVCOM.SCCODE[0] = param(0.15);
      random_rows(20, 2, [&](int32_t) { return U(rng) * 2 - 1; });
    } else {
      COVCOM.NGCOVT = 1;
      COVCOM.GCOVT[0] = 2007;  // two levels of variable 7: one effect per item
      NCOVT = 1;
      for (int32_t j = 1; j <= 3; ++j)
        COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF] = param(0.3 * U(rng));
      random_rows(20, 1, [&](int32_t) { return double(1 + int32_t(U(rng) * 2)); });
    }
    finish();
    ASSERT_GT(lowest_probability(), 0.0011);
    const std::size_t n = X.size();
    std::vector<double> Hn(n * n), Ha(n * n, 7.0);
    GIRTHESALL(PARVAL.NFRCE, X, Hn, IY, COV);
    GIRTHESSIAN(PARVAL.NFRCE, X, Ha, IY, COV);
    double scale = 0.0;
    for (const double v : Hn) scale = std::max(scale, std::fabs(v));
    for (std::size_t i = 0; i < n * n; ++i)
      EXPECT_NEAR(Ha[i], Hn[i], 1e-4 * std::max(std::fabs(Hn[i]), 1e-3 * scale)) << i;
  }
}

TEST_F(GirthessianTest, OlderFormReadsThePatternFile) {
  // The pattern file holds the responses of items with more than two
  // categories one above their category (missing 999); the older form reads
  // and lowers them and sums over tabulated analytic second derivatives.
  grid(9, 2.0);
  items(1, {12, 2, 4, 5});
  random_rows(16);
  finish();
  ASSERT_GT(lowest_probability(), 0.0011);
  const int32_t IVB = DATDES.IVB;
  rt::open_memory(UNIT_PATTERN);
  const auto record = [](const std::vector<int32_t>& v) {
    rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(v)));
  };
  std::vector<int32_t> header;
  for (int32_t j = 1; j <= IVB; ++j)
    header.push_back(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]);
  record(header);
  for (const auto& r : rows) {
    std::vector<int32_t> v = r;
    for (int32_t j = 1; j <= IVB; ++j)
      if (header[std::size_t(j - 1)] > 2 && v[std::size_t(j - 1)] < 998) ++v[std::size_t(j - 1)];
    v.push_back(7);  // past the pattern and its frequency: not read
    record(v);
  }
  const std::size_t n = X.size();
  std::vector<double> H(n * n), H1(n * n, 3.0);
  std::vector<int32_t> iy(IY.size(), -1);
  GIRTHESSIAN(PARVAL.NFRCE, X, H, IY, COV);
  GIRTHESSIAN1(PARVAL.NFRCE, X, H1, iy);
  rt::close(UNIT_PATTERN);
  // A missing 999 of a lowered item reads 998.
  for (std::size_t i = 0; i < IY.size(); ++i) {
    const std::size_t j = i / std::size_t(DATDES.NNN);
    const bool lowered = j < header.size() && header[j] > 2;
    EXPECT_EQ(iy[i], lowered && IY[i] == 999 ? 998 : IY[i]) << i;
  }
  double scale = 0.0;
  for (const double v : H) scale = std::max(scale, std::fabs(v));
  for (std::size_t i = 0; i < n * n; ++i)
    EXPECT_NEAR(H1[i], H[i], 1e-4 * std::max(std::fabs(H[i]), 1e-3 * scale)) << i;
  EXPECT_GT(scale, 1.0);
}

TEST_F(GirthessianTest, CheckhvalidLooksUpEverySlotKind) {
  layout(3, 1, 2);  // R = 10
  PATTERN_MATRIX.at(1, 3) = 7;
  PATTERN_MATRIX.at(1, 4) = -1;
  COVCOM.NICOVT = 1;
  COVCOM.NSCOVT = 1;
  COVCOM.NGCOVT = 1;
  NCOVT = 3;
  ITEM_CATEGORY_TABLE.at(2, 3) = 11;
  COVCOM.SCCODE[0] = 12;
  COVCOM.GCEFF[std::size_t(1) * Covcom::LD_GCEFF] = 13;
  struct Case {
    int32_t row, slot, valid, num;
  };
  const Case cases[] = {{1, 3, 1, 7},   {1, 4, 0, 0},  {1, 5, 0, 0},
                        {2, 11, 1, 11}, {1, 11, 0, 0}, {2, 12, 1, 12},
                        {2, 13, 1, 13}, {1, 13, 0, 0}, {2, 14, 1, 0}};
  for (const Case& c : cases) {
    int32_t valid = -5, num = -5;
    CHECKHVALID(c.row, c.slot, valid, num);
    EXPECT_EQ(valid, c.valid) << c.row << "/" << c.slot;
    EXPECT_EQ(num, c.num) << c.row << "/" << c.slot;
  }
}

}  // namespace
}  // namespace pellam::test
