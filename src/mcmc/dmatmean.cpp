// dmatmean.cpp: chain summaries.
#include "mcmc/dmatmean.h"

#include <algorithm>
#include <cmath>

namespace pellam {

namespace {

// A run of n values, the k-th (0-based) at A[first + k * stride].
struct Run {
  // The view owns nothing; it is valid only as long as the caller's array.
  std::span<const double> A;
  std::size_t first, stride;
  int64_t n;
  double at(int64_t k) const { return A[first + std::size_t(k) * stride]; }
};

// An empty run gives 0 / 0, which is NaN, not 0.
double run_mean(const Run& r) {
  double s = 0.0;
  for (int64_t k = 0; k < r.n; ++k) s += r.at(k);
  return s / double(r.n);
}

// One pass collects the sum and the sum of squares. For 1, 2, 4 these are 7 and 21, so the
// variance is (21 - 49/3) / 2 = 7/3. A run of one value gives 0 / 0.
double run_sd(const Run& r) {
  double s = 0.0, ss = 0.0;
  for (int64_t k = 0; k < r.n; ++k) {
    s += r.at(k);
    ss += r.at(k) * r.at(k);
  }
  const double mean = s / double(r.n);
  // Rounding can leave the difference slightly negative for a nearly constant run, and the square
  // root would then be NaN; the clamp makes it 0.
  return std::sqrt(std::max(ss - double(r.n) * mean * mean, 0.0) / double(r.n - 1));
}

// False when the run has no two batches of at least one value.
bool run_mcse(const Run& r, int32_t NB, double& out) {
  // The test on NB comes first because an integer division by 0 is undefined. A run of 1005 values
  // with NB = 10 has L = 100, and its last 5 values are not used.
  const int64_t L = NB > 0 ? r.n / NB : 0;
  if (NB < 2 || L < 1) return false;
  double s = 0.0, ss = 0.0;
  for (int32_t b = 0; b < NB; ++b) {
    double m = 0.0;
    for (int64_t k = 0; k < L; ++k) m += r.at(int64_t(b) * L + k);
    m /= double(L);
    s += m;
    ss += m * m;
  }
  // For the batches (1, 2) and (3, 6) the means are 1.5 and 4.5, so s = 6, ss = 22.5 and the
  // result is sqrt(22.5 - 18) / sqrt(2) = 1.5.
  out = std::sqrt(std::max(ss - s * s / NB, 0.0) / double(NB - 1)) / std::sqrt(double(NB));
  return true;
}

// Turns a 1-based row and column into an offset: row 2, column 3 with LDA = 3 is 2 * 3 + 1 = 7.
// The factors are widened before the product so that it cannot overflow 32 bits.
std::size_t at2(int32_t LDA, int32_t r, int32_t c) {
  return std::size_t(c - 1) * std::size_t(LDA) + std::size_t(r - 1);
}

template <class F>
void over_runs(std::span<const double> A, int32_t LDA, int32_t R0, int32_t C0, int32_t NR,
               int32_t NC, bool per_row, F f) {
  // Neighbours in a row lie LDA apart and neighbours in a column lie 1 apart. The index l given to
  // f is 0-based and counts from the start of the sub-block, so OUT is filled from its first
  // element whatever R0 and C0 are.
  if (per_row)
    for (int32_t l = 0; l < NR; ++l) f(l, Run{A, at2(LDA, R0 + l, C0), std::size_t(LDA), NC});
  else
    for (int32_t l = 0; l < NC; ++l) f(l, Run{A, at2(LDA, R0, C0 + l), 1, NR});
}

std::size_t at3(int32_t N1, int32_t N2, int32_t i, int32_t j, int32_t k) {
  return (std::size_t(k - 1) * std::size_t(N2) + std::size_t(j - 1)) * std::size_t(N1) +
         std::size_t(i - 1);
}

// The runs along DIR, each with its place (u, v) among the other two indices.
template <class F>
void over_runs3(std::span<const double> A, int32_t N1, int32_t N2, int32_t I0, int32_t J0,
                int32_t K0, int32_t MI, int32_t MJ, int32_t MK, int32_t DIR, F f) {
  // One step along the first, second or third index moves by 1, N1 or N1 * N2 elements. For a 3 x
  // 1 x K array the third stride is 3.
  const std::size_t s1 = 1, s2 = std::size_t(N1), s3 = std::size_t(N1) * std::size_t(N2);
  // The pair given to f keeps the order of the indices that remain: (i, k) for DIR 2, (i, j) for
  // DIR 3 and (j, k) otherwise. The callers use it as row and column of OUT.
  if (DIR == 2) {
    for (int32_t k = 0; k < MK; ++k)
      for (int32_t i = 0; i < MI; ++i) f(i, k, Run{A, at3(N1, N2, I0 + i, J0, K0 + k), s2, MJ});
  } else if (DIR == 3) {
    for (int32_t j = 0; j < MJ; ++j)
      for (int32_t i = 0; i < MI; ++i) f(i, j, Run{A, at3(N1, N2, I0 + i, J0 + j, K0), s3, MK});
  } else {
    for (int32_t k = 0; k < MK; ++k)
      for (int32_t j = 0; j < MJ; ++j) f(j, k, Run{A, at3(N1, N2, I0, J0 + j, K0 + k), s1, MI});
  }
}

// Unlike at2 and at3, this takes 0-based positions, as over_runs3 hands them out.
std::size_t at_out(int32_t LDO, int32_t u, int32_t v) {
  return std::size_t(v) * std::size_t(LDO) + std::size_t(u);
}

}  // namespace

void DMATMEAN(std::span<const double> A, int32_t LDA, int32_t, int32_t R0, int32_t C0, int32_t NR,
              int32_t NC, std::span<double> OUT, int32_t DIR) {
  over_runs(A, LDA, R0, C0, NR, NC, DIR == 2,
            [&](int32_t l, const Run& r) { OUT[std::size_t(l)] = run_mean(r); });
}

void DMATSTD(std::span<const double> A, int32_t LDA, int32_t, int32_t R0, int32_t C0, int32_t NR,
             int32_t NC, std::span<double> OUT, int32_t DIR) {
  over_runs(A, LDA, R0, C0, NR, NC, DIR == 2,
            [&](int32_t l, const Run& r) { OUT[std::size_t(l)] = run_sd(r); });
}

void DMCSE(std::span<const double> A, int32_t LDA, int32_t, int32_t R0, int32_t C0, int32_t NR,
           int32_t NC, std::span<double> OUT, int32_t DIR, int32_t NB) {
  // The test is on DIR != 1 here but on DIR == 2 in DMATMEAN and DMATSTD, so a DIR of 0 runs along
  // rows here and down columns there.
  over_runs(A, LDA, R0, C0, NR, NC, DIR != 1, [&](int32_t l, const Run& r) {
    double v = 0.0;
    // The value passes through a local and is stored only on success, which is what keeps the old
    // OUT element for a run that is too short.
    if (run_mcse(r, NB, v)) OUT[std::size_t(l)] = v;
  });
}

void DMATMEA3(std::span<const double> A, int32_t N1, int32_t N2, int32_t, int32_t I0, int32_t J0,
              int32_t K0, int32_t MI, int32_t MJ, int32_t MK, std::span<double> OUT, int32_t LDO,
              int32_t DIR) {
  over_runs3(A, N1, N2, I0, J0, K0, MI, MJ, MK, DIR, [&](int32_t u, int32_t v, const Run& r) {
    OUT[at_out(LDO, u, v)] = run_mean(r);
  });
}

void DMATST3(std::span<const double> A, int32_t N1, int32_t N2, int32_t, int32_t I0, int32_t J0,
             int32_t K0, int32_t MI, int32_t MJ, int32_t MK, std::span<double> OUT, int32_t LDO,
             int32_t DIR) {
  over_runs3(A, N1, N2, I0, J0, K0, MI, MJ, MK, DIR, [&](int32_t u, int32_t v, const Run& r) {
    OUT[at_out(LDO, u, v)] = run_sd(r);
  });
}

void DMCSE3(std::span<const double> A, int32_t N1, int32_t N2, int32_t, int32_t I0, int32_t J0,
            int32_t K0, int32_t MI, int32_t MJ, int32_t MK, std::span<double> OUT, int32_t LDO,
            int32_t NB) {
  over_runs3(A, N1, N2, I0, J0, K0, MI, MJ, MK, 3, [&](int32_t u, int32_t v, const Run& r) {
    double m = 0.0;
    if (run_mcse(r, NB, m)) OUT[at_out(LDO, u, v)] = m;
  });
}

}  // namespace pellam
