// products.cpp: the exact Hessian-vector products of the curvature probe
// (see products.h): the row walk over the tables at X and the products and
// complete-data curvatures it gives.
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
    if (p == ones.data()) continue;  // (a missing item)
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
                     : ones.data();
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
  // Products from the posterior weights held (where the build kept them,
  // or a product after it: late_post), else from the terms; the build
  // keeps them while they fit, and so does a product with KEEP_LATE.
  const bool late = post.empty();
  const rt::LargeVector<double>& held = late ? late_post : post;
  const rt::LargeVector<uint32_t>& held_ranges = late ? late_ranges : post_ranges;
  const bool from_post = product && !held.empty() && !keep_late;
  const auto kernel = only_F     ? row_kernel<E, 3>(NPP)
                      : !product ? row_kernel<E, 0>(NPP)
                                 : row_kernel<E, 1>(NPP);
  // The build keeps the rows' posterior weights while they fit: in POST
  // (which the values read too), or where the grid's rows would not fit
  // there, in LATE_POST for the products alone.
  const bool keep_post = !only_F && !product && post_ranges.size() == 2 * std::size_t(NROW);
  bool keep = keep_post || (!only_F && !product && late_ranges.size() == 2 * std::size_t(NROW));
  rt::LargeVector<double>& kept = keep_post ? post : late_post;
  rt::LargeVector<uint32_t>& kept_ranges = keep_post ? post_ranges : late_ranges;
  const std::size_t keep_limit = keep_post ? POSTERIOR_LIMIT : LATE_POSTERIOR_LIMIT;
  const RowArgs A = row_args<RowArgs>(W);
  const int32_t* freq = iy.data() + std::size_t(DATDES.IVB) * std::size_t(NROW);
  uint32_t range[2] = {0, 0};
  if (from_post) {
    StoredRows S;
    S.count = row_count.data();
    S.freq = mode == 2 ? nullptr : freq;
    S.ranges = held_ranges.data();
    S.post = held.data();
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
    if (keep_late) {
      S.keep = late_post.data();
      S.keep_ranges = late_ranges.data();
    }
#if defined(__x86_64__)
    if (wide()) {
      stream16_4(S, entries);
      return true;
    }
#endif
    stream16_2(S, entries);
    return true;
  }
  // The rows over the whole grid from their terms, consecutive rows
  // sharing the products over their first items in STACK up to the depth
  // VALID (each row keeps there those its next row reads); with FILL (the build) their entries are written there as their
  // responses are read.
  std::size_t valid = 0;
  double Fsum = 0.0;
  const bool walked = walk_rows(entries, probs, fill, [&](const RowStep<E>& r) {
    if (r.fresh) valid = 0;
    double* tot = total.data() + std::size_t(r.c) * npp;
    const double* U0c = U0.data() + std::size_t(r.c) * npp;
    const std::size_t s = std::min(r.shared, valid);
    double L = kernel(A, r.e, r.n, depth_p.data(), s, r.keep, r.nb, U0c, nullptr, r.f, tot, false,
                      range);
    valid = std::max(s, std::min(r.keep, r.nb));
    double logL = 0.0;
    if (L >= 0.0) {
      if (F) logL = std::log(L);
    } else {
      // Every term underflowed: from their logarithms.
      slow_row_terms(depth_p.data(), r.nb, A.W);
      const double top = tt[npp];
      L = kernel(A, r.e, r.n, depth_p.data(), 0, 0, r.nb, U0c, nullptr, r.f, tot, true, range);
      if (!(L > 0.0) || !std::isfinite(L)) return false;
      logL = top + std::log(L);
    }
    Fsum -= r.f * logL;
    const std::size_t p = std::size_t(r.p);
    if (product && keep_late) keep_row(p, range[0], range[1], L);
    if (fill != nullptr && !row_ranges.empty()) {
      row_ranges[2 * p] = range[0];
      row_ranges[2 * p + 1] = range[1];
    }
    if (keep) {
      // The posterior weights of the vectors that count, while they fit.
      const std::size_t a = 4 * std::size_t(range[0]), b = 4 * std::size_t(range[1]);
      if (kept.size() + (b - a) > keep_limit) {
        keep = false;
        kept = rt::LargeVector<double>();
        kept_ranges = rt::LargeVector<uint32_t>();
      } else {
        kept.insert(kept.end(), uu.begin() + std::ptrdiff_t(a), uu.begin() + std::ptrdiff_t(b));
        kept_ranges[2 * p] = range[0];
        kept_ranges[2 * p + 1] = range[1];
      }
    }
    return true;
  });
  if (!walked) return false;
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
  const RowArgs A = row_args<RowArgs>();
  chunk_depth.assign(nchunk, 0);
  return walk_rows(entries, prob.data(), static_cast<E*>(nullptr), [&](const RowStep<E>& r) {
    if (r.fresh) std::fill(chunk_depth.begin(), chunk_depth.end(), uint16_t(0));
    double* tot = total.data() + std::size_t(r.c) * npp;
    const double* U0c = U0.data() + std::size_t(r.c) * npp;
    const uint16_t s = uint16_t(r.shared);
    const std::size_t v0 = row_ranges[2 * std::size_t(r.p)],
                      v1 = row_ranges[2 * std::size_t(r.p) + 1];
    const std::size_t c0 = 4 * v0 / CHUNK, c1 = (4 * v1 + CHUNK - 1) / CHUNK;
    for (std::size_t k = 0; k < nchunk; ++k) chunk_depth[k] = std::min(chunk_depth[k], s);
    double L = kernel(A, r.e, r.n, depth_p.data(), chunk_depth.data(), r.nb, U0c, r.f, tot, false,
                      v0, v1);
    for (std::size_t k = c0; k < c1; ++k) chunk_depth[k] = uint16_t(r.nb);
    if (!(L >= 0.0)) {
      // Every term underflowed: from their logarithms.
      slow_row_terms(depth_p.data(), r.nb, A.W);
      L = kernel(A, r.e, r.n, depth_p.data(), chunk_depth.data(), r.nb, U0c, r.f, tot, true, v0,
                 v1);
      if (!(L > 0.0) || !std::isfinite(L)) return false;
    }
    if (keep_late) keep_row(std::size_t(r.p), uint32_t(v0), uint32_t(v1), L);
    return true;
  });
}

