// kernel_walk.h: the row walk of the likelihoods and gradients that call the
// model kernel at every grid point (covariate and multilevel models), and the
// population-parameter values they read.
//
// A row's likelihood is L = sum over the points i, in walk order, of w(i)
// times the product over the row's present items m, in item order, of their
// probabilities (through prob_guard, by the caller's kernel object). The
// derivative of L by the value of a slot of item m is the sum of the terms
// times the ratio derivative / probability of item m at the point, which is
// the product over the other items times the derivative: a row costs points
// x (items + free slots) kernel calls and no table over the points. A factor
// held at the guard (held_constant) is a constant: its derivatives are not
// added, so the gradient is that of the L summed. A row
// whose L falls below the smallest normal double (every term underflowed) is
// summed again on the log scale, every term divided by the largest, so its
// log L and its derivative ratios stay finite; the table-driven walks
// (pattern_walk.h) do the same.
//
// A kernel object K supplies, for the row at hand:
//   void point(int64_t i)          prepares walk point i (0-based)
//   double prob(int32_t m)         guarded probability of present item m there
//   double grad(int32_t m, int32_t s)  derivative by the value of slot s
// Work space lives in KERNEL_SCRATCH, sized by the callers once per call.
//
// The block form (row_log_likelihood_blocks, row_gradient_blocks) sums the
// same terms in the same order, but asks the kernel for an item's
// probabilities at a block of consecutive points at once, so that a kernel
// can build them from tables (item x node, pattern x node, pattern x item)
// instead of evaluating the model at every point. Its kernel object supplies:
//   void probs(int32_t m, int64_t i0, int32_t nb, double* P)
//        guarded probabilities of present item m at points i0 .. i0+nb-1
//   void grads(int32_t m, int64_t i0, int32_t nb, const double* P,
//              const double* t, double* g)
//        adds, for each free slot of item m (entries start(m) .. start(m+1)-1
//        of SLOT and of G), the sum over the block of t(i) / P(i) times the
//        derivative of P(i) by that slot, skipping points where P(i) is
//        held constant; P is what probs gave for the block.
// probs for item m is called before grads for item m of the same block.
// Work space: KERNEL_BLOCK points at a time, so a large grid needs no table
// over all its points.
#pragma once

#include <cfloat>
#include <cmath>
#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "model/item_terms.h"

