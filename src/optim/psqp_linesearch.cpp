// psqp_linesearch.cpp: line search by function values and step interpolation.
#include "optim/psqp_linesearch.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace pellam {

// Chooses trial steps along a direction from function values, by reverse communication. PS0L02
// starts a search when ISYS is not 1, returns ISYS 1 when it wants F at step R, and returns ISYS 0
// with the outcome in ITERS when it is done. The bracket RL, RI, RU and its values live in
// PS0L02_SAVED between calls, so one search must end before another starts. start_line_search
// gives the first step and PNINT3 the later ones.
Ps0l02Saved PS0L02_SAVED;
void reset_psqp_linesearch_saved() {
  PS0L02_SAVED = Ps0l02Saved{};
  PS1L01_SAVED = Ps1l01Saved{};
}

// False means no search: ITERS is -2 for a slope that is not negative and 0 when RMAX leaves no
// room. INITS > 0 with IEST 0 gives R = 1 whatever the size of INITS.
bool start_line_search(double& R, double& RP, double F, double FO, double& FP, double PO,
                       double& PP, double FMIN, double RMIN, double RMAX, int32_t IEST,
                       int32_t INITS, int32_t& ITERS) {
  ITERS = 0;
  if (PO >= 0.0) {
    R = 0.0;
    ITERS = -2;
    return false;
  }
  if (RMAX <= 0.0) return false;
  double est;  // expected decrease
  if (INITS > 0) {
    est = FMIN - F;
  } else if (IEST == 0) {
    est = F - FP;
  } else {
    est = std::max(F - FP, 10.0 * (FMIN - F));
  }
  RP = 0.0;
  FP = FO;
  PP = PO;
  const int32_t init = std::abs(INITS);
  if (init == 1 || (INITS > 0 && IEST == 0)) {
    R = 1.0;
  } else if (init == 2) {
    R = std::min(1.0, 4.0 * est / PO);
  } else if (init == 3) {
    R = std::min(1.0, 2.0 * est / PO);
  } else if (init == 4) {
    R = 2.0 * est / PO;
  }
  // RMAX is applied last and wins if the limits cross.
  R = std::min(std::max(R, RMIN), RMAX);
  return true;
}

void PS0L02(double& R, double RO, double& RP, double F, double FO, double& FP, double PO,
            double& PP, double FMIN, double FMAX, double RMIN, double RMAX, double TOLS,
            int32_t& KD, int32_t& LD, int32_t NIT, int32_t KIT, int32_t& NRED, int32_t MRED,
            int32_t& MAXST, int32_t IEST, int32_t INITS, int32_t& ITERS, int32_t KTERS, int32_t MES,
            int32_t& ISYS) {
  Ps0l02Saved& w = PS0L02_SAVED;
  auto finish = [&] { ISYS = 0; };
  if (ISYS != 1) {
    w.MES1 = 2;
    w.MES2 = 2;
    if (!start_line_search(R, RP, F, FO, FP, PO, PP, FMIN, RMIN, RMAX, IEST, INITS, ITERS))
      return finish();
    w.MODE = 0;
    w.RL = w.RU = w.RI = 0.0;
    w.FL = w.FU = w.FI = FO;
  } else {
    if (ITERS != 0) return finish();
    if (F <= FMIN) {
      ITERS = 7;
      return finish();
    }
    // Right after a restart (NIT equal to KIT) a tiny step does not stop the search.
    const bool l1 = R <= RMIN && NIT != KIT;
    const bool l2 = R >= RMAX;
    // Enough decrease: with FO 10, slope -4, R 0.5 and TOLS 1e-4, F must be 9.9998 or less.
    const bool l3 = F - FO <= TOLS * R * PO || F - FMIN <= (FO - FMIN) / 10.0;
    const bool l4 = F - FO >= (1.0 - TOLS) * R * PO || (w.MES2 == 2 && w.MODE == 2);
    const bool l5 = w.RU - w.RL <= 1.0e-4 * w.RU && w.MODE == 2;
    const bool l6 = w.MES2 <= 2 || w.MODE != 0;
    MAXST = l2 ? 1 : 0;
    if (l1 && !l3) {
      ITERS = 0;
      return finish();
    }
    if (l2 && F < w.FU) {
      ITERS = 7;
      return finish();
    }
    if (l5) {
      ITERS = 1;
      return finish();
    }
    if (l3 && l6 && KTERS == 5) {
      ITERS = 5;
      return finish();
    }
    if (l3 && l4 && l6 && (KTERS == 2 || KTERS == 3 || KTERS == 4)) {
      ITERS = 2;
      return finish();
    }
    if (KTERS < 0 || (KTERS == 6 && l6)) {
      ITERS = 6;
      return finish();
    }
    if (std::abs(NRED) >= MRED) {
      ITERS = -1;
      return finish();
    }
    RP = R;
    FP = F;
    w.MODE = std::max(w.MODE, 1);
    w.MTYP = std::abs(MES);
    if (F >= FMAX) w.MTYP = 1;
    // MODE 1 still moves outward, shifting the three points along. The first F that is not below
    // the previous one closes the bracket, and NRED counts anew.
    if (w.MODE == 1) {
      w.RL = w.RI;
      w.FL = w.FI;
      w.RI = w.RU;
      w.FI = w.FU;
      w.RU = R;
      w.FU = F;
      if (F >= w.FI) {
        NRED = 0;
        w.MODE = 2;
      } else if (w.MES1 == 1) {
        w.MTYP = 1;
      }
    } else if (R <= w.RI) {
      if (F <= w.FI) {
        w.RU = w.RI;
        w.FU = w.FI;
        w.RI = R;
        w.FI = F;
      } else {
        w.RL = R;
        w.FL = F;
      }
    } else {
      if (F <= w.FI) {
        w.RL = w.RI;
        w.FL = w.FI;
        w.RI = R;
        w.FI = F;
      } else {
        w.RU = R;
        w.FU = F;
      }
    }
  }
  // Interpolation: the next trial step.
  int32_t merr;
  // In MODE 0 this leaves R alone, so the first trial is the step from start_line_search.
  PNINT3(RO, w.RL, w.RU, w.RI, FO, w.FL, w.FU, w.FI, PO, R, w.MODE, w.MTYP, merr);
  if (merr > 0) {
    ITERS = -merr;
    return finish();
  }
  if (w.MODE == 1) {
    // NRED counts down while extending and up while shrinking, hence the absolute value in the
    // limit test.
    NRED -= 1;
    R = std::min(R, RMAX);
  } else if (w.MODE == 2) {
    NRED += 1;
  }
  KD = 0;
  LD = -1;
  ISYS = 1;
}

