// o8unim.cpp: merit function, direction cut, step bound and step-size search.
#include "DONLP2/o8unim.h"

#include <algorithm>
#include <cmath>

#include "DONLP2/esf.h"
#include "DONLP2/o8bfgs.h"
#include "DONLP2/o8fin.h"

namespace pellam {

namespace {

// Lower reduction factors of the successive trials.
double REDFAC(int32_t k) { return k == 1 ? 0.5 : k == 2 ? 0.25 : 0.1; }

// Restrictions 1..NH are equalities, so either sign counts; later ones are inequalities, feasible
// at r >= 0. r = 0.3 gives 0.3 for an equality and 0 for an inequality.
double violation(int32_t i, double r) { return i <= O8.NH ? std::fabs(r) : std::max(0.0, -r); }

}  // namespace

// Uses D as O8CUTD leaves it, so it must run after that routine. Residuals are divided by GRADRESN
// before the sign test; within 2.3e-13 of zero the one-sided slope at the kink is taken.
void O8DIRD() {
  O8Storage& o = O8;
  Vec1 d = one1(o.D);
  o.DIRDER = o.SCF == 0.0 ? 0.0 : o.SCF * O8SC1(1, o.N, one1(o.GRADF), d);
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    double t = o.WEIGHT[i] * O8SC3(1, o.N, i, o.GRADRES, d);
    const double q = o.RESVAL[i] / o.GRADRESN[i];
    if (i <= o.NH) {
      if (q < -2.3e-13)
        o.DIRDER -= t;
      else if (q <= 2.3e-13)
        o.DIRDER += std::fabs(t);
      else
        o.DIRDER += t;
    } else if (o.ACTFLAG[i] == 1) {
      if (std::fabs(q) <= 2.3e-13) {
        o.DIRDER -= std::min(0.0, t);
      } else if (q < -2.3e-13) {
        // A positive t shrinks the violation, but the gain cannot exceed the whole weighted
        // violation: residual -0.1 with weight 2 caps t at 0.2.
        if (t > 0.0) t = std::min(t, -o.RESVAL[i] * o.WEIGHT[i]);
        o.DIRDER -= t;
      }
    }
  }
}

void O8CUTD() {
  O8Storage& o = O8;
  const int32_t N = o.N;
  o.XN = O8VECN(1, N, one1(o.X));
  const double limit = o.CUTFAC * (o.XN + 1.0);
  o.DNORM = O8VECN(1, N, one1(o.D));
  o.DNPREV = O8VECN(1, N, one1(o.DPREV));
  o.DSCAL = 1.0;
  // Taken before the shortening, which would not change the angle; a zero D or DPREV gives 0
  // instead of a division by zero.
  o.COSDIR = o.DNORM * o.DNPREV == 0.0
                 ? 0.0
                 : O8SC1(1, N, one1(o.D), one1(o.DPREV)) / (o.DNPREV * o.DNORM);
  if (o.DNORM > limit) {
    const double factor = limit / o.DNORM;
    o.DNORM = limit;
    o.DSCAL = factor;
    for (int32_t i = 1; i <= N; ++i) {
      o.D[i] *= factor;
      // The trial curve is X + SIG D + SIG^2 DD, so these two factors keep the same curve and only
      // walk it more slowly.
      o.DD[i] *= factor * factor;
    }
  }
  for (int32_t i = 1; i <= N; ++i) {
    // Even the tiny step SIGSM would touch or cross the bound, so D gets no part here; DD survives
    // only where it points inward.
    if (o.HASLOW[i] && o.X[i] + o.SIGSM * o.D[i] <= o.XLOW[i]) {
      o.D[i] = 0.0;
      o.DD[i] = std::max(0.0, o.DD[i]);
    }
    if (o.HASUP[i] && o.X[i] + o.SIGSM * o.D[i] >= o.XUP[i]) {
      o.D[i] = 0.0;
      o.DD[i] = std::min(0.0, o.DD[i]);
    }
  }
  o.DNORM = O8VECN(1, N, one1(o.D));
}

