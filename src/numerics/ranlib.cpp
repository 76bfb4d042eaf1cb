// ranlib.cpp: see ranlib.h.
#include "numerics/ranlib.h"

#include <algorithm>
#include <cmath>

#include "numerics/spofa.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

// Draws random variates from a set of switchable generators, each a pair of multiplicative
// congruential sequences combined into one integer. IGNLGI advances the current generator and RANF
// scales its result; SNORM, SEXPO, GENUNF and GENBET draw from RANF, while IGNUIN and through it
// GENPRM use the integers directly. Generator state sits in RANLIB_SAVED and the last GENBET setup
// in GENBET_SAVED, both shared by all callers without locking. IGNLGI initialises and seeds on
// first use, but INITGN, SETSD, GETSD, SETANT and ADVNST stop the run if the tables are not
// initialised. SETGMN must fill PARM before GENMN reads it.
RanlibSaved RANLIB_SAVED;
GenbetSaved GENBET_SAVED;

// Puts both blocks back to their member defaults, so GENBET also forgets its remembered pair.
void reset_ranlib() {
  RANLIB_SAVED = RanlibSaved{};
  GENBET_SAVED = GenbetSaved{};
}

namespace {

constexpr int RANLIB_STOP = 1;  // exit status of an argument error

[[noreturn]] void ranlib_stop(std::string_view text) { rt::stop(RANLIB_STOP, text); }

// Index of the current generator in the tables.
int current() { return RANLIB_SAVED.curntg - 1; }

}  // namespace

// ---------------------------------------------------------------------------
// Generator management

bool QRGNIN() { return RANLIB_SAVED.tables_initialised; }

// The result is true whatever QVALUE is; it does not report the flag.
bool QRGNSN(bool QVALUE) {
  RANLIB_SAVED.tables_initialised = QVALUE;
  return true;
}

bool QRGSD() { return RANLIB_SAVED.seeds_set; }

void GETCGN(int32_t& G) { G = RANLIB_SAVED.curntg; }

void SETCGN(int32_t G) {
  // Generator 0 is refused too: it would index before the tables.
  if (G < 1 || G > RanlibSaved::numg) {
    rt::write_list(rt::CONSOLE, {std::string_view(" Generator number out of range in SETCGN:"),
                                 std::string_view(" Legal range is 1 to "), RanlibSaved::numg,
                                 std::string_view(" -- ABORT!")});
    ranlib_stop(" Generator number out of range in SETCGN");
  }
  RANLIB_SAVED.curntg = G;
}

// Loads the moduli and multipliers that IGNLGI steps with. a1w and a2w carry a generator to its
// next block in INITGN, and a1vw and a2vw space the seeds of successive generators in SETALL.
// Antithetic switches are cleared, but no seed is set.
void INRGCM() {
  RanlibSaved& s = RANLIB_SAVED;
  s.m1 = 2147483563;
  s.m2 = 2147483399;
  s.a1 = 40014;
  s.a2 = 40692;
  s.a1w = 1033780774;
  s.a2w = 1494757890;
  s.a1vw = 2082007225;
  s.a2vw = 784306273;
  for (bool& q : s.qanti) q = false;
  QRGNSN(true);
}

int32_t MLTMOD(int32_t A, int32_t S, int32_t M) {
  // Zero is refused because a state of 0 would stay 0. For the prime moduli m1 and m2 the result
  // lies in 1..M-1 again, so it can be passed back in.
  if (!(A > 0 && A < M && S > 0 && S < M)) {
    rt::write_list(rt::CONSOLE, {std::string_view(" A, M, S out of order in MLTMOD - ABORT!")});
    rt::write_list(rt::CONSOLE, {std::string_view(" A = "), A, std::string_view(" S = "), S,
                                 std::string_view(" M = "), M});
    rt::write_list(rt::CONSOLE, {std::string_view(" MLTMOD requires: 0 < A < M; 0 < S < M")});
    ranlib_stop(" A, M, S out of order in MLTMOD - ABORT!");
  }
  // Exact in 64-bit arithmetic; the same value as the published 32-bit
  // decomposition.
  return static_cast<int32_t>(static_cast<int64_t>(A) * S % M);
}

