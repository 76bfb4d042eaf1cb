// donlp2.cpp: the solver's entry, standard initialisation and clock hooks.
#include "DONLP2/donlp2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "DONLP2/esf.h"
#include "DONLP2/o8bfgs.h"
#include "DONLP2/o8fin.h"
#include "DONLP2/o8opti.h"
#include "DONLP2/problem.h"

namespace pellam {

namespace {

rt::DateTime (*o8_clock)() = nullptr;

}  // namespace

void set_o8_clock(rt::DateTime (*clock)()) { o8_clock = clock; }

float O8CPU(float /*T*/) { return rt::cpu_seconds(); }

// Digits in the stamp take 23 characters for a four-digit year, so seven blanks fill the record to
// its fixed width of 30.
void O8TIDA(int32_t UNIT) {
  const rt::DateTime t = o8_clock ? o8_clock() : rt::now();
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond);
  std::string s(buf);
  s.resize(30, ' ');
  rt::write(UNIT, "(A)", {std::string_view(s)});
}

// Works on the global O8 between SETUP0 and the scaling in DONLP2, so X, XLOW and XUP are still
// unscaled here. TAU0 and DEL0 from SETUP0 survive unless zero, whereas TAU, EPSX, ITERMA and the
// like are overwritten; only SETUP, which runs later, can change those.
void O8ST() {
  O8Storage& o = O8;
  constexpr double big = 1.0e292;
  if (o.N > MAXN) rt::stop(1, "DONLP2: N TOO LARGE/RECOMPILE");
  if (o.NH + o.NG > MAXRESTR) rt::stop(1, "DONLP2:NH OR NG TOO LARGE/RECOMPILE");
  o8_size_tables();
  const int32_t N = o.N;
  if (o.TAU0 == 0.0) o.TAU0 = 1.0;
  if (o.DEL0 == 0.0) o.DEL0 = o.TAU0 * 0.5;
  if (o.NRE > N) o.NRE = N;
  if (o.NRE <= 4) o.NRE = 4;
  o.LASTSCFCHG = o.LASTDECW = o.LASTINCW = 0;
  o.ETALEVEL = 1.0;
  o.TAU = 0.1;
  o.ITERMA = MAXIT;
  o.EPSX = 1.0e-5;
  o.SIGSM = 1.51657508881031e-8;
  o.SD = 0.1;
  o.SW = 3.753921822977321e-11;
  o.RHO = 1.0e-6;
  o.RHO1 = 1.0e-10;
  o.DELFIRST = o.DEL0 / 10.0;
  // With TAU0 1 and DEL0 0.5, DELFIRST is 0.05 and DELMIN is 5e-7, since 1e-6 * DEL0 exceeds SW.
  o.DELMIN = std::min(o.DELFIRST, std::max(1.0e-6 * o.DEL0, o.SW));
  if (!o.ANAL) o.DELMIN = std::min(o.DELFIRST, std::max(o.EPDI, o.DELMIN));
  o.C1D = 0.01;
  o.SCFM = 1.0e4;
  o.TAUQPFAC = 10.0;
  o.TAU_MAX = o.SCFM * o.SCFM;
  o.FX = 0.0;
  o.B2N = o.B2N0 = 0.0;
  o.NRESTR = o.NH + o.NG;
  // A warm start keeps the matrix and the scale already in O8; the weights further down follow the
  // same rule.
  if (o.COLD) {
    std::fill(o.QNMAT.a.begin(), o.QNMAT.a.end(), 0.0);
    for (int32_t i = 1; i <= N; ++i) o.QNMAT(i, i) = 1.0;
    o.QNSCALE = 1.0;
  }
  for (int32_t i = 1; i <= o.NRESTR; ++i) o.DIAG[i] = 0.0;
  // The zero point: a restriction f * x(k) + c evaluated here returns just its constant c. The
  // spare element 0 lets y[i] and Y(i) name the same value.
  std::vector<double> y(static_cast<std::size_t>(N) + 1, 0.0);
  Vec1 Y(y.data() + 1, N);
  for (int32_t i = 1; i <= MAXN; ++i) {
    o.XLOW[i] = -big;
    o.XUP[i] = big;
    o.HASLOW[i] = o.HASUP[i] = false;
  }
  for (int32_t i = 1; i <= o.NH; ++i) o.ACTFAC[i] = 1.0;
  if (o.BLOC) USER_EVAL(Y, 0);
  auto unit = [&](int32_t i) { return o.UNITGRAD(1, i) == 1; };
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i) {
    o.ACTFAC[i] = 1.0;
    if (!unit(i)) continue;
    const int32_t k = o.UNITGRAD(2, i);
    const double f = o.UNITGRAD(3, i);
    if (f == 0.0) continue;  // refused below
    double val = 0.0;
    ESG(i - o.NH, Y, val);
    // The bound is the root of f * x + val. Factor 2 with constant -6 gives XLOW 3; factor -1 with
    // constant 5 gives XUP 5.
    if (f < 1.0) {
      o.XUP[k] = -val / f;
      o.HASUP[k] = true;
    } else {
      o.XLOW[k] = -val / f;
      o.HASLOW[k] = true;
    }
  }
  // Narrow boxes shrink DEL0: bounds 0 and 1 with factor 1 bring 0.5 down to 0.1. DELFIRST and
  // DELMIN were derived earlier and keep the value based on the former DEL0.
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i) {
    if (!unit(i)) continue;
    const int32_t k = o.UNITGRAD(2, i);
    const double f = o.UNITGRAD(3, i);
    if (o.XUP[k] < big && o.XLOW[k] > -big)
      o.DEL0 = std::min(o.DEL0, (o.XUP[k] - o.XLOW[k]) * 0.1 * std::fabs(f));
  }
  // A separate pass, because the cap divides by the final DEL0. For factor -1, bounds 0 and 100
  // and DEL0 0.5, the factor becomes 10, below the cap of 100 / 5 = 20.
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i) {
    if (!unit(i)) continue;
    const int32_t k = o.UNITGRAD(2, i);
    const double f = o.UNITGRAD(3, i);
    const bool both = o.XUP[k] < big && o.XLOW[k] > -big;
    if (f < 1.0) {
      o.ACTFAC[i] = std::max(o.ACTFAC[i], 0.1 * std::fabs(o.XUP[k]));
    } else {
      o.ACTFAC[i] = std::max(o.ACTFAC[i], 0.1 * std::fabs(o.XLOW[k]));
    }
    if (both) o.ACTFAC[i] = std::min(o.ACTFAC[i], (o.XUP[k] - o.XLOW[k]) / (o.DEL0 * 10.0));
  }
  std::fill(o.GRADF.begin(), o.GRADF.end(), 0.0);
  if (unit(0)) {
    const int32_t k = o.UNITGRAD(2, 0);
    const double f = o.UNITGRAD(3, 0);
    o.GRADVALID[0] = o.CONSTGRAD[0] = true;
    // The solver's variable is X / XSC, so by the chain rule the derivative carries XSC[k]; the
    // restriction gradients below do the same.
    o.GRADF[k] = f * o.XSC[k];
    o.GFN = std::fabs(f);
  } else {
    o.GRADVALID[0] = false;
  }
  bool corrected = false;
  for (int32_t i = 1; i <= o.NH; ++i) {
    if (!unit(i)) continue;
    const int32_t k = o.UNITGRAD(2, i);
    const double f = o.UNITGRAD(3, i);
    o.GRADVALID[i] = o.CONSTGRAD[i] = true;
    for (int32_t l = 1; l <= N; ++l) o.GRADRES(l, i) = 0.0;
    o.GRADRES(k, i) = f * o.XSC[k];
    o.GRADRESN[i] = std::fabs(f) * o.XSC[k];
    // Catches a zero factor or a zero XSC before the division by f below.
    if (o.GRADRESN[i] == 0.0) {
      if (!o.SILENT)
        rt::write_list(o.MSGUNIT, {k, std::string_view(" FIXED VARIABLE/ZERO GRADIENT")});
      rt::stop(0);
    }
    double val = 0.0;
    ESH(i, Y, val);
    // VAL comes from the zero point, so the root does not depend on the start: 2x - 6 = 0 sets X
    // to 3 whatever it was.
    if (-val / f != o.X[k]) corrected = true;
    o.X[k] = -val / f;
  }
  // The equalities may have moved X, so block evaluation is repeated before ESG is asked for
  // values at the new point.
  if (o.BLOC) USER_EVAL(one1(o.X), 0);
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i) {
    if (!unit(i)) continue;
    const int32_t k = o.UNITGRAD(2, i);
    const double f = o.UNITGRAD(3, i);
    if (f == 0.0) {
      if (!o.SILENT)
        rt::write_list(o.MSGUNIT, {k, std::string_view(" BOUNDED VARIABLE, ZERO GRADIENT")});
      rt::stop(0);
    }
    double val = 0.0;
    ESG(i - o.NH, one1(o.X), val);
    // Here VAL is the restriction's value at the current X. A value under 2 * DELMIN moves X(k)
    // until it equals that margin: x - 3 at X 2.5 with DELMIN 5e-7 gives X 3.000001, just inside
    // the bound.
    const double t = 2.0 * o.DELMIN - val;
    if (t > 0.0) {
      corrected = true;
      o.X[k] += t / f;
    }
    for (int32_t l = 1; l <= N; ++l) o.GRADRES(l, i) = 0.0;
    o.GRADRES(k, i) = f * o.XSC[k];
    o.GRADRESN[i] = std::fabs(f) * o.XSC[k];
    o.GRADVALID[i] = o.CONSTGRAD[i] = true;
  }
  if (corrected && !o.SILENT) O8MSG(13);
  if (o.BLOC) USER_EVAL(one1(o.X), 1);
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    o.ACTFLAG[i] = o.ACTFLAG0[i] = 0;
    o.U[i] = o.UOLD[i] = 0.0;
    o.NCEVAL[i] = o.NCGEVAL[i] = 0;
    if (o.COLD) o.WEIGHT[i] = 1.0;
    o.RESORDER[i] = i;
  }
  o.CLOW = 1;
  o.WEIGHTFAC = 2.0;
  o.SCF = o.SCF0 = 1.0;
  o.SIGLA = 2048.0;
  o.CUTFAC = 4.0;
  o.DESCFAC1 = 0.9;
  o.DESCFAC = 0.001;
  o.COSMIN = 0.9;
  o.NFEVAL = o.NGFEVAL = 0;
  if (!o.SILENT) {
    O8TIDA(o.MSGUNIT);
    rt::write_list(o.PROTUNIT, {o.job_name.view()});
    O8TIDA(o.PROTUNIT);
    rt::write_list(o.MSGUNIT, {o.job_name.view()});
  }
}

