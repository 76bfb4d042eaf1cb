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

// The start of a search of PS0L02 or PS1L01. ITERS := 0; false (the
// search is over) when PO >= 0 (R := 0, ITERS := -2) or RMAX <= 0. Else the
// first trial R by INITS from the expected decrease (FMIN - F when INITS >
// 0; else the last decrease F - FP, with IEST at least 10 (FMIN - F)), held
// in [RMIN, RMAX]; RP, FP, PP := 0, FO, PO; true.
bool start_line_search(double& R, double& RP, double F, double FO, double& FP, double PO,
                       double& PP, double FMIN, double RMIN, double RMAX, int32_t IEST,
                       int32_t INITS, int32_t& ITERS);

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

// The members below serve solvers that have derivatives along the direction
// or that control a trust region; the SQP solver uses none of them.

// New trial step from the ends RL < RU of a bracket, their values FL, FU
// and their slopes PL, PU: R := RL + (RU - RL)/D with D from the model of
// type MTYP, lower types tried in turn when one fails:
//   5 the slope taken as the cube of a linear function: D = 1 - (PU/PL)^(1/3)
//   4 the cubic through both values and both slopes
//   3 the secant of the slopes: D = 1 - PU/PL
//   2 the quadratic through FL, FU and the slope PL
//   1 4 RU when extrapolating (MODE 1), the midpoint when sectioning.
// A computed step is safeguarded as in PNINT3: in extrapolation it must
// exceed RU and is held in [1.1 RU, 1000 RU]; in sectioning it must lie
// strictly inside the bracket and is held in its inner 10-90 percent. MERR 0,
// 2 when PL >= 0, 3 when RU <= RL (R unchanged).
void PNINT1(double RL, double RU, double FL, double FU, double PL, double PU, double& R,
            int32_t MODE, int32_t MTYP, int32_t& MERR);

// Line search by values and directional derivatives, the twin of PS0L02:
// the same reverse communication (while ISYS = 1 comes back the caller
// evaluates F and the slope P at step R, KD = 1, and calls again), the same
// start (arguments as in PS0L02, RO left out), the same outcome codes.
// Acceptance: L3 sufficient decrease F - FO <= TOLS R PO; with KTERS 5 L3
// alone (ITERS 5); with KTERS 2 also |P| <= TOLP |PO|, with KTERS 3 or 4
// also P >= TOLP PO (ITERS 2); KTERS < 0 or 6 stops at once (ITERS 6). A
// trial with sufficient decrease, F not above the lower end and P < 0
// becomes the lower end of the bracket (extrapolating with PNINT1 while no
// upper end exists, NRED falling by 1); any other becomes the upper end
// (sectioning, NRED rising by 1). The bracket lives in PS1L01_SAVED.
struct Ps1l01Saved {
  double RL = 0.0, RU = 0.0, FL = 0.0, FU = 0.0, PL = 0.0, PU = 0.0;
  int32_t MODE = 0, MTYP = 0;
};
extern Ps1l01Saved PS1L01_SAVED;

void PS1L01(double& R, double& RP, double F, double FO, double& FP, double P, double PO, double& PP,
            double FMIN, double FMAX, double RMIN, double RMAX, double TOLS, double TOLP,
            int32_t& KD, int32_t& LD, int32_t NIT, int32_t KIT, int32_t& NRED, int32_t MRED,
            int32_t& MAXST, int32_t IEST, int32_t INITS, int32_t& ITERS, int32_t KTERS, int32_t MES,
            int32_t& ISYS);

// Step-length control of a trust-region method after a trial step of
// length SNORM with the value F (FO at the current point), the model's
// predicted change PP (< 0) and the slope PO along the step (derivative of
// the function along the whole step at its start). RHO := (F - FO)/PP.
//   PP >= 0: ITERS -2, nothing changed.
//   RHO <= 0 (no decrease): ITERS 0, the step is to be repeated with the
//     shrunk radius, NRED := NRED + 1; ITERS -1 instead when NRED reaches
//     MRED.
//   RHO > 0: ITERS 1 (accepted), NRED := 0.
// The radius XDEL shrinks when RHO < EPS4: MES 1 to BET1 SNORM, MES 2 to
// SNORM/2, MES 3 to t SNORM with t the minimum of the quadratic through FO,
// PO and F along the step, held in [BET1, BET2] (BET2 when the quadratic
// has no minimum). It grows when RHO > EPS5 and the step reached the
// radius (SNORM >= 0.99 XDEL): XDEL := min(max(GAM SNORM, XDEL), XMAX).
void PS0G01(double F, double FO, double PO, double PP, double SNORM, double& XDEL, double XMAX,
            double BET1, double BET2, double GAM, double EPS4, double EPS5, int32_t MES,
            int32_t& NRED, int32_t MRED, int32_t& ITERS);

}  // namespace pellam
