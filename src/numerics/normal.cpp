// normal.cpp: densities, AS 66 tail areas with Hart's approximation, and the
// AS 241 quantile. See normal.h.
#include "numerics/normal.h"

#include <cmath>

#include "core/option_blocks.h"

namespace pellam {

// The constant factor is taken into the exponent as a logarithm, so one comparison decides whether
// the result is 0.
double SDNOR(double X) {
  const double t = -X * X / 2.0 - MATHCN.ln_sqrt_two_pi;
  if (t <= -MATHCN.EXPLIM) return 0.0;
  return std::exp(t);
}

double PHI(double X, double S) {
  // S joins the exponent before the limit test, so a negative S can offset a large X: X = 40 with
  // S = -800 leaves -ln sqrt(2 pi), about 0.399 after exp.
  const double t = -X * X / 2.0 - MATHCN.ln_sqrt_two_pi - S;
  if (t <= -MATHCN.EXPLIM) return 0.0;
  return std::exp(t);
}

double Z2(double X, double Y, double R) {
  const double D = 1.0 - R * R;
  // Guards both the division by D and the one by its square root.
  if (D <= 0.0) return 0.0;
  // The constant is doubled because the density has two dimensions. The factor 1/sqrt(D) stays
  // outside the exponent and so outside the limit test.
  const double T = -(X * X + Y * Y - 2.0 * X * Y * R) / (2.0 * D) - 2.0 * MATHCN.ln_sqrt_two_pi;
  if (T <= -MATHCN.EXPLIM) return 0.0;
  return std::exp(T) / std::sqrt(D);
}

double ALNORM(double X, bool UPPER) {
  // Thresholds: beyond LTONE the lower area is 1 to double precision,
  // beyond UTZERO the upper area underflows; SPLIT separates the rational
  // form from the continued fraction.
  constexpr double LTONE = 8.2, UTZERO = 38.46, SPLIT = 8.0;
  // Symmetry reduces every call to z >= 0: the lower area at -1.5 becomes the upper area at 1.5.
  bool up = UPPER;
  double z = X;
  if (z < 0.0) {
    up = !up;
    z = -z;
  }
  // From here the upper tail of z is wanted when up, else its complement.
  double q;
  // For z between the two limits the tail is still computed when it is wanted itself, since only
  // its complement has rounded to 1.
  if (z > UTZERO || (z > LTONE && !up)) {
    q = 0.0;
  } else {
    const double e = std::exp(-z * z / 2.0);
    if (z < SPLIT) {
      // Numerator and denominator are evaluated from the highest power down. At z = 0 they are
      // 220.2... and 440.4..., giving exactly one half.
      double n = 0.0352624965998911;
      n = n * z + 0.700383064443688;
      n = n * z + 6.37396220353165;
      n = n * z + 33.912866078383;
      n = n * z + 112.079291497871;
      n = n * z + 221.213596169931;
      n = n * z + 220.206867912376;
      double d = 0.0883883476483184;
      d = d * z + 1.75566716318264;
      d = d * z + 16.064177579207;
      d = d * z + 86.7807322029461;
      d = d * z + 296.564248779674;
      d = d * z + 637.333633378831;
      d = d * z + 793.826512519948;
      d = d * z + 440.413735824752;
      q = e * n / d;
    } else {
      // The fraction is cut off after four levels; at z = 8 cf is about 8.12.
      const double cf = z + 1.0 / (z + 2.0 / (z + 3.0 / (z + 4.0 / (z + 0.65))));
      q = e * MATHCN.inv_sqrt_two_pi / cf;
    }
  }
  // The subtraction is used only for the larger area, so a small tail keeps its relative accuracy.
  return up ? q : 1.0 - q;
}

double GAUINV(double P) {
  constexpr double SPLIT1 = 0.425, SPLIT2 = 5.0, CONST1 = 0.180625, CONST2 = 1.6;
  constexpr double A0 = 3.3871328727963666080E0, A1 = 1.3314166789178437745E+2,
                   A2 = 1.9715909503065514427E+3, A3 = 1.3731693765509461125E+4,
                   A4 = 4.5921953931549871457E+4, A5 = 6.7265770927008700853E+4,
                   A6 = 3.3430575583588128105E+4, A7 = 2.5090809287301226727E+3;
  constexpr double B1 = 4.2313330701600911252E+1, B2 = 6.8718700749205790830E+2,
                   B3 = 5.3941960214247511077E+3, B4 = 2.1213794301586595867E+4,
                   B5 = 3.9307895800092710610E+4, B6 = 2.8729085735721942674E+4,
                   B7 = 5.2264952788528545610E+3;
  constexpr double C0 = 1.42343711074968357734E0, C1 = 4.63033784615654529590E0,
                   C2 = 5.76949722146069140550E0, C3 = 3.64784832476320460504E0,
                   C4 = 1.27045825245236838258E0, C5 = 2.41780725177450611770E-1,
                   C6 = 2.27238449892691845833E-2, C7 = 7.74545014278341407640E-4;
  constexpr double D1 = 2.05319162663775882187E0, D2 = 1.67638483018380384940E0,
                   D3 = 6.89767334985100004550E-1, D4 = 1.48103976427480074590E-1,
                   D5 = 1.51986665636164571966E-2, D6 = 5.47593808499534494600E-4,
                   D7 = 1.05075007164441684324E-9;
  constexpr double E0 = 6.65790464350110377720E0, E1 = 5.46378491116411436990E0,
                   E2 = 1.78482653991729133580E0, E3 = 2.96560571828504891230E-1,
                   E4 = 2.65321895265761230930E-2, E5 = 1.24266094738807843860E-3,
                   E6 = 2.71155556874348757815E-5, E7 = 2.01033439929228813265E-7;
  constexpr double F1 = 5.99832206555887937690E-1, F2 = 1.36929880922735805310E-1,
                   F3 = 1.48753612908506148525E-2, F4 = 7.86869131145613259100E-4,
                   F5 = 1.84631831751005468180E-5, F6 = 1.42151175831644588870E-7,
                   F7 = 2.04426310338993978564E-15;

  const double q = P - 0.5;
  // The central range is P from 0.075 to 0.925.
  if (std::fabs(q) <= SPLIT1) {
    // 0.180625 is 0.425 squared, so r runs from 0 at the edges to 0.180625 at the median, where
    // the factor q makes the result exactly 0.
    const double r = CONST1 - q * q;
    return q * (((((((A7 * r + A6) * r + A5) * r + A4) * r + A3) * r + A2) * r + A1) * r + A0) /
           (((((((B7 * r + B6) * r + B5) * r + B4) * r + B3) * r + B2) * r + B1) * r + 1.0);
  }
  double r = q < 0.0 ? P : 1.0 - P;
  // No fault return: a tail at or beyond the ends is taken as the smallest
  // tail the callers can meet, so the result stays finite.
  if (r <= 0.0) r = 1E-38;
  // The tail is turned into a slowly growing argument: 0.075 gives about 1.609 and 1E-38 about
  // 9.35.
  r = std::sqrt(-std::log(r));
  double value;
  // r = 5 corresponds to a tail of exp(-25), about 1.4E-11. Each branch shifts r by its own
  // constant, so its coefficients fit only that shifted argument.
  if (r <= SPLIT2) {
    r -= CONST2;
    value = (((((((C7 * r + C6) * r + C5) * r + C4) * r + C3) * r + C2) * r + C1) * r + C0) /
            (((((((D7 * r + D6) * r + D5) * r + D4) * r + D3) * r + D2) * r + D1) * r + 1.0);
  } else {
    r -= SPLIT2;
    value = (((((((E7 * r + E6) * r + E5) * r + E4) * r + E3) * r + E2) * r + E1) * r + E0) /
            (((((((F7 * r + F6) * r + F5) * r + F4) * r + F3) * r + F2) * r + F1) * r + 1.0);
  }
  // Both tail branches give the magnitude; the side of the median supplies the sign.
  return q < 0.0 ? -value : value;
}

double DERFC(double X) {
  // Written as a negation so that a NaN also returns 0.
  if (!(X >= 0.0 && X < 13.3)) return 0.0;
  // t falls from 1 at X = 0, where the polynomial sums to 0.999999999 rather than 1.
  const double t = 1.0 / (1.0 + 0.3275911 * X);
  return t *
         (0.254829592 +
          t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + 1.061405429 * t)))) *
         std::exp(-X * X);
}

}  // namespace pellam
