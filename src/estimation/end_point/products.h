// products.h: exact products of the Hessian of F = -log L with a
// vector, for the curvature probe of the end-point test
// (probes.h), on every model the likelihood entry evaluates
// (girtfcn.h): one or several groups, one or several dimensions,
// independent, correlated or with variances of their own, a Ramsay-curve
// density, item, subject and group covariates, and the multilevel model.
//
// The model as the products see it. The pattern rows fall into classes
// whose rows share the category probabilities of every item at every grid
// point: the groups (without covariates), the groups' rows with equal
// covariate values (covariate models), the rows with equal covariate
// values (the multilevel model, whose rows count once each). Class c has
// grid weights w(c, l) and, for each item j in use, the probabilities
// P(c, j, k, l) of its categories k at the points l, exactly as the
// likelihood forms them (the nodes moved by the group's mean and SD or
// scaled by the traits' SDs, the covariate terms, the multilevel latent
// value). With the posterior weights post(p, l) = term(p, l) / L_p of row
// p (frequency f_p) and the complete-data log-likelihood
//   l(p, l; x) = log w(c, l) + sum over the row's present items of
//                log P(c, j, y_pj, l),
// the Hessian of F is
//   H = -sum_p f_p [ E(d2 l) + E(s s') - g_p g_p' ],
// E the expectation over post(p, .), s = dl, g_p = E(s). With u(p, l) =
// s(p, l).v and ubar(p) = g_p.v, for a vector v
//   H v = -sum_cells sum_l rho(cell, l) M(cell, l) - B v,
//   M(cell, l) = sum over the rows whose term holds the cell of
//                f_p post(p, l) (u(p, l) - ubar(p)),
// a cell being a category of an item, or the weights, of a class, rho the
// derivatives of its log-probability (log-weight) by the free parameters it
// depends on, and B = sum_cells sum_l n(cell, l) d2 log P(cell, l), n(cell,
// l) the sum of f_p post(p, l) over those rows: one block per class and
// item (and one for the weights), the item's parameters and the
// population parameters that move it.
//
// rho and the blocks of the item parameters (the codes of the item rows'
// regular slots) are analytic (item_slot_grad, item_slot_hess); every
// other free parameter (group means and SDs, latent variances,
// correlations and covariances, Ramsay-curve coefficients, covariate
// effects, the multilevel terms and scales) is differenced in the cells:
// a parameter moves a cell where the cell's probabilities at X + h e_i and
// X - h e_i differ, rho is their central difference, and its block entries
// are differences of rho (truncation and rounding near 1e-8 of the entry,
// far below the curvatures the probe decides on). The latent correlations
// whose likelihood entries come from the posterior counts
// (analytic_correlation_codes: one group) are the exception: their
// weights' rho and second derivatives are exact
// (correlation_log_weight_derivatives and _curvature, latent_weights.h),
// since near r = +-1 the differences' error grows as (1 - |r|)^-4 (at r
// 0.996 on a fine grid the gradient entry 0.70 where it is 0.0002).
//
// Cost. The tables at X are formed once (build): per class and item the
// probabilities and rho over the grid, and one pass over the rows for n,
// F and the blocks. A row's terms are w(c, l) times the product of its
// items' probabilities in item order, as the walk forms them; the rows
// come sorted, so a row takes the products over the first items it shares
// with the row before from that row. Each item has a base category, the
// one most rows of the class give: a row's u is that of the row giving
// every base category plus the deltas of its other responses (and of the
// items it misses), and a base cell's M is the class total less the
// others', so a product passes each row twice over its points, over its
// responses other than the base and its missing items, with no
// derivatives and no exponentials: a tenth of a walk of F and G or less
// where the posterior weights are held. The rows' posterior weights are
// held where they fit in POSTERIOR_LIMIT (on grids of more than 16 points
// only the vectors of points where a row's terms are not negligible);
// else each product forms them again from the terms (on a grid of 16
// points along the rows' shared first entries, on larger grids over those
// vectors alone, which the build keeps per row). The rows' entries take
// a byte each where the cells and items number 256 or fewer (12 MB at
// 10^6 rows of 30 items, the whole of the end-point test's memory there).
// A row whose terms all underflow is formed from its log terms, as the
// walk sums it.
//
// The same tables give the gradient at X (-sum n rho: analytic in the
// item parameters) and F at other points (value(), and values() for
// several points where a few items move, in one pass over the rows'
// terms).
//
// build declines (and the probe differences the gradient) where a model is
// not covered (applies()), where the tables would exceed CELL_TABLE_LIMIT
// doubles (many covariate classes: a continuous covariate), and where its
// own F at X or its item-parameter gradient differ from the walk's (F, G):
// the products are then not those of the likelihood the estimators use.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "runtime/large_table.h"

