// gmmlirt.h: GMMLIRT, the MML estimation driver, with its model checks.
//
// GMMLIRT(LABELS, INDX, IY, X, WORK, IC, FVAL, COV) estimates the model of
// the PATTERN MATRIX over the NPAT = DATDES.NNN response patterns of IY
// (NPAT x (IVB+1) by columns) and runs the closing sequence. It returns
// true when X holds estimates; false when the estimation was refused or
// failed, after its reason went to the window and the listing: then no
// estimate table, score, item fit or report follows, X and FVAL are as the
// refusal left them, and the caller must not read X.
//   1. GIRTMCHECK; on failure "General MML Model Check Failed! Exit!" on the
//      window and the listing, the pause prompt, and false with X and FVAL
//      untouched; else "General MML Model Check Passed!".
//   2. PARMAP: item rows 1..NGRP*IVB in use, both parameter maps the identity.
//   3. Diagnosis level exactly 1: the listing gets "('<GMMLIRT>')" and
//      patterns 1..10 and NPAT-10..NPAT (those that exist) as
//      "('IY ',I6,30I3)" (one group) or, with the pattern's group number
//      after the frequency, "('IY G',I6,30I3)".
//   4. NEWTON 1: "General Optimizer Method Check Passed!", LBFGSB (lbfgsb.h).
//      NEWTON 2: GEMCHECK (em.h); on failure "General EM Method Check
//      Failed! Exit!" (window and listing), the pause prompt and false; else
//      "General EM Method Check Passed!", the EM variant (run_em), and with
//      diagnosis level 2 and up "(' em log likelihood=',F14.4)" with
//      FVAL(2); a variant that refuses the model gives false.
//      NEWTON 3: UNCMIN (uncmin_branch.h) with its own standard errors and
//      closing steps (LDINDEX, Q3PAIR, IRTSIM, PTPOLY); a work-space
//      shortfall writes the memory message and gives false.
//      NEWTON 7: IRT_PSQP (irt_psqp.h).
//      Any other value estimates nothing: "Estimation method NEWTON = n is
//      not available!" and "General Optimizer Method Check Failed! Exit!"
//      on both, the pause prompt and false.
//      After a method, a -2 log L or an estimate that is not finite gives
//      "The estimation diverged: the likelihood or an estimate is not
//      finite!" on both and false; else settle_convergence
//      (end_point/verdict.h) tests the end point, so that the estimate report
//      says CONVERGED only at a maximum.
//   5. After an estimation: the standard errors in WORK(1..NFRCE) (DONLP2SE
//      when ROTATION is 0 and ARBADF is 1, with the parameters at a bound
//      of their range held there, free_directions of end_point/bounds.h;
//      else zeros); with LDMETH >= 1
//      LDINDEX and Q3PAIR; IRTSIM (the replication's SUMMARY.DAT line);
//      PTPOLY with method 1 and NITER.
//   6. Scoring method (RUNOPT.LTRAIT) 1..3: the scorer (the EAP scorer may
//      replace item parameters in X and item labels in LABELS with those of
//      the MODEL keyword PF's parameter file), the four item fits
//      into five NGRP x IVB tables of WORK from WORK(1), and the item-fit
//      table on the listing: DFS(j) = 10 minus the free codes in slots
//      1..MAXCAT+3 of row j, the interval df shown beside Q1, Bock and
//      McKinley-Mills; DF the summed-score df of item j in group g
//      (summed_score_df: its score classes times categories less one,
//      minus its free parameters), and the P-VALUEs of S-X² and S-G² on DF
//      degrees of freedom (SA01AD); a DF below 1 gives a dash for both and
//      the note "P-VALUE -: DF BELOW 1, ..." under the table; a statistic
//      that is not a finite number a dash for it and its p-value and the
//      note "-: NOT A FINITE NUMBER: ...". Each number cell keeps its
//      column (score_cell, pscore_output.h).
//   7. IRTHTMLREPORT (output/irthtmlreport.h) with F = FVAL(1), always
//      after a passed check.
//   8. Diagnosis level 2 and up: "(//' MML Elapsed time = ',F15.2,
//      ' seconds ')" with the processor time of the call.
// X: room for NFRCE values; WORK: room for NFRCE values and, with a scoring
// method, 5*NGRP*IVB values (a shorter one fails the model check).
// FVAL(1) = min F, FVAL(2) = 2 FVAL(1).
//
// GIRTMCHECK() tests, reporting the first failure as one line on the window
// and the listing and returning 1 (else 0):
//   NPAT >= 1             "The number of subjects hasn't be definied!"
//   IVB >= 1              "The number of items hasn't be definied!"
//   MAXCAT >= 2           "Item biggest categories number hasn't be definied!"
//   several groups with a VARIANCES section (VARFORM != 0)
//                         "The VARIANCES section (a free variance or correlation
//                         of the traits) is not available with several groups:
//                         group 1's traits are standard normal, the later
//                         groups' means and SDs are estimated!"
//   a Ramsay-curve density (BSP != 0) with several groups
//                         "Ramsy Curve Method doesn't support correlation matrix now!"
//   a Ramsay-curve density with several dimensions
//                         "Ramsay Curve Method supports one latent dimension only!"
//   a correlated or Ramsay-curve model with covariates
//                         "Correlated or Ramsay Curve Model doesn't support covariates!"
//   table limits: NGRP*IVB item rows above 600, NFRCE above 600, regular
//   slots 2*MAXCAT+FACTORS+3 above 30, or a grid NQUAD^FACTORS whose points
//   or probability-derivative table exceed the limits of prob_arrays.h
//                         (each with a line naming the counts)
//   a method that does not reach the model: a multilevel model other than by
//   L-BFGS-B (NEWTON 1)
//                         "Multilevel models are estimated by L-BFGS-B (NEWTON 1) only!"
//   a Ramsay-curve density other than by L-BFGS-B or EM (NEWTON 1 or 2)
//                         "Ramsay Curve densities are estimated by L-BFGS-B or EM
//                         (NEWTON 1 or 2) only!"
//   Ramsay-curve settings that cannot be used (rcurve_settings_check: its
//                         listing line, no window line).
// GOPTCHECK() is always 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

