// values.cpp: F at other points from the Hessian products' tables (see
// products.h): one point afresh or by the ratios of its moved items, several
// points in one pass over the rows.
#include "estimation/end_point/products.h"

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
#include "estimation/end_point/row_kernels.h"
#include "estimation/end_point/setup.h"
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

// The model as the products see it (setup.h).
using namespace hessian_model;

namespace {

// The sum over the NPP points (a multiple of 16) of a row's terms TT times
// the product of its NR ratio rows, in four lanes.
[[gnu::always_inline]] inline double ratio_sum_body(const double* tt,
                                                    const std::array<const double*, RATIO_BLOCKS>& rows,
                                                    std::size_t nr, std::size_t npp) {
  v4d s[R4] = {}, q[R4], x[R4];
  for (std::size_t l = 0; l < npp; l += CHUNK) {
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) load(q[h], rows[0] + l + 4 * h);
    for (std::size_t k = 1; k < nr; ++k) {
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], rows[k] + l + 4 * h);
        q[h] *= x[h];
      }
    }
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], tt + l + 4 * h);
      s[h] += x[h] * q[h];
    }
  }
  return lanes_sum((s[0] + s[1]) + (s[2] + s[3]));
}
double ratio_sum_2(const double* tt, const std::array<const double*, RATIO_BLOCKS>& rows,
                   std::size_t nr, std::size_t npp) {
  return ratio_sum_body(tt, rows, nr, npp);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] double ratio_sum_4(const double* tt,
                                           const std::array<const double*, RATIO_BLOCKS>& rows,
                                           std::size_t nr, std::size_t npp) {
  return ratio_sum_body(tt, rows, nr, npp);
}
#endif

// The rows' change of log L at points that move a few items, from the
// posterior weights held on a grid of 16 points: per row and point, the
// sum over the points of the row's weights times the product of its moved
// items' ratio rows (new probabilities over the old), each formed in the
// order of the moved items. The weights are read once a row for every
// point; a point's arithmetic is that of one point alone.
struct RatioRows {
  const HeldRow* rows = nullptr;  // the rows that count, in order
  std::size_t nrows = 0;
  const double* post = nullptr;   // their weights
  const RatioMove* moves = nullptr;
  const std::size_t* first = nullptr;  // point m's moves: FIRST[m] .. FIRST[m+1]-1
  std::size_t points = 0;
  double* change = nullptr;  // per point: the sum of f log of the rows' ratios
  double* run = nullptr;     // per point: the running product of rows of frequency 1
  char* failed = nullptr;    // per point: a row's sum not a positive normal number
};

[[gnu::always_inline]] inline void ratio_rows_body(const RatioRows& S) {
  // The rows of frequency 1 add the log of their ratios' running product
  // (one log for a run of rows in place of one a row), the product kept
  // within RUN_LIMIT of 1; a ratio beyond RATIO_LIMIT of 1, or a row of
  // another frequency, adds its own f log t.
  constexpr double RUN_LIMIT = 1.0e150, RATIO_LIMIT = 1.0e100;
  v4d w[R4], q[R4], x[R4];
  std::array<const double*, RATIO_BLOCKS> rows{};
  for (std::size_t i = 0; i < S.nrows; ++i) {
    const HeldRow& row = S.rows[i];
    const uint32_t p = row.p;
    const int32_t c = row.c;
    const double f = row.f;
    const double* post_p = S.post + row.post;
    bool loaded = false;
    for (std::size_t m = 0; m < S.points; ++m) {
      if (S.failed[m]) continue;
      std::size_t nr = 0;
      for (std::size_t k = S.first[m]; k < S.first[m + 1]; ++k) {
        const RatioMove& mv = S.moves[k];
        if (mv.c != c) continue;
        const int32_t y = mv.column[p];
        if (uint32_t(y) >= uint32_t(mv.K)) continue;
        rows[nr++] = mv.ratio + std::size_t(y) * std::size_t(CHUNK);
      }
      if (nr == 0) continue;
      if (!loaded) {
#pragma GCC unroll 4
        for (int h = 0; h < R4; ++h) load(w[h], post_p + 4 * h);
        loaded = true;
      }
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
      for (int h = 0; h < R4; ++h) sum += w[h] * q[h];
      const double t = lanes_sum(sum);
      if (!(t >= DBL_MIN) || !std::isfinite(t)) {
        S.failed[m] = 1;
        continue;
      }
      if (f == 1.0 && t > 1.0 / RATIO_LIMIT && t < RATIO_LIMIT) {
        double& run = S.run[m];
        run *= t;
        if (run < 1.0 / RUN_LIMIT || run > RUN_LIMIT) {
          S.change[m] += std::log(run);
          run = 1.0;
        }
      } else {
        S.change[m] += f * std::log(t);
      }
    }
  }
  for (std::size_t m = 0; m < S.points; ++m) S.change[m] += std::log(S.run[m]);
}
void ratio_rows_2(const RatioRows& S) { ratio_rows_body(S); }
#if defined(__x86_64__)
[[gnu::target("avx2")]] void ratio_rows_4(const RatioRows& S) { ratio_rows_body(S); }
#endif