namespace pellam {

namespace hessian_model {
struct Setup;
struct Points;
struct Differenced;
}  // namespace hessian_model

// The cell tables held at most, in doubles (32 MB).
inline constexpr int64_t CELL_TABLE_LIMIT = int64_t(1) << 22;
// value() takes a point where at most this many blocks' probabilities
// change from the rows' posterior weights (see there).
inline constexpr std::size_t RATIO_BLOCKS = 8;
// The rows' posterior weights held at most, in doubles (2 MB: a run's
// memory grows by little more than the pattern table's share of it);
// beyond, each product forms them again from the rows' terms. Tests lower
// it to reach that form.
inline std::size_t POSTERIOR_LIMIT = std::size_t(1) << 18;
// Where the build does not hold them, the product after this many formed
// from the terms keeps the rows' posterior weights that it forms, where
// they fit in LATE_POSTERIOR_LIMIT doubles (32 MB; 13 MB at 10^5 rows on
// 15 points), and the products after it read them, as where the build
// holds them: under half the instructions of one formed from the terms,
// equal to it to rounding. With none before (the default), the build's
// own pass, which forms them anyway, keeps them there for the products
// alone where the rows' points fit: a curvature run makes four products at least (up to 40 along a
// direction of little curvature), and with every one reading them the
// end-point test of two traits on 225 points takes a fifth less, of a
// run of 10^5 rows more than a third. Tests change them.
inline int32_t PRODUCTS_BEFORE_HOLDING = 0;
inline std::size_t LATE_POSTERIOR_LIMIT = std::size_t(1) << 22;

// A block that a point of the ratio form moves: its class, categories,
// column of the pattern table, and its ratio rows (AT in their store, and
// RATIO once the store is complete).
struct RatioMove {
  int32_t c = 0, K = 0;
  const int32_t* column = nullptr;
  std::size_t at = 0;
  const double* ratio = nullptr;
};

// A row that the ratio form reads: its number, class, first posterior
// weight in the store and frequency.
struct HeldRow {
  uint32_t p = 0;
  int32_t c = 0;
  std::size_t post = 0;
  double f = 0.0;
};

class HessianProducts {
 public:
  // True for the models the products cover: those the likelihood entry
  // evaluates without refusing them, other than a Ramsay curve with
  // covariates.
  static bool applies();
  // Tabulates at X for the pattern table IY (DATDES.NNN rows, IVB items,
  // then the frequency) and covariates COV, checking against F and G, the
  // walk's -log L and gradient at X (G may be empty: no check of the
  // gradient). False where the model is not covered, the tables would be
  // too large, a value is not finite, or the checks fail. The second
  // derivatives in the differenced parameters, which the products and
  // the diagonal read, are formed on their first call
  // (second_derivatives): a test that ends before its probes (a point
  // above their ceiling, a failing gradient) reads the tables' values and
  // gradient alone, and those differences cost up to six builds' worth
  // where covariate effects move every class's blocks.
  bool build(std::span<const double> X, std::span<const int32_t> IY, std::span<const double> COV,
             double F, std::span<const double> G);
  // Forms the second derivatives in the differenced parameters where the
  // build left them to be formed (after a successful build); false where
  // they cannot be (a value not finite): the products and the diagonal
  // are then not to be read.
  bool second_derivatives();
  // OUT(1..N) := H V, N = PARVAL.NFRCE (after a successful build; NaN
  // where second_derivatives fails). From
  // the rows' posterior weights where the build holds them, else formed
  // from the rows' terms, up to PRODUCTS_BEFORE_HOLDING products and the
  // next, which keeps them, then from those.
  void product(std::span<const double> V, std::span<double> OUT);
  // Whether the products read posterior weights kept for them alone (by
  // the build's pass or by a product), not those the build holds (for
  // tests).
  bool posterior_held_late() const { return !late_post.empty(); }
  // The gradient of F at the build's X from its tables (after a
  // successful build): analytic in the item parameters, the others from
  // their differenced cells.
  std::span<const double> gradient() const { return grad; }
  // F at X from the tables (after a successful build): the walk's F at the
  // build's X plus the change of the tables' own. Where X moves the
  // parameters of at most RATIO_BLOCKS class items and nothing else, and
  // the rows' posterior weights are held on a grid of 16 points or fewer,
  // each row's L changes by the sum over its points of its posterior
  // weight times the ratios of its moved items' new probabilities to the
  // old (a fiftieth of a walk of F); else the cells and weights are formed
  // afresh at X and every row's terms from them. +infinity where the
  // latent correlations form no positive definite matrix. Without AFRESH
  // only the first way: false where it does not serve.
  bool value(std::span<const double> X, double& F, bool AFRESH = true);
  // F at each of the points X (as value() without AFRESH): where the rows'
  // posterior weights are held, point by point; else the points that move
  // at most RATIO_BLOCKS class items and nothing else in one pass over the
  // rows, each row's terms formed once (as the build forms them) for them
  // all. NaN where that way does not serve a point.
  void values(std::span<const std::vector<double>> X, std::span<double> F);
  // OUT(1..N) := the diagonal of -B (after a successful build): each
  // parameter's curvature were the traits observed, the part of H that the
  // posterior's spread does not take back. It gives the parameters' own
  // scales (an item slope's some hundreds, the coefficient of a curve's
  // tail a few), which the curvature probe's directions are measured in.
  // NaN where second_derivatives fails.
  void complete_diagonal(std::span<double> OUT);

