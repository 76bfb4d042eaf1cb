// convergence_hessian.cpp: exact Hessian-vector products for the curvature
// probe (see convergence_hessian.h).
#include "estimation/convergence_hessian.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "likelihood/pattern_walk.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// Points in blocks of CHUNK, four vector registers of four doubles each,
// kept in registers while a row's entries pass. Each lane is rounded as
// the scalar operation would be (no fused multiply-add), so the kernels
// compiled for AVX2 and those for SSE2 give the same results bit for bit.
typedef double v4d __attribute__((vector_size(32)));
constexpr int64_t CHUNK = 16;
constexpr int R4 = int(CHUNK / 4);
// The posterior weights held at most: rows x padded points (128 MB);
// a larger table leaves the products to differences of the gradient.
constexpr int64_t MAX_POSTERIOR = int64_t(1) << 24;

[[gnu::always_inline]] inline void load(v4d& x, const double* p) { __builtin_memcpy(&x, p, sizeof x); }
[[gnu::always_inline]] inline void store(double* p, const v4d& x) {
  __builtin_memcpy(p, &x, sizeof x);
}

// The chunk of NPP values at L0 of the rows ACC[E[m]] (in the order of E)
// and of TOTAL: each += A.
[[gnu::always_inline]] inline void add_to_rows(const uint32_t* E, std::size_t n, const v4d* A,
                                               double* acc, double* total, std::size_t npp,
                                               std::size_t l0) {
  v4d x[R4];
  for (std::size_t m = 0; m <= n; ++m) {
    double* r = m < n ? acc + std::size_t(E[m]) * npp + l0 : total + l0;
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], r + 4 * h);
      x[h] += A[h];
      store(r + 4 * h, x[h]);
    }
  }
}

// A row of a product: W := FROM + the sum of the rows DELTA[E[m]] (NPP
// values each, in the order of E) = u; ubar := sum of POST u; W := F POST
// (u - ubar); then ACC[E[m]] += W for each entry and TOTAL += W.
[[gnu::always_inline]] inline void product_row_body(const uint32_t* E, std::size_t n,
                                                    const double* delta, const double* from,
                                                    const double* post, double f, double* W,
                                                    double* acc, double* total,
                                                    std::size_t npp) {
  v4d sum = {0.0, 0.0, 0.0, 0.0}, a[R4], x[R4];
  for (std::size_t l0 = 0; l0 < npp; l0 += CHUNK) {
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) load(a[h], from + l0 + 4 * h);
    for (std::size_t m = 0; m < n; ++m) {
      const double* r = delta + std::size_t(E[m]) * npp + l0;
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], r + 4 * h);
        a[h] += x[h];
      }
    }
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      store(W + l0 + 4 * h, a[h]);
      load(x[h], post + l0 + 4 * h);
      sum += x[h] * a[h];
    }
  }
  const double ubar = (sum[0] + sum[1]) + (sum[2] + sum[3]);
  const v4d fv = {f, f, f, f}, uv = {ubar, ubar, ubar, ubar};
  for (std::size_t l0 = 0; l0 < npp; l0 += CHUNK) {
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], post + l0 + 4 * h);
      load(a[h], W + l0 + 4 * h);
      a[h] = fv * x[h] * (a[h] - uv);
    }
    add_to_rows(E, n, a, acc, total, npp, l0);
  }
}

// A row's terms: OUT := W times the product of the rows PROB[C[m]] (in the
// order of C).
[[gnu::always_inline]] inline void terms_row_body(const uint32_t* C, std::size_t n,
                                                  const double* prob, const double* W,
                                                  double* out, std::size_t npp) {
  v4d a[R4], x[R4];
  for (std::size_t l0 = 0; l0 < npp; l0 += CHUNK) {
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) a[h] = v4d{1.0, 1.0, 1.0, 1.0};
    for (std::size_t m = 0; m < n; ++m) {
      const double* r = prob + std::size_t(C[m]) * npp + l0;
#pragma GCC unroll 4
      for (int h = 0; h < R4; ++h) {
        load(x[h], r + 4 * h);
        a[h] *= x[h];
      }
    }
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(x[h], W + l0 + 4 * h);
      a[h] *= x[h];
      store(out + l0 + 4 * h, a[h]);
    }
  }
}

