/*
 * Minimises a function of N variables without constraints by iterated quadratic models, and
 * carries the option checks, derivative checks, stop tests and reports around that loop. The two
 * entry routines cut one work array into columns and hand over to OPTDRV, which normalises the
 * options, evaluates the start point and then repeats factor, step, gradient, stop test and model
 * update. The Hessian model and its Cholesky factor share the matrix A: the factor takes the lower
 * triangle, while the strict upper triangle and HDIAG keep the model. MSG carries option bits on
 * the way in and a negative refusal code on the way out, so it must be tested after each checking
 * routine, before the next step.
 */
#include "optim/optif9.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/units.h"
#include "optim/uncmin_fd.h"
#include "optim/uncmin_secant.h"
#include "optim/uncmin_steps.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

namespace {

// Tests one option bit by division, so b has to be a power of two. In this code 2 skips the
// gradient check, 4 skips the Hessian check, 8 silences the option listing, the stop messages and
// the first and last reports, and 16 reports each iterate. With MSG = 10, 10/8 = 1 and 10/2 = 5
// are odd, so bits 8 and 2 are set; 10/4 = 2 is even, so bit 4 is not.
bool bit(int32_t MSG, int32_t b) { return (MSG / b) % 2 != 0; }

// Work columns are NR long but hold N values of the problem; without this cut the tail would be
// printed too.
std::span<const double> first(std::span<const double> v, int32_t N) { return v.first(N); }

// Forward-difference gradient of the objective: FSTOFD with one row.
void fd_gradient(int32_t N, std::span<double> X, UncFcn FCN, double F, std::span<double> G,
                 std::span<const double> SX, double RNF) {
  // FSTOFD differentiates a vector function, so the scalar objective is wrapped as one with a
  // single component, and the one row of its Jacobian lands in G.
  auto one = [&](int32_t n, std::span<const double> x, std::span<double> v) { FCN(n, x, v[0]); };
  std::array<double, 1> fval{F}, fhat{0.0};
  FSTOFD(1, 1, N, X, one, fval, G, SX, RNF, fhat, 1);
}

}  // namespace

// Fills in a complete set of options for a line search with secant updates and difference
// gradients. Several values are not usable numbers but requests that OPTCHK replaces, so the set
// has to pass through OPTCHK before use.
void DFAULT(int32_t N, std::span<double> TYPSIZ, double& FSCALE, int32_t& METHOD, int32_t& IEXP,
            int32_t& MSG, int32_t& NDIGIT, int32_t& ITNLIM, int32_t& IAGFLG, int32_t& IAHFLG,
            int32_t& IPRLVL, int32_t& IPR, double& DLT, double& GRADTL, double& STEPMX,
            double& STEPTL) {
  View1<double> typsiz(TYPSIZ);
  double EPSM = R8_EPSILON();
  for (int32_t i = 1; i <= N; ++i) typsiz(i) = 1.0;
  FSCALE = 1.0;
  DLT = -1.0;
  // With an epsilon of 2.2e-16 this gives about 6.1e-6, and the step tolerance below about 1.5e-8.
  GRADTL = std::pow(EPSM, 1.0 / 3.0);
  // Zero asks OPTCHK to derive the limit from the start point.
  STEPMX = 0.0;
  STEPTL = std::sqrt(EPSM);
  METHOD = 1;
  IEXP = 1;
  MSG = 0;
  // A negative count asks OPTCHK to derive the digits from the machine epsilon; zero would be
  // refused.
  NDIGIT = -1;
  ITNLIM = 150;
  IAGFLG = 0;
  IAHFLG = 0;
  IPRLVL = 1;
  IPR = 6;
}

