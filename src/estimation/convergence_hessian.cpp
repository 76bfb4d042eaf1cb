// convergence_hessian.cpp: exact Hessian-vector products for the curvature
// probe (see convergence_hessian.h).
#include "estimation/convergence_hessian.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <map>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "model/mndf.h"
#include "model/pfuncsc.h"
#include "model/qmultiiter.h"

namespace pellam {

namespace {

// Points in blocks of CHUNK, four vector registers of four doubles each,
// kept in registers while a row's entries pass. Each lane is rounded as
// the scalar operation would be (no fused multiply-add), so the kernels
// compiled for AVX2 and those for SSE2 give the same results bit for bit.
typedef double v4d __attribute__((vector_size(32)));
constexpr int64_t CHUNK = 16;
constexpr int R4 = int(CHUNK / 4);

// The steps of the differences: of the log-probabilities (rho) and of rho
// (the blocks), times max(1, |x|).
constexpr double STEP1 = 1.0e-5;
constexpr double STEP2 = 1.0e-4;

// The rows' entries held at most, in bytes.
constexpr std::size_t ENTRY_BYTES = std::size_t(1) << 26;

[[gnu::always_inline]] inline void load(v4d& x, const double* p) { __builtin_memcpy(&x, p, sizeof x); }
[[gnu::always_inline]] inline void store(double* p, const v4d& x) {
  __builtin_memcpy(p, &x, sizeof x);
}
[[gnu::always_inline]] inline double lanes_sum(const v4d& s) { return (s[0] + s[1]) + (s[2] + s[3]); }

// What a row's kernel reads and writes: the entries' deltas (NPP values
// per entry id) and their sums ACC (NPP values per entry id), the row's
// terms TT and u UU (NPP values each), the weights W of the points, and
// the row's products over its first items STACK (NPP values per depth).
struct RowArgs {
  const double* delta = nullptr;
  double* acc = nullptr;
  double* TT = nullptr;
  double* UU = nullptr;
  const double* W = nullptr;
  double* stack = nullptr;
  std::size_t npp = 0;
  std::size_t nv = 0;  // vectors of four points: NPP / 4
};

// Where a row's terms fall below this times their sum, the point's
// posterior weight is below it: on a grid of more than 16 points such
// points at either end of the grid order are left out of the row's passes
// (they would change H v by a relative 1e-15 times the points; a grid of
// 16 points or fewer is one chunk of vectors, passed whole).
constexpr double NEGLIGIBLE = 1.0e-15;

// The products over a row's items from depth S on, for the chunk of
// points from L0: STACK(d+1) := STACK(d) times the probabilities of its
// item at depth d (CELLP[d], or 1 where the item is missing), d = S ..
// NB-1; then TT := STACK(NB) times W, added to T lane by lane.
[[gnu::always_inline]] inline void chunk_terms(const RowArgs& A, const double* const* cellp,
                                               std::size_t s, std::size_t nb, std::size_t l0,
                                               v4d& t) {
  const std::size_t npp = A.npp;
  v4d x[R4], y[R4];
  const double* src = A.stack + s * npp + l0;
#pragma GCC unroll 4
  for (int h = 0; h < R4; ++h) load(x[h], src + 4 * h);
  for (std::size_t d = s; d < nb; ++d) {
    const double* p = cellp[d];
    if (p != nullptr) {
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(y[h], p + l0 + 4 * h);
        x[h] *= y[h];
      }
    }
    double* dst = A.stack + (d + 1) * npp + l0;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) store(dst + 4 * h, x[h]);
  }
#pragma GCC unroll 4
  for (int h = 0; h < R4; ++h) {
    load(y[h], A.W + l0 + 4 * h);
    x[h] *= y[h];
    store(A.TT + l0 + 4 * h, x[h]);
    t += x[h];
  }
}

// The terms of a row over the whole grid from depth S of STACK on (see
// chunk_terms). Returns the sum of TT.
[[gnu::always_inline]] inline double terms_body(const RowArgs& A, const double* const* cellp,
                                                std::size_t s, std::size_t nb) {
  v4d t = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t l0 = 0; l0 < A.npp; l0 += CHUNK) chunk_terms(A, cellp, s, nb, l0, t);
  return lanes_sum(t);
}

// UU := U0 plus the deltas of the entries; S += P UU by lanes.
template <int NV, class E>
[[gnu::always_inline]] inline void u_chunk(const E* e, std::size_t n, const double* delta,
                                           std::size_t stride, const double* U0, double* UU,
                                           const double* P, v4d& s) {
  v4d u[NV], x;
#pragma GCC unroll 4
  for (int h = 0; h < NV; ++h) load(u[h], U0 + 4 * h);
  for (std::size_t m = 0; m < n; ++m) {
    const double* r = delta + std::size_t(e[m]) * stride;
#pragma GCC unroll 4
    for (int h = 0; h < NV; ++h) {
      load(x, r + 4 * h);
      u[h] += x;
    }
  }
#pragma GCC unroll 4
  for (int h = 0; h < NV; ++h) {
    store(UU + 4 * h, u[h]);
    load(x, P + 4 * h);
    s += x * u[h];
  }
}

// The weights FV P (UU - UV) (without U, FV P) added to the entries' rows
// of ACC and to TOTAL.
template <int NV, class E, bool U>
[[gnu::always_inline]] inline void scatter_chunk(const E* e, std::size_t n, const double* P,
                                                 const double* UU, const v4d& fv, const v4d& uv,
                                                 double* acc, std::size_t npp, double* total) {
  v4d w[NV], x, y;
#pragma GCC unroll 4
  for (int h = 0; h < NV; ++h) {
    load(x, P + 4 * h);
    if (U) {
      load(y, UU + 4 * h);
      w[h] = fv * x * (y - uv);
    } else {
      w[h] = fv * x;
    }
  }
  for (std::size_t m = 0; m <= n; ++m) {
    double* r = m < n ? acc + std::size_t(e[m]) * npp : total;
#pragma GCC unroll 4
    for (int h = 0; h < NV; ++h) {
      load(x, r + 4 * h);
      x += w[h];
      store(r + 4 * h, x);
    }
  }
}

// The passes over the vectors V0 .. V1-1, in chunks of up to four.
template <class E>
[[gnu::always_inline]] inline double u_range(const E* e, std::size_t n, const RowArgs& A,
                                             const double* U0, const double* P, std::size_t v0,
                                             std::size_t v1) {
  v4d s = {0.0, 0.0, 0.0, 0.0};
  const std::size_t stride = A.npp;
  for (std::size_t v = v0; v < v1; v += 4) {
    const std::size_t l = 4 * v;
    const double* d = A.delta + l;
    const double* p = P + 4 * (v - v0);
    switch (std::min<std::size_t>(v1 - v, 4)) {
      case 4: u_chunk<4>(e, n, d, stride, U0 + l, A.UU + l, p, s); break;
      case 3: u_chunk<3>(e, n, d, stride, U0 + l, A.UU + l, p, s); break;
      case 2: u_chunk<2>(e, n, d, stride, U0 + l, A.UU + l, p, s); break;
      default: u_chunk<1>(e, n, d, stride, U0 + l, A.UU + l, p, s); break;
    }
  }
  return lanes_sum(s);
}
template <class E, bool U>
[[gnu::always_inline]] inline void scatter_range(const E* e, std::size_t n, const RowArgs& A,
                                                 const double* P, double fl, double ubar,
                                                 double* total, std::size_t v0, std::size_t v1) {
  const v4d fv = {fl, fl, fl, fl}, uv = {ubar, ubar, ubar, ubar};
  for (std::size_t v = v0; v < v1; v += 4) {
    const std::size_t l = 4 * v;
    const double* p = P + 4 * (v - v0);
    switch (std::min<std::size_t>(v1 - v, 4)) {
      case 4: scatter_chunk<4, E, U>(e, n, p, A.UU + l, fv, uv, A.acc + l, A.npp, total + l); break;
      case 3: scatter_chunk<3, E, U>(e, n, p, A.UU + l, fv, uv, A.acc + l, A.npp, total + l); break;
      case 2: scatter_chunk<2, E, U>(e, n, p, A.UU + l, fv, uv, A.acc + l, A.npp, total + l); break;
      default: scatter_chunk<1, E, U>(e, n, p, A.UU + l, fv, uv, A.acc + l, A.npp, total + l); break;
    }
  }
}

// The row kernel. Unless TERMS (A.TT holds the row's terms already): the
// terms from the products over the row's items (CELLP, from depth S of
// NB), and L their sum; a sum that is not a positive normal number
// returns -1 before anything is added (the caller forms the terms from
// their logarithms). RANGE receives the vectors whose terms are not
// negligible. MODE 0: n, the weights f post added; 1: a product, f post
// (u - ubar). MODE 2: a product from the posterior weights P of the
// vectors RANGE. MODE 3: L alone. Returns L (1 for MODE 2).
template <class E, int MODE>
[[gnu::always_inline]] inline double row_body(const RowArgs& A, const E* e, std::size_t n,
                                              const double* const* cellp, std::size_t s,
                                              std::size_t nb, const double* U0, const double* P,
                                              double f, double* total, bool terms,
                                              uint32_t* range) {
  std::size_t v0 = range[0], v1 = range[1];
  double L = 1.0;
  if (MODE != 2) {
    if (!terms) {
      L = terms_body(A, cellp, s, nb);
      if (!(L >= DBL_MIN && L <= DBL_MAX)) return -1.0;
    }
    // L summed point by point, as the walk sums it.
    L = 0.0;
    for (std::size_t l = 0; l < A.npp; ++l) L += A.TT[l];
    if (MODE == 3) return L;
    v0 = 0;
    v1 = A.nv;
    if (v1 > 4) {
      const double cut = NEGLIGIBLE * L;
      const double* T = A.TT;
      while (v0 < v1 && std::max({T[4 * v0], T[4 * v0 + 1], T[4 * v0 + 2], T[4 * v0 + 3]}) < cut)
        ++v0;
      while (v1 > v0 &&
             std::max({T[4 * v1 - 4], T[4 * v1 - 3], T[4 * v1 - 2], T[4 * v1 - 1]}) < cut)
        --v1;
    }
    range[0] = uint32_t(v0);
    range[1] = uint32_t(v1);
    P = A.TT + 4 * v0;
  }
  if (MODE == 0) {
    // The posterior weights into UU (for the caller to keep), then f times
    // them.
    for (std::size_t l = 4 * v0; l < 4 * v1; ++l) A.UU[l] = A.TT[l] / L;
    scatter_range<E, false>(e, n, A, A.UU + 4 * v0, f, 0.0, total, v0, v1);
  } else {
    const double inv = 1.0 / L;
    const double ubar = u_range(e, n, A, U0, P, v0, v1) * inv;
    scatter_range<E, true>(e, n, A, P, f * inv, ubar, total, v0, v1);
  }
  return L;
}

template <class E, int MODE>
double row_2(const RowArgs& A, const E* e, std::size_t n, const double* const* cellp,
             std::size_t s, std::size_t nb, const double* U0, const double* P, double f,
             double* total, bool terms, uint32_t* range) {
  return row_body<E, MODE>(A, e, n, cellp, s, nb, U0, P, f, total, terms, range);
}
#if defined(__x86_64__)
template <class E, int MODE>
[[gnu::target("avx2")]] double row_4(const RowArgs& A, const E* e, std::size_t n,
                                     const double* const* cellp, std::size_t s, std::size_t nb,
                                     const double* U0, const double* P, double f, double* total,
                                     bool terms, uint32_t* range) {
  return row_body<E, MODE>(A, e, n, cellp, s, nb, U0, P, f, total, terms, range);
}
#endif

// A product's row on a grid of more than 16 points whose posterior weights
// are not held, over the vectors V0..V1-1 where the build found its terms
// not negligible (in whole chunks of 16 points): the terms of those
// chunks from each one's own depth FROM[c] of STACK on (a chunk the last
// rows left out holds their products only over their shared first items),
// L their sum over the vectors, then as a product (MODE 1) over them.
// Unless TERMS (A.TT holds the row's terms already, from their
// logarithms). Returns L, -1 where it is not a positive normal number.
template <class E>
[[gnu::always_inline]] inline double ranged_body(const RowArgs& A, const E* e, std::size_t n,
                                                 const double* const* cellp, const uint16_t* from,
                                                 std::size_t nb, const double* U0, double f,
                                                 double* total, bool terms, std::size_t v0,
                                                 std::size_t v1) {
  if (!terms) {
    // The chunks' sum is not used: L is summed over the vectors below.
    v4d unused = {0.0, 0.0, 0.0, 0.0};
    const std::size_t c0 = 4 * v0 / CHUNK, c1 = (4 * v1 + CHUNK - 1) / CHUNK;
    for (std::size_t c = c0; c < c1; ++c) chunk_terms(A, cellp, from[c], nb, c * CHUNK, unused);
  }
  double L = 0.0;
  for (std::size_t l = 4 * v0; l < 4 * v1; ++l) L += A.TT[l];
  if (!(L >= DBL_MIN && L <= DBL_MAX)) return -1.0;
  const double inv = 1.0 / L;
  const double* P = A.TT + 4 * v0;
  const double ubar = u_range(e, n, A, U0, P, v0, v1) * inv;
  scatter_range<E, true>(e, n, A, P, f * inv, ubar, total, v0, v1);
  return L;
}
template <class E>
double ranged_2(const RowArgs& A, const E* e, std::size_t n, const double* const* cellp,
                const uint16_t* from, std::size_t nb, const double* U0, double f, double* total,
                bool terms, std::size_t v0, std::size_t v1) {
  return ranged_body<E>(A, e, n, cellp, from, nb, U0, f, total, terms, v0, v1);
}
#if defined(__x86_64__)
template <class E>
[[gnu::target("avx2")]] double ranged_4(const RowArgs& A, const E* e, std::size_t n,
                                        const double* const* cellp, const uint16_t* from,
                                        std::size_t nb, const double* U0, double f, double* total,
                                        bool terms, std::size_t v0, std::size_t v1) {
  return ranged_body<E>(A, e, n, cellp, from, nb, U0, f, total, terms, v0, v1);
}
#endif

