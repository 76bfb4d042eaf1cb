// psqp_linesearch.h: line search by function values of the SQP solver
// (psqp.h) and its step interpolation, after L. Luksan and J. Vlcek.
//
// PS0L02 works by reverse communication: start with ISYS != 1 (the caller
// sets NRED to 0 first); while it returns ISYS = 1 the caller evaluates F
// at the point of step R and calls again changing nothing else; at ISYS = 0
// the search is over and ITERS tells the outcome:
//    5 sufficient decrease (KTERS 5)      2 decrease and the second test
//    6 stop without a test (KTERS < 0, 6) 7 F <= FMIN, or R >= RMAX with
//    1 bracket narrower than 1e-4 of its     F below the upper-end value
//      upper end while sectioning         0 R <= RMIN without decrease
//   -1 |NRED| reached MRED                     outside a restart iteration,
//   -2 PO >= 0                                 or RMAX <= 0
//   -3 empty bracket
// INITS chooses the first trial (0 keep R, 1 unit step, 2-4 from the
// expected decrease), IEST whether FMIN estimates the lower bound of F, MES
// the highest interpolation type of PNINT3 (1 halving/doubling, 2 and 3
// quadratic, 4 cubic). One search at a time: the bracket lives in
// PS0L02_SAVED.
#pragma once

#include <cstdint>

namespace pellam {

struct Ps0l02Saved {
  double FL = 0.0, FU = 0.0, FI = 0.0, RL = 0.0, RU = 0.0, RI = 0.0;
  int32_t MES1 = 2, MES2 = 2, MODE = 0, MTYP = 0;
};
extern Ps0l02Saved PS0L02_SAVED;
void reset_psqp_linesearch_saved();

void PS0L02(double& R, double RO, double& RP, double F, double FO, double& FP, double PO,
            double& PP, double FMIN, double FMAX, double RMIN, double RMAX, double TOLS,
            int32_t& KD, int32_t& LD, int32_t NIT, int32_t KIT, int32_t& NRED, int32_t MRED,
            int32_t& MAXST, int32_t IEST, int32_t INITS, int32_t& ITERS, int32_t KTERS, int32_t MES,
            int32_t& ISYS);

// New trial step R from the bracket RL < RI < RU with values FL, FI, FU
// (FO and slope PO at RO): MODE 1 extrapolation, 2 sectioning; types MTYP
// down to 1 are tried in turn, type 1 always succeeding. MERR 0, 2 when
// PO >= 0, 3 when RU <= RL.
void PNINT3(double RO, double RL, double RU, double RI, double FO, double FL, double FU, double FI,
            double PO, double& R, int32_t MODE, int32_t MTYP, int32_t& MERR);

// Step ALF to the boundary of a trust region of radius DEL along a
// direction: the positive root of C a^2 + 2 B a = (DEL + A)(DEL - A), 0 when
// the right side is not positive.
void PNSTEP(double DEL, double A, double B, double C, double& ALF);

}  // namespace pellam