// A row's weights: ACC[E[m]] += F POST for each entry and TOTAL += F POST.
[[gnu::always_inline]] inline void weights_row_body(const uint32_t* E, std::size_t n,
                                                    const double* post, double f, double* acc,
                                                    double* total, std::size_t npp) {
  const v4d fv = {f, f, f, f};
  v4d w[R4];
  for (std::size_t l0 = 0; l0 < npp; l0 += CHUNK) {
#pragma GCC unroll 4
    for (int h = 0; h < R4; ++h) {
      load(w[h], post + l0 + 4 * h);
      w[h] *= fv;
    }
    add_to_rows(E, n, w, acc, total, npp, l0);
  }
}

void weights_row_2(const uint32_t* E, std::size_t n, const double* post, double f, double* acc,
                   double* total, std::size_t npp) {
  weights_row_body(E, n, post, f, acc, total, npp);
}
void product_row_2(const uint32_t* E, std::size_t n, const double* delta, const double* from,
                   const double* post, double f, double* W, double* acc, double* total,
                   std::size_t npp) {
  product_row_body(E, n, delta, from, post, f, W, acc, total, npp);
}
void terms_row_2(const uint32_t* C, std::size_t n, const double* prob, const double* W,
                 double* out, std::size_t npp) {
  terms_row_body(C, n, prob, W, out, npp);
}
#if defined(__x86_64__)
[[gnu::target("avx2")]] void product_row_4(const uint32_t* E, std::size_t n, const double* delta,
                                           const double* from, const double* post, double f,
                                           double* W, double* acc, double* total,
                                           std::size_t npp) {
  product_row_body(E, n, delta, from, post, f, W, acc, total, npp);
}
[[gnu::target("avx2")]] void weights_row_4(const uint32_t* E, std::size_t n, const double* post,
                                           double f, double* acc, double* total,
                                           std::size_t npp) {
  weights_row_body(E, n, post, f, acc, total, npp);
}
[[gnu::target("avx2")]] void terms_row_4(const uint32_t* C, std::size_t n, const double* prob,
                                         const double* W, double* out, std::size_t npp) {
  terms_row_body(C, n, prob, W, out, npp);
}
#endif

bool wide() {
#if defined(__x86_64__)
  return walk_lanes(WALK_SCRATCH.lanes) == 4;
#else
  return false;
#endif
}

}  // namespace

bool HessianProducts::applies() {
  return GRPCOM.NGRP == 1 && FACINF.FACTORS == 1 && FACINF.VARFORM == 0 && MLRCOM.BSP == 0 &&
         NCOVT == 0 && MLRCOM.MLFLAG == 0 && RUNOPT.NQUAD >= 1 &&
         DATDES.IVB <= ItemCategoryTable::ITEMS && DATDES.IVB <= PatternMatrixRecord::ROWS;
}

void HessianProducts::cell_sums() {
  const std::size_t npp = std::size_t(NPP);
  const std::size_t ncell = M.size() / std::max<std::size_t>(npp, 1);
  std::copy(acc.begin(), acc.begin() + std::ptrdiff_t(ncell * npp), M.begin());
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    double* mb = M.data() + std::size_t(item.cell0 + item.base) * npp;
    const double* miss = acc.data() + (ncell + i) * npp;
    for (std::size_t l = 0; l < npp; ++l) mb[l] = total[l] - miss[l];
    for (int32_t k = 0; k < item.K; ++k) {
      if (k == item.base) continue;
      const double* mk = acc.data() + std::size_t(item.cell0 + k) * npp;
      for (std::size_t l = 0; l < npp; ++l) mb[l] -= mk[l];
    }
  }
}

