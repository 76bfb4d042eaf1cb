/*
 * Computes tail probabilities of the F, gamma and normal distributions, with the beta and gamma
 * functions under them, from the arguments alone; no state is kept between calls. fTailProbability
 * turns F into a beta ratio, which incompleteBeta gets from an asymptotic expansion, a series or a
 * continued fraction. gammaTailProbability chooses in a similar way among the other gammaTail
 * functions, which rely on the ranges it has checked. A NaN argument comes back as -1 from these
 * three, as NaN from normalTail and inverseNormal, and as the largest double from logGamma.
 */
#include "probability.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace tabulon {

namespace {

constexpr double kEpsilon = 2.220446049250313e-16;
constexpr double kLargest = 1.7976931348623157e308;
constexpr double kTailFloor = 8.76e-27;        // about exp(-60)
constexpr double kTailDivisorCap = 5e10;
// Stopping threshold of the gamma series and fractions; those results are good to roughly three
// digits, far fewer than a double holds.
constexpr double kGammaAccuracy = 5e-4;
constexpr double kRootTwoPiInverse = 0.3989422917366028;  // 1/sqrt(2 pi), single precision
constexpr double kRootPi = 1.7724539041519165;
constexpr double kRootTwo = 1.4142135381698608;
constexpr double kThird = 0.3333333432674408;
constexpr double kLn10 = 2.3025851249694824;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Soper's reduction pays one term for each unit of qq + cx*s and then a
// geometric tail in xx, which grows with the degrees of freedom; past this
// many terms the ratio comes from its continued fraction instead, whose cost
// hardly depends on them.
constexpr int64_t kSeriesTermLimit = 2000;

// I_x(a, b) by the continued fraction of the incomplete beta function
// (modified Lentz), taken on the side where it converges fast; y = 1 - x.
double betaContinuedFraction(double a, double b, double x, double y) {
  bool swapped = false;
  // I_x(a, b) = 1 - I_y(b, a). With a = 1, b = 3, x = 0.5 the bound is 2/6, so the fraction runs
  // on a = 3, b = 1 and the end subtracts from 1.
  if (x > (a + 1) / (a + b + 2)) {
    std::swap(a, b);
    std::swap(x, y);
    swapped = true;
  }
  constexpr double tiny = 1e-300;
  const double qab = a + b, qap = a + 1, qam = a - 1;
  double c = 1, d = 1 - qab * x / qap;
  if (std::fabs(d) < tiny) d = tiny;
  d = 1 / d;
  double h = d;
  // A pass takes two steps of the fraction, the even coefficient and then the odd one. It stops
  // when the last factor differs from 1 by no more than rounding; at the limit the latest h is
  // used.
  for (int m = 1; m <= 100000; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1 + aa * d;
    if (std::fabs(d) < tiny) d = tiny;
    c = 1 + aa / c;
    if (std::fabs(c) < tiny) c = tiny;
    d = 1 / d;
    const double del = d * c;
    h *= del;
    if (std::fabs(del - 1) <= kEpsilon) break;
  }
  // x^a y^b / (a B(a, b)) for the sides as chosen above, built in logarithms because the powers
  // and gammas alone would leave the range of a double.
  const double front = std::exp(a * std::log(x) + b * std::log(y) + logGamma(a + b) -
                                logGamma(a) - logGamma(b)) /
                       a;
  const double w = front * h;
  return swapped ? 1 - w : w;
}

// Sums kept terms as the published routine does: the later terms' sum first,
// then the first twenty from the last back to the first.
struct TermSum {
  double kept[20];
  int count = 0;
  double later = 0;
  void add(double t) {
    if (count < 20)
      kept[count++] = t;
    else
      later += t;
  }
  double total() const {
    double sum = later;
    for (int k = count - 1; k >= 0; --k) sum += kept[k];
    return sum;
  }
};

}  // namespace

// The upper tail of F is I_x(df2/2, df1/2) with x = df2 / (df2 + df1 F). For df1 = 2, df2 = 10, F
// = 1 that is x = 0.8333 with parameters 5 and 1, hence x^5 = 0.402. F <= 0 gives 1 before the
// degrees of freedom are checked.
double fTailProbability(int df1, int df2, double F) {
  if (std::isnan(F)) return -1.0;
  if (F <= 0) return 1.0;
  if (df1 < 1 || df2 < 1) return -1.0;
  if (std::isinf(F)) return kTailFloor / kTailDivisorCap;
  const double x = double(df2) / (double(df2) + double(df1) * F);
  const double b = df2 / 2.0;
  const double a = df1 / 2.0;
  const double P = incompleteBeta(1, x, b, a);
  if (P >= kTailFloor) return P;
  // Tail extension from the leading term of I_x(b, a), which divides by b.
  const double V = logGamma(a + b) - logGamma(b) - logGamma(a) + b * std::log(x) +
                   a * std::log(F * a / (b + F * a)) - std::log(b);
  // V is the logarithm of the tail. Below -60 the result is a slowly falling positive figure
  // instead of exp(V): V = -69 gives 8.76e-27 / 10. At V = -60 the divisor is 1, so the pieces
  // meet.
  if (V >= -60) return std::exp(V);
  return kTailFloor / std::min(-59 - V, kTailDivisorCap);
}

