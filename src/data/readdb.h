// readdb.h: the first pass over the cases, and the case-row reader that both
// passes share.
//
// The cases come from the data unit (DATDES.DATUNIT): formatted text read
// with the data format text DATFMT when CTLCOM.DATAFH is 2, otherwise the
// case scratch file that the ZUV data reader left there (one unformatted
// record of NVAR reals per case). BINARY keying (CTLCOM.BINFLAG)
// reads whichever of the two the data are.
//
// READDB marks every case that the analysis cannot use and counts them:
//   - a missing value (>= MISSVAL) in an item, a continuous variable or (in
//     a multilevel run) a multilevel covariate, or an item value with no
//     integer form (NaN, magnitude 2^31 or more); with MISTYP 6 such cases
//     are kept;
//   - a missing or non-integer frequency (JFREQ) or group (GINDEX) value,
//     whatever the missing-data type.
// A frequency weight is a whole number from 0 to FREQUENCY_WEIGHT_LIMIT; one
// that is negative, not finite (NaN, an infinity), not whole or above the
// limit is a data error: a listing error naming the case and saying which
// (the first ten; then one line that further cases are not listed), the
// case marked, ERRCODE raised by 1. A weight of MISSVAL or more is missing.
// Weights of 0 are taken (the row counts nothing), but when every case kept
// weighs 0 the run has no cases, and when the weights of the cases kept add
// up to more than the limit their counts would not fit: either is a listing
// error and raises ERRCODE by 1.
// The run sequencer ends the run after READDB when ERRCODE rose.
// A text file that holds fewer cases than DATDES.NNN says: a warning, and
// NNN becomes the number of cases read. A text field that cannot be read
// with the format: a note naming the case and the record; that field and the
// case's fields after it are missing (nothing of the previous case stays).
//
// Arguments (all 1-based lists as the run sequencer lays them out):
//   INDX     item variable numbers, IVB of them, then JFREQ when > 0
//   JNDX     continuous variable numbers, NCONT of them
//   flags    out, one per case: 0 kept, the case's number when marked
//   keys     out, NVAR words: the key list (0 for every variable in a BINARY
//            run, until READDA has keyed the items)
//   row      work, NVAR reals
//   missing  out, the number of marked cases
// Listing: the BINARY line in a keyed run; debug lines from print level 1.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {

// The largest frequency weight, and the largest total of the weights: every
// count of cases the run keeps and lists (sample sizes in I9, group sizes in
// I8, pattern frequencies, 32-bit totals) holds it.
inline constexpr int32_t FREQUENCY_WEIGHT_LIMIT = 99999999;

void READDB(std::span<const int32_t> INDX, std::span<const int32_t> JNDX,
            std::span<int32_t> flags, std::span<int32_t> keys, std::span<double> row,
            int32_t& missing);

// One case row after another from the data unit, as both passes read them.
class CaseRows {
 public:
  // Rewinds the data unit and prepares the reading by CTLCOM.DATAFH. NOTES:
  // a case with a field that cannot be read is named on the listing (the
  // first pass over the cases); a later pass over the same cases names
  // none again.
  explicit CaseRows(bool notes = true);
  // Reads case number CASE_NUMBER (1-based, for the notes) into ROW (NVAR
  // values). Returns false at the end of the data, also when it comes inside
  // a case. Text data are read with DATFMT (free format when it is blank);
  // a case takes the records that the format needs for NVAR values.
  // A record longer than the readers take ends the data with a counted
  // error.
  bool next(int32_t case_number, std::span<double> row);

 private:
  void too_long();
  bool too_long_ = false;
  bool text_ = false;            // formatted text data
  int32_t per_case_ = 0;         // records one case takes (text data); 0 unknown
  int64_t record_ = 0;           // records read so far (text data)
  bool listed_ = true;           // unreadable cases are named on the listing
  int32_t notes_ = 0;            // unreadable cases so far
  std::string fmt_;              // the data format text, trimmed; empty: free format
  std::optional<rt::PreparedRead> prepared_;  // FMT's read of NVAR reals
  std::string line_;             // one record, when the unit cannot show it in place
  std::string text_buf_;         // the records of one case
  std::vector<std::byte> bytes_; // one record of the case file
};

// Sets every word of W to 0, writing only the blocks that hold something
// else: words of the work array that nothing has written yet read as 0
// without being given memory, and stay so (the case flags of a large file
// are mostly 0, and most are never written).
void clear_words(std::span<int32_t> W);

// The integer form of a data value: truncated toward zero, or MISCODE when
// it is missing (>= MISSVAL), NaN, or out of the 32-bit range. (In line:
// both passes call it for every value; a loop that stores integers passes
// the two words in, held where no store can change them.)
inline int32_t case_integer(double v, double MISSVAL, int32_t MISCODE) {
  if (!(v < MISSVAL)) return MISCODE;  // missing, or NaN
  // trunc(v) is a 32-bit integer exactly when -2^31 - 1 < v < 2^31, and the
  // conversion truncates toward zero.
  if (!(v > -2147483649.0 && v < 2147483648.0)) return MISCODE;
  return int32_t(v);
}
inline int32_t case_integer(double v) { return case_integer(v, TECOPT.MISSVAL, TECOPT.MISCODE); }

}  // namespace pellam
