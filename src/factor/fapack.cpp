/*
 * Supports factor analysis with sums of squares, a test for the number of factors, score
 * coefficients, and sorting and printing of loadings. The routines share no state: results and
 * most work space are arrays the caller supplies, and listings go out through rt::write. Packed
 * symmetric matrices are reached through one index helper, so loops may name an element from
 * either triangle. The score coefficients come from inverting a copy of the correlations and
 * passing it to the packed product, while the display order is computed separately and handed to
 * the printing routine.
 */
#include "factor/fapack.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "factor/facout.h"

#include "core/units.h"
#include "numerics/eigsym.h"
#include "numerics/invsym.h"
#include "runtime/rt.h"

namespace pellam {

namespace {
// Swapping puts the larger index first, so (1,2) and (2,1) both give 2*3/2 + 1 = 4. The 64-bit
// arithmetic keeps i*(i+1) from overflowing.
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

// One pass adds each squared loading to its variable's communality and to its factor's sum, so VP
// and COMM both add up to TOTAL.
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

void EFAMAP(std::span<const double> R, int32_t N, std::span<double> PART,
            std::span<double> LOAD, std::span<double> EIG, std::span<double> CRIT,
            std::span<double> FV1, std::span<double> FV2, int32_t& NFAC) {
  constexpr int U = UNIT_LISTING;
  const std::size_t NP = std::size_t(N) * std::size_t(N + 1) / 2;
  // Stays -1 on both early returns, and also tells the criterion loop that no minimum has been
  // chosen yet.
  NFAC = -1;
  if (N < 2) return;
  rt::write(U, "('<EFAMAP>')");
  std::copy_n(R.begin(), NP, PART.begin());
  int32_t ierr = 0;
  EIGSYM(N, N, int32_t(NP), PART, EIG, 1, LOAD, FV1, FV2, ierr);
  if (ierr != 0) return;
  rt::write(U, "('<EFAMAP> EIGEN VALUE')");
  rt::write(U, "(1X,6G13.6)", {std::span<const double>(EIG.first(std::size_t(N)))});
  for (int64_t k = 0; k < N; ++k) {
    // A slightly negative eigenvalue from rounding counts as 0, which keeps the square root real
    // and turns that component into a zero column.
    const double s = std::sqrt(std::max(EIG[std::size_t(k)], 0.0));
    for (int64_t i = 0; i < N; ++i) LOAD[std::size_t(k * N + i)] *= s;
  }
  // PART went through the eigen-analysis, so the partialling has to start again from R.
  std::copy_n(R.begin(), NP, PART.begin());
  const double denom = double(N) * double(N - 1);
  // The removals accumulate in PART: pass m subtracts only component m, the earlier ones being
  // gone already. Pass 0 therefore measures R itself.
  for (int32_t m = 0; m < N; ++m) {
    if (m > 0) {
      // Remove component m from the partial covariances.
      const std::size_t c = std::size_t(m - 1) * std::size_t(N);
      for (int64_t i = 0; i < N; ++i)
        for (int64_t j = 0; j <= i; ++j)
          PART[pk0(i, j)] -= LOAD[c + std::size_t(i)] * LOAD[c + std::size_t(j)];
    }
    rt::write(U, "('PARTCOV')");
    double ss = 0.0;
    for (int64_t i = 0; i < N; ++i)
      for (int64_t j = 0; j <= i; ++j) {
        const double d = PART[pk0(i, i)] * PART[pk0(j, j)];
        // A variable whose partial variance has dropped to zero or below gets correlation 0
        // instead of a division by zero or the root of a negative number.
        const double r = d > 0.0 ? PART[pk0(i, j)] / std::sqrt(d) : 0.0;
        ss += (i == j ? 1.0 : 2.0) * r * r;
      }
    // Subtracting N takes out the unit diagonal, leaving the mean squared off-diagonal
    // correlation. For N = 3 with all partial correlations 0.5, ss = 3 + 6*0.25 = 4.5 and the
    // criterion is 1.5/6 = 0.25.
    CRIT[std::size_t(m)] = (ss - N) / denom;
    rt::write(U, "('<FACSUB> FM')");
    rt::write(U, "(1X,I5,F12.6)", {m, CRIT[std::size_t(m)]});
    // The strict comparison keeps the smaller m on ties.
    if (NFAC < 0 || CRIT[std::size_t(m)] < CRIT[std::size_t(NFAC)]) NFAC = m;
  }
  rt::write(U, "(' MINIMUM = ',F8.3)", {CRIT[std::size_t(NFAC)]});
  rt::write(U, "(' # FAC =',I4)", {NFAC});
}

void FASCOR(std::span<const double> R, std::span<const double> LOAD, int32_t N, int32_t F,
            std::span<double> COEF, std::span<double> A, std::span<double> STAT,
            std::span<double> OUT, std::span<double> WK) {
  const std::size_t NP = std::size_t(N) * std::size_t(N + 1) / 2;
  std::copy_n(R.begin(), NP, A.begin());
  // Each variable enters the sweep marked 1; those pivoted come back as 0, which the loop below
  // tests.
  std::fill_n(STAT.begin(), N, 1.0);
  DPVTLM(N, A, STAT, OUT, WK, 0.0f);
  // The sweep leaves minus the inverse of the pivoted block.
  for (std::size_t k = 0; k < NP; ++k) A[k] = -A[k];
  for (int64_t i = 0; i < N; ++i) {
    if (STAT[std::size_t(i)] == 0.0) continue;
    // Clears row and column i together, since both share the same packed elements, so this
    // variable gets zero coefficients and adds nothing to the others.
    for (int64_t j = 0; j < N; ++j) A[pk0(i, j)] = 0.0;
  }
  PRDMSF(A, LOAD, COEF, N, F);
}

void FASORT(std::span<const double> A, int32_t N, int32_t F, int32_t MODE,
            std::span<int32_t> ORDER) {
  for (int32_t i = 0; i < N; ++i) ORDER[std::size_t(i)] = i + 1;
  if (MODE != 1 && MODE != 2) return;
  std::vector<double> key(std::size_t(std::max(N, 0)));
  for (int64_t i = 0; i < N; ++i) {
    double k = 0.0;
    // MODE 1 stops after the first column, and the min keeps it from reading a column when F is 0.
    for (int64_t f = 0; f < (MODE == 1 ? std::min<int64_t>(F, 1) : F); ++f)
      k += std::fabs(A[std::size_t(f * N + i)]);
    key[std::size_t(i)] = k;
  }
  auto by = [&](const std::vector<double>& v) {
    // Descending, ties in variable order.
    return [&v](int32_t a, int32_t b) {
      const double x = v[std::size_t(a - 1)], y = v[std::size_t(b - 1)];
      // The tie on variable number makes the order fully determined, although std::sort is not
      // stable.
      return x > y || (x == y && a < b);
    };
  };
  std::sort(ORDER.begin(), ORDER.begin() + N, by(key));
  // The second pass reads column 2 of A, which needs at least two factors.
  if (F < 2) return;
  for (int32_t i = 0; i + 1 < N; ++i) {
    // With N = 4 the threshold is 0.25: sorted keys 0.9, 0.8, 0.3, 0.2 first exceed it between 0.8
    // and 0.3, so the last two variables are sorted again by factor 2. Later gaps are ignored.
    if (key[std::size_t(ORDER[std::size_t(i)] - 1)] - key[std::size_t(ORDER[std::size_t(i + 1)] - 1)] >
        1.0 / N) {
      std::vector<double> second(static_cast<std::size_t>(N));
      for (int64_t v = 0; v < N; ++v) second[std::size_t(v)] = std::fabs(A[std::size_t(N + v)]);
      std::sort(ORDER.begin() + i + 1, ORDER.begin() + N, by(second));
      break;
    }
  }
}

void FAPRNT(std::span<const double> A, int32_t N, int32_t F, std::span<const int32_t> ORDER,
            std::span<const char> LABELS, std::span<const int32_t> ITEMNO, int32_t UNIT) {
  std::vector<int32_t> nums;
  std::vector<double> row;
  // Eight factors give two blocks, 1 to 6 and 7 to 8, each listing all N variables.
  for (int32_t first = 1; first <= F; first += 6) {
    const int32_t last = std::min(F, first + 5);
    nums.clear();
    for (int32_t k = first; k <= last; ++k) nums.push_back(k);
    rt::write(UNIT, "(6(2X,'FACTOR',I2))", {std::span<const int32_t>(nums)});
    for (int32_t r = 0; r < N; ++r) {
      // ORDER holds 1-based variable numbers, hence the i - 1 when indexing A.
      const int32_t i = ORDER[std::size_t(r)];
      row.clear();
      for (int32_t k = first; k <= last; ++k)
        row.push_back(A[std::size_t(k - 1) * std::size_t(N) + std::size_t(i - 1)]);
      rt::write(UNIT, "(10X,A8,6(2X,F10.3))",
                {factor_label(LABELS, ITEMNO, i), std::span<const double>(row)});
    }
  }
}

void PRDMSF(std::span<const double> A, std::span<const double> P, std::span<double> Q,
            int32_t N, int32_t F) {
  // Q is cleared before P and A are read, so it must not share storage with either.
  std::fill_n(Q.begin(), std::size_t(N) * std::size_t(F), 0.0);
  for (int64_t k = 0; k < F; ++k)
    for (int64_t j = 0; j < N; ++j) {
      const double p = P[std::size_t(k * N + j)];
      if (p == 0.0) continue;
      for (int64_t i = 0; i < N; ++i) Q[std::size_t(k * N + i)] += A[pk0(i, j)] * p;
    }
}

}  // namespace pellam