// Repairs in place what has an obvious substitute and refuses the rest through MSG: -1 dimension,
// -3 gradient tolerance, -4 iteration limit, -5 digits. The first refusal returns at once, so
// options handled further down then keep their raw values.
void OPTCHK(int32_t N, std::span<const double> X, std::span<double> TYPSIZ, std::span<double> SX,
            double& FSCALE, double GRADTL, int32_t ITNLIM, int32_t& NDIGIT, double EPSM,
            double& DLT, int32_t& METHOD, int32_t& IEXP, int32_t& IAGFLG, int32_t& IAHFLG,
            double& STEPMX, int32_t& MSG, int32_t& IPRLVL, int32_t IPR) {
  // Comes first because the refusals below write to IPR; without a positive unit they have to stay
  // silent.
  if (IPR <= 0) IPRLVL = 0;
  if (METHOD < 1 || METHOD > 3) METHOD = 1;
  // OPTDRV sets this flag to -1 when it changes to central differences and hands it back to the
  // caller. Passed in again, -1 becomes 0 here, so a new run starts with forward differences.
  if (IAGFLG != 1) IAGFLG = 0;
  if (IAHFLG != 1) IAHFLG = 0;
  if (IEXP != 0) IEXP = 1;
  if (N <= 0) {
    if (IPRLVL > 0) rt::write(IPR, "('0optchk    illegal dimension, n=',I5)", {N});
    MSG = -1;
    return;
  }
  View1<const double> x(X);
  View1<double> typsiz(TYPSIZ), sx(SX);
  for (int32_t i = 1; i <= N; ++i) {
    // Zero would make the reciprocal below infinite, and a negative size would turn the scale
    // negative. A typical size of -4 becomes 4 with scale 0.25; 0 becomes 1 with scale 1.
    if (typsiz(i) == 0.0) typsiz(i) = 1.0;
    if (typsiz(i) < 0.0) typsiz(i) = -typsiz(i);
    sx(i) = 1.0 / typsiz(i);
  }
  // The default limit is 1000 times the scaled length of the start point, but at least 1000. With
  // unit scales x = (3, 4) has length 5 and gives 5000, while a start at the origin gives 1000.
  if (STEPMX <= 0.0) {
    double STPSIZ = 0.0;
    for (int32_t i = 1; i <= N; ++i) STPSIZ += x(i) * x(i) * sx(i) * sx(i);
    STEPMX = std::max(1000.0 * std::sqrt(STPSIZ), 1000.0);
  }
  if (FSCALE == 0.0) FSCALE = 1.0;
  if (FSCALE < 0.0) FSCALE = -FSCALE;
  if (GRADTL < 0.0) {
    if (IPRLVL > 0) rt::write(IPR, "('0optchk    illegal tolerance.  gradtl=',G16.8)", {GRADTL});
    MSG = -3;
    return;
  }
  if (ITNLIM <= 0) {
    if (IPRLVL > 0)
      rt::write(IPR, "('0optchk    illegal iteration limit.  itnlim=',I5)", {ITNLIM});
    MSG = -4;
    return;
  }
  if (NDIGIT == 0) {
    if (IPRLVL > 0)
      rt::write(IPR, "('0optchk    minimization function has no good digits.','  ndigit=',I5)",
                {NDIGIT});
    MSG = -5;
    return;
  }
  // The cast truncates: an epsilon of 2.2e-16 gives 15.65 and so 15 digits.
  if (NDIGIT < 0) NDIGIT = static_cast<int32_t>(-std::log10(EPSM));
  // A radius that is zero or negative is reduced to the single marker -1, meaning that none was
  // given. The cap below leaves the marker alone, since STEPMX is positive by now.
  if (DLT <= 0.0) DLT = -1.0;
  if (DLT > STEPMX) DLT = STEPMX;
}

// Decides whether the iteration ends and why, leaving 0 in ITRMCD to go on. The order sets the
// priority: failed step, small gradient, small step, iteration limit, then repeated maximum steps.
// ICSCMX lives in the caller and must survive between calls, because it counts over iterations.
void OPTSTP(int32_t N, std::span<const double> XPLS, double FPLS, std::span<const double> GPLS,
            std::span<const double> X, int32_t ITNCNT, int32_t& ICSCMX, int32_t& ITRMCD,
            double GRADTL, double STEPTL, std::span<const double> SX, double FSCALE,
            int32_t ITNLIM, int32_t IRETCD, bool MXTAKE, int32_t IPRLVL, int32_t IPR,
            int32_t MSG) {
  View1<const double> xpls(XPLS), gpls(GPLS), x(X), sx(SX);
  const bool out = !bit(MSG, 8) && IPRLVL > 1;
  ITRMCD = 0;
  int32_t code = 0;
  // The step routine found no acceptable point, so XPLS is not an iterate worth testing; this
  // outranks even a small gradient.
  if (IRETCD == 1) {
    code = 3;
  } else {
    // The gradient is made relative: the change of f against its own size for a relative change of
    // x. With g = 0.002, x = 10 and f = 100 the measure is 0.002 * 10 / 100 = 2e-4. FSCALE and
    // 1/sx stand in when f or x is near zero, so the test does not degenerate there.
    double D = std::max(std::abs(FPLS), FSCALE);
    double RGX = 0.0;
    for (int32_t i = 1; i <= N; ++i)
      RGX = std::max(RGX, std::abs(gpls(i)) * std::max(std::abs(xpls(i)), 1.0 / sx(i)) / D);
    if (RGX <= GRADTL) {
      code = 1;
    } else {
      // At the start the caller passes the same point as old and new. The step would measure zero
      // and end the run with code 2, so the remaining tests wait for a real step.
      if (ITNCNT == 0) return;
      double RSX = 0.0;
      for (int32_t i = 1; i <= N; ++i)
        RSX = std::max(RSX,
                       std::abs(xpls(i) - x(i)) / std::max(std::abs(xpls(i)), 1.0 / sx(i)));
      if (RSX <= STEPTL) {
        code = 2;
      } else if (ITNCNT >= ITNLIM) {
        code = 4;
      } else if (!MXTAKE) {
        // A step below the maximum length breaks the run, so the count covers consecutive maximum
        // steps.
        ICSCMX = 0;
        return;
      } else {
        if (out) rt::write(IPR, "('0optstp    step of maximum length (stepmx) taken')");
        ++ICSCMX;
        // Four maximum steps in a row are tolerated; the fifth ends the run with code 5.
        if (ICSCMX < 5) return;
        code = 5;
      }
    }
  }
  ITRMCD = code;
  if (!out) return;
  switch (code) {
    case 1:
      rt::write(IPR,
                "('0optstp    relative gradient close to zero.',/,"
                "' optstp    current iterate is probably solution.')");
      break;
    case 2:
      rt::write(IPR,
                "('0optstp    successive iterates within tolerance.',/,"
                "' optstp    current iterate is probably solution.')");
      break;
    case 3:
      rt::write(IPR,
                "('0optstp    last global step failed to locate a point',' lower than x.',/,"
                "' optstp    either x is an approximate local minimum',' of the function,',/,"
                "' optstp    the function is too non-linear for this',' algorithm,',/,"
                "' optstp    or steptl is too large.')");
      break;
    case 4:
      rt::write(IPR, "('0optstp    iteration limit exceeded.',/,' optstp    algorithm failed.')");
      break;
    case 5:
      rt::write(IPR,
                "('0optstp    maximum step size exceeded 5',' consecutive times.',/,"
                "' optstp    either the function is unbounded below,',/,"
                "' optstp    becomes asymptotic to a finite value',' from above in some "
                "direction,',/,' optstp    or stepmx is too small')");
      break;
    default:
      break;
  }
}