  // The parameter counts of the build (for tests): those with analytic
  // cells (item slots) and those differenced.
  int32_t analytic_parameters() const { return n_slot_params; }
  int32_t differenced_parameters() const { return n_latent_params; }
  int32_t classes() const { return int32_t(cls.size()); }

 private:
  // A class and item: its cells (categories) and the parameters its
  // probabilities depend on, the first nslot by slots (analytic).
  struct Block {
    int32_t c = 0, j = 0, row = 0, K = 0;
    int32_t cell0 = 0;  // its first cell
    int32_t base = 0;   // its base category
    int32_t nslot = 0;
    std::vector<int32_t> par;                           // 0-based parameter numbers
    std::vector<std::pair<int32_t, int32_t>> slots;     // (slot, index into par)
    std::size_t rho0 = 0;                               // rho(k, a, l) at rho0 + (k m + a) NPP + l
    std::vector<double> B;                              // m x m
  };
  struct Class {
    int32_t group = 1;
    std::vector<double> cov;  // covariate values
    int32_t block0 = 0, nblock = 0;
    std::vector<int32_t> wpar;  // parameters of its weights
    std::size_t rhow0 = 0;      // rho of the weights, wpar x NPP
    std::vector<double> Bw;     // wpar x wpar
  };

  int32_t N = 0;        // free parameters
  int32_t dims = 1;     // dimensions of the grid
  std::vector<double> at;     // the build's X
  std::vector<double> grad;   // the gradient there
  std::vector<double> prob_at, w_at;  // value(): the cells and weights at its X
  std::vector<double> theta_at;       // the trait values of the points at the build's X
  // What the differenced second derivatives are formed from, kept by the
  // build until they are (second_derivatives): the model vector, the
  // cells' and the weights' sums n; and whether they are still to be
  // formed, and were.
  std::vector<double> second_x, second_n_cell, second_n_w;
  bool second_pending = false, second_formed = false;
  std::vector<char> slot_param;       // per parameter: carried by an item slot
  std::vector<int32_t> changed_blocks;  // value(): the blocks its X moves
  // How X differs from the tables' X: not at all, in item slots' parameters
  // alone, or in others too; and the blocks it moves (into CHANGED_BLOCKS).
  enum class PointMove { nothing, slots, others };
  PointMove moved(std::span<const double> X) const;
  void moved_blocks(std::span<const double> X);
  // A point of values(): true where it moves item slots alone (the ratio
  // form may serve it); else F is the tables' F where it moves nothing,
  // NaN otherwise (and while it is unserved).
  bool slots_moved(std::span<const double> X, double& F) const;
  std::vector<double> ratio_at;       // ratio_value(): their new probabilities over the old
  std::vector<RatioMove> ratio_moves;  // ratio_value(), held_points(): the moved blocks
  std::vector<double> ratio_pn;        // a moved block's new probabilities
  // The ratio rows of the blocks MOVED at X appended to OUT (K rows of NPP
  // a block, the padding 1), their moves to MOVES; false where a block's
  // probabilities cannot be formed or a ratio is not finite.
  // The doubles of the cell tables, the weights' derivatives WEIGHTS of
  // them; whether those without them fit CELL_TABLE_LIMIT.
  double table_doubles(double weights) const;
  bool tables_may_fit() const;
  bool moved_ratios(std::span<const double> X, std::span<const int32_t> moved,
                    std::vector<double>& out, std::vector<RatioMove>& moves);
  // The ratio form's pass over the rows for the points whose moves
  // (ratio rows in RATIOS) FIRST delimits: per point the change of log L,
  // FAILED where a row's sum is not a positive normal number (RUN its
  // scratch).
  void ratio_pass(std::span<RatioMove> moves, const std::vector<double>& ratios,
                  std::span<const std::size_t> first, std::span<double> change,
                  std::span<double> run, std::span<char> failed);
  // The rows that the ratio form reads (listed by its first pass after a
  // build).
  std::vector<HeldRow> held_rows;
  bool held_listed = false;
  // values() with the rows' posterior weights held on 16 points.
  void held_points(std::span<const std::vector<double>> X, std::span<double> F);
  double F_at = 0.0, F_own = 0.0;     // the walk's F at the build's X, and the tables' own
  double ratio_value(std::span<const double> X);
  // values() without the posterior weights: per point its moved blocks'
  // ratio rows (BATCH_RATIO at BATCH_AT) and the pass.
  std::vector<double> batch_ratio;
  std::vector<std::pair<int32_t, std::size_t>> batch_rows;  // (block, start in batch_ratio)
  std::vector<std::size_t> batch_first;                       // per point: its first in batch_rows
  template <class E>
  bool rows_values(const E* entries, std::span<const int32_t> points, std::span<double> change);
  double value_of(std::span<const double> X, bool afresh);
  int32_t mode = 0;     // 0 tables, 1 covariates, 2 multilevel
  int64_t NP = 0;       // grid points
  int64_t NPP = 0;      // points padded to a multiple of 16
  int32_t D = 1;        // trait values per point
  int32_t NROW = 0;
  int32_t n_slot_params = 0, n_latent_params = 0;
  std::vector<Class> cls;
  std::vector<Block> blocks;
  int32_t ncells = 0;                // cells; entry ids ncells + b mark block b's item missing
  std::vector<int32_t> cell_block;   // per cell: its block
  std::vector<double> rho;           // per block: K x m x NPP
  std::vector<double> rhow;          // per class: wpar x NPP
  std::vector<double> prob;          // per cell: P, NPP values
  std::vector<double> wts, logw;     // the weights and their logarithms, NPP values
  std::vector<double> delta;         // per entry id: what it adds to u, NPP values
  std::vector<double> U0, total;     // per class: u of its all-base row, and sums; NPP values
  std::vector<double> stack;         // a row's products over its first items, per depth
  std::vector<int32_t> depth_y;      // the last row's response at each depth
  std::vector<const double*> depth_p;  // its probabilities there (ONES: missing)
  std::vector<double> ones;            // NPP values of 1
  std::vector<double> acc;           // per entry id: NPP values
  std::vector<double> R;             // per cell: rho.v, NPP values
  std::vector<double> tt, uu;        // a row's terms and u
  // The rows' posterior weights over the vectors of points where their
  // terms are not negligible (empty: products form them from the terms),
  // and per row those vectors (first, end).
  rt::LargeVector<double> post;
  rt::LargeVector<uint32_t> post_ranges;
  // The same kept by the build's pass, or by the product after
  // PRODUCTS_BEFORE_HOLDING formed from the terms (empty until then, or
  // where they do not fit), which only the products read: value() and
  // values() go on as the build left them. FORMED counts those products
  // (-1 once the weights were kept), KEEP_LATE marks the product that
  // keeps them, LATE_AT where the next row's go (SIZE_MAX: they did not
  // fit).
  rt::LargeVector<double> late_post;
  rt::LargeVector<uint32_t> late_ranges;
  int32_t formed = 0;
  bool keep_late = false;
  std::size_t late_at = 0;
  // late_post and late_ranges sized for every row's weights; false where
  // they exceed LATE_POSTERIOR_LIMIT.
  bool late_room();
  // Row P's weights kept: its terms TT over the vectors V0..V1-1 over
  // their sum L.
  void keep_row(std::size_t p, uint32_t v0, uint32_t v1, double L);
  // On grids of more than 16 points whose posterior weights are not held:
  // per row the vectors where its terms are not negligible (first, end),
  // over which a product forms them again; per chunk of 16 points the
  // depth up to which STACK holds the row's products.
  rt::LargeVector<uint32_t> row_ranges;
  std::vector<uint16_t> chunk_depth;
  template <class E>
  bool ranged_product(const E* entries);
  // Products that form them again on a grid of 16 points: each class's row
  // of base categories (empty: not that way), the entries' ratios to their
  // base, and the row path's products, u and weights per entry.
  std::vector<double> T0, ratio, Tst, Ust, Wst;
  std::vector<uint32_t> path;
  void slow_row(int32_t p, double* out);
  // The rows: class (empty: the group ranges), frequency, entries.
  rt::LargeVector<uint32_t> row_class;
  std::vector<int32_t> class_end;  // without row_class: class c's rows end there
  // Row P's class into C (without row_class, C walks forward through
  // class_end as P rises): 1, 0 for a row left out, -1 where no class
  // follows.
  int class_at(int32_t p, int32_t& c) const {
    if (!row_class.empty()) {
      const uint32_t rc = row_class[std::size_t(p)];
      if (rc == UINT32_MAX) return 0;
      c = int32_t(rc);
      return 1;
    }
    while (c < int32_t(class_end.size()) && p >= class_end[std::size_t(c)]) ++c;
    return c < int32_t(class_end.size()) ? 1 : -1;
  }
  rt::LargeVector<uint16_t> row_count;
  // A row as walk_rows hands it on: its number, class and frequency, its
  // entries (N from E), its class's items (NB), whether it starts its
  // class's rows (FRESH), the depth up to which its responses are those
  // of the row walked before it in its class (SHARED, 0 where FRESH), and
  // that of the row walked after it (KEEP, 0 where none follows in its
  // class): the depth of its products over its first items that a pass
  // keeps for the next row.
  template <class E>
  struct RowStep {
    int32_t p = 0, c = 0;
    double f = 0.0;
    const E* e = nullptr;
    std::size_t n = 0, nb = 0, shared = 0, keep = 0;
    bool fresh = false;
  };
  // The depth up to which the responses of the row walked after row P (of
  // class C; COL its class's columns, NB of them) are row P's: 0 where
  // none follows in its class.
  std::size_t next_shared(int32_t p, int32_t c, const int32_t* const* col, std::size_t nb) const;
  // The rows as every pass over them walks them, in order: rows of no
  // class and of frequency 0 passed over; for each other row its
  // responses by depth (its class's items in order) in depth_y and their
  // probability rows in depth_p (from PROBS; ONES where the item is
  // missing), then VISIT(step), whose false ends the walk with false.
  // With FILL (the build's first pass, row_count 0 for every row until
  // then) each row's entries are written there as its responses are read.
  template <class E, class Visit>
  bool walk_rows(const E* entries, const double* probs, E* fill, Visit&& visit);
  // What the row kernels read and write (ARGS: their argument block) over
  // this build's tables, with the points' weights W (the grid's where
  // null).
  template <class Args>
  Args row_args(const double* W = nullptr) {
    Args A;
    A.delta = delta.data();
    A.acc = acc.data();
    A.TT = tt.data();
    A.UU = uu.data();
    A.W = W != nullptr ? W : wts.data();
    A.stack = stack.data();
    A.npp = std::size_t(NPP);
    A.nv = std::size_t(NPP) / 4;
    return A;
  }
  int32_t entry_width = 1;  // bytes of an entry
  rt::LargeVector<uint8_t> entries8;
  rt::LargeVector<uint16_t> entries16;
  rt::LargeVector<uint32_t> entries32;
  std::span<const int32_t> iy;