// Takes the largest distance, not the smallest, because O8EVAL projects each trial on the bounds:
// a variable that arrives early stays there while the others move on.
void O8SMAX() {
  O8Storage& o = O8;
  double largest = 0.0;
  for (int32_t i = 1; i <= o.N; ++i) {
    const double d = o.D[i];
    if ((d > 0.0 && !o.HASUP[i]) || (d < 0.0 && !o.HASLOW[i])) {
      o.STEPMAX = o.SIGLA;
      return;
    }
    if (d < 0.0) largest = std::max(largest, (o.X[i] - o.XLOW[i]) / (-d));
    if (d > 0.0) largest = std::max(largest, (o.XUP[i] - o.X[i]) / d);
  }
  o.STEPMAX = largest > o.SIGLA ? o.SIGLA : std::min(o.SIGLA, std::max(o.SIGSM, largest));
}

void O8EVAL(double SIGACT, double& SIGCROSS, bool& REJECTED, bool& EVALERR) {
  O8Storage& o = O8;
  o.SIG = SIGACT;
  const double SIG = o.SIG;
  for (int32_t i = 1; i <= o.N; ++i) {
    double x = o.X[i] + SIG * (o.D[i] + SIG * o.DD[i]);
    if (o.HASLOW[i]) x = std::max(x, o.XLOW[i]);
    if (o.HASUP[i]) x = std::min(x, o.XUP[i]);
    o.XTRIAL[i] = x;
  }
  REJECTED = false;
  EVALERR = false;
  SIGCROSS = SIG;
  o.UPSITRIAL = 0.0;
  o.PSITRIAL = 0.0;
  Vec1 xt = one1(o.XTRIAL);
  if (o.BLOC) USER_EVAL(xt, -1);
  // The order matters because the loop can return early, leaving later RESTRIAL entries, FXTRIAL
  // and PHITRIAL from before this call. Callers must test EVALERR and REJECTED before using them.
  for (int32_t j = 1; j <= o.NRESTR; ++j) {
    const int32_t i = o.RESORDER[j];
    o.CERR[i] = false;
    if (i <= o.NH)
      ESH(i, xt, o.RESTRIAL[i]);
    else
      ESG(i - o.NH, xt, o.RESTRIAL[i]);
    if (o.CERR[i]) {
      EVALERR = true;
      return;
    }
    const double r = o.RESTRIAL[i];
    const double v = violation(i, r);
    if (i > o.NH && o.ACTFLAG[i] == 0 && r < -o.DELMIN) {
      // The list holds up to 40 trials of every restriction; it is emptied
      // at the start of each search.
      const int32_t n = o.HITLIST[0];
      // Slot 0 is the count and entries start at 1; a full list drops further hits.
      if (n + 1 < static_cast<int32_t>(o.HITLIST.size())) {
        o.HITLIST[n + 1] = i;
        o.HITLIST[0] = n + 1;
      }
    }
    o.UPSITRIAL += v;
    if (o.UPSITRIAL > o.TAU0 && o.PHASE != -1) {
      REJECTED = true;
      return;
    }
    o.PSITRIAL += o.WEIGHT[i] * v;
    const double rv = o.RESVAL[i];
    // Linear interpolation between the residuals at X and at the trial: rv = 0.2, r = -0.6 and SIG
    // = 1 give 0.2 / 0.8 = 0.25. The smallest crossing wins. An active restriction counts only if
    // one of the two scaled values reaches 2.3e-13.
    if (r * rv < 0.0 && SIG <= 1.0 &&
        (o.ACTFLAG[i] == 0 || (o.ACTFLAG[i] == 1 && (std::fabs(rv) / o.GRADRESN[i] >= 2.3e-13 ||
                                                     std::fabs(r) / o.GRADRESN[i] >= 2.3e-13))))
      SIGCROSS = std::min(SIGCROSS, SIG * rv / (rv - r));
  }
  if (o.PHASE == -1) {
    o.FXTRIAL = 0.0;
  } else {
    o.FERR = false;
    ESF(xt, o.FXTRIAL);
    if (o.FERR) {
      EVALERR = true;
      return;
    }
  }
  o.PHITRIAL = o.SCF * o.FXTRIAL + o.PSITRIAL;
}