// ratio_rows_body for one point that moves one item (a re-fit's step, the
// most frequent), with the same arithmetic, its loops over points and
// moves taken out.
[[gnu::always_inline]] inline void ratio_one_body(const RatioRows& S) {
  constexpr double RUN_LIMIT = 1.0e150, RATIO_LIMIT = 1.0e100;
  const RatioMove& mv = S.moves[S.first[0]];
  const uint32_t K = uint32_t(mv.K);
  double change = 0.0, run = 1.0;
  v4d q[R4], x[R4];
  for (std::size_t i = 0; i < S.nrows; ++i) {
    const HeldRow& row = S.rows[i];
    if (row.c != mv.c) continue;
    const int32_t y = mv.column[row.p];
    if (uint32_t(y) >= K) continue;
    const double f = row.f;
    const double* post_p = S.post + row.post;
    const double* ratio_row = mv.ratio + std::size_t(y) * std::size_t(CHUNK);
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) load(q[h], ratio_row + 4 * h);
    v4d sum = {0.0, 0.0, 0.0, 0.0};
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], post_p + 4 * h);
      sum += x[h] * q[h];
    }
    const double t = lanes_sum(sum);
    if (!(t >= DBL_MIN) || !std::isfinite(t)) {
      S.failed[0] = 1;
      return;
    }
    if (f == 1.0 && t > 1.0 / RATIO_LIMIT && t < RATIO_LIMIT) {
      run *= t;
      if (run < 1.0 / RUN_LIMIT || run > RUN_LIMIT) {
        change += std::log(run);
        run = 1.0;
      }
    } else {
      change += f * std::log(t);
    }
  }
  S.change[0] = change + std::log(run);
}
void ratio_one_2(const RatioRows& S) { ratio_one_body(S); }
#if defined(__x86_64__)
[[gnu::target("avx2")]] void ratio_one_4(const RatioRows& S) { ratio_one_body(S); }
#endif

}  // namespace

HessianProducts::PointMove HessianProducts::moved(std::span<const double> X) const {
  PointMove kind = PointMove::nothing;
  for (int32_t i = 0; i < N; ++i) {
    if (X[std::size_t(i)] == at[std::size_t(i)]) continue;
    if (!slot_param[std::size_t(i)]) return PointMove::others;
    kind = PointMove::slots;
  }
  return kind;
}

bool HessianProducts::slots_moved(std::span<const double> X, double& F) const {
  F = std::nan("");
  if (X.size() < std::size_t(N)) return false;
  const PointMove kind = moved(X);
  if (kind == PointMove::nothing) F = F_at;
  return kind == PointMove::slots;
}