// Resets the current generator only: -1 goes back to its initial seed, 0 to the start of its
// present block, and 1 on to the start of the next block. The ig pair holds the initial seed, lg
// the block start and cg the running state.
void INITGN(int32_t ISDTYP) {
  RanlibSaved& s = RANLIB_SAVED;
  if (!QRGNIN()) {
    rt::write_list(rt::CONSOLE, {std::string_view(" INITGN called before random number generator "),
                                 std::string_view(" initialized -- abort!")});
    ranlib_stop(" INITGN called before random number generator initialized");
  }
  const int g = current();
  if (ISDTYP == -1) {
    s.lg1[g] = s.ig1[g];
    s.lg2[g] = s.ig2[g];
  } else if (ISDTYP == 0) {
  } else if (ISDTYP == 1) {
    s.lg1[g] = MLTMOD(s.a1w, s.lg1[g], s.m1);
    s.lg2[g] = MLTMOD(s.a2w, s.lg2[g], s.m2);
  } else {
    ranlib_stop("ISDTYP NOT IN RANGE");
  }
  // Done in all three cases; for ISDTYP 0 this copy is the whole reset.
  s.cg1[g] = s.lg1[g];
  s.cg2[g] = s.lg2[g];
}

void SETALL(int32_t ISEED1, int32_t ISEED2) {
  RanlibSaved& s = RANLIB_SAVED;
  s.seeds_set = true;
  int32_t ocgn;
  // The loop below switches generators, so the caller's choice is kept and put back at the end.
  GETCGN(ocgn);
  if (!QRGNIN()) INRGCM();
  s.ig1[0] = ISEED1;
  s.ig2[0] = ISEED2;
  // Generator 1 is made current for its reset like every other one, so
  // that whichever generator was current, all 32 start at their seeds.
  SETCGN(1);
  INITGN(-1);
  for (int32_t g = 2; g <= RanlibSaved::numg; ++g) {
    // Each seed is the previous generator's moved by a fixed jump. MLTMOD stops the run unless
    // ISEED1 lies in 1..m1-1 and ISEED2 in 1..m2-1.
    s.ig1[g - 1] = MLTMOD(s.a1vw, s.ig1[g - 2], s.m1);
    s.ig2[g - 1] = MLTMOD(s.a2vw, s.ig2[g - 2], s.m2);
    SETCGN(g);
    INITGN(-1);
  }
  SETCGN(ocgn);
}

int32_t IGNLGI() {
  RanlibSaved& s = RANLIB_SAVED;
  if (!QRGNIN()) INRGCM();
  // Only SETALL sets seeds_set, so without an earlier call to it every generator is seeded from
  // these defaults.
  if (!QRGSD()) SETALL(1234567890, 123456789);
  const int g = current();
  int32_t s1 = s.cg1[g], s2 = s.cg2[g];
  // Computes a1*s1 mod m1 within 32 bits, using m1 = 40014*53668 + 12211. With s1 = 53668, k is 1
  // and the remainder 0, giving -12211, and adding m1 gives 2147471352 = 40014*53668. The second
  // sequence does the same with m2 = 40692*52774 + 3791.
  int32_t k = s1 / 53668;
  s1 = s.a1 * (s1 - k * 53668) - k * 12211;
  if (s1 < 0) s1 += s.m1;
  k = s2 / 52774;
  s2 = s.a2 * (s2 - k * 52774) - k * 3791;
  if (s2 < 0) s2 += s.m2;
  s.cg1[g] = s1;
  s.cg2[g] = s2;
  int32_t z = s1 - s2;
  // Keeps the result in 1..m1-1; a difference of 0 becomes 2147483562.
  if (z < 1) z += s.m1 - 1;
  // The antithetic value mirrors that range onto itself, 1 becoming 2147483562.
  if (s.qanti[g]) z = s.m1 - z;
  return z;
}

// The result lies strictly between 0 and 1: the smallest is 2^-31, and the largest integer,
// 2147483562, rounds down to 2147483520 as a float, giving 1 - 2^-24. GENBET relies on this when
// it takes log(u1 / (1 - u1)).
double RANF() {
  // The published single-precision product; 4.656613057E-10 as a float is
  // exactly 2^-31.
  return static_cast<double>(static_cast<float>(IGNLGI()) * 4.656613057E-10f);
}

