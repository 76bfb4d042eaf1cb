// ranlib_deviates.cpp: see ranlib_deviates.h.
#include "numerics/ranlib_deviates.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "numerics/ranlib.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

SgammaSaved SGAMMA_SAVED;
IgnpoiSaved IGNPOI_SAVED;
IgnbinSaved IGNBIN_SAVED;

void reset_ranlib_deviates() {
  SGAMMA_SAVED = SgammaSaved{};
  IGNPOI_SAVED = IgnpoiSaved{};
  IGNBIN_SAVED = IgnbinSaved{};
}

namespace {

constexpr int RANLIB_STOP = 1;  // exit status of an argument error

[[noreturn]] void ranlib_stop(std::string_view text) { rt::stop(RANLIB_STOP, text); }

// Fortran SIGN(A, B): the magnitude of A with the sign of B (B = 0 counts
// as positive).
double fsign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

// The published REAL literal 1.0E38 that the F generators give on
// overflow, and the factor of their overflow test.
constexpr double F_OVERFLOW = double(1.0E38f);
constexpr double F_OVERFLOW_RATIO = double(1.0E-35f);

// XNUM/XDEN, or F_OVERFLOW with the package's warning when XDEN is at most
// F_OVERFLOW_RATIO times XNUM.
double f_ratio(std::string_view name, double xnum, double xden) {
  if (xden <= F_OVERFLOW_RATIO * xnum) {
    rt::write_list(rt::CONSOLE, {std::string_view(" "), name,
                                 std::string_view(" - generated numbers would cause overflow")});
    rt::write_list(rt::CONSOLE, {std::string_view(" Numerator "), xnum,
                                 std::string_view(" Denominator "), xden});
    rt::write_list(rt::CONSOLE,
                   {std::string_view(" "), name, std::string_view(" returning 1.0E38")});
    return F_OVERFLOW;
  }
  return xnum / xden;
}

}  // namespace

// ---------------------------------------------------------------------------
// Gamma

