// chival.h: the row writer of the stepwise score and Wald tests and its fit
// prediction.
//
// CHIVAL(A, STEPNO, PARNO, STATUS, KPOS, LABEL, UCHI, UPROB, DIRECTN, SIGLEV,
// MODE, FLAG, NUMBER), after each pivot of STEP:
//   chi-square = -A(KPOS) * LMN, LMDFC = LMDFB + STEPNO;
//   p = SA01AD(chi, LMDFC) when FLAG = 0 or DIRECTN < 0, else 1 (a chi-square
//     of -0.001 or less, which SA01AD leaves undefined, gets 1);
//   the remainder P(P+1)/2 - Q - LMDFC (P = LMNVAR, Q = LMNPAR);
//   DIRECTN = -1, MODE = 1 and p < SIGLEV: STATUS 8 (the Wald test's stop),
//     no row; at step 1 MODE becomes 9 (nothing dropped);
//   otherwise a remainder of exactly 0 sets STATUS 9, and the row is written
//     in the form that MODE, FLAG, DIRECTN, NUMBER and the prediction
//     countdown select (the label's first 12 characters);
//   the countdown (CHIVAL_SAVED.W) is lowered while it is 0 or more.
// LMPRED(CHI, DF, CFI, RMSEA): d = LMCHIM - CHI, e = LMDFM - DF; RMSEA
// 99.999 when d < e or e <= 0, else sqrt(LMRFAC (d/e - 1) / LMN); CFI 9.999
// when LMNCB <= 0, else 1 - (min(max(d, 0), LMCHIX) - e) / LMNCB in [0, 1].
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

void CHIVAL(std::span<const double> A, int32_t STEPNO, int32_t PARNO, int32_t& STATUS, int32_t KPOS,
            std::string_view LABEL, double UCHI, double UPROB, int32_t DIRECTN, float SIGLEV,
            int32_t& MODE, int32_t FLAG, int32_t NUMBER);

void LMPRED(double CHI, int32_t DF, double& CFI, double& RMSEA);

}  // namespace pellam