// Returns I_x(p, q) when lower is nonzero, 1 minus it when lower is 0, and -1 for arguments out of
// range. The two sides may trade places on the way; complement records whether W must then be
// taken from 1.
double incompleteBeta(int lower, double x, double p, double q) {
  if (std::isnan(x) || std::isnan(p) || std::isnan(q)) return -1.0;
  if (p <= 0 || q <= 0 || x < 0 || x > 1) return -1.0;
  // The ends have to leave here, since the methods below take logarithms of x and 1 - x.
  if (x == 0 || x == 1) return lower != 0 ? x : 1 - x;
  double y = 1 - x;
  double s = p + q;
  bool complement = lower == 0;
  double W;
  if (p >= 200 && q >= 200) {
    // Both forms equal p - (p + q) x, and the expansion needs a value that is not negative. For p
    // = 200, q = 300, x = 0.5 it is -50; after the swap to p = 300, q = 200 it is 50.
    double lambda = p <= q ? p - s * x : s * y - q;
    if (lambda < 0) {
      std::swap(p, q);
      std::swap(x, y);
      complement = !complement;
      lambda = -lambda;
    }
    W = betaRatioAsymptotic(p, q, lambda, kEpsilon);
  } else {
    const bool keep = p <= q ? (q + 1) * x <= std::fabs(p - 1) * y
                             : (p + 1) * y >= std::fabs(q - 1) * x;
    const double pp = keep ? p : q;
    const double qq = keep ? q : p;
    const double xx = keep ? x : y;
    if (!keep) complement = !complement;
    const double cx = 1 - xx;
    if (cx == 0) {
      // xx rounds to 1: the ratio is 1 to working precision (the series
      // would divide by zero).
      W = 1;
    } else if (qq + cx * s + std::log(kEpsilon) / std::log(xx) > double(kSeriesTermLimit)) {
      // the reduction's steps plus the geometric tail in xx that follows them
      W = betaContinuedFraction(pp, qq, xx, cx);
    } else {
      // Soper's reduction (AS 63) on the chosen orientation.
      const double beta = logGamma(pp) + logGamma(qq) - logGamma(s);
      // Number of reducing steps before the geometric tail. For pp = 5, qq = 1, xx = 0.8333 it is
      // int(1 + 0.1667 * 6) = 2, but the first factor qq - 1 is 0, so the sum stays 1 and W
      // becomes xx^5 = 0.402.
      int64_t ns = int64_t(qq + cx * s);
      double ratio = ns == 0 ? xx : xx / cx;
      double term = 1, ai = 1, sum = 1, temp = qq - 1;
      int64_t terms = 0;
      bool converged = false;
      while (terms++ < kSeriesTermLimit) {
        --ns;
        term = term * temp * ratio / (pp + ai);
        sum += term;
        ai += 1;
        if (ns >= 0) {
          temp = qq - ai;
          if (ns == 0) ratio = xx;
        } else {
          // s serves as a running factor from here on, which is why beta has to be computed from
          // it before the loop.
          temp = s;
          s += 1;
        }
        if (std::fabs(term) <= kEpsilon * sum) {
          converged = true;
          break;
        }
      }
      // The loop leaves pp, qq, xx and cx untouched, so the continued fraction can start afresh
      // when the terms run out.
      W = converged ? sum * std::exp(pp * std::log(xx) + (qq - 1) * std::log(cx) - beta) / pp
                    : betaContinuedFraction(pp, qq, xx, cx);
    }
  }
  if (complement) W = 1 - W;
  return std::clamp(W, 0.0, 1.0);
}