// Reseeds the current generator alone; INITGN(-1) then makes block start and running state equal
// to the new seed. The seeds are stored without a range check.
void SETSD(int32_t ISEED1, int32_t ISEED2) {
  RanlibSaved& s = RANLIB_SAVED;
  if (!QRGNIN()) {
    rt::write_list(rt::CONSOLE, {std::string_view(" SETSD called before random number generator "),
                                 std::string_view(" initialized -- abort!")});
    ranlib_stop(" SETSD called before random number generator initialized");
  }
  const int g = current();
  s.ig1[g] = ISEED1;
  s.ig2[g] = ISEED2;
  INITGN(-1);
}

void SETANT(bool QVALUE) {
  if (!QRGNIN()) {
    rt::write_list(rt::CONSOLE, {std::string_view(" SETANT called before random number generator "),
                                 std::string_view(" initialized -- abort!")});
    ranlib_stop(" SETANT called before random number generator initialized");
  }
  // Applies to the current generator only and stays until it is changed or INRGCM runs.
  RANLIB_SAVED.qanti[current()] = QVALUE;
}

void GETSD(int32_t& ISEED1, int32_t& ISEED2) {
  if (!QRGNIN()) {
    rt::write_list(rt::CONSOLE, {std::string_view(" GETSD called before random number generator "),
                                 std::string_view(" initialized -- abort!")});
    ranlib_stop(" GETSD called before random number generator initialized");
  }
  // This is the running state, not the initial seed, so handing the pair to SETSD later resumes
  // the sequence from this point.
  ISEED1 = RANLIB_SAVED.cg1[current()];
  ISEED2 = RANLIB_SAVED.cg2[current()];
}

void ADVNST(int32_t K) {
  RanlibSaved& s = RANLIB_SAVED;
  if (!QRGNIN()) {
    rt::write_list(rt::CONSOLE, {std::string_view(" ADVNST called before random number generator "),
                                 std::string_view(" initialized -- abort!")});
    ranlib_stop(" ADVNST called before random number generator initialized");
  }
  const int g = current();
  int32_t ib1 = s.a1, ib2 = s.a2;
  // K squarings turn a1 into a1^(2^K), so the state moves on 2^K draws: K = 3 skips 8. K = 0 still
  // moves one.
  for (int32_t i = 1; i <= K; ++i) {
    ib1 = MLTMOD(ib1, ib1, s.m1);
    ib2 = MLTMOD(ib2, ib2, s.m2);
  }
  // Going through SETSD makes the advanced state the generator's new initial seed as well.
  SETSD(MLTMOD(ib1, s.cg1[g], s.m1), MLTMOD(ib2, s.cg2[g], s.m2));
}

// ---------------------------------------------------------------------------
// Standard normal: Ahrens and Dieter, "Extensions of Forsythe's method for
// random sampling from the normal distribution", Math. Comput. 27 (1973),
// algorithm FL with m = 5 (32 strips).

