// qmultiiter.cpp: linear point numbers and node-number vectors of the grid.
#include "model/qmultiiter.h"

#include <algorithm>
#include <limits>

#include "core/option_blocks.h"

namespace pellam {

namespace {

int32_t nodes() { return std::max(RUNOPT.NQUAD, int32_t(1)); }

// Node-number vector of N over DIMS dimensions into K. The remainders are
// taken of n - 1 with a non-negative modulus, so that every entry lies in
// 1 .. Q also for a number outside 1 .. Q^L; inside that range this is the
// digit expansion k_d = ((n - 1) div Q^(L - d)) mod Q + 1.
void to_vector(int32_t n, int32_t dims, std::span<int32_t> k) {
  const int32_t Q = nodes();
  const int32_t L = std::min<int32_t>(dims, int32_t(k.size()));
  int64_t r = int64_t(n) - 1;
  for (int32_t d = L; d >= 1; --d) {
    int64_t m = r % Q;
    if (m < 0) m += Q;
    k[std::size_t(d - 1)] = int32_t(m) + 1;
    r = (r - m) / Q;
  }
}

int32_t to_number(std::span<const int32_t> k, int32_t dims) {
  const int32_t Q = nodes();
  const int32_t L = std::min<int32_t>(dims, int32_t(k.size()));
  if (L < 1) return 1;
  int32_t s = 0;
  for (int32_t d = 1; d <= L - 1; ++d) s = (s + k[std::size_t(d - 1)] - 1) * Q;
  return s + k[std::size_t(L - 1)];
}

}  // namespace

void QMULTIITER(int32_t n, std::span<int32_t> k) { to_vector(n, FACINF.FACTORS, k); }

int32_t IQMULTIITER(std::span<const int32_t> k) { return to_number(k, FACINF.FACTORS); }

void QMLMULTIITER(int32_t n, std::span<int32_t> k) { to_vector(n, MLRCOM.MLSIZE1 + 1, k); }

int32_t IMLMULTIITER(std::span<const int32_t> k) { return to_number(k, MLRCOM.MLSIZE1 + 1); }

void GENAQX(std::span<double> x, std::span<const int32_t> k, std::span<const double> mu,
            std::span<const double> L) {
  const int32_t D = FACINF.FACTORS;
  for (int32_t i = 1; i <= D; ++i) {
    double s = 0.0;
    for (int32_t h = 1; h <= i; ++h) {
      const int32_t q = k[std::size_t(h - 1)];
      const double node = q >= 1 && q <= int32_t(QUADGR.QNODE.size())
                              ? QUADGR.QNODE[std::size_t(q - 1)]
                              : std::numeric_limits<double>::quiet_NaN();
      s += L[std::size_t(h - 1) * std::size_t(D) + std::size_t(i - 1)] * node;
    }
    x[std::size_t(i - 1)] = mu[std::size_t(i - 1)] + s;
  }
}

}  // namespace pellam