// Compares the caller's gradient with a forward-difference estimate, component by component, and
// sets MSG to -21 if one disagrees. WRK1 is left holding the estimate. Suspect components go to
// the console whatever IPRLVL says; the table on IPR depends on it.
void GRDCHK(int32_t N, std::span<double> X, UncFcn FCN, double F, std::span<const double> G,
            std::span<const double> TYPSIZ, std::span<const double> SX, double FSCALE, double RNF,
            double ANALTL, std::span<double> WRK1, int32_t& MSG, int32_t IPRLVL, int32_t IPR) {
  View1<const double> x(X), g(G), typsiz(TYPSIZ);
  View1<double> wrk1(WRK1);
  fd_gradient(N, X, FCN, F, WRK1, SX, RNF);
  bool KER = false;
  for (int32_t i = 1; i <= N; ++i) {
    // GS is the gradient size that would matter for this f and x, so a component near zero is not
    // held to a purely relative test. With F = 50, x = 0 and a typical size of 1, GS is 50, and at
    // ANALTL = 0.01 a difference up to 0.5 passes.
    double GS = std::max(std::abs(F), FSCALE) / std::max(std::abs(x(i)), typsiz(i));
    if (std::abs(g(i) - wrk1(i)) > std::max(std::abs(g(i)), GS) * ANALTL) {
      KER = true;
      rt::write_list(rt::CONSOLE, {std::string_view("grdchk suspects an error in gradient "), i});
    }
  }
  if (KER) {
    if (IPRLVL > 0)
      rt::write(IPR,
                "(' grdchk    probable error in coding of analytic',' gradient function.')");
    if (IPRLVL > 1) {
      rt::write(IPR, "(' grdchk     comp',12X,'analytic',12X,'estimate')");
      std::vector<rt::Item> items;
      for (int32_t i = 1; i <= N; ++i) {
        // The format describes one row, so it is gone through again for each group of three items.
        items.emplace_back(i);
        items.emplace_back(g(i));
        items.emplace_back(wrk1(i));
      }
      rt::write(IPR, "(' grdchk    ',I5,3X,G16.8,3X,G16.8)", items);
    }
    MSG = -21;
  } else if (IPRLVL > 1) {
    rt::write(IPR, "(' grdchk    user gradient seems correct')");
  }
}

