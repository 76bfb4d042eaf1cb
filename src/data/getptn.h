// getptn.h: the response-pattern table and the pattern scratch file.
//
// GETPTN (one group) and GETPTM (several groups) collapse the coded cases of
// the data matrix into the table of distinct response patterns with their
// frequencies and write it to the pattern scratch file on unit 15, where
// READIY (readiy.h) reads it back for every analysis.
//
// Data matrix: INTEGER, column by column, leading dimension NNN (cases):
// columns 1..IVB the item responses (2-category items 0/1, others 1..K),
// column IVB+1 the case frequency (afterwards the case-to-pattern map),
// column IVB+2 the group code. Element (i, k) at [(k-1)*NNN + i-1].
// Continuous-value matrix: REAL*8, leading dimension NNN, column m the
// continuous variable JNDX(m).
//
// Pattern key: per case IVB bytes, byte k = 48 + response k for responses 0
// to 207 and a blank for a missing response (998 and above). Keys compare as
// unsigned byte strings, item 1 most significant, so a missing response sorts
// before 0 and ":" (10) after "9". Any other response (negative, or 208 to
// 997) cannot be held by a key and is refused: the listing gets
//   "(/,2X,'RESPONSE',I8,' OF ITEM',I5,' IN CASE',I8,' CANNOT BE CODED')"
// and the table is not built. The same check holds for the rows written
// without keys (frequency variable, continuous variables).
//
// Pattern scratch file, unit 15, unformatted sequential, one WRITE per
// record, 4-byte integers and 8-byte reals:
//   header           JITEMC(1..IVB)
//   pattern records  NPAT records of IVB responses (999 = missing) and the
//                    frequency
//   real records     only with continuous variables: NPAT records of the
//                    NCONT continuous values of the pattern's case
// Opened (anonymous scratch) in replication 1 only; every build rewinds the
// unit and rewrites the file from its start, so it holds the current
// replication's table.
//
// Order of the table: patterns in ascending key order; with several groups
// all patterns of group 1, then group 2, ... (NPATG(g) patterns each). With
// a frequency variable or continuous variables every data row is its own
// pattern (no merging), in case order within each group.
//
// Case-to-pattern map: afterwards column IVB+1 of row n holds the number of
// case n's pattern, its row in the whole table (with several groups the
// number counts over all groups, so it indexes per-pattern tables such as
// the person scores directly). A case whose group code matches no GCODE
// entry belongs to no pattern and gets 0.
//
// Failures (each leaves NPAT = 0, raises RUNOPT.ERRCODE by 1 and keeps the
// frequency column; the caller ends the run when ERRCODE has risen):
//   no cases:        "(/,/,2X,'NO CASES FOR THE RESPONSE PATTERN TABLE')"
//   bad response:    the line above
//   open failure:    "(/,/,/,2X,'SCRATCH FILE OPEN ERROR')"
//   unit 15 not open in a later replication: the same line.
// An empty group (a GCODE entry without cases) gets 0 cases and 0 patterns.
//
// Records read: DATDES.IVB; ITEM_CATEGORY_TABLE.JITEMC; RUNOPT.JFREQ;
// TECOPT.NCONT; SIMOPT.REPNO; GRPCOM.NGRP, GCODE; CTLCOM.print_level.
// Written: GRPCOM.NCASEG, NPATG (all 300 entries cleared first),
// RUNOPT.ERRCODE on failure.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

// GETPTN: the single-group table.
//   INDX   item variable numbers (listed at diagnosis level 1)
//   data   the data matrix, NNN x (IVB+2); column IVB+1 becomes the map
//   cont   continuous-value matrix, NNN x NCONT (read when NCONT >= 1)
//   JNDX   continuous variable numbers (listed at diagnosis level 1)
//   IY     room for the pattern table, NNN x (IVB+1) words (its size is
//          checked; the builders write the table to the pattern file only,
//          the merge straight from its sorted keys, and leave IY to READIY)
//   freq   frequency vector, NNN words
//   NNN    number of cases; IVB number of items
//   NPAT   out: number of patterns (0 after a failure)
//   covl   covariate variable list, not used (covariate runs go to MLDATA)
void GETPTN(std::span<const int32_t> INDX, std::span<int32_t> data, std::span<const double> cont,
            std::span<const int32_t> JNDX, std::span<int32_t> IY, std::span<int32_t> freq,
            int32_t NNN, int32_t IVB, int32_t& NPAT, std::span<const int32_t> covl);

// GETPTM: the multi-group table, group by group in GCODE order; the same
// arguments without JNDX. With continuous variables it writes the real
// records too (every case its own pattern, in group order), so READIY
// always finds what it reads.
void GETPTM(std::span<const int32_t> INDX, std::span<int32_t> data, std::span<const double> cont,
            std::span<int32_t> IY, std::span<int32_t> freq, int32_t NNN, int32_t IVB,
            int32_t& NPAT, std::span<const int32_t> covl);

// Where the pattern scratch file is opened: empty (the default) opens an
// anonymous scratch file; a name opens that file as a scratch file, deleted
// when the unit closes.
struct PatternScratch {
  std::string name;
};
inline PatternScratch PATTERN_SCRATCH;

// Opens (replication 1) or rewinds (later replications) unit 15 for a new
// table. Returns true when the unit is ready; otherwise writes the open
// error line, raises ERRCODE and returns false.
bool start_pattern_file();

// Restores PATTERN_SCRATCH.
void reset_getptn_saved();

// Shared by the writers and readers of the pattern files.
// The key byte of response R: 48 + R for 0..207, a blank for 998 and above.
// pattern_response_ok(R) tells whether a key can hold R.
inline bool pattern_response_ok(int32_t R) { return (R >= 0 && R <= 207) || R >= 998; }
inline unsigned char pattern_key_byte(int32_t R) {
  return R >= 998 ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(48 + R);
}
// The response of item J that the pattern table holds for the coded data
// value X: X itself when it is one of the item's categories as the reader of
// the table shifts them (0..K-1 for K = JITEMC(J) outside 3..10, 1..K for K
// in 3..10, which READIY lowers by 1) or a missing code (998 and above);
// 999 (missing) for anything else, such as the special response codes
// (OMITCODES) that the category coding leaves in the data matrix. The
// likelihood, its derivatives and the scorers thus never meet a response
// outside the item's categories; the data matrix keeps the codes.
int32_t pattern_code(int32_t J, int32_t X);
// The response that key byte B gives back: B - 48, or 999 below 48.
inline int32_t pattern_key_response(unsigned char B) { return B >= 48 ? int32_t(B) - 48 : 999; }
// One unformatted record of 4-byte integers, or of 8-byte reals, on UNIT.
void write_int_record(int UNIT, std::span<const int32_t> values);
void write_real_record(int UNIT, std::span<const double> values);
// The first response in columns 1..IVB of the NNN-row data matrix that no key
// can hold: writes the refusal line, raises ERRCODE and returns false.
bool check_pattern_responses(std::span<const int32_t> data, int32_t NNN, int32_t IVB);

}  // namespace pellam
