// patarg.h: construction of the PATTERN MATRIX, the system's parameter
// layout.
//
// PATARG turns the model that the MODEL, VARIANCES, CONSTRAINTS and
// SIMULATION parsers left behind into the parameter codes of every slot of
// every item row of every group (code rule in model_records.h), numbers the
// free parameters (PARVAL.NFRCE), writes start values (PARVAL.FRCE) and
// fixed values (PARVAL.FXCE), and sets the codes of the groups' latent means
// and SDs (GRPCOM.MEANCD, SDCD), of the latent correlations (RPATMX), of the
// covariate effects (item category table columns 3.., COVCOM.SCCODE, GCEFF),
// of the multilevel model (rows 500.., D1CODE) and of the Ramsay-curve
// spline coefficients (MLRCOM.IKNOTS). It applies the constraints of the
// constraint store and writes the model information and the pattern matrix
// to the listing.
//
// Covariate variables standing among the items are moved behind them: IVB
// drops to the number of real items and INDX, JITEMC and JPTYPE are
// rearranged to match. In a multilevel run NCLUST := NGRP and NGRP := 1.
//
// Rating-scale items share their thresholds b_1..b_(K-1), and each has its
// location; the last threshold b_(K-1) is fixed at 0 (code 0), so that the
// steps between the thresholds sum to 0 and the model is identified (the
// locations plus c with threshold k minus k c give the same probabilities).
//
// Free numbers, in order: lower asymptotes; intercepts item by item; slopes
// (a common 1PL slope at its first use); nominal slopes and rating-scale
// locations; latent correlations; the copies of groups 2..NGRP; item-,
// subject- and group-covariate effects; multilevel parameters; then (after
// the constraints) the means and SDs of groups 2..NGRP; spline coefficients
// last. With constraints every family of codes is renumbered in one pass so
// that the numbers run 1..NFRCE without gaps or collisions, and start values
// follow their parameters.
//
// Arguments (N = IVB on entry, M = MAXCAT, D = FACTORS):
//   BETA1   classical intercept start values, (N, M) by columns, column k
//           for slot k + 1; read only when STATPRES = 1
//   SSTART  classical nominal-slope start values, (N, M), column k for slot
//           M + D + 2 + k; read only when STATPRES = 1 (a nominal item whose
//           values are all 0 starts its slopes at 1.0, as without them)
//   ASTART  classical slope start values, one per item; STATPRES = 1 only
//   WORK    scratch (not needed; kept for the caller's layout)
//   INDX    item variable numbers (N), rearranged
//   LABELS  the label store: 32 characters per variable, variable v from
//           (v-1)*32; items are named by the first 8 characters
//   CONSTR  the constraint store (input/subcon.h)
//   CONSTS  the constraint constants, one per constraint number
//   LISTED  false: the layout is built without its listing (the model
//           information, constraints and pattern matrix), as for a latent
//           class analysis, whose own model is not this layout; errors are
//           listed all the same
//
// Failures: a model that does not fit the tables (600 item rows, fewer than
// 500 in a multilevel run, 30 slots, 200 items, 600 free parameters, 600
// fixed values, 300 groups, 10 covariates of each kind and 10 levels, 50
// spline coefficients, 30 groups and 600 gathered codes when constraints
// are applied, 400 constraints), or a constraint whose variable is not an
// item or whose group, item slot or index lies outside the model: a listing
// error, RUNOPT.ERRCODE + 1, and PATARG returns at once with the records
// partly built; the caller ends the run. Rating-scale items with different
// numbers of categories: " RSM HAS DIFFERENT NUMBER OF CATEGORIES" and a
// line naming the first two such items with their counts (listing and
// window), ERRCODE + 1, and PATARG returns. A single rating-scale item has no other to share
// its thresholds with: "*** ERROR *** A RATING SCALE MODEL NEEDS AT LEAST
// TWO ITEMS: THE RS ITEMS SHARE THEIR THRESHOLDS" on the listing and the
// window, ERRCODE + 1, and PATARG returns.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void PATARG(std::span<const double> BETA1, std::span<const double> SSTART,
            std::span<const double> ASTART, std::span<double> WORK, std::span<int32_t> INDX,
            std::span<const char> LABELS, std::span<const int32_t> CONSTR,
            std::span<const float> CONSTS, bool LISTED = true);

}  // namespace pellam
