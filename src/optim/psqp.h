// psqp.h: PSQP, sequential quadratic programming by recursive quadratic
// programming (L. Luksan and J. Vlcek): a dual range-space subproblem
// (plqdb1.h) gives each direction, BFGS updates of the L D L' factors of
// the Hessian approximation of the Lagrangian (PUDBG1) follow each step,
// and a backtracking line search (psqp_linesearch.h) on the L1 exact
// penalty function accepts it. It minimises F(X) of NF variables under
// simple bounds (IX, XL, XU; kind codes in mx_kernels.h) and general
// constraints CL(k) <= c_k(X) <= CU(k) (IC, CL, CU).
//
// The problem routines are the callables of SqpProblem: OBJ(NF, X, FF),
// DOBJ(NF, X, GF), CON(NF, KC, X, FC), DCON(NF, KC, X, GC). CON and DCON
// are called only when NC > 0.
//
// PSQPN: NB 0 ignores IX, XL, XU; CF has NC+1 elements (CF(NC+1) holds F);
// IPAR = (MIT, MFV, -, -, MET, MEC), RPAR = (XMAX, TOLX, TOLC, TOLG, RPF);
// entries not above 0 get the defaults 1000, 2000, MET 1, MEC 2, 1e16,
// 1e-16, 1e-6, 1e-6, 1e-4, written back. F on return: the merit value at
// the last accepted point (the objective when NC = 0).
// IPRNT on the program window: 0 nothing, 1 the final line, >= 2 entry,
// iteration, exit and final lines, -1 exit, final line and X, <= -2 all.
// ITERM:  1 relative change of X <= TOLX twice in a row
//         3 F <= -1e60           4 GMAX <= TOLG and CMAX <= TOLC
//        11 NIT >= MIT          12 NFV >= MFV
//        13 the caller's stop test (SqpProblem.STOP) ended the run
//        -6, -7, -8 a second restart in one iteration after a line search
//           that ran out of reductions, met a slope not negative, or an
//           empty bracket; -10 a second restart in any other case
//        IRET - 10 (-11 and below) the subproblem failed 11 times
// 0 < ITERM < 9 counts as success. Array sizes are checked here: a call
// with arrays shorter than the argument table asks gets ITERM -99 and
// touches nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "optim/mx_kernels.h"

namespace pellam {

// Counters of the last run: restarts, factorisations, constraints removed
// and added, iterations, objective, gradient and Hessian evaluations.
struct Sqpsta {
  int32_t NRS = 0, NDC = 0, NRM = 0, NAD = 0, NIT = 0, NFV = 0, NFG = 0, NHE = 0;
};
extern Sqpsta SQPSTA;
void reset_psqp_saved();

struct SqpProblem {
  std::function<void(int32_t NF, cdvec X, double& FF)> OBJ;
  std::function<void(int32_t NF, cdvec X, dvec GF)> DOBJ;
  std::function<void(int32_t NF, int32_t KC, cdvec X, double& FC)> CON;
  std::function<void(int32_t NF, int32_t KC, cdvec X, dvec GC)> DCON;
  // The caller's own stop test, an addition to the published solver (empty
  // for none): STOP(NIT, X, F, GF) at each iterate after the first, with
  // the objective and its gradient there, once the solver's own tests have
  // not ended the run; true ends it with ITERM 13.
  std::function<bool(int32_t NIT, cdvec X, double F, cdvec GF)> STOP;
};

inline constexpr int32_t PSQP_BAD_SIZES = -99;

void PSQPN(int32_t NF, int32_t NB, int32_t NC, dvec X, ivec IX, dvec XL, dvec XU, dvec CF, ivec IC,
           dvec CL, dvec CU, ivec IPAR, dvec RPAR, double& F, double& GMAX, double& CMAX,
           int32_t IPRNT, int32_t& ITERM, const SqpProblem& PROB);

void PSQP(int32_t NF, int32_t NB, int32_t NC, dvec X, ivec IX, dvec XL, dvec XU, dvec CF, ivec IC,
          dvec CL, dvec CU, dvec CG, dvec CFO, dvec CFD, dvec GC, ivec ICA, dvec CR, dvec CZ,
          dvec CP, dvec GF, dvec G, dvec H, dvec S, dvec XO, dvec GO, double& XMAX, double& TOLX,
          double& TOLC, double& TOLG, double& RPF, double& CMAX, double& GMAX, double& F,
          int32_t& MIT, int32_t& MFV, int32_t& MET, int32_t& MEC, int32_t IPRNT, int32_t& ITERM,
          const SqpProblem& PROB);

// Objective (KD 0) and gradient (KD 1) on demand; LD the order available
// (-1 nothing), set to KD. IEXT > 0 maximises (F := -FF, G := -GF).
void PF1F01(int32_t NF, cdvec X, dvec GF, dvec G, double& FF, double& F, int32_t KD, int32_t& LD,
            int32_t IEXT, const SqpProblem& PROB);
// General constraints (and gradients, into CG) on demand, CMAX the largest
// violation.
void PC1F01(int32_t NF, int32_t NC, cdvec X, double& FC, dvec CF, cdvec CL, cdvec CU, civec IC,
            dvec GC, dvec CG, double& CMAX, int32_t KD, int32_t& LD, const SqpProblem& PROB);
// L1 exact penalty F := CF(NC+1) + penalty terms.
void PP0AF8(int32_t NF, int32_t N, int32_t NC, cdvec CF, civec IC, civec ICA, cdvec CL, cdvec CU,
            cdvec CZ, double RPF, double& FC, double& F);
// Penalty weights from the multipliers.
void PPSET2(int32_t NF, int32_t N, int32_t NC, civec ICA, cdvec CZ, dvec CP);
// Lagrangian gradient at the new point, step and gradient difference,
// relative change DMAX.
void PYTRND(int32_t NF, int32_t& N, dvec X, dvec XO, civec ICA, cdvec CG, cdvec CZ, dvec G, dvec GO,
            double R, double& F, double FO, double& P, double& PO, double& CMAX, double CMAXO,
            double& DMAX, int32_t KD, int32_t& LD, int32_t ITERS);
// BFGS update (MET 1, else the second formula) of the L D L' factors in H,
// with scaling in the first update after a restart (MET1 2), damped (MEC
// >= 2) or skipped (MEC 1) when the curvature condition fails. ITERH 0
// updated; 1, 2, 3 skipped.
void PUDBG1(int32_t N, dvec H, dvec G, dvec S, dvec XO, dvec GO, double R, double PO, int32_t NIT,
            int32_t KIT, int32_t& ITERH, int32_t MET, int32_t MET1, int32_t MEC);

}  // namespace pellam
