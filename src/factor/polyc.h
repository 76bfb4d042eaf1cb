// polyc.h: polychoric correlations of the discrete variables by the
// partition method: every pair of variables gets its own maximum-likelihood
// fit of the bivariate-normal threshold model to its two-way table (both
// variables' thresholds and the correlation, by Fisher scoring with step
// halving); each variable's thresholds are then averaged over its pairs.
//
// Pair model and parameter order as in sdpar.h. Every proportion, the
// objective and the gradient of a pair are taken over the pair's own table:
// its weight sum (the cases that answered both variables, or their weights)
// plus A, the 0.5 added to each empty cell before anything else; the
// standard errors over the weight sum.
//
// Records read: TECOPT.WTVAR (case weights from column NV+1 of IDATA when
// positive), TECOPT.TOL (inversion tolerance and ridge start),
// CTLCOM.print_level (9 lists tables, iterations, trials and standard
// errors of every pair).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "factor/sdpar.h"

namespace pellam {

// The pair-level arrays, views into storage that the caller supplies
// (MC = MAXCAT, KP = 2 MC - 1, the largest number of parameters). All
// matrices by columns.
struct PolycWork {
  std::span<double> TABLE;                   // MC x MC: the pair's cell counts, corrected
  std::span<double> TAU;                     // 2 x (MC+1): thresholds of both variables
  std::span<double> PCELL;                   // MC x MC: cell probabilities
  std::span<double> CUMP;                    // (MC+1) x (MC+1): P(X <= tau_i(d), Y <= tau_j(e))
  std::span<double> DPCELL;                  // MC x MC x KP: derivatives of the cells
  std::span<double> GRAD;                    // KP: gradient of the objective
  std::span<double> XINF;                    // KP(KP+1)/2: information matrix, then its inverse
  std::span<double> HIST;                    // NHIST x 2: objective and RMS gradient per iteration
  std::span<double> SE;                      // KP: standard errors of the last pair
  std::span<double> TAUOLD, DTAU;            // 2 x (MC+1): thresholds kept, their steps
  std::span<double> XSQ;                     // KP x KP: the inverse in square form
  std::span<double> XCOPY;                   // KP(KP+1)/2: copy of the information matrix
  std::span<double> W1, W2;                  // KP: inversion work
  std::span<double> ROW;                     // MC+1: one row of thresholds for the listing
  std::span<double> R2, RPACK;               // 2 x 2 and packed (1, rho, 1) pair correlation
  std::span<double> XM, XS;                  // means (2) and packed covariance (3) of the start
  std::span<double> SUPPER, SLOWER, SSIGMA;  // limits (2, 7) and correlation of SPROB
  std::span<int32_t> SINF;                   // 7: limit-type codes of SPROB
  std::span<int32_t> IP;                     // KP: pivot list of the inversion
  double RHO = 0.0, RHOOLD = 0.0, DRHO = 0.0;
  // Why the last pair failed (IFAIL -1): the listing names the cause.
  enum class Failure { none, iteration_limit, singular_information, unusable_step, no_descent };
  Failure failure = Failure::none;
  SdparWork SD;
};

// Doubles and integers the arrays of PolycWork take.
int64_t polyc_doubles(int32_t MC, int32_t NHIST);
int64_t polyc_ints(int32_t MC);
// Lays PolycWork over D (polyc_doubles words) and I (polyc_ints words).
PolycWork polyc_carve(std::span<double> D, std::span<int32_t> I, int32_t MC, int32_t NHIST);

// Storage of its own for a PolycWork (tests, benchmarks).
struct PolycStore {
  std::vector<double> d;
  std::vector<int32_t> i;
  PolycWork w;
  PolycStore(int32_t MC, int32_t NHIST);
};

// All pairs (i = 2..NV, j = 1..i-1) of the NV discrete variables whose
// codes are the first NV columns of IDATA (rows 1..N, leading dimension NR):
// 0/1 for a variable with NCAT 2 (shifted by one), 1..NCAT otherwise; a code
// that names no category drops the case from that variable's pairs.
// THRAVG (NV x (MC+1), out): per variable its thresholds averaged over its
// NV-1 pairs. RPOLY (packed NV, in/out): the pair correlations at
// i(i-1)/2 + j; the rest is kept. TOLC, ITMAX, NTRIAL: convergence
// tolerance on the RMS gradient (below it a few scoring steps more, until
// the steps are negligible, place the maximum), iteration limit
// (ITMAX + 1 <= NHIST) and step-halving limit of POLYCD. LABELS (32 characters per label) and
// ITEMNO name the variables of a failed pair. Listing lines:
//   "(/' *** POLYCHORIC CORRELATION FAILED TO CONVERGE FOR VARIABLES',2(1X,2A4))"
//   the count of pairs whose empty cells needed the correction, and the
//   BINARY hint when a pair failed and MC = 2.
// A variable whose cases fall in fewer than two of its categories has no
// correlation with anything: it enters no pair, keeps zero thresholds and
// its row of RPOLY, is named in a NOTE, and the other variables' thresholds
// are averaged over their pairs with the variables that remain. At print
// level 9 the codes of the first 30 cases are listed first ("WRITE INPUT
// DATA", twenty (I4) fields a line), a code that names no category as a
// dash.
void POLYC(int32_t N, int32_t NV, std::span<const int32_t> NCAT, int32_t MC, int32_t NHIST,
           PolycWork& W, std::span<double> THRAVG, std::span<double> RPOLY,
           std::span<const int32_t> IDATA, int32_t NR, double TOLC, int32_t ITMAX, int32_t NTRIAL,
           std::span<const char> LABELS, std::span<const int32_t> ITEMNO);

// Per variable 1 when its cases (positive weight) fall in at least two of
// its categories, as POLYC counts them, else 0.
std::vector<uint8_t> polyc_kept(int32_t N, int32_t NV, std::span<const int32_t> NCAT,
                                std::span<const int32_t> IDATA, int32_t NR);

// One pair with KI and KJ categories from its table W.TABLE (uncorrected on
// entry, corrected on return): estimates in W.TAU and W.RHO, standard
// errors in W.SE, NFILL = the number of corrected cells, IFAIL 0 converged,
// -1 failed (iteration limit, step halving, or an information matrix that
// no ridge made invertible; the pair then keeps the values its loop ended
// with).
void POLYCD(int32_t NHIST, int32_t KI, int32_t KJ, int32_t MC, int32_t NPAR, int32_t ITMAX,
            int32_t NTRIAL, double TOLC, PolycWork& W, int32_t& NFILL, int32_t& IFAIL);

// CUMP and PCELL at the thresholds TAU and correlation RHO: the exact
// bivariate normal lower orthant at each inner corner (BIVNOR), the other
// variable's normal probability on an outermost threshold, which stands for
// plus infinity; a correlation outside [-1, 1] lists
//   "(///' ERROR IN SUBROUTINE MULNOR IN SPROB WITH IFAULT=',I2)"
// (IFAULT 4) and the corner is taken as 0.
void SPROB(int32_t KI, int32_t KJ, int32_t MC, std::span<const double> TAU, double RHO,
           std::span<double> UPPER, std::span<double> LOWER, std::span<double> SIGMA,
           std::span<int32_t> INF, std::span<double> CUMP, std::span<double> PCELL);

// Objective: -sum n(a,b) ln P(a,b) / DIV over the cells with P > 0, DIV the
// pair's weight sum plus A.
double SFUN(int32_t KI, int32_t KJ, std::span<const double> TABLE, std::span<const double> PCELL,
            int32_t MC, double DIV);

// Gradient of SFUN: -sum n(a,b) dP(a,b)/P(a,b) / DIV.
void SGRAD(int32_t KI, int32_t KJ, std::span<const double> TABLE, int32_t NPAR,
           std::span<const double> PCELL, std::span<const double> DPCELL, std::span<double> GRAD,
           int32_t MC, double DIV);

// Expected information of one observation, packed: sum dP_k dP_l / P over
// the cells with P > 0.
void INFMX(std::span<const double> DPCELL, std::span<const double> PCELL, int32_t KI, int32_t KJ,
           int32_t NPAR, std::span<double> XINF, int32_t MC);

}  // namespace pellam
