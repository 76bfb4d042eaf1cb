// pattern_walk.cpp: the shared row and grid walk (see pattern_walk.h).
#include "likelihood/pattern_walk.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "core/model_records.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// In the kernels' vector registers each lane is rounded as the scalar
// operation would be, so a lane's product or sum is bit for bit the scalar
// one, as long as a product and a sum stay two roundings (no fused
// multiply-add: the kernels are compiled for instruction sets without it,
// and the build forbids contraction).

// Points of a run, rounded up to a multiple of CHUNK.
constexpr int64_t CHUNK = 8;
inline int64_t padded(int64_t NP) { return (NP + CHUNK - 1) / CHUNK * CHUNK; }

// The responses of rows FIRST..LAST of IY as present-item codes, built once
// for a pattern table and kept while the table and the categories stay as
// they are (PatternIndex in pattern_walk.h).
uint64_t response_hash(std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                       int32_t last) {
  uint64_t h[4] = {0xcbf29ce484222325ull, 0x84222325cbf29ce4ull, 0x9e3779b97f4a7c15ull,
                   0x7f4a7c159e3779b9ull};
  constexpr uint64_t P = 0x100000001b3ull;
  const std::size_t n = std::size_t(last - first + 1);
  for (int32_t j = 0; j <= IVB - 1; ++j) {
    const int32_t* c = IY.data() + std::size_t(j) * std::size_t(NROW) + std::size_t(first - 1);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
      for (std::size_t k = 0; k < 4; ++k) h[k] = (h[k] ^ uint32_t(c[i + k])) * P;
    for (; i < n; ++i) h[0] = (h[0] ^ uint32_t(c[i])) * P;
    h[1] = (h[1] ^ uint64_t(j)) * P;
  }
  return h[0] ^ (h[1] << 1) ^ (h[2] << 2) ^ (h[3] << 3);
}

// The categories that count per item: min(JITEMC, cats), none from 998 on.
void categories_counted(const WalkTable& T, int32_t IVB) {
  WalkScratch& S = WALK_SCRATCH;
  S.kmax.resize(std::size_t(IVB));
  for (int32_t j = 1; j <= IVB; ++j)
    S.kmax[std::size_t(j - 1)] = int32_t(std::min<int64_t>(
        std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 998), T.cats));
}

// The index of rows FIRST..LAST, built or checked: nullptr when the codes
// would not fit its 16-bit cells (the walk then reads IY row by row).
const PatternIndex* pattern_index(const WalkTable& T, std::span<const int32_t> IY, int32_t NROW,
                                  int32_t IVB, int32_t first, int32_t last) {
  WalkScratch& S = WALK_SCRATCH;
  if (int64_t(IVB) * T.cats > 65535 || last <= first) return nullptr;
  if (int64_t(last - first + 1) * IVB > int64_t(UINT32_MAX)) return nullptr;
  PatternIndex* X = nullptr;
  for (PatternIndex& c : S.index)
    if (c.iy == IY.data() && c.iy_size == IY.size() && c.NROW == NROW && c.IVB == IVB &&
        c.first == first && c.last == last) {
      X = &c;
      break;
    }
  const uint64_t hash = response_hash(IY, NROW, IVB, first, last);
  if (X != nullptr && X->kmax == S.kmax && X->hash == hash) return X;
  if (X == nullptr) {
    if (S.index.size() >= 16) S.index.clear();
    X = &S.index.emplace_back();
  }
  X->iy = IY.data();
  X->iy_size = IY.size();
  X->NROW = NROW;
  X->IVB = IVB;
  X->first = first;
  X->last = last;
  X->kmax = S.kmax;
  X->hash = hash;
  // Rows in blocks, so that the column-wise reads of IY and the row-wise
  // writes of the codes both stay in cache.
  const std::size_t rows = std::size_t(last - first + 1);
  X->start.assign(rows + 1, 0);
  // The codes counted first, so that their table is allocated once at its
  // size (a large pattern table would otherwise hold up to twice the room
  // while it grows).
  std::size_t total = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t* c = IY.data() + std::size_t(j - 1) * std::size_t(NROW) + std::size_t(first - 1);
    const int32_t K = S.kmax[std::size_t(j - 1)];
    for (std::size_t i = 0; i < rows; ++i) total += c[i] >= 0 && c[i] < K;
  }
  X->code = rt::LargeVector<uint16_t>();
  X->code.reserve(total);
  constexpr std::size_t BLOCK = 256;
  std::vector<uint16_t>& blk = S.block;
  blk.resize(BLOCK * std::size_t(IVB));
  std::array<int32_t, BLOCK> cnt{};
  for (std::size_t b0 = 0; b0 < rows; b0 += BLOCK) {
    const std::size_t nb = std::min(BLOCK, rows - b0);
    std::fill(cnt.begin(), cnt.begin() + std::ptrdiff_t(nb), 0);
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t* c = IY.data() + std::size_t(j - 1) * std::size_t(NROW) +
                         std::size_t(first - 1) + b0;
      const int32_t K = S.kmax[std::size_t(j - 1)];
      for (std::size_t i = 0; i < nb; ++i) {
        const int32_t y = c[i];
        if (y < 0 || y >= K) continue;
        blk[i * std::size_t(IVB) + std::size_t(cnt[i]++)] = uint16_t(y * IVB + (j - 1));
      }
    }
    for (std::size_t i = 0; i < nb; ++i) {
      X->code.insert(X->code.end(), blk.begin() + std::ptrdiff_t(i * std::size_t(IVB)),
                     blk.begin() + std::ptrdiff_t(i * std::size_t(IVB) + std::size_t(cnt[i])));
      X->start[b0 + i + 1] = uint32_t(X->code.size());
    }
  }
  return X;
}

