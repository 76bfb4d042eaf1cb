// pattern_walk.cpp: the shared row and grid walk (see pattern_walk.h).
#include "likelihood/pattern_walk.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "model/model_records.h"

namespace pellam {

namespace {

constexpr double FLOOR = 0.001;

inline double floored(double p) { return p < FLOOR ? FLOOR : p; }

// Collects the present items of row P; returns their number.
int32_t present_items(const WalkTable& T, std::span<const int32_t> IY, int32_t NROW, int32_t IVB,
                      int32_t p, int32_t off) {
  WalkScratch& S = WALK_SCRATCH;
  if (S.offset.size() < std::size_t(IVB)) {
    S.offset.resize(std::size_t(IVB));
    S.row.resize(std::size_t(IVB));
    S.cat.resize(std::size_t(IVB));
    S.fac.resize(std::size_t(IVB));
    S.suffix.resize(std::size_t(IVB) + 1);
    S.slot_first.resize(std::size_t(IVB) + 1);
  }
  int32_t n = 0;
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

// Log of the sum of the row's terms, each divided by the largest, for a row
// whose plain sum underflowed. SCALE receives the largest log term; the
// scaled terms exp(logt(l) - SCALE) are left in WALK_SCRATCH.logt.
double rescaled_sum(const WalkTable& T, std::span<const double> W,
                    std::span<const int64_t> order, int32_t n, double& SCALE) {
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

void walk_likelihood(const WalkTable& T, std::span<const double> W,
                     std::span<const int64_t> order, std::span<const int32_t> IY, int32_t NROW,
                     int32_t IVB, int32_t first, int32_t last, int32_t off, double& F) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  for (int32_t p = first; p <= last; ++p) {
    const int32_t n = present_items(T, IY, NROW, IVB, p, off);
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
                   int32_t last, int32_t off, int32_t NSLOT, std::span<double> GSUM, int64_t LDG) {
  WalkScratch& S = WALK_SCRATCH;
  const int64_t block = T.cats * T.rows;
  const int64_t dblock = T.cats * T.slots * T.rows;
  for (int32_t p = first; p <= last; ++p) {
    const int32_t n = present_items(T, IY, NROW, IVB, p, off);
    // The free slots of the present items.
    int32_t ns = 0;
    for (int32_t m = 0; m < n; ++m) {
      S.slot_first[std::size_t(m)] = ns;
      const int32_t r = S.row[std::size_t(m)];
      for (int32_t s = 1; s <= NSLOT; ++s) {
        if (PATTERN_MATRIX.at(r, s) <= 0) continue;
        if (S.slot_list.size() <= std::size_t(ns)) {
          S.slot_list.resize(std::size_t(ns) + 64);
          S.gpat.resize(std::size_t(ns) + 64);
        }
        S.slot_list[std::size_t(ns)] = s;
        S.gpat[std::size_t(ns)] = 0.0;
        ++ns;
      }
    }
    S.slot_first[std::size_t(n)] = ns;
    const int64_t* o = S.offset.data();
    double* fac = S.fac.data();
    double* suf = S.suffix.data();

    // d(term)/d(slot value) at point l, added into gpat with weight w.
    auto add_derivatives = [&](int64_t l, int32_t m, double w) {
      const int32_t r = S.row[std::size_t(m)];
      const int64_t k = S.cat[std::size_t(m)];
      const double* dpl = T.dp + (l - 1) * dblock + k * T.slots * T.rows + (r - 1);
      for (int32_t e = S.slot_first[std::size_t(m)]; e < S.slot_first[std::size_t(m) + 1]; ++e)
        S.gpat[std::size_t(e)] += dpl[int64_t(S.slot_list[std::size_t(e)] - 1) * T.rows] * w;
    };

    double L = 0.0;
    for (const int64_t l : order) {
      const double* pl = T.p + (l - 1) * block;
      const double wl = W[std::size_t(l - 1)];
      for (int32_t m = 0; m < n; ++m) fac[m] = floored(pl[o[m]]);
      suf[n] = 1.0;
      for (int32_t m = n - 1; m >= 0; --m) suf[m] = suf[m + 1] * fac[m];
      double pre = 1.0;
      for (int32_t m = 0; m < n; ++m) {
        add_derivatives(l, m, pre * suf[m + 1] * wl);
        pre *= fac[m];
      }
      L += pre * wl;
    }
    if (L < DBL_MIN) {
      // Every term underflowed: the row again with its terms divided by the
      // largest; the ratio of derivative to likelihood is unchanged.
      for (int32_t e = 0; e < ns; ++e) S.gpat[std::size_t(e)] = 0.0;
      double scale = 0.0;
      L = rescaled_sum(T, W, order, n, scale);
      for (std::size_t i = 0; i < order.size(); ++i) {
        const int64_t l = order[i];
        const double* pl = T.p + (l - 1) * block;
        const double t = S.logt[i];
        if (t == 0.0) continue;
        for (int32_t m = 0; m < n; ++m) add_derivatives(l, m, t / floored(pl[o[m]]));
      }
    }
    const double freq = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p - 1)];
    const double ratio = freq / L;
    for (int32_t m = 0; m < n; ++m) {
      const int32_t r = S.row[std::size_t(m)];
      for (int32_t e = S.slot_first[std::size_t(m)]; e < S.slot_first[std::size_t(m) + 1]; ++e) {
        const int32_t s = S.slot_list[std::size_t(e)];
        GSUM[std::size_t(int64_t(s - 1) * LDG + (r - 1))] -= S.gpat[std::size_t(e)] * ratio;
      }
    }
  }
}

}  // namespace pellam
