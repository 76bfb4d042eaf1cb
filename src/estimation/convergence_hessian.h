// convergence_hessian.h: exact products of the Hessian of F = -log L with a
// vector, for the curvature probe of the end-point test
// (convergence_probe.h), on the model whose gradient is GIRTGDN1's: one
// group, one dimension, no covariates, the standard normal density on the
// unscaled grid, not multilevel (applies()).
//
// With the posterior weights post(p, l) = term(p, l) / L_p of each pattern
// row p over the grid points l, and the complete-data score s(p, l) = the
// sum over the row's present items of rho(c, l), rho the derivatives of
// log P(c, l) of the item's response c by the free parameters (renumbered
// codes; slots that share a code add up), the Hessian of F is
//   H = -sum_p f_p [ E(ds) + E(s s') - g_p g_p' ],
// E the expectation over post(p, .), g_p = E(s), ds the derivatives of s
// (within each item only). So for a vector v, with u(p, l) = s(p, l).v and
// ubar = g_p.v,
//   H v = -sum_c sum_l [ rho(c, l) M(c, l) ] - sum_items B_j v_j,
//   M(c, l) = sum over the rows p whose response is c of
//             f_p post(p, l) (u(p, l) - ubar(p)),
//   B_j     = sum_c sum_l n(c, l) d rho(c, l) / dx, n(c, l) = sum over
//             those rows of f_p post(p, l) (item j's block, the second
//             derivatives from item_slot_hess).
// The posterior weights, n and B are formed once at X (one pass of the
// rows' products); a product then costs two passes over each row's points
// (u, then M) with no derivatives walked: a tenth of a walk of F and G or
// less, against a walk each for a product by differences of the gradient.
// Each item has a base category, the one most rows give: a row's u starts
// from the sum of the base categories' rho.v and adds the differences of
// its other responses (and takes off the items it leaves missing), and the
// base category's M is the sum over all rows less the others', so a row
// costs points x (its responses other than the base, and its missing
// items). The probabilities are those of the walk (item_probs through
// prob_guard, a factor held at the guard a constant whose derivatives
// count 0); a row whose terms all underflow is weighted from its log
// terms, as the walk sums it. The posterior weights take rows x points
// doubles (the points padded to a multiple of 16); above 2^24 of them
// (128 MB) build declines and the probe differences the gradient.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

class HessianProducts {
 public:
  // True for the model the products cover (see above).
  static bool applies();
  // Tabulates at X for the pattern table IY (DATDES.NNN rows, IVB items,
  // then the frequency); false where the model is not covered or the
  // posterior weights are not finite.
  bool build(std::span<const double> X, std::span<const int32_t> IY);
  // OUT(1..N) := H V, N = PARVAL.NFRCE (after a successful build).
  void product(std::span<const double> V, std::span<double> OUT);

 private:
  int32_t N = 0;     // free parameters
  int64_t NP = 0;    // grid points
  int64_t NPP = 0;   // points padded to a multiple of 16
  int32_t NROW = 0;  // pattern rows
  // Per used item: its first cell, categories, the parameters it reads
  // (0-based, distinct) and where its rho and its block start.
  struct Item {
    int32_t j = 0, cell0 = 0, K = 0;
    int32_t base = 0;  // its base category
    std::vector<int32_t> par;
    std::size_t rho0 = 0;
  };
  std::vector<Item> items;
  std::vector<double> rho;                 // per item, cell, parameter: NPP values
  std::vector<std::vector<double>> block;  // per item: B_j, par x par
  // Per row: its entries, the cells of its responses other than the base
  // (numbers below the cells') and its missing items (cells + item).
  std::vector<uint32_t> row_start, row_entries;
  std::vector<double> freq;   // per row: f_p
  std::vector<double> post;   // per row: post(p, l), NPP values (padding 0)
  std::vector<double> delta;  // per entry: what it adds to u, NPP values
  std::vector<double> u0;     // u of a row that gives every base category
  std::vector<double> acc;    // per entry: its rows' sum of weights
  std::vector<double> total;  // every row's sum of weights
  std::vector<double> M;      // per cell
  std::vector<double> u;      // a row's u(p, .)
  // M of every cell from ACC and TOTAL.
  void cell_sums();
};

}  // namespace pellam