bool HessianProducts::build(std::span<const double> X, std::span<const int32_t> IY) {
  if (!applies()) return false;
  const int32_t IVB = DATDES.IVB;
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  N = PARVAL.NFRCE;
  NP = RUNOPT.NQUAD;
  NPP = (NP + CHUNK - 1) / CHUNK * CHUNK;
  NROW = DATDES.NNN;
  if (IVB < 1 || N < 1 || NROW < 1 || X.size() < std::size_t(N) ||
      IY.size() < std::size_t(NROW) * (std::size_t(IVB) + 1) ||
      int64_t(NROW) * NPP > MAX_POSTERIOR)
    return false;
  const std::size_t npp = std::size_t(NPP);
  const auto response = [&](int32_t j, int32_t p) {
    return IY[std::size_t(j - 1) * std::size_t(NROW) + std::size_t(p)];
  };

  // The used items, their cells (one per category), the parameters each
  // reads and the slots that carry them; the base category of each.
  items.clear();
  std::vector<std::vector<std::pair<int32_t, int32_t>>> slot_par;  // per item: (slot, parameter)
  std::size_t rho_size = 0, total_entries = 0;
  int32_t ncell = 0;
  for (int32_t j = 1; j <= IVB; ++j) {
    if (PARMAP.IUSE[std::size_t(j - 1)] != 1) continue;
    const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES);
    if (K < 1) continue;
    Item item;
    item.j = j;
    item.cell0 = ncell;
    item.K = K;
    std::vector<std::pair<int32_t, int32_t>> sp;
    for (int32_t s = 1; s <= R; ++s) {
      const int32_t m0 = PATTERN_MATRIX.at(j, s);
      if (m0 <= 0 || m0 > Parmap::PARAMS) continue;
      const int32_t m = PARMAP.renumber[std::size_t(m0 - 1)];
      if (m < 1 || m > N) continue;
      auto at = std::find(item.par.begin(), item.par.end(), m - 1);
      if (at == item.par.end()) at = item.par.insert(item.par.end(), m - 1);
      sp.push_back({s, int32_t(at - item.par.begin())});
    }
    std::array<int32_t, MAX_CATEGORIES> count{};
    for (int32_t p = 0; p < NROW; ++p)
      if (const int32_t y = response(j, p); y >= 0 && y < K) ++count[std::size_t(y)];
    item.base = int32_t(std::max_element(count.begin(), count.begin() + K) - count.begin());
    total_entries += std::size_t(NROW - count[std::size_t(item.base)]);
    item.rho0 = rho_size;
    rho_size += std::size_t(K) * item.par.size() * npp;
    ncell += K;
    items.push_back(std::move(item));
    slot_par.push_back(std::move(sp));
  }
  const std::size_t cells = std::size_t(ncell), entries = cells + items.size();

  // The probabilities of the cells at the nodes and rho (padding 0).
  std::vector<double> prob(cells * npp, 1.0);
  rho.assign(rho_size, 0.0);
  ItemTerms it;
  std::array<double, MAX_CATEGORIES> P{};
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    resolve_item(item.j, X, it);
    const std::size_t na = item.par.size();
    for (int64_t l = 0; l < NP; ++l) {
      const double theta = QUADGR.QNODE[std::size_t(l)];
      item_probs(it, &theta, std::span<double>(P.data(), std::size_t(item.K)));
      for (int32_t k = 0; k < item.K; ++k) {
        const double p = P[std::size_t(k)];
        prob[std::size_t(item.cell0 + k) * npp + std::size_t(l)] = prob_guard(p);
        if (held_constant(p)) continue;
        for (const auto& [s, a] : slot_par[i])
          rho[item.rho0 + (std::size_t(k) * na + std::size_t(a)) * npp + std::size_t(l)] +=
              item_slot_grad(it, &theta, s, k) / p;
      }
    }
  }

  // Each row's entries, and its posterior weights from the products of
  // its cells' probabilities.
  const std::size_t nitem = items.size();
  row_start.assign(std::size_t(NROW) + 1, 0);
  if (total_entries > UINT32_MAX) return false;
  row_entries.assign(total_entries, 0);
  freq.assign(std::size_t(NROW), 0.0);
  post.assign(std::size_t(NROW) * npp, 0.0);
  std::vector<uint32_t> present(nitem);
  std::vector<const int32_t*> column(nitem);
  for (std::size_t i = 0; i < nitem; ++i)
    column[i] = IY.data() + std::size_t(items[i].j - 1) * std::size_t(NROW);
  std::vector<double> term(npp), weight(npp, 0.0);
  const double* W = QUADGR.QWGT.data();
  std::copy(W, W + NP, weight.begin());
  const auto terms = wide() ? terms_row_4 : terms_row_2;
  uint32_t ne = 0;
  for (int32_t p = 0; p < NROW; ++p) {
    std::size_t np = 0;
    for (std::size_t i = 0; i < nitem; ++i) {
      const Item& item = items[i];
      const int32_t y = column[i][p];
      if (y < 0 || y >= item.K) {
        row_entries[ne++] = uint32_t(cells + i);
        continue;
      }
      present[np++] = uint32_t(item.cell0 + y);
      if (y != item.base) row_entries[ne++] = uint32_t(item.cell0 + y);
    }
    row_start[std::size_t(p) + 1] = ne;
    const double f = IY[std::size_t(IVB) * std::size_t(NROW) + std::size_t(p)];
    freq[std::size_t(p)] = f;
    terms(present.data(), np, prob.data(), weight.data(), term.data(), npp);
    double L = 0.0;
    for (int64_t l = 0; l < NP; ++l) L += term[std::size_t(l)];
    if (!(L >= DBL_MIN)) {
      // Every term underflowed: the terms from their logarithms, each
      // divided by the largest.
      double top = -HUGE_VAL;
      for (int64_t l = 0; l < NP; ++l) {
        double lt = std::log(W[l]);
        for (std::size_t m = 0; m < np; ++m)
          lt += std::log(prob[std::size_t(present[m]) * npp + std::size_t(l)]);
        term[std::size_t(l)] = lt;
        top = std::max(top, lt);
      }
      if (!std::isfinite(top)) return false;
      L = 0.0;
      for (int64_t l = 0; l < NP; ++l) {
        term[std::size_t(l)] = std::exp(term[std::size_t(l)] - top);
        L += term[std::size_t(l)];
      }
    }
    if (!(L > 0.0) || !std::isfinite(L)) return false;
    double* pp = post.data() + std::size_t(p) * npp;
    for (int64_t l = 0; l < NP; ++l) pp[l] = term[std::size_t(l)] / L;
  }

  // n(c, l): the rows' weights f_p post(p, l) summed per cell.
  acc.assign(entries * npp, 0.0);
  total.assign(npp, 0.0);
  M.assign(cells * npp, 0.0);
  u.assign(npp, 0.0);
  const auto weights = wide() ? weights_row_4 : weights_row_2;
  for (int32_t p = 0; p < NROW; ++p) {
    const uint32_t e0 = row_start[std::size_t(p)];
    weights(row_entries.data() + e0, row_start[std::size_t(p) + 1] - e0,
            post.data() + std::size_t(p) * npp, freq[std::size_t(p)], acc.data(), total.data(),
            npp);
  }
  cell_sums();

  // Each item's block: the sum over its cells and the nodes of n(c, l)
  // times the derivatives of rho, P_st / P - P_s P_t / P^2 for the slots s
  // and t that carry each pair of its parameters.
  block.assign(items.size(), {});
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const std::size_t na = item.par.size();
    std::vector<double>& B = block[i];
    B.assign(na * na, 0.0);
    if (na == 0) continue;
    resolve_item(item.j, X, it);
    for (int64_t l = 0; l < NP; ++l) {
      const double theta = QUADGR.QNODE[std::size_t(l)];
      item_probs(it, &theta, std::span<double>(P.data(), std::size_t(item.K)));
      for (int32_t k = 0; k < item.K; ++k) {
        const double p = P[std::size_t(k)];
        const double w = M[std::size_t(item.cell0 + k) * npp + std::size_t(l)];
        if (held_constant(p) || w == 0.0) continue;
        for (const auto& [s, a] : slot_par[i]) {
          const double gs = item_slot_grad(it, &theta, s, k);
          for (const auto& [t, b] : slot_par[i]) {
            const double gt = item_slot_grad(it, &theta, t, k);
            const double d = item_slot_hess(it, &theta, s, t, k) / p - gs * gt / (p * p);
            B[std::size_t(a) * na + std::size_t(b)] += w * d;
          }
        }
      }
    }
  }
  delta.assign(entries * npp, 0.0);
  u0.assign(npp, 0.0);
  return true;
}

