// subfac.h: the FACTOR section parser, run in the second pass on the
// section's stored statements. It fills FACINF (EIGEN, LOADING, METHOD,
// FACTORS, ROTATION, TARGET, JMTYPE), every word given its start value at
// each call, so the last FACTOR section parsed decides them.
//
// Keywords by their first two letters ("ROFAEIMAMETALO", then the accepted
// method words "LJPCMLLSEF"):
//   RO  rotation word VA QU EQ OR DQ DO OS BC GE BO BF LO OB PP -> 1..14,
//       another word SUBERR code 5 (ROTATION unchanged)
//   FA  positive integer: FACTORS       EI  number: EIGEN
//   MA  CO 1, FI 2, PA 3: JMTYPE (else code 3)
//   ME  LJ 1, PC 2, ML 3, LS 4, EF 5: METHOD (else code 3)
//   TA  NO 0, T0 1, T3 2: TARGET (another word: unchanged, no message)
//   LO  number: LOADING
//   LJ PC ML EF: accepted; LS: the value XX starts the HTML listing
// Errors go through SUBERR: 1 no "=", 2 unknown keyword, 3 or 5 value word.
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

struct SubfacSaved {
  int32_t NERR = 0;  // errors reported by SUBFAC in this run
};
inline SubfacSaved SUBFAC_SAVED;
void reset_subfac_saved();

// NSTMT statements with lengths LENS, stored back to back in TEXT.
void SUBFAC(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT);

}  // namespace pellam