// The row walk's instances, which the build and value() take too.
template bool HessianProducts::rows_pass<uint8_t>(const uint8_t*, bool, double*, const double*,
                                                  const double*, uint8_t*);
template bool HessianProducts::rows_pass<uint16_t>(const uint16_t*, bool, double*, const double*,
                                                   const double*, uint16_t*);
template bool HessianProducts::rows_pass<uint32_t>(const uint32_t*, bool, double*, const double*,
                                                   const double*, uint32_t*);

void HessianProducts::complete_diagonal(std::span<double> OUT) {
  if (!second_derivatives()) {
    std::fill(OUT.begin(), OUT.end(), std::nan(""));
    return;
  }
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

bool HessianProducts::late_room() {
  // Room for every row's posterior weights over the vectors where its
  // terms are not negligible (the ranges the build found; on a grid of 16
  // points the whole grid), within LATE_POSTERIOR_LIMIT.
  const std::size_t npp = std::size_t(NPP), rows = std::size_t(NROW);
  std::size_t words = 0;
  if (row_ranges.size() == 2 * rows) {
    for (std::size_t p = 0; p < rows; ++p)
      words += 4 * std::size_t(row_ranges[2 * p + 1] - row_ranges[2 * p]);
  } else {
    words = rows * npp;
  }
  if (words > LATE_POSTERIOR_LIMIT) return false;
  late_post.assign(words, 0.0);
  late_ranges.assign(2 * rows, 0);
  late_at = 0;
  return true;
}

void HessianProducts::keep_row(std::size_t p, uint32_t v0, uint32_t v1, double L) {
  // Row P's terms in TT over the vectors V0..V1-1 divided by their sum L,
  // after the rows kept before (where they would not fit in the room, the
  // product drops them all and the products go on forming them).
  const std::size_t a = 4 * std::size_t(v0), b = 4 * std::size_t(v1);
  if (late_at > late_post.size() || b - a > late_post.size() - late_at) {
    late_at = SIZE_MAX;  // (none kept: the product drops them)
    return;
  }
  const double inv = 1.0 / L;
  for (std::size_t l = a; l < b; ++l) late_post[late_at++] = tt[l] * inv;
  late_ranges[2 * p] = v0;
  late_ranges[2 * p + 1] = v1;
}

void HessianProducts::product(std::span<const double> V, std::span<double> OUT) {
  if (!second_derivatives()) {
    std::fill(OUT.begin(), OUT.end(), std::nan(""));
    return;
  }
  const std::size_t npp = std::size_t(NPP);
  // Formed from the terms: after PRODUCTS_BEFORE_HOLDING, once (FORMED
  // -1), this product keeps the posterior weights it forms, where they
  // fit.
  if (post.empty() && formed >= 0) {
    if (formed < PRODUCTS_BEFORE_HOLDING) {
      ++formed;
    } else {
      formed = -1;
      keep_late = late_room();
    }
  }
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
  const bool passed =
      entry_width == 1
          ? rows_pass<uint8_t>(entries8.data(), true, nullptr, nullptr, nullptr, nullptr)
      : entry_width == 2
          ? rows_pass<uint16_t>(entries16.data(), true, nullptr, nullptr, nullptr, nullptr)
          : rows_pass<uint32_t>(entries32.data(), true, nullptr, nullptr, nullptr, nullptr);
  if (keep_late) {
    keep_late = false;
    if (!passed || late_at > late_post.size()) {
      late_post = rt::LargeVector<double>();
      late_ranges = rt::LargeVector<uint32_t>();
    }
  }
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