// All state is in the global O8, so a call overwrites the previous solve. The defaults are
// assigned before SETUP0 so that it can replace them, for instance SILENT or COLD.
void DONLP2(Vec1 XOUT, double& FOUT) {
  O8Storage& o = O8;
  o.BLOC = false;
  o.ANAL = true;
  o.BLOCVALID = false;
  o.EPSFCN = 1.0e-16;
  o.DIFFTYPE = 3;
  o.TAUBND = 1.0;
  std::fill(o.XSC.begin(), o.XSC.end(), 1.0);
  std::fill(o.XEVAL.begin(), o.XEVAL.end(), 0.0);
  o.EPDI = 1.0e-8;
  std::fill(o.CONSTGRAD.begin(), o.CONSTGRAD.end(), false);
  std::fill(o.GRADVALID.begin(), o.GRADVALID.end(), false);
  std::fill(o.GRADRESN.begin(), o.GRADRESN.end(), 1.0);
  std::fill(o.CERR.begin(), o.CERR.end(), false);
  o.FERR = false;
  o.SILENT = true;
  o.ECHOSCREEN = false;
  o.SHORTLOG = o.FINALTABLE = o.DETAILLOG = o.MATRIXLOG = false;
  o.COLD = true;
  o.PROTUNIT = 10;
  o.MSGUNIT = 20;
  SETUP0();
  O8ST();
  const int32_t N = o.N;
  o.NUMSM = std::max(N, 10);
  for (int32_t i = 1; i <= N; ++i) {
    // XSTART keeps the unscaled start, as already corrected by O8ST.
    o.XSTART[i] = o.X[i];
    if (o.XSC[i] == 0.0) {
      rt::write_list(rt::CONSOLE,
                     {std::string_view("SCALING VARIABLE "), i, std::string_view(" IS ZERO")});
      rt::stop(0);
    }
    o.X[i] /= o.XSC[i];
    o.XSCSAVE[i] = o.XSC[i];
  }
  o.NRE = N;
  o.EPSCHG = 2.3e-13;
  for (int32_t i = 1; i <= N; ++i) {
    // Only bounds that were set are scaled; the others stay at exactly plus or minus 1e292, the
    // value that marks a missing bound.
    if (o.HASLOW[i]) o.XLOW[i] /= o.XSC[i];
    if (o.HASUP[i]) o.XUP[i] /= o.XSC[i];
  }
  o.NRESTRQP = o.NH + o.NG;
  SETUP();
  if (o.TAUBND == 0.0) rt::stop(1, "TAUBND MAY NOT BE ZERO");
  if (o.ITERMA > MAXIT) {
    o.ITERMA = MAXIT;
    rt::write_list(o.MSGUNIT, {std::string_view("ITERMA RESET TO MAXIT="), MAXIT,
                               std::string_view(" OTHERWISE INCREASE MAXIT AND RECOMPILE")});
  }
  // X and the bounds were already divided by the old XSC, so a new one would no longer match them.
  for (int32_t i = 1; i <= N; ++i)
    if (o.XSC[i] != o.XSCSAVE[i]) rt::stop(1, "CHANGE OF XSC IN SETUP NOT ALLOWED");
  // The iteration table holds rows 0..ITERMA.
  if (o.ITERINFO.ld != std::max(o.ITERMA, 0) + 1)
    o.ITERINFO.shape(std::max(o.ITERMA, 0) + 1, 32, 0, 1);
  std::vector<double> buf(static_cast<std::size_t>(N) + 1, 0.0);
  Vec1 B(buf.data() + 1, N);
  for (int32_t i = 0; i <= o.NRESTR; ++i) {
    // Unit gradients were stored by O8ST. The other constant ones are computed once here and
    // marked valid.
    if (o.UNITGRAD(1, i) == 1 || !o.CONSTGRAD[i]) continue;
    o.GRADVALID[i] = true;
    if (i == 0) {
      ESGRADF(one1(o.X), one1(o.GRADF));
      continue;
    }
    if (i <= o.NH)
      ESGRADH(i, one1(o.X), B);
    else
      ESGRADG(i - o.NH, one1(o.X), B);
    for (int32_t l = 1; l <= N; ++l) o.GRADRES(l, i) = buf[l];
    // The stored norm is never below 1: a gradient of length 0.2 is recorded as 1, one of length 5
    // as 5.
    o.GRADRESN[i] = std::max(1.0, O8VECN(1, N, B));
  }
  // Holds the starting time until O8OPTI returns, then the elapsed seconds, which are in place
  // before O8FIN runs.
  o.RUNTIME = O8CPU();
  O8OPTI();
  o.RUNTIME = O8CPU() - o.RUNTIME;
  O8FIN();
  // A shorter XOUT receives only the leading variables; elements beyond N are left untouched.
  for (int32_t i = 1; i <= N && static_cast<std::size_t>(i) <= XOUT.size(); ++i) XOUT(i) = o.X[i];
  FOUT = o.FX;
}

}  // namespace pellam