double SGAMMA(double A) {
  SgammaSaved& g = SGAMMA_SAVED;
  // Coefficients of q0 (in powers of 1/A), of the series of
  // ln(1 + v) - v + v^2/2 (a1..a7) and of exp(q) - 1 (e1..e5).
  constexpr double q1 = .04166669, q2 = .02083148, q3 = .00801191, q4 = .00144121, q5 = -.7388E-4,
                   q6 = .24511E-3, q7 = .2424E-3;
  constexpr double a1 = .3333333, a2 = -.250003, a3 = .2000062, a4 = -.1662921, a5 = .1423657,
                   a6 = -.1367177, a7 = .1233795;
  constexpr double e1 = 1.0, e2 = .4999897, e3 = .166829, e4 = .0407753, e5 = .010293;
  constexpr double sqrt32 = 5.656854;

  if (A < 0.0) {
    rt::write_list(rt::CONSOLE, {std::string_view(" A < 0 in SGAMMA - ABORT!")});
    rt::write_list(rt::CONSOLE, {std::string_view(" A: "), A});
    ranlib_stop(" A < 0 in SGAMMA - ABORT!");
  }

  if (!(A >= 1.0)) {
    // Algorithm GS. Its constant b is a local: the saved b belongs to GD's
    // setup for AAA, which a later call with that shape reuses.
    g.aa = 0.0;
    const double b = 1.0 + .3678794 * A;  // 1 + A/e
    for (;;) {
      const double p = b * RANF();
      if (p < 1.0) {
        const double x = std::exp(std::log(p) / A);
        if (SEXPO() < x) continue;
        return x;
      }
      const double x = -std::log((b - p) / A);
      if (SEXPO() < (1.0 - A) * std::log(x)) continue;
      return x;
    }
  }

  // Algorithm GD. Step 1: setup for a new shape. Shapes below 1 never take
  // this path, so the GS mark aa = 0 cannot be taken for a GD setup.
  if (A != g.aa) {
    g.aa = A;
    g.s2 = A - 0.5;
    g.s = std::sqrt(g.s2);
    g.d = sqrt32 - 12.0 * g.s;
  }
  const double s = g.s, s2 = g.s2;
  // Step 2: t normal, x = s + t/2; immediate acceptance of x^2 when t >= 0.
  double t = SNORM();
  double x = s + 0.5 * t;
  if (t >= 0.0) return x * x;
  // Step 3: squeeze acceptance.
  double u = RANF();
  if (g.d * u <= t * t * t) return x * x;
  // Step 4: setup of the hat and of q0 for a new shape.
  if (A != g.aaa) {
    g.aaa = A;
    const double r = 1.0 / A;
    g.q0 = ((((((q7 * r + q6) * r + q5) * r + q4) * r + q3) * r + q2) * r + q1) * r;
    if (A <= 3.686) {
      g.b = .463 + s + .178 * s2;
      g.si = 1.235;
      g.c = .195 / s - .079 + .16 * s;
    } else if (A <= 13.022) {
      g.b = 1.654 + .0076 * s2;
      g.si = 1.68 / s + .275;
      g.c = .062 / s + .024;
    } else {
      g.b = 1.77;
      g.si = .75;
      g.c = .1515 / s;
    }
  }
  // q(t) = ln(p(t)/q(t)) of the paper: by series for small v = t/(2s).
  auto qfun = [&](double tt) {
    const double v = tt / (s + s);
    if (std::fabs(v) <= 0.25)
      return g.q0 + 0.5 * tt * tt *
                        ((((((a7 * v + a6) * v + a5) * v + a4) * v + a3) * v + a2) * v + a1) * v;
    return g.q0 - s * tt + 0.25 * tt * tt + (s2 + s2) * std::log(1.0 + v);
  };
  // Steps 5-7: quotient acceptance of the normal sample.
  if (x > 0.0) {
    const double q = qfun(t);
    if (std::log(1.0 - u) <= q) return x * x;
  }
  // Steps 8-11: double exponential (Laplace) hat, repeated until accepted.
  for (;;) {
    const double e = SEXPO();
    u = RANF();
    u = u + u - 1.0;
    t = g.b + fsign(g.si * e, u);
    if (t < -.7187449) continue;
    const double q = qfun(t);
    if (q <= 0.0) continue;
    if (q >= 15.0) {
      // exp(q) - 1 is exp(q) to working accuracy.
      if (g.c * std::fabs(u) > std::exp(q + e - 0.5 * t * t)) continue;
    } else {
      const double w =
          q <= 0.5 ? ((((e5 * q + e4) * q + e3) * q + e2) * q + e1) * q : std::exp(q) - 1.0;
      if (g.c * std::fabs(u) > w * std::exp(e - 0.5 * t * t)) continue;
    }
    x = s + 0.5 * t;
    return x * x;
  }
}

double GENGAM(double A, double R) { return SGAMMA(R) / A; }

double GENCHI(double DF) {
  if (!(DF > 0.0)) {
    rt::write_list(rt::CONSOLE, {std::string_view(" DF <= 0 in GENCHI - ABORT!")});
    rt::write_list(rt::CONSOLE, {std::string_view(" Value of DF: "), DF});
    ranlib_stop(" DF <= 0 in GENCHI - ABORT!");
  }
  return 2.0 * GENGAM(1.0, DF / 2.0);
}

double GENF(double DFN, double DFD) {
  if (!(DFN > 0.0 && DFD > 0.0)) {
    rt::write_list(rt::CONSOLE,
                   {std::string_view(" Degrees of freedom nonpositive in GENF - ABORT!")});
    rt::write_list(rt::CONSOLE,
                   {std::string_view(" DFN value: "), DFN, std::string_view(" DFD value: "), DFD});
    ranlib_stop(" Degrees of freedom nonpositive in GENF - ABORT!");
  }
  const double xnum = GENCHI(DFN) / DFN;
  const double xden = GENCHI(DFD) / DFD;
  return f_ratio("GENF", xnum, xden);
}

double GENNCH(double DF, double XNONC) {
  if (!(DF > 1.0 && XNONC >= 0.0)) {
    rt::write_list(rt::CONSOLE, {std::string_view(" DF <= 1 or XNONC < 0 in GENNCH - ABORT!")});
    rt::write_list(rt::CONSOLE, {std::string_view(" Value of DF: "), DF,
                                 std::string_view(" Value of XNONC: "), XNONC});
    ranlib_stop(" DF <= 1 or XNONC < 0 in GENNCH - ABORT!");
  }
  // The central part first, then the normal: the order of the draws.
  const double chi = GENCHI(DF - 1.0);
  const double z = GENNOR(std::sqrt(XNONC), 1.0);
  return chi + z * z;
}

