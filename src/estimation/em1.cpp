// em1.cpp: the one-dimensional EM estimation (see em1.h).
#include "estimation/em1.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "estimation/em_accel.h"
#include "estimation/end_point/probes.h"
#include "estimation/end_point/verdict.h"
#include "estimation/lbfgsb.h"
#include "estimation/xtoxd.h"
#include "likelihood/girtfcn.h"
#include "likelihood/girtgdn.h"
#include "likelihood/pattern_walk.h"
#include "likelihood/prob_arrays.h"
#include "model/item_terms.h"
#include "optim/setulb.h"
#include "optim/taskword.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double START = 0.5;
constexpr int32_t CORRECTIONS = 5;
// The item M-steps are solved to a relative reduction of 1.0E3 times the
// machine precision. A looser test (1.0E12, 2.2E-4 of the item's objective)
// ends an M-step after one or two line searches from the item's last
// values, so that a cycle gains little and irregularly (an item left where
// it was in one cycle moves in the next): the likelihood test's rate then
// means nothing, and on 3PL items the cycles crawl (600 to 1,800 of them on
// the clean 3PL sets of mml_verdicts_clean, 20 to 60 with the M-steps
// solved). Even at 1.0E5 the gains of a slow 3PL set came irregularly.
constexpr double ITEM_FACTR = 1.0e3;

bool graded(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 4; }

}  // namespace

ItemSolver::ItemSolver(int32_t slots)
    : room(slots),
      x(std::size_t(room)),
      l(std::size_t(room)),
      u(std::size_t(room)),
      g(std::size_t(room)),
      wa(std::size_t(setulb_work_size(room, CORRECTIONS))),
      nbd(std::size_t(room)),
      iwa(3 * std::size_t(room)),
      SLOTMAP(std::size_t(room)),
      raw(std::size_t(room) + 1) {}

namespace {

// Vectors of two and of four doubles: each lane is rounded as the scalar
// operation would be (no fused multiply-add), so the kernels compiled for
// SSE2 and for AVX2 give the same results bit for bit.
typedef double v2d __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));

