// girtfcn.cpp: the likelihood entry and the table-driven variants (see
// girtfcn.h).
#include "likelihood/girtfcn.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/pattern_walk.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

bool one_group() { return GRPCOM.NGRP == 1; }

// Writes the line to the console and sets F to -1 but does not stop the run, so a caller has to
// return at once or a variant would overwrite the mark.
void refuse_combination(std::string_view line, double& F) {
  rt::write_list(rt::CONSOLE, {line});
  F = -1.0;
}

}  // namespace

void variant_not_available(std::string_view NAME) {
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** ',A,' IS NOT AVAILABLE IN THIS VERSION.  PROGRAM STOPPED')", {NAME});
  rt::stop(1, std::string(NAME) + " is not available in this version");
}

// Needs exactly one factor where trait_variances_scale needs two or more, so at most one of the
// two scalings applies. Code -1 stands for a variance fixed at 1, which leaves nothing to scale.
bool latent_variance_scales() {
  return FACINF.FACTORS == 1 && FACINF.VARFORM != 0 && MLRCOM.MLFLAG == 0 && MLRCOM.BSP == 0 &&
         PATTERN_MATRIX.RPATMX[0] != -1;
}

bool trait_variances_scale() {
  const int32_t D = FACINF.FACTORS;
  if (D < 2 || D > MAX_DIMS || FACINF.VARFORM == 0 || MLRCOM.MLFLAG != 0 || MLRCOM.BSP != 0)
    return false;
  // The lower triangle is packed by rows, so diagonal entry d is number d(d+1)/2: d = 3 gives 6,
  // index 5 here. One code other than -1 is enough.
  for (int32_t d = 1; d <= std::min(D, 13); ++d)
    if (PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)] != -1) return true;
  return false;
}

bool trait_sds(std::span<const double> X, std::span<double> S) {
  const int32_t D = std::min(FACINF.FACTORS, int32_t(S.size()));
  bool ok = true;
  for (int32_t d = 1; d <= D; ++d) {
    const double V =
        d <= 13 ? population_value(X, PATTERN_MATRIX.RPATMX[std::size_t(d * (d + 1) / 2 - 1)])
                : 1.0;
    // A NaN variance fails V > 0 and so takes the same path as a negative one. The loop still goes
    // on, so that each S(d) is set even when the result is false.
    const bool positive = V > 0.0 && std::isfinite(V);
    S[std::size_t(d - 1)] = positive ? std::sqrt(V) : std::numeric_limits<double>::quiet_NaN();
    ok = ok && positive;
  }
  return ok;
}

// NODE_SCALE is copied before set() overwrites it. Objects that nest must end in reverse order of
// creation, as block scopes ensure, for the outer scales to come back.
TraitScales::TraitScales(std::span<const double> X, int32_t G) : saved_(NODE_SCALE) { set(X, G); }

TraitScales::~TraitScales() { NODE_SCALE = saved_; }

void TraitScales::set(std::span<const double> X, int32_t G) {
  // Filling with 1 first covers the other groups, models without trait variances and dimensions
  // past FACTORS. The result of trait_sds is not read: a variance that is not positive leaves NaN
  // as that dimension's scale.
  NODE_SCALE.fill(1.0);
  if (G == 1 && trait_variances_scale()) trait_sds(X, NODE_SCALE);
}

void GETMEANSD(std::span<const double> X, int32_t IG, double& GMEAN, double& GSD) {
  const std::size_t g = std::size_t(std::clamp(IG, 1, 300) - 1);
  GMEAN = population_value(X, GRPCOM.MEANCD[g]);
  GSD = population_value(X, GRPCOM.SDCD[g]);
  // Replaces the SD read from SDCD, for group 1 only; a negative variance makes GSD NaN.
  if (g == 0 && latent_variance_scales())
    GSD = std::sqrt(population_value(X, PATTERN_MATRIX.RPATMX[0]));
}

void size_prbone_for_run() {
  const int32_t IVB = std::max(DATDES.IVB, 1);
  int32_t cats = std::max(RUNOPT.MAXCAT, 1);
  for (int32_t j = 1; j <= std::min(DATDES.IVB, ItemCategoryTable::ITEMS); ++j)
    cats = std::max(cats, ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)]);
  const int32_t nodes = std::max(RUNOPT.NQUAD, 1);
  const int32_t slots = std::max(regular_slots(), 1);
  Prbone& P = PRBONE;
  // The extents alone do not prove that storage exists, hence the test for an empty P1.
  if (P.items >= IVB && P.cats >= cats && P.nodes >= nodes && P.slots >= slots && !P.P1.empty())
    return;
  // Each extent takes the larger of held and needed, so the table does not shrink: holding 10
  // items by 5 categories and needing 8 by 7 gives 10 by 7.
  size_prbone(std::max(P.items, IVB), std::max(P.cats, cats), std::max(P.nodes, nodes),
              std::max(P.slots, slots), false);
}

