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

constexpr double FLOOR = PROB_FLOOR;

inline double floored(double p) { return p < FLOOR ? FLOOR : p; }

// Two doubles in one vector register: each lane is rounded as the scalar
// operation would be, so a lane's product or sum is bit for bit the scalar
// one.
typedef double v2d __attribute__((vector_size(16)));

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
  X->code = std::vector<uint16_t>();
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
// row OFF + j at each point as floored in the terms, 1.0 in the padding and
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
      for (int64_t l = 0; l < NP; ++l) out[l] = floored(in[l * block]);
    }
  }
}

// The row's terms at every point (by number, padded): the product of the
// runs of its codes, in item order, times the weight.
void row_terms(int32_t n, const uint32_t* codes, const double* Wp, int64_t NPP, double* term) {
  const double* run = WALK_SCRATCH.run.data();
  for (int64_t l0 = 0; l0 < NPP; l0 += CHUNK) {
    v2d a0 = {1.0, 1.0}, a1 = a0, a2 = a0, a3 = a0;
    for (int32_t m = 0; m < n; ++m) {
      const double* r = run + std::size_t(codes[m]) * std::size_t(NPP) + l0;
      v2d r0, r1, r2, r3;
      __builtin_memcpy(&r0, r, 16);
      __builtin_memcpy(&r1, r + 2, 16);
      __builtin_memcpy(&r2, r + 4, 16);
      __builtin_memcpy(&r3, r + 6, 16);
      a0 *= r0;
      a1 *= r1;
      a2 *= r2;
      a3 *= r3;
    }
    v2d w0, w1, w2, w3;
    __builtin_memcpy(&w0, Wp + l0, 16);
    __builtin_memcpy(&w1, Wp + l0 + 2, 16);
    __builtin_memcpy(&w2, Wp + l0 + 4, 16);
    __builtin_memcpy(&w3, Wp + l0 + 6, 16);
    a0 *= w0;
    a1 *= w1;
    a2 *= w2;
    a3 *= w3;
    __builtin_memcpy(term + l0, &a0, 16);
    __builtin_memcpy(term + l0 + 2, &a1, 16);
    __builtin_memcpy(term + l0 + 4, &a2, 16);
    __builtin_memcpy(term + l0 + 6, &a3, 16);
  }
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
  return X;
}

}  // namespace

void walk_likelihood(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                     std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                     int32_t last, int32_t off, double& F) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t NP = int64_t(order.size());
  const int64_t NPP = padded(NP);
  const PatternIndex* X = prepare(T, W, NP, NPP, IY, NROW, IVB, first, last, off);
  double* term = S.term.data();
  for (int32_t p = first; p <= last; ++p) {
    const uint32_t* codes = nullptr;
    const int32_t n = row_codes(X, IY, NROW, IVB, p, codes);
    row_terms(n, codes, S.wpad.data(), NPP, term);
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
  }
}

