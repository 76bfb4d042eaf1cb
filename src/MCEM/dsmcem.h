// dsmcem.h: Monte Carlo EM for the normal-ogive item factor model of
// full-information item factor analysis (Meng and Schilling, JASA 91, 1996).
//
// The model: item j has the latent response y*_j = lambda_j' theta + e_j with
// theta ~ N(0, R), e_j ~ N(0, psi_j) independent. An item of K_j > 1
// categories (coded 0 .. K_j - 1) answers k - 1 when tau_j,k-1 < y*_j <=
// tau_j,k, so P(Y_j >= k) = Phi(lambda_j' theta - tau_j,k) while psi_j = 1. An
// item of one category or none is observed: its value is y*_j itself.
//
// One iteration draws factor scores from N(0, R) (RANLIB's SETGMN/GENMN,
// continuing the generator's stream) and moves them to mean 0 and
// covariance R exactly (theta <- L_R L_C^-1 (theta - mean), C their own
// covariance; only with more draws than factors), so that the chance
// location and spread of the sample do not shift the thresholds, which are
// fitted to the draws, from one iteration to the next. It weights each draw
// by the likelihood of each response pattern (self-normalised importance
// weights, formed on the log scale relative to the pattern's largest so that
// they cannot all underflow), forms the latent responses' conditional moments
// from truncated normals (M2TNORM), sums the patterns' E[y* y*'] with their
// frequencies into S, and runs the closed-form maximisation step INNER times
// on S: Gamma = (R^-1 + Lambda' Psi^-1 Lambda)^-1, B = R Lambda' Sigma^-1,
// D = B S, E = B S B' + N Gamma; free loadings by item from E and D,
// observed items' unique variances from (S - D' E^-1 D)/N, R from E/N
// standardised (ESTR 1 only), then each item's thresholds by threshold_fit:
// those that maximise the expected log-likelihood of its responses over the
// iteration's weighted draws, with its new loadings. Every inverse is
// INVMATRIX's (single-precision elimination).
//
// The thresholds are this ascent step, not the cumulative proportions on
// the model's SD (tau_j,k = sqrt(Sigma_jj) Phi^-1(P_j,k)), because only
// then is a fixed point of the iterations a stationary point of the
// marginal likelihood: the loading step is the EM step of the latent
// responses, which has the likelihood's loading score at its fixed point,
// and the threshold step has its threshold score. With the proportions the
// fixed point lies off the maximum wherever an item departs from the normal
// ogive, and on a long test it can vanish: the loading of an easy item
// answered by guessing then grows without end and -2 log L with it, however
// many draws are taken (an exact E-step by quadrature does the same). An
// item whose categories do not all carry weight has no such maximum and
// keeps the proportions' thresholds.
//
// Arrays are stored by columns, the item (or the row factor) first:
//   IY      NPAT x (N+1) integers, responses then the pattern's frequency
//   CUMP    N x MAXCAT   proportion of cases answering at most k-1
//   CATV    N x MAXCAT   category values k-1 (-1 beyond the item's count)
//   NCAT    N            category counts K_j
//   TAU*    N x (MAXCAT-1) thresholds (columns beyond K_j - 1 stay as passed)
//   LAM*    N x Q        loadings
//   LIDX    N x (Q+1)    free-loading count f_j, the f_j free factor numbers,
//                        then the fixed ones (1-based, held as reals)
//   PSI*    N            unique variances (psi_j is also the SD of the E-step)
//   R*      Q x Q        factor correlations
// A response matching none of the item's category values (a missing code)
// multiplies in no factor and adds the untruncated moments mu and sigma^2 +
// mu^2. A pattern whose weights are all exactly zero is left out of S for
// that iteration (the window names it) and N becomes the frequency sum of
// the patterns kept.
//
// Schedule: the first iteration draws NUMDRA vectors, each later one INDRA
// more, held at MAXDRA (the draw table's rows). The inner count drops to 1
// for good after the first iteration whose largest change is below
// 0.019999999552965164.
//
// Stop rule. The draws make every iterate a random point about the fixed
// point: the change from one iteration to the next does not fall below the
// Monte Carlo error of the draws (a few hundredths on a thousand cases at
// the draw counts used), and where the likelihood has no maximum it can
// fall below any bound by chance while the estimates still drift. So the
// change does not stop the iterations. From the STOP.window-th iteration
// on, the mean of the last STOP.window iterates, whose Monte Carlo error is
// smaller than any one iterate's, is handed to STOP.accept after every
// iteration, and true ends the iterations there. They also stop at ITMAX,
// or when more than ITMAX2 iterations were followed by another, where the
// test gets the mean of the iterates kept even when they are fewer; ITER is
// the number run (1 .. ITMAX). Whichever ends them, TAU, LAM, PSI and R
// return that mean (without STOP.accept the iterations run to a limit).
// An ITMAX of 0 (ITER=0) runs none: ITER 0, the start values returned and
// handed to STOP.accept once.
// The iterations themselves go on from the last iterate, not from the mean.
//
// With ESTR 1, R is re-estimated and the first iteration draws from the start
// R with 0.5 on its diagonal; with any other ESTR, R stays the start matrix.
//
// Lines: " r_est=" (the start R, listing); the capacity warning, "largest
// parameter change:", "zero likelihood at every draw: pattern" and the
// maximisation step's "R is not positive definite" (window). SETGMN stops the
// run (status 1) when R cannot be factored.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