void tabulate_prbone(std::span<const double> X, bool SLOTS) {
  const int32_t IVB = DATDES.IVB;
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t R = regular_slots();
  Prbone& P = PRBONE;
  ItemTerms it;
  std::array<double, MAX_CATEGORIES> prob{};
  std::array<int32_t, PatternMatrixRecord::SLOTS> slots{};
  // Each item's values at every node (sized once a walk).
  std::vector<double> node_grads, node_probs;
  for (int32_t j = 1; j <= IVB; ++j) {
    resolve_item(j, X, it);
    const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], MAX_CATEGORIES);
    // An item without categories is passed over, and whatever the table held for it stays.
    if (K < 1) continue;
    const std::span<double> probs(prob.data(), std::size_t(K));
    int32_t n = 0;  // the free slots
    if (SLOTS)
      for (int32_t s = 1; s <= R && s <= PatternMatrixRecord::SLOTS; ++s)
        if (PATTERN_MATRIX.at(j, s) > 0) slots[std::size_t(n++)] = s;
    // The node arrays are laid out with K categories per slot, so this path needs the item's own
    // count to equal the clamped K. An item with no free slot takes the plain probability loop
    // below instead.
    if (n > 0 && it.K == K) {
      // The probabilities and every free slot's derivatives at each node
      // from one set of the item's terms there.
      const std::size_t per_node = std::size_t(n) * std::size_t(K);
      node_grads.resize(std::size_t(Q) * per_node);
      node_probs.resize(std::size_t(Q) * std::size_t(K));
      item_slot_grads_at_nodes(it, std::span<const double>(QUADGR.QNODE.data(), std::size_t(Q)),
                               slots.data(), std::size_t(n), node_grads.data(), node_probs.data());
      for (int32_t q = 1; q <= Q; ++q) {
        const double* pq = node_probs.data() + std::size_t(q - 1) * std::size_t(K);
        // Gradients run by node, then free slot, then category. With K = 3 and two free slots a
        // node takes 6 values, and the second slot's category 2 is at 1*3 + 2 - 1 = 4.
        const double* gq = node_grads.data() + std::size_t(q - 1) * per_node;
        for (int32_t k = 1; k <= K; ++k) P.p1(j, k, q) = pq[k - 1];
        for (int32_t i = 0; i < n; ++i)
          for (int32_t k = 1; k <= K; ++k)
            P.dp1(j, slots[std::size_t(i)], k, q) = gq[std::size_t(i * K + k - 1)];
      }
      continue;
    }
    for (int32_t q = 1; q <= Q; ++q) {
      const double theta = QUADGR.QNODE[std::size_t(q - 1)];
      item_probs(it, &theta, probs);
      for (int32_t k = 1; k <= K; ++k) P.p1(j, k, q) = prob[std::size_t(k - 1)];
    }
    // Beyond the category terms' table: slot by slot.
    for (int32_t i = 0; i < n; ++i)
      for (int32_t q = 1; q <= Q; ++q) {
        const double theta = QUADGR.QNODE[std::size_t(q - 1)];
        // The table counts categories from 1 and item_slot_grad from 0, hence k - 1.
        for (int32_t k = 1; k <= K; ++k)
          P.dp1(j, slots[std::size_t(i)], k, q) =
              item_slot_grad(it, &theta, slots[std::size_t(i)], k - 1);
      }
  }
}

// Expects points to be Q to the power D, small enough for int32_t: fewer would leave part of the
// grid out, more would start the index vectors over and visit points twice.
void product_grid(int64_t points) {
  GridScratch& S = GRID_SCRATCH;
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const int32_t Q = std::max(RUNOPT.NQUAD, 1);
  S.order.resize(std::size_t(points));
  S.W.resize(std::size_t(points));
  std::array<int32_t, MAX_DIMS> idx{};
  const std::span<int32_t> k(idx.data(), std::size_t(std::min(D, MAX_DIMS)));
  // W is stored by linear number, not by visit, so a walk must look up a point's weight through
  // the number held in order.
  for (int64_t l = 1; l <= points; ++l) {
    QMULTIITER(int32_t(l), k);
    double w = 1.0;
    for (const int32_t i : k) w *= QUADGR.QWGT[std::size_t(i - 1)];
    S.W[std::size_t(l - 1)] = w;
  }
  // The walk order: index vectors from all ones, the first dimension
  // fastest, each given by its linear number.
  std::fill(k.begin(), k.end(), 1);
  for (int64_t n = 0; n < points; ++n) {
    S.order[std::size_t(n)] = IQMULTIITER(k);
    // Counts like an odometer. With Q = 3 and two dimensions, (3,1) steps to 4, falls back to 1
    // and carries, giving (1,2); the break ends the carry.
    for (std::size_t d = 0; d < k.size(); ++d) {
      if (++k[d] <= Q) break;
      k[d] = 1;
    }
  }
}