// Asymptotic expansion of I_x(a, b) for large a and b, with lambda = (a + b)(1 - x) - b >= 0. The
// factor exp(-f) multiplies a sum in powers of w0, whose coefficients d are built order by order
// from a0, b0 and c.
double betaRatioAsymptotic(double a, double b, double lambda, double eps) {
  constexpr double e0 = 1.1283791065216064;   // 2/sqrt(pi), single precision
  constexpr double e1 = 0.3535533845424652;   // 2^(-3/2), single precision
  constexpr double twoThirds = 0.6666666865348816;
  constexpr int num = 30;
  // Slot 0 stays unused, and the pass with n = 30 writes index 31, so num + 2 slots are needed.
  double a0[num + 2] = {}, b0[num + 2] = {}, c[num + 2] = {}, d[num + 2] = {};

  double h, r0, r1, w0;
  if (a < b) {
    h = a / b;
    r0 = 1 / (1 + h);
    r1 = (b - a) / b;
    w0 = 1 / std::sqrt(a * (1 + h));
  } else {
    h = b / a;
    r0 = 1 / (1 + h);
    r1 = (b - a) / a;
    w0 = 1 / std::sqrt(b * (1 + h));
  }
  const double f = a * xMinusLog1p(-lambda / a) + b * xMinusLog1p(lambda / b);
  const double t = std::exp(-f);
  if (t == 0) return 0;
  const double z0 = std::sqrt(f);
  const double z = 0.5 * (z0 / e1);
  const double z2 = f + f;

  a0[1] = twoThirds * r1;
  c[1] = -0.5 * a0[1];
  d[1] = -c[1];
  double j0 = 0.4431134865136976 * scaledErfc(z0);
  double j1 = e1;
  double sum = j0 + d[1] * w0 * j1;

  double s = 1, hn = 1, w = w0, znm1 = z, zn = z2;
  const double h2 = h * h;
  for (int n = 2; n <= num; n += 2) {
    hn = h2 * hn;
    a0[n] = 2 * r0 * (1 + h * hn) / (n + 2.0);
    const int np1 = n + 1;
    s += hn;
    a0[np1] = 2 * r1 * s / (n + 3.0);
    for (int i = n; i <= np1; ++i) {
      const double r = -0.5 * (i + 1.0);
      b0[1] = r * a0[1];
      for (int m = 2; m <= i; ++m) {
        double bsum = 0;
        for (int j = 1; j <= m - 1; ++j) bsum += (j * r - (m - j)) * a0[j] * b0[m - j];
        b0[m] = r * a0[m] + bsum / m;
      }
      c[i] = b0[i] / (i + 1.0);
      double dsum = 0;
      for (int j = 1; j <= i - 1; ++j) dsum += d[i - j] * c[j];
      d[i] = -(dsum + c[i]);
    }
    // j0 serves the even orders and j1 the odd ones. Both use the powers of z2 before these are
    // advanced, so the four lines must keep their sequence.
    j0 = e1 * znm1 + (n - 1.0) * j0;
    j1 = e1 * zn + n * j1;
    znm1 = z2 * znm1;
    zn = z2 * zn;
    w = w0 * w;
    const double t0 = d[n] * w * j0;
    w = w0 * w;
    const double t1 = d[np1] * w * j1;
    sum += t0 + t1;
    if (std::fabs(t0) + std::fabs(t1) <= eps * sum) break;
  }
  const double u = std::exp(-betaLogCorrection(a, b));
  return e0 * t * u * sum;
}

// x - ln(1 + x) for x > -1. Near 0 the direct difference cancels: x = 0.001 leaves about 5e-7 from
// two numbers near 0.001, so a rational fit is used there.
double xMinusLog1p(double x) {
  constexpr double a = 0.0566749439387324, b = 0.0456512608815524;
  constexpr double p0 = 0.333333333333333, p1 = -0.224696413112536, p2 = 0.00620886815375787;
  constexpr double q1 = -1.27408923933623, q2 = 0.354508718369557;
  if (x < -0.39 || x > 0.57) return x - std::log((x + 0.5) + 0.5);
  double h, w1;
  if (x < -0.18) {
    // Since 1 + x = 0.7 (1 + h), the result is h - ln(1 + h) plus a - 0.3 h, where a is the
    // function's value at -0.3. The next branch does the same around 1/3.
    h = (x + 0.3) / 0.7;
    w1 = a - h * 0.3;
  } else if (x > 0.18) {
    h = 0.75 * x - 0.25;
    w1 = b + h / 3.0;
  } else {
    h = x;
    w1 = 0;
  }
  const double r = h / (h + 2);
  const double t = r * r;
  const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1);
  return 2 * t * (1 / (1 - r) - r * w) + w1;
}

double scaledErfc(double x) {
  if (x < 0) return 2 * normalTail(-x * kRootTwo, 0) * std::exp(std::min(x * x, 708.0));
  // Up to 25 the exponential, at most e^625, stays in range, and the tail argument of at most 35.4
  // is below the cutoff of 37 in normalTail. Larger x uses an expansion in 1/x^2 that needs
  // neither.
  if (x <= 25) return 2 * normalTail(x * kRootTwo, 1) * std::exp(x * x);
  const double t = 1 / (x * x);
  const double top =
      (((2.10144126479064 * t + 26.2370141675169) * t + 21.3688200555087) * t + 4.6580782871847) *
          t +
      0.282094791773523;
  const double bot =
      (((94.153775055546 * t + 187.11481179959) * t + 99.0191814623914) * t + 18.0124575948747) *
          t +
      1;
  return (0.564189583547756 - t * top / bot) / x;
}

