// model_records.h: the program-wide records of the IRT model subsystem: the
// PATTERN MATRIX with the latent correlation codes, the item category table,
// the parameter maps, the latent correlation matrix and the one-dimensional
// fast-path tables.
//
// Each record exists once, as one global object under its name. PATARG and
// the category coding fill the PATTERN MATRIX and the item category table,
// the MML driver fills PARMAP, the likelihood routines fill CORCOM and PRBONE;
// the response functions (pfunc.h and its relatives) read them as they stand
// at the call. reset_model_records() restores the program-start values.
//
// Conventions as in option_blocks.h: catalogue index i (1-based) lives at
// [i-1]; two-dimensional tables are stored by columns, element (i, j) with
// leading dimension LD at [(j-1)*LD + (i-1)].
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace pellam {

// The code rule of every parameter code (PATTERN MATRIX, RPATMX, the item
// category table's effect codes, SCCODE, GCEFF, MEANCD, SDCD, ...):
//   n > 0   free parameter n, entry renumber(n) of the parameter vector
//   0       fixed at 0.0
//   -1      fixed at 1.0
//   n < -1  fixed at PARVAL.FXCE(-n-1)

// PATTERN MATRIX: parameter codes per item row and slot, and the codes of the
// latent covariance matrix.
//
// Item row r = (g-1)*IVB + j holds item j of group g; rows 500 and up belong
// to the multilevel model. With M = RUNOPT.MAXCAT and D = FACINF.FACTORS the
// slots of an item row are: 1 c (lower asymptote), 2 b_0 (never free),
// k+2 the intercept b_k (k = 1..M), M+2+d the slope a_d (d = 1..D),
// M+D+3+k the nominal category slope s_k (k = 0..M; slot M+D+4 doubles as a
// rating-scale item's location).
struct PatternMatrixRecord {
  static constexpr int32_t ROWS = 600;  // item rows
  static constexpr int32_t SLOTS = 30;  // slots per row
  // (600 rows, 30 slots) stored slot by slot: (r, s) at [(s-1)*600 + r-1].
  std::array<int32_t, ROWS * SLOTS> IPATMX{};
  // Latent covariance codes (or, multilevel, of the level-2 random effects),
  // packed lower triangle by rows: (i, k), i >= k, at i(i-1)/2 + k.
  std::array<int32_t, 468> RPATMX{};

  // Element (r, s) of IPATMX, 1-based.
  int32_t& at(int32_t r, int32_t s) {
    return IPATMX[std::size_t(s - 1) * ROWS + std::size_t(r - 1)];
  }
  int32_t at(int32_t r, int32_t s) const {
    return IPATMX[std::size_t(s - 1) * ROWS + std::size_t(r - 1)];
  }
};

// Item category table: 200 items by 12 columns. Column 1 JITEMC (number of
// categories K), column 2 JPTYPE (model code: 1 dichotomous, 2 partial credit,
// 3 rating scale, 4 graded response, 5 nominal, 6 Mokken, 7 continuous,
// 11..14 the dichotomous parameter-type variants), columns 3..12 the codes of
// the item-covariate effects (item covariate n in column 2 + n).
struct ItemCategoryTable {
  static constexpr int32_t ITEMS = 200;
  std::array<int32_t, ITEMS> JITEMC{};  // categories of item j at [j-1]
  std::array<int32_t, ITEMS> JPTYPE{};  // model code of item j at [j-1]
  // Item-covariate effect codes, (200 items, 10 covariates) by columns:
  // (j, n) at [(n-1)*200 + j-1].
  std::array<int32_t, ITEMS * 10> effect_codes{};
  // The traits a rating-scale item's predictor takes, bit d-1 for trait d:
  // those its factor lists name (the item has no slope: 1 on each of them,
  // 0 on the others). PATARG sets it; 0 stands for every trait.
  std::array<uint32_t, ITEMS> rating_traits{};

  // Element (j, col) of the table, col = 1..12, 1-based.
  int32_t& at(int32_t j, int32_t col) {
    if (col == 1) return JITEMC[std::size_t(j - 1)];
    if (col == 2) return JPTYPE[std::size_t(j - 1)];
    return effect_codes[std::size_t(col - 3) * ITEMS + std::size_t(j - 1)];
  }
  int32_t at(int32_t j, int32_t col) const {
    return const_cast<ItemCategoryTable*>(this)->at(j, col);
  }
};

// True for a model code whose intercept slots hold the threshold b of the
// logit a*theta - b (dichotomous items, their parameter-type variants and
// graded items): the listing, the statements and the files show the
// intercept B = -b of a*theta + B. Partial credit, rating scale and nominal
// items hold their intercepts as shown.
inline bool holds_thresholds(int32_t JPTYPE) { return JPTYPE >= 10 || JPTYPE == 4 || JPTYPE == 1; }

// The least distance of two neighbouring thresholds of a graded item (the
// single-precision 0.01 widened), which every estimator keeps.
inline constexpr double GRADED_THRESHOLD_GAP = double(0.01f);

// PARMAP: the item-use flags and the parameter maps. The MML driver sets every
// item row in use and both maps to the identity (entry n = n, n = 1..NFRCE)
// before estimation. The tables have one entry per item row (600) and per
// free parameter (600, the room of FRCE).
struct Parmap {
  static constexpr int32_t ROWS = 600;
  static constexpr int32_t PARAMS = 600;
  // Item-use flag of item row r at [r-1]: 1 when the row enters the likelihood.
  std::array<int32_t, ROWS> IUSE{};
  // Free-parameter renumbering table: free parameter n is entry renumber[n-1]
  // (1-based) of the parameter vector; equal entries express equality. It
  // starts as the identity, so codes reach the vector before the driver runs.
  std::array<int32_t, PARAMS> renumber = [] {
    std::array<int32_t, PARAMS> t{};
    for (int32_t n = 1; n <= PARAMS; ++n) t[std::size_t(n - 1)] = n;
    return t;
  }();
  // The second parameter map, entry n at [n-1].
  std::array<int32_t, PARAMS> second_map = [] {
    std::array<int32_t, PARAMS> t{};
    for (int32_t n = 1; n <= PARAMS; ++n) t[std::size_t(n - 1)] = n;
    return t;
  }();
};

// CORCOM: the latent correlation matrix, its inverse and determinant, left by
// the correlated likelihood, gradient and EM routines (through DPINV) for the
// densities of the correlated grid.
struct Corcom {
  std::array<double, 100>
      CORRM{};  // packed lower triangle by rows: (i, j), i >= j, at i(i-1)/2 + j
  std::array<double, 100> inverse{};  // inverse of CORRM, same packing
  double determinant = 0.0;           // determinant of CORRM
  int32_t IER = 0;  // status of the last inversion: 0 inverse usable (latent_weights.h)
};

// PRBONE: the one-dimensional fast-path tables of category probabilities and
// their derivatives by item, 1-based category number and grid node. The
// tables are empty (all dimensions 0) at program start: a routine that
// fills them first sizes them for its run with size_prbone_for_run()
// (likelihood/girtfcn.h), which grows them to the run's items, categories,
// nodes and slots (never beyond what some run of the program asked for), so
// no fill writes past their end, and a run that never takes the fast path
// pays nothing for them. The second-derivative table is empty until a
// routine sizes it.
struct Prbone {
  int32_t items = 0;  // leading dimension: item rows
  int32_t cats = 0;   // categories (category number k = category k-1)
  int32_t nodes = 0;  // grid nodes
  int32_t slots = 0;  // parameter slots
  // P1(j, k, q) at [((q-1)*cats + k-1)*items + j-1].
  std::vector<double> P1;
  // DP1(j, s, k, q) at [(((q-1)*cats + k-1)*slots + s-1)*items + j-1].
  std::vector<double> DP1;
  // D2P1(j, s, s2, k, q) at [((((q-1)*cats + k-1)*slots + s2-1)*slots + s-1)*items + j-1].
  std::vector<double> second_derivatives;

  double& p1(int32_t j, int32_t k, int32_t q) {
    return P1[(std::size_t(q - 1) * cats + std::size_t(k - 1)) * items + std::size_t(j - 1)];
  }
  double& dp1(int32_t j, int32_t s, int32_t k, int32_t q) {
    return DP1[((std::size_t(q - 1) * cats + std::size_t(k - 1)) * slots + std::size_t(s - 1)) *
                   items +
               std::size_t(j - 1)];
  }
  double& d2p1(int32_t j, int32_t s, int32_t s2, int32_t k, int32_t q) {
    return second_derivatives
        [(((std::size_t(q - 1) * cats + std::size_t(k - 1)) * slots + std::size_t(s2 - 1)) * slots +
          std::size_t(s - 1)) *
             items +
         std::size_t(j - 1)];
  }
};

// SOLVER_END: how the last MML estimation's solver stopped, set by each
// estimation driver before the estimate report reads it. converged is 1 only
// when the method's own stop rule was met; reason is the solver's own word
// for any other stop (an abnormal line search, too many step halvings, an
// error code, a value that is not finite), written under the convergence
// line. no_descent is 1 when the only complaint was a line search or global
// step that found no lower point: the end point's own test
// (estimation/end_point/verdict.h) may then still find a maximum there. note is
// that test's remark on a point it accepts although a gradient entry is
// above its tolerance, written under the convergence line.
struct SolverEnd {
  int32_t converged = 1;
  std::string reason;
  int32_t no_descent = 0;
  std::string note;
};

// GIVEN_STARTS: the start values that CONSTRAINTS statements give free
// parameters (a value before "*"), as the parameter layout numbers them:
// each free code with the start it would have had without the statement
// (the STATISTICS section's, or the value the slot held), and the
// statements' texts. The MML driver compares the end point from these
// starts with the one from the defaults (gmmlirt.cpp). Filled by the
// constraints' layout, emptied by reset_model_records().
struct GivenStarts {
  std::vector<std::pair<int32_t, double>> defaults;
  std::vector<std::string> statements;
};

inline PatternMatrixRecord PATTERN_MATRIX;
inline ItemCategoryTable ITEM_CATEGORY_TABLE;
inline Parmap PARMAP;
inline Corcom CORCOM;
inline Prbone PRBONE;
inline SolverEnd SOLVER_END;
inline GivenStarts GIVEN_STARTS;

// Sizes PRBONE for ITEMS item rows, CATS categories, NODES grid nodes and
// SLOTS slots (each at least 1); with SECOND true the second-derivative table
// too, else it is emptied. All contents are set to 0.
void size_prbone(int32_t ITEMS, int32_t CATS, int32_t NODES, int32_t SLOTS, bool SECOND);

// Restores every record of this file to its program-start value; PRBONE's
// tables are emptied but keep their storage for the next sizing.
void reset_model_records();

}  // namespace pellam