bool GMMLIRT(std::span<char> LABELS, std::span<const int32_t> INDX, std::span<int32_t> IY,
             std::span<double> X, std::span<double> WORK, std::span<const int32_t> IC,
             std::span<double> FVAL, std::span<double> COV);

// The end point from the default starts, where the statements move a
// start from its default (a CONSTRAINTS start with a STATISTICS section,
// a VARIANCES start other than 0.5), against X, the end point from the
// starts given (FVAL its F and -2 log L): first a few iterations of
// L-BFGS-B from the defaults, which mostly tell that they lead down to X
// or stay above it (then run false: the cost of a few iterations); else
// the same estimator from the starts without those, START the X the
// estimations were given (L-BFGS-B for the unconstrained minimiser, whose
// closing steps write to the listing), and its end-point test, nothing
// written (the window says it runs, no more), the run's SOLVER_END and
// END_POINT_WALK kept. run false where no start moves (nothing
// estimated: the cost falls only on runs with such starts), where the
// few iterations tell, or where the estimation failed; F2 its -2 log L,
// statements the starts that moved, as written.
struct DefaultStartEnd {
  bool run = false;
  double F2 = 0.0;
  std::string statements;
};
DefaultStartEnd end_from_default_starts(std::span<const double> START, std::span<const double> X,
                                        std::span<const double> FVAL, std::span<const int32_t> IY,
                                        std::span<const double> COV);
// Where FROM_DEFAULT reached a -2 log L more than PROBE_TOLERANCE below
// FVAL[1] (the end point from the starts given), the verdict is "MAY NOT"
// with the reason naming both -2 log L and the starts: the starts led to
// a worse maximum, or a point that is none, while a better one lies
// elsewhere. The point from the given starts stays.
void judge_against_default(const DefaultStartEnd& FROM_DEFAULT, std::span<const double> FVAL);

// A model of one trait and one group with subject covariates (the slopes
// a_j + gamma x) has maxima reflected in each gamma: the cases of the
// covariate's largest value c may read the trait the other way, their
// slopes of the other sign. From the end point X with gamma moved to
// -gamma - 2 a / c (a the mean of the free slopes) a few iterations of
// L-BFGS-B look where it leads; where they show neither the way down to X
// nor a point that stays above it, the estimator goes on
// (go_on_to_maximum, within the iterations left; L-BFGS-B for the
// unconstrained minimiser), and where
// that end point lies more than PROBE_TOLERANCE lower in -2 log L it is
// taken with a note naming both (the unconstrained minimiser, whose
// standard errors are those of its own end point, keeps its point and
// ends "MAY NOT" with that reason). The window shows one line for that
// estimation and, where its end point is kept, an iteration line with its
// -2 log L. A few iterations more for each subject covariate (three, and
// up to twelve more where the first three cannot tell), one estimation
// more where they cannot tell; nothing for other models.
void reflected_covariate_maxima(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                                std::span<const int32_t> IY, std::span<const double> COV);