// (By reference: a vector of four doubles passed by value would change
// the calling convention between the builds.)
template <class V>
[[gnu::always_inline]] inline void load_v(V& v, const double* p) {
  __builtin_memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void store_v(double* p, const V& v) {
  __builtin_memcpy(p, &v, sizeof v);
}

// The products of em_products over the points from G on, four vectors of
// each table at a time (B of them: the four of e, and of l where it is
// given, are independent chains that the processor overlaps).
template <class V, int B>
[[gnu::always_inline]] inline void products_block(int32_t n, const uint32_t* codes, const double* e,
                                                  const double* l, std::size_t npp, std::size_t g,
                                                  double* w, double* t) {
  constexpr std::size_t L = sizeof(V) / sizeof(double);
  V a[B], b[B], x, y;
#pragma GCC unroll 4
  for (int h = 0; h < B; ++h) a[h] = b[h] = V{} + 1.0;
  if (l != nullptr) {
    for (int32_t m = 0; m < n; ++m) {
      const std::size_t at = std::size_t(codes[m]) * npp + g;
#pragma GCC unroll 4
      for (int h = 0; h < B; ++h) {
        load_v(x, e + at + L * std::size_t(h));
        load_v(y, l + at + L * std::size_t(h));
        a[h] *= x;
        b[h] *= y;
      }
    }
#pragma GCC unroll 4
    for (int h = 0; h < B; ++h) store_v(t + g + L * std::size_t(h), b[h]);
  } else {
    for (int32_t m = 0; m < n; ++m) {
      const std::size_t at = std::size_t(codes[m]) * npp + g;
#pragma GCC unroll 4
      for (int h = 0; h < B; ++h) {
        load_v(x, e + at + L * std::size_t(h));
        a[h] *= x;
      }
    }
  }
#pragma GCC unroll 4
  for (int h = 0; h < B; ++h) store_v(w + g + L * std::size_t(h), a[h]);
}

// em_products by vectors of L = 2 or 4 points: blocks of 4L points, then
// (points padded to a multiple of EM_CHUNK = 8) a last block of 8.
template <class V>
[[gnu::always_inline]] inline void products_body(int32_t n, const uint32_t* codes, const double* e,
                                                 const double* l, std::size_t npp, double* w,
                                                 double* t) {
  constexpr std::size_t L = sizeof(V) / sizeof(double);
  std::size_t g = 0;
  for (; g + 4 * L <= npp; g += 4 * L) products_block<V, 4>(n, codes, e, l, npp, g, w, t);
  for (; g < npp; g += std::size_t(EM_CHUNK))
    products_block<V, int(EM_CHUNK / L)>(n, codes, e, l, npp, g, w, t);
}

// em_add_counts by vectors of L points.
template <class V>
[[gnu::always_inline]] inline void counts_body(int32_t n, const uint32_t* codes, uint32_t top,
                                               const double* v, std::size_t npp, double* r) {
  constexpr std::size_t L = sizeof(V) / sizeof(double);
  V x, y;
  for (int32_t m = 0; m < n; ++m) {
    if (codes[m] >= top) continue;  // a category past M counts nowhere
    double* out = r + std::size_t(codes[m]) * npp;
    for (std::size_t g = 0; g < npp; g += std::size_t(EM_CHUNK)) {
#pragma GCC unroll 4
      for (std::size_t h = 0; h < std::size_t(EM_CHUNK); h += L) {
        load_v(x, out + g + h);
        load_v(y, v + g + h);
        x += y;
        store_v(out + g + h, x);
      }
    }
  }
}

// em_row_products by vectors of L points: blocks of 4L points in
// registers, then vectors of L, then single points.
template <class V>
[[gnu::always_inline]] inline void row_products_body(int32_t n, const double* const* rows,
                                                     std::size_t np, double* w) {
  constexpr std::size_t L = sizeof(V) / sizeof(double);
  std::size_t g = 0;
  V a[4], x;
  for (; g + 4 * L <= np; g += 4 * L) {
#pragma GCC unroll 4
    for (int h = 0; h < 4; ++h) a[h] = V{} + 1.0;
    for (int32_t m = 0; m < n; ++m) {
#pragma GCC unroll 4
      for (int h = 0; h < 4; ++h) {
        load_v(x, rows[m] + g + L * std::size_t(h));
        a[h] *= x;
      }
    }
#pragma GCC unroll 4
    for (int h = 0; h < 4; ++h) store_v(w + g + L * std::size_t(h), a[h]);
  }
  for (; g + L <= np; g += L) {
    a[0] = V{} + 1.0;
    for (int32_t m = 0; m < n; ++m) {
      load_v(x, rows[m] + g);
      a[0] *= x;
    }
    store_v(w + g, a[0]);
  }
  for (; g < np; ++g) {
    double t = 1.0;
    for (int32_t m = 0; m < n; ++m) t *= rows[m][g];
    w[g] = t;
  }
}

void row_products_2(int32_t n, const double* const* rows, std::size_t np, double* w) {
  row_products_body<v2d>(n, rows, np, w);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void row_products_4(int32_t n, const double* const* rows, std::size_t np,
                                            double* w) {
  row_products_body<v4d>(n, rows, np, w);
}
#endif

// em_posterior_counts by vectors of L points, the rest one by one.
template <class V>
[[gnu::always_inline]] inline void posterior_body(std::size_t np, const double* w, double sum,
                                                  double nu, double* v) {
  constexpr std::size_t L = sizeof(V) / sizeof(double);
  const V S = V{} + sum, N = V{} + nu;
  V x;
  std::size_t g = 0;
  for (; g + L <= np; g += L) {
    load_v(x, w + g);
    x = x / S * N;
    store_v(v + g, x);
  }
  for (; g < np; ++g) v[g] = w[g] / sum * nu;
}

void posterior_2(std::size_t np, const double* w, double sum, double nu, double* v) {
  posterior_body<v2d>(np, w, sum, nu, v);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void posterior_4(std::size_t np, const double* w, double sum, double nu,
                                         double* v) {
  posterior_body<v4d>(np, w, sum, nu, v);
}
#endif

// em_score_sum by vectors of L points: the eight partial sums in 8/L
// vectors, the points past the last whole eight in the same sums one by
// one.
template <class V>
[[gnu::always_inline]] inline double score_sum_body(std::size_t np, const double* v,
                                                    const double* s, double* vsum) {
  constexpr std::size_t L = sizeof(V) / sizeof(double);
  constexpr int B = int(8 / L);
  V a[B], x, y, z;
#pragma GCC unroll 4
  for (int h = 0; h < B; ++h) a[h] = V{};
  std::size_t g = 0;
  for (; g + 8 <= np; g += 8) {
#pragma GCC unroll 4
    for (int h = 0; h < B; ++h) {
      const std::size_t at = g + L * std::size_t(h);
      load_v(x, v + at);
      load_v(y, s + at);
      a[h] += x * y;
      if (vsum != nullptr) {
        load_v(z, vsum + at);
        z += x;
        store_v(vsum + at, z);
      }
    }
  }
  double part[8];
#pragma GCC unroll 4
  for (int h = 0; h < B; ++h) store_v(part + L * std::size_t(h), a[h]);
  for (std::size_t k = 0; g < np; ++g, ++k) {
    part[k] += v[g] * s[g];
    if (vsum != nullptr) vsum[g] += v[g];
  }
  return ((part[0] + part[1]) + (part[2] + part[3])) + ((part[4] + part[5]) + (part[6] + part[7]));
}

double score_sum_2(std::size_t np, const double* v, const double* s, double* vsum) {
  return score_sum_body<v2d>(np, v, s, vsum);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] double score_sum_4(std::size_t np, const double* v, const double* s,
                                           double* vsum) {
  return score_sum_body<v4d>(np, v, s, vsum);
}
#endif

void products_2(int32_t n, const uint32_t* codes, const double* e, const double* l, std::size_t npp,
                double* w, double* t) {
  products_body<v2d>(n, codes, e, l, npp, w, t);
}
void counts_2(int32_t n, const uint32_t* codes, uint32_t top, const double* v, std::size_t npp,
              double* r) {
  counts_body<v2d>(n, codes, top, v, npp, r);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void products_4(int32_t n, const uint32_t* codes, const double* e,
                                        const double* l, std::size_t npp, double* w, double* t) {
  products_body<v4d>(n, codes, e, l, npp, w, t);
}
[[gnu::target("avx2")]] void counts_4(int32_t n, const uint32_t* codes, uint32_t top,
                                      const double* v, std::size_t npp, double* r) {
  counts_body<v4d>(n, codes, top, v, npp, r);
}
#endif

// The widest kernels the processor runs (WALK_SCRATCH.lanes may ask for
// two lanes).
bool four_lanes() {
#if defined(__x86_64__)
  return walk_lanes(WALK_SCRATCH.lanes) == 4;
#else
  return false;
#endif
}

}  // namespace

void em_pattern_codes(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM, int32_t C,
                      EmPatterns& P) {
  const std::size_t np = std::size_t(std::max(NPAT, 0));
  P.start.assign(np + 1, 0);
  P.code.clear();
  std::size_t total = 0;
  for (int32_t j = 1; j <= NITEM; ++j)
    for (std::size_t i = 0; i < np; ++i) {
      const int32_t y = IY[std::size_t(j - 1) * np + i];
      total += y >= 0 && y < C;
    }
  P.code.reserve(total);
  for (std::size_t i = 0; i < np; ++i) {
    for (int32_t j = 1; j <= NITEM; ++j) {
      const int32_t y = IY[std::size_t(j - 1) * np + i];
      if (y >= 0 && y < C) P.code.push_back(uint32_t(y) * uint32_t(NITEM) + uint32_t(j - 1));
    }
    P.start[i + 1] = uint32_t(P.code.size());
  }
}

bool em_codes_in_likelihood(const EmPatterns& P, int32_t NITEM, int32_t C) {
  const std::size_t items = std::size_t(std::max(NITEM, 0));
  std::vector<char> in_l(items * std::size_t(std::max(C, 0)), 0);
  for (std::size_t j = 0; j < items; ++j)
    for (int32_t y = 0; y < C; ++y)
      in_l[std::size_t(y) * items + j] =
          PARMAP.IUSE[j] == 1 && y < std::min(ITEM_CATEGORY_TABLE.JITEMC[j], 998);
  for (const uint32_t code : P.code)
    if (!in_l[code]) return false;
  return true;
}

void em_products(int32_t n, const uint32_t* codes, const double* e, const double* l, int64_t NPP,
                 double* w, double* t) {
  const std::size_t npp = std::size_t(NPP);
#if defined(__x86_64__)
  if (four_lanes()) return products_4(n, codes, e, l, npp, w, t);
#endif
  products_2(n, codes, e, l, npp, w, t);
}

void em_row_products(int32_t n, const double* const* rows, int64_t NP, double* w) {
  const std::size_t np = std::size_t(std::max<int64_t>(NP, 0));
#if defined(__x86_64__)
  if (four_lanes()) return row_products_4(n, rows, np, w);
#endif
  row_products_2(n, rows, np, w);
}

void em_posterior_counts(int64_t NP, const double* w, double sum, double nu, double* v) {
  const std::size_t np = std::size_t(std::max<int64_t>(NP, 0));
#if defined(__x86_64__)
  if (four_lanes()) return posterior_4(np, w, sum, nu, v);
#endif
  posterior_2(np, w, sum, nu, v);
}

double em_score_sum(int64_t NP, const double* v, const double* s, double* vsum) {
  const std::size_t np = std::size_t(std::max<int64_t>(NP, 0));
#if defined(__x86_64__)
  if (four_lanes()) return score_sum_4(np, v, s, vsum);
#endif
  return score_sum_2(np, v, s, vsum);
}

void em_add_counts(int32_t n, const uint32_t* codes, int32_t NITEM, int32_t M, const double* v,
                   int64_t NPP, double* r) {
  const std::size_t npp = std::size_t(NPP);
  const uint32_t top = uint32_t(std::max(M, 0)) * uint32_t(std::max(NITEM, 0));
#if defined(__x86_64__)
  if (four_lanes()) return counts_4(n, codes, top, v, npp, r);
#endif
  counts_2(n, codes, top, v, npp, r);
}

void em_counts_by_item(std::span<const double> r, int32_t NITEM, int32_t M, int64_t NP,
                       int64_t NPP, std::span<double> R) {
  const std::size_t np = std::size_t(std::max<int64_t>(NP, 0));
  const std::size_t m = std::size_t(std::max(M, 0));
  for (int32_t j = 1; j <= NITEM; ++j)
    for (std::size_t y = 0; y < m; ++y) {
      const double* in = r.data() + (y * std::size_t(NITEM) + std::size_t(j - 1)) * std::size_t(NPP);
      double* out = R.data() + std::size_t(j - 1) * np * m + y;
      for (std::size_t g = 0; g < np; ++g) out[g * m] = in[g];
    }
}

void em_start_values(std::span<double> X) {
  if (GO_ON) return;
  const int32_t N = PARVAL.NFRCE;
  for (int32_t i = 1; i <= N; ++i)
    X[std::size_t(i - 1)] = RUNOPT.STATPRES == 1 ? PARVAL.FRCE[std::size_t(i - 1)] : START;
  if (RUNOPT.STATPRES == 1) {
    item_starts(X.first(std::size_t(std::max(N, 0))));
    // A threshold outside the room its fixed neighbours leave moves into it.
    for (const ThresholdStep& S : threshold_plan().steps)
      if (S.v >= 1 && S.v <= N) threshold_entry(S, X);
    return;
  }
  // Graded thresholds 0.2 apart, those between fixed ones spread evenly
  // between them (threshold_plan).
  for (const ThresholdStep& S : threshold_plan().steps)
    if (S.v >= 1 && S.v <= N)
      X[std::size_t(S.v - 1)] = threshold_value(S, threshold_start(S, START), X);
}

bool em_first_step_from_ranks() {
  return FACINF.FACTORS == 1 && NCOVT == 0 && MLRCOM.BSP == 0 && RUNOPT.STATPRES != 1;
}

void em_score_ranks(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                    std::vector<double>& lo, std::vector<double>& hi) {
  const std::size_t np = std::size_t(std::max(NPAT, 0));
  lo.assign(np, 0.0);
  hi.assign(np, 0.0);
  std::vector<double> score(np, 0.0);
  std::vector<uint32_t> order;
  order.reserve(np);
  double total = 0.0;
  for (std::size_t i = 0; i < np; ++i) {
    double sum = 0.0;
    int32_t answered = 0;
    for (int32_t j = 1; j <= NITEM; ++j) {
      const int32_t K =
          j <= ItemCategoryTable::ITEMS ? ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] : 0;
      const int32_t y = IY[std::size_t(j - 1) * np + i];
      if (K < 2 || y < 0 || y >= K) continue;
      sum += double(y) / double(K - 1);
      ++answered;
    }
    const double nu = double(IY[std::size_t(NITEM) * np + i]);
    if (answered == 0 || !(nu > 0.0)) continue;
    score[i] = sum / double(answered);
    order.push_back(uint32_t(i));
    total += nu;
  }
  if (!(total > 0.0)) return;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return score[a] < score[b]; });
  // Each run of equal scores shares the stretch of its cases.
  double below = 0.0;
  for (std::size_t r = 0; r < order.size();) {
    std::size_t e = r;
    double n = 0.0;
    while (e < order.size() && score[order[e]] == score[order[r]])
      n += double(IY[std::size_t(NITEM) * np + order[e++]]);
    const double a = below / total, b = std::min((below + n) / total, 1.0);
    for (; r < e; ++r) {
      lo[order[r]] = a;
      hi[order[r]] = b;
    }
    below += n;
  }
}