double SNORM() {
  // a(i) is the point below which the absolute value of a standard normal falls with probability
  // (i-1)/32; the 17th entry, .6744898, belongs to 16/32.
  static constexpr float a[32] = {
      0.0f,      .3917609E-1f, .7841241E-1f, .1177699f, .1573107f, .1970991f, .2372021f, .2776904f,
      .3186394f, .3601299f,    .4022501f,    .4450965f, .4887764f, .5334097f, .5791322f, .6260990f,
      .6744898f, .7245144f,    .7764218f,    .8305109f, .8871466f, .9467818f, 1.009990f, 1.077516f,
      1.150349f, 1.229859f,    1.318011f,    1.417797f, 1.534121f, 1.675940f, 1.862732f, 2.153875f};
  // The first five entries are not read, as the tail starts at i = 6.
  static constexpr float d[31] = {
      0.0f,      0.0f,      0.0f,      0.0f,      0.0f,      .2636843f, .2425085f, .2255674f,
      .2116342f, .1999243f, .1899108f, .1812252f, .1736014f, .1668419f, .1607967f, .1553497f,
      .1504094f, .1459026f, .1417700f, .1379632f, .1344418f, .1311722f, .1281260f, .1252791f,
      .1226109f, .1201036f, .1177417f, .1155119f, .1134023f, .1114027f, .1095039f};
  static constexpr float t[31] = {
      .7673828E-3f, .2306870E-2f, .3860618E-2f, .5438454E-2f, .7050699E-2f, .8708396E-2f,
      .1042357E-1f, .1220953E-1f, .1408125E-1f, .1605579E-1f, .1815290E-1f, .2039573E-1f,
      .2281177E-1f, .2543407E-1f, .2830296E-1f, .3146822E-1f, .3499233E-1f, .3895483E-1f,
      .4345878E-1f, .4864035E-1f, .5468334E-1f, .6184222E-1f, .7047983E-1f, .8113195E-1f,
      .9462444E-1f, .1123001f,    .1364980f,    .1716886f,    .2276241f,    .3304980f,
      .5847031f};
  static constexpr float h[31] = {
      .3920617E-1f, .3932705E-1f, .3950999E-1f, .3975703E-1f, .4007093E-1f, .4045533E-1f,
      .4091481E-1f, .4145507E-1f, .4208311E-1f, .4280748E-1f, .4363863E-1f, .4458932E-1f,
      .4567523E-1f, .4691571E-1f, .4833487E-1f, .4996298E-1f, .5183859E-1f, .5401138E-1f,
      .5654656E-1f, .5953130E-1f, .6308489E-1f, .6737503E-1f, .7264544E-1f, .7926471E-1f,
      .8781922E-1f, .9930398E-1f, .1155599f,    .1404344f,    .1836142f,    .2790016f,
      .7010474f};
  // 1-based access as in the published tables.
  auto A = [](int i) { return a[i - 1]; };
  auto D = [](int i) { return d[i - 1]; };
  auto T = [](int i) { return t[i - 1]; };
  auto H = [](int i) { return h[i - 1]; };

  double u = RANF();
  const int s = u > 0.5 ? 1 : 0;
  // One draw serves three purposes: its upper or lower half gives the sign, and the rescaled rest
  // gives the strip number and the position within the strip.
  u = u + u - s;
  u = 32.0 * u;
  int i = static_cast<int>(u);
  // A draw of exactly 0.5 has s = 0 and gives 32 * 1 = 32, which would lead to reading a(33).
  if (i == 32) i = 31;
  float aa;  // strip base, single precision
  double w, tt, ustar;

  if (i != 0) {
    // Centre.
    ustar = u - i;
    aa = A(i);
    for (;;) {
      // The quick way out: the part of ustar above T(i) is rescaled into w without another draw.
      if (ustar > T(i)) {
        w = (ustar - T(i)) * H(i);
        break;
      }
      u = RANF();
      const float width = A(i + 1) - aa;
      w = u * width;
      tt = (0.5 * w + aa) * w;
      bool accepted = false;
      // Forsythe's comparison: uniforms are drawn while the sequence keeps falling, and which of
      // the two tests ends it decides whether w is accepted. This avoids evaluating an
      // exponential.
      for (;;) {
        if (ustar > tt) {
          accepted = true;
          break;
        }
        u = RANF();
        if (ustar < u) break;
        tt = u;
        ustar = RANF();
      }
      if (accepted) break;
      // The outer loop starts again with a fresh ustar, so the next pass may leave by the quick
      // way.
      ustar = RANF();
    }
  } else {
    // Tail.
    i = 6;
    aa = A(32);
    u = u + u;
    // Each doubling that stays below 1 moves one strip outwards. The smallest draw, 2^-31, arrives
    // here as 2^-24 and needs 24 doublings, so i ends at 30 at most, inside the 31 entries.
    while (u < 1.0) {
      aa = aa + D(i);
      i = i + 1;
      u = u + u;
    }
    // What is left of u is again a fraction between 0 and 1, used as the position in the strip.
    u = u - 1.0;
    for (;;) {
      w = u * D(i);
      tt = (0.5 * w + aa) * w;
      bool accepted = false;
      for (;;) {
        ustar = RANF();
        if (ustar > tt) {
          accepted = true;
          break;
        }
        u = RANF();
        if (ustar < u) break;
        tt = u;
      }
      if (accepted) break;
      u = RANF();
    }
  }
  // Rounded to single precision before the sign is applied, so both signs share the same set of
  // magnitudes.
  const float y = static_cast<float>(aa + w);
  return s == 1 ? -static_cast<double>(y) : static_cast<double>(y);
}

// ---------------------------------------------------------------------------
// Standard exponential: Ahrens and Dieter, "Computer methods for sampling
// from the exponential and normal distributions", Comm. ACM 15 (1972),
// algorithm SA.