// The rows of a product from their posterior weights, in one loop: row p
// has COUNT[p] entries (from E on), frequency FREQ[p] (1 without FREQ),
// the vectors RANGES[2p] .. RANGES[2p+1] and their posterior weights (from
// POST on); its class is CLASS_OF[p] (UINT32_MAX: not walked; without
// CLASS_OF, class 0 up to END[0], then class 1, ...), whose u of the
// all-base row and totals start at U0 and TOTAL, NPP values a class.
struct StoredRows {
  const uint16_t* count = nullptr;
  const int32_t* freq = nullptr;
  const uint32_t* ranges = nullptr;
  const double* post = nullptr;
  const uint32_t* class_of = nullptr;
  const int32_t* end = nullptr;
  int32_t nclass = 0;
  int32_t rows = 0;
  const double* U0 = nullptr;
  double* total = nullptr;
};
template <class E>
[[gnu::always_inline]] inline void stored_body(const RowArgs& A, const StoredRows& S,
                                               const E* e) {
  std::size_t at_post = 0;
  int32_t c = 0;
  for (int32_t p = 0; p < S.rows; ++p) {
    const std::size_t n = S.count[p];
    const E* ep = e;
    e += n;
    const uint32_t* r = S.ranges + 2 * std::size_t(p);
    const double* P = S.post + at_post;
    at_post += 4 * std::size_t(r[1] - r[0]);
    if (S.class_of != nullptr) {
      if (S.class_of[p] == UINT32_MAX) continue;
      c = int32_t(S.class_of[p]);
    } else {
      while (c < S.nclass && p >= S.end[c]) ++c;
      if (c >= S.nclass) break;
    }
    const double f = S.freq != nullptr ? double(S.freq[p]) : 1.0;
    if (f == 0.0) continue;
    uint32_t range[2] = {r[0], r[1]};
    row_body<E, 2>(A, ep, n, nullptr, 0, 0, S.U0 + std::size_t(c) * A.npp, P, f,
                   S.total + std::size_t(c) * A.npp, false, range);
  }
}
// The same on a grid of 16 points or fewer (one chunk, every row's
// posterior weights held whole): u kept in registers.
template <class E>
[[gnu::always_inline]] inline void stored16_body(const RowArgs& A, const StoredRows& S,
                                                 const E* e) {
  constexpr std::size_t W = CHUNK;
  const double* delta = A.delta;
  double* acc = A.acc;
  const double* P = S.post;
  int32_t c = 0;
  v4d u[R4], x[R4], w[R4];
  for (int32_t p = 0; p < S.rows; ++p) {
    const std::size_t n = S.count[p];
    const E* ep = e;
    e += n;
    const uint32_t* r = S.ranges + 2 * std::size_t(p);
    const double* Pp = P;
    P += 4 * std::size_t(r[1] - r[0]);
    if (S.class_of != nullptr) {
      if (S.class_of[p] == UINT32_MAX) continue;
      c = int32_t(S.class_of[p]);
    } else {
      while (c < S.nclass && p >= S.end[c]) ++c;
      if (c >= S.nclass) break;
    }
    const double f = S.freq != nullptr ? double(S.freq[p]) : 1.0;
    if (f == 0.0 || r[1] != 4) continue;
    const double* U0 = S.U0 + std::size_t(c) * W;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) load(u[h], U0 + 4 * h);
    for (std::size_t m = 0; m < n; ++m) {
      const double* d = delta + std::size_t(ep[m]) * W;
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], d + 4 * h);
        u[h] += x[h];
      }
    }
    v4d sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], Pp + 4 * h);
      sum += x[h] * u[h];
    }
    const double ubar = lanes_sum(sum);
    const v4d fv = {f, f, f, f}, uv = {ubar, ubar, ubar, ubar};
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) w[h] = fv * x[h] * (u[h] - uv);
    for (std::size_t m = 0; m < n; ++m) {
      double* a = acc + std::size_t(ep[m]) * W;
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], a + 4 * h);
        x[h] += w[h];
        store(a + 4 * h, x[h]);
      }
    }
    double* t = S.total + std::size_t(c) * W;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], t + 4 * h);
      x[h] += w[h];
      store(t + 4 * h, x[h]);
    }
  }
}

template <class E>
void stored_2(const RowArgs& A, const StoredRows& S, const E* e) {
  if (A.npp == CHUNK)
    stored16_body(A, S, e);
  else
    stored_body(A, S, e);
}
#if defined(__x86_64__)
template <class E>
[[gnu::target("avx2")]] void stored_4(const RowArgs& A, const StoredRows& S, const E* e) {
  if (A.npp == CHUNK)
    stored16_body(A, S, e);
  else
    stored_body(A, S, e);
}
#endif

// The rows of a product on a grid of 16 points where each product forms
// their posterior weights again (rows too many to hold them): a row's
// terms are those of its class's row of base categories (T0, scaled so
// that its largest is 1) times the ratios of its entries' probabilities to
// their items' base, its u that of the base row (U0) plus the entries'
// deltas. Consecutive rows (sorted) share their first entries: the
// products and sums over a row's first entries are kept per entry (TST,
// UST) and a row forms only those after the ones it shares with the row
// before; the weights f post (u - ubar) of the rows are summed likewise
// per entry of the path (WST) and added to an entry's ACC, and to the
// entry before, when the rows leave it, so that each row adds its weights
// once and its new entries once more. A row whose terms leave the range of
// doubles on that scale has them from SLOW (its log terms, the largest 1).
struct Stream16 {
  const uint16_t* count = nullptr;
  const int32_t* freq = nullptr;  // null: every row once
  const uint32_t* class_of = nullptr;
  const int32_t* end = nullptr;
  int32_t nclass = 0;
  int32_t rows = 0;
  const double* T0 = nullptr;
  const double* U0 = nullptr;
  double* total = nullptr;
  const double* ratio = nullptr;
  const double* delta = nullptr;
  double* acc = nullptr;
  double* Tst = nullptr;
  double* Ust = nullptr;
  double* Wst = nullptr;
  uint32_t* path = nullptr;
  double* terms = nullptr;  // 16 values: SLOW's terms of a row
  void (*slow)(void*, int32_t, double*) = nullptr;
  void* context = nullptr;
};
template <class E>
[[gnu::always_inline]] inline void stream16_body(const Stream16& S, const E* e) {
  constexpr std::size_t W = CHUNK;
  int32_t c = -1, cursor = 0;
  std::size_t plen = 0;
  v4d t[R4], u[R4], x[R4], y[R4];
  const auto add_to = [](double* to, const double* from) {
    v4d a, b;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(a, to + 4 * h);
      load(b, from + 4 * h);
      a += b;
      store(to + 4 * h, a);
    }
  };
  for (int32_t p = 0; p <= S.rows; ++p) {
    std::size_t n = 0;
    const E* ep = e;
    int32_t cp = -1;
    double f = 0.0;
    if (p < S.rows) {
      n = S.count[p];
      e += n;
      if (S.class_of != nullptr) {
        if (S.class_of[p] == UINT32_MAX) continue;
        cp = int32_t(S.class_of[p]);
      } else {
        while (cursor < S.nclass && p >= S.end[cursor]) ++cursor;
        if (cursor >= S.nclass) {
          p = S.rows - 1;  // on to the end: the last class's path is closed
          continue;
        }
        cp = cursor;
      }
      f = S.freq != nullptr ? double(S.freq[p]) : 1.0;
      if (f == 0.0) continue;
    }
    // The entries this row shares with the path; the path's later entries
    // are left (and the whole path at a new class or the end).
    std::size_t k = 0;
    if (cp == c)
      while (k < n && k < plen && S.path[k] == uint32_t(ep[k])) ++k;
    for (std::size_t m = plen; m > k; --m) {
      add_to(S.acc + std::size_t(S.path[m - 1]) * W, S.Wst + m * W);
      add_to(S.Wst + (m - 1) * W, S.Wst + m * W);
    }
    plen = k;
    if (cp != c) {
      if (c >= 0) add_to(S.total + std::size_t(c) * W, S.Wst);
      if (cp < 0) break;
      c = cp;
      std::copy(S.T0 + std::size_t(c) * W, S.T0 + std::size_t(c + 1) * W, S.Tst);
      std::copy(S.U0 + std::size_t(c) * W, S.U0 + std::size_t(c + 1) * W, S.Ust);
      std::fill(S.Wst, S.Wst + W, 0.0);
    }
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(t[h], S.Tst + k * W + 4 * h);
      load(u[h], S.Ust + k * W + 4 * h);
    }
    for (std::size_t m = k; m < n; ++m) {
      const std::size_t id = std::size_t(ep[m]);
      const double* r = S.ratio + id * W;
      const double* d = S.delta + id * W;
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], r + 4 * h);
        load(y[h], d + 4 * h);
        t[h] *= x[h];
        u[h] += y[h];
        store(S.Tst + (m + 1) * W + 4 * h, t[h]);
        store(S.Ust + (m + 1) * W + 4 * h, u[h]);
        store(S.Wst + (m + 1) * W + 4 * h, v4d{0.0, 0.0, 0.0, 0.0});
      }
      S.path[m] = uint32_t(id);
    }
    plen = n;
    v4d sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) sum += t[h];
    double L = lanes_sum(sum);
    if (!(L >= DBL_MIN && L <= DBL_MAX)) {
      S.slow(S.context, p, S.terms);
      sum = v4d{0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(t[h], S.terms + 4 * h);
        sum += t[h];
      }
      L = lanes_sum(sum);
      if (!(L > 0.0) || !std::isfinite(L)) continue;
    }
    sum = v4d{0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) sum += t[h] * u[h];
    const double inv = 1.0 / L, ubar = lanes_sum(sum) * inv, fl = f * inv;
    const v4d fv = {fl, fl, fl, fl}, uv = {ubar, ubar, ubar, ubar};
    double* wn = S.Wst + n * W;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], wn + 4 * h);
      x[h] += fv * t[h] * (u[h] - uv);
      store(wn + 4 * h, x[h]);
    }
  }
}
template <class E>
void stream16_2(const Stream16& S, const E* e) {
  stream16_body(S, e);
}
#if defined(__x86_64__)
template <class E>
[[gnu::target("avx2")]] void stream16_4(const Stream16& S, const E* e) {
  stream16_body(S, e);
}
#endif

bool wide() {
#if defined(__x86_64__)
  return walk_lanes(WALK_SCRATCH.lanes) == 4;
#else
  return false;
#endif
}

template <class E, int MODE>
auto row_kernel() {
#if defined(__x86_64__)
  if (wide()) return row_4<E, MODE>;
#endif
  return row_2<E, MODE>;
}

// The level of a group-covariate value as the covariate kernel reads it:
// truncated toward zero, below 1 (and NaN) 0, 11 and more 11 (no effect).
int32_t covariate_level(double v) {
  if (!(v >= 1.0)) return 0;
  if (v >= 11.0) return 11;
  return int32_t(v);
}

// A multilevel scale code: above 0 X(code), below -1 FXCE(-code-1), 0 or
// -1 give 1.0.
double scale_value(std::span<const double> X, int32_t code) {
  return code > 0 || code < -1 ? population_value(X, code) : 1.0;
}

constexpr int32_t kCoefficients = 13;  // level-1 coefficients of the multilevel model

// The free-parameter entry (0-based) of a positive code under the code
// rule, or -1.
int32_t entry_of(int32_t code, int32_t N) {
  if (code <= 0 || code > Parmap::PARAMS) return -1;
  const int32_t m = PARMAP.renumber[std::size_t(code - 1)];
  return m >= 1 && m <= N ? m - 1 : -1;
}