void walk_gradient(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                   std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                   int32_t last, int32_t off, int32_t NSLOT, std::span<double> GSUM, int64_t LDG,
                   double* F) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  const int64_t dblock = T.cats * T.slots * T.rows;
  const int64_t NP = int64_t(order.size());
  const int64_t NPP = padded(NP);
  const PatternIndex* X = prepare(T, W, NP, NPP, IY, NROW, IVB, first, last, off);

  // The ratios dp/p of the group's cells: the derivative of a row's term by
  // a slot value is the term times the ratio of the item's response, so
  // each derivative sum is a dot product over the points. The free slots of
  // a cell lie side by side at each point (an even number of lanes, the
  // last one 0 when odd), so that two sums advance in one vector, each over
  // the points in order.
  const std::size_t ncell = std::size_t(IVB) * std::size_t(std::max<int64_t>(T.cats, 0));
  S.cell_at.assign(ncell, -1);
  S.cell_slots.assign(ncell, 0);
  S.cell_first.assign(ncell, 0);
  S.slot_of.clear();
  int64_t size = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    int32_t ns = 0;
    const std::size_t first_slot = S.slot_of.size();
    for (int32_t s = 1; s <= NSLOT; ++s)
      if (PATTERN_MATRIX.at(r, s) > 0) {
        S.slot_of.push_back(int64_t(s - 1) * LDG + (r - 1));
        ++ns;
      }
    if (ns == 0) continue;
    const int32_t lanes = (ns + 1) / 2 * 2;
    const int64_t K = std::min<int64_t>(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], T.cats);
    for (int64_t k = 0; k < K; ++k) {
      const std::size_t c = std::size_t(k * IVB + (j - 1));
      S.cell_at[c] = size;
      S.cell_slots[c] = ns;
      S.cell_first[c] = int32_t(first_slot);
      size += NP * lanes;
    }
  }
  if (S.ratio.size() < std::size_t(size)) S.ratio.resize(std::size_t(size));
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    for (int64_t k = 0; k < T.cats; ++k) {
      const std::size_t c = std::size_t(k * IVB + (j - 1));
      if (S.cell_at[c] < 0) continue;
      const int32_t ns = S.cell_slots[c];
      const int32_t lanes = (ns + 1) / 2 * 2;
      double* out = S.ratio.data() + S.cell_at[c];
      for (int32_t i = 0; i < ns; ++i) {
        const int64_t s = S.slot_of[std::size_t(S.cell_first[c] + i)] / LDG;  // 0-based slot
        for (int64_t l = 0; l < NP; ++l) {
          // A probability held at the floor or the cap is a constant: ratio 0.
          const double p = T.p[l * block + k * T.rows + (r - 1)];
          out[l * lanes + i] =
              held_constant(p) ? 0.0 : T.dp[l * dblock + (k * T.slots + s) * T.rows + (r - 1)] / p;
        }
      }
      if (lanes > ns)
        for (int64_t l = 0; l < NP; ++l) out[l * lanes + ns] = 0.0;
    }
  }
  double* term = S.term.data();
  S.dsum.resize(std::size_t(std::max(NSLOT, 1)) + 1);

  for (int32_t p = first; p <= last; ++p) {
    const uint32_t* codes = nullptr;
    const int32_t n = row_codes(X, IY, NROW, IVB, p, codes);
    // The terms by point number, and L summed in the walk order.
    row_terms(n, codes, S.wpad.data(), NPP, term);
    double L = 0.0;
    for (const int64_t l : order) L += term[l - 1];
    const double freq = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    if (L < DBL_MIN) {
      // Every term underflowed: the terms divided by the largest; the ratio
      // of derivative to likelihood is unchanged.
      double scale = 0.0;
      L = rescaled_sum(W, order, n, codes, NPP, scale);
      for (std::size_t i = 0; i < order.size(); ++i) term[order[i] - 1] = S.logt[i];
      if (F != nullptr) *F -= (scale + std::log(L)) * freq;
    } else if (F != nullptr) {
      *F -= std::log(L) * freq;
    }
    const double ratio = freq / L;
    for (int32_t m = 0; m < n; ++m) {
      const std::size_t c = codes[m];
      const int64_t at = S.cell_at[c];
      if (at < 0) continue;
      const int32_t ns = S.cell_slots[c];
      const int64_t* gi = S.slot_of.data() + S.cell_first[c];
      const double* q = S.ratio.data() + at;
      double* d = S.dsum.data();
      if (ns == 1) {
        // One lane of two used: the sum of the first.
        v2d acc = {0.0, 0.0};
        for (int64_t l = 0; l < NP; ++l) {
          v2d ql;
          __builtin_memcpy(&ql, q + 2 * l, 16);
          const v2d tl = {term[l], term[l]};
          acc += tl * ql;
        }
        d[0] = acc[0];
      } else {
        const int32_t lanes = (ns + 1) / 2 * 2;
        for (int32_t i = 0; i < lanes; i += 2) {
          v2d acc = {0.0, 0.0};
          for (int64_t l = 0; l < NP; ++l) {
            v2d ql;
            __builtin_memcpy(&ql, q + l * lanes + i, 16);
            const v2d tl = {term[l], term[l]};
            acc += tl * ql;
          }
          d[i] = acc[0];
          d[i + 1] = acc[1];
        }
      }
      for (int32_t i = 0; i < ns; ++i) GSUM[std::size_t(gi[i])] -= d[i] * ratio;
    }
  }
}

}  // namespace pellam