void O8SAVE() {
  O8Storage& o = O8;
  o.PHIBEST = o.PHITRIAL;
  o.UPSIBEST = o.UPSITRIAL;
  o.PSIBEST = o.PSITRIAL;
  o.FXBEST = o.FXTRIAL;
  o.SIGBEST = o.SIG;
  std::copy(o.XTRIAL.begin() + 1, o.XTRIAL.begin() + 1 + o.N, o.XBEST.begin() + 1);
  std::copy(o.RESTRIAL.begin() + 1, o.RESTRIAL.begin() + 1 + o.NRESTR, o.RESBEST.begin() + 1);
}

// Puts the last saved point back into the trial fields, so that the acceptance code in O8UNIM can
// copy them as if that point had just been tried.
void O8REST() {
  O8Storage& o = O8;
  o.PHITRIAL = o.PHIBEST;
  o.UPSITRIAL = o.UPSIBEST;
  o.PSITRIAL = o.PSIBEST;
  o.FXTRIAL = o.FXBEST;
  o.SIG = o.SIGBEST;
  std::copy(o.XBEST.begin() + 1, o.XBEST.begin() + 1 + o.N, o.XTRIAL.begin() + 1);
  std::copy(o.RESBEST.begin() + 1, o.RESBEST.begin() + 1 + o.NRESTR, o.RESTRIAL.begin() + 1);
}

