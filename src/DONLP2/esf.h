// esf.h: the evaluation wrappers through which the DONLP2 iteration reaches
// the problem. They turn the solver's scaled point X into the user's point
// XEVAL (XEVAL(j) = XSC(j) X(j)), serve values and gradients from the
// bloc-mode buffers BLOCVAL/BLOCGRAD when BLOC is on, give the gradient of a
// restriction that UNITGRAD marks as an integer multiple of one variable
// without evaluating anything, and difference the value hooks when ANAL is
// false: DIFFTYPE 1 forward (step from DIFFSTEP = min(0.01, 0.1 EPSFCN^(1/2))),
// 2 central (EPSFCN^(1/3)), any other value the sixth-order Richardson
// combination of central differences at h, 2h, 4h (EPSFCN^(1/7), h at most
// TAUBND/4). Steps are min(0.01, DIFFSTEP |t| + DIFFSTEP, cap) in user
// units. Gradients come back with respect to the scaled variables.
//
// Restriction numbers: equality I is k = I, inequality I is k = NH + I, the
// objective k = 0. In bloc mode the value wrappers count NFEVAL or NCEVAL(k)
// (not for unit-gradient restrictions) and the gradient wrappers NGFEVAL or
// NCGEVAL(k); outside it the hooks count themselves, and differencing
// counts only the value evaluations. FERR and CERR are left to the callers.
// A bloc-mode request while BLOCVALID is false stops the program.
#pragma once

#include <cstdint>

#include "DONLP2/o8dec.h"

namespace pellam {

void ESF(Vec1 X, double& FX);
void ESH(int32_t I, Vec1 X, double& HXI);
void ESG(int32_t I, Vec1 X, double& GXI);
void ESGRADF(Vec1 X, Vec1 GRAD);
void ESGRADH(int32_t I, Vec1 X, Vec1 GRAD);
void ESGRADG(int32_t I, Vec1 X, Vec1 GRAD);

// Bloc mode: USER_EVAL(XVAR, MODE) at the scaled point XVAR; MODE 0 values
// of the unit-gradient restrictions, -1 all values unless BLOCVAL already
// belongs to the point, 1 values and gradients, 2 gradients (and values
// where the scheme needs them). Any other MODE stops the program.
// EVAL_EXTERN(MODE) evaluates at XEVAL through the hooks: MODE 0 the
// unit-gradient restrictions, 1 every value, 2 every value and, with ANAL,
// every gradient that is not a unit gradient.
void USER_EVAL(Vec1 XVAR, int32_t MODE);
void EVAL_EXTERN(int32_t MODE);

}  // namespace pellam