bool finite_all(const std::vector<double>& v) {
  for (const double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

}  // namespace

bool HessianProducts::applies() {
  if (DATDES.IVB < 1 || DATDES.IVB > ItemCategoryTable::ITEMS || RUNOPT.NQUAD < 1) return false;
  if (FACINF.FACTORS < 1 || FACINF.FACTORS > MAX_DIMS) return false;
  if (MLRCOM.MLFLAG == 1) return GRPCOM.NGRP == 1 && MLRCOM.BSP == 0 && FACINF.FACTORS == 1;
  if (MLRCOM.BSP != 0) return GRPCOM.NGRP == 1 && NCOVT == 0 && FACINF.FACTORS == 1;
  if (GRPCOM.NGRP != 1 && FACINF.VARFORM != 0) return false;
  return GRPCOM.NGRP >= 1 && int64_t(GRPCOM.NGRP) * DATDES.IVB <= Parmap::ROWS;
}

// The per-model pieces, local to this file: the points of the classes at a
// parameter vector, and a block's item terms there.
namespace hessian_model {

// The model as the products see it at a parameter vector: the trait values
// of every class's points and the grid weights (the same for every class).
struct Points {
  std::vector<double> theta;  // per theta table: NP x D values
  std::vector<double> w;      // NP weights
  // The multilevel model's population values.
  int32_t NB = 0, NGT = 0;
  double D1 = 1.0;
  std::array<double, kCoefficients> A{};
  std::array<std::array<double, PatternMatrixRecord::SLOTS>, kCoefficients> Gt{};
};

// A block's cells moved by a differenced parameter, and their rho
// (K x NPP).
struct Moved {
  int32_t block, param;
  std::vector<double> rho;
};
// The differenced parameters: the cells they move, and the parameters of
// the weights with their rho (wpar x NPP).
struct Differenced {
  std::vector<Moved> moved;
  std::vector<double> wrho;
  std::vector<int32_t> wpar;
};

RowClasses row_classes(int32_t mode, int32_t NROW, int32_t NGRP, std::span<const int32_t> NPATG,
                       bool every_row, int32_t NCOV, std::span<const double> COV) {
  RowClasses out;
  out.row.assign(std::size_t(std::max(NROW, 0)), -1);
  if (mode == 0) {
    int32_t first = 0;
    for (int32_t g = 1; g <= NGRP; ++g) {
      out.classes.push_back({g, {}});
      const int32_t last = every_row ? NROW : std::min(first + NPATG[std::size_t(g - 1)], NROW);
      for (int32_t p = first; p < last; ++p) out.row[std::size_t(p)] = g - 1;
      first = std::max(first, last);
    }
    return out;
  }
  std::map<std::pair<int32_t, std::vector<uint64_t>>, int32_t> key_of;
  int32_t first = 0;
  const int32_t NG = mode == 2 ? 1 : NGRP;
  for (int32_t g = 1; g <= NG; ++g) {
    const int32_t last = mode == 2 ? NROW : std::min(first + NPATG[std::size_t(g - 1)], NROW);
    for (int32_t p = first; p < last; ++p) {
      std::vector<uint64_t> bits(static_cast<std::size_t>(NCOV));
      std::vector<double> cv(static_cast<std::size_t>(NCOV));
      for (int32_t i = 1; i <= NCOV; ++i) {
        cv[std::size_t(i - 1)] = cov_value(COV, NROW, p + 1, i);
        std::memcpy(&bits[std::size_t(i - 1)], &cv[std::size_t(i - 1)], sizeof(double));
      }
      auto [it, fresh] =
          key_of.emplace(std::make_pair(g, std::move(bits)), int32_t(out.classes.size()));
      if (fresh) out.classes.push_back({g, std::move(cv)});
      out.row[std::size_t(p)] = it->second;
    }
    first = std::max(first, last);
  }
  return out;
}

std::vector<int64_t> response_counts(std::span<const BlockColumn> blocks, int32_t ncells,
                                     std::span<const int32_t> row_class, int32_t nclass,
                                     bool by_block) {
  const int32_t NROW = int32_t(row_class.size());
  std::vector<int64_t> count(std::size_t(ncells) + blocks.size(), 0);
  if (by_block) {
    // Block by block over the rows from its class's first to its last.
    std::vector<int32_t> first_row(std::size_t(nclass), NROW), end_row(std::size_t(nclass), 0);
    for (int32_t p = 0; p < NROW; ++p)
      if (const int32_t c = row_class[std::size_t(p)]; c >= 0) {
        first_row[std::size_t(c)] = std::min(first_row[std::size_t(c)], p);
        end_row[std::size_t(c)] = p + 1;
      }
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const BlockColumn& B = blocks[b];
      const uint32_t K = uint32_t(B.K);
      int64_t* cnt = count.data() + B.cell0;
      int64_t& missing = count[std::size_t(ncells) + b];
      for (int32_t p = first_row[std::size_t(B.c)]; p < end_row[std::size_t(B.c)]; ++p) {
        if (row_class[std::size_t(p)] != B.c) continue;
        const uint32_t y = uint32_t(B.column[p]);
        if (y < K)
          ++cnt[y];
        else
          ++missing;
      }
    }
    return count;
  }
  // Row by row over the blocks of its class (the blocks come in class
  // order).
  std::vector<int32_t> block0(std::size_t(nclass), 0), nblock(std::size_t(nclass), 0);
  for (std::size_t b = blocks.size(); b-- > 0;) {
    block0[std::size_t(blocks[b].c)] = int32_t(b);
    ++nblock[std::size_t(blocks[b].c)];
  }
  for (int32_t p = 0; p < NROW; ++p) {
    const int32_t c = row_class[std::size_t(p)];
    if (c < 0) continue;
    for (int32_t b = block0[std::size_t(c)]; b < block0[std::size_t(c)] + nblock[std::size_t(c)];
         ++b) {
      const BlockColumn& B = blocks[std::size_t(b)];
      const uint32_t y = uint32_t(B.column[p]);
      ++count[y < uint32_t(B.K) ? std::size_t(B.cell0) + y : std::size_t(ncells) + std::size_t(b)];
    }
  }
  return count;
}

struct Setup {
  int32_t mode = 0, D = 1, DIMS = 1, NGRP = 1;
  int64_t NP = 0;
  std::vector<int32_t> table_of_class;  // per class: its theta table
  int32_t tables = 0;
  std::vector<const std::vector<double>*> class_cov;
};

// The points at X: false where the weights are not finite or the latent
// correlations form no positive definite matrix.
bool points_at(const Setup& S, std::span<const double> X, Points& P) {
  const int32_t Q = RUNOPT.NQUAD;
  const std::array<double, 150> saved = QUADGR.QNODE;
  const std::array<double, MAX_DIMS> scales = NODE_SCALE;
  const std::size_t np = std::size_t(S.NP);
  P.theta.assign(std::size_t(S.tables) * np * std::size_t(S.D), 0.0);
  P.w.assign(np, 0.0);
  std::array<int32_t, MAX_DIMS + 1> idx{};
  bool ok = true;
  if (S.mode == 2) {
    // The multilevel latent value T = B1 + sum_{d>=2} Bd x_(d-1) + D1 e,
    // Bd = c_d + A(d) u_d, c_d = sum_{t>=2} G(d,t) w_(t-1) + G(d,1), and the
    // weights prod QWGT x MNDFML of the random parts, scaled to the sum of
    // the products.
    P.NB = std::clamp(MLRCOM.MLSIZE1, int32_t(1), kCoefficients);
    P.NGT = std::clamp(MLRCOM.MLSIZE2, int32_t(0), PatternMatrixRecord::SLOTS);
    P.D1 = scale_value(X, D1CODE);
    for (int32_t d = 1; d <= P.NB; ++d) {
      P.A[std::size_t(d - 1)] =
          scale_value(X, PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)]);
      for (int32_t t = 1; t <= std::max(P.NGT, int32_t(1)); ++t)
        P.Gt[std::size_t(d - 1)][std::size_t(t - 1)] =
            population_value(X, PATTERN_MATRIX.at(500 + d, t));
    }
    fill_invert_corrm(X, P.NB, true);
    const std::span<int32_t> k(idx.data(), std::size_t(S.DIMS));
    double product_sum = 0.0, have = 0.0;
    for (int64_t l = 0; l < S.NP; ++l) {
      QMLMULTIITER(int32_t(l + 1), k);
      double w = 1.0;
      for (int32_t d = 0; d < S.DIMS; ++d) w *= QUADGR.QWGT[std::size_t(k[std::size_t(d)] - 1)];
      product_sum += w;
      P.w[std::size_t(l)] = w * MNDFML(std::span<const int32_t>(k.data(), std::size_t(S.DIMS)));
      have += P.w[std::size_t(l)];
    }
    scale_to_sum(P.w, product_sum, have);
    for (std::size_t c = 0; c < S.class_cov.size(); ++c) {
      const std::vector<double>& cv = *S.class_cov[c];
      const auto at = [&](int32_t i) {
        return i >= 1 && std::size_t(i) <= cv.size() ? cv[std::size_t(i - 1)] : std::nan("");
      };
      std::array<double, kCoefficients> cd{}, xd{};
      for (int32_t d = 1; d <= P.NB; ++d) {
        double b = 0.0;
        for (int32_t t = 2; t <= P.NGT; ++t)
          b += P.Gt[std::size_t(d - 1)][std::size_t(t - 1)] * at(P.NB + t - 2);
        b += P.Gt[std::size_t(d - 1)][0];
        cd[std::size_t(d - 1)] = b;
        xd[std::size_t(d - 1)] = d >= 2 ? at(d - 1) : 0.0;
      }
      double* T = P.theta.data() + std::size_t(S.table_of_class[c]) * np;
      for (int64_t l = 0; l < S.NP; ++l) {
        QMLMULTIITER(int32_t(l + 1), k);
        double t = 0.0, b1 = 0.0;
        for (int32_t d = 1; d <= P.NB; ++d) {
          const double b = cd[std::size_t(d - 1)] +
                           QUADGR.QNODE[std::size_t(k[std::size_t(d - 1)] - 1)] *
                               P.A[std::size_t(d - 1)];
          if (d == 1)
            b1 = b;
          else
            t += b * xd[std::size_t(d - 1)];
        }
        T[std::size_t(l)] = t + b1 + QUADGR.QNODE[std::size_t(k[std::size_t(P.NB)] - 1)] * P.D1;
      }
    }
  } else {
    const std::span<int32_t> k(idx.data(), std::size_t(S.DIMS));
    for (int32_t g = 1; g <= S.NGRP; ++g) {
      if (S.mode == 0) {
        group_nodes(X, g, saved);
      } else {
        // The covariate likelihood moves every group's nodes by its mean
        // and SD.
        double mean = 0.0, sd = 1.0;
        GETMEANSD(X, g, mean, sd);
        for (int32_t q = 0; q < std::min(Q, 150); ++q)
          QUADGR.QNODE[std::size_t(q)] = sd * saved[std::size_t(q)] + mean;
      }
      double* T = P.theta.data() + std::size_t(g - 1) * np * std::size_t(S.D);
      for (int64_t l = 0; l < S.NP; ++l) {
        QMULTIITER(int32_t(l + 1), k);
        node_traits(k, S.D, T + std::size_t(l) * std::size_t(S.D));
      }
      QUADGR.QNODE = saved;
      NODE_SCALE = scales;
    }
    for (int64_t l = 0; l < S.NP; ++l) {
      QMULTIITER(int32_t(l + 1), k);
      double w = 1.0;
      for (int32_t d = 0; d < S.DIMS; ++d) w *= QUADGR.QWGT[std::size_t(k[std::size_t(d)] - 1)];
      P.w[std::size_t(l)] = w;
    }
    if (S.mode == 0) ok = density_weights(X, P.w);
  }
  QUADGR.QNODE = saved;
  NODE_SCALE = scales;
  return ok && finite_all(P.w) && finite_all(P.theta);
}

}  // namespace hessian_model

namespace {

using hessian_model::Differenced;
using hessian_model::Moved;
using hessian_model::Points;
using hessian_model::Setup;

// The item terms of item row ROW for a class at X: with covariates, the
// class's covariate terms applied as the covariate kernel applies them;
// SCALE the factor of the trait (the rating scale family with subject
// covariates).
void class_item_terms(int32_t mode, int32_t row, std::span<const double> X,
                      const std::vector<double>& cv, ItemTerms& it, double& scale) {
  resolve_item(row, X, it);
  scale = 1.0;
  if (mode != 1 || it.family == 0) return;
  const auto at = [&](int32_t i) {
    return i >= 1 && std::size_t(i) <= cv.size() ? cv[std::size_t(i - 1)] : std::nan("");
  };
  int32_t j = row % DATDES.IVB;
  if (j == 0) j = DATDES.IVB;
  const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
  const int32_t ns = std::clamp(COVCOM.NSCOVT, int32_t(0), int32_t(10));
  const int32_t ng = std::max(COVCOM.NGCOVT, int32_t(0));
  double IC = 0.0;
  for (int32_t r = 1; r <= ni; ++r) IC += code_value(ITEM_CATEGORY_TABLE.at(j, 2 + r), X) * at(r);
  double SC = 0.0;
  for (int32_t q = 1; q <= ns; ++q)
    SC += code_value(COVCOM.SCCODE[std::size_t(q - 1)], X) * at(ni + q);
  double GC = 0.0;
  for (int32_t n = 1; n <= ng; ++n) {
    const int32_t l = covariate_level(at(ni + ns + n));
    if (l >= 1 && l <= 10)
      GC += code_value(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)], X);
  }
  add_covariate_terms(it, IC, GC, ns > 0, SC);
  if (ns > 0 && it.family == 3) scale = 1.0 + SC;
}

}  // namespace

