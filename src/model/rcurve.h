// rcurve.h: the Ramsay-curve latent density: a one-dimensional density whose
// log is the integral of a uniform B-spline with free coefficients, its mean
// and standard deviation, and the item parameters re-expressed on the
// standardised scale.
//
// Settings (MLRCOM): BSP the spline order (2 quadratic, 3 cubic; 0 no
// curve), KNOTS = K the number of interior coefficients (2 .. 50), IKNOTS(i)
// the parameter-vector index (1-based) of coefficient i. Knot grid over the
// points x(1 .. n), xmin and xmax their extremes, h = (xmax - xmin)/(K - 1):
// T(1) = xmin - h, T(i) = xmin + (i - 2) h for i = 2 .. K + 1, T(K + 2) =
// xmax + h; coefficients beta(1) = beta(K + 2) = 0, beta(i) = X(IKNOTS(i - 1)).
//
// rcurve_settings_check(): 0 when the settings may be estimated (no curve,
// or at least two coefficients), else 1 after the listing line
// "(' NUMBER OF KNOTS LESS THAN 2, ABORTED')": the knot spacing divides by
// K - 1. The estimation driver calls it before estimating.
//
// rcurve_spline(X, n, x, s): the spline values s(1 .. n) at the ascending
// points x (RCURVE's step before the integral), with one interval pointer p
// (from 3, moving forward while x(i) > T(p)) and u = (x(i) - T(p - 1))/h:
//   BSP 2  beta(p-2)(u^2/2 - u + 1/2) + beta(p-1)(-u^2 + u + 1/2)
//          + beta(p) u^2/2
//   BSP 3  beta(p-2)(-u^3/6 + u^2/2 - u/2 + c6) + beta(p-1)(u^3/2 - u^2 + c23)
//          + beta(p)(-u^3/2 + u^2/2 + u/2 + c6) + beta(p+1) u^3/6
// with c6 and c23 the single-precision values of 1/6 and 2/3. The pointer
// stops at K + 2 and a coefficient beyond beta(K + 2) counts as 0, so a last
// point that rounding puts just past T(K + 1) reads nothing out of range.
// Returns false, writing nothing, when BSP is not 2 or 3, K is outside
// 2 .. 50 or n is below 2; an index IKNOTS outside X gives NaN coefficients.
// The form with LO and HI lays the knots over LO .. HI in place of the
// points' extremes (the curve files' grid, whose summed end is HI only up to
// rounding).
//
// RCURVE(X, n, x, g): the density at the points: BSP other than 2 or 3
// writes "Error! BSP should be 2 or 3." to the window and leaves g as it
// is (so do unusable settings, silently). Otherwise g(i) = E(i)/A with
// E(i) = exp(W(i)), W the cumulative trapezoid integral of the spline
// values, E(1) = E(n) = 0, and A the trapezoid integral of E: g is 0 at the
// end points and integrates to 1 by the trapezoid rule. Where the largest
// W(i) of the interior points lies beyond +-700 (coefficients that have
// run far out), E(i) = exp(W(i) - that largest): the same g, where
// exp(W(i)) would overflow (or every one underflow) to a density of NaN.
//
// RCNORM(n, x, g, mean, sd, z, gz): for equally spaced points, the
// trapezoid mean and standard deviation of the density g; z(i) = (x(i) -
// mean)/sd, gz(i) = g(i) sd; then g is overwritten with the density of the
// standardised variable at the given points: linear interpolation of gz
// over z, 0 at or below z(1) and beyond z(n), and 0 where below 1e-6
// (single precision). n below 2: mean 0, sd 1 and nothing else written.
//
// XDRCNORM(X, mean, sd): converts the item parameters of items 1 .. IVB
// (PATTERN MATRIX rows 1 .. IVB, one dimension, M = MAXCAT) to the scale
// theta = mean + sd z:
//   model codes 12, 13  b_1 (slot 3) -= a_1 mean; a_1 (slot M + 3) *= sd
//   2 partial credit    b_k -= k a_1 mean, k = 1 .. K - 1; a_1 *= sd
//   4 graded            b_k -= a_1 mean; a_1 *= sd
//   5 nominal           b_k += s_k mean (s_k in slot M + 4 + k); s_k *= sd
//   any other code      nothing
// Every value is read by the code rule from X as it was on entry; only
// slots with a free code are written (a fixed slot keeps its fixed value),
// and each entry of X is written once, by the first item that holds it, so
// a parameter shared by several items is converted once.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

int32_t rcurve_settings_check();
bool rcurve_spline(std::span<const double> X, int32_t n, std::span<const double> x,
                   std::span<double> s);
bool rcurve_spline(std::span<const double> X, int32_t n, std::span<const double> x,
                   std::span<double> s, double lo, double hi);
void RCURVE(std::span<const double> X, int32_t n, std::span<const double> x, std::span<double> g);
void RCNORM(int32_t n, std::span<const double> x, std::span<double> g, double& mean, double& sd,
            std::span<double> z, std::span<double> gz);
void XDRCNORM(std::span<double> X, double mean, double sd);
// The inverse of XDRCNORM(X, mean, sd): the same items, slots and order of
// writing, each value back on the scale of theta (a free slope or nominal
// category slope divided by sd; an intercept given back what XDRCNORM took
// off, with the slope as it was before), so that XDRCNORM and then this
// leave X as it was, up to rounding.
void xdrcnorm_inverse(std::span<double> X, double mean, double sd);
// After an estimation with a Ramsay-curve density: the item parameters of X
// re-expressed for the curve's mean and standard deviation on the run's
// first NQUAD nodes (RCURVE, RCNORM, XDRCNORM).
void rcurve_standardise(std::span<double> X);
// Its inverse: the item parameters of X, as rcurve_standardise left them,
// back on the curve's own scale, where the likelihood of X (the curve on
// the run's nodes) is that of the estimation.
void rcurve_unstandardise(std::span<double> X);

}  // namespace pellam
