// lmcomn.h: LMCOMN, the words the stepwise score and Wald tests share with
// the step row writer CHIVAL.
#pragma once

#include <cstdint>

namespace pellam {

struct Lmcomn {
  float LMN = 0.0f;     // chi-square multiplier: the number of cases
  int32_t LMNVAR = 0;   // P of the degrees-of-freedom budget P(P+1)/2 - Q (the items)
  int32_t LMNPAR = 0;   // Q (the free parameters)
  int32_t LMDFB = 0;    // degrees of freedom carried in from an earlier stage
  int32_t LMDFC = 0;    // cumulative degrees of freedom of the current step
  double LMCHIM = 0.0;  // fit block of the predicted-fit rows (no stage writes it)
  double LMDFM = 0.0;
  double LMNCB = 0.0;
  double LMCHIX = 0.0;
  double LMRFAC = 0.0;
};
inline Lmcomn LMCOMN;

// The prediction countdown of CHIVAL: 0 at the start, lowered by every call
// while it is 0 or more.
struct ChivalSaved {
  int32_t W = 0;
};
inline ChivalSaved CHIVAL_SAVED;

inline void reset_lmcomn() {
  LMCOMN = Lmcomn{};
  CHIVAL_SAVED = ChivalSaved{};
}

}  // namespace pellam
