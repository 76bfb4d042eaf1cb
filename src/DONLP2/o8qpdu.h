// o8qpdu.h: the full quadratic subproblem of the DONLP2 iteration and its
// dual active-set solver (Goldfarb and Idnani).
//
// The subproblem, in y = (xi_1..xi_NR, d_1..d_N): minimise
//   TAUQP sum xi + SCF GRADF^T d + 1/2 (m xi^T xi + d^T B d),
// B = QNMAT^T QNMAT, m its mean diagonal element, subject to xi >= 0,
//   RESVAL(r) + xi_j + GRADRES(., r)^T d >= 0 for the active inequalities,
//   RESVAL(i) + s_i xi_i + GRADRES(., i)^T d = 0 for the equalities
// (s_i = -1 when RESVAL(i) > 0, else +1). The working set is factored by
// J (J J^T = G^-1 at the start, rotated as constraints come and go) and the
// upper triangle R = the triangle of J1^T N, N the working-set normals:
//   O8RINV  the inverse of an upper triangle into the lower right block of X;
//   O8ZUP   JTNORMAL = J^T n and the primal step direction z = J2 d2;
//   O8RUP   the dual step direction R^-1 d1;
//   O8ADCD  adds the constraint whose J^T n is in JTNORMAL;
//   O8DLCD  removes a working-set entry.
//
// O8QPDU solves the subproblem (QPTERM 1 solved, -2 infeasible dual, -3
// stalled, -1 no direction of descent even at the largest TAUQP), turns the
// solution into the direction D, the multipliers U, B2N and SLACKSUM, revises
// the penalty weights (WEIGHT, PSI, PSIST and their counters), recognises an
// optimal point (OPTITE 3, D = 0) and restarts with TAUQP * TAUQPFAC while D
// is no direction of descent or leans on the slacks. It raises small
// diagonal elements of QNMAT (below sqrt(RHO1) times ten times the largest).
// Messages 5, 8, 10, 17, 18, 19, 20, 21 and O8INFO cases 11 and 12 unless
// SILENT. Storage: O8QP (o8.h); ITERINFO(ITERNO, .) columns 13, 14, 19, 20,
// 30, 31, 32.
#pragma once

#include <cstdint>

#include "DONLP2/o8dec.h"

namespace pellam {

void O8QPDU();

void O8RINV(int32_t NM, int32_t N, const O8Mat& A, int32_t NDM, int32_t NDUAL, O8Mat& X);
void O8ZUP(Vec1 Z);
void O8RUP(Vec1 RV);
void O8ADCD();
// Removes the working-set entry equal to L; nothing when L is not in it.
void O8DLCD(std::vector<int32_t>& WSLIST, int32_t L);

// The penalty-weight rules for restriction i, from U, RESSLACK, RESVAL,
// ACTFLAG, WEIGHT, TAU, WEIGHTFAC and QPTOL: the candidate of a decrease
// and the standard update.
double o8_decrease_weight(int32_t i);
double o8_standard_weight(int32_t i);

// Shapes the QP storage for QPDIM variables and NQPC constraints and clears
// it (the tests of the kernels use it directly).
void o8qp_size(int32_t QPDIM, int32_t NQPC);

}  // namespace pellam
