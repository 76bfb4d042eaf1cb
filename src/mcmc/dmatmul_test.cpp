// Tests of the matrix and random-vector routines of the samplers.
#include "mcmc/dmatmul.h"

#include <gtest/gtest.h>

#include <vector>

#include "data/fmrg.h"

namespace pellam {
namespace {

TEST(Dmatmul, ModesAndMismatch) {
  // A 2 x 3 and B 3 x 2 by columns.
  const std::vector<double> A = {1, 4, 2, 5, 3, 6}, B = {7, 9, 11, 8, 10, 12};
  std::vector<double> out(4, -1.0);
  int32_t info = -1;
  // The first element is 1 * 7 + 2 * 9 + 3 * 11 = 58, and the second, 139, is row 2 of A with
  // column 1 of B, since the result is stored by columns.
  DMATMUL(out, A, B, 2, 2, 2, 3, 3, 2, 1, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(out, (std::vector<double>{58, 139, 64, 154}));
  // Mode 2: two 3 x 2 matrices give their 2 x 2 cross-product.
  DMATMUL(out, B, B, 2, 2, 3, 2, 3, 2, 2, info);
  EXPECT_EQ(out, (std::vector<double>{7 * 7 + 9 * 9 + 11 * 11, 7 * 8 + 9 * 10 + 11 * 12,
                                      7 * 8 + 9 * 10 + 11 * 12, 8 * 8 + 10 * 10 + 12 * 12}));
  // Mode 3: a 1 x 2 row z' and a 2 x 2 L give (L z)'.
  const std::vector<double> z = {2, 3}, L = {1, 4, 0, 5};
  std::vector<double> y(2);
  DMATMUL(y, z, L, 1, 2, 1, 2, 2, 2, 3, info);
  EXPECT_EQ(y, (std::vector<double>{2, 8 + 15}));
  // NCA != NRB in mode 1: the window line, INFO 1, OUT unchanged.
  std::vector<double> keep(4, -7.0);
  // Capture must start before the call, or the window line would go to the real output and the
  // comparison would see nothing.
  testing::internal::CaptureStdout();
  DMATMUL(keep, A, A, 2, 3, 2, 3, 2, 3, 1, info);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "  MATRIX DIMENSION NOT MATCH.  CANNOT DO MULTPILICATION\n");
  EXPECT_EQ(info, 1);
  EXPECT_EQ(keep, std::vector<double>(4, -7.0));
}

TEST(Dmatsum, InPlaceTransposedAndSilentMismatch) {
  std::vector<double> A = {1, 2, 3, 4};
  const std::vector<double> B = {10, 20, 30, 40};
  int32_t info = -1;
  // OUT and A are the same vector, which checks the permitted in-place sum.
  DMATSUM(A, A, B, 2, 2, 2, 2, 2, 2, 1, info);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(A, (std::vector<double>{11, 22, 33, 44}));
  // A now holds 11, 22, 33, 44 from the first call, and B' is 10, 30, 20, 40 by columns, so the
  // off-diagonal sums are 22 + 30 and 33 + 20.
  DMATSUM(A, A, B, 2, 2, 2, 2, 2, 2, 2, info);
  EXPECT_EQ(A, (std::vector<double>{21, 52, 53, 84}));
  std::vector<double> keep(4, 5.0);
  testing::internal::CaptureStdout();
  // Only the column count of B is wrong, 1 in place of 2.
  DMATSUM(keep, A, B, 2, 2, 2, 2, 2, 1, 1, info);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(info, 1);
  EXPECT_EQ(keep, std::vector<double>(4, 5.0));
}

TEST(Matasgn, CopyTransposeAndMismatch) {
  const std::vector<int32_t> A = {1, 2, 3, 4, 5, 6};  // 2 x 3
  std::vector<int32_t> out(6, 0);
  // The rows of A are 1, 3, 5 and 2, 4, 6; they become the two columns of the 3 x 2 result.
  MATASGN(out, A, 3, 2, 2, 3, 2);
  EXPECT_EQ(out, (std::vector<int32_t>{1, 3, 5, 2, 4, 6}));
  std::vector<int32_t> keep(6, 9);
  testing::internal::CaptureStdout();
  // The same counts without the transpose do not match, because 3 rows are asked from a matrix of
  // 2.
  MATASGN(keep, A, 3, 2, 2, 3, 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " MATRIX DIMENTION NOT MATCH\n");
  EXPECT_EQ(keep, std::vector<int32_t>(6, 9));
}

TEST(Jsyminv0, InverseOfSymmetricMatrices) {
  // Order 1 needs 3 + 1 = 4 doubles of work, so 9 is more than enough.
  std::vector<double> work(9), inv(1);
  JSYMINV0(std::vector<double>{4.0}, inv, 1, work);
  EXPECT_EQ(inv[0], 0.25);
  const std::vector<double> A = {4, 1, 0.5, 1, 3, 0.2, 0.5, 0.2, 2};
  std::vector<double> ai(9), w3(3 * 3 + 6);
  JSYMINV0(A, ai, 3, w3);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double s = 0;
      // Multiplies A by its computed inverse, so the check needs no reference values, only the
      // identity.
      for (int k = 0; k < 3; ++k) s += A[std::size_t(k * 3 + i)] * ai[std::size_t(j * 3 + k)];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
      // Exact equality holds because JSYMINV copies one triangle onto the other.
      EXPECT_EQ(ai[std::size_t(j * 3 + i)], ai[std::size_t(i * 3 + j)]);
    }
}

TEST(Rnmvn, RowsOfConsecutiveNormals) {
  reset_fmrg();
  double seed = 31337;
  FMRGI(0, seed);
  std::vector<double> ref(6);
  RANDN(6, ref);
  // Seeding again with the same value restarts the stream, so RNMVN must meet the six normals
  // already kept in ref.
  FMRGI(0, seed);
  const std::vector<double> I = {1, 0, 0, 1};
  std::vector<double> out(6), work(3 * 2 + 2);
  RNMVN(I, 3, 2, out, work);
  // With the identity as factor, row k is simply the pair ref[2k], ref[2k + 1]. OUT is stored by
  // columns, so the second value of row k is at 3 + k.
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k], ref[2 * k]);
    EXPECT_EQ(out[3 + k], ref[2 * k + 1]);
  }
  // A factor L scales and mixes: row k is L z_k.
  FMRGI(0, seed);
  // By columns this is the lower triangle with rows (2, 0) and (1, 3), so a row becomes 2 z1 and
  // z1 + 3 z2.
  const std::vector<double> L = {2, 1, 0, 3};
  RNMVN(L, 3, 2, out, work);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(out[k], 2 * ref[2 * k]);
    EXPECT_EQ(out[3 + k], ref[2 * k] + 3 * ref[2 * k + 1]);
  }
  // The generator state is shared, so it is reset for later tests.
  reset_fmrg();
}

}  // namespace
}  // namespace pellam
