// em1.h: EM1, the Bock-Aitkin EM estimation of a one-dimensional model
// without covariates and without a Ramsay-curve density, with one L-BFGS-B
// problem per item as M-step.
//
// EM1(X, FVAL, NITER, IY, COV), COV not read. All patterns count as one
// group; only the item rows 1..IVB (the first group's rows) are updated.
//   start   STATPRES = 1: FRCE; else 0.5 everywhere, and the free thresholds
//           of a graded item 0.5 above the slot before (0.5, 1.0, 1.5, ...);
//   cycle   while the convergence value exceeds the tolerance (0.001, or
//           CONVCR when it is positive) and NITER < ITENOR:
//           P1 of PRBONE at X; E-step W(i,q) = prod_j P1(j, y_ij+1, q)
//           (each factor at least 1.0E-8, missing responses 998 and up
//           leave out the item), normalised so that sum_q W(i,q) QWGT(q) = 1;
//           expected counts R(j,k,q) = sum over patterns answering k-1 of
//           W(i,q) times the frequency; then, item by item, L-BFGS-B (5
//           corrections, factr 1.0E12, pgtol 1.0E-5, no printing) on the
//           item's free slots minimising -sum_{q,k} ln(max(p, 1.0E-5))
//           R(j,k,q) QWGT(q); a free lower asymptote lies in [0.01, 0.99];
//           a graded item's later thresholds are optimised as increments
//           over the slot before, each at least 0.01. An item without free
//           slots is left as it is.
//   check   after each cycle, on the window, "(A,I4,A,F10.3)":
//           CMETHOD 2  "Iteration:", NITER, " -2*Marginal Loglikelihood:",
//                      2F (F by GIRTFCN1); the value |F - Fprev|;
//           CMETHOD 3  "Iteration:", NITER, " L2-Norm of MML's Gradient:",
//                      the Euclidean norm of GIRTGDN1;
//           otherwise  "Iteration:", NITER, "Maximum Free Parameter Change:",
//                      the largest change since the last check (the first
//                      check compares with X as passed in);
//   end     FVAL(1) = F by GIRTFCN1 at the returned X (the last check's
//           value under CMETHOD 2), FVAL(2) = 2F; with diagnosis level 2 and
//           up the listing line "(' EM1 DLOG LIKELI = ',F15.5)"; the window
//           line "End of Estimation using EM".
// NITER returns the number of cycles run. X needs room for NFRCE values.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void EM1(std::span<double> X, std::span<double> FVAL, int32_t& NITER,
         std::span<const int32_t> IY, std::span<const double> COV);

}  // namespace pellam
