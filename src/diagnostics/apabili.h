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
// place in X (take_given_parameters, givenpar.h), in either MODE. MODE 1 stops after
// the integration (estimates only: no output stage, no hand-off file). Any
// other MODE runs MSFIT and the output stage
// of pscore_output.h with the label "EAP": the person infit and outfit of
// MSFIT in the table and its mean-square block after the root mean squared
// error line. Probabilities are tabulated once per group, item, category
// and grid point; nothing is allocated per pattern.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diagnostics/givenpar.h"
#include "diagnostics/pscore_output.h"

namespace pellam {

void APABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX, std::span<char> LABELS,
             int32_t MODE);

// The scores of the EAP and MAP scorers where the traits' correlation matrix
// at X is not positive definite, so that the traits have no density (an
// estimation never leaves one): the listing note " *** NOTE *** THE
// CORRELATION MATRIX OF THE TRAITS IS NOT POSITIVE DEFINITE: ...", every
// pattern's estimates and standard errors (columns 1..D) NaN, so the tables
// show dashes, and TH(p, D+1) its frequency / NTOTAL.
void no_density_scores(std::span<const int32_t> IY, std::span<double> TH, std::span<double> SE);

// The trait distribution of each pattern where the model gives every case
// its own (a multilevel model, whose rows are single cases): normal with
// mean MEAN(p) and SD SD(p) (multilevel_trait_moments, girtfcn.h). The
// scorers then take it in place of the group's mean and SD: the grid of
// the EAP scores is QNODE SD(p) + MEAN(p) with the weights QWGT, the prior
// of the MAP scores N(MEAN(p), SD(p)^2), and the ML and MAP scoring range
// MEAN(p) +- THRANGE SD(p). A pattern whose SD is not a positive number
// has no score (NaN). Empty for every other model.
// (PatternPriors: pscore_output.h.)
PatternPriors pattern_priors(std::span<const double> X, std::span<const double> COV);

// The integration alone on a pattern table IY in memory (NPAT rows by
// columns, as READIY gives it): fills TH and SE as above, under the
// patterns' own priors where OWN holds them.
void eap_scores(std::span<const int32_t> IY, std::span<const double> X, std::span<double> TH,
                std::span<double> SE, const PatternPriors* OWN = nullptr);

}  // namespace pellam
