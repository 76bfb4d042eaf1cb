// donlp2se.h: standard errors of the free parameters at the estimates, as the
// square roots of the diagonal of the inverse Hessian of the negative
// marginal log-likelihood.
//
// DONLP2SE(X, SE, IY, COV): works on a copy of X (X is left bit for bit as
// given). The final gradient (GIRTGDNALL, over farray and garray built at X
// for a model without covariates that is not multilevel) serves the
// diagnosis print only; its tables are released before the Hessian
// (GIRTHESALL) builds its own, so one pair exists at a time. The Hessian's
// lower triangle is packed by rows and inverted by DPINV (tolerance 0,
// iteration ITER, name "HESSIAN "); SE(m) = sqrt(HINV(m, m)) where that is
// above 0, else NaN (no standard error: the tables print a dash).
// DIRECTIONS (free_directions, end_point/bounds.h; empty: every parameter
// free) holds parameters at a bound of their range: the Hessian is taken
// over the free directions only (H summed over the parameters that share
// one), a held parameter's SE is NaN, and the listing gets BOUND_NOTE; of
// parameters that share a direction (joined by a difference bound at its
// end: a graded threshold 0.01 from the one before it) the first has the
// standard error of their common move, the later ones are held at a bound
// of their range relative to it, SE NaN. At
// such a point the likelihood may still rise beyond the bound, so the
// Hessian over all parameters need not be positive definite there. When the
// inversion fails (status 1 or 2, listed by DPINV: the Hessian is not
// positive definite) the partly inverted matrix gives no standard errors:
// every SE(m) is NaN and the listing gets
//   "(/,' *** WARNING *** THE HESSIAN COULD NOT BE INVERTED: NO STANDARD ERRORS')".
// Diagnosis print level 1 or more: the listing gets the blocks
// "***Debug Output Start***", the estimates ("Final Optimized Parameters:")
// and the gradient ("=Final Gradient=") per item row of the first group and
// printed slot (c; intercepts 1..MAXCAT-1; slopes 1..FACTORS; nominal slopes
// 1..MAXCAT-1), "***Debug Output End***"; at level 2 or more also the
// inverse Hessian ("=Final Hession=", "=Inverse Analystical Hessian Matrix=",
// the line "Inverse Error Status:" with tolerance, determinant, status and
// iteration) and the standard errors ("=Analystical Standard Error=").
// Labels are written right-aligned in 16 columns, values in D16.8. The
// legacy solver's variable count O8.N is set to NFRCE.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pellam {

// The entries of DIRECTIONS (the first N) that share their direction with
// an entry before them: held at a bound relative to it (their difference
// at the end of its range), so without a standard error of their own.
std::vector<char> joined_entries(std::span<const int32_t> DIRECTIONS, std::size_t N);

// COVARIANCE (when given) receives the inverse Hessian, NFRCE x NFRCE by
// columns: the covariances of the estimates, from which the standard
// errors of forms derived from them (a difficulty -B/a) follow by the
// delta method. Where no standard error is given (a failed inversion, a
// parameter held at a bound) its row and column are NaN.
// ITER: the iterations of the estimation that ended at X, which DPINV's
// line names when the Hessian there is not positive definite (0 where the
// caller has no count).
void DONLP2SE(std::span<const double> X, std::span<double> SE, std::span<const int32_t> IY,
              std::span<const double> COV, std::span<const int32_t> DIRECTIONS = {},
              std::vector<double>* COVARIANCE = nullptr, int32_t ITER = 0);

// The listing's note on estimates at a bound of their range.
inline constexpr std::string_view BOUND_NOTE =
    "(/' NOTE: AN ESTIMATE AT A BOUND OF ITS RANGE HAS NO STANDARD ERROR (-); THE',"
    "/'       OTHERS COME FROM THE HESSIAN OVER THE PARAMETERS THAT NO BOUND HOLDS')";

}  // namespace pellam
