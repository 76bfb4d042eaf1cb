// itemfit_thissen.h: summed-score item fit S-X² and S-G² (Orlando and
// Thissen) of a fitted item response model.
//
// Persons are classed by their summed score over all items; within a score
// class the observed proportion of each category of item j is compared with
// the proportion the model predicts for that summed score. The predictions
// come from the summed-score distributions that the Lord-Wingersky
// recursion builds at every grid point q (weight w_q):
//   f_q(s)       probability of summed score s
//   f_q^(-j)(s)  probability that the items other than j sum to s
//   pi(s)        = sum_q f_q(s) w_q
//   e_j(s, k)    = sum_q f_q^(-j)(s - k) P_jk(q) w_q,  E = e_j(s, k) / pi(s)
// (e_j undivided when pi(s) is not positive). With m_j the item's
// categories, S = sum_j (m_j - 1), N_s the persons of score s and O =
// n_j(s, k) / N_s, over the scores s = m_j - 1 .. S - m_j + 1 with N_s > 0
// and the categories k = 0 .. m_j - 1:
//   S-X² += N_s (O - E)^2 / E
//   S-G² += 2 N_s O ln(O / E)        where O > 0
// A cell whose E is below the smallest normal double (PROB_TINY: it
// underflowed) adds nothing when empty and makes both statistics
// infinite when observed.
// No score classes are pooled. Both statistics are referred to the
// chi-square on df = C_j (m_j - 1) - p_j degrees of freedom, C_j the score
// classes that entered the item's sums (N_s > 0 in its range) and p_j the
// item's free parameters (summed_score_df). One recursion carries all
// rest-score distributions at once (cost IVB² S MAXCAT per point; the new
// tables are formed in place, from the highest score down).
//
// ITEMFITTHISSENP(X, SX2, SG2, NCLASS): reads the pattern table again
// (READIY, unit 15; a damaged file ends the run there), sets SX2, SG2 and
// NCLASS (NGRP x IVB, by columns: element (g, j) at (j-1) NGRP + g-1; NCLASS
// may be empty) to 0, then
//   - FACTORS 1, any number of groups: per group g its patterns (the NPATG
//     rows after those of the groups before it) on the grid of NQUAD nodes
//     moved to the group's latent mean and SD (GETMEANSD), QNODE(q) = sd
//     node_q + mean, weights QWGT; with a Ramsay-curve density (BSP > 0) the
//     nodes stay and the weights are the standardised curve (RCURVE,
//     RCNORM) d_q QWGT(q) 2.5066282749176025 / exp(-node_q^2 / 2), the group
//     moments not applied. The probabilities P_jk(q) (PFUNC with the moved
//     QNODE) are formed once per group and node. QNODE holds its values from
//     before the call on every return.
//   - FACTORS 2 or more, any number of groups: CORRM filled from its codes
//     and inverted (fill_corrm); the NQUAD^FACTORS points of the product
//     grid (QMULTIITER), weight MNDF(i) prod_d QWGT(i_d); per group g its
//     patterns on the nodes the likelihood gives the group (group_nodes,
//     makefarray.h: group 1's traits at their own SDs, a later group's
//     nodes moved to its mean and SD on every dimension), item rows
//     (g-1) IVB + j. A correlation matrix that DPINV finds singular or not
//     positive definite (listed by DPINV) gives the window line
//     "Correlation Matrix Not Positive Definite! Thissen's Item Fit
//     Skipped!" and leaves the tables 0. QNODE and the traits' node scales
//     hold their values from before the call on every return.
//   - FACTORS below 1: the window line "Dimension Error Detected in
//     Thissen's Item Fit!"; tables 0.
// A pattern with a response outside its item's categories (998 and above:
// missing) has no summed score: it is left out of the observed tables; the
// expected tables do not depend on the patterns. Nothing is listed and no
// error count is raised.
//
// ITEMFITTHISSEN(X, SX2, SG2): the older form for dichotomous items, called
// by no run: one dimension without a test of FACTORS, the group grids as
// above, categories 0 and 1 only (P_j1 the probability of a correct
// answer, a response of 1) in the recursion over scores 0 .. IVB, scores 1
// .. IVB-1 only, and with O, E the proportions correct
//   SX2 += N_s (O - E)^2 / (E (1 - E))
//   SG2 += 2 N_s [O ln(O/E) + (1 - O) ln((1 - O)/(1 - E))]
// (each part only where O > 0 and E > 0, respectively O < 1 and E < 1).
//
// summed_score_fit(IY, X, older, SX2, SG2, NCLASS, OWN): the computation on
// a pattern table in memory (NNN rows by IVB+1 columns, by columns; 0-based
// categories, frequency last), after the tables are cleared; it adds to
// the tables. Where each pattern has its own prior (OWN, a multilevel
// model: pattern_priors, apabili.h; one trait) the population of pi and e
// is the mixture of the patterns' normals: each pattern adds the points of
// its own grid, QNODE(q) = SD(p) node_q + MEAN(p), weights QWGT(q) / NPAT
// (a pattern whose SD is not a positive number adds none). Where each
// pattern has its own covariate row (OWN's rows: item, subject or group
// covariates, pscore_output.h), every case is under its own item curves:
// per group the distinct covariate rows of its patterns of positive
// frequency each add the points of the group's grid with the probabilities
// PFUNCSC gives that row, weights times the row's share of the group's
// cases (its patterns' frequencies over the group's), so the population is
// the mixture of the group's cases and a covariate of few values costs few
// recursions. ITEMFITTHISSENP passes either.
//
// item_free_parameters(g, j): the free parameters of item j in group g, the
// distinct free-parameter codes (>= 1) of the item's row (g-1) IVB + j over
// its regular slots 1 .. 2 MAXCAT + FACTORS + 3 (guessing, intercepts, the
// slopes on every trait, the rating-scale location, the nominal slopes); 0
// for an item or group the matrix does not hold.
//
// summed_score_df(g, j, NCLASS): the degrees of freedom of item j in group
// g, NCLASS (m_j - 1) minus item_free_parameters(g, j). Zero or less leaves
// no chi-square to refer the statistics to.
#pragma once

#include <cstdint>
#include <span>

#include "diagnostics/apabili.h"

namespace pellam {

void ITEMFITTHISSENP(std::span<const double> X, std::span<double> SX2, std::span<double> SG2,
                     std::span<int32_t> NCLASS = {});
void ITEMFITTHISSEN(std::span<const double> X, std::span<double> SX2, std::span<double> SG2,
                    std::span<int32_t> NCLASS = {});

void summed_score_fit(std::span<const int32_t> IY, std::span<const double> X, bool older,
                      std::span<double> SX2, std::span<double> SG2,
                      std::span<int32_t> NCLASS = {}, const PatternPriors* OWN = nullptr);

int32_t item_free_parameters(int32_t g, int32_t j);
int32_t summed_score_df(int32_t g, int32_t j, int32_t NCLASS);

}  // namespace pellam
