// Inverses, determinants, decompositions and eigenvalues compared with
// figures from an independent program (R's solve, determinant, chol, qr,
// svd and eigen; generator tests/gen/numerics_linalg.R, table
// tests/data/numerics/linalg_ref.txt). Vectors are compared up to sign.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "numerics/cholesky.h"
#include "numerics/dpinv.h"
#include "numerics/dpofa.h"
#include "numerics/dppdet.h"
#include "numerics/dqrdc.h"
#include "numerics/dqrsl.h"
#include "numerics/dsvdc.h"
#include "numerics/eigsym.h"
#include "numerics/invsqm.h"
#include "numerics/invsym.h"
#include "numerics/packsym.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Relative tolerances: well-conditioned cases agree to rounding; the
// near-singular case (condition about 1e10) loses about ten digits in
// its inverse.
constexpr double kTight = 1e-11;
constexpr double kNearSingular = 1e-4;

// Reference matrix addressed from 1 as in the formulas, while v itself counts from 0.
struct Mat {
  int rows = 0, cols = 0;
  std::vector<double> v;  // by columns
  // With 3 rows, element (2,3) is v[2 * 3 + 2 - 1] = v[7].
  double operator()(int i, int j) const { return v[(j - 1) * rows + i - 1]; }
  // Used to scale absolute tolerances to the size of the reference figures; an empty matrix gives
  // 0.
  double maxabs() const {
    double m = 0;
    for (double x : v) m = std::max(m, std::fabs(x));
    return m;
  }
};

// Each line holds a key, the row and column counts and then the values by columns. A file that
// can't be opened gives an empty map, which SetUp reports.
std::map<std::string, Mat> load() {
  std::map<std::string, Mat> out;
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/numerics/linalg_ref.txt");
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string key;
    Mat m;
    s >> key >> m.rows >> m.cols;
    // The size must be set before the values are read, since the loop below fills only existing
    // elements; values missing at the end of a line stay 0.
    m.v.resize(m.rows * m.cols);
    for (double& x : m.v) s >> x;
    out[key] = m;
  }
  return out;
}

// The static local reads the table once, on first use, and all cases share it.
const std::map<std::string, Mat>& ref() {
  static const std::map<std::string, Mat> r = load();
  return r;
}

// Walks the lower triangle by rows, a11, a21, a22, a31 and so on, which is the order INVSYM
// expects. The upper triangle of A is not read.
std::vector<double> packed(const Mat& a) {
  std::vector<double> p;
  for (int i = 1; i <= a.rows; ++i)
    for (int j = 1; j <= i; ++j) p.push_back(a(i, j));
  return p;
}

// Column j of got equals column j of want up to its sign.
void expect_columns_up_to_sign(const std::vector<double>& got, int ld, const Mat& want, int ncols,
                               double tol, const std::string& what) {
  for (int j = 1; j <= ncols; ++j) {
    double dot = 0;
    for (int i = 1; i <= want.rows; ++i) dot += got[(j - 1) * ld + i - 1] * want(i, j);
    // An eigenvector or singular vector is fixed only up to its sign, so each column is turned to
    // point the same way as the reference before its elements are compared.
    const double sg = dot < 0 ? -1.0 : 1.0;
    for (int i = 1; i <= want.rows; ++i)
      EXPECT_NEAR(sg * got[(j - 1) * ld + i - 1], want(i, j), tol) << what << " col " << j;
  }
}

// The parameter is the name of a case, and its items are stored under case.item, such as pd3.inv.
// Which items exist decides which tests run or skip.
class Reference : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // A fatal failure here keeps the test body from running, where get would throw on the empty
    // table.
    ASSERT_FALSE(ref().empty()) << "reference table missing";
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  // Throws when the item is absent, so optional items are asked for with has first.
  const Mat& get(const std::string& item) const { return ref().at(std::string(GetParam()) + "." + item); }
  bool has(const std::string& item) const { return ref().count(std::string(GetParam()) + "." + item) > 0; }
};