namespace pellam {

// The value of a population-parameter code (group means and SDs, latent and
// level-2 correlations, multilevel terms): 0 gives 0.0, -1 gives 1.0, m < -1
// gives FXCE(-m-1), m > 0 gives X(m), the code indexing X directly. A code
// past X or FXCE gives NaN.
double population_value(std::span<const double> X, int32_t code);

// The scale A(d) of the random part of multilevel coefficient d (1-based):
// the value of its RPATMX diagonal code by population_value, so that a
// coefficient without a U term (code 0) has none: A(d) = 0, the same for
// every case.
double random_part_scale(std::span<const double> X, int32_t d);

// CORRM of order N (packed lower triangle by rows) from the codes RPATMX by
// population_value, copied into CORCOM's inverse area and inverted there by
// DPINV (tolerance 0, iteration 0, label "CORRM"; its status is not used:
// DPINV lists a matrix that is not positive definite). N is clamped to the
// 13 dimensions CORCOM holds. UNIT_DIAGONAL holds the diagonal at 1: the
// level-2 random parts, whose diagonal codes are their scales A(d), are
// standard normal with the correlations of the off-diagonal codes.
void fill_invert_corrm(std::span<const double> X, int32_t N, bool UNIT_DIAGONAL = false);

// COV(p, c) of a covariate matrix of NROW rows stored by columns; NaN past
// its end.
inline double cov_value(std::span<const double> COV, int32_t NROW, int32_t p, int32_t c) {
  const std::size_t at = std::size_t(c - 1) * std::size_t(NROW) + std::size_t(p - 1);
  return c >= 1 && p >= 1 && at < COV.size() ? COV[at] : std::nan("");
}

// The index vectors of a product grid of DIMS dimensions of Q nodes in walk
// order (from all ones, the first dimension fastest) into IDX (DIMS entries
// per point) with each point's linear number, last dimension fastest, into
// ORDER. POINTS = Q^DIMS.
void walk_index_table(int32_t Q, int32_t DIMS, int64_t POINTS, std::vector<int32_t>& IDX,
                      std::vector<int64_t>& ORDER);

struct KernelScratch {
  std::vector<int32_t> idx;         // index vectors of the points, walk order
  std::vector<int64_t> order;       // linear numbers of the points, walk order
  std::vector<double> W;            // weights by linear number
  std::vector<double> w;            // weights in walk order
  std::vector<double> logt;         // log terms of a rescaled row
  std::vector<double> pr;           // probabilities of the present items at a point
  std::vector<int32_t> row;         // present items: item row
  std::vector<int32_t> cat;         // present items: response
  std::vector<int32_t> start;       // present items: first entry in slot/gpat
  std::vector<int32_t> slot;        // free slots of the present items
  std::vector<double> gpat;         // a row's derivative sums, one per free slot
  std::vector<int32_t> free_start;  // per item row: first entry in free_slot
  std::vector<int32_t> free_slot;   // free slots of every item row
  std::vector<double> gsum;         // -sum f dL/L by (item row, slot)
  std::vector<double> cov;          // covariate values of the row
  std::vector<double> qnode;        // copy of the unscaled nodes
  std::vector<double> pblock;       // block form: probabilities, item by point
  std::vector<double> tblock;       // block form: the terms of a block
};

inline constexpr int32_t KERNEL_BLOCK = 256;  // points per block of the block form
inline KernelScratch KERNEL_SCRATCH;

namespace kernel_walk_detail {
// Log terms of every point into S.logt; returns the largest.
template <class K>
double log_terms(K& k, int32_t n, int64_t NP, const double* w) {
  KernelScratch& S = KERNEL_SCRATCH;
  if (S.logt.size() < std::size_t(NP)) S.logt.resize(std::size_t(NP));
  double top = -HUGE_VAL;
  for (int64_t i = 0; i < NP; ++i) {
    k.point(i);
    double lt = std::log(w[i]);
    for (int32_t m = 0; m < n; ++m) lt += std::log(k.prob(m));
    S.logt[std::size_t(i)] = lt;
    if (lt > top) top = lt;
  }
  return top;
}
// log of the sum of exp(S.logt[i]) over the NP points, TOP the largest
// log term (-infinity when it is not finite).
inline double log_sum(double top, int64_t NP) {
  if (!std::isfinite(top)) return std::log(0.0);
  double sum = 0.0;
  for (int64_t i = 0; i < NP; ++i) sum += std::exp(KERNEL_SCRATCH.logt[std::size_t(i)] - top);
  return top + std::log(sum);
}
}  // namespace kernel_walk_detail

// log L of the row.
template <class K>
double row_log_likelihood(K& k, int32_t n, int64_t NP, const double* w) {
  double L = 0.0;
  for (int64_t i = 0; i < NP; ++i) {
    k.point(i);
    double t = 1.0;
    for (int32_t m = 0; m < n; ++m) t *= k.prob(m);
    t *= w[i];
    L += t;
  }
  if (!(L < DBL_MIN)) return std::log(L);
  const double top = kernel_walk_detail::log_terms(k, n, NP, w);
  return kernel_walk_detail::log_sum(top, NP);
}

// Sums of the row's term times derivative / probability into
// GPAT(start(m) .. start(m+1)-1) for the free slots SLOT of each present
// item m, and returns the row's L on the scale of those sums (the plain L, or
// the rescaled one when the plain sum underflowed): GPAT / L is dL/L.
template <class K>
double row_gradient(K& k, int32_t n, int64_t NP, const double* w) {
  KernelScratch& S = KERNEL_SCRATCH;
  const int32_t* start = S.start.data();
  const int32_t* slot = S.slot.data();
  double* gpat = S.gpat.data();
  double* pr = S.pr.data();
  const int32_t ne = start[n];
  for (int32_t e = 0; e < ne; ++e) gpat[e] = 0.0;
  double L = 0.0;
  for (int64_t i = 0; i < NP; ++i) {
    k.point(i);
    double t = 1.0;
    for (int32_t m = 0; m < n; ++m) {
      pr[m] = k.prob(m);
      t *= pr[m];
    }
    t *= w[i];
    L += t;
    for (int32_t m = 0; m < n; ++m) {
      if (held_constant(pr[m])) continue;
      const double r = t / pr[m];
      for (int32_t e = start[m]; e < start[m + 1]; ++e) gpat[e] += r * k.grad(m, slot[e]);
    }
  }
  if (!(L < DBL_MIN)) return L;
  // Every term underflowed: again with each term divided by the largest.
  const double top = kernel_walk_detail::log_terms(k, n, NP, w);
  for (int32_t e = 0; e < ne; ++e) gpat[e] = 0.0;
  if (!std::isfinite(top)) return 0.0;
  L = 0.0;
  for (int64_t i = 0; i < NP; ++i) {
    k.point(i);
    const double t = std::exp(S.logt[std::size_t(i)] - top);
    L += t;
    for (int32_t m = 0; m < n; ++m) {
      const double pm = k.prob(m);
      if (held_constant(pm)) continue;
      const double r = t / pm;
      for (int32_t e = start[m]; e < start[m + 1]; ++e) gpat[e] += r * k.grad(m, slot[e]);
    }
  }
  return L;
}

namespace kernel_walk_detail {
// Sizes the block work space for N present items.
inline void size_blocks(int32_t n) {
  KernelScratch& S = KERNEL_SCRATCH;
  const std::size_t need = std::size_t(std::max(n, 1)) * std::size_t(KERNEL_BLOCK);
  if (S.pblock.size() < need) S.pblock.resize(need);
  if (S.tblock.size() < std::size_t(KERNEL_BLOCK)) S.tblock.resize(std::size_t(KERNEL_BLOCK));
}

// The probabilities of a block into S.pblock (item m at m * KERNEL_BLOCK)
// and the products over the items into S.tblock.
template <class K>
void block_terms(K& k, int32_t n, int64_t i0, int32_t nb) {
  KernelScratch& S = KERNEL_SCRATCH;
  double* t = S.tblock.data();
  for (int32_t i = 0; i < nb; ++i) t[i] = 1.0;
  for (int32_t m = 0; m < n; ++m) {
    double* P = S.pblock.data() + std::size_t(m) * KERNEL_BLOCK;
    k.probs(m, i0, nb, P);
    for (int32_t i = 0; i < nb; ++i) t[i] *= P[i];
  }
}

// Log terms of every point into S.logt from the block probabilities;
// returns the largest.
template <class K>
double block_log_terms(K& k, int32_t n, int64_t NP, const double* w) {
  KernelScratch& S = KERNEL_SCRATCH;
  if (S.logt.size() < std::size_t(NP)) S.logt.resize(std::size_t(NP));
  double top = -HUGE_VAL;
  for (int64_t i0 = 0; i0 < NP; i0 += KERNEL_BLOCK) {
    const int32_t nb = int32_t(std::min<int64_t>(KERNEL_BLOCK, NP - i0));
    double* lt = S.logt.data() + i0;
    for (int32_t i = 0; i < nb; ++i) lt[i] = std::log(w[i0 + i]);
    for (int32_t m = 0; m < n; ++m) {
      double* P = S.pblock.data() + std::size_t(m) * KERNEL_BLOCK;
      k.probs(m, i0, nb, P);
      for (int32_t i = 0; i < nb; ++i) lt[i] += std::log(P[i]);
    }
    for (int32_t i = 0; i < nb; ++i)
      if (lt[i] > top) top = lt[i];
  }
  return top;
}
}  // namespace kernel_walk_detail

// log L of the row, by blocks of points.
template <class K>
double row_log_likelihood_blocks(K& k, int32_t n, int64_t NP, const double* w) {
  kernel_walk_detail::size_blocks(n);
  const double* t = KERNEL_SCRATCH.tblock.data();
  double L = 0.0;
  for (int64_t i0 = 0; i0 < NP; i0 += KERNEL_BLOCK) {
    const int32_t nb = int32_t(std::min<int64_t>(KERNEL_BLOCK, NP - i0));
    kernel_walk_detail::block_terms(k, n, i0, nb);
    for (int32_t i = 0; i < nb; ++i) L += t[i] * w[i0 + i];
  }
  if (!(L < DBL_MIN)) return std::log(L);
  const double top = kernel_walk_detail::block_log_terms(k, n, NP, w);
  return kernel_walk_detail::log_sum(top, NP);
}

// row_gradient by blocks of points: the same sums into GPAT and the same
// returned L. With SCALED, also whether every term underflowed, so that L
// is the sum of the terms divided by the largest (the row's log L is then
// row_log_likelihood_blocks's); else L is the sum that function takes the
// log of, the same bits.
template <class K>
double row_gradient_blocks(K& k, int32_t n, int64_t NP, const double* w, bool* scaled = nullptr) {
  KernelScratch& S = KERNEL_SCRATCH;
  kernel_walk_detail::size_blocks(n);
  const int32_t* start = S.start.data();
  double* gpat = S.gpat.data();
  double* t = S.tblock.data();
  const int32_t ne = start[n];
  for (int32_t e = 0; e < ne; ++e) gpat[e] = 0.0;
  auto add_block = [&](int64_t i0, int32_t nb) {
    for (int32_t m = 0; m < n; ++m)
      if (start[m + 1] > start[m])
        k.grads(m, i0, nb, S.pblock.data() + std::size_t(m) * KERNEL_BLOCK, t, gpat);
  };
  double L = 0.0;
  for (int64_t i0 = 0; i0 < NP; i0 += KERNEL_BLOCK) {
    const int32_t nb = int32_t(std::min<int64_t>(KERNEL_BLOCK, NP - i0));
    kernel_walk_detail::block_terms(k, n, i0, nb);
    for (int32_t i = 0; i < nb; ++i) {
      t[i] *= w[i0 + i];
      L += t[i];
    }
    add_block(i0, nb);
  }
  if (scaled != nullptr) *scaled = L < DBL_MIN;
  if (!(L < DBL_MIN)) return L;
  // Every term underflowed: again with each term divided by the largest.
  const double top = kernel_walk_detail::block_log_terms(k, n, NP, w);
  for (int32_t e = 0; e < ne; ++e) gpat[e] = 0.0;
  if (!std::isfinite(top)) return 0.0;
  L = 0.0;
  for (int64_t i0 = 0; i0 < NP; i0 += KERNEL_BLOCK) {
    const int32_t nb = int32_t(std::min<int64_t>(KERNEL_BLOCK, NP - i0));
    for (int32_t m = 0; m < n; ++m)
      k.probs(m, i0, nb, S.pblock.data() + std::size_t(m) * KERNEL_BLOCK);
    for (int32_t i = 0; i < nb; ++i) {
      t[i] = std::exp(S.logt[std::size_t(i0 + i)] - top);
      L += t[i];
    }
    add_block(i0, nb);
  }
  return L;
}

}  // namespace pellam
