// mmlr.h: MMLR, the older marginal maximum-likelihood driver of a
// one-dimensional dichotomous model (one-, two- or three-parameter
// logistic), with its printing and copying helpers.
//
// MMLR(IY, ITEMNO, LQ, PMARG, RJQ, NJQ, PW, B, COL, A, NAMES, ITAB, ICOLX,
//      WK, X, COV) (the arguments it reads, in their order; NITEM = IVB,
//      NNN = DATDES.NNN patterns, Q = NQUAD):
//   1. IY (NNN x (NITEM+1)) is read from the pattern scratch file (READIY).
//   2. Start values: one expectation step at c 0.1 (4-byte), B 0, A 1 with
//      P = 1/(1 + exp(-DSCALE (B + A theta))) into LQ (NNN x Q), PMARG (NNN),
//      RJQ and NJQ (NITEM x Q; posterior weights rounded to 4-byte reals,
//      frequencies not used); a response of 1 counts as correct, any other
//      value as incorrect. 3. Three scoring steps per item; a zero or
//      non-finite determinant leaves that item's B and A as they were.
//   4. FRCE from the start values by the codes of slots 1, 3 and MAXCAT+3
//      (c, location, slope); X = FRCE (X holds NFRCE doubles).
//   5. TECOPT.NEWTON 1: DONLP2 on the item-response problem (irtproblem.h)
//      over IY and COV; with ARBADF 1 DONLP2SE gives the standard errors.
//   6. Else OPTIF9 (method NEWTON) on LOGLIK/LGRADN (gradient when IGRADN
//      is 1), the finite-difference Hessian of LOGLIK, its inverse (DPINV)
//      and the standard errors; the iteration count and the termination
//      lines " optstp", a tab, three blanks and the text.
//   7.-12. The report: title by DSCALE (then DSCALE = 1.7, 4-byte), the
//      -2 log-likelihood with ITEM AIC, BIC and CAIC over p = NFRCE
//      parameters and the number of cases (the sum of the frequencies), the
//      logistic and normal-metric tables with standard-error lines, the
//      notes, the plot file (RUNOPT.PLOTREQ 1, name PLTNAM; kdf.h type 4,
//      NITEM rows: ITEMNO, the name, ITAB(j, ICOLX(ITEMNO(j)) + 1), the
//      loading, B/1.7, -B/A, A/1.7), and the parameter matrix.
// Standard errors go to WK(1..NFRCE). A path that gives none (DONLP2
// without ARBADF 1, or an inversion that failed: one warning line) prints no
// standard-error line; a failed plot file is named on the listing and
// removed, and its success line is written only after a complete file.
// The patterns are held in memory for the minimiser's evaluations.
// NAMES: 8 characters per name, name k at 8(k-1); ITAB: NITEM rows by
// columns; ICOLX indexed by ITEMNO.
//
// PRTVEC(N, V, MODE): title by MODE (1 estimates, 2 gradients), V(1..N) as
//   "(8(1X,D14.4))". PRTMTX(G, H, DIAG, N): the N x N matrix H by rows,
//   DIAG(i) = H(i, i), then G. MVDATA(X1, X2, N, MODE): MODE 2 copies X1
//   into X2, else X2 into X1. MVDAT2(DST, SRC, N): DST = SRC. MVDAT4(DST,
//   SRC, N): the N(N+1)/2 elements of a packed triangle.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

struct MmlrSaved {
  std::vector<double> CGUESS;  // each item's lower asymptote, kept between calls
};
inline MmlrSaved MMLR_SAVED;
void reset_mmlr_saved();

void MMLR(std::span<int32_t> IY, std::span<const int32_t> ITEMNO, std::span<double> LQ,
          std::span<double> PMARG, std::span<double> RJQ, std::span<double> NJQ,
          std::span<double> PW, std::span<double> B, std::span<double> COL, std::span<double> A,
          std::span<const char> NAMES, std::span<const double> ITAB,
          std::span<const int32_t> ICOLX, std::span<double> WK, std::span<double> X,
          std::span<const double> COV);

void PRTVEC(int32_t N, std::span<const double> V, int32_t MODE);
void PRTMTX(std::span<const double> G, std::span<const double> H, std::span<double> DIAG,
            int32_t N);
void MVDATA(std::span<double> X1, std::span<double> X2, int32_t N, int32_t MODE);
void MVDAT2(std::span<double> DST, std::span<const double> SRC, int32_t N);
void MVDAT4(std::span<double> DST, std::span<const double> SRC, int32_t N);

}  // namespace pellam