double GENNF(double DFN, double DFD, double XNONC) {
  if (!(DFN > 1.0 && DFD > 0.0 && XNONC >= 0.0)) {
    rt::write_list(rt::CONSOLE,
                   {std::string_view(" In GENNF - Either (1) Numerator DF <= 1.0 or")});
    rt::write_list(rt::CONSOLE, {std::string_view(" (2) Denominator DF <= 0.0 or")});
    rt::write_list(rt::CONSOLE, {std::string_view(" (3) Noncentrality parameter < 0.0")});
    rt::write_list(rt::CONSOLE,
                   {std::string_view(" DFN value: "), DFN, std::string_view(" DFD value: "), DFD,
                    std::string_view(" XNONC value: "), XNONC});
    ranlib_stop(" Degrees of freedom or noncent param out of range in GENNF - ABORT!");
  }
  const double xnum = GENNCH(DFN, XNONC) / DFN;
  const double xden = GENCHI(DFD) / DFD;
  return f_ratio("GENNF", xnum, xden);
}

// ---------------------------------------------------------------------------
// Poisson

int32_t IGNPOI(double MU) {
  IgnpoiSaved& z = IGNPOI_SAVED;
  constexpr double a0 = -.5, a1 = .3333333, a2 = -.2500068, a3 = .2000118, a4 = -.1661269,
                   a5 = .1421878, a6 = -.1384794, a7 = .1250060;
  static constexpr double fact[10] = {1., 1., 2., 6., 24., 120., 720., 5040., 40320., 362880.};
  // The integer result bounds the mean; NaN and negative means are refused
  // too (the table search of case B would never end on NaN).
  constexpr double mumax = 2.0E9;
  if (!(MU >= 0.0 && MU <= mumax)) {
    rt::write_list(rt::CONSOLE, {std::string_view(" MU out of range in IGNPOI - ABORT!")});
    rt::write_list(rt::CONSOLE, {std::string_view(" MU: "), MU,
                                 std::string_view(" Legal range is 0 to "), mumax});
    ranlib_stop(" MU out of range in IGNPOI - ABORT!");
  }

  if (MU < 10.0) {
    // Case B: inversion by a table of cumulative probabilities, built as
    // far as the draws have needed it. MUPREV = 0 marks case A's setup as
    // stale; a mean of 0 comes here as well and gives 0.
    z.muprev = 0.0;
    if (MU != z.muold) {
      z.muold = MU;
      z.m = std::max(1, static_cast<int32_t>(MU));
      z.ltab = 0;
      z.p = std::exp(-MU);
      z.q = z.p;
      z.p0 = z.p;
    }
    rt::View1<double> pp(z.pp);
    for (;;) {
      // Step U: uniform sample.
      const double u = RANF();
      if (u <= z.p0) return 0;
      // Step T: search the table built so far (0.458 = PP(9) for mean 10).
      if (z.ltab > 0) {
        const int32_t j = u > 0.458 ? std::min(z.ltab, z.m) : 1;
        for (int32_t k = j; k <= z.ltab; ++k)
          if (u <= pp(k)) return k;
        if (z.ltab == 35) continue;
      }
      // Step C: extend the table until it passes u.
      for (int32_t k = z.ltab + 1; k <= 35; ++k) {
        z.p = z.p * MU / k;
        z.q = z.q + z.p;
        pp(k) = z.q;
        if (u <= z.q) {
          z.ltab = k;
          return k;
        }
      }
      z.ltab = 35;
    }
  }

  // Case A: normal sample with squeeze, quotient and double exponential
  // hat. s, d and the bound l (Poisson above normal probabilities for
  // k >= l) for a new mean.
  if (MU != z.muprev) {
    z.muprev = MU;
    z.s = std::sqrt(MU);
    z.d = 6.0 * MU * MU;
    z.l = static_cast<int32_t>(MU - 1.1484);
  }
  const double s = z.s;
  int32_t ignpoi = 0;
  double fk = 0.0, difmuk = 0.0, u = 0.0;
  // Step F: px, py (log Poisson and normal factor at ignpoi) and fx, fy
  // (discrete normal), for the current ignpoi, fk, difmuk.
  double px = 0.0, py = 0.0, fx = 0.0, fy = 0.0;
  auto step_f = [&] {
    if (ignpoi < 10) {
      px = -MU;
      py = std::pow(MU, ignpoi) / fact[ignpoi];
    } else {
      double del = .8333333E-1 / fk;
      del = del - 4.8 * del * del * del;
      const double v = difmuk / fk;
      if (std::fabs(v) <= 0.25)
        px = fk * v * v *
                 (((((((a7 * v + a6) * v + a5) * v + a4) * v + a3) * v + a2) * v + a1) * v + a0) -
             del;
      else
        px = fk * std::log(1.0 + v) - difmuk - del;
      py = .3989423 / std::sqrt(fk);
    }
    const double x = (0.5 - difmuk) / s;
    const double xx = x * x;
    fx = -0.5 * xx;
    fy = z.omega * (((z.c3 * xx + z.c2) * xx + z.c1) * xx + z.c0);
  };
  // Step P: the Hermite constants of the discrete normal probabilities for
  // a new mean; c = .1069/mu keeps the hat above them.
  auto step_p = [&] {
    if (MU == z.muold) return;
    z.muold = MU;
    z.omega = .3989423 / s;
    z.b1 = .4166667E-1 / MU;
    z.b2 = .3 * z.b1 * z.b1;
    z.c3 = .1428571 * z.b1 * z.b2;
    z.c2 = z.b2 - 15. * z.c3;
    z.c1 = z.b1 - 6. * z.b2 + 45. * z.c3;
    z.c0 = 1. - z.b1 + 3. * z.b2 - 15. * z.c3;
    z.c = .1069 / MU;
  };

  // Step N: normal sample.
  const double g = MU + s * SNORM();
  if (g >= 0.0) {
    // Step I: immediate acceptance when large enough.
    ignpoi = static_cast<int32_t>(g);
    if (ignpoi >= z.l) return ignpoi;
    // Step S: squeeze acceptance.
    fk = ignpoi;
    difmuk = MU - fk;
    u = RANF();
    if (z.d * u >= difmuk * difmuk * difmuk) return ignpoi;
    step_p();
    // Step Q: quotient acceptance.
    step_f();
    if (fy - u * fy <= py * std::exp(px - fx)) return ignpoi;
  } else {
    step_p();
  }
  // Steps E and H: sample t from the Laplace hat (for t <= -.6744 the
  // Poisson probabilities lie below the normal ones), repeated until
  // accepted.
  for (;;) {
    const double e = SEXPO();
    u = RANF();
    u = u + u - 1.0;
    const double t = 1.8 + fsign(e, u);
    if (t <= -.6744) continue;
    ignpoi = static_cast<int32_t>(MU + s * t);
    fk = ignpoi;
    difmuk = MU - fk;
    step_f();
    if (z.c * std::fabs(u) > py * std::exp(px + e) - fy * std::exp(fx + e)) continue;
    return ignpoi;
  }
}