// Defined after the anonymous helpers: the tabulation of one block.
namespace hessian_model {

// The probabilities P(k, l) of a block (K x NP, row stride NPP) at the
// points of its class, and with RHO (K x m x NPP) the analytic rho of its
// slot parameters; false where a probability is not finite.
bool block_table(int32_t mode, int32_t row, int32_t K, int32_t D, int64_t NP, int64_t NPP,
                 std::span<const double> X, const std::vector<double>& cv, const double* theta,
                 const std::vector<std::pair<int32_t, int32_t>>* slots, int32_t m, double* P,
                 double* RHO) {
  ItemTerms it;
  double scale = 1.0;
  class_item_terms(mode, row, X, cv, it, scale);
  std::array<double, MAX_CATEGORIES> p{};
  std::array<double, MAX_DIMS> th{};
  const std::size_t npp = std::size_t(NPP);
  for (int64_t l = 0; l < NP; ++l) {
    const double* t = theta + std::size_t(l) * std::size_t(D);
    if (scale != 1.0) {
      for (int32_t d = 0; d < D; ++d) th[std::size_t(d)] = scale * t[d];
      t = th.data();
    }
    item_probs(it, t, std::span<double>(p.data(), std::size_t(K)));
    for (int32_t k = 0; k < K; ++k) {
      const double pk = p[std::size_t(k)];
      if (!std::isfinite(pk)) return false;
      P[std::size_t(k) * npp + std::size_t(l)] = pk;
      if (RHO == nullptr || held_constant(pk)) continue;
      for (const auto& [s, a] : *slots)
        RHO[(std::size_t(k) * std::size_t(m) + std::size_t(a)) * npp + std::size_t(l)] +=
            item_slot_grad(it, t, s, k) / pk;
    }
  }
  return true;
}

// The analytic second derivatives of the block's slot parameters, summed
// with the weights W(k, l) (row stride NPP) into B (m x m).
void block_slot_hessian(int32_t mode, int32_t row, int32_t K, int32_t D, int64_t NP, int64_t NPP,
                        std::span<const double> X, const std::vector<double>& cv,
                        const double* theta, const std::vector<std::pair<int32_t, int32_t>>& slots,
                        int32_t m, const double* W, std::vector<double>& B) {
  ItemTerms it;
  double scale = 1.0;
  class_item_terms(mode, row, X, cv, it, scale);
  std::array<double, MAX_CATEGORIES> p{};
  std::array<double, MAX_DIMS> th{};
  std::array<double, PatternMatrixRecord::SLOTS> gs{};
  for (int64_t l = 0; l < NP; ++l) {
    const double* t = theta + std::size_t(l) * std::size_t(D);
    if (scale != 1.0) {
      for (int32_t d = 0; d < D; ++d) th[std::size_t(d)] = scale * t[d];
      t = th.data();
    }
    item_probs(it, t, std::span<double>(p.data(), std::size_t(K)));
    for (int32_t k = 0; k < K; ++k) {
      const double pk = p[std::size_t(k)];
      const double w = W[std::size_t(k) * std::size_t(NPP) + std::size_t(l)];
      if (held_constant(pk) || w == 0.0) continue;
      for (std::size_t i = 0; i < slots.size(); ++i)
        gs[i] = item_slot_grad(it, t, slots[i].first, k);
      // (item_slot_hess is exactly symmetric in its slots: each pair once.)
      for (std::size_t i = 0; i < slots.size(); ++i)
        for (std::size_t i2 = i; i2 < slots.size(); ++i2) {
          const double d = item_slot_hess(it, t, slots[i].first, slots[i2].first, k) / pk -
                           gs[i] * gs[i2] / (pk * pk);
          const std::size_t a = std::size_t(slots[i].second), b = std::size_t(slots[i2].second);
          B[a * std::size_t(m) + b] += w * d;
          if (i2 != i) B[b * std::size_t(m) + a] += w * d;
        }
    }
  }
}

}  // namespace hessian_model

void HessianProducts::cell_sums() {
  // M (or n) of every cell into R: the entries' sums for the cells other
  // than the base; the base's from the class total less the others and the
  // rows that miss the item.
  const std::size_t npp = std::size_t(NPP);
  std::copy(acc.begin(), acc.begin() + std::ptrdiff_t(std::size_t(ncells) * npp), R.begin());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& B = blocks[b];
    double* mb = R.data() + std::size_t(B.cell0 + B.base) * npp;
    const double* tot = total.data() + std::size_t(B.c) * npp;
    const double* miss = acc.data() + (std::size_t(ncells) + b) * npp;
    for (std::size_t l = 0; l < npp; ++l) mb[l] = tot[l] - miss[l];
    for (int32_t k = 0; k < B.K; ++k) {
      if (k == B.base) continue;
      const double* mk = acc.data() + std::size_t(B.cell0 + k) * npp;
      for (std::size_t l = 0; l < npp; ++l) mb[l] -= mk[l];
    }
  }
}

void HessianProducts::slow_row_terms(const double* const* cellp, std::size_t nb,
                                     const double* W) {
  // The row's terms from their logarithms, each divided by the largest
  // (the scale cancels in the posterior weights); tt's value after the
  // points holds the log of the divisor.
  const std::size_t npp = std::size_t(NPP);
  std::vector<double>& lt = tt;
  for (int64_t l = 0; l < NP; ++l) lt[std::size_t(l)] = std::log(W[l]);
  for (std::size_t d = 0; d < nb; ++d) {
    const double* p = cellp[d];
    if (p == nullptr) continue;
    for (int64_t l = 0; l < NP; ++l) lt[std::size_t(l)] += std::log(p[l]);
  }
  double top = -HUGE_VAL;
  for (int64_t l = 0; l < NP; ++l) top = std::max(top, lt[std::size_t(l)]);
  for (int64_t l = 0; l < NP; ++l)
    lt[std::size_t(l)] = std::isfinite(top) ? std::exp(lt[std::size_t(l)] - top) : 0.0;
  for (std::size_t l = std::size_t(NP); l < npp; ++l) lt[l] = 0.0;
  tt[npp] = top;
}

void HessianProducts::slow_row(int32_t p, double* out) {
  // Row P's terms from its log terms (its items' cells read from the
  // pattern table), the largest 1.
  int32_t c = 0;
  if (!row_class.empty()) {
    c = int32_t(row_class[std::size_t(p)]);
  } else {
    while (c + 1 < int32_t(class_end.size()) && p >= class_end[std::size_t(c)]) ++c;
  }
  const Class& C = cls[std::size_t(c)];
  const std::size_t nb = std::size_t(C.nblock), npp = std::size_t(NPP);
  for (std::size_t d = 0; d < nb; ++d) {
    const int32_t y = column[std::size_t(C.block0) + d][p];
    depth_p[d] = uint32_t(y) < uint32_t(block_K[std::size_t(C.block0) + d])
                     ? prob.data() + block_at[std::size_t(C.block0) + d] + std::size_t(y) * npp
                     : nullptr;
    depth_y[d] = INT32_MIN;  // the build's pass reads its rows afresh
  }
  slow_row_terms(depth_p.data(), nb, wts.data());
  std::copy(tt.begin(), tt.begin() + std::ptrdiff_t(npp), out);
}

template <class E>
bool HessianProducts::rows_pass(const E* entries, bool product, double* F, const double* probs,
                                const double* W, E* fill) {
  const std::size_t npp = std::size_t(NPP);
  // F alone (from the probabilities PROBS and weights W), n (F given), or
  // a product.
  const bool only_F = probs != nullptr;
  if (!only_F) {
    std::fill(acc.begin(), acc.end(), 0.0);
    std::fill(total.begin(), total.end(), 0.0);
  }
  if (probs == nullptr) probs = prob.data();
  // Products from the posterior weights held (where the build kept them),
  // else from the terms; the build keeps them while they fit.
  const bool from_post = product && !post.empty();
  const auto kernel = only_F     ? row_kernel<E, 3>()
                      : !product ? row_kernel<E, 0>()
                                 : row_kernel<E, 1>();
  bool keep = !only_F && !product && post_ranges.size() == 2 * std::size_t(NROW);
  RowArgs A;
  A.delta = delta.data();
  A.acc = acc.data();
  A.TT = tt.data();
  A.UU = uu.data();
  A.W = W != nullptr ? W : wts.data();
  A.stack = stack.data();
  A.npp = npp;
  A.nv = npp / 4;
  const std::size_t IVB = std::size_t(DATDES.IVB);
  const int32_t* freq = iy.data() + IVB * std::size_t(NROW);
  // Without stored classes, class c holds the rows up to class_end[c].
  int32_t c = 0, last_class = -1;
  // The row's responses and probability rows by depth (its class's items
  // in order), and how many of the products in STACK hold for them.
  std::size_t valid = 0;
  double Fsum = 0.0;
  std::size_t at = 0;
  uint32_t range[2] = {0, 0};
  if (from_post) {
    StoredRows S;
    S.count = row_count.data();
    S.freq = mode == 2 ? nullptr : freq;
    S.ranges = post_ranges.data();
    S.post = post.data();
    S.class_of = row_class.empty() ? nullptr : row_class.data();
    S.end = class_end.data();
    S.nclass = int32_t(class_end.size());
    S.rows = NROW;
    S.U0 = U0.data();
    S.total = total.data();
#if defined(__x86_64__)
    if (wide()) {
      stored_4(A, S, entries);
      return true;
    }
#endif
    stored_2(A, S, entries);
    return true;
  }
  if (product && row_ranges.size() == 2 * std::size_t(NROW)) return ranged_product(entries);
  if (product && !T0.empty()) {
    Stream16 S;
    S.count = row_count.data();
    S.freq = mode == 2 ? nullptr : freq;
    S.class_of = row_class.empty() ? nullptr : row_class.data();
    S.end = class_end.data();
    S.nclass = int32_t(class_end.size());
    S.rows = NROW;
    S.T0 = T0.data();
    S.U0 = U0.data();
    S.total = total.data();
    S.ratio = ratio.data();
    S.delta = delta.data();
    S.acc = acc.data();
    S.Tst = Tst.data();
    S.Ust = Ust.data();
    S.Wst = Wst.data();
    S.path = path.data();
    S.terms = tt.data();
    S.slow = [](void* ctx, int32_t p, double* out) {
      static_cast<HessianProducts*>(ctx)->slow_row(p, out);
    };
    S.context = this;
#if defined(__x86_64__)
    if (wide()) {
      stream16_4(S, entries);
      return true;
    }
#endif
    stream16_2(S, entries);
    return true;
  }
  // With FILL (the build) the rows' entries are written there as their
  // responses are read.
  const int32_t* base = block_base.data();
  for (int32_t p = 0; p < NROW; ++p) {
    std::size_t n = row_count[std::size_t(p)];
    const E* e = entries + at;
    at += n;
    const int in_class = class_at(p, c);
    if (in_class < 0) break;
    if (in_class == 0) continue;
    const double f = mode == 2 ? 1.0 : double(freq[p]);
    if (f == 0.0) continue;
    double* tot = total.data() + std::size_t(c) * npp;
    const double* U0c = U0.data() + std::size_t(c) * npp;
    // The depth from which this row's responses differ from the last
    // row's (of the same class).
    const Class& C = cls[std::size_t(c)];
    const std::size_t nb = std::size_t(C.nblock);
    if (c != last_class) {
      valid = 0;
      std::fill(depth_y.begin(), depth_y.begin() + std::ptrdiff_t(nb), INT32_MIN);
    }
    last_class = c;
    std::size_t s = nb;
    const int32_t* const* col = column.data() + C.block0;
    const int32_t* K = block_K.data() + C.block0;
    const std::size_t* at0 = block_at.data() + C.block0;
    std::size_t d = 0;
    if (fill != nullptr) {
      // Every depth: the row's entry there, and whether it starts the
      // difference from the last row.
      E* out = fill + (at - n);
      const int32_t* bd = base + C.block0;
      n = 0;
      for (; d < nb; ++d) {
        const int32_t y = col[d][p];
        const bool present = uint32_t(y) < uint32_t(K[d]);
        if (y != bd[d])
          out[n++] = E(present ? uint32_t(at0[d] / npp) + uint32_t(y)
                               : uint32_t(ncells + C.block0) + uint32_t(d));
        if (d < s) {
          if (y == depth_y[d]) continue;
          s = d;
        }
        depth_y[d] = y;
        depth_p[d] = present ? probs + at0[d] + std::size_t(y) * npp : nullptr;
      }
      row_count[std::size_t(p)] = uint16_t(n);
      at += n;
      e = out;
    } else {
      while (d < nb && col[d][p] == depth_y[d]) ++d;
      s = d;
      for (; d < nb; ++d) {
        const int32_t y = col[d][p];
        depth_y[d] = y;
        depth_p[d] = uint32_t(y) < uint32_t(K[d]) ? probs + at0[d] + std::size_t(y) * npp : nullptr;
      }
    }
    s = std::min(s, valid);
    double L = kernel(A, e, n, depth_p.data(), s, nb, U0c, nullptr, f, tot, false, range);
    valid = nb;
    double logL = 0.0;
    if (L >= 0.0) {
      if (F) logL = std::log(L);
    } else {
      // Every term underflowed: from their logarithms.
      slow_row_terms(depth_p.data(), nb, A.W);
      const double top = tt[npp];
      L = kernel(A, e, n, depth_p.data(), 0, nb, U0c, nullptr, f, tot, true, range);
      if (!(L > 0.0) || !std::isfinite(L)) return false;
      logL = top + std::log(L);
    }
    Fsum -= f * logL;
    if (fill != nullptr && !row_ranges.empty()) {
      row_ranges[2 * std::size_t(p)] = range[0];
      row_ranges[2 * std::size_t(p) + 1] = range[1];
    }
    if (keep) {
      // The posterior weights of the vectors that count, while they fit.
      const std::size_t a = 4 * std::size_t(range[0]), b = 4 * std::size_t(range[1]);
      if (post.size() + (b - a) > POSTERIOR_LIMIT) {
        keep = false;
        post = rt::LargeVector<double>();
        post_ranges = rt::LargeVector<uint32_t>();
      } else {
        post.insert(post.end(), uu.begin() + std::ptrdiff_t(a), uu.begin() + std::ptrdiff_t(b));
        post_ranges[2 * std::size_t(p)] = range[0];
        post_ranges[2 * std::size_t(p) + 1] = range[1];
      }
    }
  }
  if (F) *F = Fsum;
  return true;
}

