// ptpoly.h: the parameter estimate report of the listing.
//
// PTPOLY writes, once an estimation has finished: the model title (by the
// model family), the rotation note, the metric line with the label of the
// estimator that ran (METHOD 1, the MML driver, by TECOPT.NEWTON:
// " MML/BFGS ", " MML/EM ", " MML/UNCMIN ", " MML/SQP "; METHOD 2 by
// RUNOPT.ESTIMATE: "  MCEM  ", "  MCMC  "; the normal-ogive line when
// DSCALE is exactly the single-precision 1.7), the convergence line (MCMC
// runs: runs and burn-ins from ITRELP; else NITER against ITENOR, the
// count printed being NITER, the iterations done), -2 log L
// = FVAL(2) with AIC, BIC and CAIC over NFRCE parameters and NTOTAL cases,
// and then per group: the general item table with standard errors when
// ARBADF is 1, the derived tables (difficulty form b = -B/a, on several
// dimensions -B/sqrt(sum of a^2) with a second note line, and the Rasch
// form after a 1PL test, GPCM intersections, nominal boundaries and centred
// category parameters; their standard errors suspended), the latent mean and
// SD, the multilevel coefficients, the B-spline coefficients with the names
// of the curve files, subject-covariate effects and the DIF table of the
// first group covariate; finally, for every family the tables list, the
// note that states the formula in which its printed parameters enter the
// model, and the curve files (PCURVE) when a Ramsay-curve
// density was estimated.
//
// Records changed: ARBADF is 0 during the derived tables and restored;
// STATHS is 0 during the nominal boundary table, 1 during the centred one,
// and restored after them, so every group's first table has the form of
// its heading. X, FVAL and SE are
// only read (FVAL(2), and NITER unless ESTIMATE is 3).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void PTPOLY(std::span<const double> X, std::span<const double> FVAL, std::span<const double> SE,
            std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t METHOD,
            int32_t NITER);

}  // namespace pellam