int32_t IGNNBN(int32_t N, double P) {
  if (N < 0) {
    rt::write_list(rt::CONSOLE, {std::string_view(" N < 0 in IGNNBN - ABORT!")});
    ranlib_stop(" N < 0 in IGNNBN - ABORT!");
  }
  if (!(P > 0.0)) {
    rt::write_list(rt::CONSOLE, {std::string_view(" P <= 0 in IGNNBN - ABORT!")});
    ranlib_stop(" P <= 0 in IGNNBN - ABORT!");
  }
  if (P >= 1.0) {
    rt::write_list(rt::CONSOLE, {std::string_view(" P >= 1 in IGNNBN - ABORT!")});
    ranlib_stop(" P >= 1 in IGNNBN - ABORT!");
  }
  // Y gamma of shape N and rate P/(1-P); the deviate is Poisson(Y).
  const double r = N;
  const double a = P / (1.0 - P);
  const double y = GENGAM(a, r);
  return IGNPOI(y);
}

// ---------------------------------------------------------------------------
// Binomial

int32_t IGNBIN(int32_t N, double PP) {
  IgnbinSaved& z = IGNBIN_SAVED;
  // Setup, only when the parameters change. A new probability also redoes
  // the part that depends on N.
  const bool new_p = !z.have_setup || PP != z.psave;
  if (new_p || N != z.nsave) {
    z.have_setup = false;
    if (new_p) {
      if (!(PP >= 0.0)) {
        rt::write_list(rt::CONSOLE, {std::string_view(" PP < 0.0 in IGNBIN - ABORT!")});
        rt::write_list(rt::CONSOLE, {std::string_view(" PP: "), PP});
        ranlib_stop(" PP < 0.0 in IGNBIN - ABORT!");
      }
      if (PP > 1.0) {
        rt::write_list(rt::CONSOLE, {std::string_view(" PP > 1.0 in IGNBIN - ABORT!")});
        rt::write_list(rt::CONSOLE, {std::string_view(" PP: "), PP});
        ranlib_stop(" PP > 1.0 in IGNBIN - ABORT!");
      }
      z.psave = PP;
      z.p = std::min(z.psave, 1.0 - z.psave);
      z.q = 1.0 - z.p;
    }
    if (N < 0) {
      rt::write_list(rt::CONSOLE, {std::string_view(" N < 0 in IGNBIN - ABORT!")});
      rt::write_list(rt::CONSOLE, {std::string_view(" N: "), N});
      ranlib_stop(" N < 0 in IGNBIN - ABORT!");
    }
    z.xnp = N * z.p;
    z.nsave = N;
    if (z.xnp < 30.0) {
      z.qn = std::pow(z.q, N);
      z.r = z.p / z.q;
      z.g = z.r * (N + 1.0);
    } else {
      z.ffm = z.xnp + z.p;
      z.m = static_cast<int32_t>(z.ffm);
      z.fm = z.m;
      z.xnpq = z.xnp * z.q;
      z.p1 = std::trunc(2.195 * std::sqrt(z.xnpq) - 4.6 * z.q) + 0.5;
      z.xm = z.fm + 0.5;
      z.xl = z.xm - z.p1;
      z.xr = z.xm + z.p1;
      z.c = 0.134 + 20.5 / (15.3 + z.fm);
      double al = (z.ffm - z.xl) / (z.ffm - z.xl * z.p);
      z.xll = al * (1.0 + 0.5 * al);
      al = (z.xr - z.ffm) / (z.xr * z.q);
      z.xlr = al * (1.0 + 0.5 * al);
      z.p2 = z.p1 * (1.0 + z.c + z.c);
      z.p3 = z.p2 + z.c / z.xll;
      z.p4 = z.p3 + z.c / z.xlr;
    }
    z.have_setup = true;
  }
  const double p = z.p, q = z.q;
  const double n = N;
  int32_t ix = 0;

  if (z.xnp < 30.0) {
    // Inversion, restarted in the (negligible) case of more than 110 steps.
    for (bool done = false; !done;) {
      ix = 0;
      double f = z.qn;
      double u = RANF();
      for (;;) {
        if (u < f) {
          done = true;
          break;
        }
        if (ix > 110) break;
        u = u - f;
        ix = ix + 1;
        f = f * (z.g / ix - z.r);
      }
    }
  } else {
    // BTPE: triangle, parallelogram and two exponential tails over the
    // mode m, each sample tested against f(ix)/f(m).
    for (;;) {
      const double u = RANF() * z.p4;
      double v = RANF();
      if (u <= z.p1) {
        // Triangular region: accepted at once.
        ix = static_cast<int32_t>(z.xm - z.p1 * v + u);
        break;
      }
      if (u <= z.p2) {
        // Parallelogram.
        const double x = z.xl + (u - z.p1) / z.c;
        v = v * z.c + 1.0 - std::fabs(z.xm - x) / z.p1;
        if (v > 1.0 || v <= 0.0) continue;
        ix = static_cast<int32_t>(x);
      } else if (u <= z.p3) {
        // Left tail.
        const double xi = std::trunc(z.xl + std::log(v) / z.xll);
        if (xi < 0.0) continue;
        ix = static_cast<int32_t>(xi);
        v = v * (u - z.p2) * z.xll;
      } else {
        // Right tail.
        const double xi = std::trunc(z.xr - std::log(v) / z.xlr);
        if (xi > n) continue;
        ix = static_cast<int32_t>(xi);
        v = v * (u - z.p3) * z.xlr;
      }
      const int32_t k = std::abs(ix - z.m);
      if (k <= 20 || k >= z.xnpq / 2 - 1) {
        // Explicit evaluation of f(ix)/f(m) by the recursion.
        double f = 1.0;
        const double r = p / q;
        const double g = (n + 1.0) * r;
        if (z.m < ix) {
          for (int32_t i = z.m + 1; i <= ix; ++i) f = f * (g / i - r);
        } else if (z.m > ix) {
          for (int32_t i = ix + 1; i <= z.m; ++i) f = f / (g / i - r);
        }
        if (v <= f) break;
        continue;
      }
      // Squeeze with bounds on ln(f(ix)/f(m)), then Stirling's formula.
      const double kk = k;
      const double amaxp = (kk / z.xnpq) * ((kk * (kk / 3. + .625) + .1666666666666) / z.xnpq + .5);
      const double ynorm = -kk * kk / (2. * z.xnpq);
      const double alv = std::log(v);
      if (alv < ynorm - amaxp) break;
      if (alv > ynorm + amaxp) continue;
      const double x1 = ix + 1.0;
      const double f1 = z.fm + 1.0;
      const double zz = n + 1.0 - z.fm;
      const double w = n - ix + 1.0;
      auto stirling = [](double y) {
        const double y2 = y * y;
        return (13860. - (462. - (132. - (99. - 140. / y2) / y2) / y2) / y2) / y / 166320.;
      };
      const double bound = z.xm * std::log(f1 / x1) + (n - z.m + .5) * std::log(zz / w) +
                           (ix - z.m) * std::log(w * p / (x1 * q)) + stirling(f1) + stirling(zz) +
                           stirling(x1) + stirling(w);
      if (alv <= bound) break;
    }
  }
  if (z.psave > 0.5) ix = N - ix;
  return ix;
}