// Checks the caller's Hessian against differences by keeping both in A at once: the estimate moves
// to the strict upper triangle and HDIAG, then D2FCN fills the lower triangle. D2FCN must
// therefore leave the strict upper triangle alone, or the analytic values would be compared with
// themselves. On success A keeps the analytic lower triangle, which OPTDRV uses as its first
// model.
void HESCHK(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, UncGrd D1FCN, UncHes D2FCN,
            double F, std::span<const double> G, std::span<double> A,
            std::span<const double> TYPSIZ, std::span<const double> SX, double RNF,
            double ANALTL, int32_t IAGFLG, std::span<double> HDIAG, std::span<double> WRK1,
            std::span<double> WRK2, int32_t& MSG, int32_t IPRLVL, int32_t IPR) {
  View1<const double> x(X), g(G), typsiz(TYPSIZ);
  View1<double> hdiag(HDIAG);
  Mat1<double> a(A, NR);
  // With an analytic gradient one differencing of it is enough; otherwise second differences of
  // the function are needed, which suffer more from noise in f.
  if (IAGFLG == 1)
    FSTOFD(NR, N, N, X, D1FCN, G, A, SX, RNF, WRK1, 3);
  else
    SNDOFD(NR, N, X, FCN, F, A, SX, RNF, WRK1, WRK2);
  // Has to run before D2FCN, which overwrites the diagonal and the lower triangle where the
  // estimate was formed.
  for (int32_t j = 1; j <= N; ++j) {
    hdiag(j) = a(j, j);
    for (int32_t i = j + 1; i <= N; ++i) a(j, i) = a(i, j);
  }
  D2FCN(NR, N, X, A);
  bool KER = false;
  for (int32_t j = 1; j <= N; ++j) {
    // HS plays the part of a floor for small entries. With HS = 1 and ANALTL = 0.01, entries 200
    // and 201 differ by 1, within the allowed 2, while 0 against 0.5 exceeds the allowed 0.01.
    double HS = std::max(std::abs(g(j)), 1.0) / std::max(std::abs(x(j)), typsiz(j));
    if (std::abs(a(j, j) - hdiag(j)) > std::max(std::abs(hdiag(j)), HS) * ANALTL) KER = true;
    for (int32_t i = j + 1; i <= N; ++i)
      if (std::abs(a(i, j) - a(j, i)) > std::max(std::abs(a(i, j)), HS) * ANALTL) KER = true;
  }
  if (KER) {
    if (IPRLVL > 0)
      rt::write(IPR, "(' heschk    probable error in coding of analytic',' hessian function.')");
    if (IPRLVL > 1) {
      rt::write(IPR, "(' heschk      row  col',14X,'analytic',14X,'(estimate)')");
      for (int32_t i = 1; i <= N; ++i) {
        for (int32_t j = 1; j <= i - 1; ++j)
          rt::write(IPR, "(' heschk    ',2I5,2X,G16.8,2X,'(',G16.8,')')",
                    {i, j, a(i, j), a(j, i)});
        rt::write(IPR, "(' heschk    ',2I5,2X,G16.8,2X,'(',G16.8,')')",
                  {i, i, a(i, i), hdiag(i)});
      }
    }
    MSG = -22;
  } else if (IPRLVL > 1) {
    rt::write(IPR, "('0heschk    user hessian seems correct')");
  }
}

// Writes one iterate to the listing unit. A nonzero IFLG adds the step and the matrix; OPTDRV
// passes 0 for its final report.
void RESULT(int32_t NR, int32_t N, std::span<const double> x, double f,
            std::span<const double> g, std::span<const double> A, std::span<const double> P,
            int32_t ITNNO, int32_t IFLG) {
  const int U = UNIT_LISTING;
  const std::string_view blank(" ");
  rt::write_list(U, {blank});
  rt::write_list(U, {std::string_view("RESULT - Iterate "), ITNNO});
  if (IFLG != 0) {
    rt::write_list(U, {blank});
    rt::write_list(U, {std::string_view("Step")});
    rt::write_list(U, {blank});
    rt::write(U, "(5G14.6)", {first(P, N)});
  }
  rt::write_list(U, {blank});
  rt::write_list(U, {std::string_view("X")});
  rt::write_list(U, {blank});
  rt::write(U, "(5G14.6)", {first(x, N)});
  rt::write_list(U, {std::string_view("Function value = "), f});
  rt::write_list(U, {blank});
  rt::write_list(U, {std::string_view("Gradient vector")});
  rt::write_list(U, {blank});
  rt::write(U, "(5G14.6)", {first(g, N)});
  if (IFLG != 0) {
    rt::write_list(U, {blank});
    rt::write_list(U, {std::string_view("Hessian matrix")});
    rt::write_list(U, {blank});
    Mat1<const double> a(A, NR);
    std::vector<double> row(static_cast<std::size_t>(N));
    for (int32_t i = 1; i <= N; ++i) {
      // Reads the lower triangle alone and completes the row by symmetry. For N = 3, row 2 is
      // a(2,1), a(2,2), a(3,2).
      for (int32_t j = 1; j <= i; ++j) row[j - 1] = a(i, j);
      for (int32_t j = i + 1; j <= N; ++j) row[j - 1] = a(j, i);
      rt::write(U, "(5G14.6)", {std::span<const double>(row)});
    }
  }
}

// Placeholder for callers without an analytic Hessian. It ends the program instead of returning,
// because a return would leave A without the matrix the caller expects.
void D2FCN(int32_t, int32_t, std::span<const double>, std::span<double>) {
  rt::write(rt::CONSOLE, "(' d2fcn - dummy hessian routine called')");
  rt::write(rt::CONSOLE, "(' d2fcn - program forced to stop')");
  rt::stop(1);
}

