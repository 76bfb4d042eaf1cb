// prestp.h: PRESTP, the check of linear equality constraints C'x = r on a
// parameter vector before a constrained step, with a bounded least-squares
// correction when they do not hold.
//
// PRESTP(CC, CMAT, RHS, PVAL, PMIN, PMAX, DX, INN, IDX, CRES, SWORK, RES,
//        NP, NC, NT, NT1, NTRI, FLAG, CTOL)
//   CTOL 0.0 becomes 0.001; NT = NC + NP, NT1 = NT + 1, NTRI =
//   NT1(NT1+1)/2. Every PVAL(i) is clamped into [PMIN(i), PMAX(i)] and gets
//   status 20, rows NP+1..NT1 status 30; FLAG = true. With NC = 0 nothing
//   else happens. Otherwise RES(k) = RHS(k) - sum_i CMAT(i, k) PVAL(i); when
//   every |RES(k)| <= 0.001 the routine returns. Else CRES = CMAT RES, CC =
//   CMAT CMAT' (SYMPRO, packed, rows at IDX(i) = i(i-1)/2, which the caller
//   supplies for rows 1..NP+1), and STEP (process 0, NP parameter rows, no
//   constraint rows, the extra row NP+1 holding CRES with the sum of squared
//   residuals SS on its diagonal, tolerance CTOL) gives the correction DX,
//   the remaining SS and FLAG (its consistency flag: -1 met); PVAL += DX.
//   When |SS| > CTOL afterwards, ERRCODE rises by 1 and the listing gets
//     "(' *** ERROR *** KOV CANNOT IMPOSE CONSTRAINTS FOR THE FOLLOWING PARAMETERS:')"
//   one line per parameter whose entry in row NP+1 of the swept CC exceeds
//   1.0E-5 in size, and "-MATRIX C'C HAS THE FOLLOWING RESULT:".
// Sizes: CC at least (NP+1)(NP+2)/2, CMAT NP x NC (4-byte, by columns),
// RHS, RES NC; PVAL, PMIN, PMAX (4-byte), DX, CRES, SWORK NP+1; INN, IDX
// NT1 (IDX at least NP+1).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void PRESTP(std::span<double> CC, std::span<const float> CMAT, std::span<const float> RHS,
            std::span<double> PVAL, std::span<const float> PMIN, std::span<const float> PMAX,
            std::span<double> DX, std::span<int32_t> INN, std::span<const int32_t> IDX,
            std::span<double> CRES, std::span<double> SWORK, std::span<double> RES, int32_t NP,
            int32_t NC, int32_t& NT, int32_t& NT1, int32_t& NTRI, bool& FLAG, float& CTOL);

}  // namespace pellam