double SEXPO() {
  // q(k) = sum of ln(2)^i / i! for i = 1..k.
  static constexpr float q[8] = {.6931472f, .9333737f, .9888778f, .9984959f,
                                 .9998293f, .9999833f, .9999986f, .9999999f};
  const double q1 = q[0];
  double a = 0.0;
  double u = RANF();
  u = u + u;
  // u < 1 (not <= 1): with u = 0.5 the published test would double on to
  // exactly 2 and then search past the end of the table.
  while (u < 1.0) {
    // Each doubling that stays below 1 adds ln 2. A draw of 0.2 goes to 0.4, 0.8 and 1.6, so a = 2
    // ln 2, u = 0.6 and the result is about 1.986.
    a = a + q1;
    u = u + u;
  }
  u = u - 1.0;
  if (u <= q1) return a + u;
  int i = 1;
  double ustar = RANF();
  double umin = ustar;
  // Takes the minimum of i uniforms, i being the first index from 2 up with u <= q(i). For u =
  // 0.95, q(2) = .9334 is too small and q(3) = .9889 is enough, so three are drawn. The bound of 8
  // keeps a u above the last entry inside the table.
  do {
    ustar = RANF();
    if (ustar < umin) umin = ustar;
    i = i + 1;
  } while (i < 8 && u > q[i - 1]);
  return a + umin * q1;
}

double GENEXP(double AV) { return SEXPO() * AV; }

double GENUNF(double LOW, double HIGH) {
  if (LOW > HIGH) {
    rt::write_list(rt::CONSOLE, {std::string_view(" LOW > HIGH in GENUNF: LOW "), LOW,
                                 std::string_view(" HIGH: "), HIGH});
    rt::write_list(rt::CONSOLE, {std::string_view(" Abort")});
    ranlib_stop("LOW > HIGH in GENUNF - Abort");
  }
  return LOW + (HIGH - LOW) * RANF();
}

double GENNOR(double AV, double SD) { return SD * SNORM() + AV; }

int32_t IGNUIN(int32_t LOW, int32_t HIGH) {
  // The largest value that IGNLGI() - 1 can take.
  constexpr int32_t maxnum = 2147483561;
  if (LOW > HIGH) {
    rt::write_list(rt::CONSOLE, {std::string_view(" low > high in ignuin - ABORT")});
    ranlib_stop(" low > high in ignuin - ABORT");
  }
  // Widened first, because HIGH - LOW can overflow 32 bits when the signs differ.
  const int64_t range = static_cast<int64_t>(HIGH) - LOW;
  if (range > maxnum) {
    rt::write_list(rt::CONSOLE, {std::string_view(" high - low too large in ignuin - ABORT")});
    ranlib_stop(" high - low too large in ignuin - ABORT");
  }
  if (LOW == HIGH) return LOW;
  const int32_t ranp1 = static_cast<int32_t>(range) + 1;
  const int32_t maxnow = (maxnum / ranp1) * ranp1;
  int32_t ign;
  do {
    ign = IGNLGI() - 1;
  } while (ign > maxnow);
  // The remainder runs from 0 to HIGH - LOW: for 3..7, ranp1 is 5 and a draw of 12 gives 3 + 2 =
  // 5.
  return LOW + ign % ranp1;
}

void GENPRM(std::span<int32_t> IARRAY, int32_t LARRAY) {
  rt::View1<int32_t> iarray(IARRAY);
  for (int32_t i = 1; i <= LARRAY; ++i) {
    // Choosing from i..LARRAY leaves the positions already settled alone. The last step has equal
    // bounds, for which IGNUIN returns without a draw.
    const int32_t iwhich = IGNUIN(i, LARRAY);
    std::swap(iarray(iwhich), iarray(i));
  }
}

int32_t LENNOB(std::string_view STRING) {
  int32_t n = static_cast<int32_t>(STRING.size());
  while (n > 0 && STRING[n - 1] == ' ') --n;
  return n;
}