// Puts the codes of OPTSTP into words on the console. Code 0 is what OPTDRV leaves after refused
// input or a failed derivative check.
void EXPLAIN(int32_t code) {
  auto line = [](std::string_view s) { rt::write_list(rt::CONSOLE, {s}); };
  line("EXPLAIN:");
  rt::write_list(rt::CONSOLE, {std::string_view("  UNCMIN returned a termination code of "), code});
  line(" ");
  switch (code) {
    case 0:
      line("  The input was illegal or unacceptable;");
      line("  no minimisation was carried out.");
      break;
    case 1:
      line("  The relative gradient is close to zero.");
      line("  The current iterate is probably a solution.");
      break;
    case 2:
      line("  Successive iterates are within the step tolerance.");
      line("  The current iterate is probably a solution.");
      break;
    case 3:
      line("  The last global step failed to find a point lower than X.");
      line("  X may be an approximate local minimum, the function may be too");
      line("  non-linear for the algorithm, or STEPTL may be too large.");
      break;
    case 4:
      line("  The iteration limit was exceeded.");
      line("  The algorithm failed.");
      break;
    case 5:
      line("  Five consecutive steps of the maximum size were taken.");
      line("  The function may be unbounded below, may approach a finite");
      line("  value from above in some direction, or STEPMX is too small.");
      break;
    default:
      line("This is an unknown error code!");
      break;
  }
}

void TIMESTAMP() {
  static constexpr std::array<std::string_view, 12> kMonth = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  rt::DateTime t = rt::now();
  int32_t h = t.hour;
  // Midnight and Noon replace AM and PM at the full hour to the second; milliseconds are not
  // looked at, so 12:00:00.400 is still Noon.
  bool exact = t.minute == 0 && t.second == 0;
  std::string_view ampm;
  if (h < 12) {
    ampm = (h == 0 && exact) ? "Midnight" : "AM";
  } else if (h == 12) {
    ampm = exact ? "Noon" : "PM";
  } else {
    // Hours 13 to 23 become 1 to 11. Hour 0 is left as it is, so five past midnight prints with
    // hour 0 and AM.
    h -= 12;
    ampm = "PM";
  }
  // Keeps the index into the month table within its twelve entries.
  int32_t m = std::clamp(t.month, 1, 12);
  rt::write(rt::CONSOLE, "(I2,1X,A,1X,I4,2X,I2,A1,I2.2,A1,I2.2,A1,I3.3,1X,A)",
            {t.day, kMonth[m - 1], t.year, h, std::string_view(":"), t.minute,
             std::string_view(":"), t.second, std::string_view("."), t.millisecond, ampm});
}

