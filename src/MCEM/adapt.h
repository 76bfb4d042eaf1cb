// adapt.h: adaptive cubature over a hyper-rectangle (Genz and Malik, "An
// adaptive algorithm for numerical integration over an N-dimensional
// rectangular region", J. Comput. Appl. Math. 6, 1980): a degree-7 fully
// symmetric rule with an embedded degree-5 rule for the error estimate on
// each subregion, fourth differences along each coordinate to choose the
// direction in which a subregion is halved, the subregions kept in WRKSTR.
// No run calls it.
//
// ADAPT(NDIM, A, B, MINPTS, MAXPTS, FUNCTN, EPS, spare, P1..P4, RELERR,
// LENWRK, WRKSTR, FINEST, IFAIL) integrates FUNCTN(NDIM, z, P1, ..., P4)
// over A(i) <= z(i) <= B(i). MINPTS in: least number of evaluations (a
// negative value continues the previous call from WRKSTR); out: evaluations
// used. One rule costs 2^NDIM + 2 NDIM^2 + 2 NDIM + 1 evaluations (the same
// rule serves NDIM >= 16). WRKSTR (LENWRK doubles) holds the subregion
// count, then 2 NDIM + 3 words per subregion (centre, half widths, estimate,
// error, direction).
//   IFAIL 3  nothing done: NDIM outside 2..100, MAXPTS < MINPTS or below one
//            rule (RELERR 1, no evaluations)
//         2  no room in WRKSTR for a further subdivision
//         1  a further subdivision would pass MAXPTS
//         0  RELERR < EPS after at least MINPTS evaluations
// RELERR: the summed error estimates over |FINEST|, at most 1.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

using AdaptFunction = double (*)(int32_t NDIM, std::span<const double> Z,
                                 std::span<const double> P1, std::span<const double> P2,
                                 std::span<const double> P3, std::span<const double> P4);

void ADAPT(int32_t NDIM, std::span<const double> A, std::span<const double> B, int32_t& MINPTS,
           int32_t MAXPTS, AdaptFunction FUNCTN, double EPS, double spare,
           std::span<const double> P1, std::span<const double> P2, std::span<const double> P3,
           std::span<const double> P4, double& RELERR, int32_t LENWRK, std::span<double> WRKSTR,
           double& FINEST, int32_t& IFAIL);

// Evaluations of one rule in NDIM dimensions.
int64_t adapt_rule_points(int32_t NDIM);

}  // namespace pellam
