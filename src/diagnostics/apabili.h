// apabili.h: expected a posteriori (EAP) person scores of an MML run.
//
// APABILI(X, TH, SE, IC, INDX, LABELS, MODE): every response pattern p of
// group g (NPATG ranges, the pattern table read back with READIY) gets
//   TH(p, k) = sum_K theta_Kk L_K W_K / sum_K L_K W_K,
//   SE(p, k) = sqrt(sum_K (theta_Kk - TH(p, k))^2 L_K W_K / sum_K L_K W_K),
//   TH(p, D+1) = frequency / NTOTAL   (column D+2 is not written)
// over the NQUAD^D points K of the grid (last trait fastest), the nodes
// moved to the group's latent mean and SD (theta = QNODE sd + mean, sd
// times the trait's own SD where correlated traits have variances of their
// own, TraitScales; QNODE itself is left as it is), L_K = product over the answered items of the
// group's rows of PFUNCAB (through prob_guard; summed again from their
// logarithms where every L_K W_K underflows),
// W_K = product of the QWGT of the point's nodes, times the correlated
// normal's factor MNDF where the traits are correlated (correlated_traits,
// latent_weights.h): the prior is the latent density the likelihood takes,
// N(mu, S R S) with R the traits' correlation matrix and S their SDs, a
// matrix that is not positive definite leaving no scores
// (no_density_scores). A Ramsay-curve density
// (BSP 2 or 3, one trait) replaces the weights by the standardised curve
// (RCURVE, RCNORM) times QWGT(i) 2.5066282749176025 / exp(-QNODE(i)^2/2);
// another BSP keeps the normal weights after RCURVE's message.
// First the MODEL keyword PF's parameter file, when one is named, takes its
// place in X (take_given_parameters), in either MODE. MODE 1 stops after
// the integration (estimates only: no output stage, no hand-off file). Any
// other MODE runs MSFIT and the output stage
// of pscore_output.h with the label "EAP": the person infit and outfit of
// MSFIT in the table and its mean-square block after the root mean squared
// error line. Probabilities are tabulated once per group, item, category
// and grid point; nothing is allocated per pattern.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void APABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX, std::span<char> LABELS,
             int32_t MODE);

// The given item parameters of every person scorer (EAP, ML, MAP): when the
// MODEL keyword PF names a file, the listing first gets "PARA FILE=" and its
// name (no PF: no line, nothing changes). The file is read with READPAR
// (data/readpar.h): the listing gets "INTERCEPTED ITEM PARAMETERS" and one
// line "(A12,2F12.5)" per item (name, BETA(B), ALPHA); the name of a line
// picks the item whose label (variable INDX(j) for item j) it is, letter
// case and blanks around it aside; the item's slope a goes to the
// first-slope slot and a*b to the intercept slot 3 of its row in every
// group (the logit is a*theta - slot 3, so b is the file's difficulty),
// through the slots' free-parameter codes; a slot that is not free keeps its
// value, with a note. X keeps the new values after the call. The run stops
// (status 1) after a listing line naming the file (and the line, where there
// is one), with X unchanged, when the file is refused by READPAR, holds no
// item line, has more items than the model, an item whose slope (ALPHA) is
// not above 0 or above 1000, whose difficulty (BETA) is outside -1000 to
// 1000 or whose intercept ALPHA*BETA is not finite, a name that is no item
// of the model, an item named on two lines, or no line for an item of the
// model, or the model has an item that is not dichotomous.
void take_given_parameters(std::span<double> X, std::span<const int32_t> INDX,
                           std::span<const char> LABELS);

// The checks above that need no parameter values, before the estimation:
// when the MODEL keyword PF names a file, a model that the file cannot
// serve stops the run in the same way (a parameter CSV file: an item that
// is not dichotomous; the ZUV item parameter file: a rating scale or
// nominal item, slopes of other dimensions, rows that are not the model's
// items, a file of other columns; either: no room for the values). The
// run sequencer calls it before an estimation whose scores read the file,
// so that no model is fitted that the file cannot serve. INDX and LABELS
// as for take_given_parameters.
void check_given_parameter_model(std::span<const int32_t> INDX, std::span<const char> LABELS);

// Whether the MODEL keyword PF names a parameter file: the person scorers
// then leave the file's values in X.
bool given_parameter_file_named();

// Whether a run reads the parameter file the MODEL keyword PF names: a
// person scorer (TRAIT=ML, EAP or MAP) or the local dependence tables
// (TECHNICAL L=) do. A named file that no phase reads has no effect.
bool given_parameters_read();

// The numbers (1-based, into X) of the free parameters whose values the
// parameter file gave at its last reading; empty when no file was read.
// These are no estimates: they have no standard errors.
std::span<const int32_t> given_parameter_numbers();

// The scores of the EAP and MAP scorers where the traits' correlation matrix
// at X is not positive definite, so that the traits have no density (an
// estimation never leaves one): the listing note " *** NOTE *** THE
// CORRELATION MATRIX OF THE TRAITS IS NOT POSITIVE DEFINITE: ...", every
// pattern's estimates and standard errors (columns 1..D) NaN, so the tables
// show dashes, and TH(p, D+1) its frequency / NTOTAL.
void no_density_scores(std::span<const int32_t> IY, std::span<double> TH, std::span<double> SE);

// The integration alone on a pattern table IY in memory (NPAT rows by
// columns, as READIY gives it): fills TH and SE as above.
void eap_scores(std::span<const int32_t> IY, std::span<const double> X, std::span<double> TH,
                std::span<double> SE);

}  // namespace pellam