void em_score_posterior(double lo, double hi, std::span<const double> cum, double* post) {
  double before = 0.0;
  for (std::size_t q = 0; q < cum.size(); ++q) {
    const double part = std::min(hi, cum[q]) - std::max(lo, before);
    post[q] = part > 0.0 ? part / (hi - lo) : 0.0;
    before = cum[q];
  }
}

namespace {

// Writes the optimizer vector of item j back into X: every free slot its
// entry, then a graded item's later thresholds as running sums.
void write_back(int32_t j, std::span<double> X, const ItemSolver& S) {
  const int32_t R = regular_slots();
  for (int32_t s = 1; s <= R; ++s) {
    const int32_t n = S.SLOTMAP[std::size_t(s - 1)];
    if (n > 0) X[std::size_t(PATTERN_MATRIX.at(j, s) - 1)] = S.x[std::size_t(n - 1)];
  }
  if (graded(j)) em_threshold_write_back(j, X, S);
}

// The item's expected complete-data objective and its gradient on the
// optimizer vector. R(k, g) of this item at Rj[(g-1)*MAXCAT + k-1]; the
// points of GRID with their weights.
void item_objective(int32_t j, std::span<double> X, std::span<const double> Rj, const EmGrid& grid,
                    ItemSolver& S, double& f) {
  write_back(j, X, S);
  const int32_t R = regular_slots();
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES);
  ItemTerms it;
  resolve_item(j, X, it);
  f = 0.0;
  std::fill(S.raw.begin(), S.raw.end(), 0.0);
  for (int64_t g = 0; g < grid.points; ++g) {
    const double* theta = grid.theta.data() + std::size_t(g) * std::size_t(grid.D);
    const double wg = grid.weight[std::size_t(g)];
    for (int32_t k = 1; k <= K; ++k) {
      const double r = Rj[std::size_t(g) * std::size_t(M) + std::size_t(k - 1)] * wg;
      const double pf = item_prob(it, theta, k - 1);
      f -= std::log(pf) * r;  // pf guarded: prob_log
      if (r == 0.0 || held_constant(pf)) continue;  // a factor held at the guard
      for (int32_t s = 1; s <= R; ++s)
        if (S.SLOTMAP[std::size_t(s - 1)] > 0)
          S.raw[std::size_t(s)] -= r * item_slot_grad(it, theta, s, k - 1) / pf;
    }
  }
  // A graded item's threshold entries through the map of its thresholds.
  if (graded(j)) em_threshold_gradient(j, X, S);
  for (int32_t s = 1; s <= R; ++s) {
    const int32_t m = S.SLOTMAP[std::size_t(s - 1)];
    if (m > 0) S.g[std::size_t(m - 1)] = S.raw[std::size_t(s)];
  }
}

}  // namespace