template <class E>
bool HessianProducts::ranged_product(const E* entries) {
  // The rows as the generic pass walks them (consecutive rows share their
  // first items' products in STACK), each over its own vectors: a chunk's
  // products hold up to the depth chunk_depth gives, the rows after the
  // one that last formed it sharing fewer first items.
  const std::size_t npp = std::size_t(NPP), nchunk = npp / CHUNK;
  const auto kernel =
#if defined(__x86_64__)
      wide() ? ranged_4<E> :
#endif
             ranged_2<E>;
  RowArgs A;
  A.delta = delta.data();
  A.acc = acc.data();
  A.TT = tt.data();
  A.UU = uu.data();
  A.W = wts.data();
  A.stack = stack.data();
  A.npp = npp;
  A.nv = npp / 4;
  const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
  chunk_depth.assign(nchunk, 0);
  int32_t c = 0, last_class = -1;
  std::size_t at = 0;
  for (int32_t p = 0; p < NROW; ++p) {
    const std::size_t n = row_count[std::size_t(p)];
    const E* e = entries + at;
    at += n;
    const int in_class = class_at(p, c);
    if (in_class < 0) break;
    if (in_class == 0) continue;
    const double f = mode == 2 ? 1.0 : double(freq[p]);
    if (f == 0.0) continue;
    double* tot = total.data() + std::size_t(c) * npp;
    const double* U0c = U0.data() + std::size_t(c) * npp;
    const Class& C = cls[std::size_t(c)];
    const std::size_t nb = std::size_t(C.nblock);
    if (c != last_class) {
      std::fill(chunk_depth.begin(), chunk_depth.end(), uint16_t(0));
      std::fill(depth_y.begin(), depth_y.begin() + std::ptrdiff_t(nb), INT32_MIN);
    }
    last_class = c;
    const int32_t* const* col = column.data() + C.block0;
    const int32_t* K = block_K.data() + C.block0;
    const std::size_t* at0 = block_at.data() + C.block0;
    std::size_t d = 0;
    while (d < nb && col[d][p] == depth_y[d]) ++d;
    const uint16_t s = uint16_t(d);
    for (; d < nb; ++d) {
      const int32_t y = col[d][p];
      depth_y[d] = y;
      depth_p[d] = uint32_t(y) < uint32_t(K[d]) ? prob.data() + at0[d] + std::size_t(y) * npp : nullptr;
    }
    const std::size_t v0 = row_ranges[2 * std::size_t(p)], v1 = row_ranges[2 * std::size_t(p) + 1];
    const std::size_t c0 = 4 * v0 / CHUNK, c1 = (4 * v1 + CHUNK - 1) / CHUNK;
    for (std::size_t k = 0; k < nchunk; ++k) chunk_depth[k] = std::min(chunk_depth[k], s);
    double L = kernel(A, e, n, depth_p.data(), chunk_depth.data(), nb, U0c, f, tot, false, v0, v1);
    for (std::size_t k = c0; k < c1; ++k) chunk_depth[k] = uint16_t(nb);
    if (!(L >= 0.0)) {
      // Every term underflowed: from their logarithms.
      slow_row_terms(depth_p.data(), nb, A.W);
      L = kernel(A, e, n, depth_p.data(), chunk_depth.data(), nb, U0c, f, tot, true, v0, v1);
      if (!(L > 0.0) || !std::isfinite(L)) return false;
    }
  }
  return true;
}

// The build, step by step: each step fills the members its comment names
// and returns false where the products cannot be formed (the build then
// declines).
bool HessianProducts::build(std::span<const double> X, std::span<const int32_t> IY,
                            std::span<const double> COV, double F, std::span<const double> G) {
  if (!applies()) return false;
  Setup S;
  int32_t NCOV = 0;
  if (!shape(X, IY, COV, F, S, NCOV)) return false;
  std::vector<int32_t> rclass;
  if (!sort_rows(COV, NCOV, S, rclass)) return false;
  std::vector<char> is_slot;
  if (!item_blocks(IY, is_slot)) return false;
  std::vector<int64_t> count = base_categories(rclass);
  Points P0;
  if (!hessian_model::points_at(S, X, P0)) return false;
  theta_at = P0.theta;
  slot_param.assign(is_slot.begin(), is_slot.end());
  Differenced moved;
  if (!differenced_cells(S, X, is_slot, moved)) return false;
  if (!cell_tables(S, X, P0, moved)) return false;
  row_scratch(P0);
  if (!row_entries(count, rclass)) return false;
  if (!first_pass(F)) return false;
  stream16_tables();
  cell_sums();
  const std::vector<double> n_cell = R;
  std::vector<double> n_w(std::size_t(NPP), 0.0);
  for (std::size_t c = 0; c < cls.size(); ++c)
    for (std::size_t l = 0; l < std::size_t(NPP); ++l) n_w[l] += total[c * std::size_t(NPP) + l];
  if (!gradient_from_sums(n_cell, n_w, IY, G)) return false;
  if (!slot_second_derivatives(S, X, P0, n_cell)) return false;
  if (!differenced_second_derivatives(S, X, n_cell, n_w)) return false;
  // The likelihood's records as they were at X (CORCOM).
  if (!hessian_model::points_at(S, X, P0)) return false;
  for (const Block& B : blocks)
    if (!finite_all(B.B)) return false;
  if (!finite_all(cls[0].Bw)) return false;
  return true;
}

bool HessianProducts::shape(std::span<const double> X, std::span<const int32_t> IY,
                            std::span<const double> COV, double F, Setup& S, int32_t& NCOV) {
  // The model's kind, the grid, and the covariate columns the likelihood
  // reads.
  const int32_t IVB = DATDES.IVB;
  N = PARVAL.NFRCE;
  NROW = DATDES.NNN;
  if (N < 1 || NROW < 1 || X.size() < std::size_t(N) ||
      IY.size() < std::size_t(NROW) * (std::size_t(IVB) + 1) || !std::isfinite(F))
    return false;
  iy = IY;
  at.assign(X.begin(), X.begin() + N);
  mode = MLRCOM.MLFLAG == 1 ? 2 : NCOVT > 0 ? 1 : 0;
  S.mode = mode;
  S.NGRP = mode == 2 ? 1 : GRPCOM.NGRP;
  D = mode == 2 ? 1 : FACINF.FACTORS;
  S.D = D;
  if (mode == 2) {
    if (MLRCOM.MLSIZE1 < 1 || MLRCOM.MLSIZE1 > kCoefficients) return false;
    S.DIMS = MLRCOM.MLSIZE1 + 1;
  } else {
    S.DIMS = FACINF.FACTORS;
  }
  dims = S.DIMS;
  NP = grid_points(RUNOPT.NQUAD, S.DIMS);
  if (NP < 1 || NP > GRID_POINT_LIMIT / 2 || RUNOPT.NQUAD > 150) return false;
  S.NP = NP;
  NPP = (NP + CHUNK - 1) / CHUNK * CHUNK;
  // The covariate columns the likelihood reads: NCOVT with covariates; the
  // multilevel model's level-1 covariates (columns 1 .. NB-1) and level-2
  // ones (NB .. NB+NGT-2).
  NCOV = mode == 1 ? std::max(NCOVT, 0) : 0;
  if (mode == 2)
    NCOV = std::max(MLRCOM.MLSIZE1 - 1,
                    MLRCOM.MLSIZE1 + std::clamp(MLRCOM.MLSIZE2, int32_t(0),
                                                PatternMatrixRecord::SLOTS) - 2);
  return !(NCOV > 0 && COV.size() < std::size_t(NROW) * std::size_t(NCOV));
}

bool HessianProducts::sort_rows(std::span<const double> COV, int32_t NCOV, Setup& S,
                                std::vector<int32_t>& rclass) {
  // The classes and each row's class.
  cls.clear();
  row_class.clear();
  class_end.clear();
  hessian_model::RowClasses rc = hessian_model::row_classes(
      mode, NROW, GRPCOM.NGRP, GRPCOM.NPATG,
      GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0, NCOV, COV);
  for (auto& [group, cov] : rc.classes) {
    Class C;
    C.group = group;
    C.cov = std::move(cov);
    cls.push_back(std::move(C));
  }
  rclass = std::move(rc.row);
  const std::size_t nclass = cls.size();
  if (nclass == 0) return false;
  S.tables = mode == 2 ? int32_t(nclass) : S.NGRP;
  S.table_of_class.resize(nclass);
  S.class_cov.resize(nclass);
  for (std::size_t c = 0; c < nclass; ++c) {
    S.table_of_class[c] = mode == 2 ? int32_t(c) : cls[c].group - 1;
    S.class_cov[c] = &cls[c].cov;
  }
  return true;
}

bool HessianProducts::item_blocks(std::span<const int32_t> IY, std::vector<char>& is_slot) {
  // The blocks: every class's items in use and their slot parameters; each
  // block's cells and its column of the pattern table.
  blocks.clear();
  const int32_t IVB = DATDES.IVB;
  const int32_t Rs = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  is_slot.assign(std::size_t(N), 0);
  ncells = 0;
  for (std::size_t c = 0; c < cls.size(); ++c) {
    Class& C = cls[c];
    C.block0 = int32_t(blocks.size());
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t r = mode == 2 ? j : (C.group - 1) * IVB + j;
      if (r > Parmap::ROWS || r > PatternMatrixRecord::ROWS || PARMAP.IUSE[std::size_t(r - 1)] != 1)
        continue;
      const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES);
      if (K < 1) continue;
      Block B;
      B.c = int32_t(c);
      B.j = j;
      B.row = r;
      B.K = K;
      B.cell0 = ncells;
      for (int32_t s = 1; s <= Rs; ++s) {
        const int32_t m = entry_of(PATTERN_MATRIX.at(r, s), N);
        if (m < 0) continue;
        auto at = std::find(B.par.begin(), B.par.end(), m);
        if (at == B.par.end()) at = B.par.insert(B.par.end(), m);
        B.slots.push_back({s, int32_t(at - B.par.begin())});
        is_slot[std::size_t(m)] = 1;
      }
      B.nslot = int32_t(B.par.size());
      ncells += K;
      blocks.push_back(std::move(B));
    }
    C.nblock = int32_t(blocks.size()) - C.block0;
  }
  if (blocks.empty()) return false;
  cell_block.assign(std::size_t(ncells), 0);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (int32_t k = 0; k < blocks[b].K; ++k)
      cell_block[std::size_t(blocks[b].cell0 + k)] = int32_t(b);
  column.assign(blocks.size(), nullptr);
  for (std::size_t b = 0; b < blocks.size(); ++b)
    column[b] = IY.data() + std::size_t(blocks[b].j - 1) * std::size_t(NROW);
  return true;
}

std::vector<int64_t> HessianProducts::base_categories(const std::vector<int32_t>& rclass) {
  // The base categories: the most frequent response of each class's item
  // (counting the rows that miss it too, for the entries).
  std::vector<hessian_model::BlockColumn> cols(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b)
    cols[b] = {blocks[b].c, blocks[b].K, blocks[b].cell0, column[b]};
  std::vector<int64_t> count =
      hessian_model::response_counts(cols, ncells, rclass, int32_t(cls.size()), mode == 0);
  for (Block& B : blocks)
    B.base = int32_t(std::max_element(count.begin() + B.cell0, count.begin() + B.cell0 + B.K) -
                     (count.begin() + B.cell0));
  return count;
}

