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
#pragma once

namespace pellam {

void PRTOUT();

}  // namespace pellam