void em_threshold_write_back(int32_t j, std::span<double> X, const ItemSolver& S) {
  for (const ThresholdStep& T : threshold_plan().steps) {
    if (T.row != j || T.slot < 1 || std::size_t(T.slot) > S.SLOTMAP.size()) continue;
    const int32_t n = S.SLOTMAP[std::size_t(T.slot - 1)];
    if (n > 0) X[std::size_t(T.v - 1)] = threshold_value(T, S.x[std::size_t(n - 1)], X);
  }
}

void em_threshold_gradient(int32_t j, std::span<const double> X, ItemSolver& S) {
  const auto& steps = threshold_plan().steps;
  for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
    const ThresholdStep& T = *it;
    if (T.row != j || T.slot < 1 || std::size_t(T.slot) > S.SLOTMAP.size()) continue;
    const int32_t n = S.SLOTMAP[std::size_t(T.slot - 1)];
    if (n > 0) threshold_slot_gradient(T, S.x[std::size_t(n - 1)], X, S.raw, S.SLOTMAP);
  }
}

int32_t em_load_item_slots(int32_t j, int32_t slots, int32_t R,
                           const std::function<int32_t(int32_t)>& code_of,
                           std::span<const double> X, ItemSolver& S) {
  const int32_t N = PARVAL.NFRCE;
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, R);  // last threshold slot
  int32_t n = 0;
  for (int32_t s = 1; s <= slots; ++s) {
    const int32_t c = code_of(s);
    S.SLOTMAP[std::size_t(s - 1)] = 0;
    if (c < 1 || c > N) continue;
    ++n;
    S.SLOTMAP[std::size_t(s - 1)] = n;
    S.x[std::size_t(n - 1)] = X[std::size_t(c - 1)];
    S.nbd[std::size_t(n - 1)] = 0;
  }
  // A graded item's thresholds: their entries and bounds (threshold_plan).
  if (graded(j))
    for (const ThresholdStep& T : threshold_plan().steps) {
      if (T.row != j || T.slot < 3 || T.slot > std::min(top, slots)) continue;
      const int32_t m = S.SLOTMAP[std::size_t(T.slot - 1)];
      if (m <= 0) continue;
      S.x[std::size_t(m - 1)] = threshold_entry_at(T, X);
      threshold_bounds(T, S.l[std::size_t(m - 1)], S.u[std::size_t(m - 1)],
                       S.nbd[std::size_t(m - 1)]);
    }
  if (n == 0) return 0;
  if (const int32_t m = S.SLOTMAP[0]; m > 0) {
    // The asymptote's range reaches 0, where the 3PL item is the 2PL one
    // (the range of every estimator, end_point/bounds.h).
    S.l[std::size_t(m - 1)] = ASYMPTOTE_LOW;
    S.u[std::size_t(m - 1)] = ASYMPTOTE_HIGH;
    S.nbd[std::size_t(m - 1)] = 2;
  }
  return n;
}

