// problem.h: the problem that the DONLP2 solver minimises, as one swappable
// table of routines: SETUP0 states the problem (N, NH, NG, start point X,
// scales, UNITGRAD, CONSTGRAD, options), SETUP adjusts options after the
// standard initialisation, EF/EGRADF give the objective and its gradient,
// EH/EGRADH equality I, EG/EGRADG inequality I (feasible when >= 0), all at
// the unscaled point X (the solver hands XEVAL). The hooks count their own
// calls in the solver's counters (EF: NFEVAL, EGRADF: NGFEVAL, EH and EG:
// NCEVAL of the restriction, EGRADH: NCGEVAL) and may set FERR or CERR
// when they cannot evaluate at the point.
//
// The solver reaches the problem through the free routines below, which
// call the instance installed in O8.problem; with none installed they do
// nothing. Test problems and the item-response problem are instances.
#pragma once

#include <cstdint>

#include "DONLP2/o8dec.h"

namespace pellam {

class O8Problem {
 public:
  virtual ~O8Problem() = default;
  virtual void SETUP0() {}
  virtual void SETUP() {}
  virtual void EF(Vec1 X, double& FX) = 0;
  virtual void EGRADF(Vec1 X, Vec1 GRAD) = 0;
  virtual void EH(int32_t I, Vec1 X, double& HXI) = 0;
  virtual void EGRADH(int32_t I, Vec1 X, Vec1 GRAD) = 0;
  virtual void EG(int32_t I, Vec1 X, double& GXI) = 0;
  virtual void EGRADG(int32_t I, Vec1 X, Vec1 GRAD) = 0;
};

void SETUP0();
void SETUP();
void EF(Vec1 X, double& FX);
void EGRADF(Vec1 X, Vec1 GRAD);
void EH(int32_t I, Vec1 X, double& HXI);
void EGRADH(int32_t I, Vec1 X, Vec1 GRAD);
void EG(int32_t I, Vec1 X, double& GXI);
void EGRADG(int32_t I, Vec1 X, Vec1 GRAD);

}  // namespace pellam
