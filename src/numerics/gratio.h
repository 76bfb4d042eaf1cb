// gratio.h: chi-square tail probabilities through the incomplete gamma
// ratios of DiDonato and Morris (ACM TOMS Algorithm 654), with its two
// auxiliary functions.
//
// Changes to the published GRATIO: error functions come from ALNORM;
// exp(z) - 1 is 2 exp(z/2) sinh(z/2); Gamma(a) enters through DLGAMA; the
// series sums stop before the first term below the tolerance, hold their
// first 20 terms apart and add them last, smallest first, and generate at
// most 9,999 terms; for a >= 10000 far from x = a, and wherever the Temme
// expansion's factors underflow, the Wilson-Hilferty approximation is used;
// the published "indeterminate" and underflow returns are replaced by these.
#pragma once

#include <cstdint>

namespace pellam {

// Upper-tail probability P of the chi-square distribution with N degrees
// of freedom at X. X in (-0.001, 0] gives 1 (a value rounded to 0); X at or
// below the single-precision -0.001 gives -1, as do N < 0 with X > 0.
void SA01AD(double X, int32_t N, double& P);
// ANS = P(A, X), QANS = Q(A, X) = 1 - P(A, X), the regularised incomplete
// gamma ratios. IND 0: about 14 digits, 1: 6 digits, otherwise 3 digits.
// A < 0, X < 0 or A = X = 0: ANS = 2 and QANS = -1 (the only failure).
void GRATIO(double A, double X, double& ANS, double& QANS, int32_t IND);
// X - 1 - ln X.
double RLOG(double X);
// 1/Gamma(A+1) - 1 for -0.5 <= A <= 1.5.
double GAM1(double A);

}  // namespace pellam