bool HessianProducts::differenced_cells(const Setup& S, std::span<const double> X,
                                        const std::vector<char>& is_slot, Differenced& d) {
  // The parameters no slot carries: which blocks and whether the weights
  // they move, and their rho there, by central differences.
  const int32_t IVB = DATDES.IVB;
  const std::size_t npp = std::size_t(NPP);
  std::vector<int32_t> latent;
  for (int32_t i = 0; i < N; ++i)
    if (!is_slot[std::size_t(i)]) latent.push_back(i);
  // Covariate effects belong to their items.
  std::vector<std::vector<int32_t>> effect_items(static_cast<std::size_t>(N));
  if (mode == 1) {
    const int32_t ni = std::clamp(COVCOM.NICOVT, int32_t(0), int32_t(10));
    for (int32_t j = 1; j <= IVB; ++j) {
      for (int32_t r = 1; r <= ni; ++r)
        if (const int32_t m = entry_of(ITEM_CATEGORY_TABLE.at(j, 2 + r), N); m >= 0)
          effect_items[std::size_t(m)].push_back(j);
      if (j <= 200)
        for (int32_t l = 1; l <= 10; ++l)
          if (const int32_t m = entry_of(
                  COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)], N);
              m >= 0)
            effect_items[std::size_t(m)].push_back(j);
    }
  }
  std::vector<double> x(X.begin(), X.begin() + N);
  std::vector<double> Pp, Pm;
  Points Ppl, Pmi;
  for (const int32_t i : latent) {
    const double h = STEP1 * std::max(1.0, std::abs(X[std::size_t(i)]));
    x[std::size_t(i)] = X[std::size_t(i)] + h;
    const bool okp = hessian_model::points_at(S, x, Ppl);
    x[std::size_t(i)] = X[std::size_t(i)] - h;
    const bool okm = hessian_model::points_at(S, x, Pmi);
    if (!okp || !okm) return false;
    if (Ppl.w != Pmi.w) {
      // A weight of 0 (the end nodes of a Ramsay-curve density) has no
      // logarithm: no row's term holds it.
      d.wpar.push_back(i);
      for (int64_t l = 0; l < NPP; ++l) {
        const double r = l < NP ? (std::log(Ppl.w[std::size_t(l)]) - std::log(Pmi.w[std::size_t(l)])) /
                                      (2.0 * h)
                                : 0.0;
        d.wrho.push_back(std::isfinite(r) ? r : 0.0);
      }
    }
    const std::vector<int32_t>& items_of = effect_items[std::size_t(i)];
    for (std::size_t b = 0; b < blocks.size(); ++b) {
      const Block& B = blocks[b];
      if (!items_of.empty() && std::find(items_of.begin(), items_of.end(), B.j) == items_of.end())
        continue;
      const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
      Pp.assign(std::size_t(B.K) * npp, 1.0);
      Pm.assign(std::size_t(B.K) * npp, 1.0);
      x[std::size_t(i)] = X[std::size_t(i)] + h;
      const bool a =
          hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Ppl, B.c),
                                     nullptr, 0, Pp.data(), nullptr);
      x[std::size_t(i)] = X[std::size_t(i)] - h;
      const bool bb =
          hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Pmi, B.c),
                                     nullptr, 0, Pm.data(), nullptr);
      if (!a || !bb) return false;
      if (Pp == Pm) continue;
      Moved mv{int32_t(b), i, std::vector<double>(std::size_t(B.K) * npp, 0.0)};
      for (std::size_t e = 0; e < Pp.size(); ++e)
        if (std::size_t(e % npp) < std::size_t(NP)) {
          const double pp = Pp[e], pm = Pm[e];
          mv.rho[e] = held_constant(pp) && held_constant(pm)
                          ? 0.0
                          : (std::log(prob_guard(pp)) - std::log(prob_guard(pm))) / (2.0 * h);
        }
      d.moved.push_back(std::move(mv));
    }
    x[std::size_t(i)] = X[std::size_t(i)];
  }
  for (const Moved& mv : d.moved) blocks[std::size_t(mv.block)].par.push_back(mv.param);
  n_slot_params = 0;
  for (int32_t i = 0; i < N; ++i) n_slot_params += is_slot[std::size_t(i)];
  std::vector<char> used(std::size_t(N), 0);
  for (const Moved& mv : d.moved) used[std::size_t(mv.param)] = 1;
  for (const int32_t i : d.wpar) used[std::size_t(i)] = 1;
  n_latent_params = 0;
  for (const char u : used) n_latent_params += u;
  return true;
}

bool HessianProducts::cell_tables(const Setup& S, std::span<const double> X, const Points& P0,
                                  Differenced& d) {
  // The sizes of the tables.
  const std::size_t npp = std::size_t(NPP);
  std::size_t rho_size = 0;
  for (Block& B : blocks) {
    B.rho0 = rho_size;
    rho_size += std::size_t(B.K) * B.par.size() * npp;
  }
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  const double doubles = double(rho_size) + double(d.wrho.size()) +
                         double(ncells) * double(npp) * 2.0 + double(ids) * double(npp) * 2.0 +
                         double(cls.size()) * double(npp) * 2.0;
  if (doubles > double(CELL_TABLE_LIMIT)) return false;

  // The probabilities and analytic rho at X, then the differenced rho.
  rho.assign(rho_size, 0.0);
  prob.assign(std::size_t(ncells) * npp, 1.0);
  for (const Block& B : blocks) {
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                    theta_of(S, P0, B.c), &B.slots, int32_t(B.par.size()),
                                    prob.data() + std::size_t(B.cell0) * npp, rho.data() + B.rho0))
      return false;
  }
  for (const Moved& mv : d.moved) {
    const Block& B = blocks[std::size_t(mv.block)];
    const std::size_t m = B.par.size();
    const std::size_t a = std::size_t(std::find(B.par.begin(), B.par.end(), mv.param) - B.par.begin());
    for (int32_t k = 0; k < B.K; ++k)
      std::copy(mv.rho.begin() + std::ptrdiff_t(std::size_t(k) * npp),
                mv.rho.begin() + std::ptrdiff_t(std::size_t(k + 1) * npp),
                rho.begin() + std::ptrdiff_t(B.rho0 + (std::size_t(k) * m + a) * npp));
  }
  if (!finite_all(rho) || !finite_all(d.wrho)) return false;
  rhow = std::move(d.wrho);
  for (Class& C : cls) C.wpar = d.wpar;
  return true;
}

void HessianProducts::row_scratch(const Points& P0) {
  // The weights and their logarithms (0 and -infinity past the points),
  // and the tables a row's pass works in.
  const std::size_t npp = std::size_t(NPP), nclass = cls.size();
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  wts.assign(npp, 0.0);
  logw.assign(npp, -HUGE_VAL);
  for (int64_t l = 0; l < NP; ++l) {
    wts[std::size_t(l)] = P0.w[std::size_t(l)];
    logw[std::size_t(l)] = std::log(P0.w[std::size_t(l)]);
  }
  U0.assign(nclass * npp, 0.0);
  total.assign(nclass * npp, 0.0);
  delta.assign(ids * npp, 0.0);
  std::size_t depth = 0;
  for (const Class& C : cls) depth = std::max(depth, std::size_t(C.nblock));
  stack.assign((depth + 1) * npp, 1.0);
  depth_y.assign(depth, INT32_MIN);
  depth_p.assign(depth, nullptr);

  block_K.resize(blocks.size());
  block_at.resize(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    block_K[b] = blocks[b].K;
    block_at[b] = std::size_t(blocks[b].cell0) * npp;
  }
}

bool HessianProducts::row_entries(std::vector<int64_t>& count, std::vector<int32_t>& rclass) {
  // The rows' entries: the cells other than the base and the items
  // missing, in block order, each in a byte where the cells and blocks
  // number 256 or fewer (written by the first pass over the rows); each
  // row's class.
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  const std::size_t nclass = cls.size();
  std::size_t all = 0;
  for (std::size_t id = 0; id < ids; ++id) all += std::size_t(count[id]);
  for (const Block& B : blocks) all -= std::size_t(count[std::size_t(B.cell0 + B.base)]);
  count = std::vector<int64_t>();
  entries8.clear();
  entries16.clear();
  entries32.clear();
  const std::size_t width = ids <= 256 ? 1 : ids <= 65536 ? 2 : 4;
  if (all * width > ENTRY_BYTES) return false;
  if (width == 1)
    entries8.resize(all);
  else if (width == 2)
    entries16.resize(all);
  else
    entries32.resize(all);
  entry_width = int32_t(width);
  row_count.assign(std::size_t(NROW), 0);
  block_base.resize(blocks.size());
  for (std::size_t b = 0; b < blocks.size(); ++b) block_base[b] = blocks[b].base;
  for (const Class& C : cls)
    if (C.nblock > UINT16_MAX) return false;
  if (mode != 0) {
    row_class.resize(std::size_t(NROW));
    for (int32_t p = 0; p < NROW; ++p)
      row_class[std::size_t(p)] =
          rclass[std::size_t(p)] < 0 ? UINT32_MAX : uint32_t(rclass[std::size_t(p)]);
  } else {
    // The group ranges give the classes, where every row is walked.
    class_end.assign(nclass, 0);
    bool every = true;
    for (int32_t p = 0; p < NROW; ++p) {
      const int32_t c = rclass[std::size_t(p)];
      if (c < 0 || (p > 0 && c < rclass[std::size_t(p - 1)])) every = false;
      if (c >= 0) class_end[std::size_t(c)] = p + 1;
    }
    for (std::size_t c = 1; c < nclass; ++c)
      class_end[c] = std::max(class_end[c], class_end[c - 1]);
    if (!every) {
      class_end.clear();
      row_class.resize(std::size_t(NROW));
      for (int32_t p = 0; p < NROW; ++p)
        row_class[std::size_t(p)] =
            rclass[std::size_t(p)] < 0 ? UINT32_MAX : uint32_t(rclass[std::size_t(p)]);
    }
  }
  rclass = std::vector<int32_t>();
  return true;
}

bool HessianProducts::first_pass(double F) {
  // n(cell, l): the rows' weights f post, and F from the same terms,
  // checked against the walk's; the rows' entries written and their
  // posterior weights kept where the rows' points, at most, are within
  // twice the limit (the vectors that count are fewer).
  const std::size_t npp = std::size_t(NPP);
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  acc.assign(ids * npp, 0.0);
  R.assign(std::size_t(ncells) * npp, 0.0);
  tt.assign(npp + 1, 0.0);
  uu.assign(npp, 0.0);
  double Fmine = 0.0;
  post.clear();
  post_ranges.clear();
  if (double(NROW) * double(npp) <= 2.0 * double(POSTERIOR_LIMIT)) {
    post.reserve(std::min(POSTERIOR_LIMIT, std::size_t(NROW) * npp));
    post_ranges.assign(2 * std::size_t(NROW), 0);
  }
  row_ranges = rt::LargeVector<uint32_t>();
  if (npp > CHUNK) row_ranges.assign(2 * std::size_t(NROW), 0);
  const bool passed =
      entry_width == 1
          ? rows_pass(entries8.data(), false, &Fmine, nullptr, nullptr, entries8.data())
      : entry_width == 2
          ? rows_pass(entries16.data(), false, &Fmine, nullptr, nullptr, entries16.data())
          : rows_pass(entries32.data(), false, &Fmine, nullptr, nullptr, entries32.data());
  if (post_ranges.empty()) post.clear();
  if (!post.empty()) row_ranges = rt::LargeVector<uint32_t>();
  if (!passed || !(std::abs(Fmine - F) <= 1.0e-9 * std::max(1.0, std::abs(F)))) return false;
  F_at = F;
  F_own = Fmine;
  return true;
}

void HessianProducts::stream16_tables() {
  // Products that form the rows' weights again on a grid of 16 points:
  // from the base rows and the entries' ratios, where every point of every
  // class's base row lies well inside the range of doubles.
  T0.clear();
  if (!post.empty() || NPP != CHUNK || entry_width != 1) return;
  const std::size_t npp = std::size_t(NPP), nclass = cls.size();
  const std::size_t ids = std::size_t(ncells) + blocks.size();
  std::vector<double> t0(nclass * npp, 0.0);
  bool safe = true;
  for (std::size_t c = 0; c < nclass && safe; ++c) {
    const Class& C = cls[c];
    std::array<double, CHUNK> lt{};
    for (int64_t l = 0; l < NP; ++l) lt[std::size_t(l)] = logw[std::size_t(l)];
    for (int32_t b = C.block0; b < C.block0 + C.nblock; ++b) {
      const Block& B = blocks[std::size_t(b)];
      for (int64_t l = 0; l < NP; ++l)
        lt[std::size_t(l)] += std::log(prob[std::size_t(B.cell0 + B.base) * npp + std::size_t(l)]);
    }
    double top = -HUGE_VAL, low = HUGE_VAL;
    for (int64_t l = 0; l < NP; ++l) {
      top = std::max(top, lt[std::size_t(l)]);
      low = std::min(low, lt[std::size_t(l)]);
    }
    // (Its products then stay below e^460 and its terms above e^-660.)
    safe = std::isfinite(top) && top > -460.0 && low - top > -660.0;
    for (int64_t l = 0; l < NP && safe; ++l)
      t0[c * npp + std::size_t(l)] = std::exp(lt[std::size_t(l)] - top);
  }
  if (!safe) return;
  ratio.assign(ids * npp, 1.0);
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& B = blocks[b];
    const double* pb = prob.data() + std::size_t(B.cell0 + B.base) * npp;
    for (int32_t k = 0; k <= B.K; ++k) {
      if (k == B.base) continue;
      const std::size_t id = k < B.K ? std::size_t(B.cell0 + k) : std::size_t(ncells) + b;
      for (int64_t l = 0; l < NP; ++l)
        ratio[id * npp + std::size_t(l)] =
            (k < B.K ? prob[std::size_t(B.cell0 + k) * npp + std::size_t(l)] : 1.0) / pb[l];
    }
  }
  std::size_t longest = 0;
  for (int32_t p = 0; p < NROW; ++p)
    longest = std::max(longest, std::size_t(row_count[std::size_t(p)]));
  Tst.assign((longest + 1) * npp, 0.0);
  Ust.assign((longest + 1) * npp, 0.0);
  Wst.assign((longest + 1) * npp, 0.0);
  path.assign(longest + 1, 0);
  T0 = std::move(t0);
}