TEST_P(Reference, SymmetricEigenproblem) {
  if (!has("A")) GTEST_SKIP() << "rectangular case";
  const Mat& A = get("A");
  const int n = A.rows;
  const Mat& val = get("eigval");
  const double scale = val.maxabs();
  auto a = packed(A);
  std::vector<double> w(n), z(n * n), f1(n), f2(n);
  int32_t ierr = -1;
  EIGSYM(n, n, int32_t(a.size()), a, w, 1, z, f1, f2, ierr);
  ASSERT_EQ(ierr, 0);
  // Values are compared position by position, so both sides must be in the same order; the gap
  // test below takes that order as decreasing.
  for (int k = 0; k < n; ++k) EXPECT_NEAR(w[k], val.v[k], kTight * scale) << k;
  // vectors only where the values are well separated
  const Mat& vec = get("eigvec");
  // Counts the leading vectors that are well determined, stopping at the first value that is close
  // to its successor or to zero. Values 5, 3, 3, 1 give sep = 1, so only the first vector is
  // compared.
  int sep = 0;
  while (sep < n && (sep == n - 1 || val.v[sep] - val.v[sep + 1] > 1e-6 * scale) &&
         std::fabs(val.v[sep]) > 1e-8 * scale)
    ++sep;
  expect_columns_up_to_sign(z, n, vec, sep, 1e-8, "eigvec");
}

TEST_P(Reference, SingularValues) {
  const std::string c = GetParam();
  const Mat& X = has("X") ? get("X") : get("A");
  const int n = X.rows, p = X.cols;
  const Mat& sv = get("sv");
  auto x = X.v;
  // s may have one element more than there are singular values: a 3 by 5 matrix gives min(4, 5) =
  // 4 places, of which the first 3 are checked.
  std::vector<double> s(std::min(n + 1, p)), e(p), u(n * n), v(p * p), work(n);
  int32_t info = -1;
  DSVDC(x, n, n, p, s, e, u, n, v, p, work, 21, info);
  ASSERT_EQ(info, 0);
  for (int k = 0; k < std::min(n, p); ++k) EXPECT_NEAR(s[k], sv.v[k], kTight * sv.maxabs()) << k;
  if (has("u")) {
    expect_columns_up_to_sign(u, n, get("u"), std::min(n, p), 1e-10, "u");
    expect_columns_up_to_sign(v, p, get("v"), std::min(n, p), 1e-10, "v");
  }
}

