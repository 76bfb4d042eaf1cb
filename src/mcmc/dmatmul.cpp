// dmatmul.cpp: matrix and random-vector routines of the Gibbs samplers.
#include "mcmc/dmatmul.h"

#include <array>
#include <vector>

#include "data/fmrg.h"
#include "numerics/cholesky.h"
#include "numerics/invsym.h"
#include "runtime/rt.h"

namespace pellam {

// The mode fixes the shape of the result and the inner length, the counts are checked, and only
// then is OUT written. INFO is therefore settled before the first element changes.
void DMATMUL(std::span<double> OUT, std::span<const double> A, std::span<const double> B,
             int32_t NRO, int32_t, int32_t NRA, int32_t NCA, int32_t NRB, int32_t NCB,
             int32_t MODE, int32_t& INFO) {
  INFO = 0;
  const std::size_t ldo = std::size_t(NRO), lda = std::size_t(NRA), ldb = std::size_t(NRB);
  int32_t rows = 0, cols = 0, inner = 0;
  if (MODE == 2) {
    INFO = NRA == NRB ? 0 : 1;
    rows = NCA, cols = NCB, inner = NRA;
  } else if (MODE == 3) {
    INFO = NCA == NCB ? 0 : 1;
    rows = NRA, cols = NRB, inner = NCA;
  } else {
    INFO = NCA == NRB ? 0 : 1;
    rows = NRA, cols = NCB, inner = NCA;
  }
  if (INFO != 0) {
    // The text begins with a blank of its own, and write_list puts another before it, so the
    // printed line starts with two.
    rt::write_list(rt::CONSOLE, {" MATRIX DIMENSION NOT MATCH.  CANNOT DO MULTPILICATION"});
    return;
  }
  // Each element is summed over the inner index from its first value on.
  if (MODE == 2) {
    // Both operands are read down a column here, so two plain pointers with step 1 are enough; the
    // other modes step through A by its leading dimension.
    for (int32_t j = 0; j < cols; ++j)
      for (int32_t i = 0; i < rows; ++i) {
        const double* a = A.data() + std::size_t(i) * lda;
        const double* b = B.data() + std::size_t(j) * ldb;
        double s = 0.0;
        for (int32_t k = 0; k < inner; ++k) s += a[k] * b[k];
        OUT[std::size_t(j) * ldo + std::size_t(i)] = s;
      }
  } else if (MODE == 3) {
    // Element (i, j) is row i of A times row j of B, so both are read across their columns. With a
    // single-row A, as in RNMVN, this gives (B a)' for the row a'.
    for (int32_t j = 0; j < cols; ++j)
      for (int32_t i = 0; i < rows; ++i) {
        double s = 0.0;
        for (int32_t k = 0; k < inner; ++k)
          s += A[std::size_t(k) * lda + std::size_t(i)] * B[std::size_t(k) * ldb + std::size_t(j)];
        OUT[std::size_t(j) * ldo + std::size_t(i)] = s;
      }
  } else {
    for (int32_t j = 0; j < cols; ++j)
      for (int32_t i = 0; i < rows; ++i) {
        const double* b = B.data() + std::size_t(j) * ldb;
        double s = 0.0;
        for (int32_t k = 0; k < inner; ++k) s += A[std::size_t(k) * lda + std::size_t(i)] * b[k];
        OUT[std::size_t(j) * ldo + std::size_t(i)] = s;
      }
  }
}

void DMATSUM(std::span<double> OUT, std::span<const double> A, std::span<const double> B,
             int32_t NRO, int32_t NCO, int32_t NRA, int32_t NCA, int32_t NRB, int32_t NCB,
             int32_t MODE, int32_t& INFO) {
  const bool t = MODE == 2;
  // For the transposed sum the counts of B are compared crosswise: a 2 x 3 A needs a 3 x 2 B.
  const bool ok = t ? (NRO == NRA && NRA == NCB && NCO == NCA && NCA == NRB)
                    : (NRO == NRA && NRA == NRB && NCO == NCA && NCA == NCB);
  INFO = ok ? 0 : 1;
  if (!ok) return;
  for (int32_t j = 0; j < NCO; ++j)
    for (int32_t i = 0; i < NRO; ++i) {
      const double b = t ? B[std::size_t(i) * std::size_t(NRB) + std::size_t(j)]
                         : B[std::size_t(j) * std::size_t(NRB) + std::size_t(i)];
      // Each element of A is read just before the same place in OUT is written, which is why OUT
      // may be A. With MODE 2 it may not be B, whose element (j, i) could already be overwritten.
      OUT[std::size_t(j) * std::size_t(NRO) + std::size_t(i)] =
          A[std::size_t(j) * std::size_t(NRA) + std::size_t(i)] + b;
    }
}

void MATASGN(std::span<int32_t> OUT, std::span<const int32_t> A, int32_t NRO, int32_t NCO,
             int32_t NRA, int32_t NCA, int32_t MODE) {
  // A transposed copy needs OUT to have as many rows as A has columns, and the reverse.
  const bool t = MODE == 2;
  const bool ok = t ? (NRO == NCA && NCO == NRA) : (NRO == NRA && NCO == NCA);
  if (!ok) {
    rt::write_list(rt::CONSOLE, {"MATRIX DIMENTION NOT MATCH"});
    return;
  }
  for (int32_t j = 0; j < NCO; ++j)
    for (int32_t i = 0; i < NRO; ++i)
      OUT[std::size_t(j) * std::size_t(NRO) + std::size_t(i)] =
          t ? A[std::size_t(i) * std::size_t(NRA) + std::size_t(j)]
            : A[std::size_t(j) * std::size_t(NRA) + std::size_t(i)];
}

void JSYMINV(std::span<const double> A, int32_t N, std::span<double> AINV, std::span<double> P,
             std::span<double> W1, std::span<double> W2, int32_t& IER, double& DET) {
  const std::size_t n = std::size_t(N);
  std::size_t next = 0;
  // Packs the lower triangle row by row. For N = 3 the offsets read from A are 0, 1, 4, 2, 5, 8.
  // The part of A above the diagonal is never read.
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j <= i; ++j) P[next++] = A[j * n + i];
  // The pivot list is an integer vector of N; W1 stands for it in the
  // caller's scratch, and the list itself is kept on the stack.
  (void)W1;
  // The heap is used only for an order above 64; up to that the list fits in the array.
  constexpr std::size_t ROOM = 64;
  std::array<int32_t, ROOM> ipiv{};
  std::vector<int32_t> big;
  std::span<int32_t> ip(ipiv.data(), std::min(n, ROOM));
  if (n > ROOM) {
    big.resize(n);
    ip = big;
  }
  double logdet = 0.0;
  // W2 serves as two work vectors, its first n and its next n elements, so it must hold 2n
  // doubles. The inverse comes back in P, packed as before.
  INVSYM(N, P.first(n * (n + 1) / 2), ip, W2.first(n), W2.subspan(n, n), 0.0f, 0, "INV", logdet,
         DET, IER);
  // Unpacks from the last element to the first, putting packed row i into column i of AINV, down
  // to the diagonal.
  next = n * (n + 1) / 2;
  for (std::size_t i = n; i >= 1; --i)
    for (std::size_t j = i; j >= 1; --j) AINV[(i - 1) * n + (j - 1)] = P[--next];
  // Copying one triangle onto the other makes the inverse symmetric to the last bit.
  for (std::size_t i = 1; i < n; ++i)
    for (std::size_t j = 0; j < i; ++j) AINV[j * n + i] = AINV[i * n + j];
}

