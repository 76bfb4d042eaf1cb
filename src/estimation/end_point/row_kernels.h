// row_kernels.h: the kernels of the Hessian products' row walk
// (products.h): per row the products of its items' probabilities over the
// grid points in vector registers, its terms, u and sums, for the stored
// posterior weights, the 16-point streams and the ranged rows, compiled for
// SSE2 and AVX2. Local to the products' sources.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "estimation/end_point/products.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/pattern_walk.h"

namespace pellam {

namespace {

// Points in blocks of CHUNK, four vector registers of four doubles each,
// kept in registers while a row's entries pass. Each lane is rounded as
// the scalar operation would be (no fused multiply-add), so the kernels
// compiled for AVX2 and those for SSE2 give the same results bit for bit.
typedef double v4d __attribute__((vector_size(32)));
constexpr int64_t CHUNK = 16;
constexpr int R4 = int(CHUNK / 4);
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

// X times the probabilities P of the chunk of points from L0 (a missing
// item's are ones: the product is X to the bit, without a branch).
[[gnu::always_inline]] inline void times_cell(v4d (&x)[R4], v4d (&y)[R4], const double* p,
                                              std::size_t l0) {
#pragma GCC unroll 4
  for (int h = 0; h < R4; ++h) {
    load(y[h], p + l0 + 4 * h);
    x[h] *= y[h];
  }
}

// The products over a row's items from depth S on, for the chunk of
// points from L0: STACK(d+1) := STACK(d) times the probabilities of its
// item at depth d (CELLP[d], ones where the item is missing), d = S ..
// NB-1, stored in STACK up to depth KEEP only (the rows after this one
// read no deeper: they share no more of its first items); then TT :=
// STACK(NB) times W, added to T lane by lane.
[[gnu::always_inline]] inline void chunk_terms(const RowArgs& A, const double* const* cellp,
                                               std::size_t s, std::size_t keep, std::size_t nb,
                                               std::size_t l0, v4d& t) {
  const std::size_t npp = A.npp;
  double* const stack = A.stack;
  v4d x[R4], y[R4];
  const double* src = stack + s * npp + l0;
#pragma GCC unroll 4
  for (int h = 0; h < R4; ++h) load(x[h], src + 4 * h);
  std::size_t d = s;
  for (const std::size_t kept = std::min(keep, nb); d < kept; ++d) {
    times_cell(x, y, cellp[d], l0);
    double* dst = stack + (d + 1) * npp + l0;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) store(dst + 4 * h, x[h]);
  }
#pragma GCC unroll 2
  for (; d < nb; ++d) times_cell(x, y, cellp[d], l0);
#pragma GCC unroll 4
  for (int h = 0; h < R4; ++h) {
    load(y[h], A.W + l0 + 4 * h);
    x[h] *= y[h];
    store(A.TT + l0 + 4 * h, x[h]);
    t += x[h];
  }
}

// The terms of a row over the whole grid from depth S of STACK on, which
// keeps them up to depth KEEP (see chunk_terms). Returns the sum of TT.
[[gnu::always_inline]] inline double terms_body(const RowArgs& A, const double* const* cellp,
                                                std::size_t s, std::size_t keep, std::size_t nb) {
  v4d t = {0.0, 0.0, 0.0, 0.0};
  for (std::size_t l0 = 0; l0 < A.npp; l0 += CHUNK) chunk_terms(A, cellp, s, keep, nb, l0, t);
  return lanes_sum(t);
}

// UU := U0 plus the deltas of the entries; S += P UU by lanes.
template <int NV, class E>
[[gnu::always_inline]] inline void u_chunk(const E* e, std::size_t n, const double* delta,
                                           std::size_t stride, const double* U0, double* UU,
                                           const double* P, v4d& s) {
  v4d u[NV], x;
#pragma GCC unroll 8
  for (int h = 0; h < NV; ++h) load(u[h], U0 + 4 * h);
  for (std::size_t m = 0; m < n; ++m) {
    const double* r = delta + std::size_t(e[m]) * stride;
#pragma GCC unroll 8
    for (int h = 0; h < NV; ++h) {
      load(x, r + 4 * h);
      u[h] += x;
    }
  }
#pragma GCC unroll 8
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
#pragma GCC unroll 8
  for (int h = 0; h < NV; ++h) {
    load(x, P + 4 * h);
    if (U) {
      load(y, UU + 4 * h);
      w[h] = fv * x * (y - uv);
    } else {
      w[h] = fv * x;
    }
  }
  const auto add = [&](double* r) __attribute__((always_inline)) {
#pragma GCC unroll 8
    for (int h = 0; h < NV; ++h) {
      load(x, r + 4 * h);
      x += w[h];
      store(r + 4 * h, x);
    }
  };
  for (std::size_t m = 0; m < n; ++m) add(acc + std::size_t(e[m]) * npp);
  add(total);
}

// The passes over the vectors V0 .. V1-1, in steps of up to WV vectors
// (4 or 8: as many as the registers hold), each lane's sums in the same
// order whatever the step.
template <int WV, class E>
[[gnu::always_inline]] inline double u_range(const E* e, std::size_t n, const RowArgs& A,
                                             const double* U0, const double* P, std::size_t v0,
                                             std::size_t v1) {
  v4d s = {0.0, 0.0, 0.0, 0.0};
  const std::size_t stride = A.npp;
  for (std::size_t v = v0; v < v1; v += WV) {
    const std::size_t l = 4 * v;
    const double* d = A.delta + l;
    const double* p = P + 4 * (v - v0);
    double* uu = A.UU + l;
    const double* u0 = U0 + l;
    switch (std::min<std::size_t>(v1 - v, WV)) {
      case 8: u_chunk<8>(e, n, d, stride, u0, uu, p, s); break;
      case 7: u_chunk<7>(e, n, d, stride, u0, uu, p, s); break;
      case 6: u_chunk<6>(e, n, d, stride, u0, uu, p, s); break;
      case 5: u_chunk<5>(e, n, d, stride, u0, uu, p, s); break;
      case 4: u_chunk<4>(e, n, d, stride, u0, uu, p, s); break;
      case 3: u_chunk<3>(e, n, d, stride, u0, uu, p, s); break;
      case 2: u_chunk<2>(e, n, d, stride, u0, uu, p, s); break;
      default: u_chunk<1>(e, n, d, stride, u0, uu, p, s); break;
    }
  }
  return lanes_sum(s);
}
template <int WV, class E, bool U>
[[gnu::always_inline]] inline void scatter_range(const E* e, std::size_t n, const RowArgs& A,
                                                 const double* P, double fl, double ubar,
                                                 double* total, std::size_t v0, std::size_t v1) {
  const v4d fv = {fl, fl, fl, fl}, uv = {ubar, ubar, ubar, ubar};
  const std::size_t npp = A.npp;
  for (std::size_t v = v0; v < v1; v += WV) {
    const std::size_t l = 4 * v;
    const double* p = P + 4 * (v - v0);
    const double* uu = A.UU + l;
    double* acc = A.acc + l;
    double* tot = total + l;
    switch (std::min<std::size_t>(v1 - v, WV)) {
      case 8: scatter_chunk<8, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      case 7: scatter_chunk<7, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      case 6: scatter_chunk<6, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      case 5: scatter_chunk<5, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      case 4: scatter_chunk<4, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      case 3: scatter_chunk<3, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      case 2: scatter_chunk<2, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
      default: scatter_chunk<1, E, U>(e, n, p, uu, fv, uv, acc, npp, tot); break;
    }
  }
}

// The row kernel. Unless TERMS (A.TT holds the row's terms already): the
// terms from the products over the row's items (CELLP, from depth S of
// NB; STACK keeps them up to depth KEEP), and L their sum; a sum that is not a positive normal number
// returns -1 before anything is added (the caller forms the terms from
// their logarithms). RANGE receives the vectors whose terms are not
// negligible. MODE 0: n, the weights f post added; 1: a product, f post
// (u - ubar). MODE 2: a product from the posterior weights P of the
// vectors RANGE. MODE 3: L alone. Returns L (1 for MODE 2).
template <class E, int MODE, int WV>
[[gnu::always_inline]] inline double row_body(const RowArgs& A, const E* e, std::size_t n,
                                              const double* const* cellp, std::size_t s,
                                              std::size_t keep, std::size_t nb, const double* U0,
                                              const double* P, double f, double* total,
                                              bool terms, uint32_t* range) {
  std::size_t v0 = range[0], v1 = range[1];
  double L = 1.0;
  if (MODE != 2) {
    if (!terms) {
      L = terms_body(A, cellp, s, keep, nb);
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
    scatter_range<WV, E, false>(e, n, A, A.UU + 4 * v0, f, 0.0, total, v0, v1);
  } else {
    const double inv = 1.0 / L;
    const double ubar = u_range<WV>(e, n, A, U0, P, v0, v1) * inv;
    scatter_range<WV, E, true>(e, n, A, P, f * inv, ubar, total, v0, v1);
  }
  return L;
}

template <class E, int MODE>
double row_2(const RowArgs& A, const E* e, std::size_t n, const double* const* cellp,
             std::size_t s, std::size_t keep, std::size_t nb, const double* U0, const double* P,
             double f, double* total, bool terms, uint32_t* range) {
  return row_body<E, MODE, 4>(A, e, n, cellp, s, keep, nb, U0, P, f, total, terms, range);
}
#if defined(__x86_64__)
template <class E, int MODE, int WV>
[[gnu::target("avx2")]] double row_4(const RowArgs& A, const E* e, std::size_t n,
                                     const double* const* cellp, std::size_t s, std::size_t keep,
                                     std::size_t nb, const double* U0, const double* P, double f,
                                     double* total, bool terms, uint32_t* range) {
  return row_body<E, MODE, WV>(A, e, n, cellp, s, keep, nb, U0, P, f, total, terms, range);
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
template <class E, int WV>
[[gnu::always_inline]] inline double ranged_body(const RowArgs& A, const E* e, std::size_t n,
                                                 const double* const* cellp, const uint16_t* from,
                                                 std::size_t nb, const double* U0, double f,
                                                 double* total, bool terms, std::size_t v0,
                                                 std::size_t v1) {
  if (!terms) {
    // The chunks' sum is not used: L is summed over the vectors below.
    v4d unused = {0.0, 0.0, 0.0, 0.0};
    const std::size_t c0 = 4 * v0 / CHUNK, c1 = (4 * v1 + CHUNK - 1) / CHUNK;
    for (std::size_t c = c0; c < c1; ++c)
      chunk_terms(A, cellp, from[c], nb, nb, c * CHUNK, unused);
  }
  double L = 0.0;
  for (std::size_t l = 4 * v0; l < 4 * v1; ++l) L += A.TT[l];
  if (!(L >= DBL_MIN && L <= DBL_MAX)) return -1.0;
  const double inv = 1.0 / L;
  const double* P = A.TT + 4 * v0;
  const double ubar = u_range<WV>(e, n, A, U0, P, v0, v1) * inv;
  scatter_range<WV, E, true>(e, n, A, P, f * inv, ubar, total, v0, v1);
  return L;
}
template <class E>
double ranged_2(const RowArgs& A, const E* e, std::size_t n, const double* const* cellp,
                const uint16_t* from, std::size_t nb, const double* U0, double f, double* total,
                bool terms, std::size_t v0, std::size_t v1) {
  return ranged_body<E, 4>(A, e, n, cellp, from, nb, U0, f, total, terms, v0, v1);
}
#if defined(__x86_64__)
template <class E>
[[gnu::target("avx2")]] double ranged_4(const RowArgs& A, const E* e, std::size_t n,
                                        const double* const* cellp, const uint16_t* from,
                                        std::size_t nb, const double* U0, double f, double* total,
                                        bool terms, std::size_t v0, std::size_t v1) {
  return ranged_body<E, 8>(A, e, n, cellp, from, nb, U0, f, total, terms, v0, v1);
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
template <class E, int WV>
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
    row_body<E, 2, WV>(A, ep, n, nullptr, 0, 0, 0, S.U0 + std::size_t(c) * A.npp, P, f,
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
    stored_body<E, 4>(A, S, e);
}
#if defined(__x86_64__)
template <class E>
[[gnu::target("avx2")]] void stored_4(const RowArgs& A, const StoredRows& S, const E* e) {
  if (A.npp == CHUNK)
    stored16_body(A, S, e);
  else
    stored_body<E, 8>(A, S, e);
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
  // Where given, each row's posterior weights (its terms over L) in turn,
  // 16 values a row, and its vectors (0, 4) at KEEP_RANGES[2p] (left as
  // they are, (0, 0), for a row passed over): the stored rows' layout.
  double* keep = nullptr;
  uint32_t* keep_ranges = nullptr;
};
template <class E>
[[gnu::always_inline]] inline void stream16_body(const Stream16& S, const E* e) {
  constexpr std::size_t W = CHUNK;
  int32_t c = -1, cursor = 0;
  std::size_t plen = 0;
  double* kept = S.keep;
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
    // (The pass after the last row, cp -1, closes the open class, if any
    // row opened one, and ends.)
    if (cp != c || cp < 0) {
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
    if (kept != nullptr) {
      const v4d iv = {inv, inv, inv, inv};
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) store(kept + 4 * h, t[h] * iv);
      kept += W;
      S.keep_ranges[2 * std::size_t(p) + 1] = 4;
    }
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

inline bool wide() {
#if defined(__x86_64__)
  return walk_lanes(WALK_SCRATCH.lanes) == 4;
#else
  return false;
#endif
}

// The row kernel of MODE for a grid of NPP points: of four lanes where
// the processor has them, passing eight vectors at once where the grid
// has more than one chunk (on one chunk, four: the wider step adds to
// each row's cost there).
template <class E, int MODE>
auto row_kernel(int64_t npp) {
#if defined(__x86_64__)
  if (wide()) return npp > CHUNK ? row_4<E, MODE, 8> : row_4<E, MODE, 4>;
#endif
  (void)npp;
  return row_2<E, MODE>;
}

}  // namespace

inline std::size_t HessianProducts::next_shared(int32_t p, int32_t c, const int32_t* const* col,
                                                std::size_t nb) const {
  // The next row walked: the first after P that has a class and a
  // frequency other than 0.
  const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
  int32_t cq = c;
  for (int32_t q = p + 1; q < NROW; ++q) {
    const int in_class = class_at(q, cq);
    if (in_class < 0) return 0;
    if (in_class == 0 || (mode != 2 && freq[q] == 0)) continue;
    if (cq != c) return 0;
    std::size_t d = 0;
    while (d < nb && col[d][q] == col[d][p]) ++d;
    return d;
  }
  return 0;
}

template <class E, class Visit>
bool HessianProducts::walk_rows(const E* entries, const double* probs, E* fill, Visit&& visit) {
  const std::size_t npp = std::size_t(NPP);
  const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
  // Without stored classes, class c holds the rows up to class_end[c].
  int32_t c = 0, last_class = -1;
  std::size_t at = 0;
  RowStep<E> r;
  // On a grid of more than one chunk of points, each row looks ahead to the
  // depth that the next row walked shares with it (AHEAD, where KNOWN):
  // the products that its pass keeps; the next row starts from there. (On
  // one chunk, storing a row's products costs less than the look.)
  const bool look = NPP > CHUNK;
  std::size_t ahead = 0;
  bool known = false;
  for (int32_t p = 0; p < NROW; ++p) {
    std::size_t n = row_count[std::size_t(p)];
    const E* e = entries + at;
    at += n;
    const int in_class = class_at(p, c);
    if (in_class < 0) break;
    if (in_class == 0) continue;
    const double f = mode == 2 ? 1.0 : double(freq[p]);
    if (f == 0.0) continue;
    const Class& C = cls[std::size_t(c)];
    const std::size_t nb = std::size_t(C.nblock);
    const bool fresh = c != last_class;
    if (fresh) std::fill(depth_y.begin(), depth_y.begin() + std::ptrdiff_t(nb), INT32_MIN);
    last_class = c;
    known = known && !fresh;
    const int32_t* const* col = column.data() + C.block0;
    const int32_t* K = block_K.data() + C.block0;
    const std::size_t* at0 = block_at.data() + C.block0;
    // The depth from which this row's responses differ from the last
    // row's (of the same class).
    std::size_t d = 0, s = nb;
    if (fill != nullptr) {
      // Every depth: the row's entry there, and whether it starts the
      // difference from the last row.
      E* out = fill + (at - n);
      const int32_t* bd = block_base.data() + C.block0;
      const auto entry = [&](std::size_t depth, int32_t y) {
        return E(uint32_t(y) < uint32_t(K[depth]) ? uint32_t(at0[depth] / npp) + uint32_t(y)
                                                   : uint32_t(ncells + C.block0) + uint32_t(depth));
      };
      n = 0;
      if (known) {
        for (s = ahead; d < s; ++d) {
          const int32_t y = col[d][p];
          if (y != bd[d]) out[n++] = entry(d, y);
        }
      }
      for (; d < nb; ++d) {
        const int32_t y = col[d][p];
        const bool present = uint32_t(y) < uint32_t(K[d]);
        if (y != bd[d]) out[n++] = entry(d, y);
        if (d < s) {
          if (y == depth_y[d]) continue;
          s = d;
        }
        depth_y[d] = y;
        depth_p[d] = present ? probs + at0[d] + std::size_t(y) * npp : ones.data();
      }
      row_count[std::size_t(p)] = uint16_t(n);
      at += n;
      e = out;
    } else {
      if (known)
        d = ahead;
      else
        while (d < nb && col[d][p] == depth_y[d]) ++d;
      s = d;
      for (; d < nb; ++d) {
        const int32_t y = col[d][p];
        depth_y[d] = y;
        depth_p[d] = uint32_t(y) < uint32_t(K[d]) ? probs + at0[d] + std::size_t(y) * npp
                                                  : ones.data();
      }
    }
    r.keep = nb;
    if (look) {
      ahead = r.keep = next_shared(p, c, col, nb);
      known = true;
    }
    r.p = p;
    r.c = c;
    r.f = f;
    r.e = e;
    r.n = n;
    r.nb = nb;
    r.shared = s;
    r.fresh = fresh;
    if (!visit(r)) return false;
  }
  return true;
}

}  // namespace pellam
