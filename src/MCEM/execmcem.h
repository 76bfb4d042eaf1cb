// execmcem.h: ESTIMATE=MCEM outside the core: start values from the pattern
// table, the draw settings, DSMCEM, the 'kappa' lines, the estimates mapped
// into the parameter vector and the closing chain (likelihood, standard
// errors, results page, replication summary, estimate tables).
//
// The core fits P(Y >= k) = Phi(lambda' theta - tau_k), which the logistic
// readers of the parameter vector take as logistic(1.7 lambda' theta - 1.7
// tau_k): thresholds and slopes enter X times 1.7000000476837158 (1.7 as a
// REAL constant); the kappa lines stay in the normal-ogive metric. Every
// fixed non-zero slope is presented times the same factor (its code moved
// to a fresh FXCE entry) for everything that reads the estimates: the
// likelihood, the standard errors, the page, the replication summary and
// the tables, whose -2 log L is thus that of the slopes they list (a Rasch
// model's common slope 1.700), and after the return the rotation and the
// plot and parameter files of the problem. The next call puts the model's
// codes and FXCE back before it reads them.
//
// Start values: cumulative proportions over the frequency sum n_j of the
// item's valid responses, clamped to [0.5/n_j, 1 - 0.5/n_j], their normal
// deviates as thresholds; loadings 0.5 where free, else their fixed value;
// R from RPATMX (free 0.5). R is re-estimated only without a rotation and
// when every factor correlation is free; otherwise it stays fixed.
//
// Refused before the core, with the listing line "(/' *** ERROR *** MCEM
// CANNOT ESTIMATE THIS MODEL: ',A)" (also on the window) counted in ERRCODE:
// several groups, covariates, multilevel models, a quadrature grid the
// likelihood cannot integrate (as the MML driver refuses it: its -2 log L
// and standard errors would not be finite), items of fewer than two
// categories or of a family other than dichotomous and graded, a guessing
// parameter, a fixed threshold, a free parameter in two places, another free
// slot, factor correlations partly free. EXECMCEM then returns false and X
// holds nothing.
//
// The verdict of the convergence line (SOLVER_END). The core stops when
// the mean of its last MCEM_WINDOW iterates passes the score test below,
// and returns that mean. The test uses the exact marginal likelihood of the
// normal-ogive model the core fits (ogive_score.h, on the run's grid), not
// the logistic one of the tables: every free parameter's score, over the
// root of its information (the sum over the cases of its squared score),
// must be at most MCEM_SCORE_TOLERANCE. That ratio is about the
// parameter's distance from the normal-ogive maximum in standard errors.
// The tables print the logistic likelihood, whose maximum the normal-ogive
// estimates times 1.7 miss by the difference of the links. So where the
// stop rule was met before the limit, the end point goes through the
// MML drivers' go_on_to_maximum (gmmlirt.h) with L-BFGS-B from the MCEM
// estimates: settle_convergence at X, and L-BFGS-B on to the logistic
// maximum within the iterations left; the listing then says how many
// iterations the walk took, NITER counts them, and the verdict is that of
// the last end point, as after MML. Else the reason of the stop ("ITERATION
// LIMIT REACHED" with the parameter farthest from the maximum), replaced
// only by maximum_check's faults of the data (an item answered in one
// category only, a slope that runs off), as the MML run gives them; X then
// holds the MCEM estimates.
// The kappa lines always give the MCEM estimates.
//
// IY: DATDES.NNN patterns x (IVB + 1), by columns, frequency last. X: room
// for NFRCE values. W: work space, at least NFRCE doubles (standard errors).
// FVAL (out): -2 log L of the tables in its first two values, as the MML
// driver leaves its result array.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "MCEM/ogive_score.h"

namespace pellam {

// Iterates averaged by the stop rule. A Monte Carlo EM iterate scatters
// about the fixed point by the error of its draws; their mean over ten
// iterations scatters some two to three times less.
inline constexpr int32_t MCEM_WINDOW = 10;

// Largest score over the root of its information that counts as converged:
// a tenth of a standard error from the maximum, well inside the sampling
// error. The mean of the window reaches it at the draw counts used (its
// Monte Carlo error is a few hundredths of a standard error on a thousand
// cases), where the 0.02 standard errors of the MML test are beyond them.
inline constexpr double MCEM_SCORE_TOLERANCE = 0.1;

// The free parameter whose score is largest against the root of its
// information, by the PATTERN MATRIX codes of the first IVB rows and
// RPATMX (the correlations only with ESTIMATE_R): its number and ratio; 0
// and 0 when there is no free parameter.
struct McemScoreCheck {
  int32_t worst = 0;
  double ratio = 0.0;
};
McemScoreCheck mcem_score_check(const OgiveScore& S, int32_t ESTIMATE_R);

// The MCEM settings, in storage order; the run sequencer fills the six
// counts, EXECMCEM the rest.
struct McemSettings {
  int32_t patterns = 0;
  int32_t NTOTAL = 0;
  int32_t IVB = 0;
  int32_t FACTORS = 0;
  int32_t num_dra = 0;
  int32_t indra = 0;
  int32_t max_dra = 0;
  int32_t ITENOR = 0;
  int32_t inner = 0;
  int32_t MAXCAT = 0;
  int32_t estimate_r = 0;
};
inline McemSettings MCEM_SETTINGS;

// The core's start arrays from the pattern table and the records (see
// above): cumulative proportions, category values and counts, thresholds,
// loadings, the loading index, unique variances, R; the case count (the
// frequency sum) and whether R is re-estimated.
struct McemStart {
  std::vector<double> cum, catv, ncat, tau0, lam0, lidx, psi0, r0;
  double cases = 0.0;
  int32_t estimate_r = 0;
};
McemStart mcem_start(std::span<const int32_t> IY);

// The reason MCEM cannot fit the model of the records, or "".
std::string mcem_model_check();

// True when it estimated; false after a refusal, or when the walk on to the
// logistic maximum ended at a point that is not finite (said on both).
bool EXECMCEM(std::span<const char> LABELS, std::span<const int32_t> ITEMV,
              std::span<const int32_t> IY, std::span<double> X, std::span<const double> COV,
              std::span<double> W, std::span<double> FVAL);

// Forgets the model's codes and fixed values kept by the last call.
void reset_mcem_saved();

}  // namespace pellam