void em_solve_item(int32_t n, double factr, ItemSolver& S,
                   const std::function<void(double&)>& objective) {
  double f = 0.0;
  set_word(S.task, "START");
  for (;;) {
    SETULB(n, CORRECTIONS, S.x, S.l, S.u, S.nbd, f, S.g, factr, 1.0e-5, S.wa, S.iwa, S.task, -1,
           S.csave, S.lsave, S.isave, S.dsave);
    if (word_starts(S.task, "FG")) {
      objective(f);
      continue;
    }
    if (word_starts(S.task, "NEW_X")) continue;
    break;
  }
}

void em_project_items(int32_t NITEM, std::span<double> X, ItemSolver& S) {
  const int32_t R = regular_slots();
  for (int32_t j = 1; j <= NITEM; ++j) {
    const int32_t n = em_load_item_slots(
        j, R, R, [j](int32_t s) { return PATTERN_MATRIX.at(j, s); }, X, S);
    if (n == 0) continue;
    em_clamp_item_slots(n, S);
    write_back(j, X, S);
  }
}

void em_clamp_item_slots(int32_t n, ItemSolver& S) {
  for (std::size_t m = 0; m < std::size_t(std::max(n, 0)); ++m) {
    const int32_t b = S.nbd[m];
    if (b == 1 || b == 2) S.x[m] = std::max(S.x[m], S.l[m]);
    if (b == 2 || b == 3) S.x[m] = std::min(S.x[m], S.u[m]);
  }
}

// One item's M-step: L-BFGS-B until the solver stops.
void em_item_mstep(int32_t j, std::span<double> X, std::span<const double> Rj, const EmGrid& grid,
                   double factr, ItemSolver& S) {
  const int32_t R = regular_slots();
  const int32_t n = em_load_item_slots(
      j, R, R, [j](int32_t s) { return PATTERN_MATRIX.at(j, s); }, X, S);
  // Nothing free: the solver would refuse the problem; the item stays.
  if (n == 0) return;
  em_solve_item(n, factr, S, [&](double& f) { item_objective(j, X, Rj, grid, S, f); });
  // The item keeps the values of the solver's final point (after a failed
  // line search the solver returns to its last iterate).
  write_back(j, X, S);
}

