/*
 * Checks the sweep routines and the packed kernels against reference inverses read from a data
 * file, small matrices worked out by hand, and plain loops over full matrices. The selection and
 * sweep steps are also called directly, with status and scale set up by the test, to reach ties,
 * refusals and reverse sweeps. Results that are exact in binary are compared for equality, the
 * others within a tolerance.
 */
#include "sweep.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tabulon {
namespace {

using Vec = std::vector<double>;
using Status = std::vector<int32_t>;

// The packed lower triangle of a full n x n matrix stored by rows.
Vec pack(const Vec& full, int n) {
  Vec p;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) p.push_back(full[std::size_t(i * n + j)]);
  return p;
}

struct Reference {
  int n = 0;
  Vec A, inverse;
  double logDeterminant = 0;
};

// tests/gen/statlib_sweep.R: A, solve(A) and log det A of random positive
// definite matrices.
std::vector<Reference> readReferences() {
  // A file that cannot be opened yields an empty list, which the size check in the first test then
  // reports.
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/statlib/sweep_ref.txt");
  std::vector<Reference> all;
  std::string word;
  while (in >> word) {
    if (word != "matrix") break;
    Reference r;
    in >> r.n;
    r.A.resize(std::size_t(r.n * r.n));
    r.inverse.resize(r.A.size());
    for (double& x : r.A) in >> x;
    in >> word;
    // The word read just before is the label between the two matrices; it is skipped without being
    // checked.
    for (double& x : r.inverse) in >> x;
    in >> word >> r.logDeterminant;
    all.push_back(r);
  }
  return all;
}

TEST(Sweep, FullSweepGivesTheNegatedInverseAndLogDeterminant) {
  const auto references = readReferences();
  ASSERT_EQ(references.size(), 4u);
  for (const Reference& r : references) {
    const int n = r.n;
    // static_cast is needed here: work(std::size_t(n)) would be parsed as the declaration of a
    // function with a parameter n.
    Vec A = pack(r.A, n), work(static_cast<std::size_t>(n)), scale(static_cast<std::size_t>(n));
    Status status(std::size_t(n), 1);
    SweepSummary s;
    ASSERT_EQ(sweepAll(n, A, status, work, scale, 1, 1e-8, s), 0);
    EXPECT_EQ(s.rowsLeft, 0);
    EXPECT_EQ(s.positiveDefinite, 1);
    EXPECT_NEAR(s.logDeterminant, r.logDeterminant, 1e-10 * std::fabs(r.logDeterminant) + 1e-10);
    const Vec inverse = pack(r.inverse, n);
    for (std::size_t e = 0; e < A.size(); ++e)
      EXPECT_NEAR(-A[e], inverse[e], 1e-10 * std::fabs(inverse[e]) + 1e-12) << "n " << n;
    for (int32_t code : status) EXPECT_EQ(code, 0);

    Vec B = pack(r.A, n), backup(B.size());
    // Starts from 0 on purpose: sweepAllOrRestore has to set the statuses to 1 itself, or nothing
    // would be swept.
    Status again(std::size_t(n), 0);
    ASSERT_EQ(sweepAllOrRestore(n, B, again, work, scale, backup, 1e-8, s), 1);
    for (std::size_t e = 0; e < B.size(); ++e) EXPECT_NEAR(-B[e], inverse[e], 1e-10);
  }
}

TEST(Sweep, NothingToSweepLeavesTheMatrix) {
  Vec A = {4, 1, 3}, work(2), scale(2);
  const Vec before = A;
  Status status = {0, 2};
  SweepSummary s;
  // A value other than the default shows that the summary is written even when no row is swept.
  s.logDeterminant = 7;
  ASSERT_EQ(sweepAll(2, A, status, work, scale, 1, 1e-5, s), 0);
  EXPECT_EQ(s.rowsLeft, -1);
  EXPECT_EQ(s.logDeterminant, 0.0);
  EXPECT_EQ(s.minimumRatio, 1.0);
  EXPECT_EQ(s.positiveDefinite, 1);
  EXPECT_EQ(A, before);

  Vec none;
  Status noStatus;
  // Empty arrays count as present when n is 0, so this returns 0 and not 2.
  ASSERT_EQ(sweepAll(0, none, noStatus, none, none, 1, 1e-5, s), 0);
  EXPECT_EQ(s.rowsLeft, -1);

  // a missing array
  s.rowsLeft = 0;
  EXPECT_EQ(sweepAll(2, A, noStatus, work, scale, 1, 1e-5, s), 2);
  EXPECT_EQ(s.rowsLeft, 1);
  EXPECT_EQ(A, before);
}

