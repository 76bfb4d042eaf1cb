// facrot.h: the rotation dispatcher and the two rotation steps it owns.
//
// FACROT rotates the IVB x FACTORS loading matrix by the rotation that
// FACINF.ROTATION selects, lists the result through ROTOUT and, when
// FACINF.TARGET asks for it, prepares the target of the oblique target
// rotation from the first result. Built rotations: 1 varimax, 2 quartimax,
// 3 equamax (ORTHOG with row normalisation, gamma 1, 0, FACTORS/2),
// 4 orthoblique (quartimax of D A S^-1 without normalisation, with the row
// scales D and column scales S of a Little Jiffy extraction, back-
// transformed to a pattern and factor correlations), 5 direct quartimin and
// 6 direct oblimin (DOBLIM with gamma 0 and 1, row normalisation; a NOTE
// when the solution degenerates), 7 orthosim (ORTHSIM, progress lines in
// the window), 8 bconcave, 9 geomin, 10 oblique bifactor
// (GPFOBLQ), 11 orthogonal bifactor (GPFORTH), 12 lower triangular, 13
// oblisim and 14 primary product function-plane (ORTOB, then OBLISIM or
// PPFPL, then FTPCD; a singular transformation lists a NOTE and the loadings
// unrotated); with a target, the oblique target rotation GPFTRGT from the
// unrotated loadings. Codes above 14 and the orthoblique rotation of a
// rotate-only call (which has no scales) list a NOTE and the loadings as
// they stand, as for no rotation, so that no undefined number reaches the
// listing.
//
// Arguments (doubles unless said otherwise; N = IVB, F = FACTORS):
//   RS, CS     row and column scales (N each; CS returns the column norms
//              of the orthoblique solution); cleared when ROTONLY
//   LOAD       N x F loadings: in unrotated, out rotated after the cutoff
//   A4, A5     N x F (second loadings, scratch)
//   VP         N (the VP of the listed matrix in its first F entries)
//   WV         N, and F(F+1)/2 for rotation 13, F for rotation 7
//   Q8 .. Q16  F x F each; Q11 the factor correlations, Q12 the
//              transformation, Q15 the packed factor correlations
//   Q17        N x F: copy of the unrotated loadings, then the target
//   Q18        N x F: the target weights
//   Q19, Q20   N x F scratch
//   LABELS     32-character labels, at least 2N + F of them: row i is
//              labelled by LABELS(ITEMNO(i)); the factor labels are written
//              from label 2N + 1 on
//   ITEMNO     N item numbers
// Returns 0, or, when an array is shorter than this layout asks, the number
// of doubles (characters for the labels, integers for ITEMNO) that the
// shortest one lacks; then nothing is rotated or listed and the caller
// writes the memory message.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

int64_t FACROT(std::span<double> RS, std::span<double> CS, std::span<double> LOAD,
               std::span<double> A4, std::span<double> A5, std::span<double> VP,
               std::span<double> WV, std::span<double> Q8, std::span<double> Q9,
               std::span<double> Q10, std::span<double> Q11, std::span<double> Q12,
               std::span<double> Q13, std::span<double> Q14, std::span<double> Q15,
               std::span<double> Q16, std::span<double> Q17, std::span<double> Q18,
               std::span<double> Q19, std::span<double> Q20, std::span<char> LABELS, bool NOSORT,
               bool PRINT, bool ROTONLY, std::span<const int32_t> ITEMNO);

// From a transformation T (F x F) of an oblique planar rotation: the columns
// of T are scaled to unit length, S = T^-1 by INVSQM (pivot threshold
// 1E-15, silent), its rows normalised (D(k) = 1/length of row k of T^-1),
// the columns of T rescaled by those lengths, PHI (F x F) = S S' with a unit
// diagonal and P (IVB x F) = A T, so that P PHI P' = A A'.
//   Returns INVSQM's status: 0, or 1 when T is singular (then S, T, PHI, D
//   and P carry no defined values and must not be used).
int32_t FTPCD(int32_t IVB, int32_t FACTORS, std::span<const double> A, std::span<double> P,
              std::span<double> T, std::span<double> S, std::span<double> PHI, std::span<double> D,
              std::span<int32_t> IW);

// Lower-triangular rotation: A (IVB x FACTORS) becomes R' of the Householder
// QR decomposition A' = QR (DQRDC without pivoting), so variable 1 loads on
// factor 1 only, variable 2 on factors 1 and 2, ... X (FACTORS x IVB),
// QRAUX and WORK (IVB each) and JPVT (IVB) are scratch.
void LOWTRI(int32_t IVB, int32_t FACTORS, std::span<double> A, std::span<double> X,
            std::span<double> QRAUX, std::span<double> WORK, std::span<int32_t> JPVT);

// The orthoblique rotation of LOAD (N x F) with row scales RS and column
// scales CS: A4 = D A, LOAD = D A S^-1 rotated by ORTHOG (quartimax, no
// normalisation, EPS, MAXIT; H, VP, W, HN its scratch), C (F x F) = LOAD' A4,
// PHI = C C' (not standardised), CS(k) = sqrt(PHI(k,k)) and LOAD(i,k) scaled
// by CS(k)/RS(i): the pattern.
void orthoblique(int32_t N, int32_t F, std::span<const double> RS, std::span<double> CS,
                 std::span<double> LOAD, std::span<double> A4, std::span<double> C,
                 std::span<double> PHI, float EPS, int32_t MAXIT, std::span<double> H,
                 std::span<double> VP, std::span<double> W, std::span<double> HN, int32_t UNIT);

}  // namespace pellam
