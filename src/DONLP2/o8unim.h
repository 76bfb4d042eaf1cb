// o8unim.h: step size of the DONLP2 iteration along the search direction D
// (with the second-order correction DD) and the exact penalty function that
// judges it:
//   PHI = SCF f + PSI,  PSI = sum WEIGHT(i) v_i,  UPSI = sum v_i,
//   v_i = |r_i| for an equality, max(0, -r_i) for an inequality.
// O8DIRD: DIRDER, the directional derivative of PHI along D.
// O8CUTD: XN, DNORM, DNPREV, COSDIR, DSCAL; D (and DD by the square of the
//   factor) shortened to CUTFAC (XN + 1); components of D that would leave
//   a bound at once are zeroed, DD keeping its part toward the inside.
// O8SMAX: STEPMAX, SIGLA when some variable moves toward a side without a
//   bound, else the largest distance to a bound among the moving variables
//   (at least SIGSM, at most SIGLA).
// O8EVAL: the trial point X + SIG (D + SIG DD), projected on the bounds,
//   with its restriction values in the order RESORDER, HITLIST, SIGCROSS
//   (a step at or before which some restriction changes sign), REJECTED
//   (infeasibility beyond TAU0, objective not evaluated) and EVALERR (a hook
//   set CERR or FERR).
// O8SAVE / O8REST: the trial state into the best state and back.
// O8UNIM: backtracking with a safeguarded quadratic reduction (factors
//   REDFAC), doubling while the merit keeps falling from a full step, and
//   near the solution (PHASE 2) a non-monotone test against the merit of the
//   last three iterations. STEPRESULT 1 accepted (X, FX, UPSI, PSI, RESVAL
//   moved on, the previous values kept in XPREV ...), -1 failed (SIG = 0).
//   Messages 24 and 25, O8INFO cases 8 and 9, unless SILENT.
#pragma once

#include <cstdint>

#include "DONLP2/o8.h"

namespace pellam {

void O8DIRD();
void O8CUTD();
void O8SMAX();
void O8EVAL(double SIGACT, double& SIGCROSS, bool& REJECTED, bool& EVALERR);
void O8SAVE();
void O8REST();
void O8UNIM(double SIG1);

}  // namespace pellam