// The Stirling corrections of ln Gamma at a0 and at b0, less the one at a0 + b0. The series run in
// 1/a^2 and 1/b^2, so both arguments must be large; their order does not matter.
double betaLogCorrection(double a0, double b0) {
  constexpr double c0 = 0.0833333333333333, c1 = -0.00277777777760991, c2 = 0.00079365066682539,
                   c3 = -0.00059520293135187, c4 = 0.000837308034031215,
                   c5 = -0.00165322962780713;
  const double a = std::min(a0, b0);
  const double b = std::max(a0, b0);
  const double h = a / b;
  const double c = h / (1 + h);
  const double x = 1 / (1 + h);
  const double x2 = x * x;
  // These are the sums 1 + x + ... + x^(n - 1); with them the corrections at b and a + b are never
  // subtracted as two nearly equal numbers.
  const double s3 = 1 + (x + x2);
  const double s5 = 1 + (x + x2 * s3);
  const double s7 = 1 + (x + x2 * s5);
  const double s9 = 1 + (x + x2 * s7);
  const double s11 = 1 + (x + x2 * s9);
  double t = (1 / b) * (1 / b);
  double w = ((((c5 * s11 * t + c4 * s9) * t + c3 * s7) * t + c2 * s5) * t + c1 * s3) * t + c0;
  w *= c / b;
  t = (1 / a) * (1 / a);
  return (((((c5 * t + c4) * t + c3) * t + c2) * t + c1) * t + c0) / a + w;
}

// ln Gamma(x) for positive x, from rational fits on several ranges up to 12 and Stirling's series
// above. Zero, negative, NaN and too large arguments return the largest double, which a caller
// cannot tell from an error by its sign.
double logGamma(double x) {
  constexpr double d1 = -5.772156649015328605195174e-1;
  constexpr double p1[8] = {4.945235359296727046734888e0, 2.018112620856775083915565e2,
                            2.290838373831346393026739e3, 1.131967205903380828685045e4,
                            2.855724635671635335736389e4, 3.848496228443793359990269e4,
                            2.637748787624195437963534e4, 7.225813979700288197698961e3};
  constexpr double q1[8] = {6.748212550303777196073036e1, 1.113332393857199323513008e3,
                            7.738757056935398733233834e3, 2.763987074403340708898585e4,
                            5.499310206226157329794414e4, 6.161122180066002127833352e4,
                            3.635127591501940507276287e4, 8.785536302431013170870835e3};
  constexpr double d2 = 4.227843350984671393993777e-1;
  constexpr double p2[8] = {4.974607845568932035012064e0, 5.424138599891070494101986e2,
                            1.550693864978364947665077e4, 1.847932904445632425417223e5,
                            1.088204769468828767498470e6, 3.338152967987029735917223e6,
                            5.106661678927352456275255e6, 3.074109054850539556250927e6};
  constexpr double q2[8] = {1.830328399370592604055942e2, 7.765049321445005871323047e3,
                            1.331903827966074194402448e5, 1.136705821321969608938755e6,
                            5.267964117437946917577538e6, 1.346701454311101692290052e7,
                            1.782736530353274213975932e7, 9.533095591844353613395747e6};
  constexpr double d4 = 1.791759469228055000094023e0;
  constexpr double p4[8] = {1.474502166059939948905062e4, 2.426813369486704502836312e6,
                            1.214755574045093227939592e8, 2.663432449630976949898078e9,
                            2.940378956634553899906876e10, 1.702665737765398868392998e11,
                            4.926125793377430887588120e11, 5.606251856223951465078242e11};
  constexpr double q4[8] = {2.690530175870899333379843e3, 6.393885654300092398984238e5,
                            4.135599930241388052042842e7, 1.120872109616147941376570e9,
                            1.488613728678813811542398e10, 1.016803586272438228077304e11,
                            3.417476345507377132798597e11, 4.463158187419713286462081e11};
  constexpr double c[7] = {-1.910444077728e-03,          8.4171387781295e-04,
                           -5.952379913043012e-04,       7.93650793500350248e-04,
                           -2.777777777777681622553e-03, 8.333333333333333331554247e-02,
                           5.7083835261e-03};
  constexpr double lnRootTwoPi = 0.9189385332046728;
  constexpr double xbig = 4.29e73;
  constexpr double frtbig = 2.56e18;
  constexpr double pnt68 = 0.6796875;

  if (std::isnan(x) || x <= 0 || x > xbig) return kLargest;
  const double y = x;
  if (y <= kEpsilon) return -std::log(y);
  if (y <= 1.5) {
    double corr, xm1;
    // Below 0.68 the fits give ln Gamma(y + 1), and corr = -ln y steps back to y. Between 0.5 and
    // 0.68, y + 1 is nearer to 2 than to 1, so the fit around 2 is used with xm2 = (y + 1) - 2.
    if (y < pnt68) {
      corr = -std::log(y);
      xm1 = y;
    } else {
      corr = 0;
      xm1 = (y - 0.5) - 0.5;
    }
    if (y <= 0.5 || y >= pnt68) {
      double xden = 1, xnum = 0;
      for (int i = 0; i < 8; ++i) {
        xnum = xnum * xm1 + p1[i];
        xden = xden * xm1 + q1[i];
      }
      return corr + xm1 * (d1 + xm1 * (xnum / xden));
    }
    const double xm2 = (y - 0.5) - 0.5;
    double xden = 1, xnum = 0;
    for (int i = 0; i < 8; ++i) {
      xnum = xnum * xm2 + p2[i];
      xden = xden * xm2 + q2[i];
    }
    return corr + xm2 * (d2 + xm2 * (xnum / xden));
  }
  if (y <= 4) {
    const double xm2 = y - 2;
    double xden = 1, xnum = 0;
    for (int i = 0; i < 8; ++i) {
      xnum = xnum * xm2 + p2[i];
      xden = xden * xm2 + q2[i];
    }
    return xm2 * (d2 + xm2 * (xnum / xden));
  }
  if (y <= 12) {
    const double xm4 = y - 4;
    // The start of -1 belongs to the signs of the q4 table; the 1 of the other ranges would give
    // another denominator.
    double xden = -1, xnum = 0;
    for (int i = 0; i < 8; ++i) {
      xnum = xnum * xm4 + p4[i];
      xden = xden * xm4 + q4[i];
    }
    return d4 + xm4 * (xnum / xden);
  }
  double res = 0;
  if (y <= frtbig) {
    res = c[6];
    const double ysq = y * y;
    for (int i = 0; i < 6; ++i) res = res / ysq + c[i];
  }
  res /= y;
  const double corr = std::log(y);
  res = res + lnRootTwoPi - 0.5 * corr;
  return res + y * (corr - 1);
}

