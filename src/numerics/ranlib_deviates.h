// ranlib_deviates.h: the gamma, chi-square, F, Poisson, negative binomial,
// binomial and multinomial generators of the random-number package RANLIB
// (Brown and Lovato), drawing their uniforms, normals and exponentials from
// RANF, SNORM and SEXPO (ranlib.h). No phase of the program calls them.
//
// Reals are doubles. Argument errors write their lines to the program window
// and stop the run (status 1) with the routine's stop text; nothing is
// returned.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// SGAMMA's setup for algorithm GD: s2, s, d for shape AA, and q0, b, si, c
// for shape AAA (the second part is computed only when the quick acceptance
// fails). Algorithm GS keeps nothing.
struct SgammaSaved {
  double aa = 0.0, aaa = 0.0;
  double s2 = 0.0, s = 0.0, d = 0.0;
  double q0 = 0.0, b = 0.0, si = 0.0, c = 0.0;
};
extern SgammaSaved SGAMMA_SAVED;

// IGNPOI's setup. Case A (mean >= 10): s, d and the bound l for MUPREV; the
// Hermite constants omega .. c for MUOLD. Case B (mean < 10): m, the table
// PP(1..LTAB) of cumulative probabilities and the last term P, sum Q and
// P0 = exp(-mean) for MUOLD. No mean is negative, so -1 marks "none" (a
// mean of 0 is valid and needs its own table).
struct IgnpoiSaved {
  double muprev = 0.0, muold = -1.0;
  double s = 0.0, d = 0.0;
  int32_t l = 0;
  double omega = 0.0, b1 = 0.0, b2 = 0.0, c3 = 0.0, c2 = 0.0, c1 = 0.0, c0 = 0.0, c = 0.0;
  int32_t m = 0, ltab = 0;
  double p = 0.0, q = 0.0, p0 = 0.0;
  double pp[35] = {};
};
extern IgnpoiSaved IGNPOI_SAVED;

// IGNBIN's setup for the pair (NSAVE, PSAVE): the inversion constants qn, r,
// g when N*p < 30, else the BTPE regions.
struct IgnbinSaved {
  bool have_setup = false;
  double psave = 0.0;
  int32_t nsave = 0;
  double p = 0.0, q = 0.0, xnp = 0.0;
  double qn = 0.0, r = 0.0, g = 0.0;
  int32_t m = 0;
  double ffm = 0.0, fm = 0.0, xnpq = 0.0, p1 = 0.0, xm = 0.0, xl = 0.0, xr = 0.0, c = 0.0;
  double xll = 0.0, xlr = 0.0, p2 = 0.0, p3 = 0.0, p4 = 0.0;
};
extern IgnbinSaved IGNBIN_SAVED;

// Restores the program-start state of the three setups.
void reset_ranlib_deviates();

// Standard gamma deviate of shape A: Ahrens and Dieter's algorithm GD
// (Comm. ACM 25, 1982) for A >= 1, algorithm GS (Computing 12, 1974) for
// A < 1. A = 0 gives 0; stops on A < 0.
double SGAMMA(double A);
// Gamma deviate of rate A and shape R: SGAMMA(R)/A.
double GENGAM(double A, double R);
// Chi-square deviate with DF degrees of freedom: 2 GENGAM(1, DF/2). Stops
// on DF <= 0.
double GENCHI(double DF);
// F deviate (GENCHI(DFN)/DFN over GENCHI(DFD)/DFD). Stops on DFN <= 0 or
// DFD <= 0; gives 1.0E38 (with three window lines) when the denominator is
// at most 1.0E-35 times the numerator.
double GENF(double DFN, double DFD);
// Noncentral chi-square deviate: GENCHI(DF - 1) + GENNOR(sqrt(XNONC), 1)^2.
// Stops on DF <= 1 or XNONC < 0.
double GENNCH(double DF, double XNONC);
// Noncentral F deviate (GENNCH(DFN, XNONC)/DFN over GENCHI(DFD)/DFD). Stops
// on DFN <= 1, DFD <= 0 or XNONC < 0; overflow as GENF.
double GENNF(double DFN, double DFD, double XNONC);
// Poisson deviate of mean MU: Ahrens and Dieter's algorithm PD (ACM TOMS 8,
// 1982) for MU >= 10, table inversion below. Stops on MU < 0 or MU not
// finite.
int32_t IGNPOI(double MU);
// Negative binomial deviate (failures before the N-th success, success
// probability P): IGNPOI of a gamma deviate of shape N and rate P/(1-P).
// Stops on N < 0, P <= 0 or P >= 1.
int32_t IGNNBN(int32_t N, double P);
// Binomial deviate of N trials with success probability PP: algorithm BTPE
// (Kachitvichyanukul and Schmeiser, Comm. ACM 31, 1988) when N min(PP, 1-PP)
// >= 30, inversion below. Stops on PP outside [0, 1] or N < 0.
int32_t IGNBIN(int32_t N, double PP);
// Multinomial deviate of N trials over NCAT categories into IX(1..NCAT), by
// successive binomials; P(1..NCAT-1) are the probabilities of the first
// NCAT-1 categories (the last one takes the rest). Stops on N < 0,
// NCAT <= 1, a P(i) outside [0, 1] or P(1) + ... + P(NCAT-1) > 0.99999.
void GENMUL(int32_t N, std::span<const double> P, int32_t NCAT, std::span<int32_t> IX);

}  // namespace pellam
