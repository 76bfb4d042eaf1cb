// chival.cpp: the step rows and the fit prediction (see chival.h).
#include "diagnostics/chival.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/units.h"
#include "diagnostics/lmcomn.h"
#include "numerics/gratio.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The upper-tail probability; 1 where SA01AD has none (a statistic of
// -0.001 or less, a swept criterion that came out positive).
double upper_tail(double chi, int32_t df) {
  // SA01AD may leave p untouched or hand back a negative value; the preset and the test on the
  // return line turn both into 1.
  double p = 1.0;
  SA01AD(chi, df, p);
  return p < 0.0 ? 1.0 : p;
}

}  // namespace

// LMPRED reads the stored fit in LMCOMN and changes nothing there. Worked case: LMCHIM 30, LMDFM
// 10, CHI 0 and DF 0 give d/e = 3; with LMRFAC 1 and LMN 501, RMSEA is sqrt(2/501) = 0.0632.
void LMPRED(double CHI, int32_t DF, double& CFI, double& RMSEA) {
  const Lmcomn& L = LMCOMN;
  const double d = L.LMCHIM - CHI, e = L.LMDFM - DF;
  // Past both tests d >= e > 0 holds, so the division is defined and the root's argument does not
  // go negative through d/e - 1.
  RMSEA = d < e || e <= 0.0 ? 99.999 : std::sqrt(L.LMRFAC * (d / e - 1.0) / double(L.LMN));
  if (L.LMNCB <= 0.0) {
    CFI = 9.999;
  } else {
    const double t = std::min(std::max(d, 0.0), L.LMCHIX);
    CFI = std::clamp(1.0 - (t - e) / L.LMNCB, 0.0, 1.0);
  }
}

void CHIVAL(std::span<const double> A, int32_t STEPNO, int32_t PARNO, int32_t& STATUS, int32_t KPOS,
            std::string_view LABEL, double UCHI, double UPROB, int32_t DIRECTN, float SIGLEV,
            int32_t& MODE, int32_t FLAG, int32_t NUMBER) {
  Lmcomn& L = LMCOMN;
  int32_t& W = CHIVAL_SAVED.W;
  // KPOS counts from 1; a position outside A reads as 0 and gives a zero chi-square. The criterion
  // is stored negated: -0.5 with LMN 10 gives 5.0.
  const double crit = KPOS >= 1 && std::size_t(KPOS) <= A.size() ? A[std::size_t(KPOS - 1)] : 0.0;
  const double chi = -crit * double(L.LMN);
  // Stored before the stop test, so LMDFC counts the step even when its row is withheld.
  L.LMDFC = L.LMDFB + STEPNO;
  const int32_t df = L.LMDFC;
  const double p = FLAG == 0 || DIRECTN < 0 ? upper_tail(chi, df) : 1.0;
  // W has two uses: it selects the prediction form and is the degrees of freedom at which UCHI is
  // judged.
  const double pw = W >= 1 ? upper_tail(UCHI, W) : 1.0;
  const int64_t P = L.LMNVAR;
  // P is 64 bits wide because P * (P + 1) passes the 32-bit range from P = 46341.
  const int64_t remainder = P * (P + 1) / 2 - L.LMNPAR - df;
  if (DIRECTN == -1 && MODE == 1 && p < double(SIGLEV)) STATUS = 8;
  // A STATUS of 8 that was already set on entry suppresses the row as well.
  if (STATUS == 8) {
    if (STEPNO == 1) MODE = 9;
  } else {
    if (remainder == 0) STATUS = 9;
    std::string label(LABEL.substr(0, std::min<std::size_t>(LABEL.size(), 12)));
    // Short labels are padded so that the columns line up.
    label.resize(12, ' ');
    const std::string_view lab(label);
    if (MODE == 4 && FLAG == 0) {
      rt::write(UNIT_LISTING, "(1X,I4,2X,A12,I4,F10.3,3X,I4,6X,F5.3,7X,F11.3,7X,F5.3)",
                {STEPNO, lab, PARNO, chi, df, p, UCHI, UPROB});
    } else if (MODE == 4) {
      rt::write(UNIT_LISTING, "(8X,I4,2X,A12,I4,F10.3,3X,I4,13X,F11.3)",
                {STEPNO, lab, PARNO, chi, df, UCHI});
    } else if (W < 1 && (FLAG == 0 || DIRECTN == -1)) {
      if (NUMBER < 1)
        rt::write(UNIT_LISTING, "(1X,I4,3X,A12,F11.3,3X,I4,6X,F5.3,7X,F11.3,7X,F5.3)",
                  {STEPNO, lab, chi, df, p, UCHI, UPROB});
      else
        rt::write(UNIT_LISTING, "(1X,I4,I4,',',A12,F11.3,I6,F11.3,F18.3,F12.3)",
                  {STEPNO, NUMBER, lab, chi, df, p, UCHI, UPROB});
    } else if (W < 1) {
      if (NUMBER < 1)
        rt::write(UNIT_LISTING, "(8X,I4,3X,A12,F11.3,3X,I4,13X,F11.3)", {STEPNO, lab, chi, df, UCHI});
      else
        rt::write(UNIT_LISTING, "(8X,I4,I4,',',A12,F11.3,I6,F24.3)",
                  {STEPNO, NUMBER, lab, chi, df, UCHI});
    } else {
      double cfi = 0.0, rmsea = 0.0;
      LMPRED(chi, df, cfi, rmsea);
      if (NUMBER < 1)
        rt::write(UNIT_LISTING, "(1X,I4,5X,A12,F9.3,I6,F6.3,F9.3,F6.3,I6,F6.3,F7.3,F6.3)",
                  {STEPNO, lab, chi, df, p, UCHI, UPROB, W, pw, rmsea, cfi});
      else
        rt::write(UNIT_LISTING, "(1X,I4,I4,',',A12,F9.3,I6,F6.3,F9.3,F6.3,I6,F6.3,F7.3,F6.3)",
                  {STEPNO, NUMBER, lab, chi, df, p, UCHI, UPROB, W, pw, rmsea, cfi});
    }
  }
  // The countdown runs on skipped rows and in MODE 4 too. From 2, the calls see 2, 1, 0 and then
  // -1, where it stays; only the first two can take the prediction form.
  if (W >= 0) --W;
}

}  // namespace pellam
