// solchk.cpp: the problem's solution check.
#include "DONLP2/solchk.h"

namespace pellam {

void SOLCHK() {}

}  // namespace pellam
