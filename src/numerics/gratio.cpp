// gratio.cpp: see gratio.h.
#include "numerics/gratio.h"

#include <algorithm>
#include <cmath>

#include "core/option_blocks.h"
#include "numerics/dlgama.h"
#include "numerics/normal.h"

namespace pellam {

namespace {

// Limit rule: the mass lies wholly below x (x > a) or wholly above it.
void gamma_limit(double a, double x, double& ans, double& qans) {
  // Reached when a or x is zero or the common factor r underflows. With a = 0 and x > 0 the result
  // is P = 1; with x = 0 and a > 0 it is P = 0.
  if (x > a) {
    ans = 1.0;
    qans = 0.0;
  } else {
    ans = 0.0;
    qans = 1.0;
  }
}

constexpr double THIRD = .333333333333333;

// Wilson-Hilferty: (x/a)^(1/3) is nearly normal with mean 1 - 1/(9a) and
// variance 1/(9a).
void wilson_hilferty(double a, double x, double& ans, double& qans) {
  const double h = 1.0 / (9.0 * a);
  const double v = (std::pow(x / a, THIRD) - (1.0 - h)) / std::sqrt(h);
  // The tail on the far side of v is at most one half and is computed directly, the other as its
  // complement, so a tiny tail keeps its relative accuracy.
  if (v >= 0.0) {
    qans = ALNORM(v, true);
    ans = 0.5 + (0.5 - qans);
  } else {
    ans = ALNORM(v, false);
    qans = 0.5 + (0.5 - ans);
  }
}

// Sum of the series whose first term is f(1) and whose k-th term is the
// (k-1)-th times ratio(k), stopping before the first term whose size is
// below tol. The first 20 terms are held apart and added last, from the
// 20th down, so that the largest terms meet the smallest sum error.
template <class Ratio, class Small>
double held_series(double first, Ratio ratio, Small small) {
  constexpr int NHELD = 20, NMAX = 9999;
  double wk[NHELD];
  double sum = 0.0, t = first;
  int nheld = 0;
  // ratio is called once per term and in order, which lets callers pass a lambda that advances its
  // own counter. NMAX bounds the loop if the terms do not fall below the tolerance.
  for (int k = 1; k <= NMAX; ++k) {
    if (k > 1) t *= ratio(k);
    // The small term itself is left out. If the fourth is the first small one, three are held and
    // the sum is wk[2] + wk[1] + wk[0].
    if (small(t)) break;
    if (k <= NHELD) {
      wk[nheld++] = t;
    } else {
      sum += t;
    }
  }
  for (int j = nheld - 1; j >= 0; --j) sum += wk[j];
  return sum;
}

}  // namespace

// Computes X - 1 - ln X. Near X = 1 the direct form would cancel, so X is written as a centre
// (0.7, 1 or 4/3) times 1 + u. The value splits into u - ln(1 + u), found by a rational
// approximation, and a part w1 that is linear in u.
double RLOG(double X) {
  constexpr double a = .566749439387324E-01, b = .456512608815524E-01;
  constexpr double p0 = .333333333333333E+00, p1 = -.224696413112536E+00, p2 = .620886815375787E-02;
  constexpr double q1 = -.127408923933623E+01, q2 = .354508718369557E+00;
  double u, w1;
  // Far enough from 1 the difference does not cancel badly and is taken directly.
  if (X < 0.61 || X > 1.57) {
    const double r = (X - 0.5) - 0.5;
    return r - std::log(X);
  }
  if (X < 0.82) {
    u = X - 0.7;
    u = u / 0.7;
    // a is the function's value at 0.7, where 0.7 - 1 - ln 0.7 = 0.05667. The term -0.3u makes up
    // for the centre not being 1.
    w1 = a - u * 0.3;
  } else if (X > 1.18) {
    u = 0.75 * X - 1.0;
    // Here the centre is 4/3: b is 1/3 - ln(4/3) = 0.04565, and u/3 is the matching linear
    // correction.
    w1 = b + u / 3.0;
  } else {
    u = (X - 0.5) - 0.5;
    w1 = 0.0;
  }
  // With r = u/(u + 2), ln(1 + u) is 2 atanh r, and w approximates (atanh r - r)/r^3, close to
  // 1/3. For X = 1.1, u = 0.1 and the result is about 0.00469; for X = 1 it is exactly 0.
  const double r = u / (u + 2.0);
  const double t = r * r;
  const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1.0);
  return 2.0 * t * (1.0 / (1.0 - r) - r * w) + w1;
}

