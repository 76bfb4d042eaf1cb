// pabili.h: the person scorers of an MML run: maximum likelihood (CPABILI)
// and maximum a posteriori (BPABILI) trait estimates with their standard
// errors for every distinct response pattern, followed by the output stage
// of pscore_output.h.
//
// CPABILI(X, TH, SE, IC, INDX, LABELS) and BPABILI(...): X the estimates,
// over which the MODEL keyword PF's parameter file, when one is named, is
// laid first, as for the EAP scorer (take_given_parameters, apabili.h);
// TH, SE NPAT x (D+2) by columns (D = FACTORS, NPAT = DATDES.NNN); IC the
// case table (NTOTAL rows, column IVB+1 the pattern number); INDX the item
// variable numbers; LABELS the variable labels, 32 characters each. The
// pattern table is read back with READIY.
//
// Each pattern p of group g (NPATG ranges), with the group's latent mean mu
// and standard deviation sigma (GETMEANSD), is scored by L-BFGS-B (SETULB,
// 5 corrections, factr 1e7, pgtol 1e-5, silent) over x in group units,
// theta_k = x_k sigma_k + mu, from x = 0 within -THRANGE <= x_k <= THRANGE
// (sigma_k = sigma, times the trait's own SD where correlated traits have
// variances of their own, TraitScales, girtfcn.h):
//   f = -sum_j log P_j(u_j | theta)      (answered items of the group's
//                                         rows; P through prob_guard)
//   g_k = -sum_j a_jk P'_j / P_j sigma_k (P' by the linear predictor,
//                                         a_jk the slope on trait k)
// MAP adds the normal prior on every trait: f += (theta_k - mu)^2 /
// (2 sigma_k^2), g_k += (theta_k - mu) / sigma_k, its derivative by x_k;
// on correlated traits (correlated_traits, latent_weights.h) the prior is
// the latent density the likelihood takes, N(mu, S R S) with R their
// correlation matrix and S = diag(sigma_k): f += z' R^-1 z / 2 with z_k =
// (theta_k - mu) / sigma_k, g += R^-1 z (a matrix that is not positive
// definite leaves no scores: no_density_scores, apabili.h, and column D+2
// NaN).
// The estimate: ML the point of the last evaluation, MAP the solver's final
// point. With one trait, an end on an edge of the range (x = +-THRANGE) is
// checked: f is scanned at 33 points over the range, the solver is started
// again from every point of the scan inside the range that lies lower than
// its neighbours, and the lowest end inside the range, if any, is the
// estimate (the solver from the mean can end on the edge while the
// likelihood has its maximum inside). An end inside the range is then
// held against both ends of trait k's range (the other traits where they
// are): where the lower of the two ends' f is at most f at the end and
// below the other end's, the likelihood does not fall from the estimate
// to that end (the solver stops on its gradient tolerance where the
// probabilities of a pattern of steep items answered alike are 1 to double
// precision, inside the range), and that end is the estimate, or, where f
// rises from it towards the outside, the solver's end from it. An estimate
// on an edge with f not falling outwards (f 1e-4 THRANGE inside at least
// f on the edge: rising, or flat to double precision) is a bound: the
// likelihood's supremum lies at or beyond the range's end; BOUND(p, k) is
// +1 above, -1 below, 0 for an estimate inside, and SE(p, k) is NaN (no
// figure). TH(p, D+1) = frequency / NTOTAL, TH(p, D+2) = exp(-f).
// Standard errors: the square roots of the diagonal of the inverse of
//   H(k, l) = -sum_j a_jk a_jl (P''_j / P_j - P'_j^2 / P_j^2)
// (MAP: + 1/sigma_k^2 on the diagonal, on correlated traits + R^-1(k, l) /
// (sigma_k sigma_l), the prior's inverse covariance) at the estimate,
// inverted by DPINV
// (pivot tolerance 0, iteration 0, name "HESSIAN"); when DPINV reports the
// matrix singular or not positive definite (its warning stands in the
// listing), the likelihood has no curvature there and the pattern's
// standard errors are NaN, as are those of a bound.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "diagnostics/apabili.h"

namespace pellam {

// BOUNDS (when given) receives the marks of the estimates at an end of the
// scoring range, NPAT x D by columns: +1 above, -1 below, 0 inside (the
// listing's > and < marks), for the outcome report.
void CPABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX,
             std::span<const char> LABELS, std::vector<int32_t>* BOUNDS = nullptr);
void BPABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX,
             std::span<const char> LABELS, std::vector<int32_t>* BOUNDS = nullptr);

// The estimation step alone, on a pattern table IY in memory (NPAT rows,
// IVB+1 columns by columns, as READIY gives it): fills TH, SE and BOUND
// (when it has room: NPAT x D by columns) as above. MAP true adds the prior.
// Where OWN holds the patterns' own priors (a multilevel model,
// pattern_priors, apabili.h), pattern p's mean and SD take the group's
// place: its range MEAN(p) +- THRANGE SD(p), MAP's prior N(MEAN(p),
// SD(p)^2); an SD that is not a positive number leaves the pattern NaN.
// Nothing is allocated per pattern.
void score_patterns(bool MAP, std::span<const int32_t> IY, std::span<const double> X,
                    std::span<double> TH, std::span<double> SE, std::span<int32_t> BOUND = {},
                    const PatternPriors* OWN = nullptr);

}  // namespace pellam
