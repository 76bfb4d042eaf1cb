// Tests of the rotation dispatcher FACROT, the orthomax rotations ORTHOG and
// ORTOB, FTPCD and the lower-triangular rotation, against GPArotation and
// base R (tests/gen/factor_rotation.R).
#include "factor/facrot.h"

#include <gtest/gtest.h>

#include <random>

#include "factor/orthog.h"
#include "factor/rotation_test_support.h"
#include "factor/rotout.h"

namespace pellam {
namespace {

using testref::Mat;

// The table is read once and shared by the tests. Keys join a data set and an item, as in
// "harman8.va", and at() throws on a missing key.
const std::map<std::string, Mat>& ref() {
  static const auto t = testref::load_table("rotation_ref.txt");
  return t;
}

std::vector<double> values(const Mat& m) { return m.v; }

// GPArotation's quartimax criterion -sum L^4 / 4 of the loadings with the
// rows normalised by the row lengths of A.
double quartimax_f(const std::vector<double>& L, const Mat& A) {
  // An orthogonal rotation keeps row lengths, so the lengths of A serve for L too. L is stored by
  // columns. A normalised row (1, 0) adds -0.25, while one split evenly over two factors adds only
  // -0.125, so a simpler structure gives a lower value.
  double f = 0;
  for (int i = 1; i <= A.rows; ++i) {
    double h = 0;
    for (int k = 1; k <= A.cols; ++k) h += A(i, k) * A(i, k);
    for (int k = 1; k <= A.cols; ++k) {
      const double x = L[(k - 1) * A.rows + i - 1] / std::sqrt(h);
      f -= x * x * x * x / 4;
    }
  }
  return f;
}

// FACROT is steered by global records and writes to a global listing, so each test starts from
// fresh ones; tests that loop over cases renew them inside the loop.
class Facrot : public ::testing::Test {
 protected:
  void SetUp() override { testref::fresh_records(); }
};

TEST_F(Facrot, OrthomaxAgainstGPArotation) {
  struct Case {
    const char* name;
    int code;
    const char* item;
  };
  const Case cases[] = {{"harman8", 1, "va"}, {"harman8", 2, "qu"}, {"harman8", 3, "eq"},
                        {"pc74", 1, "va"},    {"pc74", 2, "qu"},    {"pc74", 3, "eq"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.item);
    const Mat& A = ref().at(std::string(c.name) + ".A");
    const Mat& want = ref().at(std::string(c.name) + "." + c.item);
    const int n = A.rows, f = A.cols;
    // As dispatched: convergence fraction 1e-5, 50 sweeps.
    testref::fresh_records();
    FACINF.ROTATION = c.code;
    testref::RotationCall call(values(A), n, f);
    EXPECT_EQ(call.run(), 0);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_NE(out.find(" ORTHOGONAL ROTATION, GAMMA = "), std::string::npos);
    EXPECT_NE(out.find(std::string(" FACTOR LOADINGS FROM ") + std::string(rotation_title(c.code))),
              std::string::npos);
    if (std::string(c.name) == "pc74" && c.code == 2) {
      // A flat criterion: the dispatched stop lies away from the optimum,
      // but the criterion agrees.
      const double fr = quartimax_f(want.v, A), fo = quartimax_f(call.LOAD, A);
      // First the helper is checked against the stored criterion of the reference, so that the
      // next comparison rests on the same formula.
      EXPECT_NEAR(fr, ref().at("pc74.qu_f").v[0], 1e-9);
      EXPECT_NEAR(fo, fr, 1e-4 * std::fabs(fr));
    } else {
      // The loose bound allows for the dispatched stopping rule; the direct call further down is
      // held to 2e-5.
      for (std::size_t t = 0; t < want.v.size(); ++t) EXPECT_NEAR(call.LOAD[t], want.v[t], 1e-3);
    }
    // Tight: a direct call with a small fraction and many sweeps.
    std::vector<double> L = values(A), H(n), VP(f), W(f), HN(n);
    const double gamma = c.code == 1 ? 1.0 : c.code == 2 ? 0.0 : f / 2.0;
    ORTHOG(L, n, f, gamma, 1e-12f, 1000, 1, H, VP, W, HN, 0);
    // A rotation is fixed only up to the order and signs of its columns. The direct call bypasses
    // rotout_as, so its columns are arranged before they are compared.
    const auto got = testref::order_reflect(L, n, f);
    for (std::size_t t = 0; t < want.v.size(); ++t) EXPECT_NEAR(got[t], want.v[t], 2e-5);
  }
}

// FACROT returns before ORTHOG when there is one factor, so this case is reached only by calling
// ORTHOG directly. There is no pair of columns to turn; the loadings come back up to rounding
// because the row normalisation is applied and undone.
TEST_F(Facrot, OneFactorOrthogListsTwoZeroCriteria) {
  std::vector<double> L = {0.5, -0.6, 0.7}, H(3), VP(1), W(1), HN(3);
  ORTHOG(L, 3, 1, 1.0, 1e-5f, 50, 1, H, VP, W, HN, UNIT_LISTING);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n ORTHOGONAL ROTATION, GAMMA =     1.0000\n\n ITERATION   SIMPLICITY\n"
            "             CRITERION\n     0        0.000000\n     1        0.000000\n");
  EXPECT_NEAR(L[0], 0.5, 1e-15);
  EXPECT_NEAR(L[1], -0.6, 1e-15);
  EXPECT_NEAR(L[2], 0.7, 1e-15);
}

TEST_F(Facrot, OrthobliqueAgainstBaseR) {
  const Mat& A = ref().at("lj74.A");
  const int n = A.rows, f = A.cols;
  std::vector<double> L = A.v, RS = ref().at("lj74.rs").v, CS = ref().at("lj74.cs").v;
  std::vector<double> A4(n * f), C(f * f), PHI(f * f), H(n), VP(n), W(f), HN(n),
      PP(f * (f + 1) / 2);
  // The tight fraction and the 1000 sweeps replace the limits that FACROT passes, so that the
  // result can be held to 1e-6.
  orthoblique(n, f, RS, CS, L, A4, C, PHI, 1e-12f, 1000, H, VP, W, HN, 0);
  // ROTOUT has no arguments for the number of factors or the rotation code, so both are set in
  // FACINF by hand.
  FACINF.FACTORS = f;
  FACINF.ROTATION = 4;
  testref::Labels labels(n);
  std::vector<double> WT(n * f);
  std::span<char> flab(labels.text);
  ROTOUT(L, WT, VP, PHI, PP, labels.text, flab.subspan(2 * n * 32), n, 1, 0, false, labels.itemno);
  const Mat& P = ref().at("lj74.pattern");
  const Mat& phi = ref().at("lj74.phi");
  for (std::size_t t = 0; t < P.v.size(); ++t) EXPECT_NEAR(L[t], P.v[t], 1e-6) << t;
  int at = 0;
  // PP is packed by rows of the lower triangle, (1,1), (2,1), (2,2), (3,1) and so on, so a running
  // index visits it in order.
  for (int i = 1; i <= f; ++i)
    for (int j = 1; j <= i; ++j) EXPECT_NEAR(PP[at++], phi(i, j), 1e-6) << i << "," << j;
  // The column scales return the norms sqrt(PHI(k,k)) of the unstandardised
  // product.
  for (int k = 0; k < f; ++k) EXPECT_GT(CS[k], 0.0);
}

TEST_F(Facrot, LowerTriangularIsTheTransposedR) {
  for (const char* name : {"harman8", "pc74"}) {
    SCOPED_TRACE(name);
    const Mat& A = ref().at(std::string(name) + ".A");
    const Mat& want = ref().at(std::string(name) + ".lo");
    const int n = A.rows, f = A.cols;
    testref::fresh_records();
    FACINF.ROTATION = 12;
    testref::RotationCall call(A.v, n, f);
    EXPECT_EQ(call.run(), 0);
    testref::expect_columns(call.LOAD, want, n, f, 1e-12, "LO");
    // Exact equality is right here, since LOWTRI stores these entries as literal zeros.
    for (int k = 1; k <= f; ++k)
      for (int i = 1; i < k; ++i) EXPECT_EQ(call.LOAD[(k - 1) * n + i - 1], 0.0);
    // The factor Q of the decomposition is orthogonal and cancels in the product, so L L' must
    // equal A A' for every pair of variables.
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        double a = 0, b = 0;
        for (int k = 1; k <= f; ++k) {
          a += A(i, k) * A(j, k);
          b += call.LOAD[(k - 1) * n + i - 1] * call.LOAD[(k - 1) * n + j - 1];
        }
        EXPECT_NEAR(a, b, 1e-12);
      }
  }
}

