// mndf.cpp: correlated-density factor at a grid point.
#include "model/mndf.h"

#include <cmath>
#include <limits>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {

namespace {

constexpr int32_t kMaxDims = 13;  // 13 * 14 / 2 = 91 packed entries of 100

double density_ratio(std::span<const int32_t> k, int32_t D) {
  constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
  if (D < 0 || D > kMaxDims || k.size() < std::size_t(D)) return NaN;
  double x[kMaxDims];
  for (int32_t d = 0; d < D; ++d) {
    const int32_t q = k[std::size_t(d)];
    if (q < 1 || q > int32_t(QUADGR.QNODE.size())) return NaN;
    x[d] = QUADGR.QNODE[std::size_t(q - 1)];
  }
  // Q = x' R^-1 x as the trace of R^-1 (x x'): the diagonal entry d of the
  // product is the sum over m of R^-1(d, m) x_m x_d.
  const auto& inv = CORCOM.inverse;
  double Q = 0.0;
  for (int32_t d = 1; d <= D; ++d) {
    double P = 0.0;
    for (int32_t m = 1; m <= D; ++m) {
      const int32_t i = d >= m ? d : m, j = d >= m ? m : d;
      P += inv[std::size_t(i * (i - 1) / 2 + j - 1)] * (x[m - 1] * x[d - 1]);
    }
    Q += P;
  }
  double xx = 0.0;
  for (int32_t d = 0; d < D; ++d) xx += x[d] * x[d];
  const double F = Q - xx;
  return std::exp(-0.5 * F) / std::sqrt(CORCOM.determinant);
}

}  // namespace

double MNDF(std::span<const int32_t> k) { return density_ratio(k, FACINF.FACTORS); }

double MNDFML(std::span<const int32_t> k) { return density_ratio(k, MLRCOM.MLSIZE1); }

}  // namespace pellam
