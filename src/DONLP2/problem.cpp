// problem.cpp: the solver's calls of the installed problem.
#include "DONLP2/problem.h"

namespace pellam {

// Forwards the solver's requests to the problem object installed in O8.problem. With none
// installed, the evaluation routines leave their output arguments as the caller passed them, so a
// caller must not take them for fresh values.
void SETUP0() {
  if (O8.problem) O8.problem->SETUP0();
}
void SETUP() {
  if (O8.problem) O8.problem->SETUP();
}
void EF(Vec1 X, double& FX) {
  if (O8.problem) O8.problem->EF(X, FX);
}
void EGRADF(Vec1 X, Vec1 GRAD) {
  if (O8.problem) O8.problem->EGRADF(X, GRAD);
}
void EH(int32_t I, Vec1 X, double& HXI) {
  if (O8.problem) O8.problem->EH(I, X, HXI);
}
void EGRADH(int32_t I, Vec1 X, Vec1 GRAD) {
  if (O8.problem) O8.problem->EGRADH(I, X, GRAD);
}
void EG(int32_t I, Vec1 X, double& GXI) {
  if (O8.problem) O8.problem->EG(I, X, GXI);
}
void EGRADG(int32_t I, Vec1 X, Vec1 GRAD) {
  if (O8.problem) O8.problem->EGRADG(I, X, GRAD);
}

}  // namespace pellam
