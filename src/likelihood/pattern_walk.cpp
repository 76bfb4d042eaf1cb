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

// The index of rows FIRST..LAST, built or checked: nullptr when the codes
// would not fit its 16-bit cells (the walk then reads IY row by row).
const PatternIndex* pattern_index(const WalkTable& T, std::span<const int32_t> IY, int32_t NROW,
                                  int32_t IVB, int32_t first, int32_t last) {
  WalkScratch& S = WALK_SCRATCH;
  if (int64_t(IVB) * T.cats > 65535 || last < first) return nullptr;
  if (int64_t(last - first + 1) * IVB > int64_t(UINT32_MAX)) return nullptr;
  S.kmax.resize(std::size_t(IVB));
  for (int32_t j = 1; j <= IVB; ++j)
    S.kmax[std::size_t(j - 1)] = int32_t(std::min<int64_t>(
        std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 998), T.cats));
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
  X->code.clear();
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

// Collects the present items of row P; returns their number. With an index
// the codes of the row are read from it and the item rows not in use left
// out; else the row is read from IY.
int32_t present_items(const WalkTable& T, const PatternIndex* X, std::span<const int32_t> IY,
                      int32_t NROW, int32_t IVB, int32_t p, int32_t off) {
  WalkScratch& S = WALK_SCRATCH;
  if (S.offset.size() < std::size_t(IVB)) {
    S.offset.resize(std::size_t(IVB));
    S.row.resize(std::size_t(IVB));
    S.cat.resize(std::size_t(IVB));
  }
  int32_t n = 0;
  if (X != nullptr) {
    const std::size_t i = std::size_t(p - X->first);
    const uint16_t* c = X->code.data() + X->start[i];
    const uint16_t* e = X->code.data() + X->start[i + 1];
    for (; c < e; ++c) {
      const int64_t o = S.cell_offset[*c];
      if (o < 0) continue;
      S.offset[std::size_t(n)] = o;
      S.row[std::size_t(n)] = S.cell_row[*c];
      S.cat[std::size_t(n)] = *c / IVB;
      ++n;
    }
    return n;
  }
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t y = IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p - 1)];
    const int32_t r = off + j;
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1 || y >= 998) continue;
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    if (y < 0 || y >= K || y >= T.cats) continue;
    S.offset[std::size_t(n)] = int64_t(y) * T.rows + (r - 1);
    S.row[std::size_t(n)] = r;
    S.cat[std::size_t(n)] = y;
    ++n;
  }
  return n;
}

// The offsets in a point's block of the cells (item j, category k) of the
// group whose item j is item row OFF + j, -1 for an item row not in use.
void cell_offsets(const WalkTable& T, int32_t IVB, int32_t off) {
  WalkScratch& S = WALK_SCRATCH;
  const std::size_t n = std::size_t(IVB) * std::size_t(std::max<int64_t>(T.cats, 0));
  S.cell_offset.assign(n, -1);
  S.cell_row.assign(n, 0);
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    for (int64_t k = 0; k < T.cats; ++k) {
      S.cell_offset[std::size_t(k * IVB + (j - 1))] = k * T.rows + (r - 1);
      S.cell_row[std::size_t(k * IVB + (j - 1))] = r;
    }
  }
}

// Log of the sum of the row's terms, each divided by the largest, for a row
// whose plain sum underflowed. SCALE receives the largest log term; the
// scaled terms exp(logt(l) - SCALE) are left in WALK_SCRATCH.logt.
double rescaled_sum(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                    int32_t n, double& SCALE) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  if (S.logt.size() < order.size()) S.logt.resize(order.size());
  double top = -HUGE_VAL;
  for (std::size_t i = 0; i < order.size(); ++i) {
    const int64_t l = order[i];
    const double* pl = T.p + (l - 1) * block;
    double lt = std::log(W[std::size_t(l - 1)]);
    for (int32_t m = 0; m < n; ++m) lt += std::log(floored(pl[S.offset[std::size_t(m)]]));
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

}  // namespace