void PNINT3(double RO, double RL, double RU, double RI, double FO, double FL, double FU, double FI,
            double PO, double& R, int32_t MODE, int32_t MTYP, int32_t& MERR) {
  MERR = 0;
  if (MODE <= 0) return;
  if (PO >= 0.0) {
    MERR = 2;
    return;
  }
  if (RU <= RL) {
    MERR = 3;
    return;
  }
  const bool l1 = RL <= RO;
  const bool l2 = RI <= RL;
  double al = 0.0, au = 0.0;
  if (l1) {
    if (!l2) al = (FI - FO) / (RI * PO);
    au = (FU - FO) / (RU * PO);
  }
  // Starts with the method asked for and drops to a simpler one when a formula fails or gives no
  // usable step; method 1 always gives a step.
  for (int32_t t = MTYP; t > 0; --t) {
    if (t == 1) {
      if (MODE == 1) {
        // Doubles the step, or halves the longer part of the bracket: points 0, 0.25 and 1 give
        // 0.625.
        R = 2.0 * RU;
      } else if (RI - RL <= RU - RI) {
        R = 0.5 * (RI + RU);
      } else {
        R = 0.5 * (RL + RI);
      }
      return;
    }
    bool ok = false;
    double rn = R;
    if (l1 && (t == 2 || l2)) {
      if (au < 1.0) {
        // Minimum of the parabola through FO, PO and FU. With FO 10, PO -4, RU 1 and FU 12, au is
        // -0.5 and the step 1/3.
        rn = 0.5 * RU / (1.0 - au);
        ok = true;
      }
    } else if (!l1 || (!l2 && t == 3)) {
      const double ai = (FI - FL) / (RI - RL);
      au = (FU - FI) / (RU - RI);
      const double d = au - ai;
      // The slopes of the two chords must increase, or the parabola through the three points has
      // no minimum.
      if (d > 0.0) {
        rn = RI - 0.5 * (au * (RI - RL) + ai * (RU - RI)) / d;
        ok = true;
      }
    } else if (l1 && !l2 && t == 4) {
      const double c1 = (al - 1.0) * RU / RI;
      double d = (au - 1.0) * RI / RU - c1;
      const double c2 = au + al - d - 2.0 * (1.0 + c1);
      const double e = d * d - 3.0 * c2;
      if (e >= 0.0) {
        d = d + std::sqrt(e);
        if (d != 0.0) {
          rn = (RU - RI) / d;
          ok = true;
        }
      }
    }
    if (!ok) continue;
    // Safeguard of the computed step.
    if (MODE == 1 && rn > RU) {
      R = std::min(std::max(rn, 1.1 * RU), 1000.0 * RU);
      return;
    }
    if (MODE == 2 && rn > RL && rn < RU) {
      // Keeps the step off the ends of the bracket: within 0 to 1 and RI 0, a step of 0.001
      // becomes 0.01. A step equal to RI would repeat a known point, so the next method is tried.
      const double q = (RI == 0.0 && t != 4) ? 0.01 : 0.1;
      rn = std::max(rn, RL + q * (RU - RL));
      rn = std::min(rn, RL + 0.9 * (RU - RL));
      if (rn != RI) {
        R = rn;
        return;
      }
    }
  }
}

// ALF is the positive root of C*ALF^2 + 2*B*ALF = DEL^2 - A^2, or 0 when the right side is not
// positive. DEL 5, A 3, B 0 and C 4 give d 16, e 8 and ALF 2.
void PNSTEP(double DEL, double A, double B, double C, double& ALF) {
  const double d = (DEL + A) * (DEL - A);
  if (d <= 0.0) {
    ALF = 0.0;
    return;
  }
  const double e = std::sqrt(B * B + C * d);
  // The form is chosen by the sign of B so that two nearly equal numbers are not subtracted.
  ALF = (B >= 0.0) ? d / (e + B) : (e - B) / C;
}

}  // namespace pellam