// One trait fitted to the items of two factors has a maximum for each
// factor the trait may take, and an estimation from any one start may reach
// the lesser (other_factor.h). At a CONVERGED end point X of a one-group,
// one-trait model without covariates or VARIANCES, whose items have two or
// more slopes of their own, where the residual correlations of
// the items have a factor (residual_factor: its eigenvalue above 0.3 and
// three times their noise), the estimation goes on from the trait moved
// onto that factor (other_factor_start): an L-BFGS-B look, cut short where
// it comes back into the end point's neighbourhood or reaches a maximum no
// lower; else the run's estimator (L-BFGS-B for the unconstrained
// minimiser) goes on from the look's end (go_on_to_maximum, within the
// iterations left). Where that end point lies more than PROBE_TOLERANCE
// lower in -2 log L, the run keeps it with a note naming both (the
// unconstrained minimiser keeps its own point and says MAY NOT with that
// reason). Nothing is run for a model whose items hold one factor.
void other_factor_maxima(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                         std::span<const int32_t> IY, std::span<const double> COV);

// An item whose free slope makes a step on the grid at the end point X
// (gentle_item_starts, probes.h) may hide a better maximum where the other
// items would follow it: from X with that item made gentle, the others
// re-fitted about it held there (L-BFGS-B), the estimator (L-BFGS-B for
// the unconstrained minimiser) goes on to its maximum (go_on_to_maximum,
// within the iterations the first estimation left). Where that maximum
// lies more than PROBE_TOLERANCE lower, the run keeps it and its verdict,
// with a note naming the item (the unconstrained minimiser, whose
// standard errors are its own end point's, keeps that point and says MAY
// NOT naming the better one, where that one is CONVERGED). Where the held
// re-fit stays far above the end point (from its fifth iteration on, the
// gap more than twenty times the fall of its last three), the slope is
// the data's own and nothing more is run for that item. At most
// GENTLE_STARTS items (probes.h), the steepest first; nothing is run where
// no item is so steep.
void steep_item_maxima(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                       std::span<const int32_t> IY, std::span<const double> COV);

// The end point's test (settle_convergence, end_point/verdict.h) at X, and where
// it fails in a way that going on can mend (a lower point found nearby, a
// gradient entry above the tolerance, a parameter at a bound, a saddle),
// METHOD (TECOPT.NEWTON's codes: 1 L-BFGS-B, 2 EM, else SQP) goes on, as a
// new start within ITER: from the lower point the probes found; else from
// its end point (or the probes' point lower by less than the tolerance):
// EM, whose stop rule judges the change of one cycle only, with a stop rule
// ten times stricter each round, L-BFGS-B, whose own test passed there,
// with a tenth of its gradient bound (GRADIENT_SHARE, lbfgsb.h);
// FROM_END_POINT (an end point another estimator reached, MCEM's) also lets
// SQP's first round go on from X, and L-BFGS-B's first round keeps its
// bound. With a Ramsay curve the test and every new start take the item
// parameters on the curve's own scale (rcurve_unstandardise, rcurve.h), and
// the last end point is re-expressed for the curve's mean and SD again.
// Before each test, an end point that lies within 0.001 of a bound but not
// on it goes onto it where the likelihood is no lower there (snap_to_bounds,
// end_point/bounds.h; not with a Ramsay curve), FVAL following. At
// most GO_ON_ROUNDS rounds (go_on_from_end_point, end_point/verdict.h); NITER
// counts the iterations of every round; FVAL and SOLVER_END are those of
// the last end point, whose verdict the run takes. EM whose end points
// failed with a Ramsay curve's reason, or on one dimension whose last end
// point failed with a slope that runs off, starts a second time from its
// start values (the curve held at the one nearest the normal until its
// stop test passes, HOLD_CURVE, em_m.h; or its first E-step at the start
// values instead of the cases' ranks, RANKS_FIRST, em1.h), its end point
// tested and gone on from as the first's within ITER less one, and the
// better end point is kept: a converged one, else the lower -2 log L.
// False when a new end point is not finite (said on both).
bool go_on_to_maximum(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
                      std::span<const int32_t> IY, std::span<const double> COV, int32_t METHOD,
                      bool FROM_END_POINT = false);

int32_t GIRTMCHECK();
int32_t GOPTCHECK();

}  // namespace pellam