void EM1(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
         std::span<const double>) {
  const int32_t NITEM = DATDES.IVB;
  const int32_t NPAT = DATDES.NNN;
  const int32_t NQ = std::min(RUNOPT.NQUAD, int32_t(QUADGR.QNODE.size()));
  const int32_t M = RUNOPT.MAXCAT;
  const int32_t NPAR = PARVAL.NFRCE;
  const std::size_t np = std::size_t(std::max(NPAT, 0));
  const std::size_t nq = std::size_t(std::max(NQ, 0));

  // 1. Set-up.
  std::vector<double> R(std::size_t(std::max(NITEM, 0)) * nq * std::size_t(std::max(M, 1)));
  std::vector<double> Xold(X.begin(), X.begin() + std::max(NPAR, 0));
  std::vector<double> G(std::size_t(std::max(NPAR, 0)));
  ItemSolver S;
  EmGrid grid;
  grid.points = NQ;
  grid.D = 1;
  grid.theta.assign(QUADGR.QNODE.begin(), QUADGR.QNODE.begin() + std::max(NQ, 0));
  grid.weight.assign(QUADGR.QWGT.begin(), QUADGR.QWGT.begin() + std::max(NQ, 0));
  double delta = HUGE_VAL;  // within no criterion: the first cycle always runs
  const double tol = TECOPT.CONVCR > 0.0f ? double(TECOPT.CONVCR) : double(0.001f);
  double F = 1.0;
  EmSettledTest settled_test(IY, NPAT, NITEM, NPAR);
  bool F_current = false;  // F is the likelihood at X
  NITER = 0;

  // 2. Start values.
  em_start_values(X);

  size_prbone_for_run();
  Prbone& P = PRBONE;
  const auto freq = [&](int32_t i) { return double(IY[std::size_t(NITEM) * np + std::size_t(i)]); };

  // The present items of every pattern, once: a missing response (998 and
  // up) leaves the item out; a code outside the table's categories is no
  // category and counts alike.
  const int32_t C = P.cats;
  EmPatterns pat;
  em_pattern_codes(IY, NPAT, NITEM, C, pat);
  const int64_t NPP = em_padded(NQ);
  const std::size_t npp = std::size_t(NPP);
  const std::size_t ncell = std::size_t(std::max(NITEM, 0)) * std::size_t(std::max(C, 0));
  std::vector<double> erun(ncell * npp), lrun, rsum(ncell * npp);
  std::vector<double> w(npp), term(npp), v(npp);
  const bool shared_runs = em_codes_in_likelihood(pat, NITEM, C);
  if (!shared_runs) lrun.resize(ncell * npp);

  // The E-step at X: P1 of PRBONE, the posterior weights of each pattern
  // and the expected counts R; with LIKELIHOOD also F at X as GIRTFCN1 gives
  // it (the same terms, each row's in the order of the nodes, the same
  // rescaling of a row whose terms all underflow), from the same pass over
  // the rows.
  const bool fused = NQ == RUNOPT.NQUAD;
  const auto estep = [&](bool likelihood) {
    tabulate_prbone(X, false);
    // Each (item, category) cell's run over the nodes: the E-step factor
    // and the likelihood factor (p through prob_guard; the latter 1.0
    // where the item is not in the likelihood's product: row not in use or
    // response past its categories). A factor 1.0 leaves a product as it
    // was, so each product keeps its value, node by node.
    // Where every code is in the likelihood (shared_runs), its terms are the
    // E-step's products themselves.
    std::fill(erun.begin(), erun.end(), 1.0);
    std::fill(lrun.begin(), lrun.end(), 1.0);
    for (int32_t j = 1; j <= NITEM; ++j)
      for (int32_t k = 1; k <= C; ++k) {
        const std::size_t c = (std::size_t(k - 1) * std::size_t(NITEM) + std::size_t(j - 1)) * npp;
        const bool in_l = !shared_runs && PARMAP.IUSE[std::size_t(j - 1)] == 1 &&
                          k - 1 < ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
        for (int32_t q = 1; q <= NQ; ++q) {
          const double p = P.p1(j, k, q);
          erun[c + std::size_t(q - 1)] = prob_guard(p);
          if (in_l) lrun[c + std::size_t(q - 1)] = prob_guard(p);
        }
      }
    if (likelihood) {
      GridScratch& GS = GRID_SCRATCH;
      GS.order.resize(std::size_t(RUNOPT.NQUAD));
      for (int32_t q = 1; q <= RUNOPT.NQUAD; ++q) GS.order[std::size_t(q - 1)] = q;
      F = 0.0;
    }
    // The counts gather by code and node, each cell adding its patterns in
    // their order, and are laid out by item afterwards.
    std::fill(rsum.begin(), rsum.end(), 0.0);
    for (int32_t i = 0; i < NPAT; ++i) {
      const uint32_t* codes = pat.code.data() + pat.start[std::size_t(i)];
      const int32_t n = int32_t(pat.start[std::size_t(i) + 1] - pat.start[std::size_t(i)]);
      em_products(n, codes, erun.data(), likelihood && !shared_runs ? lrun.data() : nullptr, NPP,
                  w.data(), term.data());
      double sum = 0.0, L = 0.0;
      if (likelihood) {
        if (shared_runs) {
          for (std::size_t q = 0; q < nq; ++q) sum += w[q] * QUADGR.QWGT[q];
          L = sum;
        } else {
          for (std::size_t q = 0; q < nq; ++q) {
            sum += w[q] * QUADGR.QWGT[q];
            L += term[q] * QUADGR.QWGT[q];
          }
        }
        if (L < DBL_MIN) {
          // Every term underflowed: the row as the likelihood walk sums it.
          const WalkTable T{P.P1.data(), nullptr, P.items, 0, P.cats, P.nodes};
          walk_likelihood(T, std::span<const double>(QUADGR.QWGT.data(), nq),
                          GRID_SCRATCH.order, IY, NPAT, NITEM, i + 1, i + 1, 0, F);
        } else {
          F -= std::log(L) * freq(i);
        }
      } else {
        for (std::size_t q = 0; q < nq; ++q) sum += w[q] * QUADGR.QWGT[q];
      }
      if (!(sum > 0.0 && std::isfinite(sum))) {
        // Every product underflowed (a long pattern unlikely everywhere):
        // the same posterior from the logarithms, scaled by their largest.
        double top = -HUGE_VAL;
        for (std::size_t q = 0; q < nq; ++q) {
          double lw = 0.0;
          for (int32_t m = 0; m < n; ++m) lw += std::log(erun[std::size_t(codes[m]) * npp + q]);
          w[q] = lw;
          top = std::max(top, lw);
        }
        sum = 0.0;
        for (std::size_t q = 0; q < nq; ++q) {
          w[q] = std::exp(w[q] - top);
          sum += w[q] * QUADGR.QWGT[q];
        }
      }
      const double nu = freq(i);
      for (std::size_t q = 0; q < nq; ++q) v[q] = w[q] / sum * nu;
      em_add_counts(n, codes, NITEM, M, v.data(), NPP, rsum.data());
    }
    em_counts_by_item(rsum, NITEM, M, NQ, NPP, R);
  };
  // The first E-step from the cases' ranks (em_score_ranks), where the
  // start values are the fixed ones: the expected counts of each pattern's
  // cases spread over its stretch of the grid's weights.
  const auto score_estep = [&]() {
    std::vector<double> lo, hi, cum(nq);
    em_score_ranks(IY, NPAT, NITEM, lo, hi);
    double sum = 0.0;
    for (std::size_t q = 0; q < nq; ++q) sum += QUADGR.QWGT[q];
    double run = 0.0;
    for (std::size_t q = 0; q < nq; ++q) {
      run += QUADGR.QWGT[q];
      cum[q] = q + 1 == nq ? 1.0 : run / sum;
    }
    std::fill(rsum.begin(), rsum.end(), 0.0);
    std::fill(v.begin(), v.end(), 0.0);
    for (int32_t i = 0; i < NPAT; ++i) {
      const std::size_t at = std::size_t(i);
      if (!(hi[at] > lo[at])) continue;
      em_score_posterior(lo[at], hi[at], cum, w.data());
      // v times the grid weight is the expected count, as in the E-step.
      const double nu = freq(i);
      for (std::size_t q = 0; q < nq; ++q) v[q] = w[q] > 0.0 ? w[q] / QUADGR.QWGT[q] * nu : 0.0;
      const uint32_t* codes = pat.code.data() + pat.start[at];
      const int32_t n = int32_t(pat.start[at + 1] - pat.start[at]);
      em_add_counts(n, codes, NITEM, M, v.data(), NPP, rsum.data());
    }
    em_counts_by_item(rsum, NITEM, M, NQ, NPP, R);
  };
  const bool from_ranks = RANKS_FIRST && !GO_ON && RUNOPT.STATPRES != 1;

  // With the stop test by the likelihood, a cycle's test is the E-step of
  // the next cycle, made at once: its likelihood is the test's F.
  bool estep_done = false;  // W and R are the E-step at X

  // The cycles are extrapolated (em_accel.h) where each E-step gives the
  // likelihood with it; the stop test and the window line then come once an
  // iteration of two cycles, at its end point.
  const bool accelerate = EM_ACCELERATE && fused;
  EmAccelerator acc(std::size_t(std::max(NPAR, 0)));
  EmLikelihoodTest stop_test(tol, accelerate);
  bool second = false;  // the cycle to come is an iteration's second

  // 3. Cycles.
  while (delta > tol) {
    if (NITER >= TECOPT.ITENOR) break;
    // 4-5. Category probabilities, E-step and expected counts.
    const bool ranks = NITER == 0 && from_ranks;
    if (ranks)
      score_estep();
    else if (!estep_done)
      estep(accelerate);
    estep_done = false;
    // The cycle from the ranks is no EM cycle at X: iterations start after it.
    const bool extrapolated = accelerate && !ranks;
    if (extrapolated) {
      if (second)
        acc.second(X, F);
      else
        acc.first(X);
    }
    // 6. Item M-steps.
    for (int32_t j = 1; j <= NITEM; ++j)
      em_item_mstep(j, X,
                    std::span<const double>(R).subspan(std::size_t(j - 1) * nq * std::size_t(M),
                                                       nq * std::size_t(M)),
                    grid, ITEM_FACTR, S);
    ++NITER;
    F_current = false;
    // The first cycle of an iteration: its test and window line, but the
    // likelihood test waits for the iteration's end (its gains are those of
    // the extrapolated sequence).
    bool middle = false;
    if (extrapolated) {
      if (!second) {
        // x1: its E-step and likelihood, then the second cycle.
        estep(true);
        estep_done = F_current = second = middle = true;
      } else {
        second = false;
        if (acc.extrapolate(X)) {
          em_project_items(NITEM, X, S);
          estep(true);
          if (!acc.accept(X, F)) estep(true);
        } else {
          estep(true);
        }
        estep_done = F_current = true;
      }
    }
    // 7. Convergence check.
    if (TECOPT.CMETHOD == 2) {
      if (!extrapolated && fused) {
        estep(true);
        estep_done = true;
      } else if (!extrapolated) {
        GIRTFCN1(NPAR, X, F, IY);
      }
      if (fused && CTLCOM.print_level > 1)
        rt::write(UNIT_LISTING, "(/,'<GIRTFCN1> log likelihood=',F15.5)", {F});
      F_current = true;
      em_cycle_line(NITER, " -2*Marginal Loglikelihood:", 2.0 * F);
      if (middle) {
        delta = stop_test.middle(F);
        continue;
      }
      // A look from other starts reads -log L after each iteration, and
      // may end the cycles where they show where they lead.
      if (ITERATION_VALUES != nullptr && em_iteration_stops(F, X)) [[unlikely]] {
        delta = 0.0;
        continue;
      }
      delta = stop_test.value(F);
      if (settled_test.settled(F, [&](std::span<double> g) { GIRTGDN1(NPAR, X, g, IY); }))
        delta = 0.0;
    } else if (TECOPT.CMETHOD == 3) {
      GIRTGDN1(NPAR, X, G, IY);
      delta = em_gradient_norm(G);
      em_cycle_line(NITER, " L2-Norm of MML's Gradient:", delta);
    } else {
      delta = em_largest_change(std::span<const double>(X).first(Xold.size()), Xold);
      em_cycle_line(NITER, "Maximum Free Parameter Change:", delta);
    }
  }

  // 8. End.
  if (!F_current) GIRTFCN1(NPAR, X, F, IY);
  FVAL[0] = F;
  FVAL[1] = 2.0 * F;
  if (CTLCOM.print_level >= 2) rt::write(UNIT_LISTING, "(' EM1 DLOG LIKELI = ',F15.5)", {FVAL[1]});
  rt::write_list(rt::CONSOLE, {std::string_view("End of Estimation using EM")});
}

