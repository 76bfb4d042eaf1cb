// probability.h: the distribution and special functions from which every
// p-value of the library comes. Pure functions of their arguments; bad
// arguments give a fixed value, never a message:
//   fTailProbability       -1.0 (degrees of freedom below 1, F NaN)
//   incompleteBeta         -1.0 (p <= 0, q <= 0, x outside [0, 1], NaN)
//   logGamma               1.7976931348623157e308 (x <= 0, x > 4.29e73, NaN)
//   gammaTailProbability   -1.0 (a < 0, x < 0, a = x = 0, NaN)
//   normalTail, inverseNormal  NaN for a NaN argument
// Some constants are single-precision values widened to double (for example
// 0.3989422917366028 for 1/sqrt(2 pi)); the incomplete gamma ratio works to
// about three significant digits (accuracy 5e-4).
#pragma once

namespace tabulon {

// P(F(df1, df2) > F). Below 8.76e-27 a monotone tail extension takes over,
// whose smallest value is 8.76e-27/5e10.
double fTailProbability(int df1, int df2, double F);

// lower != 0: the regularised incomplete beta ratio I_x(p, q); lower = 0: its
// complement. Soper's reduction of the series (AS 63), or for p and q both
// 200 or more the asymptotic expansion of TOMS 708.
double incompleteBeta(int lower, double x, double p, double q);

// TOMS 708 BASYM: I_x(a, b) for large a and b, lambda = (a + b)y - b >= 0.
double betaRatioAsymptotic(double a, double b, double lambda, double eps);
// x - ln(1 + x) (TOMS 708 RLOG1).
double xMinusLog1p(double x);
// exp(x^2) erfc(x).
double scaledErfc(double x);
// del(a) + del(b) - del(a + b), del the Stirling remainder (TOMS 708 BCORR),
// for a, b >= 8.
double betaLogCorrection(double a, double b);

// ln Gamma(x), x > 0 (Cody and Hillstrom, ALGAMA).
double logGamma(double x);

// upper != 0: P(Z > x); upper = 0: P(Z < x).
double normalTail(double x, int upper);

// The standard normal quantile (AS 241, PPND16); p <= 0 and p >= 1 give
// -+12.962359334796863.
double inverseNormal(double p);

// Q(a, x) = Gamma(a, x)/Gamma(a), after TOMS 654 GRATIO at three significant
// digits; a chi-square c with d degrees of freedom has the tail Q(d/2, c/2).
double gammaTailProbability(double a, double x);
// 1/Gamma(a + 1) - 1 for -0.5 <= a <= 1.5 (TOMS 708 GAM1).
double reciprocalGammaMinusOne(double a);
// x - 1 - ln x (TOMS 654 RLOG).
double xMinusOneMinusLog(double x);
// Q(a, x) for a < 1 and x < 1.1.
double gammaTailSmallX(double a, double x, double accuracy);
// Legendre's continued fraction: Q(a, x)/r, the caller multiplies by r.
double gammaTailContinuedFraction(double a, double x, double tolerance);
// Q(m/2, x) when 2a = m is a whole number.
double gammaTailHalfInteger(int m, double x);
// Temme's expansion of Q(a, x) near x = a (|s| = |1 - x/a|, l = x/a).
double gammaTailTemme(double a, double s, double l, double e0);
// Q(a, x) for a >= 1000 away from x = a (Wilson-Hilferty).
double gammaTailWilsonHilferty(double a, double x);

}  // namespace tabulon
