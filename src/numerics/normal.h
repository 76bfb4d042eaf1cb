// normal.h: standard normal densities, tail areas and quantiles, without
// state, for the polychoric and biserial correlations, the multivariate
// normal integrals, the Monte Carlo estimators, the classical item analysis
// and the incomplete gamma ratios.
//
// A density whose exponent is at or below -EXPLIM (MATHCN) is exactly 0, so
// no caller meets an underflow.
#pragma once

namespace pellam {

// Standard normal density exp(-X^2/2 - ln sqrt(2 pi)).
double SDNOR(double X);
// Normal density scaled by exp(-S): exp(-X^2/2 - ln sqrt(2 pi) - S).
double PHI(double X, double S);
// Bivariate standard normal density with correlation R; 0 for |R| >= 1.
double Z2(double X, double Y, double R);
// P(Z > X) when UPPER, else P(Z < X). Control of Algorithm AS 66 (Hill,
// 1973) with Hart's double-precision rational approximation 5666 below
// 8.0 and a continued fraction from 8.0 on; the tail is set to 0 beyond
// 38.46, and beyond 8.2 when the lower area is wanted (which is then 1).
double ALNORM(double X, bool UPPER);
// Standard normal quantile of P: Algorithm AS 241 PPND16 (Wichura, 1988).
// A tail probability min(P, 1-P) at or below 0 is taken as 1E-38, so P at
// or beyond 0 and 1 gives -/+12.962359334796863; there is no fault flag.
double GAUINV(double P);
// Complementary error function by Abramowitz and Stegun 7.1.26 for
// 0 <= x < 13.3 (absolute error below 1.5E-7); 0 for every other x.
double DERFC(double X);

}  // namespace pellam