void em_cycle_line(int32_t NITER, std::string_view label, double value) {
  rt::write(rt::CONSOLE, "(A,I4,A,F15.3)", {std::string_view("Iteration:"), NITER, label, value});
}

double EmLikelihoodTest::Gains::add(double F_new) {
  const double g = std::fabs(F - F_new);
  F = F_new;
  for (std::size_t k = KEPT; k-- > 1;) {
    gain[k] = gain[k - 1];
    ratio[k] = ratio[k - 1];
  }
  ratio[0] = gain[1] > 0.0 ? g / gain[1] : g > 0.0 ? HUGE_VAL : 0.0;
  gain[0] = g;
  ++n;
  return g;
}

double EmLikelihoodTest::middle(double F) {
  if (!extrapolated_) return HUGE_VAL;
  cycles_.add(F);
  return iterations_.n < 2 + int32_t(KEPT) ? classic(cycles_, false) : HUGE_VAL;
}

double EmLikelihoodTest::value(double F) {
  const double gain = iterations_.add(F);
  for (std::size_t k = window_.size(); k-- > 1;) window_[k] = window_[k - 1];
  window_[0] = gain;
  const auto windowed = [&]() {
    if (iterations_.n < 1 + int32_t(window_.size())) return HUGE_VAL;
    double recent = 0.0, before = 0.0;
    for (std::size_t k = 0; k < KEPT; ++k) {
      recent += window_[k];
      before += window_[k + KEPT];
    }
    if (!(recent > floor_)) return gain;
    const double r = before > 0.0 ? recent / before : HUGE_VAL;
    const double to_come = r < 1.0 ? 2.0 * recent * r / (1.0 - r) : HUGE_VAL;
    return to_come < EM_GAINS_TO_COME ? gain : HUGE_VAL;
  };
  if (extrapolated_) {
    cycles_.add(F);
    // The iterations' rates not yet known: the plain cycles' test.
    if (iterations_.n < 2 + int32_t(KEPT)) return classic(cycles_, false);
  }
  const double plain = classic(iterations_, extrapolated_);
  if (extrapolated_ && windowed_ && !(plain < HUGE_VAL)) return windowed();
  if (extrapolated_ && !windowed_ && !(plain < HUGE_VAL)) return alternating();
  return plain;
}

