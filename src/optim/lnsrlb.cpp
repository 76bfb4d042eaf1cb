// lnsrlb.cpp: line search of the bound-constrained quasi-Newton solver.
#include "optim/lnsrlb.h"

#include <algorithm>
#include <cmath>

#include "optim/fblas.h"
#include "optim/taskword.h"
#include "runtime/array1.h"

namespace pellam {

using fblas::DCOPY;
using fblas::DDOT;

void LNSRLB(int32_t N, std::span<const double> L, std::span<const double> U,
            std::span<const int32_t> NBD, std::span<double> X, double F, double& FBASE, double& DG,
            double& DG0, std::span<const double> G, std::span<const double> DIR,
            std::span<double> GBASE, std::span<double> XBASE, std::span<const double> XCAND,
            double& STP, double& DIRNRM, double& DIRSQ, double& TSTEP, double& STPMAX, int32_t ITER,
            int32_t& NTRIAL, int32_t& NBACK, int32_t& NFG, int32_t& INFO, std::string& TASK,
            bool ALLBOX, bool HASBND, std::string& LSTASK, std::span<int32_t> IKEEP,
            std::span<double> DKEEP) {
  constexpr double FTOL = 1.0e-3, GTOL = 0.9, XTOL = 0.1, STPMIN = 0.0, BIG = 1.0e10;
  rt::View1<double> x(X), xbase(XBASE);
  rt::View1<const double> l(L), u(U), d(DIR);
  rt::View1<const int32_t> nbd(NBD);

  if (!word_starts(TASK, "FG_LN")) {
    // First call of a search: largest feasible step and first trial step.
    DIRSQ = DDOT(N, DIR.data(), 1, DIR.data(), 1);
    DIRNRM = std::sqrt(DIRSQ);
    STPMAX = BIG;
    if (HASBND) {
      if (ITER == 0) {
        STPMAX = 1.0;
      } else {
        for (int32_t i = 1; i <= N; ++i) {
          if (nbd(i) == 0) continue;
          double a = d(i);
          if (a < 0.0 && nbd(i) <= 2) {
            double b = l(i) - x(i);
            if (b >= 0.0) {
              STPMAX = 0.0;
            } else if (a * STPMAX < b) {
              STPMAX = b / a;
            }
          } else if (a > 0.0 && nbd(i) >= 2) {
            double b = u(i) - x(i);
            if (b <= 0.0) {
              STPMAX = 0.0;
            } else if (a * STPMAX > b) {
              STPMAX = b / a;
            }
          }
        }
      }
    }
    if (ITER == 0 && !ALLBOX) {
      STP = std::min(1.0 / DIRNRM, STPMAX);
    } else {
      STP = 1.0;
    }
    DCOPY(N, X.data(), 1, XBASE.data(), 1);
    DCOPY(N, G.data(), 1, GBASE.data(), 1);
    FBASE = F;
    NTRIAL = 0;
    NBACK = 0;
    set_word(LSTASK, "START");
  }

  DG = DDOT(N, G.data(), 1, DIR.data(), 1);
  if (NTRIAL == 0) {
    DG0 = DG;
    if (DG >= 0.0) {
      // Not a descent direction: no line search is possible.
      INFO = -4;
      return;
    }
  }

  DCSRCH(F, DG, STP, FTOL, GTOL, XTOL, STPMIN, STPMAX, LSTASK, IKEEP, DKEEP);
  TSTEP = STP * DIRNRM;

  // An answer "ERROR" can only come from the checks at the start of a
  // search (the step exceeds STPMAX after rounding). Asking for a trial point
  // would run the search on a state it never set up, so the search counts as
  // failed instead.
  if (word_starts(LSTASK, "ERROR")) {
    INFO = -10;
    return;
  }
  if (word_starts(LSTASK, "CONV") || word_starts(LSTASK, "WARN")) {
    set_word(TASK, "NEW_X");
    return;
  }
  set_word(TASK, "FG_LNSRCH");
  ++NTRIAL;
  ++NFG;
  NBACK = NTRIAL - 1;
  if (STP == 1.0) {
    DCOPY(N, XCAND.data(), 1, X.data(), 1);
  } else {
    for (int32_t i = 1; i <= N; ++i) x(i) = STP * d(i) + xbase(i);
  }
}

void DCSRCH(double F, double G, double& STP, double FTOL, double GTOL, double XTOL, double STPMIN,
            double STPMAX, std::string& LSTASK, std::span<int32_t> IKEEP, std::span<double> DKEEP) {
  constexpr double XTRAPL = 1.1, XTRAPU = 4.0, P5 = 0.5, P66 = 0.66;
  rt::View1<int32_t> ik(IKEEP);
  rt::View1<double> dk(DKEEP);

  if (word_starts(LSTASK, "START")) {
    if (STP < STPMIN) set_word(LSTASK, "ERROR: STP .LT. STPMIN");
    if (STP > STPMAX) set_word(LSTASK, "ERROR: STP .GT. STPMAX");
    if (G >= 0.0) set_word(LSTASK, "ERROR: INITIAL G .GE. ZERO");
    if (FTOL < 0.0) set_word(LSTASK, "ERROR: FTOL .LT. ZERO");
    if (GTOL < 0.0) set_word(LSTASK, "ERROR: GTOL .LT. ZERO");
    if (XTOL < 0.0) set_word(LSTASK, "ERROR: XTOL .LT. ZERO");
    if (STPMIN < 0.0) set_word(LSTASK, "ERROR: STPMIN .LT. ZERO");
    if (STPMAX < STPMIN) set_word(LSTASK, "ERROR: STPMAX .LT. STPMIN");
    if (word_starts(LSTASK, "ERROR")) return;

    double WIDTH = STPMAX - STPMIN;
    ik(1) = 0;  // not bracketed
    ik(2) = 1;  // stage 1
    dk(1) = G;  // G0
    dk(2) = FTOL * G;
    dk(3) = G;  // GBEST
    dk(4) = G;  // GEND
    dk(5) = F;  // F0
    dk(6) = F;  // FBEST
    dk(7) = F;  // FEND
    dk(8) = 0.0;
    dk(9) = 0.0;
    dk(10) = 0.0;
    dk(11) = STP + XTRAPU * STP;
    dk(12) = WIDTH;
    dk(13) = WIDTH + WIDTH;
    set_word(LSTASK, "FG");
    return;
  }

  bool BRACKETED = ik(1) == 1;
  int32_t STAGE = ik(2);
  double G0 = dk(1), SLOPE = dk(2), GBEST = dk(3), GEND = dk(4), F0 = dk(5), FBEST = dk(6),
         FEND = dk(7), SBEST = dk(8), SEND = dk(9), SLO = dk(10), SHI = dk(11), WIDTH = dk(12),
         WIDTHOLD = dk(13);

  double FLIM = F0 + STP * SLOPE;
  if (STAGE == 1 && F <= FLIM && G >= 0.0) STAGE = 2;

  if (BRACKETED && (STP <= SLO || STP >= SHI))
    set_word(LSTASK, "WARNING: ROUNDING ERRORS PREVENT PROGRESS");
  if (BRACKETED && SHI - SLO <= XTOL * SHI) set_word(LSTASK, "WARNING: XTOL TEST SATISFIED");
  if (STP == STPMAX && F <= FLIM && G <= SLOPE) set_word(LSTASK, "WARNING: STP = STPMAX");
  if (STP == STPMIN && (F > FLIM || G >= SLOPE)) set_word(LSTASK, "WARNING: STP = STPMIN");
  if (F <= FLIM && std::abs(G) <= GTOL * (-G0)) set_word(LSTASK, "CONVERGENCE");

  if (!(word_starts(LSTASK, "WARN") || word_starts(LSTASK, "CONV"))) {
    if (STAGE == 1 && F <= FBEST && F > FLIM) {
      // A lower value without sufficient decrease: step on the modified
      // function psi(s) = f(s) - s*SLOPE.
      double FM = F - STP * SLOPE;
      double FBESTM = FBEST - SBEST * SLOPE;
      double FENDM = FEND - SEND * SLOPE;
      double GM = G - SLOPE;
      double GBESTM = GBEST - SLOPE;
      double GENDM = GEND - SLOPE;
      DCSTEP(SBEST, FBESTM, GBESTM, SEND, FENDM, GENDM, STP, FM, GM, BRACKETED, SLO, SHI);
      FBEST = FBESTM + SBEST * SLOPE;
      FEND = FENDM + SEND * SLOPE;
      GBEST = GBESTM + SLOPE;
      GEND = GENDM + SLOPE;
    } else {
      DCSTEP(SBEST, FBEST, GBEST, SEND, FEND, GEND, STP, F, G, BRACKETED, SLO, SHI);
    }

    if (BRACKETED) {
      if (std::abs(SEND - SBEST) >= P66 * WIDTHOLD) STP = SBEST + P5 * (SEND - SBEST);
      WIDTHOLD = WIDTH;
      WIDTH = std::abs(SEND - SBEST);
    }
    if (BRACKETED) {
      SLO = std::min(SBEST, SEND);
      SHI = std::max(SBEST, SEND);
    } else {
      SLO = STP + XTRAPL * (STP - SBEST);
      SHI = STP + XTRAPU * (STP - SBEST);
    }
    STP = std::max(STP, STPMIN);
    STP = std::min(STP, STPMAX);
    if ((BRACKETED && (STP <= SLO || STP >= SHI)) || (BRACKETED && SHI - SLO <= XTOL * SHI))
      STP = SBEST;
    set_word(LSTASK, "FG");
  }

  ik(1) = BRACKETED ? 1 : 0;
  ik(2) = STAGE;
  dk(1) = G0;
  dk(2) = SLOPE;
  dk(3) = GBEST;
  dk(4) = GEND;
  dk(5) = F0;
  dk(6) = FBEST;
  dk(7) = FEND;
  dk(8) = SBEST;
  dk(9) = SEND;
  dk(10) = SLO;
  dk(11) = SHI;
  dk(12) = WIDTH;
  dk(13) = WIDTHOLD;
}

void DCSTEP(double& SBEST, double& FBEST, double& GBEST, double& SEND, double& FEND, double& GEND,
            double& STP, double F, double G, bool& BRACKETED, double SLO, double SHI) {
  // Sign of G relative to GBEST; not a number when GBEST is 0, which sends
  // the step to the cases of equal signs.
  double sgnd = G * (GBEST / std::abs(GBEST));
  double SNEW;

  if (F > FBEST) {
    // Higher value: the minimiser is bracketed. Cubic step if it is closer
    // to SBEST than the quadratic step, else their average.
    double theta = 3.0 * (FBEST - F) / (STP - SBEST) + GBEST + G;
    double s = std::max({std::abs(theta), std::abs(GBEST), std::abs(G)});
    double gamma = s * std::sqrt((theta / s) * (theta / s) - (GBEST / s) * (G / s));
    if (STP < SBEST) gamma = -gamma;
    double p = (gamma - GBEST) + theta;
    double q = ((gamma - GBEST) + gamma) + G;
    double r = p / q;
    double SCUB = SBEST + r * (STP - SBEST);
    double SQUAD = SBEST + ((GBEST / ((FBEST - F) / (STP - SBEST) + GBEST)) / 2.0) * (STP - SBEST);
    if (std::abs(SCUB - SBEST) < std::abs(SQUAD - SBEST)) {
      SNEW = SCUB;
    } else {
      SNEW = SCUB + (SQUAD - SCUB) / 2.0;
    }
    BRACKETED = true;
  } else if (sgnd < 0.0) {
    // Lower value, derivatives of opposite sign: bracketed. Cubic step if
    // it is farther from STP than the secant step, else the secant step.
    double theta = 3.0 * (FBEST - F) / (STP - SBEST) + GBEST + G;
    double s = std::max({std::abs(theta), std::abs(GBEST), std::abs(G)});
    double gamma = s * std::sqrt((theta / s) * (theta / s) - (GBEST / s) * (G / s));
    if (STP > SBEST) gamma = -gamma;
    double p = (gamma - G) + theta;
    double q = ((gamma - G) + gamma) + GBEST;
    double r = p / q;
    double SCUB = STP + r * (SBEST - STP);
    double SQUAD = STP + (G / (G - GBEST)) * (SBEST - STP);
    if (std::abs(SCUB - STP) > std::abs(SQUAD - STP)) {
      SNEW = SCUB;
    } else {
      SNEW = SQUAD;
    }
    BRACKETED = true;
  } else if (std::abs(G) < std::abs(GBEST)) {
    // Lower value, same sign, the slope flattens. The cubic may have no
    // minimiser in the direction of the step; then the limit is taken.
    double theta = 3.0 * (FBEST - F) / (STP - SBEST) + GBEST + G;
    double s = std::max({std::abs(theta), std::abs(GBEST), std::abs(G)});
    double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (GBEST / s) * (G / s)));
    if (STP > SBEST) gamma = -gamma;
    double p = (gamma - G) + theta;
    double q = (gamma + (GBEST - G)) + gamma;
    double r = p / q;
    double SCUB;
    if (r < 0.0 && gamma != 0.0) {
      SCUB = STP + r * (SBEST - STP);
    } else if (STP > SBEST) {
      SCUB = SHI;
    } else {
      SCUB = SLO;
    }
    double SQUAD = STP + (G / (G - GBEST)) * (SBEST - STP);
    if (BRACKETED) {
      SNEW = std::abs(SCUB - STP) < std::abs(SQUAD - STP) ? SCUB : SQUAD;
      if (STP > SBEST) {
        SNEW = std::min(STP + 0.66 * (SEND - STP), SNEW);
      } else {
        SNEW = std::max(STP + 0.66 * (SEND - STP), SNEW);
      }
    } else {
      SNEW = std::abs(SCUB - STP) > std::abs(SQUAD - STP) ? SCUB : SQUAD;
      SNEW = std::min(SHI, SNEW);
      SNEW = std::max(SLO, SNEW);
    }
  } else {
    // Lower value, same sign, the slope does not flatten: cubic step
    // towards SEND when bracketed, else the limit.
    if (BRACKETED) {
      double theta = 3.0 * (F - FEND) / (SEND - STP) + GEND + G;
      double s = std::max({std::abs(theta), std::abs(GEND), std::abs(G)});
      double gamma = s * std::sqrt((theta / s) * (theta / s) - (GEND / s) * (G / s));
      if (STP > SEND) gamma = -gamma;
      double p = (gamma - G) + theta;
      double q = ((gamma - G) + gamma) + GEND;
      double r = p / q;
      SNEW = STP + r * (SEND - STP);
    } else if (STP > SBEST) {
      SNEW = SHI;
    } else {
      SNEW = SLO;
    }
  }

  // Update the interval of uncertainty.
  if (F > FBEST) {
    SEND = STP;
    FEND = F;
    GEND = G;
  } else {
    if (sgnd < 0.0) {
      SEND = SBEST;
      FEND = FBEST;
      GEND = GBEST;
    }
    SBEST = STP;
    FBEST = F;
    GBEST = G;
  }
  STP = SNEW;
}

}  // namespace pellam