  std::vector<const int32_t*> column;  // per block: its column of the pattern table
  std::vector<int32_t> block_K;        // per block: its categories
  std::vector<std::size_t> block_at;   // per block: where its cells' values start
  std::vector<int32_t> block_base;     // per block: its base category
  template <class E>
  bool rows_pass(const E* entries, bool product, double* F, const double* probs, const double* W,
                 E* fill);
  void slow_row_terms(const double* const* cellp, std::size_t nb, const double* W);
  void cell_sums();
  hessian_model::Setup setup() const;

  // The steps of build, in order.
  // The model's kind and grid, and the covariate columns it reads.
  bool shape(std::span<const double> X, std::span<const int32_t> IY, std::span<const double> COV,
             double F, hessian_model::Setup& S, int32_t& NCOV);
  // The classes (cls) and each row's class.
  bool sort_rows(std::span<const double> COV, int32_t NCOV, hessian_model::Setup& S,
                 std::vector<int32_t>& rclass);
  // The blocks, their cells, slot parameters and columns of IY.
  bool item_blocks(std::span<const int32_t> IY, std::vector<char>& is_slot);
  // The blocks' base categories; returns the response counts.
  std::vector<int64_t> base_categories(const std::vector<int32_t>& rclass);
  // The cells and weights that the parameters no slot carries move, with
  // their rho by central differences; the blocks' parameter lists.
  bool differenced_cells(const hessian_model::Setup& S, std::span<const double> X,
                         const std::vector<char>& is_slot, hessian_model::Differenced& d);
  // The probabilities and rho at X (prob, rho, rhow), within
  // CELL_TABLE_LIMIT.
  bool cell_tables(const hessian_model::Setup& S, std::span<const double> X,
                   const hessian_model::Points& P0, hessian_model::Differenced& d);
  // The weights and the tables a row's pass works in.
  void row_scratch(const hessian_model::Points& P0);
  // The rows' entries (sized; written by the first pass) and classes.
  bool row_entries(std::vector<int64_t>& count, std::vector<int32_t>& rclass);
  // The first pass over the rows: n, F against the walk's, the entries
  // and the posterior weights.
  bool first_pass(double F);
  // The tables of the products that form the rows' weights again on a
  // grid of 16 points (T0 empty where they do not serve).
  void stream16_tables();
  // The gradient from the sums n, checked against the walk's G.
  bool gradient_from_sums(const std::vector<double>& n_cell, const std::vector<double>& n_w,
                          std::span<const int32_t> IY, std::span<const double> G);
  // The blocks' analytic second derivatives in their slot parameters.
  bool slot_second_derivatives(const hessian_model::Setup& S, std::span<const double> X,
                               const hessian_model::Points& P0, const std::vector<double>& n_cell);
  // The subject-covariate effects that move the items through each
  // class's subject-covariate term alone, and nothing else
  // (differenced_cells). The term is linear in them: an effect's rho in a
  // block is its coefficient (term_coefficient) times the block's rho in
  // the term, and a pair's second derivative the product of theirs times
  // the block's in the term, each differenced once per block for them all.
  std::vector<char> in_term;  // per parameter
  double term_coefficient(int32_t i, const std::vector<double>& cv) const;
  // The second derivatives in the differenced parameters, by differences.
  bool differenced_second_derivatives(const hessian_model::Setup& S, std::span<const double> X,
                                      const std::vector<double>& n_cell,
                                      const std::vector<double>& n_w);
  // Class C's trait values in the points P.
  const double* theta_of(const hessian_model::Setup& S, const hessian_model::Points& P,
                         int32_t c) const;
};

}  // namespace pellam
