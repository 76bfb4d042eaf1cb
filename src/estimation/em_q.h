// em_q.h: EMQ, the EM estimation with adaptive quadrature: one grid for all
// patterns, moved every cycle through the population mean and covariance of
// the latent traits.
//
// EMQ(X, FVAL, NITER, IY, COV): the item rows 1..IVB of one group.
//   start   as EM1 (FRCE when STATPRES = 1, else 0.5 with graded steps);
//   cycle   while (F - Fprev)^2 > 1.0E-6 (single precision) and NITER <
//           ITENOR, F = 1 and Fprev = 0 before the first:
//           moments  under the standard-normal product grid (nodes z(g),
//                    weights a(g)), the mean MU and covariance SIG of the
//                    patterns' posteriors, weighted by their frequencies;
//           move     LCH the lower Cholesky factor of SIG, JAC the product of
//                    its diagonal, point g at MU + LCH z(g) (GENAQX);
//           E-step   on the moved points, each weighted as in the M-steps
//                    by a(g) exp(-(|theta|^2 - |z|^2)/2) JAC, expected
//                    counts as EM1;
//           M-steps  the items' L-BFGS-B problems of EM1 (factr 1.0E12) with
//                    point weights a(g) exp(-(|theta|^2 - |z|^2)/2) JAC;
//           check    F by GIRTFCN (COV as passed), the window line
//                    "(A,I4,A,F15.3)" "Iteration:", NITER,
//                    " -2*Marginal Loglikelihood:", 2F.
//   end     FVAL(1) = F (GIRTFCN at the start values when no cycle ran),
//           FVAL(2) = 2F; the window line "End of Estimation using EM".
// A covariance that is not positive definite (its factor would place points
// on a lower-dimensional set, or fail) cannot move the grid: at the start
// values EMQ writes the window line
//   "EMQ estimation: the latent covariance matrix is not positive definite!"
// and returns false with X and FVAL as they were passed; in a later cycle it
// writes the same line, stops the cycles and reports F at the current X.
// Returns true after an estimation. NITER returns the number of cycles run.
// With EM_ACCELERATE (em_accel.h) every two cycles are extrapolated as in
// EM1, the point projected onto the item M-steps' bounds; the stop test
// stays each cycle's own change of F, and a second cycle that passes it
// ends the cycles at its point.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

bool EMQ(std::span<double> X, std::span<double> FVAL, int32_t& NITER, std::span<const int32_t> IY,
         std::span<const double> COV);

}  // namespace pellam