// The codes of row P (items in order whose response is a category counted),
// from the index or, without one, from IY; returns their number and points
// CODES at them.
int32_t row_codes(const PatternIndex* X, std::span<const int32_t> IY, int32_t NROW, int32_t IVB,
                  int32_t p, const uint32_t*& codes) {
  WalkScratch& S = WALK_SCRATCH;
  S.codes.resize(std::size_t(IVB));
  int32_t n = 0;
  if (X != nullptr) {
    const std::size_t i = std::size_t(p - X->first);
    const uint16_t* c = X->code.data() + X->start[i];
    n = int32_t(X->start[i + 1] - X->start[i]);
    for (int32_t m = 0; m < n; ++m) S.codes[std::size_t(m)] = c[m];
  } else {
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t y = IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p - 1)];
      if (y < 0 || y >= S.kmax[std::size_t(j - 1)]) continue;
      S.codes[std::size_t(n++)] = uint32_t(y) * uint32_t(IVB) + uint32_t(j - 1);
    }
  }
  codes = S.codes.data();
  return n;
}

// The group's table with the points contiguous: for every cell (item j,
// category k), code k*IVB + j-1, a run of NPP values, the probability of item
// row OFF + j at each point as it enters the terms (prob_guard), 1.0 in the padding and
// all along for an item row not in use (a factor 1.0 leaves every product as
// it was). S.used flags the cells of item rows in use.
void node_runs(const WalkTable& T, int32_t IVB, int32_t off, int64_t NP, int64_t NPP) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  const std::size_t ncell = std::size_t(IVB) * std::size_t(std::max<int64_t>(T.cats, 0));
  S.run.assign(ncell * std::size_t(NPP), 1.0);
  S.used.assign(ncell, 0);
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    for (int64_t k = 0; k < T.cats; ++k) {
      const std::size_t c = std::size_t(k * IVB + (j - 1));
      S.used[c] = 1;
      double* out = S.run.data() + c * std::size_t(NPP);
      const double* in = T.p + k * T.rows + (r - 1);
      for (int64_t l = 0; l < NP; ++l) out[l] = prob_guard(in[l * block]);
    }
  }
}

// The kernels of a row, written once for V doubles per vector register and
// compiled for each instruction set the walk may run on.
//
// terms: the row's terms at every point (by number, padded): the product of
// the runs of its codes, in item order, times the weight. PASS points are
// formed together, PASS/V products per item in flight. The products of the
// first k codes, for k a multiple of STEP, are kept in PRE (PRE + (k/STEP) *
// NPP): a row that shares its first FROM codes (FROM a multiple of STEP)
// with the rows before starts from their product there, which is the same
// value it would form.
constexpr int32_t STEP = 4;