TEST_F(Facrot, FtpcdReproducesTheCommonPart) {
  // The fixed seed makes the random matrices the same in each run.
  std::mt19937 g(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const int n = 6, m = 3;
  std::vector<double> A(n * m), T(m * m), P(n * m), S(m * m), PHI(m * m), D(m);
  for (double& x : A) x = u(g);
  for (double& x : T) x = u(g);
  std::vector<int32_t> IW(m);
  ASSERT_EQ(FTPCD(n, m, A, P, T, S, PHI, D, IW), 0);
  for (int k = 0; k < m; ++k) EXPECT_EQ(PHI[k * m + k], 1.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      // The pattern and the correlations must together give back the products of the original
      // loadings, P PHI P' = A A'. This fails if T and its inverse are rescaled by different
      // lengths.
      double a = 0, b = 0;
      for (int k = 0; k < m; ++k) {
        a += A[k * n + i] * A[k * n + j];
        for (int l = 0; l < m; ++l) b += P[k * n + i] * PHI[l * m + k] * P[l * n + j];
      }
      EXPECT_NEAR(a, b, 1e-12);
    }
  // A singular T is reported, silently.
  rt::open_memory(UNIT_LISTING);
  // Columns 1 and 2 are equal, which makes T singular. They already have unit length, so the first
  // scaling leaves them alone and the status comes from INVSQM.
  std::vector<double> Ts = {1, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(FTPCD(n, m, A, P, Ts, S, PHI, D, IW), 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(Facrot, OrtobTransformationReproducesTheRotatedColumns) {
  const Mat& A = ref().at("pc74.A");
  const int n = A.rows, m = A.cols;
  std::vector<double> B = A.v, T(m * m);
  // B is overwritten with the rotated columns, while A.v stays as the original for the check B = A
  // T.
  ORTOB(n, m, B, T, 1.0, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < m; ++k) {
      double s = 0;
      for (int l = 0; l < m; ++l) s += A.v[l * n + i] * T[k * m + l];
      EXPECT_NEAR(B[k * n + i], s, 1e-12);
    }
  // Unit columns.
  for (int k = 0; k < m; ++k) {
    // B has unit columns, so T includes the column scaling as well as the turn.
    double s = 0;
    for (int i = 0; i < n; ++i) s += B[k * n + i] * B[k * n + i];
    EXPECT_NEAR(s, 1.0, 1e-12);
  }
}

TEST_F(Facrot, UnbuiltRotationsAndRefusals) {
  const Mat& A = ref().at("harman8.A");
  struct Case {
    int code, target;
    bool rotonly;
    const char* note;
  };
  const Case cases[] = {
      {15, 0, false, " *** NOTE *** THIS ROTATION IS NOT AVAILABLE;"},
      {4, 0, true, " *** NOTE *** ORTHOBLIQUE ROTATION NEEDS THE SCALES"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    testref::fresh_records();
    FACINF.ROTATION = c.code;
    FACINF.TARGET = c.target;
    testref::RotationCall call(A.v, 8, 2);
    // The scales start at 7 so that the clearing done for a rotate-only call can be seen.
    call.RS.assign(8, 7.0);
    EXPECT_EQ(call.run(true, c.rotonly), 0);
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_NE(out.find(c.note), std::string::npos) << out;
    // This heading belongs to rotated loadings, so its absence shows that the case was listed as
    // unrotated.
    EXPECT_EQ(out.find("FACTOR LOADINGS FROM"), std::string::npos);
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    // Listed as they came, after the cutoff (none here).
    for (std::size_t t = 0; t < A.v.size(); ++t) EXPECT_EQ(call.LOAD[t], A.v[t]);
    if (c.rotonly) {
      EXPECT_EQ(call.RS, std::vector<double>(8, 0.0));
    }
  }
  // A short array is refused before anything is done.
  testref::fresh_records();
  FACINF.ROTATION = 1;
  testref::RotationCall call(A.v, 8, 2);
  // With two factors this array needs 2 * 2 = 4 elements, so 3 leave a shortfall of 1.
  call.Q[14].resize(3);
  EXPECT_EQ(call.run(), 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(call.LOAD, A.v);
  testref::RotationCall labels(A.v, 8, 2);
  // The layout asks for 2 * 8 + 2 = 18 labels; 17 are given, so one label of 32 characters is
  // lacking.
  labels.labels.text.resize((2 * 8 + 1) * 32);
  EXPECT_EQ(labels.run(), 32);
}

}  // namespace
}  // namespace pellam