// Runs the minimisation. At the top of each iteration X, F and G describe the last accepted point
// and A the model there; XPLS, FPLS and GPLS describe the candidate. The accepted set is replaced
// at the very end of an iteration, which lets a failed step fall back on it. FSCALE, METHOD, the
// flags, DLT and STEPMX are passed by reference and come back changed.
void OPTDRV(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, UncGrd D1FCN, UncHes D2FCN,
            std::span<double> TYPSIZ, double& FSCALE, int32_t& METHOD, int32_t& IEXP,
            int32_t& MSG, int32_t& NDIGIT, int32_t& ITNLIM, int32_t& IAGFLG, int32_t& IAHFLG,
            int32_t& IPRLVL, int32_t IPR, double& DLT, double GRADTL, double& STEPMX,
            double STEPTL, std::span<double> XPLS, double& FPLS, std::span<double> GPLS,
            int32_t& ITRMCD, std::span<double> A, std::span<double> HDIAG, std::span<double> G,
            std::span<double> P, std::span<double> SX, std::span<double> WRK0,
            std::span<double> WRK1, std::span<double> WRK2, std::span<double> WRK3,
            const UncStop* STOP) {
  View1<double> x(X), xpls(XPLS), gpls(GPLS), g(G), p(P), wrk1(WRK1), hdiag(HDIAG);
  Mat1<double> a(A, NR);
  // The first report prints the step before one has been computed.
  for (int32_t i = 1; i <= N; ++i) p(i) = 0.0;
  int32_t ITNCNT = 0;
  // Any value but 1 will do: 1 would make the stop test at the start report a failed step.
  int32_t IRETCD = -1;
  int32_t ICSCMX = 0;
  bool MXTAKE = false;
  bool NOUPDT = true;
  double AMU = 0.0, DLTPRV = 0.0, PHI = 0.0, PHIP0 = 0.0;
  double EPSM = R8_EPSILON();
  double F = 0.0;
  ITRMCD = 0;

  // Early returns (refusal, failed check) leave the start point, F and G
  // there and ITRMCD 0 in the outputs, so that no caller reads stale values.
  auto early_out = [&](bool have_g) {
    for (int32_t i = 1; i <= N; ++i) {
      xpls(i) = x(i);
      gpls(i) = have_g ? g(i) : 0.0;
    }
    FPLS = F;
    ITRMCD = 0;
  };

  OPTCHK(N, X, TYPSIZ, SX, FSCALE, GRADTL, ITNLIM, NDIGIT, EPSM, DLT, METHOD, IEXP, IAGFLG,
         IAHFLG, STEPMX, MSG, IPRLVL, IPR);
  // Even for refused options the function is evaluated once, so that FPLS belongs to the point
  // returned. With N below 1 there is no point, and the outputs stay untouched.
  if (MSG < 0) {
    if (N >= 1) {
      FCN(N, X, F);
      early_out(false);
    }
    return;
  }
  // Relative noise in f, no smaller than the machine epsilon. Six digits give 1e-6 and a check
  // tolerance of 0.01; two digits give 0.01 and widen the tolerance to 0.1.
  double RNF = std::max(std::pow(10.0, -NDIGIT), EPSM);
  double ANALTL = std::max(1.0e-2, std::sqrt(RNF));

  if (!bit(MSG, 8) && IPRLVL > 1) {
    rt::write(IPR, "('0optdrv    typical x')");
    rt::write(IPR, "(' optdrv       ',5(G16.8,3X))", {first(TYPSIZ, N)});
    rt::write(IPR, "(' optdrv    diagonal scaling matrix for x')");
    rt::write(IPR, "(' optdrv       ',5(G16.8,3X))", {first(SX, N)});
    rt::write(IPR, "(' optdrv    typical f =',G16.8)", {FSCALE});
    rt::write(IPR,
              "('0optdrv    number of good digits in fcn=',I5,/,' optdrv    gradient flag  =',"
              "I5,'   (=1 if gradient',' supplied)',/,' optdrv    hessian flag   =',I5,"
              "'   (=1 if hessian',' supplied)',/,' optdrv    expense flag   =',I5,'   (=1 if',"
              "' function expensive)',/,' optdrv    method to use=',I5,/,"
              "'           1=line search',/,'           2=double dogleg',/,"
              "'           3=more-hebdon',/,' optdrv    iteration limit=',I5,/,"
              "' optdrv    machine epsilon=',G16.8)",
              {NDIGIT, IAGFLG, IAHFLG, IEXP, METHOD, ITNLIM, EPSM});
    rt::write(IPR,
              "('0optdrv    maximum step size    =',G16.8,/,' optdrv    step tolerance       =',"
              "G16.8,/,' optdrv    gradient tolerance   =',G16.8,/,"
              "' optdrv    trust region radius  =',G16.8,/,' optdrv    rel noise in fcn     =',"
              "G16.8,/,' optdrv    anal-fd tolerance    =',G16.8)",
              {STEPMX, STEPTL, GRADTL, DLT, RNF, ANALTL});
  }

  FCN(N, X, F);
  if (IAGFLG == 1) {
    D1FCN(N, X, G);
    if (!bit(MSG, 2)) {
      GRDCHK(N, X, FCN, F, G, TYPSIZ, SX, FSCALE, RNF, ANALTL, WRK1, MSG, IPRLVL, IPR);
      if (MSG < 0) {
        early_out(true);
        return;
      }
    }
  } else {
    fd_gradient(N, X, FCN, F, G, SX, RNF);
  }

  // X stands for both points here, and with ITNCNT 0 and IRETCD -1 the gradient test is the one
  // that can end the run.
  OPTSTP(N, X, F, G, X, ITNCNT, ICSCMX, ITRMCD, GRADTL, STEPTL, SX, FSCALE, ITNLIM, IRETCD,
         MXTAKE, IPRLVL, IPR, MSG);
  bool at_start = ITRMCD != 0;
  if (!at_start) {
    // For an expensive function the first model comes from the scaling and the method, without
    // spending function calls; the other branches evaluate or difference a true Hessian.
    if (IEXP == 1) {
      HSNINT(NR, N, A, SX, METHOD);
    } else if (IAHFLG == 1) {
      if (bit(MSG, 4)) {
        D2FCN(NR, N, X, A);
      } else {
        HESCHK(NR, N, X, FCN, D1FCN, D2FCN, F, G, A, TYPSIZ, SX, RNF, ANALTL, IAGFLG, HDIAG,
               WRK1, WRK2, MSG, IPRLVL, IPR);
        if (MSG < 0) {
          early_out(true);
          return;
        }
      }
    } else if (IAGFLG == 1) {
      FSTOFD(NR, N, N, X, D1FCN, G, A, SX, RNF, WRK1, 3);
    } else {
      SNDOFD(NR, N, X, FCN, F, A, SX, RNF, WRK1, WRK2);
    }
    if (!bit(MSG, 8) && IPRLVL > 0) RESULT(NR, N, X, F, G, A, P, ITNCNT, 1);

    for (;;) {
      ++ITNCNT;
      // The step routines need a factor in the lower triangle. Secant updates with methods 1 and 2
      // maintain the factor itself, so factorising again would treat a factor as the model; the
      // other combinations arrive with a plain matrix.
      if (!(IEXP == 1 && METHOD != 3)) CHLHSN(NR, N, A, EPSM, SX, HDIAG);
      // The trust region routines change these values through references; a repeated iteration has
      // to start from the ones it had before.
      double DLTSAV = DLT, AMUSAV = AMU, DLPSAV = DLTPRV, PHISAV = PHI, PHPSAV = PHIP0;
      // Runs at most twice: a repeat needs IAGFLG 0, and the repeat sets it to -1, where it stays
      // for the remaining iterations.
      for (;;) {
        // Solving L L' p = -g gives the Newton step of the model, from which the step routines
        // start.
        for (int32_t i = 1; i <= N; ++i) wrk1(i) = -g(i);
        LLTSLV(NR, N, A, P, WRK1);
        if (IAGFLG == 0 && METHOD != 1) {
          DLTSAV = DLT;
          if (METHOD == 3) {
            AMUSAV = AMU;
            DLPSAV = DLTPRV;
            PHISAV = PHI;
            PHPSAV = PHIP0;
          }
        }
        if (METHOD == 1)
          LNSRCH(N, X, F, G, P, XPLS, FPLS, FCN, MXTAKE, IRETCD, STEPMX, STEPTL, SX, IPRLVL,
                 IPR);
        else if (METHOD == 2)
          DOGDRV(NR, N, X, F, G, A, P, XPLS, FPLS, FCN, SX, STEPMX, STEPTL, DLT, IRETCD, MXTAKE,
                 WRK0, WRK1, WRK2, WRK3, IPRLVL, IPR);
        else
          HOOKDR(NR, N, X, F, G, A, HDIAG, P, XPLS, FPLS, FCN, SX, STEPMX, STEPTL, DLT, IRETCD,
                 MXTAKE, AMU, DLTPRV, PHI, PHIP0, WRK0, WRK1, WRK2, EPSM, ITNCNT, IPRLVL, IPR);
        if (IRETCD != 1 || IAGFLG != 0) break;
        // No acceptable point with a forward-difference gradient: retry the
        // iteration once with central differences.
        IAGFLG = -1;
        if (IPRLVL > 1)
          rt::write(IPR,
                    "(' optdrv    shift from forward to central differences',' in iteration ',"
                    "I5)",
                    {ITNCNT});
        // X and the model are unchanged, so the gradient alone is recomputed.
        FSTOCD(N, X, FCN, SX, RNF, G);
        // The line search has no state to restore and goes straight back to a new direction; the
        // dogleg needs its radius, and the hook step also its shift values and a fresh factor.
        if (METHOD == 1) continue;
        DLT = DLTSAV;
        if (METHOD == 2) continue;
        AMU = AMUSAV;
        DLTPRV = DLPSAV;
        PHI = PHISAV;
        PHIP0 = PHPSAV;
        // The hook step may have left the factor of a shifted matrix in the
        // lower triangle; the model H is refactored from its saved copy
        // (strict upper triangle and HDIAG), not from that factor.
        for (int32_t j = 1; j <= N; ++j) {
          a(j, j) = hdiag(j);
          for (int32_t i = j + 1; i <= N; ++i) a(i, j) = a(j, i);
        }
        CHLHSN(NR, N, A, EPSM, SX, HDIAG);
      }
      // P turns from the trial direction into the step actually taken, which is what the report
      // prints.
      for (int32_t i = 1; i <= N; ++i) p(i) = xpls(i) - x(i);
      // The new gradient is formed the same way as the current one, so after a change to central
      // differences both ends of a secant update have that accuracy.
      if (IAGFLG == -1)
        FSTOCD(N, XPLS, FCN, SX, RNF, GPLS);
      else if (IAGFLG == 0)
        fd_gradient(N, XPLS, FCN, FPLS, GPLS, SX, RNF);
      else
        D1FCN(N, XPLS, GPLS);
      OPTSTP(N, XPLS, FPLS, GPLS, X, ITNCNT, ICSCMX, ITRMCD, GRADTL, STEPTL, SX, FSCALE, ITNLIM,
             IRETCD, MXTAKE, IPRLVL, IPR, MSG);
      // Departure: the caller's own stop test, after the published ones.
      if (ITRMCD == 0 && STOP != nullptr && (*STOP)(ITNCNT, XPLS, FPLS)) ITRMCD = 6;
      // Leaves before X, F and G are overwritten; the fallback after the loop relies on this.
      if (ITRMCD != 0) break;
      // Rebuilds or updates the model at the new point. The secant routines need the old X and G
      // next to the new ones, so this must precede the copy below.
      if (IEXP == 1) {
        if (METHOD == 3)
          SECUNF(NR, N, X, G, A, HDIAG, XPLS, GPLS, EPSM, ITNCNT, RNF, IAGFLG, NOUPDT, WRK1,
                 WRK2, WRK3);
        else
          SECFAC(NR, N, X, G, A, XPLS, GPLS, EPSM, ITNCNT, RNF, IAGFLG, NOUPDT, WRK0, WRK1,
                 WRK2, WRK3);
      } else if (IAHFLG == 1) {
        D2FCN(NR, N, XPLS, A);
      } else if (IAGFLG == 1) {
        FSTOFD(NR, N, N, XPLS, D1FCN, GPLS, A, SX, RNF, WRK1, 3);
      } else {
        SNDOFD(NR, N, XPLS, FCN, FPLS, A, SX, RNF, WRK1, WRK2);
      }
      if (bit(MSG, 16) && IPRLVL > 0) RESULT(NR, N, XPLS, FPLS, GPLS, A, P, ITNCNT, 1);
      for (int32_t i = 1; i <= N; ++i) {
        x(i) = xpls(i);
        g(i) = gpls(i);
      }
      F = FPLS;
    }
  }
  // After a failed step XPLS holds a rejected trial, and after a stop at the start it was not set
  // at all; in both cases the last accepted point is the answer.
  if (at_start || ITRMCD == 3) {
    FPLS = F;
    for (int32_t i = 1; i <= N; ++i) {
      xpls(i) = x(i);
      gpls(i) = g(i);
    }
  }
  if (!bit(MSG, 8) && IPRLVL > 0) RESULT(NR, N, XPLS, FPLS, GPLS, A, P, ITNCNT, 0);
  // Zero tells the caller that the run was carried through; a refusal leaves MSG negative.
  MSG = 0;
  // The limit comes back as the number of iterations used, so a caller must set it again before
  // another run. A stop at the start returns 0, which OPTCHK would refuse with -4.
  ITNLIM = ITNCNT;
}