template <int V, int PASS>
[[gnu::always_inline]] inline void terms_pass(int32_t n, const uint32_t* codes, const double* run,
                                              const double* Wp, int64_t NPP, int64_t l0,
                                              double* term, double* pre, int32_t from) {
  typedef double vec __attribute__((vector_size(V * sizeof(double))));
  constexpr int A = PASS / V;
  vec acc[A];
  const double* start = pre + std::size_t(from / STEP) * std::size_t(NPP) + l0;
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) __builtin_memcpy(&acc[a], start + a * V, sizeof(vec));
  for (int32_t m = from; m < n; ++m) {
    const double* r = run + std::size_t(codes[m]) * std::size_t(NPP) + l0;
#pragma GCC unroll 16
    for (int a = 0; a < A; ++a) {
      vec x;
      __builtin_memcpy(&x, r + a * V, sizeof x);
      acc[a] *= x;
    }
    if ((m + 1) % STEP == 0) {
      double* keep = pre + std::size_t((m + 1) / STEP) * std::size_t(NPP) + l0;
#pragma GCC unroll 16
      for (int a = 0; a < A; ++a) __builtin_memcpy(keep + a * V, &acc[a], sizeof(vec));
    }
  }
#pragma GCC unroll 16
  for (int a = 0; a < A; ++a) {
    vec w;
    __builtin_memcpy(&w, Wp + l0 + a * V, sizeof w);
    acc[a] *= w;
    __builtin_memcpy(term + l0 + a * V, &acc[a], sizeof w);
  }
}

template <int V>
[[gnu::always_inline]] inline void terms_body(int32_t n, const uint32_t* codes, const double* run,
                                              const double* Wp, int64_t NPP, double* term,
                                              double* pre, int32_t from) {
  int64_t l0 = 0;
  for (; l0 + 2 * CHUNK <= NPP; l0 += 2 * CHUNK)
    terms_pass<V, 2 * CHUNK>(n, codes, run, Wp, NPP, l0, term, pre, from);
  if (l0 < NPP) terms_pass<V, CHUNK>(n, codes, run, Wp, NPP, l0, term, pre, from);
}

// adds: for each of the row's N codes whose cell is TAKEn, its sum over the
// rows ACC (ACC + code * NPP) plus the row's terms times W, point by point
// (a product and a sum, each rounded as the scalar one).
template <int V>
[[gnu::always_inline]] inline void adds_body(int32_t n, const uint32_t* codes, const char* take,
                                             const double* term, double w, int64_t NPP,
                                             double* acc) {
  typedef double vec __attribute__((vector_size(V * sizeof(double))));
  vec wv;
  const double ws[4] = {w, w, w, w};
  __builtin_memcpy(&wv, ws, sizeof wv);
  for (int32_t m = 0; m < n; ++m) {
    if (!take[codes[m]]) continue;
    double* a = acc + std::size_t(codes[m]) * std::size_t(NPP);
    for (int64_t l0 = 0; l0 < NPP; l0 += CHUNK) {
#pragma GCC unroll 8
      for (int64_t l = l0; l < l0 + CHUNK; l += V) {
        vec t, x;
        __builtin_memcpy(&t, term + l, sizeof t);
        __builtin_memcpy(&x, a + l, sizeof x);
        x += t * wv;
        __builtin_memcpy(a + l, &x, sizeof x);
      }
    }
  }
}

void terms_2(int32_t n, const uint32_t* codes, const double* run, const double* Wp, int64_t NPP,
             double* term, double* pre, int32_t from) {
  terms_body<2>(n, codes, run, Wp, NPP, term, pre, from);
}
void adds_2(int32_t n, const uint32_t* codes, const char* take, const double* term, double w,
            int64_t NPP, double* acc) {
  adds_body<2>(n, codes, take, term, w, NPP, acc);
}

#if defined(__x86_64__)
[[gnu::target("avx2")]] void terms_4(int32_t n, const uint32_t* codes, const double* run,
                                     const double* Wp, int64_t NPP, double* term, double* pre,
                                     int32_t from) {
  terms_body<4>(n, codes, run, Wp, NPP, term, pre, from);
}
[[gnu::target("avx2")]] void adds_4(int32_t n, const uint32_t* codes, const char* take,
                                    const double* term, double w, int64_t NPP, double* acc) {
  adds_body<4>(n, codes, take, term, w, NPP, acc);
}
#endif

struct Kernels {
  void (*terms)(int32_t n, const uint32_t* codes, const double* run, const double* Wp, int64_t NPP,
                double* term, double* pre, int32_t from);
  void (*adds)(int32_t n, const uint32_t* codes, const char* take, const double* term, double w,
               int64_t NPP, double* acc);
};

