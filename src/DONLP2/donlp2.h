// donlp2.h: the entry of the DONLP2 solver and its standard initialisation.
//
// DONLP2(XOUT, FOUT) solves the problem installed in O8.problem: defaults,
// SETUP0, O8ST, scaling of X by XSC, SETUP, the constant gradients, O8OPTI
// (timed by O8CPU into RUNTIME), O8FIN; then XOUT(1..N) = X (in the scaled
// variables) and FOUT = FX. The caller reads OPTITE. Refusals stop the
// program (rt::Stop): N above MAXN, NH + NG above MAXRESTR, TAUBND 0 or a
// changed XSC after SETUP, a zero XSC ("SCALING VARIABLE i IS ZERO" on the
// screen), a unit-gradient restriction with factor 0.
// O8ST: limits, problem-sized tables (o8_size_tables), parameters, bounds
// from the unit-gradient inequalities (XLOW, XUP, DEL0, ACTFAC), variables
// fixed by unit-gradient equalities, the start point moved into the bounds
// (message 13), weights (cold start), and the header on the units.
// O8CPU: processor seconds of the process. O8TIDA(UNIT): the date line
// "YYYY/MM/DD HH:MM:SS.sss", from the clock set by set_o8_clock.
#pragma once

#include <cstdint>

#include "DONLP2/o8dec.h"
#include "runtime/rt.h"

namespace pellam {

void DONLP2(Vec1 XOUT, double& FOUT);
void O8ST();
float O8CPU(float T = 0.0f);
void O8TIDA(int32_t UNIT);

// The clock of O8TIDA (rt::now unless set; nullptr restores it).
void set_o8_clock(rt::DateTime (*clock)());

}  // namespace pellam
