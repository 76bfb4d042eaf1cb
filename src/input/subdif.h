// subdif.h: the DIF section parser.
//
// SUBDIF names the anchor items of the DIF tests and the test itself:
//   AN=<variables or ranges>;   anchors: DIFANC.ANCHOR(v) = v, else -1
//   TE=SI..; | TE=MH..;         GRPCOM.DIFTEST 1 (simultaneous) or 2
//                               (Mantel-Haenszel); 0 when none is chosen
// Names are read by GETTOO with stop set 3 over the NVAR data variables, so
// a range is written V1-V3 (blanks are removed before parsing, and a name
// ends only at a comma, hyphen or semicolon). Errors go through SUBERR.
// ANCHOR holds 200 variables: an anchor above 200 is refused with a counted
// error, and only entries 1 .. min(NVAR, 200) are reset.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// NSTMT statements whose lengths are LENS, stored back to back in TEXT (each
// ending with its ";"); LAB the label table of the variables (32 characters
// an entry, NVAR entries read).
void SUBDIF(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB);

}  // namespace pellam
