// savdat.h: the subset data writer. Reads all NNN cases of the data again
// (the case scratch file for DATAFH 1, formatted text with DATFMT for
// DATAFH 2), selects the variables that the SAVE section's selection text
// SAVESEL names (names separated by "," or ";", "A-B" a range of variables,
// apostrophes ignored; a name matching no label, or empty, selects nothing),
// marking them in VARCODE, and writes them, with only the complete cases
// when the case-selection word SAVOPT.NVPERLINE is 1, as a ZUV data file
// SAVEFN(1) on SAVOPT.SAVEUNIT. Lists the file and stops the run. A SAVE
// file type 1 (text) returns without writing.
//
//   data    NNN x NVAR reals by columns (case i, variable v at (v-1)NNN + i-1),
//           filled here; cases the data unit does not deliver are MISSVAL
//   row     work row of NVAR reals
//   labels  the variables' 32-character labels, one after another
//
// Complete cases: a case with a selected value above 1.0E10 is left out of
// every column and of the header's count. Otherwise a value above
// 999999995904 is written as MISSVAL. The file takes its name only when
// complete (rt::open_replacing): a file that cannot be opened or fully
// written is reported with its name and the reason, and whatever stood
// under its name stays.
// Records: DATDES.NNN, DATUNIT; CTLCOM.NVAR, DATAFH; DATFMT; VARCODE;
// SAVESEL and SAVOPT.FSCORE (its length, raised by 1 for the ";" appended);
// SAVOPT.SAVEUNIT, TYPE, NVPERLINE; SAVEFN(1); TECOPT.MISSVAL (:= 1.0E30).
#pragma once

#include <span>

namespace pellam {

void SAVDAT(std::span<double> data, std::span<double> row, std::span<const char> labels);

}  // namespace pellam
