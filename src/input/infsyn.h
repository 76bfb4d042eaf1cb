// infsyn.h: the OUTPUT section.
//
// INFSYN is a line parser (called by the model-file reader at the OUTPUT
// header of the first group; reads its records through READIN; returns with
// the next header in the statement buffer). Keywords take no values: PA ST
// GR CO SI IN DE WE WT LM SS RS FM SE UN LI AL DA set STMBUF.output_flags
// (AL flags 1..12, SE flag 2, COD.. flag 14, LI flag 16), DA names OUTDATFN
// ("KOVOUT.DAT" when none is given). An unknown keyword writes its two error
// lines and sets ERRCODE to 1; a keyword without ";" only a warning. A
// keyword other than DA may be written KW=YES (as KW alone) or KW=NO (as if
// not written); any other value is refused naming it, as an unknown keyword
// is, and the statement's value is passed over to its ";".
#pragma once

#include <cstdint>
#include <string_view>

namespace pellam {

// The OUTPUT keywords by their first two letters, numbered from 1 in order.
inline constexpr std::string_view OUTPUT_KEYWORDS = "PASTGRCOSIINDEWEWTLMSSRSFMSEUNLIALDA";
// True for the OUTPUT keyword NUMBER that takes no value: all but DA (18).
constexpr bool output_keyword_takes_no_value(int32_t NUMBER) {
  return NUMBER >= 1 && NUMBER <= 17;
}

void INFSYN();

}  // namespace pellam