// P(Z > x) when upper is nonzero, otherwise P(Z <= x). The tail beyond |x| comes first and is
// taken from 1 when the larger side is wanted: x = 1.96 with upper = 0 gives 1 - 0.025.
double normalTail(double x, int upper) {
  if (std::isnan(x)) return kNaN;
  const double z = std::fabs(x);
  const bool complement = (x >= 0 && upper == 0) || (x < 0 && upper != 0);
  double r;
  // Past 8.2 the tail is lost in the rounding of 1, so the larger side is exactly 1; the small
  // side is followed out to 37.
  if (z > 37 || (z > 8.2 && complement)) {
    r = 0;
  } else {
    const double e = std::exp(-z * z / 2);
    if (z < 8) {
      const double N =
          ((((((0.03526249659989109 * z + 0.7003830644436881) * z + 6.37396220353165) * z +
              33.912866078383) *
                 z +
             112.0792914978709) *
                z +
            221.2135961699311) *
               z +
           220.2068679123761);
      const double D =
          (((((((0.08838834764831845 * z + 1.755667163182642) * z + 16.06417757920695) * z +
               86.78073220294608) *
                  z +
              296.5642487796737) *
                 z +
             637.3336333788311) *
                z +
            793.8265125199484) *
               z +
           440.4137358247522);
      r = e * N / D;
    } else {
      r = e * kRootTwoPiInverse / (z + 1 / (z + 2 / (z + 3 / (z + 4 / (z + 0.65)))));
    }
  }
  return complement ? 1 - r : r;
}