void HessianProducts::product(std::span<const double> V, std::span<double> OUT) {
  const std::size_t npp = std::size_t(NPP);
  const std::size_t cells = M.size() / npp;
  // rho(c, .).v of every cell into delta; then each entry's difference
  // from its item's base, and u0.
  for (const Item& item : items) {
    const std::size_t na = item.par.size();
    for (int32_t k = 0; k < item.K; ++k) {
      double* r = delta.data() + std::size_t(item.cell0 + k) * npp;
      std::fill(r, r + npp, 0.0);
      for (std::size_t a = 0; a < na; ++a) {
        const double va = V[std::size_t(item.par[a])];
        const double* q = rho.data() + item.rho0 + (std::size_t(k) * na + a) * npp;
        for (std::size_t l = 0; l < npp; ++l) r[l] += va * q[l];
      }
    }
  }
  std::fill(u0.begin(), u0.end(), 0.0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const double* rb = delta.data() + std::size_t(item.cell0 + item.base) * npp;
    double* miss = delta.data() + (cells + i) * npp;
    for (std::size_t l = 0; l < npp; ++l) {
      u0[l] += rb[l];
      miss[l] = -rb[l];
    }
    for (int32_t k = 0; k < item.K; ++k) {
      if (k == item.base) continue;
      double* r = delta.data() + std::size_t(item.cell0 + k) * npp;
      for (std::size_t l = 0; l < npp; ++l) r[l] -= rb[l];
    }
  }
  // M of every cell, from each row's weights f_p post(p, l) (u - ubar).
  std::fill(acc.begin(), acc.end(), 0.0);
  std::fill(total.begin(), total.end(), 0.0);
  const auto row = wide() ? product_row_4 : product_row_2;
  for (int32_t p = 0; p < NROW; ++p) {
    const uint32_t e0 = row_start[std::size_t(p)];
    row(row_entries.data() + e0, row_start[std::size_t(p) + 1] - e0, delta.data(), u0.data(),
        post.data() + std::size_t(p) * npp, freq[std::size_t(p)], u.data(), acc.data(),
        total.data(), npp);
  }
  cell_sums();
  // H v.
  std::fill(OUT.begin(), OUT.begin() + std::ptrdiff_t(N), 0.0);
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    const std::size_t na = item.par.size();
    for (int32_t k = 0; k < item.K; ++k) {
      const double* mm = M.data() + std::size_t(item.cell0 + k) * npp;
      for (std::size_t a = 0; a < na; ++a) {
        const double* q = rho.data() + item.rho0 + (std::size_t(k) * na + a) * npp;
        double sum = 0.0;
        for (std::size_t l = 0; l < npp; ++l) sum += q[l] * mm[l];
        OUT[std::size_t(item.par[a])] -= sum;
      }
    }
    const std::vector<double>& B = block[i];
    for (std::size_t a = 0; a < na; ++a) {
      double sum = 0.0;
      for (std::size_t b = 0; b < na; ++b) sum += B[a * na + b] * V[std::size_t(item.par[b])];
      OUT[std::size_t(item.par[a])] -= sum;
    }
  }
}

}  // namespace pellam