void JSYMINV0(std::span<const double> A, std::span<double> AINV, int32_t N,
              std::span<double> WORK) {
  const std::size_t n = std::size_t(N);
  int32_t ier = 0;
  double det = 0.0;
  // WORK is split into W1 (n), W2 (2n) and the packed matrix. For N = 3 that is 3 + 6 + 6 = 15
  // doubles.
  JSYMINV(A, N, AINV, WORK.subspan(3 * n), WORK.first(n), WORK.subspan(n, 2 * n), ier, det);
}

void RNMVN(std::span<const double> L, int32_t M, int32_t P, std::span<double> OUT,
           std::span<double> WORK) {
  const std::size_t m = std::size_t(M), p = std::size_t(P);
  // Draw k uses the normals k * P to k * P + P - 1, so the rows take consecutive stretches of the
  // random stream.
  RANDN(M * P, WORK);
  // The result row sits behind the M * P normals, so DMATMUL never writes over normals that later
  // rows still need.
  std::span<double> y = WORK.subspan(m * p, p);
  for (std::size_t k = 0; k < m; ++k) {
    int32_t info = 0;
    // Mode 3 on the row z' and L gives z'L' = (L z)', whose covariance is L L'.
    DMATMUL(y, WORK.subspan(k * p, p), L, 1, P, 1, P, P, P, 3, info);
    for (std::size_t j = 0; j < p; ++j) OUT[j * m + k] = y[j];
  }
}

void cholesky_lower(std::span<const double> A, int32_t N, std::span<double> L) {
  // 528 is the packed size for N = 32, the largest order handled with the two stack arrays.
  constexpr std::size_t ROOM = 32 * 33 / 2;
  const std::size_t n = std::size_t(N), n2 = n * (n + 1) / 2;
  if (n2 > ROOM) {
    int32_t nullty = 0, fault = 0;
    CHOLESKY(A, N, L, nullty, fault);
    return;
  }
  std::array<double, ROOM> packed{}, factor{};
  int32_t nullty = 0, fault = 0;
  // The matrix is packed, factored in packed form and expanded again to a full L; the status
  // values stay local.
  LOWERTRI(A, N, std::span<double>(packed.data(), n2));
  CHOLESKYVEC(std::span<const double>(packed.data(), n2), N, std::span<double>(factor.data(), n2),
              nullty, fault);
  LOWERMATRIX(std::span<const double>(factor.data(), n2), N, L);
}

}  // namespace pellam
