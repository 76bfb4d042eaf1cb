// o8fin.h: everything the DONLP2 solver writes apart from the header of its
// standard initialisation: the final report O8FIN, the short line per
// iteration O8SHMS, the intermediate output O8INFO selected by a case
// number, the numbered warnings O8MSG and the matrix printer O8MDRU.
//
// Channels: the protocol unit PROTUNIT and the message unit MSGUNIT (words
// of O8, 10 and 20 unless the problem names others; an unconnected unit
// receives nothing) and the screen (the console). Switches: SILENT (no
// output from O8FIN and O8SHMS; callers skip O8INFO and O8MSG), ECHOSCREEN
// (screen copies), the diagnosis print level CTLCOM.print_level (>= 2:
// messages and the protocol part of the final report), SHORTLOG (the short
// line), DETAILLOG (O8INFO at all), MATRIXLOG (matrices inside O8INFO),
// FINALTABLE (the per-iteration table; forced on when OPTITE < 0, off when
// SILENT).
//
// O8FIN changes solver state: it divides U by SCF, calls the problem's
// solution check SOLCHK, and lowers ITERNO by one after OPTITE 0 (the last
// step computed no correction).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "DONLP2/o8.h"

namespace pellam {

void O8FIN();
void O8SHMS();
// ICASE outside 1..22 prints what case 1 prints.
void O8INFO(int32_t ICASE);
// Prints only for 1 <= NUM <= 25 at print level 2 or more.
void O8MSG(int32_t NUM);
// Rows 1..ME and columns 1..NE of A in blocks of four columns under the
// 40-character title HEAD; FIX selects G (true) or D (false) output.
void O8MDRU(const O8Mat& A, int32_t ME, int32_t NE, std::string_view HEAD, int32_t UNIT, bool FIX);

// The termination text of OPTITE, 64 characters blank padded.
std::string o8_reason_text(float OPTITE);

}  // namespace pellam