// The same phrase gives the same seeds, and trailing blanks make no difference. A phrase of length
// zero returns the starting values unchanged.
void PHRTSD(std::string_view PHRASE, int32_t& SEED1, int32_t& SEED2) {
  static constexpr std::string_view table =
      "abcdefghijklmnopqrstuvwxyz"
      "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
      "0123456789"
      "!@#$%^&*()_+[];:'\"<>?,./";
  constexpr int64_t twop30 = 1073741824;
  static constexpr int64_t shift[5] = {1, 64, 4096, 262144, 16777216};
  int64_t seed1 = 1234567890, seed2 = 123456789;
  const int32_t lphr = LENNOB(PHRASE);
  for (int32_t i = 0; i < lphr; ++i) {
    const auto pos = table.find(PHRASE[i]);
    // Characters count from 1 in table order, wrapping at 64; one not in the table gives 0 and is
    // then treated as 63.
    int64_t ichr = (pos == std::string_view::npos ? 0 : static_cast<int64_t>(pos) + 1) % 64;
    if (ichr == 0) ichr = 63;
    int64_t values[5];
    for (int j = 1; j <= 5; ++j) {
      // Values are kept in 1..63: for 'a', ichr is 1 and the five values are 63, 62, 61, 60 and
      // 59.
      values[j - 1] = ichr - j;
      if (values[j - 1] < 1) values[j - 1] += 63;
    }
    for (int j = 1; j <= 5; ++j) {
      seed1 = (seed1 + shift[j - 1] * values[j - 1]) % twop30;
      // The second seed takes the five values in reverse order, so the two seeds develop
      // differently.
      seed2 = (seed2 + shift[j - 1] * values[5 - j]) % twop30;
    }
  }
  SEED1 = static_cast<int32_t>(seed1);
  SEED2 = static_cast<int32_t>(seed2);
}

// ---------------------------------------------------------------------------
// Multivariate normal

void SETGMN(std::span<const double> MEANV, std::span<double> COVM, int32_t P,
            std::span<double> PARM) {
  if (P <= 0) {
    rt::write_list(rt::CONSOLE, {std::string_view("P nonpositive in SETGMN")});
    rt::write_list(rt::CONSOLE, {std::string_view("Value of P: "), P});
    ranlib_stop("P nonpositive in SETGMN");
  }
  rt::View1<double> parm(PARM);
  rt::View1<const double> meanv(MEANV);
  // PARM holds P, then the P means, then the upper triangle of the factor by rows, P(P+3)/2 + 1
  // values in all; P = 3 needs 10.
  parm(1) = P;
  for (int32_t i = 2; i <= P + 1; ++i) parm(i) = meanv(i - 1);
  int32_t info = 0;
  // Works in place, so the caller's COVM is overwritten.
  SPOFA(COVM, P, P, info);
  if (info != 0) {
    rt::write_list(rt::CONSOLE, {std::string_view(" COVM not positive definite in SETGMN")});
    ranlib_stop(" COVM not positive definite in SETGMN");
  }
  rt::Mat1<double> covm(COVM, P);
  int32_t icount = P + 1;
  for (int32_t i = 1; i <= P; ++i) {
    for (int32_t j = i; j <= P; ++j) {
      icount += 1;
      parm(icount) = covm(i, j);
    }
  }
}

// Forms the mean plus R'z, where z is a vector of independent standard normals kept in WORK. X and
// WORK must be separate, since each later x(i) reads work from the start again.
void GENMN(std::span<const double> PARM, std::span<double> X, std::span<double> WORK) {
  rt::View1<const double> parm(PARM);
  rt::View1<double> x(X), work(WORK);
  const int32_t p = static_cast<int32_t>(parm(1));
  for (int32_t i = 1; i <= p; ++i) work(i) = SNORM();
  for (int32_t i = 1; i <= p; ++i) {
    // R(j, i) lies at p + 1 + (j-1)p - j(j-1)/2 + i.
    int32_t icount = 0;
    double ae = 0.0;
    for (int32_t j = 1; j <= i; ++j) {
      icount += j - 1;
      // With p = 3, R(2,3) has i = 3, j = 2 and icount = 1, so it is read at 3 + 3 - 1 + 3 + 1 =
      // 9.
      ae += parm(i + (j - 1) * p - icount + p + 1) * work(j);
    }
    x(i) = ae + parm(i + 1);
  }
}

// ---------------------------------------------------------------------------
// Beta: R. C. H. Cheng, "Generating beta variates with nonintegral shape
// parameters", Comm. ACM 21 (1978), algorithms BB and BC.