// The widest kernels the processor runs, or those of WALK_SCRATCH.lanes.
Kernels kernels() {
  const int32_t lanes = walk_lanes(WALK_SCRATCH.lanes);
#if defined(__x86_64__)
  if (lanes == 4) return {terms_4, adds_4};
#endif
  (void)lanes;
  return {terms_2, adds_2};
}

// The weights by point number, padded with 1.0.
void padded_weights(std::span<const double> W, int64_t NP, int64_t NPP) {
  WalkScratch& S = WALK_SCRATCH;
  S.wpad.assign(std::size_t(NPP), 1.0);
  for (int64_t l = 0; l < NP; ++l) S.wpad[std::size_t(l)] = W[std::size_t(l)];
}

// Log of the sum of the row's terms, each divided by the largest, for a row
// whose plain sum underflowed. SCALE receives the largest log term; the
// scaled terms exp(logt(l) - SCALE) are left in WALK_SCRATCH.logt.
double rescaled_sum(std::span<const double> W, std::span<const int64_t> order, int32_t n,
                    const uint32_t* codes, int64_t NPP, double& SCALE) {
  WalkScratch& S = WALK_SCRATCH;
  if (S.logt.size() < order.size()) S.logt.resize(order.size());
  double top = -HUGE_VAL;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int64_t l = order[i];
    double lt = std::log(W[std::size_t(l - 1)]);
    for (int32_t m = 0; m < n; ++m) {
      if (!S.used[codes[m]]) continue;
      lt += std::log(S.run[std::size_t(codes[m]) * std::size_t(NPP) + std::size_t(l - 1)]);
    }
    S.logt[i] = lt;
    top = std::max(top, lt);
  }
  SCALE = top;
  double sum = 0.0;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const double t = std::isfinite(top) ? std::exp(S.logt[i] - top) : 0.0;
    S.logt[i] = t;
    sum += t;
  }
  return sum;
}

// The first codes of the row that the rows before share, rounded down to a
// multiple of STEP; the row's codes are kept for the next.
int32_t shared_prefix(int32_t n, const uint32_t* codes) {
  WalkScratch& S = WALK_SCRATCH;
  const int32_t both = std::min(n, S.nprev);
  int32_t k = 0;
  while (k < both && codes[k] == S.prev[std::size_t(k)]) ++k;
  std::copy(codes, codes + n, S.prev.begin());
  S.nprev = n;
  return k / STEP * STEP;
}

// Sets up a walk over rows FIRST..LAST of the group at OFF: the categories
// counted, the index, the point runs and the padded weights.
const PatternIndex* prepare(const WalkTable& T, std::span<const double> W, int64_t NP, int64_t NPP,
                            std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                            int32_t last, int32_t off) {
  categories_counted(T, IVB);
  const PatternIndex* X = pattern_index(T, IY, NROW, IVB, first, last);
  node_runs(T, IVB, off, NP, NPP);
  padded_weights(W, NP, NPP);
  WalkScratch& S = WALK_SCRATCH;
  if (S.term.size() < std::size_t(NPP)) S.term.resize(std::size_t(NPP));
  // No row before the first: the kept products start from the empty one.
  S.pre.resize(std::size_t(IVB / STEP + 1) * std::size_t(NPP));
  std::fill(S.pre.begin(), S.pre.begin() + NPP, 1.0);
  S.prev.resize(std::size_t(IVB));
  S.nprev = 0;
  return X;
}

}  // namespace

bool walk_has_index(std::span<const int32_t> IY) {
  for (const PatternIndex& c : WALK_SCRATCH.index)
    if (c.iy == IY.data() && c.iy_size == IY.size()) return true;
  return false;
}

int32_t walk_lanes(int32_t wanted) {
#if defined(__x86_64__)
  __builtin_cpu_init();
  const int32_t widest = __builtin_cpu_supports("avx2") ? 4 : 2;
#else
  const int32_t widest = 2;
#endif
  return wanted == 2 || wanted == 4 ? (wanted <= widest ? wanted : 0) : widest;
}