bool HessianProducts::gradient_from_sums(const std::vector<double>& n_cell,
                                         const std::vector<double>& n_w,
                                         std::span<const int32_t> IY, std::span<const double> G) {
  // The gradient from the sums n: -sum n rho over every cell and the
  // weights; its item-parameter entries against the walk's.
  const std::size_t npp = std::size_t(NPP);
  const std::vector<int32_t>& wpar = cls[0].wpar;
  grad.assign(std::size_t(N), 0.0);
  for (const Block& B : blocks) {
    const std::size_t m = B.par.size();
    for (int32_t k = 0; k < B.K; ++k) {
      const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
      for (std::size_t a = 0; a < m; ++a) {
        const double* q = rho.data() + B.rho0 + (std::size_t(k) * m + a) * npp;
        double sum = 0.0;
        for (std::size_t l = 0; l < npp; ++l) sum += q[l] * nk[l];
        grad[std::size_t(B.par[a])] -= sum;
      }
    }
  }
  for (std::size_t a = 0; a < wpar.size(); ++a) {
    double sum = 0.0;
    for (std::size_t l = 0; l < npp; ++l) sum += rhow[a * npp + l] * n_w[l];
    grad[std::size_t(wpar[a])] -= sum;
  }
  if (!finite_all(grad)) return false;
  if (G.size() >= std::size_t(N)) {
    const std::size_t IVB = std::size_t(DATDES.IVB);
    double cases = 0.0;
    for (int32_t p = 0; p < NROW; ++p)
      cases += std::abs(double(IY[IVB * std::size_t(NROW) + std::size_t(p)]));
    for (int32_t i = 0; i < N; ++i)
      if (slot_param[std::size_t(i)] &&
          !(std::abs(grad[std::size_t(i)] - G[std::size_t(i)]) <=
            1.0e-7 * std::max(1.0, cases) + 1.0e-7 * std::abs(G[std::size_t(i)])))
        return false;
  }
  return true;
}

bool HessianProducts::slot_second_derivatives(const Setup& S, std::span<const double> X,
                                              const Points& P0, const std::vector<double>& n_cell) {
  // The blocks' slot parameters: their analytic second derivatives.
  const std::size_t npp = std::size_t(NPP);
  for (Block& B : blocks) {
    const std::size_t m = B.par.size();
    B.B.assign(m * m, 0.0);
    if (B.nslot > 0)
      hessian_model::block_slot_hessian(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                        theta_of(S, P0, B.c), B.slots, int32_t(m),
                                        n_cell.data() + std::size_t(B.cell0) * npp, B.B);
  }
  return true;
}

bool HessianProducts::differenced_second_derivatives(const Setup& S, std::span<const double> X,
                                                     const std::vector<double>& n_cell,
                                                     const std::vector<double>& n_w) {
  // The differenced parameters: the slot parameters' rho differenced in
  // them (the points at X + h e_i and X - h e_i shared by every block),
  // and mixed second differences of log P for each pair of them that a
  // block shares (four points per pair).
  const std::size_t npp = std::size_t(NPP);
  const std::vector<int32_t>& wpar = cls[0].wpar;
  std::vector<int32_t> diffed = wpar;
  for (const Block& B : blocks)
    for (std::size_t a = std::size_t(B.nslot); a < B.par.size(); ++a)
      if (std::find(diffed.begin(), diffed.end(), B.par[a]) == diffed.end())
        diffed.push_back(B.par[a]);
  std::vector<double> step(std::size_t(N), 0.0);
  for (const int32_t i : diffed) step[std::size_t(i)] = STEP2 * std::max(1.0, std::abs(X[std::size_t(i)]));
  const auto column_of = [](const Block& B, int32_t i) {
    const auto at = std::find(B.par.begin() + B.nslot, B.par.end(), i);
    return at == B.par.end() ? -1 : int32_t(at - B.par.begin());
  };
  std::vector<double> x(X.begin(), X.begin() + N);
  std::vector<double> rp, rm, pr;
  Points Ppl, Pmi;
  for (const int32_t i : diffed) {
    const double h = step[std::size_t(i)];
    x[std::size_t(i)] = X[std::size_t(i)] + h;
    const bool okp = hessian_model::points_at(S, x, Ppl);
    x[std::size_t(i)] = X[std::size_t(i)] - h;
    const bool okm = hessian_model::points_at(S, x, Pmi);
    if (!okp || !okm) return false;
    for (Block& B : blocks) {
      const int32_t col = column_of(B, i);
      if (col < 0 || B.nslot == 0) continue;
      const std::size_t m = B.par.size(), rs = std::size_t(B.K) * m * npp;
      const std::vector<double>& cv = cls[std::size_t(B.c)].cov;
      rp.assign(rs, 0.0);
      rm.assign(rs, 0.0);
      pr.assign(std::size_t(B.K) * npp, 1.0);
      x[std::size_t(i)] = X[std::size_t(i)] + h;
      bool ok =
          hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Ppl, B.c),
                                     &B.slots, int32_t(m), pr.data(), rp.data());
      x[std::size_t(i)] = X[std::size_t(i)] - h;
      ok = ok &&
           hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cv, theta_of(S, Pmi, B.c),
                                      &B.slots, int32_t(m), pr.data(), rm.data());
      if (!ok) return false;
      for (std::size_t a = 0; a < std::size_t(B.nslot); ++a) {
        double s = 0.0;
        for (int32_t k = 0; k < B.K; ++k) {
          const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
          const double* p1 = rp.data() + (std::size_t(k) * m + a) * npp;
          const double* p2 = rm.data() + (std::size_t(k) * m + a) * npp;
          for (int64_t l = 0; l < NP; ++l) s += nk[l] * (p1[l] - p2[l]);
        }
        s /= 2.0 * h;
        B.B[a * m + std::size_t(col)] = B.B[std::size_t(col) * m + a] = s;
      }
    }
    x[std::size_t(i)] = X[std::size_t(i)];
  }
  const std::size_t nw = wpar.size();
  std::vector<double>& Bw = cls[0].Bw;
  Bw.assign(nw * nw, 0.0);
  for (std::size_t d1 = 0; d1 < diffed.size(); ++d1)
    for (std::size_t d2 = d1; d2 < diffed.size(); ++d2) {
      const int32_t i = diffed[d1], i2 = diffed[d2];
      const auto wi = std::find(wpar.begin(), wpar.end(), i), wi2 = std::find(wpar.begin(), wpar.end(), i2);
      const bool weights = wi != wpar.end() && wi2 != wpar.end();
      bool shared = false;
      for (const Block& B : blocks)
        if (column_of(B, i) >= 0 && column_of(B, i2) >= 0) shared = true;
      if (!weights && !shared) continue;
      const double h = step[std::size_t(i)], h2 = step[std::size_t(i2)];
      // The four corners X +- h e_i +- h2 e_i2 (X + 2h, X, X, X - 2h when
      // i = i2), each value signed by the product of its signs.
      double sw = 0.0;
      for (const double s1 : {1.0, -1.0})
        for (const double s2 : {1.0, -1.0}) {
          x[std::size_t(i)] = X[std::size_t(i)] + s1 * h;
          x[std::size_t(i2)] = (i2 == i ? x[std::size_t(i)] : X[std::size_t(i2)]) + s2 * h2;
          if (!hessian_model::points_at(S, x, Ppl)) return false;
          const double sg = s1 * s2;
          if (weights)
            for (int64_t l = 0; l < NP; ++l) {
              const double w = Ppl.w[std::size_t(l)];
              if (w > 0.0) sw += sg * n_w[std::size_t(l)] * std::log(w);
            }
          if (!shared) continue;
          for (Block& B : blocks) {
            const int32_t c1 = column_of(B, i), c2 = column_of(B, i2);
            if (c1 < 0 || c2 < 0) continue;
            pr.assign(std::size_t(B.K) * npp, 1.0);
            if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x,
                                            cls[std::size_t(B.c)].cov, theta_of(S, Ppl, B.c),
                                            nullptr, 0, pr.data(), nullptr))
              return false;
            double s = 0.0;
            for (int32_t k = 0; k < B.K; ++k) {
              const double* nk = n_cell.data() + std::size_t(B.cell0 + k) * npp;
              const double* p = pr.data() + std::size_t(k) * npp;
              for (int64_t l = 0; l < NP; ++l) s += nk[l] * std::log(prob_guard(p[l]));
            }
            const std::size_t m = B.par.size();
            B.B[std::size_t(c1) * m + std::size_t(c2)] += sg * s / (4.0 * h * h2);
            if (c1 != c2) B.B[std::size_t(c2) * m + std::size_t(c1)] += sg * s / (4.0 * h * h2);
          }
        }
      x[std::size_t(i)] = X[std::size_t(i)];
      x[std::size_t(i2)] = X[std::size_t(i2)];
      if (weights) {
        const std::size_t a = std::size_t(wi - wpar.begin()), a2 = std::size_t(wi2 - wpar.begin());
        Bw[a * nw + a2] = Bw[a2 * nw + a] = sw / (4.0 * h * h2);
      }
    }
  return true;
}

const double* HessianProducts::theta_of(const Setup& S, const Points& P, int32_t c) const {
  return P.theta.data() +
         std::size_t(S.table_of_class[std::size_t(c)]) * std::size_t(NP) * std::size_t(D);
}

hessian_model::Setup HessianProducts::setup() const {
  hessian_model::Setup S;
  S.mode = mode;
  S.D = D;
  S.DIMS = dims;
  S.NGRP = mode == 2 ? 1 : GRPCOM.NGRP;
  S.NP = NP;
  S.tables = mode == 2 ? int32_t(cls.size()) : S.NGRP;
  for (const Class& C : cls) {
    S.table_of_class.push_back(mode == 2 ? int32_t(S.table_of_class.size()) : C.group - 1);
    S.class_cov.push_back(&C.cov);
  }
  return S;
}

bool HessianProducts::value(std::span<const double> X, double& F, bool AFRESH) {
  F = value_of(X, AFRESH);
  return !std::isnan(F) || AFRESH;
}

double HessianProducts::value_of(std::span<const double> X, bool afresh) {
  if (X.size() < std::size_t(N)) return std::nan("");
  const std::size_t npp = std::size_t(NPP);
  // The parameters that differ from the tables' X, and the blocks they
  // move.
  changed_blocks.clear();
  bool slots_only = true, any = false;
  for (int32_t i = 0; i < N; ++i) {
    if (X[std::size_t(i)] == at[std::size_t(i)]) continue;
    any = true;
    if (!slot_param[std::size_t(i)]) slots_only = false;
  }
  if (!any) return F_at;
  if (slots_only && !post.empty() && NPP <= CHUNK) {
    for (std::size_t b = 0; b < blocks.size(); ++b)
      for (const int32_t i : blocks[b].par)
        if (X[std::size_t(i)] != at[std::size_t(i)]) {
          changed_blocks.push_back(int32_t(b));
          break;
        }
    if (changed_blocks.size() <= RATIO_BLOCKS) {
      const double F = ratio_value(X);
      if (std::isfinite(F)) return F;
    }
  }
  if (!afresh) return std::nan("");
  // The probabilities of every cell and the weights at X, then each row's
  // log L from them, as the build forms them; F is the walk's at the
  // tables' X plus the change of the tables' own.
  const hessian_model::Setup S = setup();
  Points P;
  if (!hessian_model::points_at(S, X, P)) return HUGE_VAL;
  prob_at.assign(prob.size(), 1.0);
  for (const Block& B : blocks) {
    const double* theta = P.theta.data() + std::size_t(S.table_of_class[std::size_t(B.c)]) *
                                               std::size_t(NP) * std::size_t(D);
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                    theta, nullptr, 0, prob_at.data() + std::size_t(B.cell0) * npp,
                                    nullptr))
      return std::nan("");
  }
  w_at.assign(npp, 0.0);
  std::copy(P.w.begin(), P.w.end(), w_at.begin());
  double F = 0.0;
  const bool ok =
      entry_width == 1   ? rows_pass<uint8_t>(entries8.data(), false, &F, prob_at.data(), w_at.data(), nullptr)
      : entry_width == 2 ? rows_pass<uint16_t>(entries16.data(), false, &F, prob_at.data(), w_at.data(), nullptr)
                         : rows_pass<uint32_t>(entries32.data(), false, &F, prob_at.data(), w_at.data(), nullptr);
  // The likelihood's records as they are at the tables' X (the correlated
  // density's matrix).
  Points P0;
  hessian_model::points_at(S, at, P0);
  return ok ? F_at + (F - F_own) : HUGE_VAL;
}

void HessianProducts::values(std::span<const std::vector<double>> X, std::span<double> F) {
  const std::size_t npp = std::size_t(NPP);
  // With the posterior weights held, each point by the ratio form.
  if (!post.empty()) {
    for (std::size_t t = 0; t < X.size() && t < F.size(); ++t) F[t] = value_of(X[t], false);
    return;
  }
  // The points the ratio form serves, and their moved blocks' ratio rows.
  std::vector<int32_t> served;
  batch_ratio.clear();
  batch_rows.clear();
  batch_first.assign(X.size() + 1, 0);
  for (std::size_t t = 0; t < X.size() && t < F.size(); ++t) {
    batch_first[t] = batch_rows.size();
    F[t] = std::nan("");
    const std::span<const double> x(X[t]);
    if (x.size() < std::size_t(N)) continue;
    bool slots_only = true, any = false;
    for (int32_t i = 0; i < N; ++i) {
      if (x[std::size_t(i)] == at[std::size_t(i)]) continue;
      any = true;
      if (!slot_param[std::size_t(i)]) slots_only = false;
    }
    if (!any) {
      F[t] = F_at;
      continue;
    }
    if (!slots_only) continue;
    std::size_t moved = 0;
    bool fits = true;
    const std::size_t first = batch_rows.size();
    for (std::size_t b = 0; b < blocks.size() && fits; ++b) {
      const Block& B = blocks[b];
      bool moves = false;
      for (const int32_t i : B.par) moves = moves || x[std::size_t(i)] != at[std::size_t(i)];
      if (!moves) continue;
      if (++moved > RATIO_BLOCKS) {
        fits = false;
        break;
      }
      const std::size_t start = batch_ratio.size();
      batch_ratio.resize(start + std::size_t(B.K) * npp, 1.0);
      double* pn = batch_ratio.data() + start;
      const double* theta =
          theta_at.data() + std::size_t(mode == 2 ? B.c : cls[std::size_t(B.c)].group - 1) *
                                std::size_t(NP) * std::size_t(D);
      if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, x, cls[std::size_t(B.c)].cov,
                                      theta, nullptr, 0, pn, nullptr)) {
        fits = false;
        break;
      }
      for (int32_t k = 0; k < B.K; ++k)
        for (std::size_t l = 0; l < npp; ++l) {
          double& r = pn[std::size_t(k) * npp + l];
          r = l < std::size_t(NP) ? r / prob[std::size_t(B.cell0 + k) * npp + l] : 0.0;
          if (!std::isfinite(r)) fits = false;
        }
      batch_rows.emplace_back(int32_t(b), start);
    }
    if (!fits) {
      batch_rows.resize(first);
      continue;
    }
    served.push_back(int32_t(t));
  }
  batch_first[X.size()] = batch_rows.size();
  if (served.empty()) return;
  std::vector<double> change(served.size(), 0.0);
  const bool ok = entry_width == 1   ? rows_values(entries8.data(), served, change)
                  : entry_width == 2 ? rows_values(entries16.data(), served, change)
                                     : rows_values(entries32.data(), served, change);
  for (std::size_t m = 0; m < served.size(); ++m)
    F[std::size_t(served[m])] =
        ok && std::isfinite(change[m]) ? F_at - change[m] : std::nan("");
}

