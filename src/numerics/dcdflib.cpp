// dcdflib.cpp: CDFNOR and its helpers. See dcdflib.h.
#include "numerics/dcdflib.h"

#include <cmath>
#include <utility>

namespace pellam {

// Holds the same values as entries 7 to 16 of I1MACH. An index outside 1..10 gives 0.
int32_t IPMPAR(int32_t I) {
  static constexpr int32_t table[10] = {2, 31, 2147483647, 2, 24, -125, 128, 53, -1021, 1024};
  if (I < 1 || I > 10) return 0;
  return table[I - 1];
}

// I <= 1 gives the spacing 2^-52, 2 the smallest normal number, and anything above 2 the largest
// finite number.
double SPMPAR(int32_t I) {
  const double b = IPMPAR(4);
  const int32_t m = IPMPAR(8);
  if (I <= 1) return std::pow(b, 1 - m);
  if (I == 2) {
    const int32_t emin = IPMPAR(9);
    const double binv = 1.0 / b;
    // The power stops at 2^-1019 and three halvings bring it to 2^-1022.
    const double w = std::pow(b, emin + 2);
    return ((w * binv) * binv) * binv;
  }
  const int32_t emax = IPMPAR(10);
  const double bm1 = b - 1.0;
  const double z = std::pow(b, m - 1);
  // w is 1 - 2^-53. Multiplying it by 2^1022 and then twice by 2 reaches the largest double
  // without ever forming 2^1024, which would overflow.
  const double w = ((z - 1.0) * b + bm1) / (b * z);
  const double zz = std::pow(b, emax - 2);
  return ((w * zz) * b) * b;
}

// Horner's scheme from the highest coefficient down, with A[0] the constant term. N must be at
// least 1, since A[N - 1] is read first.
double DEVLPL(std::span<const double> A, int32_t N, double X) {
  double term = A[N - 1];
  for (int32_t i = N - 1; i >= 1; --i) term = A[i - 1] + term * X;
  return term;
}

// Rational approximation in sqrt(-2 ln z), where z is the smaller tail; the sign is put back at
// the end. It only has to be close enough to start the iteration in DINVNR. P must lie strictly
// between 0 and 1 for the logarithm to be finite.
double STVALN(double P) {
  static constexpr double xnum[5] = {-0.322232431088, -1.0, -0.342242088547, -0.0204231210245,
                                     -0.453642210148E-4};
  static constexpr double xden[5] = {0.099348462606, 0.588581570495, 0.531103462366, 0.10353775285,
                                     0.38560700634E-2};
  double sign, z;
  if (P <= 0.5) {
    sign = -1.0;
    z = P;
  } else {
    sign = 1.0;
    z = 1.0 - P;
  }
  const double y = std::sqrt(-2.0 * std::log(z));
  const double result = y + DEVLPL(xnum, 5, y) / DEVLPL(xden, 5, y);
  return sign * result;
}

// Picks one of three rational approximations by |x|. The central one gives the offset from one
// half, the outer two give the tail area beyond |x|.
void CUMNOR(double ARG, double& RESULT, double& CCUM) {
  static constexpr double a[5] = {2.2352520354606839287E00, 1.6102823106855587881E02,
                                  1.0676894854603709582E03, 1.8154981253343561249E04,
                                  6.5682337918207449113E-2};
  static constexpr double b[4] = {4.7202581904688241870E01, 9.7609855173777669322E02,
                                  1.0260932208618978205E04, 4.5507789335026729956E04};
  static constexpr double c[9] = {
      3.9894151208813466764E-1, 8.8831497943883759412E00, 9.3506656132177855979E01,
      5.9727027639480026226E02, 2.4945375852903726711E03, 6.8481904505362823326E03,
      1.1602651437647350124E04, 9.8427148383839780218E03, 1.0765576773720192317E-8};
  static constexpr double d[8] = {2.2266688044328115691E01, 2.3538790178262499861E02,
                                  1.5193775994075548050E03, 6.4855582982667607550E03,
                                  1.8615571640885098091E04, 3.4900952721145977266E04,
                                  3.8912003286093271411E04, 1.9685429676859990727E04};
  static constexpr double p[6] = {2.1589853405795699E-1, 1.274011611602473639E-1,
                                  2.2235277870649807E-2, 1.421619193227893466E-3,
                                  2.9112874951168792E-5, 2.307344176494017303E-2};
  static constexpr double q[5] = {1.28426009614491121E00, 4.68238212480865118E-1,
                                  6.59881378689285515E-2, 3.78239633202758244E-3,
                                  7.29751555083966205E-5};
  constexpr double half = 0.5, one = 1.0, zero = 0.0, sixten = 1.60E0;
  constexpr double sqrpi = 3.9894228040143267794E-1, thrsh = 0.66291E0, root32 = 5.656854248E0;

  const double eps = SPMPAR(1) * 0.5;
  const double min = SPMPAR(2);
  const double x = ARG;
  const double y = std::fabs(x);
  if (y <= thrsh) {
    // |x| <= 0.66291
    double xsq = zero;
    // For a tiny x the square is left at zero and the result reduces to x * a[3] / b[3].
    if (y > eps) xsq = x * x;
    double xnum = a[4] * xsq, xden = xsq;
    for (int i = 0; i < 3; ++i) {
      xnum = (xnum + a[i]) * xsq;
      xden = (xden + b[i]) * xsq;
    }
    RESULT = x * (xnum + a[3]) / (xden + b[3]);
    const double temp = RESULT;
    RESULT = half + temp;
    CCUM = half - temp;
  } else if (y <= root32) {
    // 0.66291 < |x| <= sqrt(32)
    double xnum = c[8] * y, xden = y;
    for (int i = 0; i < 7; ++i) {
      xnum = (xnum + c[i]) * y;
      xden = (xden + d[i]) * y;
    }
    RESULT = (xnum + c[7]) / (xden + d[7]);
    // Splits y^2 into the square of a multiple of 1/16 and a small remainder, so that rounding in
    // y^2 is not magnified by exp. For y = 1.3, xsq is 1.25 and del is 0.05 * 2.55 = 0.1275, and
    // 1.5625 + 0.1275 = 1.69.
    const double xsq = std::trunc(y * sixten) / sixten;
    const double del = (y - xsq) * (y + xsq);
    RESULT = std::exp(-xsq * xsq * half) * std::exp(-del * half) * RESULT;
    CCUM = one - RESULT;
    // RESULT is the small tail at this point, which is the lower area only for negative x.
    if (x > zero) std::swap(RESULT, CCUM);
  } else {
    // |x| > sqrt(32)
    double xsq = one / (x * x);
    double xnum = p[5] * xsq, xden = xsq;
    for (int i = 0; i < 4; ++i) {
      xnum = (xnum + p[i]) * xsq;
      xden = (xden + q[i]) * xsq;
    }
    RESULT = xsq * (xnum + p[4]) / (xden + q[4]);
    RESULT = (sqrpi - RESULT) / y;
    // Uses the signed x, but truncation goes towards zero and both factors of del change sign
    // together, so the result equals that for |x|.
    xsq = std::trunc(x * sixten) / sixten;
    const double del = (x - xsq) * (x + xsq);
    RESULT = std::exp(-xsq * xsq * half) * std::exp(-del * half) * RESULT;
    CCUM = one - RESULT;
    if (x > zero) std::swap(RESULT, CCUM);
  }
  // Values below the smallest normal number are returned as exact zeros.
  if (RESULT < min) RESULT = 0.0;
  if (CCUM < min) CCUM = 0.0;
}

// Newton's method on CUMNOR, with the normal density as the derivative. It solves for the smaller
// of P and Q and mirrors the answer, which keeps the precision of a small tail. P = 0.975 with Q =
// 0.025 solves for about -1.96 and returns 1.96.
double DINVNR(double P, double Q) {
  constexpr int maxit = 100;
  constexpr double eps = 1.0E-13, r2pi = 0.3989422804014326;
  const bool qporq = P <= Q;
  const double pp = qporq ? P : Q;
  const double strtx = STVALN(pp);
  double xcur = strtx;
  for (int i = 1; i <= maxit; ++i) {
    double cum, ccum;
    CUMNOR(xcur, cum, ccum);
    const double dx = (cum - pp) / (r2pi * std::exp(-0.5 * xcur * xcur));
    xcur -= dx;
    if (std::fabs(dx / xcur) < eps) return qporq ? xcur : -xcur;
  }
  // With no convergence after 100 steps the starting approximation is returned, and the caller
  // gets no sign of it.
  return qporq ? strtx : -strtx;
}

// WHICH names the unknown: 1 for P and Q, 2 for X, 3 for MEAN, 4 for SD. Checks run in order and
// stop at the first failure, leaving the unknown unchanged and describing the problem in STATUS
// and BOUND.
void CDFNOR(int32_t WHICH, double& P, double& Q, double& X, double& MEAN, double& SD,
            int32_t& STATUS, double& BOUND) {
  STATUS = 0;
  if (WHICH < 1 || WHICH > 4) {
    BOUND = WHICH < 1 ? 1.0 : 4.0;
    STATUS = -1;
    return;
  }
  // For WHICH 1 both P and Q are outputs, so what they hold on entry is not examined.
  if (WHICH != 1) {
    if (P <= 0.0 || P > 1.0) {
      BOUND = P <= 0.0 ? 0.0 : 1.0;
      STATUS = -2;
      return;
    }
    if (Q <= 0.0 || Q > 1.0) {
      BOUND = Q <= 0.0 ? 0.0 : 1.0;
      STATUS = -3;
      return;
    }
    const double pq = P + Q;
    // Subtracting one half twice avoids rounding 1 - pq in one step; the sum may miss 1 by three
    // spacings, about 6.7e-16.
    if (std::fabs((pq - 0.5) - 0.5) > 3.0 * SPMPAR(1)) {
      BOUND = pq < 0.0 ? 0.0 : 1.0;
      STATUS = 3;
      return;
    }
  }
  // SD is the output of WHICH 4, so its old value must not cause a refusal.
  if (WHICH != 4 && SD <= 0.0) {
    BOUND = 0.0;
    STATUS = -6;
    return;
  }
  if (WHICH == 1) {
    CUMNOR((X - MEAN) / SD, P, Q);
  } else if (WHICH == 2) {
    X = SD * DINVNR(P, Q) + MEAN;
  } else if (WHICH == 3) {
    MEAN = X - SD * DINVNR(P, Q);
  } else {
    SD = (X - MEAN) / DINVNR(P, Q);
  }
}

}  // namespace pellam