void walk_likelihood(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                     std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                     int32_t last, int32_t off, double& F, double* ROWS) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t NP = int64_t(order.size());
  const int64_t NPP = padded(NP);
  const PatternIndex* X = prepare(T, W, NP, NPP, IY, NROW, IVB, first, last, off);
  const Kernels K = kernels();
  double* term = S.term.data();
  for (int32_t p = first; p <= last; ++p) {
    const uint32_t* codes = nullptr;
    const int32_t n = row_codes(X, IY, NROW, IVB, p, codes);
    K.terms(n, codes, S.run.data(), S.wpad.data(), NPP, term, S.pre.data(), shared_prefix(n, codes));
    double L = 0.0;
    for (const int64_t l : order) L += term[l - 1];
    const double freq = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    double logL;
    if (L < DBL_MIN) {
      double scale = 0.0;
      const double sum = rescaled_sum(W, order, n, codes, NPP, scale);
      logL = scale + std::log(sum);
    } else {
      logL = std::log(L);
    }
    F -= logL * freq;
    if (ROWS != nullptr) ROWS[p - first] = -(logL * freq);
  }
}

void walk_gradient(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                   std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                   int32_t last, int32_t off, int32_t NSLOT, std::span<double> GSUM, int64_t LDG,
                   double* F, double* POST) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  const int64_t dblock = T.cats * T.slots * T.rows;
  const int64_t NP = int64_t(order.size());
  const int64_t NPP = padded(NP);
  const PatternIndex* X = prepare(T, W, NP, NPP, IY, NROW, IVB, first, last, off);

  // The derivative of a row's term by a slot value is the term times the
  // ratio dp/p of the item's response at each point, so the row's share of
  // the slot's sum is f/L times the dot product of its terms with the
  // ratios. The ratios depend on the row only through its response: the
  // rows' terms, times f/L, are summed per cell (item j, category k) over
  // the rows that give that response (ACC), and each free slot's sum is
  // the dot product of the cell's ratios with that sum, taken once after
  // the rows. A cell without a free slot (an item row not in use, a
  // category beyond the item's) is not summed.
  const std::size_t ncell = std::size_t(IVB) * std::size_t(std::max<int64_t>(T.cats, 0));
  S.take.assign(ncell, 0);
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    bool free = false;
    for (int32_t s = 1; s <= NSLOT && !free; ++s) free = PATTERN_MATRIX.at(r, s) > 0;
    if (!free) continue;
    const int64_t K = std::min<int64_t>(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], T.cats);
    for (int64_t k = 0; k < K; ++k) S.take[std::size_t(k * IVB + (j - 1))] = 1;
  }
  S.acc.assign(ncell * std::size_t(NPP), 0.0);
  const Kernels Kn = kernels();
  double* term = S.term.data();

  for (int32_t p = first; p <= last; ++p) {
    const uint32_t* codes = nullptr;
    const int32_t n = row_codes(X, IY, NROW, IVB, p, codes);
    // The terms by point number, and L summed in the walk order.
    Kn.terms(n, codes, S.run.data(), S.wpad.data(), NPP, term, S.pre.data(), shared_prefix(n, codes));
    double L = 0.0;
    for (const int64_t l : order) L += term[l - 1];
    const double freq = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    if (L < DBL_MIN) {
      // Every term underflowed: the terms divided by the largest; the ratio
      // of a term to the likelihood is unchanged.
      double scale = 0.0;
      L = rescaled_sum(W, order, n, codes, NPP, scale);
      for (std::size_t i = 0; i < order.size(); ++i) term[order[i] - 1] = S.logt[i];
      if (F != nullptr) *F -= (scale + std::log(L)) * freq;
    } else if (F != nullptr) {
      *F -= std::log(L) * freq;
    }
    Kn.adds(n, codes, S.take.data(), term, freq / L, NPP, S.acc.data());
    if (POST != nullptr) {
      const double c = freq / L;
      for (int64_t l = 0; l < NP; ++l) POST[l] += c * term[l];
    }
  }

  // Each free slot's sum, over the points in order. A probability held at
  // the guard is a constant: ratio 0.
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    for (int64_t k = 0; k < T.cats; ++k) {
      const std::size_t c = std::size_t(k * IVB + (j - 1));
      if (!S.take[c]) continue;
      const double* a = S.acc.data() + c * std::size_t(NPP);
      for (int32_t s = 1; s <= NSLOT; ++s) {
        if (PATTERN_MATRIX.at(r, s) <= 0) continue;
        double d = 0.0;
        for (int64_t l = 0; l < NP; ++l) {
          const double pl = T.p[l * block + k * T.rows + (r - 1)];
          const double q = held_constant(pl)
                               ? 0.0
                               : T.dp[l * dblock + (k * T.slots + s - 1) * T.rows + (r - 1)] / pl;
          d += q * a[l];
        }
        GSUM[std::size_t((s - 1) * LDG + (r - 1))] -= d;
      }
    }
  }
}

}  // namespace pellam