TEST(Sweep, SelectionTiesToleranceAndRefusal) {
  double value = 0;
  {  // equal selection values: the later row, with and without a target
    // Both candidates have c = 1 and diagonal 2, so with target row 2 each scores 1 * 1 / 2 = 0.5,
    // and without a target 2 / 2 = 1.
    const Vec A = {2, 0, 2, 1, 1, 5};
    Status status = {1, 1, 2};
    const Vec scale = {2, 2, 0};
    EXPECT_EQ(selectPivot(3, A, status, scale, 2, 1e-5, value), 1);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(selectPivot(3, A, status, scale, -1, 1e-5, value), 1);
    EXPECT_EQ(value, 1.0);
    // a forced row comes first, without tests
    Status forced = {1, 1, -1};
    // Row 2 needs a scale other than 0 here, because a zero scale keeps even a forced row out.
    const Vec scaled = {2, 2, 5};
    EXPECT_EQ(selectPivot(3, A, forced, scaled, -1, 1e-5, value), 2);
    EXPECT_EQ(value, 1.0);
  }
  {  // a tolerance ratio of exactly tol is eligible, one just below is not
    const Vec A = {0.25};
    const Vec scale = {1.0};
    Status status = {1};
    EXPECT_EQ(selectPivot(1, A, status, scale, -1, 0.25, value), 0);
    // nextafter gives the smallest double above 0.25, so the ratio misses the tolerance by one
    // step.
    EXPECT_EQ(selectPivot(1, A, status, scale, -1, std::nextafter(0.25, 1.0), value), -1);
    EXPECT_EQ(status[0], 1);
  }
  {  // row 1 would push the swept row 0 past 1/tol: marked 3 while row 2 is
     // chosen; alone, it is refused and put back to 1
    const Vec A = {-1, 0.5, 0.01, 0, 0, 0.5};
    const Vec scale = {1, 0.01, 1};
    Status status = {0, 1, 1};
    EXPECT_EQ(selectPivot(3, A, status, scale, -1, 0.1, value), 2);
    EXPECT_EQ(status[1], 3);
    Status alone = {0, 1, 0};
    EXPECT_EQ(selectPivot(3, A, alone, scale, -1, 0.1, value), -1);
    EXPECT_EQ(alone[1], 1);
  }
}

// The matrix is a sum of nine outer products of random vectors of length 5, which makes it
// positive definite for practical purposes. The check needs no particular random values, only that
// each reverse sweep undoes its forward one.
TEST(Sweep, ForwardThenReverseRestores) {
  std::mt19937 gen(7);
  std::normal_distribution<double> z;
  const int n = 5;
  Vec full(std::size_t(n * n), 0.0);
  for (int t = 0; t < 9; ++t) {
    Vec x(static_cast<std::size_t>(n));
    for (double& v : x) v = z(gen);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) full[std::size_t(i * n + j)] += x[std::size_t(i)] * x[std::size_t(j)];
  }
  const Vec original = pack(full, n);
  Vec A = original, work(static_cast<std::size_t>(n)), scale(static_cast<std::size_t>(n));
  // sweepPivot does not fill scale, so the test takes it from the diagonal before the first sweep.
  for (int i = 0; i < n; ++i) scale[std::size_t(i)] = A[std::size_t(packedIndex(i, i))];
  Status status(std::size_t(n), 0);
  for (int k : {1, 3}) {
    status[std::size_t(k)] = 1;
    sweepPivot(n, A, status, work, scale, k, 1e-8);
    EXPECT_EQ(status[std::size_t(k)], 0);
  }
  for (int k : {3, 1}) {
    status[std::size_t(k)] = -1;
    sweepPivot(n, A, status, work, scale, k, 1e-8);
    EXPECT_EQ(status[std::size_t(k)], 0);
  }
  for (std::size_t e = 0; e < A.size(); ++e)
    EXPECT_NEAR(A[e], original[e], 1e-12 * std::fabs(original[e]) + 1e-12);
}

