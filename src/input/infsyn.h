// infsyn.h: the OUTPUT section.
//
// INFSYN is a line parser (called by the model-file reader at the OUTPUT
// header of the first group; reads its records through READIN; returns with
// the next header in the statement buffer). Keywords take no values: PA ST
// GR CO SI IN DE WE WT LM SS RS FM SE UN LI AL DA set STMBUF.output_flags
// (AL flags 1..12, SE flag 2, COD.. flag 14, LI flag 16), DA names OUTDATFN
// ("KOVOUT.DAT" when none is given). An unknown keyword writes its two error
// lines and sets ERRCODE to 1; a keyword without ";" only a warning.
#pragma once

namespace pellam {

void INFSYN();

}  // namespace pellam