TEST_P(Reference, InversesAndDeterminants) {
  if (!has("inv")) GTEST_SKIP() << "no inverse for a rank-deficient case";
  // True when the case name starts with near, which only near5 does.
  const bool near = std::string(GetParam()).rfind("near", 0) == 0;
  const Mat& A = get("A");
  const Mat& inv = get("inv");
  const int n = A.rows;
  // The allowed error is relative to the largest element of the inverse, not to each element.
  const double tol = (near ? kNearSingular : kTight) * inv.maxabs();
  const double logdet = get("logdet").v[0];
  const double ltol = near ? 1e-5 : 1e-9;
  const auto want = packed(inv);

  // The routines overwrite their matrix, so each one starts from a fresh copy of A.
  auto a = packed(A);
  std::vector<double> w(n), d(n);
  double det = 0;
  int32_t ier = -1;
  DPINV(n, a, w, 1e-300, det, ier, 0, "REF");
  EXPECT_EQ(ier, 0);
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], want[k], tol) << "DPINV " << k;
  EXPECT_NEAR(std::log(det), logdet, ltol);

  a = packed(A);
  std::vector<int32_t> ip(n);
  double ld = 0;
  // The tolerance has to be small enough for near5 to have every variable pivoted; otherwise IER
  // would be 1.
  INVSYM(n, a, ip, w, d, 1e-13f, -1, "REF", ld, det, ier);
  EXPECT_EQ(ier, 0);
  for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], want[k], tol) << "INVSYM " << k;
  EXPECT_NEAR(ld, logdet, ltol);

  // INVSQM takes the full square matrix, so all n * n elements are compared and not just a
  // triangle.
  auto full = A.v;
  INVSQM(full, n, 1e-15, ier, ip, -1);
  EXPECT_EQ(ier, 0);
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(full[k], inv.v[k], tol) << "INVSQM " << k;

  std::vector<double> work(a.size());
  int32_t info = -1;
  DPPDET(packed(A), n, "REF", work, det, ld, info);
  EXPECT_EQ(info, 0);
  EXPECT_NEAR(ld, logdet, ltol);

  // Cholesky factors: R upper from DPOFA, L = R' from CHOLESKY
  const Mat& R = get("chol");
  // full holds the inverse by now and must be refilled before the factorization.
  full = A.v;
  DPOFA(full, n, n, info);
  EXPECT_EQ(info, 0);
  std::vector<double> l(n * n);
  int32_t nullty = -1, ifault = -1;
  CHOLESKY(A.v, n, l, nullty, ifault);
  EXPECT_EQ(ifault, 0);
  // the last pivot of the near-singular case lies within the fixed relative
  // zero 1E-9 of its diagonal: counted in the nullity, its column zeroed
  EXPECT_EQ(nullty, near ? 1 : 0);
  const double rtol = (near ? kNearSingular : kTight) * R.maxabs();
  for (int i = 1; i <= n; ++i)
    for (int j = i; j <= n; ++j) {
      EXPECT_NEAR(full[(j - 1) * n + i - 1], R(i, j), rtol);
      if (!(near && j == n)) {
        // Position (i-1)*n + j-1 is row j, column i of L, the mirror of R(i,j) in the line above.
        EXPECT_NEAR(l[(i - 1) * n + j - 1], R(i, j), rtol);
      }
    }
  // None of the routines may have listed a message for a matrix that can be inverted.
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_P(Reference, RankDeficiency) {
  if (!has("rank")) GTEST_SKIP() << "full-rank case";
  const Mat& A = get("A");
  const int n = A.rows;
  const int rank = int(get("rank").v[0]);
  std::vector<double> l(n * n);
  int32_t nullty = -1, ifault = -1;
  CHOLESKY(A.v, n, l, nullty, ifault);
  EXPECT_EQ(ifault, 0);
  EXPECT_EQ(nullty, n - rank);
  auto a = packed(A);
  std::vector<double> w(n), d(n);
  std::vector<int32_t> ip(n);
  double ld = 0, det = 0;
  int32_t ier = -1;
  // The wider tolerance makes the rounding residue of a dependent variable count as zero, so it is
  // left out.
  INVSYM(n, a, ip, w, d, 1e-8f, -1, "RANK", ld, det, ier);
  EXPECT_EQ(ier, 1);
  // INVSYM leaves 1 in the status of a variable not pivoted, so the ones count the missing rank.
  EXPECT_EQ(std::count(ip.begin(), ip.end(), 1), n - rank);
}

TEST_P(Reference, QrAndLeastSquares) {
  if (!has("qrR")) GTEST_SKIP() << "symmetric case";
  const Mat& X = get("X");
  const Mat& R = get("qrR");
  const int n = X.rows, p = X.cols;
  auto x = X.v;
  std::vector<double> qraux(p), work(p);
  std::vector<int32_t> jpvt(p);
  // Job 0 means no column pivoting, so the columns of R stay in the order of X and can be compared
  // directly.
  DQRDC(x, n, n, p, qraux, jpvt, work, 0);
  // rows of R up to sign
  for (int i = 1; i <= std::min(n, p); ++i) {
    // QR leaves the sign of each row of R open. When the two diagonals differ in sign, say -2.5
    // and 2.5, the whole row is flipped.
    const double sg = (x[(i - 1) * n + i - 1] < 0) == (R(i, i) < 0) ? 1.0 : -1.0;
    for (int j = i; j <= p; ++j)
      EXPECT_NEAR(sg * x[(j - 1) * n + i - 1], R(i, j), kTight * R.maxabs()) << i << "," << j;
  }
  if (!has("y")) return;
  const Mat& y = get("y");
  std::vector<double> qty(n), b(p), rsd(n), none;
  int32_t info = -1;
  // Job 110 asks for the coefficients and residuals, with qty formed on the way; the empty vector
  // fills the places of results not asked for.
  DQRSL(x, n, n, p, qraux, y.v, none, qty, b, rsd, none, 110, info);
  EXPECT_EQ(info, 0);
  for (int k = 0; k < p; ++k) EXPECT_NEAR(b[k], get("coef").v[k], kTight * 10);
  for (int k = 0; k < n; ++k) EXPECT_NEAR(rsd[k], get("resid").v[k], kTight * 10);
}

// The case name becomes the test name suffix, so it may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(LinalgR, Reference,
                         ::testing::Values("pd3", "pd6", "pd9", "near5", "rank6", "gen7x4",
                                           "gen3x5"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
}  // namespace pellam