void GIRTFCNALL(int32_t N, std::span<const double> X, double& F, std::span<const int32_t> IY,
                std::span<const double> COV, const ProbArray& farray) {
  F = -1.0;
  // The order of the tests matters: a Ramsay curve is looked at before MLFLAG, and MLFLAG before
  // VARFORM, so a multilevel model with VARFORM set still reaches GIRTFCN_ML.
  if (MLRCOM.BSP != 0) {
    if (!one_group()) {
      refuse_combination("Ramsy Curve Method doesn't support correlation matrix now!", F);
      return;
    }
    if (NCOVT == 0)
      GIRTFCN_M(N, X, F, IY, farray);
    else
      GIRTFCNRC(N, X, F, IY);
  } else if (one_group()) {
    if (MLRCOM.MLFLAG == 1)
      GIRTFCN_ML(N, X, F, IY, COV);
    else if (FACINF.VARFORM != 0)
      GIRTFCN_M(N, X, F, IY, farray);
    else if (FACINF.FACTORS == 1 && NCOVT == 0)
      GIRTFCN1(N, X, F, IY);
    else if (NCOVT == 0)
      GIRTFCN_M(N, X, F, IY, farray);
    else
      GIRTFCN(N, X, F, IY, COV);
  } else {
    if (FACINF.VARFORM != 0) {
      refuse_combination("MultiGroup Model doesn't support correlation matrix now!", F);
      return;
    }
    if (NCOVT == 0)
      GIRTFCN_M(N, X, F, IY, farray);
    else
      GIRTFCN(N, X, F, IY, COV);
  }
}

void GIRTFCN1(int32_t, std::span<const double> X, double& F, std::span<const int32_t> IY) {
  const int32_t IVB = DATDES.IVB;
  const int32_t Q = RUNOPT.NQUAD;
  const int32_t NROW = DATDES.NNN;
  // Sizing comes before tabulating, and the pointer to P1 is taken after both, because a resize
  // may move the storage.
  size_prbone_for_run();
  tabulate_prbone(X, false);
  GridScratch& S = GRID_SCRATCH;
  S.order.resize(std::size_t(Q));
  // On one dimension the linear number of a point is its node, so the visiting order is 1..Q.
  for (int32_t q = 1; q <= Q; ++q) S.order[std::size_t(q - 1)] = q;
  const Prbone& P = PRBONE;
  const WalkTable T{P.P1.data(), nullptr, P.items, 0, P.cats, P.nodes};
  F = 0.0;
  walk_likelihood(T, std::span<const double>(QUADGR.QWGT.data(), std::size_t(Q)), S.order, IY, NROW,
                  IVB, 1, NROW, 0, F);
  if (CTLCOM.print_level > 1)
    rt::write(UNIT_LISTING, "(/,'<GIRTFCN1> log likelihood=',F15.5)", {F});
}

void GIRTFCN_M(int32_t, std::span<const double> X, double& F, std::span<const int32_t> IY,
               const ProbArray& farray) {
  const int32_t IVB = DATDES.IVB;
  const int32_t NROW = DATDES.NNN;
  // Rebuilds the product weights at each call, since density_weights works on the same array and
  // its factors for an earlier X must not carry over.
  product_grid(farray.points);
  if (!density_weights(X, GRID_SCRATCH.W)) {
    // Infinity ranks such an X behind every finite value in a minimization, whereas the -1 of a
    // refused combination would look like a good one.
    F = HUGE_VAL;  // CORRM not positive definite (latent_weights.h)
    return;
  }
  const GridScratch& S = GRID_SCRATCH;
  const WalkTable T{farray.v.data(), nullptr, farray.rows, 0, farray.cats, farray.points};
  F = 0.0;
  int32_t first = 1;
  for (int32_t g = 1; g <= GRPCOM.NGRP; ++g) {
    // Groups are consecutive blocks of rows: with 4 and 3 patterns they are 1..4 and 5..7. A group
    // without patterns gets last = first - 1 and leaves first where it was.
    const int32_t last = first + GRPCOM.NPATG[std::size_t(g - 1)] - 1;
    // F is set to 0 once, before the loop, and gathers the sum over all groups. The offset (g - 1)
    // * IVB selects the group's own item rows: with 10 items, item 1 of group 2 is row 11.
    walk_likelihood(T, S.W, S.order, IY, NROW, IVB, first, last, (g - 1) * IVB, F);
    first = last + 1;
  }
  if (CTLCOM.print_level > 1) rt::write(UNIT_LISTING, "(/,' 1 log likelihood=',F15.5)", {F});
}

}  // namespace pellam