TEST(Sweep, SingularAndIndefiniteMatrices) {
  {  // the third row is the sum of the first two
    // Ties go to the later row, so row 2 is swept first (pivot 6), then row 1 (pivot 0.5). Row 0
    // drops to 0 and the guard sets it to 0.5 * 1e-5 * 2 = 1e-5; its ratio 5e-6 is below tol,
    // which leaves one row.
    const Vec full = {2, 1, 3, 1, 2, 3, 3, 3, 6};
    Vec A = pack(full, 3), work(3), scale(3), backup(6);
    const Vec before = A;
    Status status(3, 0);
    SweepSummary s;
    EXPECT_EQ(sweepAllOrRestore(3, A, status, work, scale, backup, 1e-5, s), 0);
    EXPECT_EQ(s.rowsLeft, 1);
    EXPECT_EQ(s.logDeterminant, -40.0);
    for (std::size_t e = 0; e < A.size(); ++e)
      EXPECT_EQ(std::bit_cast<uint64_t>(A[e]), std::bit_cast<uint64_t>(before[e]));
  }
  {  // a negative diagonal passes the ratio test in magnitude without a target
    // The scale is copied from the diagonal, so row 0 has ratio -2 / -2 = 1 and is swept. Its
    // pivot clears positiveDefinite although no row is left, and A(0,0) becomes -1 / -2 = 0.5.
    Vec A = {-2, 0, 3}, work(2), scale(2);
    Status status = {1, 1};
    SweepSummary s;
    ASSERT_EQ(sweepAll(2, A, status, work, scale, 1, 1e-5, s), 0);
    EXPECT_EQ(s.rowsLeft, 0);
    EXPECT_EQ(s.positiveDefinite, 0);
    EXPECT_EQ(s.logDeterminant, -40.0);
    EXPECT_EQ(A[0], 0.5);
  }
}

TEST(Sweep, KernelsAgainstFullMatrices) {
  const int n = 3;
  const Vec S = {4, 1, 3, -2, 0.5, 5};  // packed
  const Vec B = {2, -1, 6, 0.25, 1, 3};
  // Reads a packed matrix as if it were full, so the reference loops can run over all index pairs.
  auto full = [&](const Vec& p, int i, int j) { return p[std::size_t(packedIndex(i, j))]; };
  const Vec x = {1, -2, 0.5}, y = {3, 1, -1};
  double quad = 0, bilinear = 0, trace = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      quad += x[std::size_t(i)] * full(S, i, j) * x[std::size_t(j)];
      bilinear += x[std::size_t(i)] * full(S, i, j) * y[std::size_t(j)];
      trace += full(S, i, j) * full(B, j, i);
    }
  EXPECT_NEAR(quadraticForm(x, S, n), quad, 1e-12);
  EXPECT_NEAR(packedBilinearForm(S, x, y, n), bilinear, 1e-12);
  EXPECT_NEAR(packedTraceProduct(S, B, n), trace, 1e-12);
  EXPECT_EQ(dotProduct(x, y, n), 3 - 2 - 0.5);
  EXPECT_EQ(matrixTrace(Vec{1, 9, 9, 2}, 2), 3.0);

  Vec work(9), out(6);
  packedProduct(S, B, n, work, out);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      double sab = 0;
      for (int s = 0; s < n; ++s)
        for (int t = 0; t < n; ++t) sab += full(S, i, s) * full(B, s, t) * full(S, t, j);
      EXPECT_NEAR(full(out, i, j), sab, 1e-12);
    }

  const Vec M = {1, 2, 3, -1, 0, 4};  // two blocks
  Vec product(6);
  packedTimesMatrix(S, M, n, 2, product);
  for (int b = 0; b < 2; ++b)
    for (int i = 0; i < n; ++i) {
      double s = 0;
      for (int t = 0; t < n; ++t) s += full(S, i, t) * M[std::size_t(b * n + t)];
      EXPECT_NEAR(product[std::size_t(b * n + i)], s, 1e-12);
    }

  const Vec X = {1, 2, 3, 4, -1, 0, 2, 1};  // p = 2 rows of m = 4
  const Vec w = {0.5, 1, 2, 0};
  // The filler 99 would show up in the results if out were added to and not overwritten.
  Vec cross(6, 99.0);
  weightedCrossProducts(X, w, 4, 2, cross);
  const Vec expected = {3.5, 0.5 + 2 + 6, 0.5 + 4 + 18, -0.5 + 0 + 4, -0.5 + 0 + 12, 0.5 + 0 + 8};
  for (std::size_t e = 0; e < 6; ++e) EXPECT_EQ(cross[e], expected[e]) << e;
  Vec single(1, 99.0);
  // Without columns only the sum of the weights remains.
  weightedCrossProducts(Vec{}, w, 4, 0, single);
  EXPECT_EQ(single[0], 3.5);
}

}  // namespace
}  // namespace tabulon