// Full interface, with options from the caller. WRK must hold at least 8 NR values; its columns
// become HDIAG, G, P, SX and the four work vectors, in that order.
void OPTIF9(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, UncGrd D1FCN, UncHes D2FCN,
            std::span<double> TYPSIZ, double& FSCALE, int32_t& METHOD, int32_t& IEXP,
            int32_t& MSG, int32_t& NDIGIT, int32_t& ITNLIM, int32_t& IAGFLG, int32_t& IAHFLG,
            int32_t& IPRLVL, int32_t IPR, double& DLT, double GRADTL, double& STEPMX,
            double STEPTL, std::span<double> XPLS, double& FPLS, std::span<double> GPLS,
            int32_t& ITRMCD, std::span<double> A, std::span<double> WRK, const UncStop* STOP) {
  // Column j starts at (j-1) NR: for NR = 10, column 3 covers offsets 20 to 29. The cast comes
  // before the product so that it is not formed in 32 bits.
  auto col = [&](int32_t j) { return WRK.subspan(static_cast<std::size_t>(j - 1) * NR, NR); };
  OPTDRV(NR, N, X, FCN, D1FCN, D2FCN, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG,
         IAHFLG, IPRLVL, IPR, DLT, GRADTL, STEPMX, STEPTL, XPLS, FPLS, GPLS, ITRMCD, A, col(1),
         col(2), col(3), col(4), col(5), col(6), col(7), col(8), STOP);
}

