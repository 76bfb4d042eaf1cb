// prtout.h: the PRINT section.
//
// PRTOUT is a line parser (called by the model-file reader at the PRINT
// header; reads its records through READIN; returns with the next header in
// the statement buffer). Keywords by their first two letters: DE (THRANGE),
// NP (MCSEED), CL, FA, QU (STATCO, STATFA, STATQU), RO (retest file PRTNAM,
// IRTEST; ROL.. sets ROLFLAG), LE (print level), WT (IRWLD), WP (JWDIFF),
// FI (FIFLAG), TA (TACODE), FM (FMFLAG), KO (KOFLAG), EI (KEEPKHF -1, no
// value). In the first group the section first resets FIFLAG, JEFFCT, JPARA,
// JPROUT, STATCO, STATFA, STATQU, JPRCOV, JPRCOR, IRLM, IRWLD, JWDIFF,
// FMFLAG, KOFLAG, TACODE, KEEPKHF to 0, JDIGIT to 3 and PRTNAM (while IRTEST
// is 0) to blanks. Errors through PRTERR: 1 no "=", 2 unknown keyword.
// A keyword that takes no value may be written KW=YES (as KW alone) or KW=NO
// (as if not written); any other value is refused naming it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pellam {

// The PRINT keywords by their first two letters, numbered from 1 in order.
inline constexpr std::string_view PRINT_KEYWORDS = "DENPCLFAQUROLEWTWPFITAFMKOEI";
// True for the PRINT keyword NUMBER that takes no value (EI).
constexpr bool print_keyword_takes_no_value(int32_t NUMBER) { return NUMBER == 14; }

void PRTOUT();

}  // namespace pellam
