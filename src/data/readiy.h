// readiy.h: reads the response-pattern table back from the pattern scratch
// file on unit 15 (getptn.h, mldata.h).
//
// READIY(IY, DY): NPAT := DATDES.NNN rows.
//   IY  INTEGER, NPAT x (IVB+1), leading dimension NPAT: the first IVB+1
//       values of each pattern record (longer records are passed over);
//       responses of items whose header count is 3 to 10 are lowered by 1,
//       so their categories count from 0 and a missing 999 reads 998: a
//       response of 998 or more is missing. Column IVB+1 the frequency.
//   DY  REAL*8, NPAT x (NCONT+NC), leading dimension NPAT, read only when
//       NCONT+NC >= 1: per pattern the NCONT continuous values followed by
//       the NC covariate values (NC = MLRCOM.MLNCOV in a multilevel run,
//       else NCOVT), as the writers lay the real records out.
// Every call rewinds the unit and reads the whole table.
//
// A missing, short or damaged file (unit 15 not open, fewer records than
// NPAT, a record shorter than it must be, IY or DY too small) is reported on
// the listing with "(/,/,2X,'PATTERN FILE READ ERROR, RECORD',I8)" and ends
// the run (rt::stop, status 1): the analysis never runs on a partial table.
// At diagnosis level exactly 2 the first 10 rows of IY (and of DY) are listed.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

void READIY(std::span<int32_t> IY, std::span<double> DY);

// The pattern table IY (NPAT x (IVB+1)) read by READIY, with room for the
// real values it delivers beside it; those go to DY when given, else are
// dropped.
std::vector<int32_t> read_pattern_table(std::vector<double>* DY = nullptr);

}  // namespace pellam