// Computes 1/Gamma(A + 1) - 1 without forming the difference, which would lose digits where it is
// near zero, at A = 0 and A = 1. GRATIO calls it with A strictly between 0 and 1.
double GAM1(double A) {
  static constexpr double p[7] = {
      .577215664901533E+00, -.409078193005776E+00, -.230975380857675E+00, .597275330452234E-01,
      .766968181649490E-02, -.514889771323592E-02, .589597428611429E-03};
  static constexpr double q[5] = {.100000000000000E+01, .427569613095214E+00, .158451672430138E+00,
                                  .261132021441447E-01, .423244297896961E-02};
  static constexpr double r[9] = {
      -.422784335098468E+00, -.771330383816272E+00, -.244757765222226E+00,
      .118378989872749E+00,  .930357293360349E-03,  -.118290993445146E-01,
      .223047661158249E-02,  .266505979058923E-03,  -.132674909766242E-03};
  constexpr double s1 = .273076135303957E+00, s2 = .559398236957378E-01;
  double t = A;
  const double d = A - 0.5;
  // Above one half the argument is moved down by 1, and Gamma(A + 1) = A Gamma(A) leads back. A =
  // 0.75 gives t = -0.25 and takes the branch for negative t.
  if (d > 0.0) t = d - 0.5;
  if (t < 0.0) {
    const double top =
        (((((((r[8] * t + r[7]) * t + r[6]) * t + r[5]) * t + r[4]) * t + r[3]) * t + r[2]) * t +
         r[1]) *
            t +
        r[0];
    const double bot = (s2 * t + s1) * t + 1.0;
    const double w = top / bot;
    // The value at t is t(w + 1). Going back to A subtracts t and divides by A, so the 1 drops out
    // exactly and t*w/A remains.
    if (d > 0.0) return t * w / A;
    return A * ((w + 0.5) + 0.5);
  }
  if (t == 0.0) return 0.0;
  const double top =
      (((((p[6] * t + p[5]) * t + p[4]) * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0];
  const double bot = (((q[4] * t + q[3]) * t + q[2]) * t + q[1]) * t + 1.0;
  const double w = top / bot;
  // The same recurrence for positive t, where the value at t is t*w, leaves t(w - 1)/A.
  if (d > 0.0) return (t / A) * ((w - 0.5) - 0.5);
  return A * w;
}

void GRATIO(double A, double X, double& ANS, double& QANS, int32_t IND) {
  // The tables are indexed by iop - 1, one column per accuracy level: series tolerance, the a from
  // which the large-a methods apply, the width of the zone around x = a, and the x from which the
  // asymptotic expansion is used.
  static constexpr double acc0[3] = {5.E-15, 5.E-7, 5.E-4};
  static constexpr double big[3] = {20.0, 14.0, 10.0};
  static constexpr double e00[3] = {.25E-3, .25E-1, double(.14f)};
  static constexpr double x00[3] = {31.0, 17.0, double(9.7f)};
  // Temme's coefficients.
  static constexpr double d0[13] = {
      .833333333333333E-01,  -.148148148148148E-01, .115740740740741E-02,  .352733686067019E-03,
      -.178755144032922E-03, .391926317852244E-04,  -.218544851067999E-05, -.185406221071516E-05,
      .829671134095309E-06,  -.176659527368261E-06, .670785354340150E-08,  .102618097842403E-07,
      -.438203601845335E-08};
  constexpr double d10 = -.185185185185185E-02;
  static constexpr double d1[12] = {
      -.347222222222222E-02, .264550264550265E-02,  -.990226337448560E-03, .205761316872428E-03,
      -.401877572016461E-06, -.180985503344900E-04, .764916091608111E-05,  -.161209008945634E-05,
      .464712780280743E-08,  .137863344691572E-06,  -.575254560351770E-07, .119516285997781E-07};
  constexpr double d20 = .413359788359788E-02;
  static constexpr double d2[10] = {
      -.268132716049383E-02, .771604938271605E-03,  .200938786008230E-05, -.107366532263652E-03,
      .529234488291201E-04,  -.127606351886187E-04, .342357873409614E-07, .137219573090629E-05,
      -.629899213838006E-06, .142806142060642E-06};
  constexpr double d30 = .649434156378601E-03;
  static constexpr double d3[8] = {
      .229472093621399E-03,  -.469189494395256E-03, .267720632062839E-03,  -.756180167188398E-04,
      -.239650511386730E-06, .110826541153473E-04,  -.567495282699160E-05, .142309007324359E-05};
  constexpr double d40 = -.861888290916712E-03;
  static constexpr double d4[6] = {.784039221720067E-03,  -.299072480303190E-03,
                                   -.146384525788434E-05, .664149821546512E-04,
                                   -.396836504717943E-04, .113757269706784E-04};
  constexpr double d50 = -.336798553366358E-03;
  static constexpr double d5[4] = {-.697281375836586E-04, .277275324495939E-03,
                                   -.199325705161888E-03, .679778047793721E-04};
  constexpr double d60 = .531307936463992E-03;
  static constexpr double d6[2] = {-.592166437353694E-03, .270878209671804E-03};
  constexpr double d70 = .344367606892378E-03;
  // Single-precision boundaries of the method choice.
  constexpr double X_SMALL_A = double(1.1f);  // 1.100000023841858
  constexpr double S_TEMME = double(0.4f);    // 0.4000000059604645
  constexpr double A_WILSON = 10000.0;

  const double e = MATHCN.machine_epsilon;
  const double alog10 = MATHCN.ln_ten;
  const double rt2pin = MATHCN.inv_sqrt_two_pi;
  const double rtpi = MATHCN.sqrt_pi;
  const double a = A, x = X;

  if (a < 0.0 || x < 0.0 || (a == 0.0 && x == 0.0)) {
    // Invalid arguments are marked by ANS = 2, which no probability can be; QANS then becomes -1.
    ANS = 2.0;
    QANS = 0.5 + (0.5 - ANS);
    return;
  }
  if (a == 0.0 || x == 0.0) {
    gamma_limit(a, x, ANS, QANS);
    return;
  }
  // IND 0 and 1 choose the first two columns; any other value chooses the third, the coarsest.
  int iop = IND + 1;
  if (iop != 1 && iop != 2) iop = 3;
  const double acc = std::max(acc0[iop - 1], e);
  const double e0 = e00[iop - 1];
  const double x0 = x00[iop - 1];

  // Continued fraction for Q/r.
  auto continued_fraction = [&](double r) {
    const double tol = std::max(5.0 * e, acc);
    // Numerators and denominators of two successive convergents, starting from 1/x and 1/(x + 1 -
    // a). Each pass advances both and stops once they agree to the relative tolerance. For a = 1
    // they are both 1/x after one pass, which gives Q = e^-x.
    double a2nm1 = 1.0, a2n = 1.0, b2nm1 = x, b2n = x + (1.0 - a), c = 1.0, am0, an0;
    do {
      a2nm1 = x * a2n + c * a2nm1;
      b2nm1 = x * b2n + c * b2nm1;
      am0 = a2nm1 / b2nm1;
      c = c + 1.0;
      const double cma = c - a;
      a2n = a2nm1 + cma * a2n;
      b2n = b2nm1 + cma * b2n;
      an0 = a2n / b2n;
    } while (std::fabs(an0 - am0) >= tol * an0);
    QANS = r * an0;
    ANS = 0.5 + (0.5 - QANS);
  };
  // Taylor series for P/r.
  auto taylor = [&](double r) {
    double apn = a + 1.0;
    const double tol = 0.5 * acc;
    // The terms are x/(a+1), then x^2/((a+1)(a+2)) and so on. apn is captured by reference and
    // moves on by one with each ratio.
    const double sum = held_series(
        x / apn,
        [&](int) {
          apn += 1.0;
          return x / apn;
        },
        [&](double t) { return t < tol; });
    ANS = (r / a) * (1.0 + sum);
    QANS = 0.5 + (0.5 - ANS);
  };
  // Asymptotic expansion for Q/r.
  auto asymptotic = [&](double r) {
    double amn = a - 1.0;
    // The terms are (a-1)/x, then (a-1)(a-2)/x^2 and so on. They can change sign once amn falls
    // below zero, hence the absolute value in the test. For whole a the factor reaches 0 and the
    // sum ends by itself.
    const double sum = held_series(
        amn / x,
        [&](int) {
          amn -= 1.0;
          return amn / x;
        },
        [&](double t) { return std::fabs(t) < acc; });
    QANS = (r / x) * (1.0 + sum);
    ANS = 0.5 + (0.5 - QANS);
  };
  // Choice among the three once r = x^a e^-x / Gamma(a) is known.
  auto by_r = [&](double r) {
    // At the finest level x0 is 31, so a = 5.3 uses the Taylor series at x = 4, the continued
    // fraction at x = 10 and the asymptotic expansion at x = 40.
    if (x <= std::max(a, alog10)) {
      taylor(r);
    } else if (x < x0) {
      continued_fraction(r);
    } else {
      asymptotic(r);
    }
  };
  // Temme's expansion; t is the series in 1/a, c and w as published.
  auto temme_end = [&](double l, double c, double w, double t, double rta) {
    // l is x/a. From 1 upwards Q is computed directly and P follows as its complement; below 1 it
    // is the reverse, so no small tail arises from a subtraction.
    if (l >= 1.0) {
      QANS = c * (w + rt2pin * t / rta);
      ANS = 0.5 + (0.5 - QANS);
    } else {
      ANS = c * (w - rt2pin * t / rta);
      QANS = 0.5 + (0.5 - ANS);
    }
  };
  // The coefficient set for |s| small (x/a near 1).
  auto temme_near_one = [&](double z, double u) {
    double c0, c1, c2, c3, c4, c5, c6;
    // z is the signed distance from x = a and u is 1/a. Coarser levels use shorter polynomials and
    // fewer powers of u: up to the seventh at the finest level, the second at the next, and none
    // at the last.
    if (iop == 1) {
      c0 = ((((((d0[6] * z + d0[5]) * z + d0[4]) * z + d0[3]) * z + d0[2]) * z + d0[1]) * z +
            d0[0]) *
               z -
           THIRD;
      c1 = (((((d1[5] * z + d1[4]) * z + d1[3]) * z + d1[2]) * z + d1[1]) * z + d1[0]) * z + d10;
      c2 = ((((d2[4] * z + d2[3]) * z + d2[2]) * z + d2[1]) * z + d2[0]) * z + d20;
      c3 = (((d3[3] * z + d3[2]) * z + d3[1]) * z + d3[0]) * z + d30;
      c4 = (d4[1] * z + d4[0]) * z + d40;
      c5 = (d5[1] * z + d5[0]) * z + d50;
      c6 = d6[0] * z + d60;
      return ((((((d70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
    }
    if (iop == 2) {
      c0 = (d0[1] * z + d0[0]) * z - THIRD;
      c1 = d1[0] * z + d10;
      return (d20 * u + c1) * u + c0;
    }
    return d0[0] * z - THIRD;
  };

  if (a < 1.0) {
    // For a = 1/2, P is 2 Phi(sqrt(2x)) - 1. From x = 0.25 on, Q is taken as twice the upper
    // normal tail instead, which keeps its digits as x grows.
    if (a == 0.5) {
      if (x < 0.25) {
        ANS = 2.0 * ALNORM(std::sqrt(2.0 * x), false) - 1.0;
        QANS = 0.5 + (0.5 - ANS);
      } else {
        QANS = 2.0 * ALNORM(std::sqrt(2.0 * x), true);
        ANS = 0.5 + (0.5 - QANS);
      }
      return;
    }
    if (x < X_SMALL_A) {
      // Taylor series for P(a,x)/x^a.
      double an = 3.0, c = x, sum = x / (a + 3.0), t;
      const double tol = 3.0 * acc / (a + 1.0);
      do {
        an += 1.0;
        c = -c * (x / an);
        t = c / (a + an);
        sum += t;
      } while (std::fabs(t) > tol);
      const double j = a * x * ((sum / 6.0 - 0.5 / (a + 2.0)) * x + 1.0 / (a + 1.0));
      const double z = a * std::log(x);
      const double h = GAM1(a);
      const double g = 1.0 + h;
      // Chooses which tail is computed directly. At x = 0.1, a = 0.05 gives z = -0.115 and goes by
      // Q, while a = 0.4 gives z = -0.92 and goes by P.
      const bool via_q = x < 0.25 ? z > -.13394 : a < x / 2.59;
      if (!via_q) {
        const double w = std::exp(z);
        ANS = w * g * (0.5 + (0.5 - j));
        QANS = 0.5 + (0.5 - ANS);
      } else {
        const double l = 2.0 * std::exp(z / 2.0) * std::sinh(z / 2.0);  // exp(z) - 1
        const double w = 0.5 + (0.5 + l);
        // This is 1 - w*g*(1 - j) rearranged with w = 1 + l and g = 1 + h, so that the ones cancel
        // on paper rather than in rounding.
        QANS = (w * j - l) * g - h;
        // Rounding can push a vanishing Q just below zero; it is then set to 0.
        if (QANS < 0.0) {
          ANS = 1.0;
          QANS = 0.0;
        } else {
          ANS = 0.5 + (0.5 - QANS);
        }
      }
      return;
    }
    const double t1 = a * std::log(x) - x;
    // u is a x^a e^-x. Multiplied by 1 + GAM1(a), which is 1/Gamma(a + 1), it becomes the common
    // factor r without a call to DLGAMA.
    const double u = a * std::exp(t1);
    // The factor has underflowed, and with it Q.
    if (u == 0.0) {
      ANS = 1.0;
      QANS = 0.0;
      return;
    }
    continued_fraction(u * (1.0 + GAM1(a)));
    return;
  }

  if (a < big[iop - 1]) {
    if (!(a > x || x >= x0)) {
      const double twoa = a + a;
      const int m = static_cast<int>(twoa);
      if (twoa == m) {
        // Finite sums for Q when 2a is an integer.
        const int i = m / 2;
        double sum, t, c;
        int n;
        // For whole a, Q is e^-x times the sum of x^k/k! for k below a; a = 3 gives e^-x (1 + x +
        // x^2/2). For half-integers the sum starts from twice the normal tail and c runs through
        // 0.5, 1.5 and so on, so a = 2.5 adds two terms.
        if (a == i) {
          sum = std::exp(-x);
          t = sum;
          n = 1;
          c = 0.0;
        } else {
          const double rtx = std::sqrt(x);
          sum = 2.0 * ALNORM(rtx * MATHCN.sqrt_two, true);
          t = std::exp(-x) / (rtpi * rtx);
          n = 0;
          c = -0.5;
        }
        while (n != i) {
          n += 1;
          c += 1.0;
          t = (x * t) / c;
          sum += t;
        }
        QANS = sum;
        ANS = 0.5 + (0.5 - QANS);
        return;
      }
    }
    const double r = std::exp(a * std::log(x) - x - DLGAMA(a));
    if (r == 0.0) {
      gamma_limit(a, x, ANS, QANS);
      return;
    }
    by_r(r);
    return;
  }

  // a >= BIG
  const double l = x / a;
  // x is positive here, so a zero quotient means that x/a underflowed.
  if (l == 0.0) {
    ANS = 0.0;
    QANS = 1.0;
    return;
  }
  const double s = 0.5 + (0.5 - l);
  double z = RLOG(l);
  // e^-y is the exponential part of r, with y smallest, 0, at x = a.
  const double y = a * z;
  const double rta = std::sqrt(a);
  // The zone narrows as a grows: at the finest level and a = 25 it is |1 - x/a| <= 0.00005.
  if (std::fabs(s) <= e0 / rta) {
    // Temme's expansion for x/a = 1.
    const double c = 0.5 + (0.5 - y);
    const double w = (0.5 - std::sqrt(y) * (0.5 + (0.5 - y * THIRD)) / rtpi) / c;
    const double u = 1.0 / a;
    z = std::sqrt(z + z);
    if (l < 1.0) z = -z;
    temme_end(l, c, w, temme_near_one(z, u), rta);
    return;
  }
  if (std::fabs(s) <= S_TEMME) {
    // General Temme expansion.
    const double c = std::exp(-y);
    const double tail = ALNORM(std::sqrt(2.0 * y), true);
    // When either underflows, the quotient tail/c is useless or undefined, so the normal
    // approximation takes over.
    if (c == 0.0 || tail == 0.0) {
      wilson_hilferty(a, x, ANS, QANS);
      return;
    }
    const double w = tail / c;
    const double u = 1.0 / a;
    z = std::sqrt(z + z);
    // The square root loses the side of x = a; z must be negative below it, because the
    // polynomials contain odd powers.
    if (l < 1.0) z = -z;
    double t;
    if (iop == 1) {
      // So close to x = a the short polynomials suffice; otherwise the full ones below are used.
      if (std::fabs(s) <= 1.E-3) {
        t = temme_near_one(z, u);
      } else {
        const double c0 =
            ((((((((((((d0[12] * z + d0[11]) * z + d0[10]) * z + d0[9]) * z + d0[8]) * z + d0[7]) *
                       z +
                   d0[6]) *
                      z +
                  d0[5]) *
                     z +
                 d0[4]) *
                    z +
                d0[3]) *
                   z +
               d0[2]) *
                  z +
              d0[1]) *
                 z +
             d0[0]) *
                z -
            THIRD;
        const double c1 =
            (((((((((((d1[11] * z + d1[10]) * z + d1[9]) * z + d1[8]) * z + d1[7]) * z + d1[6]) *
                      z +
                  d1[5]) *
                     z +
                 d1[4]) *
                    z +
                d1[3]) *
                   z +
               d1[2]) *
                  z +
              d1[1]) *
                 z +
             d1[0]) *
                z +
            d10;
        const double c2 =
            (((((((((d2[9] * z + d2[8]) * z + d2[7]) * z + d2[6]) * z + d2[5]) * z + d2[4]) * z +
                d2[3]) *
                   z +
               d2[2]) *
                  z +
              d2[1]) *
                 z +
             d2[0]) *
                z +
            d20;
        const double c3 =
            (((((((d3[7] * z + d3[6]) * z + d3[5]) * z + d3[4]) * z + d3[3]) * z + d3[2]) * z +
              d3[1]) *
                 z +
             d3[0]) *
                z +
            d30;
        const double c4 =
            (((((d4[5] * z + d4[4]) * z + d4[3]) * z + d4[2]) * z + d4[1]) * z + d4[0]) * z + d40;
        const double c5 = (((d5[3] * z + d5[2]) * z + d5[1]) * z + d5[0]) * z + d50;
        const double c6 = (d6[1] * z + d6[0]) * z + d60;
        t = ((((((d70 * u + c6) * u + c5) * u + c4) * u + c3) * u + c2) * u + c1) * u + c0;
      }
    } else if (iop == 2) {
      const double c0 =
          (((((d0[5] * z + d0[4]) * z + d0[3]) * z + d0[2]) * z + d0[1]) * z + d0[0]) * z - THIRD;
      const double c1 = (((d1[3] * z + d1[2]) * z + d1[1]) * z + d1[0]) * z + d10;
      const double c2 = d2[0] * z + d20;
      t = (c2 * u + c1) * u + c0;
    } else {
      t = ((d0[2] * z + d0[1]) * z + d0[0]) * z - THIRD;
    }
    temme_end(l, c, w, t, rta);
    return;
  }
  const double t = (1.0 / a) * (1.0 / a);
  // The leading terms of Stirling's series for -ln Gamma(a), from -1/(12a) on. Together with -y
  // and the factor sqrt(a/(2 pi)) they give r without subtracting large logarithms.
  double t1 = (((0.75 * t - 1.0) * t + 3.5) * t - 105.0) / (a * 1260.0);
  t1 -= y;
  const double r = rt2pin * rta * std::exp(t1);
  // The series divide r by a or x, so a quotient that underflows already means the limit.
  if (r / std::max(a, x) == 0.0) {
    gamma_limit(a, x, ANS, QANS);
    return;
  }
  if (a >= A_WILSON) {
    wilson_hilferty(a, x, ANS, QANS);
    return;
  }
  by_r(r);
}

// Upper tail of the chi-square distribution with N degrees of freedom, as Q(N/2, X/2) at the
// middle accuracy level. N = 2 and X = 3 use a = 1 and x = 1.5 and give e^-1.5 = 0.223.
void SA01AD(double X, int32_t N, double& P) {
  // Values between the single-precision -0.001 and 0 are rounding noise of
  // a zero statistic.
  constexpr double ZERO_BAND = double(-0.001f);  // -0.0010000000474974513
  // An X at or below the band still goes to GRATIO, which rejects the negative argument, and P
  // becomes -1.
  if (X > 0.0 || X <= ZERO_BAND) {
    double ANS, QANS;
    GRATIO(double(N) / 2.0, X / 2.0, ANS, QANS, 1);
    P = QANS;
  } else {
    P = 1.0;
  }
}

}  // namespace pellam
