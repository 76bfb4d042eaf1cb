/*
 * Runs the factor extraction and then the rotation out of a single work array W. Each stage
 * computes its size in words, two to a double, and stops with that size in COUNT if it exceeds
 * LIMIT; otherwise a Carver cuts the arrays in a fixed order. The loadings stay in place between
 * the stages while the rest of W is laid out anew.
 */
#include "factor/facsub.h"

#include <algorithm>

#include "core/option_blocks.h"
#include "factor/facalc.h"
#include "factor/facrot.h"

namespace pellam {

namespace {
// Hands out consecutive arrays of a double segment.
struct Carver {
  std::span<double> W;
  std::size_t at = 0;
  std::span<double> take(int64_t n) {
    std::span<double> s = W.subspan(at, std::size_t(n));
    // The position counts doubles, and the caller must have compared the total with LIMIT
    // beforehand.
    at += std::size_t(n);
    return s;
  }
};
}  // namespace

int64_t extraction_words(int64_t N, int32_t METHOD) {
  const int64_t load = METHOD == 5 ? 2 * N * N : N * N;
  // The terms follow the take() calls in FACSUB and must change with them. N = 3 with METHOD 2
  // gives 61 doubles, or 122 words.
  const int64_t doubles =
      2 * N + load + 3 * N + N * (N + 1) / 2 + 3 * N + N * N + N + (N + 1) * (N + 2) / 2;
  return 2 * doubles;
}

int64_t rotation_words(int64_t N, int64_t F, bool ROTONLY) {
  const int64_t first = ROTONLY ? 0 : 4 * N;  // words before the loadings
  const int64_t doubles =
      3 * N * F + N + std::max(N, F * (F + 1) / 2) + 9 * F * F + 4 * N * F + 2 * N;
  return first + 2 * doubles;
}

void FACSUB(int32_t N, std::span<const double> RCOR, std::span<char> LABELS, std::span<double> W,
            std::span<const int32_t> ITEMNO, bool NOSORT, bool PRINT, bool ROTONLY, int64_t LIMIT,
            int64_t& COUNT) {
  // Never lay out past the words really there.
  LIMIT = std::min<int64_t>(LIMIT, 2 * int64_t(W.size()));
  const int32_t factors = FACINF.FACTORS;
  struct Restore {
    int32_t f;
    // The destructor restores the factor count on every return path.
    ~Restore() { FACINF.FACTORS = f; }
  } restore{factors};

  if (!ROTONLY) {
    const int64_t E1 = extraction_words(N, FACINF.METHOD);  // E - 1
    if (E1 > LIMIT) {
      COUNT = E1;
      return;
    }
    Carver c{W};
    auto RS = c.take(N), CS = c.take(N);
    auto LOAD = c.take(FACINF.METHOD == 5 ? 2 * int64_t(N) * N : int64_t(N) * N);
    auto V1 = c.take(N), V2 = c.take(N), CE = c.take(N);
    auto WM = c.take(int64_t(N) * (N + 1) / 2);
    auto EIG = c.take(N), COMM = c.take(N), V3 = c.take(N);
    auto EV = c.take(int64_t(N) * N), SC = c.take(N);
    auto SAVED = c.take(int64_t(N + 1) * (N + 2) / 2);
    auto FREE = W.subspan(c.at);
    const int32_t errors = RUNOPT.ERRCODE;
    int64_t need = 0;
    FACALC(RCOR, RS, CS, LOAD, V1, V2, LABELS, CE, WM, EIG, COMM, V3, EV, SC, SAVED, FREE, PRINT,
           ITEMNO, LIMIT - E1, need);
    if (need > LIMIT - E1) {
      COUNT = need + E1;
      return;
    }
    // The loadings were not (fully) formed: nothing to rotate.
    if (RUNOPT.ERRCODE > errors) {
      COUNT = E1 + need;
      return;
    }
  } else if (COUNT > LIMIT) {
    return;
  }

  const int64_t F = FACINF.FACTORS;
  COUNT = rotation_words(N, F, ROTONLY);
  if (COUNT > LIMIT) return;
  // Skipping RS and CS, 2N doubles, puts LOAD exactly where the extraction left it.
  Carver c{W, ROTONLY ? 0 : std::size_t(2) * std::size_t(N)};
  const int64_t NF = int64_t(N) * F;
  auto LOAD = c.take(NF), A4 = c.take(NF), A5 = c.take(NF);
  auto VP = c.take(N), WV = c.take(std::max<int64_t>(N, F * (F + 1) / 2));
  std::array<std::span<double>, 9> Q{};
  for (auto& q : Q) q = c.take(F * F);
  std::array<std::span<double>, 4> P{};
  for (auto& p : P) p = c.take(NF);
  auto spare1 = c.take(N), spare2 = c.take(N);
  std::span<double> RS = ROTONLY ? spare1 : W.subspan(0, std::size_t(N));
  std::span<double> CS = ROTONLY ? spare2 : W.subspan(std::size_t(N), std::size_t(N));
  const int64_t missing =
      FACROT(RS, CS, LOAD, A4, A5, VP, WV, Q[0], Q[1], Q[2], Q[3], Q[4], Q[5], Q[6], Q[7], Q[8],
             P[0], P[1], P[2], P[3], LABELS, NOSORT, PRINT, ROTONLY, ITEMNO);
  // An array the dispatcher finds short (the label area): a shortfall.
  if (missing > 0) COUNT = std::max(COUNT + 2 * missing, LIMIT + 1);
}

}  // namespace pellam
