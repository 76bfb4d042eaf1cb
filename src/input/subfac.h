// subfac.h: the FACTOR section parser, run in the second pass on the
// section's stored statements. It fills FACINF (EIGEN, LOADING, METHOD,
// FACTORS, ROTATION, TARGET, JMTYPE), every word given its start value at
// each call, so the last FACTOR section parsed decides them.
//
// Keywords by their first two letters ("ROFAEIMAMETALO", then the accepted
// method words "LJPCMLLSEF"):
//   RO  rotation word VA QU EQ OR DQ DO OS BC GE BO BF LO OB PP -> 1..14
//   FA  integer 1 to 26 (read_factors): FACTORS
//   EI  number: EIGEN
//   MA  CO 1, FI 2, PA 3: JMTYPE
//   ME  LJ 1, PC 2, ML 3, LS 4, EF 5: METHOD
//   TA  NO 0, T0 1, T3 2: TARGET
//   LO  number: LOADING
//   LJ PC ML EF: accepted, a note that they have no effect; LS: the value
//       XX starts the HTML listing
// The RO, MA and ME words are read by method_words.h: a value that begins
// with a code but is no name of its method (RO=OBLIMIN; runs oblisim)
// draws a note naming the method that runs. Errors (STMERR, each counted in
// ERRCODE, the setting left as it was) name the section, the record and the
// statement, and what the keyword takes: an unknown keyword (the section's
// keywords), a statement without "=", a value that is no word of its
// keyword (the words taken).
//
// After the last statement: the FIML matrix with an eigenvalue criterion but
// no number of factors writes three lines and stops the program (status 1);
// with neither EI nor FA, FACTORS becomes 1; the FIML matrix with more than
// 26 factors (slopes past the 30 slots of a PATTERN MATRIX row) is a counted
// error; so is the pairwise matrix (MA=PA), whose factor analysis no stage
// computes (listing and window). Print level 1 or more lists each statement and the settings.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// NSTMT statements with lengths LENS, stored back to back in TEXT.
void SUBFAC(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT);

}  // namespace pellam