// The x with P(Z <= x) = p. For p from 0.075 to 0.925 the fit is in q; outside, it is in sqrt(-ln
// r) with r the smaller tail, and the sign is put back last.
double inverseNormal(double p) {
  if (std::isnan(p)) return kNaN;
  constexpr double a[8] = {3.3871328727963666080e0, 1.3314166789178437745e+2,
                           1.9715909503065514427e+3, 1.3731693765509461125e+4,
                           4.5921953931549871457e+4, 6.7265770927008700853e+4,
                           3.3430575583588128105e+4, 2.5090809287301226727e+3};
  constexpr double b[8] = {1.0,
                           4.2313330701600911252e+1, 6.8718700749205790830e+2,
                           5.3941960214247511077e+3, 2.1213794301586595867e+4,
                           3.9307895800092710610e+4, 2.8729085735721942674e+4,
                           5.2264952788528545610e+3};
  constexpr double c[8] = {1.42343711074968357734e0, 4.63033784615654529590e0,
                           5.76949722146069140550e0, 3.64784832476320460504e0,
                           1.27045825245236838258e0, 2.41780725177450611770e-1,
                           2.27238449892691845833e-2, 7.74545014278341407640e-4};
  constexpr double d[8] = {1.0,
                           2.05319162663775882187e0, 1.67638483018380384940e0,
                           6.89767334985100004550e-1, 1.48103976427480074590e-1,
                           1.51986665636164571966e-2, 5.47593808499534494600e-4,
                           1.05075007164441684324e-9};
  constexpr double e[8] = {6.65790464350110377720e0, 5.46378491116411436990e0,
                           1.78482653991729133580e0, 2.96560571828504891230e-1,
                           2.65321895265761230930e-2, 1.24266094738807843860e-3,
                           2.71155556874348757815e-5, 2.01033439929228813265e-7};
  constexpr double f[8] = {1.0,
                           5.99832206555887937690e-1, 1.36929880922735805310e-1,
                           1.48753612908506148525e-2, 7.86869131145613259100e-4,
                           1.84631831751005468180e-5, 1.42151175831644588870e-7,
                           2.04426310338993978564e-15};
  auto poly = [](const double* k, double r) {
    return ((((((k[7] * r + k[6]) * r + k[5]) * r + k[4]) * r + k[3]) * r + k[2]) * r + k[1]) *
               r +
           k[0];
  };
  const double q = p - 0.5;
  if (std::fabs(q) <= 0.425) {
    const double r = 0.180625 - q * q;
    return q * poly(a, r) / poly(b, r);
  }
  double r = q < 0 ? p : 1 - p;
  // A p at or beyond 0 or 1 ends here and yields a large finite value instead of an infinity.
  if (r <= 0) r = 1e-38;
  r = std::sqrt(-std::log(r));
  double value;
  if (r <= 5) {
    r -= 1.6;
    value = poly(c, r) / poly(d, r);
  } else {
    r -= 5;
    value = poly(e, r) / poly(f, r);
  }
  return q < 0 ? -value : value;
}

// 1 / Gamma(1 + a) - 1, which is 0 at a = 0 and a = 1, where a direct difference would cancel.
// Above 0.5 the fits are entered with t = a - 1 and the step back divides by a: a = 0.75 uses t =
// -0.25.
double reciprocalGammaMinusOne(double a) {
  constexpr double p[7] = {0.577215664901533,  -0.409078193005776, -0.230975380857675,
                           0.0597275330452234, 0.0076696818164949, -0.00514889771323592,
                           0.000589597428611429};
  constexpr double q[5] = {1.0, 0.427569613095214, 0.158451672430138, 0.0261132021441447,
                           0.00423244297896961};
  constexpr double r[9] = {-0.422784335098468, -0.771330383816272,  -0.244757765222226,
                           0.118378989872749,  0.000930357293360349, -0.0118290993445146,
                           0.00223047661158249, 0.000266505979058923, -0.000132674909766242};
  constexpr double s1 = 0.273076135303957, s2 = 0.0559398236957378;
  double t = a;
  const double d = a - 0.5;
  if (d > 0) t = d - 0.5;
  if (t < 0) {
    const double top =
        (((((((r[8] * t + r[7]) * t + r[6]) * t + r[5]) * t + r[4]) * t + r[3]) * t + r[2]) * t +
         r[1]) *
            t +
        r[0];
    const double bot = (s2 * t + s1) * t + 1;
    const double w = top / bot;
    if (d > 0) return t * w / a;
    return a * ((w + 0.5) + 0.5);
  }
  if (t == 0) return 0;
  const double top =
      (((((p[6] * t + p[5]) * t + p[4]) * t + p[3]) * t + p[2]) * t + p[1]) * t + p[0];
  const double bot = (((q[4] * t + q[3]) * t + q[2]) * t + q[1]) * t + 1;
  const double w = top / bot;
  if (d > 0) return (t / a) * ((w - 0.5) - 0.5);
  return a * w;
}

