// solchk.h: the problem's solution check, called by the final report before
// it writes anything. The item-response problem checks nothing.
#pragma once

namespace pellam {

void SOLCHK();

}  // namespace pellam