namespace pellam {

// The stop rule of DSMCEM: the window of iterates averaged and the test of
// their mean (arrays shaped as TAU, LAM, PSI and R).
struct McemStopRule {
  int32_t window = 1;
  std::function<bool(std::span<const double> TAU, std::span<const double> LAM,
                     std::span<const double> PSI, std::span<const double> R)>
      accept;
};

void DSMCEM(int32_t NTOTAL, int32_t NPAT, int32_t N, int32_t Q, int32_t MAXCAT,
            std::span<const int32_t> IY, std::span<const double> CUMP,
            std::span<const double> TAU0, std::span<const double> CATV,
            std::span<const double> NCAT, std::span<const double> LAM0,
            std::span<const double> LIDX, std::span<const double> PSI0,
            std::span<const double> R0, int32_t NUMDRA, int32_t INDRA, int32_t MAXDRA,
            int32_t ITMAX, int32_t INNER, int32_t ESTR, const McemStopRule& STOP,
            std::span<double> TAU, std::span<double> LAM, std::span<double> PSI,
            std::span<double> R, int32_t ITMAX2, int32_t& ITER);

// Mean and variance of N(MU, SIGMA^2) truncated by CODE: 0 above at BOUNDS[0]
// (y <= a), 1 below at BOUNDS[0] (y > a), 2 to BOUNDS[0] < y <= BOUNDS[1].
// Upper tails come from the complement Q of the normal routine, and an
// interval lying above the mean is taken as the mirror image of one below,
// so far tails keep their precision. Another code leaves both outputs alone.
void M2TNORM(double MU, double SIGMA, std::span<const double> BOUNDS, int32_t CODE,
             double& MEAN, double& VARIANCE);

// Normal density at X with mean M and SD S, with 1/sqrt(2 pi) taken as the
// single-precision 0.3989422917366028.
void DNORM(double X, double M, double S, double& DENSITY);

// Thresholds T (K - 1, increasing) of one item of K categories that
// maximise
//   sum over d, c of W[c ND + d] log P(c | MU[d]),
//   P(c | mu) = Phi((T_c+1 - mu) / SD) - Phi((T_c - mu) / SD),
// T_0 = -infinity, T_K = +infinity, ND = MU.size(): the weight of category
// c at draw d, and the draw's mean lambda' theta. The sum is concave in T;
// Newton steps from the T given (the tridiagonal Hessian solved directly),
// each halved until the thresholds stay ordered and the sum does not fall,
// until the step is below 1e-10 relative or after 50 steps. WORK holds at
// least 6 (K - 1) doubles. False, with T unchanged, when a category carries
// no weight (no maximum), T is not increasing, SD is not positive or the
// sum is not finite at T.
bool threshold_fit(int32_t K, double SD, std::span<const double> MU, std::span<const double> W,
                   std::span<double> T, std::span<double> work);

// Largest absolute difference between NOW and OLD element by element (the
// change measure of both MCEM loops); NaN when any difference is NaN; the
// most negative double for empty arrays.
double largest_change(std::span<const double> now, std::span<const double> old);

}  // namespace pellam
