// casewords.cpp: program-start values of the case readers' run-wide words.
#include "data/casewords.h"

namespace pellam {

void reset_case_words() {
  NTOTAL = 0;
  NCOVT = 0;
  NFREQSUM = 0;
}

}  // namespace pellam