// ---------------------------------------------------------------------------
// Multinomial

void GENMUL(int32_t N, std::span<const double> P, int32_t NCAT, std::span<int32_t> IX) {
  if (N < 0) {
    rt::write_list(rt::CONSOLE, {std::string_view(" N < 0 in GENMUL - ABORT!")});
    ranlib_stop(" N < 0 in GENMUL - ABORT!");
  }
  if (NCAT <= 1) {
    rt::write_list(rt::CONSOLE, {std::string_view(" NCAT <= 1 in GENMUL - ABORT!")});
    ranlib_stop(" NCAT <= 1 in GENMUL - ABORT!");
  }
  rt::View1<const double> p(P);
  rt::View1<int32_t> ix(IX);
  double ptot = 0.0;
  for (int32_t i = 1; i <= NCAT - 1; ++i) {
    if (!(p(i) >= 0.0)) {
      rt::write_list(rt::CONSOLE, {std::string_view(" Some P(i) < 0 in GENMUL - ABORT!")});
      ranlib_stop(" Some P(i) < 0 in GENMUL - ABORT!");
    }
    if (p(i) > 1.0) {
      rt::write_list(rt::CONSOLE, {std::string_view(" Some P(i) > 1 in GENMUL - ABORT!")});
      ranlib_stop(" Some P(i) > 1 in GENMUL - ABORT!");
    }
    ptot = ptot + p(i);
  }
  if (ptot > 0.99999) {
    rt::write_list(rt::CONSOLE, {std::string_view(" Sum of P(i) > 1 in GENMUL - ABORT!")});
    ranlib_stop(" Sum of P(i) > 1 in GENMUL - ABORT!");
  }
  for (int32_t i = 1; i <= NCAT; ++i) ix(i) = 0;
  // Category i takes a binomial share of the trials left, with its
  // probability conditional on not falling in categories 1 .. i-1.
  int32_t ntot = N;
  double sum = 1.0;
  for (int32_t icat = 1; icat <= NCAT - 1; ++icat) {
    const double prob = p(icat) / sum;
    ix(icat) = IGNBIN(ntot, prob);
    ntot = ntot - ix(icat);
    if (ntot <= 0) return;
    sum = sum - p(icat);
  }
  ix(NCAT) = ntot;
}

}  // namespace pellam
