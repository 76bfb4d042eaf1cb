// dlgama.cpp: see dlgama.h.
#include "numerics/dlgama.h"

#include <cmath>

#include "core/option_blocks.h"

namespace pellam {

// Each rational form is evaluated in a variable shifted to 1, 2 or 4, and the result is rebuilt
// from the value and slope there. At X = 1 and X = 2 the shifted variable is 0, so the result is
// exactly 0.
double DLGAMA(double X) {
  constexpr double one = 1.0, half = 0.5, twelve = 12.0, zero = 0.0, four = 4.0, thrhal = 1.5,
                   two = 2.0, pnt68 = 0.6796875;
  constexpr double XBIG = 4.29E73, XINF = 7.23E75, FRTBIG = 2.56E18;
  // (0, 1.5]
  constexpr double D1 = -5.772156649015328605195174E-1;
  // Coefficients run from the highest power down: P1[0] goes with xm1^7 and P1[7] is the constant
  // term. Q1 leaves out its leading coefficient, which the loop supplies as the start value of
  // xden.
  static constexpr double P1[8] = {4.945235359296727046734888E0, 2.018112620856775083915565E2,
                                   2.290838373831346393026739E3, 1.131967205903380828685045E4,
                                   2.855724635671635335736389E4, 3.848496228443793359990269E4,
                                   2.637748787624195437963534E4, 7.225813979700288197698961E3};
  static constexpr double Q1[8] = {6.748212550303777196073036E1, 1.113332393857199323513008E3,
                                   7.738757056935398733233834E3, 2.763987074403340708898585E4,
                                   5.499310206226157329794414E4, 6.161122180066002127833352E4,
                                   3.635127591501940507276287E4, 8.785536302431013170870835E3};
  // (1.5, 4]
  constexpr double D2 = 4.227843350984671393993777E-1;
  static constexpr double P2[8] = {4.974607845568932035012064E0, 5.424138599891070494101986E2,
                                   1.550693864978364947665077E4, 1.847932904445632425417223E5,
                                   1.088204769468828767498470E6, 3.338152967987029735917223E6,
                                   5.106661678927352456275255E6, 3.074109054850539556250927E6};
  static constexpr double Q2[8] = {1.830328399370592604055942E2, 7.765049321445005871323047E3,
                                   1.331903827966074194402448E5, 1.136705821321969608938755E6,
                                   5.267964117437946917577538E6, 1.346701454311101692290052E7,
                                   1.782736530353274213975932E7, 9.533095591844353613395747E6};
  // (4, 12]
  constexpr double D4 = 1.791759469228055000094023E0;
  static constexpr double P4[8] = {1.474502166059939948905062E4,  2.426813369486704502836312E6,
                                   1.214755574045093227939592E8,  2.663432449630976949898078E9,
                                   2.940378956634553899906876E10, 1.702665737765398868392998E11,
                                   4.926125793377430887588120E11, 5.606251856223951465078242E11};
  static constexpr double Q4[8] = {2.690530175870899333379843E3,  6.393885654300092398984238E5,
                                   4.135599930241388052042842E7,  1.120872109616147941376570E9,
                                   1.488613728678813811542398E10, 1.016803586272438228077304E11,
                                   3.417476345507377132798597E11, 4.463158187419713286462081E11};
  // Stirling's series
  static constexpr double C[7] = {
      -1.910444077728E-03,     8.4171387781295E-04,          -5.952379913043012E-04,
      7.93650793500350248E-04, -2.777777777777681622553E-03, 8.333333333333333331554247E-02,
      5.7083835261E-03};
  const double EPS = MATHCN.machine_epsilon;

  const double Y = X;
  // Written as a negated range test so that NaN also returns XINF. At XBIG the Stirling form gives
  // about 4.29E73 * (169.5 - 1) = 7.23E75, so the value returned beyond it continues at the same
  // size.
  if (!(Y > zero && Y <= XBIG)) return XINF;
  double res, corr, xnum, xden;
  if (Y <= EPS) {
    res = -std::log(Y);
  } else if (Y <= thrhal) {
    double xm1;
    // Below pnt68 the code uses ln Gamma(Y) = ln Gamma(1 + Y) - ln Y: corr carries the logarithm
    // and xm1 = Y is the distance of 1 + Y from 1. From pnt68 on, Y is used directly and xm1 is Y
    // - 1.
    if (Y < pnt68) {
      corr = -std::log(Y);
      xm1 = Y;
    } else {
      corr = zero;
      xm1 = (Y - half) - half;
    }
    if (Y <= half || Y >= pnt68) {
      xden = one;
      xnum = zero;
      for (int i = 0; i < 8; ++i) {
        xnum = xnum * xm1 + P1[i];
        xden = xden * xm1 + Q1[i];
      }
      res = corr + (xm1 * (D1 + xm1 * (xnum / xden)));
    } else {
      // Y lies between 0.5 and pnt68 here, and 1 + Y is nearer to 2 than to 1. For Y = 0.6, xm2 is
      // -0.4, the distance of 1.6 from 2, and corr = -ln 0.6 completes the result.
      const double xm2 = (Y - half) - half;
      xden = one;
      xnum = zero;
      for (int i = 0; i < 8; ++i) {
        xnum = xnum * xm2 + P2[i];
        xden = xden * xm2 + Q2[i];
      }
      res = corr + xm2 * (D2 + xm2 * (xnum / xden));
    }
  } else if (Y <= four) {
    const double xm2 = Y - two;
    xden = one;
    xnum = zero;
    for (int i = 0; i < 8; ++i) {
      xnum = xnum * xm2 + P2[i];
      xden = xden * xm2 + Q2[i];
    }
    res = xm2 * (D2 + xm2 * (xnum / xden));
  } else if (Y <= twelve) {
    const double xm4 = Y - four;
    // This denominator has leading coefficient -1, which belongs with the signs of Q4; starting
    // from +1 would give wrong values.
    xden = -one;
    xnum = zero;
    for (int i = 0; i < 8; ++i) {
      xnum = xnum * xm4 + P4[i];
      xden = xden * xm4 + Q4[i];
    }
    // As Y approaches 4 only D4 remains, which is ln 3! = ln 6 = 1.7918.
    res = D4 + xm4 * (xnum / xden);
  } else {
    res = zero;
    // Beyond FRTBIG the correction, about 1 / (12 Y), is far too small to change the sum, so res
    // stays 0.
    if (Y <= FRTBIG) {
      res = C[6];
      const double ysq = Y * Y;
      // Horner's rule in 1 / Y^2, ending with C[5], about 1/12; the division by Y that follows
      // makes it the leading correction 1 / (12 Y).
      for (int i = 0; i < 6; ++i) res = res / ysq + C[i];
    }
    res = res / Y;
    corr = std::log(Y);
    res = res + MATHCN.ln_sqrt_two_pi - half * corr;
    // Together with the lines above this forms (Y - 1/2) ln Y - Y + ln sqrt(2 pi) plus the
    // correction.
    res = res + Y * (corr - one);
  }
  return res;
}

}  // namespace pellam
