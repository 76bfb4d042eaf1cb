// o8opti.h: the sequential-quadratic-programming iteration of the DONLP2
// solver. From the point X of the standard initialisation it forms the
// active set of the restrictions by an adaptive activity tolerance DEL,
// decomposes the transformed active gradients (O8DEC), estimates the
// multipliers, tests for termination, takes a regular step from the
// decomposition or, when the active gradients are rank deficient, a step
// from the relaxed quadratic subproblem (O8QPDU), searches the step size
// (O8UNIM) with a second-order correction near the solution, and updates
// the quasi-Newton factor (O8BFGS), the weights (O8SCE) and the objective
// scale. While UPSI >= TAU0 the objective is left out (SCF 0, PHASE -1).
// Ends with OPTITE (-10 .. 7, texts in o8fin.h); ITERINFO rows 1..ITERNO.
#pragma once

namespace pellam {

void O8OPTI();

}  // namespace pellam