void HessianProducts::moved_blocks(std::span<const double> X) {
  changed_blocks.clear();
  for (std::size_t b = 0; b < blocks.size(); ++b)
    for (const int32_t i : blocks[b].par)
      if (X[std::size_t(i)] != at[std::size_t(i)]) {
        changed_blocks.push_back(int32_t(b));
        break;
      }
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
  const PointMove moved_here = moved(X);
  if (moved_here == PointMove::nothing) return F_at;
  if (moved_here == PointMove::slots && !post.empty() && NPP <= CHUNK) {
    moved_blocks(X);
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
  // (Where item slots alone move, the points are the tables' and so are
  // the probabilities of every block they do not move.)
  const auto table = [&](const Block& B) {
    const double* theta = P.theta.data() + std::size_t(S.table_of_class[std::size_t(B.c)]) *
                                               std::size_t(NP) * std::size_t(D);
    return hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                      theta, nullptr, 0,
                                      prob_at.data() + std::size_t(B.cell0) * npp, nullptr);
  };
  if (moved_here == PointMove::slots) {
    moved_blocks(X);
    prob_at = prob;
    for (const int32_t b : changed_blocks) {
      const Block& B = blocks[std::size_t(b)];
      std::fill(prob_at.begin() + std::ptrdiff_t(std::size_t(B.cell0) * npp),
                prob_at.begin() + std::ptrdiff_t(std::size_t(B.cell0 + B.K) * npp), 1.0);
      if (!table(B)) return std::nan("");
    }
  } else {
    prob_at.assign(prob.size(), 1.0);
    for (const Block& B : blocks)
      if (!table(B)) return std::nan("");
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
  // With the posterior weights held, the points by the ratio form in one
  // pass over the rows (each as value() forms it alone).
  if (!post.empty()) {
    if (NPP > CHUNK) {
      for (std::size_t t = 0; t < X.size() && t < F.size(); ++t) F[t] = value_of(X[t], false);
      return;
    }
    held_points(X, F);
    return;
  }
  // The points the ratio form serves, and their moved blocks' ratio rows.
  std::vector<int32_t> served;
  batch_ratio.clear();
  batch_rows.clear();
  batch_first.assign(X.size() + 1, 0);
  for (std::size_t t = 0; t < X.size() && t < F.size(); ++t) {
    batch_first[t] = batch_rows.size();
    if (!slots_moved(X[t], F[t])) continue;
    const std::span<const double> x(X[t]);
    std::size_t moving = 0;
    bool fits = true;
    const std::size_t first = batch_rows.size();
    for (std::size_t b = 0; b < blocks.size() && fits; ++b) {
      const Block& B = blocks[b];
      bool moves = false;
      for (const int32_t i : B.par) moves = moves || x[std::size_t(i)] != at[std::size_t(i)];
      if (!moves) continue;
      if (++moving > RATIO_BLOCKS) {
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

void HessianProducts::held_points(std::span<const std::vector<double>> X, std::span<double> F) {
  std::vector<int32_t> served;
  batch_ratio.clear();
  ratio_moves.clear();
  batch_first.assign(1, 0);
  for (std::size_t t = 0; t < X.size() && t < F.size(); ++t) {
    if (!slots_moved(X[t], F[t])) continue;
    const std::span<const double> x(X[t]);
    moved_blocks(x);
    if (changed_blocks.size() > RATIO_BLOCKS) continue;
    const std::size_t m0 = ratio_moves.size(), r0 = batch_ratio.size();
    if (!moved_ratios(x, changed_blocks, batch_ratio, ratio_moves)) {
      ratio_moves.resize(m0);
      batch_ratio.resize(r0);
      continue;
    }
    served.push_back(int32_t(t));
    batch_first.push_back(ratio_moves.size());
  }
  if (served.empty()) return;
  std::vector<double> change(served.size()), run(served.size());
  std::vector<char> failed(served.size());
  ratio_pass(ratio_moves, batch_ratio, batch_first, change, run, failed);
  for (std::size_t m = 0; m < served.size(); ++m) {
    const double f = F_at - change[m];
    F[std::size_t(served[m])] = !failed[m] && std::isfinite(f) ? f : std::nan("");
  }
}

template <class E>
bool HessianProducts::rows_values(const E* entries, std::span<const int32_t> points,
                                  std::span<double> change) {
  // The rows as the build's pass walks them, each row's terms formed once;
  // per point, f log of the sum over the points of the row's terms times
  // its moved items' ratios, less f log L.
  const std::size_t npp = std::size_t(NPP);
  const auto kernel = row_kernel<E, 3>(NPP);
  const auto ratio_sum =
#if defined(__x86_64__)
      wide() ? ratio_sum_4 :
#endif
             ratio_sum_2;
  const RowArgs A = row_args<RowArgs>();
  std::size_t valid = 0;  // the depths of STACK that hold the row's products
  uint32_t range[2] = {0, 0};
  // A point's ratio rows of the row's responses to its moved items.
  std::array<const double*, RATIO_BLOCKS> rows{};
  return walk_rows(entries, prob.data(), static_cast<E*>(nullptr), [&](const RowStep<E>& r) {
    if (r.fresh) valid = 0;
    const std::size_t s = std::min(r.shared, valid);
    double L = kernel(A, r.e, r.n, depth_p.data(), s, r.keep, r.nb, nullptr, nullptr, r.f,
                      nullptr, false, range);
    valid = std::max(s, std::min(r.keep, r.nb));
    if (!(L >= 0.0)) {
      // Every term underflowed: from their logarithms (the scale cancels).
      slow_row_terms(depth_p.data(), r.nb, A.W);
      L = 0.0;
      for (std::size_t l = 0; l < npp; ++l) L += tt[l];
      if (!(L > 0.0) || !std::isfinite(L)) return false;
    }
    const double logL = std::log(L);
    for (std::size_t m = 0; m < points.size(); ++m) {
      const std::size_t t = std::size_t(points[m]);
      std::size_t nr = 0;
      for (std::size_t k = batch_first[t]; k < batch_first[t + 1]; ++k) {
        const auto [b, start] = batch_rows[k];
        const Block& B = blocks[std::size_t(b)];
        if (B.c != r.c) continue;
        const int32_t y = column[std::size_t(b)][r.p];
        if (uint32_t(y) >= uint32_t(B.K)) continue;
        rows[nr++] = batch_ratio.data() + start + std::size_t(y) * npp;
      }
      if (nr == 0) continue;
      // The sum over the points of the terms times the product of the
      // ratios, each formed in the order of the moved items.
      const double sum = ratio_sum(tt.data(), rows, nr, npp);
      if (!(sum > 0.0) || !std::isfinite(sum)) {
        change[m] = std::nan("");
        continue;
      }
      change[m] += r.f * (std::log(sum) - logL);
    }
    return true;
  });
}

bool HessianProducts::moved_ratios(std::span<const double> X, std::span<const int32_t> moved,
                                   std::vector<double>& out, std::vector<RatioMove>& moves) {
  const std::size_t npp = std::size_t(NPP);
  for (const int32_t b : moved) {
    const Block& B = blocks[std::size_t(b)];
    ratio_pn.assign(std::size_t(B.K) * npp, 1.0);
    const double* theta =
        theta_at.data() + std::size_t(mode == 2 ? B.c : cls[std::size_t(B.c)].group - 1) *
                              std::size_t(NP) * std::size_t(D);
    if (!hessian_model::block_table(mode, B.row, B.K, D, NP, NPP, X, cls[std::size_t(B.c)].cov,
                                    theta, nullptr, 0, ratio_pn.data(), nullptr))
      return false;
    const std::size_t at = out.size();
    out.resize(at + std::size_t(B.K) * npp, 1.0);
    for (int32_t k = 0; k < B.K; ++k)
      for (int64_t l = 0; l < NP; ++l) {
        const double r = ratio_pn[std::size_t(k) * npp + std::size_t(l)] /
                         prob[std::size_t(B.cell0 + k) * npp + std::size_t(l)];
        if (!std::isfinite(r)) return false;
        out[at + std::size_t(k) * npp + std::size_t(l)] = r;
      }
    moves.push_back(RatioMove{B.c, B.K, column[std::size_t(b)], at, nullptr});
  }
  return true;
}

void HessianProducts::ratio_pass(std::span<RatioMove> moves, const std::vector<double>& ratios,
                                 std::span<const std::size_t> first, std::span<double> change,
                                 std::span<double> run, std::span<char> failed) {
  for (RatioMove& mv : moves) mv.ratio = ratios.data() + mv.at;
  if (!held_listed) {
    // The rows that count, once for the tables: in a class, of a frequency
    // other than 0, their weights held on the 16 points.
    const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
    held_rows.clear();
    std::size_t at_post = 0;
    int32_t c = 0;
    for (int32_t p = 0; p < NROW; ++p) {
      const uint32_t* r = post_ranges.data() + 2 * std::size_t(p);
      const std::size_t post_p = at_post;
      at_post += 4 * std::size_t(r[1] - r[0]);
      const int in_class = class_at(p, c);
      if (in_class < 0) break;
      if (in_class == 0) continue;
      const double f = mode == 2 ? 1.0 : double(freq[p]);
      if (f == 0.0 || r[1] != 4) continue;
      held_rows.push_back(HeldRow{uint32_t(p), c, post_p, f});
    }
    held_listed = true;
  }
  RatioRows S;
  S.rows = held_rows.data();
  S.nrows = held_rows.size();
  S.post = post.data();
  S.moves = moves.data();
  S.first = first.data();
  S.points = change.size();
  std::fill(change.begin(), change.end(), 0.0);
  std::fill(run.begin(), run.end(), 1.0);
  std::fill(failed.begin(), failed.end(), char(0));
  S.change = change.data();
  S.run = run.data();
  S.failed = failed.data();
  const bool one = S.points == 1 && first[1] - first[0] == 1;
#if defined(__x86_64__)
  if (wide()) {
    one ? ratio_one_4(S) : ratio_rows_4(S);
    return;
  }
#endif
  one ? ratio_one_2(S) : ratio_rows_2(S);
}

double HessianProducts::ratio_value(std::span<const double> X) {
  // Where only a few items' parameters change: each row's L at X is its L
  // at the tables' X times the sum over its points of its posterior weight
  // times the ratios of its changed items' new probabilities to the old.
  ratio_at.clear();
  ratio_moves.clear();
  if (!moved_ratios(X, changed_blocks, ratio_at, ratio_moves)) return std::nan("");
  const std::size_t first[2] = {0, ratio_moves.size()};
  double change = 0.0, run = 1.0;
  char failed = 0;
  ratio_pass(ratio_moves, ratio_at, first, {&change, 1}, {&run, 1}, {&failed, 1});
  return failed ? std::nan("") : F_at - change;
}

}  // namespace pellam