// SIG1 should not exceed 1: a step above 1 is treated as a doubling and compared with the state
// that O8SAVE stored earlier in the same search.
void O8UNIM(double SIG1) {
  O8Storage& o = O8;
  int32_t k = 0;
  bool lasterr = false;
  o.PHI = o.SCF * o.FX + o.PSI;
  o.SIG = SIG1;
  if (!o.HITLIST.empty()) o.HITLIST[0] = 0;
  if (!o.SILENT) O8INFO(8);

  for (;;) {
    ++k;
    if (k > 40) {
      if (lasterr && !o.SILENT) O8MSG(24);
      o.STEPRESULT = -1;
      o.SIG = 0.0;
      return;
    }
    double sigcross = 0.0;
    bool rejected = false, evalerr = false;
    O8EVAL(o.SIG, sigcross, rejected, evalerr);
    lasterr = evalerr;
    bool accept = false;
    if (evalerr) {
      if (o.SIG > 1.0) {
        O8REST();
        accept = true;
      } else {
        if (!o.SILENT) O8MSG(25);
        // Repeated failures from SIG = 1 lead to 0.5, 0.125 and 0.0125.
        o.SIG = REDFAC(k) * o.SIG;
        continue;
      }
    } else if (rejected) {
      if (o.SIG > 1.0) {
        O8REST();
        accept = true;
      } else {
        o.SIG = REDFAC(k) * o.SIG;
        continue;
      }
    }
    if (!accept) {
      if (!o.SILENT) O8INFO(9);
      if (o.SIG > 1.0) {
        // Extrapolating.
        if (o.PHITRIAL < o.PHIBEST) {
          // At STEPMAX there is no room to double, so the current trial is accepted without
          // restoring.
          if (o.SIG < o.STEPMAX) {
            O8SAVE();
            o.SIG = std::min(2.0 * o.SIG, o.STEPMAX);
            continue;
          }
        } else {
          O8REST();
        }
        accept = true;
      }
    }
    if (!accept) {
      double ref = o.PHI;
      // Merits of earlier iterations are comparable only under an unchanged scale. With LASTSCFCHG
      // not negative, the test also implies ITERNO > 3, so ITERNO - m stays at least 1.
      if (o.LASTSCFCHG < o.ITERNO - 3 && o.PHASE == 2 && !o.FULLSQP)
        for (int32_t m = 1; m <= 3; ++m)
          ref = std::max(ref, o.SCF * o.ITERINFO(o.ITERNO - m, 2) + o.ITERINFO(o.ITERNO - m, 4));
      const double diff = ref - o.PHITRIAL;
      const double SIG = o.SIG;
      // DIRDER is negative along a descent direction, so the second term demands a decrease
      // proportional to the step; ETALEVEL caps that demand.
      const bool a1 = diff >= std::min(o.ETALEVEL, -SIG * o.DESCFAC * o.DIRDER);
      const bool a2 = o.UPSI - o.UPSITRIAL >= SIG * o.DESCFAC * o.DESCFAC * o.UPSI / o.TAUQP;
      const bool a3 = o.UPSI <= 0.5 * o.TAU0 && o.UPSITRIAL <= o.TAU0;
      const bool a4 = o.UPSI > 0.5 * o.TAU0;
      if (a1 && (a3 || (a4 && a2))) {
        // Doubling starts only from an untouched full step; once SIG has been reduced, later
        // trials stay below 1.
        if (SIG == 1.0 && o.STEPMAX > 1.0 && o.UPSI < 0.5 * o.TAU0 &&
            ((o.COSDIR >= o.COSMIN && o.SIGPREV >= 1.0 && o.PHASE != -1 && o.PHASE != 2 &&
              !o.FULLSQP) ||
             diff >= -SIG * o.DESCFAC1 * o.DIRDER)) {
          O8SAVE();
          o.SIG = std::min(2.0 * SIG, o.STEPMAX);
          continue;
        }
        if (o.UPSI <= 0.5 * o.TAU0 || o.UPSITRIAL <= o.UPSI) accept = true;
      }
      if (!accept) {
        // Reduction.
        if (sigcross >= SIG) {
          const double den = 2.0 * (diff - o.DIRDER * SIG);
          if (den > 2.3e-16 * (o.SCF * std::fabs(o.FX) + o.PSI))
            o.SIG = std::min(0.5 * SIG, std::max(REDFAC(k) * SIG, -o.DIRDER * SIG * SIG / den));
          else
            o.SIG = REDFAC(k) * SIG;
        } else {
          // On the first trial REDFAC is 0.5, so both limits agree and the step is halved. On the
          // second, SIG = 0.5 allows 0.125 to 0.25, and a crossing at 0.2 is taken as it is.
          o.SIG = std::min(0.5 * SIG, std::max(REDFAC(k) * SIG, sigcross));
        }
        // Gives up once the step is negligible; X and RESVAL still hold the starting point.
        if (o.SIG * std::max(1.0, o.DNORM) < o.SIGSM) {
          o.SIG = 0.0;
          o.STEPRESULT = -1;
          return;
        }
        continue;
      }
    }

    // Accept the trial point.
    o.FXPREV = o.FX;
    o.FX = o.FXTRIAL;
    o.UPSIPREV = o.UPSI;
    o.UPSI = o.UPSITRIAL;
    o.PSIPREV = o.PSI;
    o.PSI = o.PSITRIAL;
    o.STEPRESULT = 1;
    o.SIGPREV = o.SIG;
    for (int32_t i = 1; i <= o.N; ++i) {
      o.XPREV[i] = o.X[i];
      o.DPREV[i] = o.D[i];
      o.X[i] = o.XTRIAL[i];
      // The displacement after projection, which can differ from SIG D.
      o.STEPX[i] = o.X[i] - o.XPREV[i];
    }
    o.DNPREV = o.DNORM;
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.RESVAL[i] = o.RESTRIAL[i];
    return;
  }
}

}  // namespace pellam
