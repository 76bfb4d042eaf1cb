// plqdb1.h: the dual range-space quadratic-programming subproblem of the
// SQP solver (psqp.h), after L. Luksan and J. Vlcek. PLQDB1 minimises
// GF'd + d'Bd/2 under the simple bounds and the general linear constraints
// linearised at X (kind codes in mx_kernels.h): from the unconstrained
// minimiser -B^-1 GF it repeatedly takes the most violated constraint,
// raises its multiplier by dual steps that keep the active multipliers
// sign-feasible (dropping one whose multiplier reaches zero) and adds it.
// The active set is ICA(1..nca), nca = NF - NFREE (-i the bound of
// variable i, k general constraint k), with multipliers CZ and the factor R
// (CR, R'R = A'B^-1 A) of the active normals.
//
// H: IHFORM 1 L D L' factors of B, 0 B itself (factorised here, then 1),
// 9 B^-1 (negative taken as 1). MSTART 3 continues from the active set left
// by the previous call; other values start empty. KBND > 0 bounds in use,
// KCON > 0 general constraints in use.
//   IRET  2 solved: S the direction, G = GF - sum CZ(j) a_j
//        -1 a violated constraint can be neither added nor made room for
//       -10 IHFORM between 2 and 8
// Counts NDC, NAD in SQPSTA; PLRMF0 counts NRM.
#pragma once

#include <cstdint>
#include <span>

#include "optim/mx_kernels.h"

namespace pellam {

void PLQDB1(int32_t NF, int32_t NC, cdvec X, ivec IX, cdvec XL, cdvec XU, cdvec CF, dvec CFD,
            ivec IC, ivec ICA, cdvec CL, cdvec CU, cdvec CG, dvec CR, dvec CZ, dvec G, cdvec GF,
            dvec H, dvec S, int32_t MSTART, int32_t KBND, int32_t KCON, int32_t& IHFORM,
            double TOLFAC, double BIGSTP, double TOLDEP, double TOLACT, double& UNEW, double& GMAX,
            int32_t& NFREE, int32_t& IRET);

// Prepares the addition of constraint INEW: S := B^-1 a, GMAX := a'B^-1 a,
// G(1..nca) := R'^-1 A'B^-1 a, UNEW := GMAX - G'G. IER 0 added to ICA and
// R; 1 linearly dependent (UNEW <= TOLDEP*GMAX); 2 no free dimension; 3
// INEW = 0; -2 IHFORM neither 1 nor 9. JOB 0 also counts it (NFREE, NAD).
void PLADR1(int32_t NF, int32_t& NFREE, ivec ICA, cdvec CG, dvec CR, cdvec H, dvec S, dvec G,
            double TOLDEP, double& GMAX, double& UNEW, int32_t IHFORM, int32_t INEW, int32_t& NADD,
            int32_t& IER, int32_t JOB);

// Most violated general constraint (CFD(k) := CG_k'S) and simple bound at
// X + S; VIOL the most negative residual so far, INEW/KNEW (side +1 lower,
// -1 upper) set only for a better candidate.
void PLMINN(int32_t NF, int32_t NC, cdvec CF, dvec CFD, civec IC, cdvec CL, cdvec CU, cdvec CG,
            cdvec S, double EPS, double& PAR, int32_t KCON, int32_t& INEW, int32_t& KNEW);
void PLMINS(int32_t NF, civec IX, cdvec X, cdvec XL, cdvec XU, cdvec S, int32_t KBND, int32_t& INEW,
            int32_t& KNEW, double EPS, double& PAR);

// Removal of active position K: R updated by plane rotations (PLRMR0,
// which moves the entry last), NFREE + 1, NRM + 1, the kind code of the
// removed constraint negated (IA for entries above NC).
void PLRMF0(int32_t NF, int32_t NC, ivec IX, ivec IA, ivec ICA, dvec CR, ivec IC, dvec G,
            int32_t& NFREE, int32_t K, int32_t& IER, int32_t& CODE);
void PLRMR0(int32_t NF, ivec ICA, dvec CR, dvec G, int32_t NFREE, int32_t K, int32_t& IER,
            int32_t& CODE);

// Activity test of the bound of variable I (marks 11 to 14, INEW := -I).
void PLNEWS(cdvec X, ivec IX, cdvec XL, cdvec XU, double EPS, int32_t I, int32_t& INEW);
// Cuts every violation of the constraint values to a tenth.
void PLREDL(int32_t NC, dvec CF, civec IC, cdvec CL, cdvec CU, int32_t KCON);

}  // namespace pellam
