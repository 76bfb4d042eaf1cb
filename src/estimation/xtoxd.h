// xtoxd.h: XTOXD, the map from the optimizer vector X to the model
// parameter vector XD (both indexed by free-parameter number, NFRCE long).
//
// XD = X except for:
//   graded thresholds: for each graded item j (JPTYPE 4), slot s = 4 ..
//     MAXCAT+2 ascending, group g = 1..NGRP, with u the code of slot s in
//     row (g-1)*IVB + j: when u >= 1, XD(u) = p + X(u), p the model value of
//     slot s-1 (XD of its code when free, already final; else 0, 1 or FXCE);
//     the solver thus works on the first threshold and the increments;
//   latent correlations (VARFORM != 0 and NGRP = 1), D = FACTORS: with L the
//     unit lower-triangular matrix L(i,k) = X(RPATMX(i(i-1)/2+k)) (codes
//     below 1 count as 0 and are not written), XD receives the correlations
//     of L L', (L L')(i,k)/sqrt((L L')(i,i) (L L')(k,k)); diagonal codes keep
//     their copied values; outside multilevel models each correlation is
//     then multiplied by sqrt(V_i V_k), V the model values of the diagonal
//     codes (the variances; 1 unless VARIANCES frees or fixes them), so that
//     the entry is a covariance bounded by the variances, |cov| <
//     sqrt(V_i V_k), not by 1 (with unit variances nothing changes);
//   multilevel (MLFLAG >= 1): the correlations over the MLSIZE1 level-1
//     coefficients, unscaled.
// Work of FACTORS doubles on the stack (at most 30 dimensions).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/model_records.h"

