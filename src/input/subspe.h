// subspe.h: the SPECIFICATION section.
//
// SUBSPE parses the section's stored statements into DATDES, VARCODE,
// FILENM(GRPNO), DATFMT, PLTNAM, KEYCOM, OMITCODES, MLVOPT, GRPCOM.GINDEX,
// RUNOPT.JFREQ/PLOTREQ, CTLCOM (NUSE, NVAR, BINFLAG, cell correction) and
// TECOPT (MISTYP, MISCHAR, WTVAR, cell correction). It runs twice per group:
// in pre-parse mode in the first pass (only MA ME AN FO DA CA VA CL OM LO MI
// WT CR MU BI are looked at) and in full mode as the first parser of the
// second pass. After the statements VARCODE(1..IVB) is the ascending list of
// the item variables and IVB their number. Errors through SUBERR (heading
// once per call) and the scanners; VA=500 or more writes
// "***ERROR*** MODEL USES MORE THAN 500 ITEMS" and adds 2 to ERRCODE.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// NSTM statements with lengths LENS lie back to back in TEXT, each ending
// with its ";". FIVAL (in/out): the FI value (0 at the start of a full
// call). MODE: odd (the first pass passes -1) pre-parse mode, even (0) full
// mode. SKIPVC: VA and CA read no value. NLAB entries of LAB (32 characters
// each) name the variables for USE, GROUP, CL, WT and VS.
void SUBSPE(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            double& FIVAL, int32_t MODE, bool SKIPVC, int32_t NLAB, std::span<const char> LAB);

// TEXT(1..ROOM) holds a format text from its second character on, ending at
// LAST: when it is not already "(...)" (TEXT(2) "(" and TEXT(LAST) ")") and
// both TEXT(1) and TEXT(LAST+1) are blank with LAST+1 within ROOM, TEXT(1)
// becomes "(" and TEXT(LAST+1) ")". 1-based positions; nothing outside TEXT
// is touched.
void ADPREN(std::span<char> TEXT, int32_t LAST, int32_t ROOM);

}  // namespace pellam
