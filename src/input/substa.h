// substa.h: the STATISTICS section parser, run in the second pass on the
// section's stored statements.
//
// Each statement is KEYWORD=VALUE; the keyword is recognised by its first two
// letters in the table "COFAHSQUDI", the value by its first two letters:
//   CO, FA, HS, QU   YE.. 1, NO.. 0 into RUNOPT.STATCO, STATFA, STATHS, STATQU
//   DI               FU.. 1, BR.. 0 into RUNOPT.STATDI (0 at every call's start)
// Errors go through SUBERR: 1 no "=", 2 unknown keyword, 3 unknown value word.
// The parser's error count lives in SUBSTA_SAVED and runs on over the whole
// run, so the SUBERR heading comes before its first error only.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

struct SubstaSaved {
  int32_t NERR = 0;  // errors reported by SUBSTA in this run
};
inline SubstaSaved SUBSTA_SAVED;
void reset_substa_saved();

// NSTMT statements with lengths LENS, stored back to back in TEXT, each
// ending with its ";", walked as SectionStatements hands them out.
void SUBSTA(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT);

}  // namespace pellam