double EmLikelihoodTest::alternating() const {
  if (iterations_.n < 2 + int32_t(window_.size())) return HUGE_VAL;
  const double pair = window_[0] + window_[1];
  if (!(pair > floor_)) return window_[0];
  double r = 0.0;
  for (std::size_t k = 0; k + 2 < window_.size(); ++k)
    r = std::max(r, window_[k + 2] > 0.0 ? window_[k] / window_[k + 2] : HUGE_VAL);
  const double to_come = r < 1.0 ? 2.0 * pair * r / (1.0 - r) : HUGE_VAL;
  return to_come < ALTERNATING_SHARE * EM_GAINS_TO_COME ? window_[0] : HUGE_VAL;
}

double EmLikelihoodTest::classic(const Gains& s, bool last_gain) const {
  if (s.n < 2 + int32_t(KEPT)) return HUGE_VAL;
  // The largest of the last three gains at the largest of their rates, so
  // that one cycle that gains little (an M-step that ends early) does not
  // pass for the end.
  double g = 0.0, r = 0.0;
  for (std::size_t k = 0; k < KEPT; ++k) {
    g = std::max(g, s.gain[k]);
    r = std::max(r, s.ratio[k]);
  }
  if (last_gain) g = s.gain[0];
  if (!(g > floor_)) return g;
  const double to_come = r < 1.0 ? 2.0 * g * r / (1.0 - r) : HUGE_VAL;
  return to_come < EM_GAINS_TO_COME ? s.gain[0] : HUGE_VAL;
}

EmSettledTest::EmSettledTest(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM, int32_t N)
    : alike_(one_category_parameters(IY, NPAT, NITEM, N)),
      bound_(0.5 * GRADIENT_TOLERANCE * std::sqrt(std::max(table_cases(IY, NPAT, NITEM), 1.0))),
      g_(alike_.size()) {}

bool EmSettledTest::settled(double F, const std::function<void(std::span<double>)>& GRADIENT) {
  const double gain = 2.0 * std::fabs(F_ - F);
  F_ = F;
  if (alike_.empty() || !(gain < SETTLED_GAIN)) return false;
  GRADIENT(g_);
  for (std::size_t i = 0; i < alike_.size(); ++i)
    if (!alike_[i] && !(std::fabs(g_[i]) <= bound_)) return false;
  return true;
}

double em_gradient_norm(std::span<const double> G) {
  double ss = 0.0;
  for (const double v : G) ss += v * v;
  return std::sqrt(ss);
}

double em_largest_change(std::span<const double> X, std::span<double> XOLD) {
  double delta = 0.0;
  for (std::size_t i = 0; i < X.size(); ++i) {
    delta = std::max(delta, std::fabs(X[i] - XOLD[i]));
    XOLD[i] = X[i];
  }
  return delta;
}

}  // namespace pellam