double GENBET(double AA, double BB) {
  GenbetSaved& g = GENBET_SAVED;
  // The published single-precision literals, widened.
  constexpr double expmax = 89.0;
  constexpr double infnty = double(1.0E38f);
  constexpr double ln4 = double(1.3862944f);
  constexpr double one_ln5 = double(2.609438f);
  constexpr double c1 = double(0.0138889f), c2 = double(0.0416667f), c3 = double(0.777778f);

  // The setup constants depend only on the two shapes, so a repeated pair skips them. The branch
  // below depends on the same pair, so the saved constants belong to the algorithm that is
  // entered.
  const bool qsame = g.have_pair && g.olda == AA && g.oldb == BB;
  if (!qsame) {
    if (!(AA > 0.0 && BB > 0.0)) {
      rt::write_list(rt::CONSOLE, {std::string_view(" AA or BB <= 0 in GENBET - Abort!")});
      rt::write_list(rt::CONSOLE, {std::string_view(" AA: "), AA, std::string_view(" BB "), BB});
      ranlib_stop(" AA or BB <= 0 in GENBET - Abort!");
    }
    g.have_pair = true;
    g.olda = AA;
    g.oldb = BB;
  }
  double w;
  if (std::min(AA, BB) > 1.0) {
    // Algorithm BB
    if (!qsame) {
      g.a = std::min(AA, BB);
      g.b = std::max(AA, BB);
      g.alpha = g.a + g.b;
      // With both shapes above 1, alpha exceeds 2 and 2ab exceeds a + b, so the root is taken of a
      // positive number.
      g.beta = std::sqrt((g.alpha - 2.0) / (2.0 * g.a * g.b - g.alpha));
      g.gamma = g.a + 1.0 / g.beta;
    }
    for (;;) {
      const double u1 = RANF();
      const double u2 = RANF();
      const double v = g.beta * std::log(u1 / (1.0 - u1));
      // The cap keeps exp from producing an infinity.
      w = v > expmax ? infnty : g.a * std::exp(v);
      const double z = u1 * u1 * u2;
      const double r = g.gamma * v - ln4;
      const double s = g.a + r - w;
      // The cheapest test comes first and spares the logarithm of z; the full ratio test runs only
      // when both shortcuts fail.
      if (s + one_ln5 >= 5.0 * z) break;
      const double t = std::log(z);
      if (s > t) break;
      if (r + g.alpha * std::log(g.alpha / (g.b + w)) >= t) break;
    }
  } else {
    // Algorithm BC
    if (!qsame) {
      // Here a is the larger shape, the reverse of algorithm BB; the final return depends on
      // knowing which shape became a.
      g.a = std::max(AA, BB);
      g.b = std::min(AA, BB);
      g.alpha = g.a + g.b;
      g.beta = 1.0 / g.b;
      g.delta = 1.0 + g.a - g.b;
      g.k1 = g.delta * (c1 + c2 * g.b) / (g.a * g.beta - c3);
      g.k2 = 0.25 + (0.5 + 0.25 / g.delta) * g.b;
    }
    for (;;) {
      const double u1 = RANF();
      const double u2 = RANF();
      double z;
      if (u1 < 0.5) {
        const double y = u1 * u2;
        z = u1 * y;
        // Rejects early, before any logarithm is taken.
        if (0.25 * u2 + z - y >= g.k1) continue;
      } else {
        z = u1 * u1 * u2;
        // A small z is accepted at once, so w is formed here and the final test is skipped.
        if (z <= 0.25) {
          const double v = g.beta * std::log(u1 / (1.0 - u1));
          w = v > expmax ? infnty : g.a * std::exp(v);
          break;
        }
        if (z >= g.k2) continue;
      }
      const double v = g.beta * std::log(u1 / (1.0 - u1));
      w = v > expmax ? infnty : g.a * std::exp(v);
      if (g.alpha * (std::log(g.alpha / (g.b + w)) + v) - ln4 >= std::log(z)) break;
    }
  }
  // w / (b + w) is the variate whose first shape is a. If AA became b instead, the complement is
  // returned: for AA = 3 and BB = 2, a is 2 and the result is 3 / (3 + w).
  return AA == g.a ? w / (g.b + w) : g.b / (g.b + w);
}

}  // namespace pellam
