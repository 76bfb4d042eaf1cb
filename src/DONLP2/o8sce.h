// o8sce.h: penalty weights and objective scale of the DONLP2 merit function
// PHI = SCF f + sum WEIGHT(i) v_i.
//
// O8SCE: new weights from the multipliers. A weight rises at once to
//   WEIGHTFAC |U(i)| + 2 TAU when the multiplier asks for more; it falls
//   halfway toward WEIGHTFAC |U(i)| + TAU only for an active restriction
//   whose demand is below half the weight, and only when the merit has
//   fallen by ETA CLOW since the reference point (FXST, RESREF) and more
//   than max(5, min(20, N / 10)) iterations have passed since the last
//   decrease. Writes WEIGHT, PSI, PSIST, CLOW, ETA, ETALEVEL, LASTDECW,
//   LASTINCW, LASTSCFCHG, ITERINFO columns 19 (CLOW) and 20 (largest
//   weight); O8INFO cases 11 and 12 unless SILENT.
// rescale_objective(SCFCAND): the change of the objective scale that the
//   iteration proposes. Made only when it moves SCF by a factor of more than
//   10, not sooner than 4 iterations after the last change, and when the
//   merit has fallen enough: (SCFCAND/SCF) ETA CLOW <= (FXST - FX) SCFCAND +
//   (SCFCAND/SCF)(PSIST - PSI). Then CLOW grows, PSI, PSIST and U are
//   multiplied by the ratio, QNMAT and QNSCALE by its square root (so B
//   scales with it), LASTSCFCHG = ITERNO, message 2 unless SILENT; in a
//   full-QP step (FULL_QP) also SCF0 = the ratio and ITERINFO(ITERNO, 15) =
//   the new SCF. Returns whether the change was made.
#pragma once

#include "DONLP2/o8.h"

namespace pellam {

void O8SCE();
bool rescale_objective(double SCFCAND, bool FULL_QP = false);

}  // namespace pellam