namespace pellam {

void XTOXD(std::span<const double> X, std::span<double> XD);

// The graded thresholds' part of XTOXD. Every free threshold code has a
// home, the first (row, slot) that holds it; a row's maximal runs of free
// slots at home lie between neighbours that are fixed, held by other
// slots (an equality with another item's threshold), or absent (the
// row's ends). A run is mapped so that its thresholds rise at least LOW
// apart and stay at least LOW from its neighbours, whatever the optimizer
// vector within its bounds (each threshold b_s = -B_s rises with s):
//   no neighbour below: its first threshold is its own entry (DIRECT) and
//     the others the one before plus their entry, at least LOW (ABOVE_LOW),
//     unless a neighbour is above: then from the top down, each the one
//     after minus its entry, at least LOW (BELOW_HIGH);
//   a neighbour below only: each the one before plus its entry (ABOVE_LOW);
//   neighbours on both sides: each the one before plus LOW plus its entry
//     t in [0, 1] times the room left, hi - lo - LOW (after + 2), after the
//     run's thresholds above it (BETWEEN).
// The steps are ordered so that a neighbour held elsewhere comes first.
struct ThresholdStep {
  enum Kind : int32_t { DIRECT, ABOVE_LOW, BELOW_HIGH, BETWEEN };
  int32_t v = 0;     // the free code
  Kind kind = DIRECT;
  int32_t lo = 0;    // the code of the neighbour below (has_lo)
  int32_t hi = 0;    // the code of the neighbour above (has_hi)
  bool has_lo = false, has_hi = false;
  int32_t after = 0;  // BETWEEN: the run's free thresholds above v
  int32_t row = 0, slot = 0;
};
struct ThresholdPlan {
  std::vector<ThresholdStep> steps;
  std::vector<int32_t> key;  // the layout the plan was made for
};
// The plan of the present layout (PATTERN_MATRIX, the item table, NFRCE),
// made again when the layout changed.
const ThresholdPlan& threshold_plan();
inline constexpr double THRESHOLD_GAP = GRADED_THRESHOLD_GAP;
// A step's bounds on its optimizer entry, in the solver's kinds (1 lower,
// 2 both).
void threshold_bounds(const ThresholdStep& S, double& L, double& U, int32_t& NBD);
// The model value XD(v) of step S from its entry OPT(v) and the model
// values of its neighbours in XD.
double threshold_value(const ThresholdStep& S, double OPT, std::span<const double> XD);
// The entry of step S whose model value is XD(v), within the step's bounds
// (a threshold outside the room its neighbours leave moves into it:
// XD(v) becomes the value of the entry).
double threshold_entry(const ThresholdStep& S, std::span<double> XD);
// The same entry, XD left as it is.
double threshold_entry_at(const ThresholdStep& S, std::span<const double> XD);
// The reverse of step S alone on the derivatives of its row's slots (RAW[s]
// the model derivative by slot s; SLOTMAP[s - 1] above 0 for a slot whose
// entry is estimated with it): RAW[S.slot] becomes the derivative by its
// entry OPT, its estimated neighbours' slots taking their share.
void threshold_slot_gradient(const ThresholdStep& S, double OPT, std::span<const double> XD,
                             std::span<double> RAW, std::span<const int32_t> SLOTMAP);
// The start entry of step S: 0.2 apart (START), thresholds between two
// neighbours evenly spread between them.
double threshold_start(const ThresholdStep& S, double START);
// The optimizer entries of the model vector X (its thresholds moved into
// their ranges, X updated) for every step, into OPT.
void thresholds_to_optimizer(std::span<double> X, std::span<double> OPT);
// The reverse of the map: ADJ holds the model gradient on entry; each
// step's entry becomes the derivative by its optimizer entry (OPT, the
// model vector XD), its neighbours' entries taking their share.
void thresholds_gradient(std::span<const double> OPT, std::span<const double> XD,
                         std::span<double> ADJ);

// The inverse of XTOXD's latent correlations of D dimensions (one group,
// not multilevel): OPT(u) for the free codes u below RPATMX's diagonal,
// the entries of the unit lower-triangular L (a fixed code's entry 0, as
// XTOXD counts it) whose L L' has at every free code the correlation of
// the model vector X there (its covariance over sqrt(V_i V_k), V the model
// values of the diagonal codes). Row by row, the free entries of row i
// over the row's length solve a unit lower-triangular system on the rows
// before it. True when OPT was written; false, OPT untouched, where a
// variance is not positive or no such L exists (a row's entries would
// need a length of 1 or more: with every correlation free, the matrix is
// not positive definite).
bool latent_factor(std::span<const double> X, int32_t D, std::span<double> OPT);

// The largest start of a latent correlation, and the range of a latent
// variance's start. Near a correlation of +-1 the grid's correlated
// weights all but stop changing with it, and a variance far above the
// trait's scale makes every item a step on the grid: either way the
// likelihood is all but flat there, and an estimator started there stays
// (on examples/example.dat, two traits, r = 0.995 or 0.999 ended 1.66 of
// -2 log L above the maximum, a variance of 1E6 2214 above it; from 0.95
// and 30 every estimator reaches the maximum). Starts beyond these move to
// them.
inline constexpr double START_CORRELATION = 0.9;
inline constexpr double START_VARIANCE_LOW = 0.1;
inline constexpr double START_VARIANCE_HIGH = 10.0;

// The largest starts of an item's slopes (and nominal slopes) and of its
// intercepts (thresholds, a rating-scale item's location) in size. A slope
// far beyond the grid's spacing makes the item a step on the grid, where
// the likelihood no longer changes with its slope (on examples/example.dat
// a slope start of 100 to 1E38 stayed, 879 of -2 log L above the
// maximum), and an intercept beyond some hundreds gives one of the item's
// answers a probability of 0 at every node (no likelihood at the start).
// From within these every estimator moves.
inline constexpr double START_SLOPE = 10.0;
inline constexpr double START_INTERCEPT = 30.0;

// The statements' starts (CONSTRAINTS) of the free item parameters in X
// (the model vector, the free codes' values) moved into +-START_SLOPE and
// +-START_INTERCEPT, each moved start noted once in a run
// (note_moved_item_start).
void item_starts(std::span<double> X);

// A latent variance's start V moved into [START_VARIANCE_LOW,
// START_VARIANCE_HIGH] (NaN stays).
double latent_variance_start(double V);

// The note that the start WRITTEN of the latent variance of dimension I
// (K 0) or of the covariance of dimensions K and I (K < I) moved to MOVED
// before the estimation, on the listing and the window:
//    *** NOTE *** THE START OF F1,F2 (0.999) IS MOVED TO 0.900: ...
// once in a run for each element, however many estimators start from it.
// LETTER 'U' names the random parts of a multilevel model (dimension I is
// U<I-1>).
void note_moved_start(int32_t I, int32_t K, double WRITTEN, double MOVED, char LETTER = 'F');

// The elements whose moved start has been noted (I * 100 + K), kept
// between the estimations of a run.
struct MovedStartNotes {
  std::vector<int32_t> noted;
};
inline MovedStartNotes MOVED_START_NOTES;
void reset_moved_start_notes();

// The start of the latent covariances that VARIANCES frees (one group, D of
// 2 or more dimensions, not multilevel): each free code u below RPATMX's
// diagonal takes its statement's start value FRCE(u) (0.5 unless written)
// in the model vector X, a correlation beyond +-START_CORRELATION (but
// below 1 in size) moved to it (note_moved_start, when the moved starts
// are taken), and its factor entry in the optimizer
// vector OPT (latent_factor), the variances at their values in X. Where these
// covariances and variances make no covariance matrix (latent_factor
// false: with the default starts of free variances and covariances, 0.5
// each, a correlation of 1), X and OPT keep the estimator's own start.
void latent_start(std::span<double> X, std::span<double> OPT);

// The starts that a VARIANCES section gives the random parts of a
// multilevel model (their elements' values in PARVAL.FRCE), in the model
// vector X and the optimizer vector OPT: the statement's value is the
// variance of the part, whose scale (SD) the model holds, so the scale
// starts at the square root of the variance moved into [START_VARIANCE_LOW,
// START_VARIANCE_HIGH]; a covariance is the parts' correlation (XTOXD),
// moved into +-START_CORRELATION, with its factor entry in OPT (where the
// correlations make no correlation matrix they keep the estimator's own
// start). Each moved start is noted once (note_moved_start, named U0, U1,
// ...).
void multilevel_start(std::span<double> X, std::span<double> OPT);

}  // namespace pellam
