// ipeml.h: item logistic fit on grouped number-correct scores, a utility of
// the diagnostics that no run calls.
//
// IPEML(RESP, KEY, INDEX, RR, COUNT, ABIL, SCORES, DEVIA, -, -):
//   1. The score of case m is the number of items l whose response
//      RESP(m, l) equals KEY(INDEX(l)) exactly (RESP: the DATDES.NNN cases
//      by IVB items, leading dimension NNN). Mean and SD over the cases (SD
//      with divisor NNN).
//   2. The scores sorted ascending (SORT) into SCORES; DEVIA(m) the sorted
//      score minus the mean; one listing line per case "(' TOTAL(',I3,')=',
//      I4,' DTOTAL=',F13.4)".
//   3. Interval width SD THRANGE 2 / (NQUAD - 1), listed with the SD, then
//      THRANGE and NQUAD.
//   4. COUNT cleared; RR(1) = -4 SD, RR(k) = RR(k-1) + width, each listed;
//      then RR, the heading " GATHER ABILITY SCORES", COUNT and ABIL.
//   5. A positive width ends the routine: the cases are not gathered into
//      the intervals, so there is nothing to fit.
//   6. Otherwise (all cases of one score) ipeml_fit over RR, COUNT, ABIL.
//
// ipeml_fit(R, N, X): fits P = 1 / (1 + exp(-(a + b x))) to the proportions
// R(k) / N(k) of the NQUAD intervals (number correct R, cases N, ability X)
// by iteratively reweighted least squares from a = 0, b = 1, at most
// ITENOR iterations, until |da| and |db| are both at most CONVCR. An
// interval without cases (N(k) <= 0) has no proportion and is left out.
// Each iteration's chi-square is the weighted sum of the squared working
// residuals before its step. Ends with one of
//   " OUT OF BOUND ERROR IN ITERATION  i"   no weight (every interval empty)
//   " SMALL DENOMINATOR IN ITERATION  i"    determinant at most 9.9E-5
//   " OUT OF BOUND ERROR IN INTERATION  i"  |a| > 30 and |b| > 20
// (returns 1, no result lines) or lists " Intercept = ... Slope = ...",
// " Difficulty = ... Discrimination = ..." (-a/b, b) and "Chi-Square (df=
// NQUAD-2)= ..." (returns 0). A, B and CHI receive the last values.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void IPEML(std::span<const double> RESP, std::span<const double> KEY,
           std::span<const int32_t> INDEX, std::span<double> RR, std::span<double> COUNT,
           std::span<double> ABIL, std::span<int32_t> SCORES, std::span<double> DEVIA,
           std::span<const double> unused1, std::span<const double> unused2);

int32_t ipeml_fit(std::span<const double> R, std::span<const double> N,
                  std::span<const double> X, double& A, double& B, double& CHI);

}  // namespace pellam