// x - 1 - ln x, the function of xMinusLog1p taken at the ratio itself. It is 0 at x = 1 and
// positive elsewhere, so gammaTailTemme can take its root.
double xMinusOneMinusLog(double x) {
  constexpr double a = 0.0566749439387324, b = 0.0456512608815524;
  constexpr double p0 = 0.333333333333333, p1 = -0.224696413112536, p2 = 0.00620886815375787;
  constexpr double q1 = -1.27408923933623, q2 = 0.354508718369557;
  if (x < 0.61 || x > 1.57) return ((x - 0.5) - 0.5) - std::log(x);
  double u, w1;
  if (x < 0.82) {
    u = (x - 0.7) / 0.7;
    w1 = a - u * 0.3;
  } else if (x > 1.18) {
    u = 0.75 * x - 1;
    w1 = b + u / 3.0;
  } else {
    u = (x - 0.5) - 0.5;
    w1 = 0;
  }
  const double r = u / (u + 2);
  const double t = r * r;
  const double w = ((p2 * t + p1) * t + p0) / ((q2 * t + q1) * t + 1);
  return 2 * t * (1 / (1 - r) - r * w) + w1;
}

// Q(a, x) for 0 < a < 1 and small x, from the power series of P. The first two terms enter j
// directly, so sum starts with the third.
double gammaTailSmallX(double a, double x, double accuracy) {
  double an = 3, c = x, sum = x / (a + 3);
  const double tolerance = 3 * accuracy / (a + 1);
  double t;
  do {
    an += 1;
    c = -c * (x / an);
    t = c / (a + an);
    sum += t;
  } while (std::fabs(t) > tolerance);
  const double j = a * x * ((sum / 6 - 0.5 / (a + 2)) * x + 1 / (a + 1));
  const double z = a * std::log(x);
  const double h = reciprocalGammaMinusOne(a);
  const double g = 1 + h;
  // Where x^a is small enough, 1 - P loses little. Otherwise Q is formed from l = x^a - 1 and h,
  // so that no two values near 1 are subtracted; sinh keeps the digits of l.
  if ((x < 0.25 && z <= -0.13394) || (x >= 0.25 && a >= x / 2.59)) {
    const double P = std::exp(z) * g * (0.5 + (0.5 - j));
    return 0.5 + (0.5 - P);
  }
  const double l = 2 * std::exp(z / 2) * std::sinh(z / 2);
  const double w = 0.5 + (0.5 + l);
  const double Q = (w * j - l) * g - h;
  return Q <= 0 ? 0 : Q;
}

double gammaTailContinuedFraction(double a, double x, double tolerance) {
  double a2nm1 = 1, a2n = 1, b2nm1 = x, b2n = x + (1 - a), c = 1;
  double am0, an0;
  // The test is negated so that a NaN quotient does not pass for convergence; the limit on c then
  // ends the loop.
  do {
    a2nm1 = x * a2n + c * a2nm1;
    b2nm1 = x * b2n + c * b2nm1;
    am0 = a2nm1 / b2nm1;
    c += 1;
    a2n = a2nm1 + (c - a) * a2n;
    b2n = b2nm1 + (c - a) * b2n;
    an0 = a2n / b2n;
  } while (!(std::fabs(an0 - am0) < tolerance * an0) && c < 1e6);
  return an0;
}

// Q(m/2, x) as a finite sum: m = 4, x = 3 gives e^-3 (1 + 3) = 0.199. An odd m starts from
// erfc(sqrt x) and adds m / 2 terms with the divisors 0.5, 1.5 and so on.
double gammaTailHalfInteger(int m, double x) {
  const int i = m / 2;
  if (m % 2 == 0) {
    double t = std::exp(-x);
    double sum = t;
    for (int c = 1; c <= i - 1; ++c) {
      t = x * t / c;
      sum += t;
    }
    return sum;
  }
  const double rx = std::sqrt(x);
  double Q = 2 * normalTail(rx * kRootTwo, 1);
  double t = std::exp(-x) / (rx * kRootPi);
  double c = -0.5;
  for (int n = 0; n < i; ++n) {
    c += 1;
    t = x * t / c;
    Q += t;
  }
  return Q;
}

// Q(a, x) for l = x / a near 1, with s = |1 - l|. z takes the sign of l - 1. From the mean upwards
// the tail itself is returned; below it the lower tail is found and taken from 1.
double gammaTailTemme(double a, double s, double l, double e0) {
  const double z0 = xMinusOneMinusLog(l);
  const double y = a * z0;
  const double rta = std::sqrt(a);
  double z = std::sqrt(z0 + z0);
  if (l < 1) z = -z;
  double c, w, t;
  if (s <= e0 / rta) {
    c = 0.5 + (0.5 - y);
    w = (0.5 - std::sqrt(y) * (0.5 + (0.5 - y * kThird)) / kRootPi) / c;
    t = 0.0833333333333333 * z - kThird;
  } else {
    c = std::exp(-y);
    w = normalTail(std::sqrt(y + y), 1) / c;
    t = ((0.00115740740740741 * z - 0.0148148148148148) * z + 0.0833333333333333) * z - kThird;
  }
  if (l >= 1) return c * (w + kRootTwoPiInverse * t / rta);
  return 1 - c * (w - kRootTwoPiInverse * t / rta);
}

