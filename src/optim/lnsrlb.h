// lnsrlb.h: line search of the bound-constrained quasi-Newton solver
// (L-BFGS-B): the driver LNSRLB and the More-Thuente search DCSRCH with its
// safeguarded step DCSTEP (J. J. More and D. J. Thuente, Line search
// algorithms with guaranteed sufficient decrease, ACM TOMS 20 (1994) 286-307).
//
// All three work by reverse communication and keep no state of their own:
// everything that lasts between calls lives in the caller's arguments.
//
// LNSRLB(N, L, U, NBD, X, F, FBASE, DG, DG0, G, DIR, GBASE, XBASE, XCAND, STP,
//        DIRNRM, DIRSQ, TSTEP, STPMAX, ITER, NTRIAL, NBACK, NFG, INFO, TASK,
//        ALLBOX, HASBND, LSTASK, IKEEP, DKEEP)
//   One step of the search from XBASE along DIR; the unit step reaches XCAND.
//   On its first call for an iteration (TASK not beginning with "FG_LN") it
//   fixes STPMAX from the bounds and the first step, and saves X, G, F in
//   XBASE, GBASE, FBASE. On return TASK is "FG_LNSRCH" (X is the next trial
//   point; the caller evaluates F and G there and calls again) or "NEW_X"
//   (the search is over; X, F, G are the new iterate). INFO is left alone on
//   success and set to
//     -4   DIR is not a descent direction at the start point (DG >= 0);
//          TASK is untouched and X unchanged;
//    -10   DCSRCH refused the start of the search (an "ERROR" answer, e.g.
//          when rounding made STPMAX fall below the unit step); handled
//          like -4: no trial point is requested and TASK is untouched.
//   FTOL 0.001, GTOL 0.9, XTOL 0.1 and STPMIN 0 are fixed.
//
// DCSRCH(F, G, STP, FTOL, GTOL, XTOL, STPMIN, STPMAX, LSTASK, IKEEP, DKEEP)
//   F and G are the objective and the directional derivative at STP. LSTASK
//   "START" begins a search (F, G at step 0); afterwards LSTASK is "FG" (a new
//   STP to evaluate), "CONVERGENCE", one of the "WARNING: ..." texts or, on
//   bad input at "START", one of the "ERROR: ..." texts (then IKEEP and DKEEP
//   are not written). IKEEP(2): bracketed flag, stage. DKEEP(13): G0, SLOPE,
//   GBEST, GEND, F0, FBEST, FEND, SBEST, SEND, SLO, SHI, WIDTH, WIDTHOLD.
//
// DCSTEP(SBEST, FBEST, GBEST, SEND, FEND, GEND, STP, F, G, BRACKETED, SLO, SHI)
//   Updates the interval of uncertainty [SBEST, SEND] with the trial step
//   (STP, F, G) and replaces STP by the next trial step, by cubic, quadratic
//   or secant interpolation or by extrapolation within [SLO, SHI].
//
// Task words are written as 60 blank-padded characters (taskword.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

void LNSRLB(int32_t N, std::span<const double> L, std::span<const double> U,
            std::span<const int32_t> NBD, std::span<double> X, double F, double& FBASE, double& DG,
            double& DG0, std::span<const double> G, std::span<const double> DIR,
            std::span<double> GBASE, std::span<double> XBASE, std::span<const double> XCAND,
            double& STP, double& DIRNRM, double& DIRSQ, double& TSTEP, double& STPMAX, int32_t ITER,
            int32_t& NTRIAL, int32_t& NBACK, int32_t& NFG, int32_t& INFO, std::string& TASK,
            bool ALLBOX, bool HASBND, std::string& LSTASK, std::span<int32_t> IKEEP,
            std::span<double> DKEEP);

void DCSRCH(double F, double G, double& STP, double FTOL, double GTOL, double XTOL, double STPMIN,
            double STPMAX, std::string& LSTASK, std::span<int32_t> IKEEP, std::span<double> DKEEP);

void DCSTEP(double& SBEST, double& FBEST, double& GBEST, double& SEND, double& FEND, double& GEND,
            double& STP, double F, double G, bool& BRACKETED, double SLO, double SHI);

}  // namespace pellam