void walk_likelihood(const WalkTable& T, std::span<const double> W, std::span<const int64_t> order,
                     std::span<const int32_t> IY, int32_t NROW, int32_t IVB, int32_t first,
                     int32_t last, int32_t off, double& F) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  const PatternIndex* X = pattern_index(T, IY, NROW, IVB, first, last);
  cell_offsets(T, IVB, off);
  for (int32_t p = first; p <= last; ++p) {
    const int32_t n = present_items(T, X, IY, NROW, IVB, p, off);
    const int64_t* o = S.offset.data();
    double L = 0.0;
    for (const int64_t l : order) {
      const double* pl = T.p + (l - 1) * block;
      double term = 1.0;
      for (int32_t m = 0; m < n; ++m) term *= floored(pl[o[m]]);
      term *= W[std::size_t(l - 1)];
      L += term;
    }
    const double freq = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    double logL;
    if (L < DBL_MIN) {
      double scale = 0.0;
      const double sum = rescaled_sum(T, W, order, n, scale);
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

  // The ratios dp/p of the group's item rows, one contiguous run over the
  // points for every used row, category and free slot: the derivative of a
  // row's term by a slot value is the term times the ratio of the item's
  // response, so each derivative sum is a dot product over the points.
  const int64_t ncell = int64_t(IVB) * T.cats * NSLOT;
  S.ratio_at.assign(std::size_t(ncell), -1);
  int64_t runs = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    if (PARMAP.IUSE[std::size_t(r - 1)] != 1) continue;
    const int64_t K = std::min<int64_t>(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], T.cats);
    for (int32_t s = 1; s <= NSLOT; ++s) {
      if (PATTERN_MATRIX.at(r, s) <= 0) continue;
      for (int64_t k = 0; k < K; ++k)
        S.ratio_at[std::size_t((int64_t(j - 1) * T.cats + k) * NSLOT + (s - 1))] = runs++ * NP;
    }
  }
  if (S.ratio.size() < std::size_t(runs * NP)) S.ratio.resize(std::size_t(runs * NP));
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t r = off + j;
    for (int64_t k = 0; k < T.cats; ++k)
      for (int32_t s = 1; s <= NSLOT; ++s) {
        const int64_t at = S.ratio_at[std::size_t((int64_t(j - 1) * T.cats + k) * NSLOT + (s - 1))];
        if (at < 0) continue;
        // A probability held at the floor or the cap is a constant: ratio 0.
        double* out = S.ratio.data() + at;
        for (int64_t l = 1; l <= NP; ++l) {
          const double p = T.p[(l - 1) * block + k * T.rows + (r - 1)];
          out[l - 1] = held_constant(p) ? 0.0
                                   : T.dp[(l - 1) * dblock + (k * T.slots + (s - 1)) * T.rows +
                                          (r - 1)] /
                                         p;
        }
      }
  }
  if (S.term.size() < std::size_t(NP)) S.term.resize(std::size_t(NP));
  double* term = S.term.data();

  const PatternIndex* X = pattern_index(T, IY, NROW, IVB, first, last);
  cell_offsets(T, IVB, off);
  for (int32_t p = first; p <= last; ++p) {
    const int32_t n = present_items(T, X, IY, NROW, IVB, p, off);
    const int64_t* o = S.offset.data();
    // The terms by point number, and L summed in the walk order.
    double L = 0.0;
    for (const int64_t l : order) {
      const double* pl = T.p + (l - 1) * block;
      double t = 1.0;
      for (int32_t m = 0; m < n; ++m) t *= floored(pl[o[m]]);
      t *= W[std::size_t(l - 1)];
      term[l - 1] = t;
      L += t;
    }
    const double freq = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    if (L < DBL_MIN) {
      // Every term underflowed: the terms divided by the largest; the ratio
      // of derivative to likelihood is unchanged.
      double scale = 0.0;
      L = rescaled_sum(T, W, order, n, scale);
      for (std::size_t i = 0; i < order.size(); ++i) term[order[i] - 1] = S.logt[i];
      if (F != nullptr) *F -= (scale + std::log(L)) * freq;
    } else if (F != nullptr) {
      *F -= std::log(L) * freq;
    }
    const double ratio = freq / L;
    for (int32_t m = 0; m < n; ++m) {
      const int32_t r = S.row[std::size_t(m)];
      const int64_t k = S.cat[std::size_t(m)];
      const int64_t* cell = S.ratio_at.data() + (int64_t(r - off - 1) * T.cats + k) * NSLOT;
      for (int32_t s = 1; s <= NSLOT; ++s) {
        const int64_t at = cell[s - 1];
        if (at < 0) continue;
        const double* q = S.ratio.data() + at;
        double d = 0.0;
        for (int64_t l = 0; l < NP; ++l) d += term[l] * q[l];
        GSUM[std::size_t(int64_t(s - 1) * LDG + (r - 1))] -= d * ratio;
      }
    }
  }
}

}  // namespace pellam
