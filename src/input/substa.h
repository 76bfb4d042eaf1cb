// substa.h: the STATISTICS section parser, run in the second pass on the
// section's stored statements.
//
// Each statement is KEYWORD=VALUE; the keyword is recognised by its first two
// letters in the table "COFAHSQUDI", the value by its first two letters:
//   CO, FA, HS, QU   YE.. 1, NO.. 0 into RUNOPT.STATCO, STATFA, STATHS, STATQU
//   DI               FU.. 1, BR.. 0 into RUNOPT.STATDI (0 at every call's start)
// Errors (STMERR, each counted in ERRCODE, the setting left as it was) name
// the section, the record and the statement, and what the keyword takes: an
// unknown keyword (the section's keywords), a statement without "=", a
// value outside its keyword's words.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// NSTMT statements with lengths LENS, stored back to back in TEXT, each
// ending with its ";", walked as SectionStatements hands them out.
void SUBSTA(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT);

}  // namespace pellam