// Treats the cube root of x / a as nearly normal, with h close to 1/(9a), and corrects the deviate
// w to z. It is called for a >= 1000 with x more than 40 percent away from a.
double gammaTailWilsonHilferty(double a, double x) {
  const double h = 0.111111119389534 / a;
  const double d = h * (1 - 3.3333332538604736 * h * h);
  const double w = (std::pow(x / a, kThird) - 1 + d) / std::sqrt(d - h * h * h);
  const double u = w * w - 1;
  const double z = w - (h * kThird) * (2 * u * std::sqrt(h) - 0.25 * w * (u - 2));
  return z >= 0 ? normalTail(z, 1) : 0.5 + (0.5 - normalTail(z, 0));
}

// Q(a, x), the upper tail of the gamma distribution. Exact and special cases return first, and
// later branches count on that; what remains is a series, fraction or expansion times r = x^a e^-x
// / Gamma(a). If r underflows, the answer is 1 for x up to a and 0 above.
double gammaTailProbability(double a, double x) {
  if (std::isnan(a) || std::isnan(x)) return -1.0;
  if (a < 0 || x < 0 || (a == 0 && x == 0)) return -1.0;
  if (a == 0) return 0;
  if (x == 0) return 1;
  if (std::isinf(x)) return 0;
  if (a == 0.5) {
    const double z = std::sqrt(2 * x);
    return x < 0.25 ? 2 * (1 - normalTail(z, 0)) : 2 * normalTail(z, 1);
  }
  double r;
  if (a < 1) {
    if (x < 1.1) return gammaTailSmallX(a, x, kGammaAccuracy);
    // a (1 + h), with h from reciprocalGammaMinusOne, is 1 / Gamma(a), so r needs no call of
    // logGamma.
    const double u = a * std::exp(a * std::log(x) - x);
    if (u == 0) return 0;
    r = u * (1 + reciprocalGammaMinusOne(a));
    return r * gammaTailContinuedFraction(a, x, kGammaAccuracy);
  }
  if (a < 10) {
    // A whole 2a allows the finite sum, and a <= x < 9.7 keeps m at 19 or less.
    if (a <= x && x < 9.7 && std::trunc(2 * a) == 2 * a)
      return gammaTailHalfInteger(int(2 * a), x);
    r = std::exp(a * std::log(x) - x - logGamma(a));
  } else {
    const double l = x / a;
    if (l == 0) return 1;
    const double s = 0.5 + (0.5 - l);
    if (std::fabs(s) <= 0.4) {
      // Far in the tails exp(-y) underflows inside the expansion; the ratio
      // is then 0 or 1 to working precision.
      if (a * xMinusOneMinusLog(l) >= 700) return a >= x ? 1 : 0;
      return gammaTailTemme(a, std::fabs(s), l, 0.14);
    }
    if (a >= 1000) return gammaTailWilsonHilferty(a, x);
    const double z = xMinusOneMinusLog(l);
    if (z >= 700 / a) return a >= x ? 1 : 0;
    const double t = 1 / (a * a);
    // Stirling's series is folded into the exponent: -105 / (1260 a) is its leading -1/(12a), and
    // a z stands for x - a - a ln(x / a), whose parts would cancel near the mean.
    const double t1 = (((0.75 * t - 1) * t + 3.5) * t - 105) / (1260 * a) - a * z;
    r = kRootTwoPiInverse * std::sqrt(a) * std::exp(t1);
  }
  if (r == 0) return a >= x ? 1 : 0;
  // The series gives the lower tail P with terms x / (a + 1), x^2 / ((a + 1)(a + 2)) and so on,
  // hence the subtraction from 1.
  if (x <= std::max(a, kLn10)) {
    double apn = a + 1, t = x / apn;
    TermSum terms;
    terms.add(t);
    while (t > kGammaAccuracy / 2) {
      apn += 1;
      t = t * x / apn;
      terms.add(t);
    }
    const double P = (r / a) * (1 + terms.total());
    return 0.5 + (0.5 - P);
  }
  if (x < 9.7) return r * gammaTailContinuedFraction(a, x, kGammaAccuracy);
  // Expansion in 1/x for x above a and at least 9.7. With a = 3, x = 10 the terms are 0.2, 0.02
  // and 0, which ends the loop; r / x is 50 e^-10, and times 1.22 that is 61 e^-10, the exact
  // value.
  double amn = a - 1, t = amn / x;
  TermSum terms;
  terms.add(t);
  while (std::fabs(t) > kGammaAccuracy) {
    amn -= 1;
    t = t * amn / x;
    terms.add(t);
  }
  return (r / x) * (1 + terms.total());
}

}  // namespace tabulon
