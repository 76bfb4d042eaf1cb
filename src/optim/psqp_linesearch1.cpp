// psqp_linesearch1.cpp: the line search with directional derivatives, its
// interpolation from values and slopes, and the step-length control of a
// trust region (see psqp_linesearch.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "optim/psqp_linesearch.h"

namespace pellam {

// Steps along a search direction are chosen here from function values and slopes, and a
// trust-region radius is adjusted after a trial step. PS1L01 keeps its bracket in PS1L01_SAVED
// between calls, so a second search must not start before the first ends. A returned value first
// goes through the stopping tests; if none holds, the trial replaces one end of the bracket and
// PNINT1 proposes the next step from two points. PS0G01 stands apart and keeps no state: the
// radius and the reduction count live with its caller.
Ps1l01Saved PS1L01_SAVED;

void PNINT1(double RL, double RU, double FL, double FU, double PL, double PU, double& R,
            int32_t MODE, int32_t MTYP, int32_t& MERR) {
  MERR = 0;
  if (MODE <= 0) return;
  if (PL >= 0.0) {
    MERR = 2;
    return;
  }
  if (RU <= RL) {
    MERR = 3;
    return;
  }
  const double h = RU - RL;
  for (int32_t t = MTYP; t > 0; --t) {
    if (t == 1) {
      R = MODE == 1 ? 4.0 * RU : 0.5 * (RL + RU);
      return;
    }
    // D of the model of type t, the new step RL + h/D; D <= 0 is a failure.
    double d = 0.0;
    if (t == 5) {
      // With PL = -0.015625 and PU = 0.421875 the ratio is -27, its cube root -3 and d = 4, a
      // quarter of the bracket. std::cbrt accepts the negative ratio; std::pow with 1/3 would give
      // NaN.
      d = 1.0 - std::cbrt(PU / PL);
    } else if (t == 4) {
      // For FL = 0.09, FU = 0.49, PL = -0.6, PU = 1.4 and h = 1: z = -0.4, w = 1, den = 4, s =
      // 0.3, so the step is 0.3 h.
      const double z = 3.0 * (FL - FU) / h + PL + PU;
      const double w2 = z * z - PL * PU;
      if (w2 >= 0.0) {
        const double w = std::sqrt(w2);
        const double den = PU - PL + 2.0 * w;
        if (den != 0.0) {
          const double s = 1.0 - (PU + w - z) / den;
          if (s > 0.0) d = 1.0 / s;
        }
      }
    } else if (t == 3) {
      d = 1.0 - PU / PL;
    } else if (t == 2) {
      d = -2.0 * (FU - FL - PL * h) / (PL * h);
    }
    // Written as a negation so that NaN also falls through to the next lower type.
    if (!(d > 0.0) || !std::isfinite(d)) continue;
    double rn = RL + h / d;
    if (MODE == 1 && rn > RU) {
      R = std::min(std::max(rn, 1.1 * RU), 1000.0 * RU);
      return;
    }
    if (MODE == 2 && rn > RL && rn < RU) {
      rn = std::max(rn, RL + 0.1 * h);
      R = std::min(rn, RL + 0.9 * h);
      return;
    }
  }
}

void PS1L01(double& R, double& RP, double F, double FO, double& FP, double P, double PO, double& PP,
            double FMIN, double FMAX, double RMIN, double RMAX, double TOLS, double TOLP,
            int32_t& KD, int32_t& LD, int32_t NIT, int32_t KIT, int32_t& NRED, int32_t MRED,
            int32_t& MAXST, int32_t IEST, int32_t INITS, int32_t& ITERS, int32_t KTERS, int32_t MES,
            int32_t& ISYS) {
  Ps1l01Saved& w = PS1L01_SAVED;
  auto finish = [&] { ISYS = 0; };
  auto ask = [&] {
    KD = 1;
    LD = -1;
    ISYS = 1;
  };
  if (ISYS != 1) {
    if (!start_line_search(R, RP, F, FO, FP, PO, PP, FMIN, RMIN, RMAX, IEST, INITS, ITERS))
      return finish();
    // Both ends start at step 0 with FO and PO, so the first trial is compared with the starting
    // point.
    w = Ps1l01Saved{};
    w.FL = w.FU = FO;
    w.PL = w.PU = PO;
    return ask();
  }
  if (ITERS != 0) return finish();
  if (F <= FMIN) {
    ITERS = 7;
    return finish();
  }
  const bool l1 = R <= RMIN && NIT != KIT;
  const bool l2 = R >= RMAX;
  // The second alternative accepts a trial that has covered nine tenths of the distance from FO
  // down to FMIN.
  const bool l3 = F - FO <= TOLS * R * PO || F - FMIN <= (FO - FMIN) / 10.0;
  const bool l4 = KTERS == 2 ? std::abs(P) <= TOLP * std::abs(PO) : P >= TOLP * PO;
  const bool l5 = w.MODE == 2 && w.RU - w.RL <= 1.0e-4 * w.RU;
  MAXST = l2 ? 1 : 0;
  if (l1 && !l3) {
    ITERS = 0;
    return finish();
  }
  // Tested before the KTERS outcomes, so a trial at RMAX below the lower end reports 7 even where
  // 5 or 2 would hold.
  if (l2 && F < w.FL) {
    ITERS = 7;
    return finish();
  }
  if (l5) {
    ITERS = 1;
    return finish();
  }
  if (l3 && KTERS == 5) {
    ITERS = 5;
    return finish();
  }
  if (l3 && l4 && KTERS >= 2 && KTERS <= 4) {
    ITERS = 2;
    return finish();
  }
  if (KTERS < 0 || KTERS == 6) {
    ITERS = 6;
    return finish();
  }
  if (std::abs(NRED) >= MRED) {
    ITERS = -1;
    return finish();
  }
  RP = R;
  FP = F;
  // A value at or above FMAX is kept out of the models; only halving or the fourfold step is used.
  w.MTYP = F >= FMAX ? 1 : std::abs(MES);
  int32_t merr = 0;
  if (l3 && F <= w.FL && P < 0.0) {
    // The old lower end is saved before it is overwritten, because extrapolation needs both
    // points.
    const double rl = w.RL, fl = w.FL, pl = w.PL;
    w.RL = R;
    w.FL = F;
    w.PL = P;
    if (w.MODE < 2) {
      // No upper end yet: extrapolate from the last two lower ends.
      w.MODE = 1;
      PNINT1(rl, R, fl, F, pl, P, R, 1, w.MTYP, merr);
      if (merr == 0) {
        NRED -= 1;
        R = std::min(R, RMAX);
      }
    } else {
      PNINT1(w.RL, w.RU, w.FL, w.FU, w.PL, w.PU, R, 2, w.MTYP, merr);
      NRED += 1;
    }
  } else {
    w.MODE = 2;
    w.RU = R;
    w.FU = F;
    w.PU = P;
    PNINT1(w.RL, w.RU, w.FL, w.FU, w.PL, w.PU, R, 2, w.MTYP, merr);
    NRED += 1;
  }
  if (merr > 0) {
    ITERS = -merr;
    return finish();
  }
  ask();
}

void PS0G01(double F, double FO, double PO, double PP, double SNORM, double& XDEL, double XMAX,
            double BET1, double BET2, double GAM, double EPS4, double EPS5, int32_t MES,
            int32_t& NRED, int32_t MRED, int32_t& ITERS) {
  if (!(PP < 0.0)) {
    ITERS = -2;
    return;
  }
  const double rho = (F - FO) / PP;
  if (rho < EPS4) {
    if (MES == 1) {
      XDEL = BET1 * SNORM;
    } else if (MES == 2) {
      XDEL = 0.5 * SNORM;
    } else {
      // Quadratic through FO, the slope PO and F along the step.
      const double c = F - FO - PO;
      const double t = c > 0.0 ? -PO / (2.0 * c) : BET2;
      XDEL = std::min(std::max(t, BET1), BET2) * SNORM;
    }
  } else if (rho > EPS5 && SNORM >= 0.99 * XDEL) {
    XDEL = std::min(std::max(GAM * SNORM, XDEL), XMAX);
  }
  if (rho > 0.0) {
    ITERS = 1;
    NRED = 0;
    return;
  }
  NRED += 1;
  ITERS = NRED >= MRED ? -1 : 0;
}

}  // namespace pellam