// Short interface with the default options. WRK needs 9 NR values here, one column more than for
// OPTIF9, because the typical sizes live in it too. The options are local, so a refusal shows to
// the caller as ITRMCD 0 and not through MSG.
void OPTIF0(int32_t NR, int32_t N, std::span<double> X, UncFcn FCN, std::span<double> XPLS,
            double& FPLS, std::span<double> GPLS, int32_t& ITRMCD, std::span<double> A,
            std::span<double> WRK) {
  auto col = [&](int32_t j) { return WRK.subspan(static_cast<std::size_t>(j - 1) * NR, NR); };
  double FSCALE = 0.0, DLT = 0.0, GRADTL = 0.0, STEPMX = 0.0, STEPTL = 0.0;
  int32_t METHOD = 0, IEXP = 0, MSG = 0, NDIGIT = 0, ITNLIM = 0, IAGFLG = 0, IAHFLG = 0;
  int32_t IPRLVL = 0, IPR = 0;
  // Column 4 is taken for the typical sizes, so SX and the work vectors move up to columns 5 to 9
  // in the call below.
  std::span<double> TYPSIZ = col(4);
  DFAULT(N, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM, IAGFLG, IAHFLG, IPRLVL, IPR, DLT,
         GRADTL, STEPMX, STEPTL);
  // The defaults ask for no analytic derivatives; these are never called.
  auto no_gradient = [](int32_t, std::span<const double>, std::span<double> g) {
    for (double& v : g) v = 0.0;
  };
  OPTDRV(NR, N, X, FCN, no_gradient, D2FCN, TYPSIZ, FSCALE, METHOD, IEXP, MSG, NDIGIT, ITNLIM,
         IAGFLG, IAHFLG, IPRLVL, IPR, DLT, GRADTL, STEPMX, STEPTL, XPLS, FPLS, GPLS, ITRMCD, A,
         col(1), col(2), col(3), col(5), col(6), col(7), col(8), col(9));
}

}  // namespace pellam
