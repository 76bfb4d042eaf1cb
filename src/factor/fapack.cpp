#include "factor/fapack.h"

#include <algorithm>

namespace pellam {

namespace {
inline std::size_t pk0(int64_t i, int64_t j) {  // 0-based (i, j) of a packed matrix
  if (i < j) std::swap(i, j);
  return std::size_t(i * (i + 1) / 2 + j);
}
}  // namespace

double MSSQ(std::span<const double> A, int32_t N) {
  double s = 0.0;
  for (int64_t i = 0; i < N; ++i)
    for (int64_t j = 0; j <= i; ++j) {
      const double a = A[pk0(i, j)];
      s += (i == j ? 1.0 : 2.0) * a * a;
    }
  return s;
}

double FMSSQ(std::span<const double> A, int32_t N) {
  double s = 0.0;
  for (std::size_t k = 0; k < std::size_t(N) * std::size_t(N); ++k) s += A[k] * A[k];
  return s;
}

void FACOME(std::span<const double> A, int32_t N, int32_t F, std::span<double> COMM,
            double& TOTAL, std::span<double> VP, std::span<double> PROP, std::span<double> CUM) {
  TOTAL = 0.0;
  std::fill_n(VP.begin(), F, 0.0);
  for (int64_t i = 0; i < N; ++i) {
    double c = 0.0;
    for (int64_t k = 0; k < F; ++k) {
      const double a = A[std::size_t(i * F + k)];
      c += a * a;
      VP[std::size_t(k)] += a * a;
    }
    COMM[std::size_t(i)] = c;
    TOTAL += c;
  }
  double run = 0.0;
  for (std::size_t k = 0; k < std::size_t(F); ++k) {
    PROP[k] = TOTAL > 0.0 ? VP[k] / TOTAL : 0.0;
    run += PROP[k];
    CUM[k] = run;
  }
}

void PRDMSF(std::span<const double> A, std::span<const double> P, std::span<double> Q,
            int32_t N, int32_t F) {
  std::fill_n(Q.begin(), std::size_t(N) * std::size_t(F), 0.0);
  for (int64_t k = 0; k < F; ++k)
    for (int64_t j = 0; j < N; ++j) {
      const double p = P[std::size_t(k * N + j)];
      if (p == 0.0) continue;
      for (int64_t i = 0; i < N; ++i) Q[std::size_t(k * N + i)] += A[pk0(i, j)] * p;
    }
}

}  // namespace pellam