template <class E>
bool HessianProducts::rows_values(const E* entries, std::span<const int32_t> points,
                                  std::span<double> change) {
  // The rows as the build's pass walks them, each row's terms formed once;
  // per point, f log of the sum over the points of the row's terms times
  // its moved items' ratios, less f log L.
  const std::size_t npp = std::size_t(NPP);
  const auto kernel = row_kernel<E, 3>();
  RowArgs A;
  A.delta = delta.data();
  A.acc = acc.data();
  A.TT = tt.data();
  A.UU = uu.data();
  A.W = wts.data();
  A.stack = stack.data();
  A.npp = npp;
  A.nv = npp / 4;
  const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
  int32_t c = 0, last_class = -1;
  std::size_t valid = 0, at_entry = 0;
  uint32_t range[2] = {0, 0};
  std::vector<double>& q = ratio_at;  // a point's product of ratios over the grid
  q.assign(npp, 1.0);
  for (int32_t p = 0; p < NROW; ++p) {
    const std::size_t n = row_count[std::size_t(p)];
    const E* e = entries + at_entry;
    at_entry += n;
    const int in_class = class_at(p, c);
    if (in_class < 0) break;
    if (in_class == 0) continue;
    const double f = mode == 2 ? 1.0 : double(freq[p]);
    if (f == 0.0) continue;
    const Class& C = cls[std::size_t(c)];
    const std::size_t nb = std::size_t(C.nblock);
    if (c != last_class) {
      valid = 0;
      std::fill(depth_y.begin(), depth_y.begin() + std::ptrdiff_t(nb), INT32_MIN);
    }
    last_class = c;
    const int32_t* const* col = column.data() + C.block0;
    const int32_t* K = block_K.data() + C.block0;
    const std::size_t* at0 = block_at.data() + C.block0;
    std::size_t d = 0;
    while (d < nb && col[d][p] == depth_y[d]) ++d;
    std::size_t s = std::min(d, valid);
    for (; d < nb; ++d) {
      const int32_t y = col[d][p];
      depth_y[d] = y;
      depth_p[d] = uint32_t(y) < uint32_t(K[d]) ? prob.data() + at0[d] + std::size_t(y) * npp
                                                : nullptr;
    }
    double L = kernel(A, e, n, depth_p.data(), s, nb, nullptr, nullptr, f, nullptr, false, range);
    valid = nb;
    if (!(L >= 0.0)) {
      // Every term underflowed: from their logarithms (the scale cancels).
      slow_row_terms(depth_p.data(), nb, A.W);
      L = 0.0;
      for (std::size_t l = 0; l < npp; ++l) L += tt[l];
      if (!(L > 0.0) || !std::isfinite(L)) return false;
    }
    const double logL = std::log(L);
    for (std::size_t m = 0; m < points.size(); ++m) {
      const std::size_t t = std::size_t(points[m]);
      bool moved = false;
      for (std::size_t r = batch_first[t]; r < batch_first[t + 1]; ++r) {
        const auto [b, start] = batch_rows[r];
        const Block& B = blocks[std::size_t(b)];
        if (B.c != c) continue;
        const int32_t y = column[std::size_t(b)][p];
        if (uint32_t(y) >= uint32_t(B.K)) continue;
        const double* ratio = batch_ratio.data() + start + std::size_t(y) * npp;
        if (!moved) {
          std::copy(ratio, ratio + npp, q.begin());
          moved = true;
        } else {
          for (std::size_t l = 0; l < npp; ++l) q[l] *= ratio[l];
        }
      }
      if (!moved) continue;
      double sum = 0.0;
      for (std::size_t l = 0; l < npp; ++l) sum += tt[l] * q[l];
      if (!(sum > 0.0) || !std::isfinite(sum)) {
        change[m] = std::nan("");
        continue;
      }
      change[m] += f * (std::log(sum) - logL);
    }
  }
  return true;
}

double HessianProducts::ratio_value(std::span<const double> X) {
  // Where only a few items' parameters change: each row's L at X is its L
  // at the tables' X times the sum over its points of its posterior weight
  // times the ratios of its changed items' new probabilities to the old.
  const std::size_t npp = std::size_t(NPP);
  const std::size_t nc = changed_blocks.size();
  ratio_at.assign(nc * std::size_t(MAX_CATEGORIES) * npp, 1.0);
  std::vector<double> pn;
  for (std::size_t m = 0; m < nc; ++m) {
    const Block& B = blocks[std::size_t(changed_blocks[m])];
    pn.assign(std::size_t(B.K) * npp, 1.0);
    const double* theta =
        theta_at.data() + std::size_t(mode == 2 ? B.c : cls[std::size_t(B.c)].group - 1) *
                              std::size_t(NP) * std::size_t(D);
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                    theta, nullptr, 0, pn.data(), nullptr))
      return std::nan("");
    for (int32_t k = 0; k < B.K; ++k)
      for (int64_t l = 0; l < NP; ++l) {
        const double r = pn[std::size_t(k) * npp + std::size_t(l)] /
                         prob[std::size_t(B.cell0 + k) * npp + std::size_t(l)];
        if (!std::isfinite(r)) return std::nan("");
        ratio_at[(m * std::size_t(MAX_CATEGORIES) + std::size_t(k)) * npp + std::size_t(l)] = r;
      }
  }
  const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
  double change = 0.0;
  std::size_t at_post = 0;
  int32_t c = 0;
  v4d q[R4], x[R4];
  for (int32_t p = 0; p < NROW; ++p) {
    const uint32_t* r = post_ranges.data() + 2 * std::size_t(p);
    const double* post_p = post.data() + at_post;
    at_post += 4 * std::size_t(r[1] - r[0]);
    const int in_class = class_at(p, c);
    if (in_class < 0) break;
    if (in_class == 0) continue;
    const double f = mode == 2 ? 1.0 : double(freq[p]);
    if (f == 0.0 || r[1] != 4) continue;
    // The ratio rows of the row's moved items.
    std::array<const double*, RATIO_BLOCKS> rows{};
    std::size_t nr = 0;
    for (std::size_t m = 0; m < nc; ++m) {
      const int32_t b = changed_blocks[m];
      const Block& B = blocks[std::size_t(b)];
      if (B.c != c) continue;
      const int32_t y = column[std::size_t(b)][p];
      if (uint32_t(y) >= uint32_t(B.K)) continue;
      rows[nr++] = ratio_at.data() + (m * std::size_t(MAX_CATEGORIES) + std::size_t(y)) * npp;
    }
    if (nr == 0) continue;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) load(q[h], rows[0] + 4 * h);
    for (std::size_t k = 1; k < nr; ++k) {
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], rows[k] + 4 * h);
        q[h] *= x[h];
      }
    }
    v4d sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], post_p + 4 * h);
      sum += x[h] * q[h];
    }
    const double t = lanes_sum(sum);
    if (!(t >= DBL_MIN) || !std::isfinite(t)) return std::nan("");
    change += f * std::log(t);
  }
  return F_at - change;
}

void HessianProducts::complete_diagonal(std::span<double> OUT) const {
  std::fill(OUT.begin(), OUT.end(), 0.0);
  for (const Block& B : blocks) {
    const std::size_t m = B.par.size();
    for (std::size_t a = 0; a < m; ++a) OUT[std::size_t(B.par[a])] -= B.B[a * m + a];
  }
  if (cls.empty()) return;
  const std::vector<int32_t>& wpar = cls[0].wpar;
  const std::vector<double>& Bw = cls[0].Bw;
  const std::size_t m = wpar.size();
  if (Bw.size() != m * m) return;
  for (std::size_t a = 0; a < m; ++a) OUT[std::size_t(wpar[a])] -= Bw[a * m + a];
}

void HessianProducts::product(std::span<const double> V, std::span<double> OUT) {
  const std::size_t npp = std::size_t(NPP);
  const std::size_t nclass = cls.size();
  const std::vector<int32_t>& wpar = cls[0].wpar;
  // rho.v of the weights, then of every cell, into U0 and the deltas.
  for (std::size_t c = 0; c < nclass; ++c) {
    double* u0 = U0.data() + c * npp;
    std::fill(u0, u0 + npp, 0.0);
    for (std::size_t a = 0; a < wpar.size(); ++a) {
      const double va = V[std::size_t(wpar[a])];
      const double* q = rhow.data() + a * npp;
      for (std::size_t l = 0; l < npp; ++l) u0[l] += va * q[l];
    }
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const Block& B = blocks[b];
    const std::size_t m = B.par.size();
    for (int32_t k = 0; k < B.K; ++k) {
      double* r = R.data() + std::size_t(B.cell0 + k) * npp;
      std::fill(r, r + npp, 0.0);
      for (std::size_t a = 0; a < m; ++a) {
        const double va = V[std::size_t(B.par[a])];
        if (va == 0.0) continue;
        const double* q = rho.data() + B.rho0 + (std::size_t(k) * m + a) * npp;
        for (std::size_t l = 0; l < npp; ++l) r[l] += va * q[l];
      }
    }
    const double* rb = R.data() + std::size_t(B.cell0 + B.base) * npp;
    double* u0 = U0.data() + std::size_t(B.c) * npp;
    for (std::size_t l = 0; l < npp; ++l) u0[l] += rb[l];
    for (int32_t k = 0; k <= B.K; ++k) {
      if (k == B.base) continue;
      const std::size_t id = k < B.K ? std::size_t(B.cell0 + k) : std::size_t(ncells) + b;
      double* d = delta.data() + id * npp;
      if (k < B.K) {
        const double* rk = R.data() + std::size_t(B.cell0 + k) * npp;
        for (std::size_t l = 0; l < npp; ++l) d[l] = rk[l] - rb[l];
      } else {
        for (std::size_t l = 0; l < npp; ++l) d[l] = -rb[l];
      }
    }
  }
  // M of every cell from each row's weights f post (u - ubar).
  if (entry_width == 1)
    rows_pass<uint8_t>(entries8.data(), true, nullptr, nullptr, nullptr, nullptr);
  else if (entry_width == 2)
    rows_pass<uint16_t>(entries16.data(), true, nullptr, nullptr, nullptr, nullptr);
  else
    rows_pass<uint32_t>(entries32.data(), true, nullptr, nullptr, nullptr, nullptr);
  cell_sums();
  // H v.
  std::fill(OUT.begin(), OUT.begin() + std::ptrdiff_t(N), 0.0);
  for (const Block& B : blocks) {
    const std::size_t m = B.par.size();
    for (int32_t k = 0; k < B.K; ++k) {
      const double* mm = R.data() + std::size_t(B.cell0 + k) * npp;
      for (std::size_t a = 0; a < m; ++a) {
        const double* q = rho.data() + B.rho0 + (std::size_t(k) * m + a) * npp;
        double sum = 0.0;
        for (std::size_t l = 0; l < npp; ++l) sum += q[l] * mm[l];
        OUT[std::size_t(B.par[a])] -= sum;
      }
    }
    for (std::size_t a = 0; a < m; ++a) {
      double sum = 0.0;
      for (std::size_t a2 = 0; a2 < m; ++a2) sum += B.B[a * m + a2] * V[std::size_t(B.par[a2])];
      OUT[std::size_t(B.par[a])] -= sum;
    }
  }
  if (!wpar.empty()) {
    const std::size_t m = wpar.size();
    for (std::size_t a = 0; a < m; ++a) {
      const double* q = rhow.data() + a * npp;
      double sum = 0.0;
      for (std::size_t c = 0; c < nclass; ++c) {
        const double* tot = total.data() + c * npp;
        for (std::size_t l = 0; l < npp; ++l) sum += q[l] * tot[l];
      }
      const std::vector<double>& Bw = cls[0].Bw;
      for (std::size_t a2 = 0; a2 < m; ++a2) sum += Bw[a * m + a2] * V[std::size_t(wpar[a2])];
      OUT[std::size_t(wpar[a])] -= sum;
    }
  }
}

}  // namespace pellam
