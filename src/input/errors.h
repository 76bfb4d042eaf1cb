// errors.h: the model-file error reporters. Each turns an error number into
// the listing lines that explain a model-file error and sets RUNOPT.ERRCODE to
// 1 (it does not add to it); the parser that called it goes on to the end of
// its pass and the run sequencer stops the run after that pass.
//
//   GLBERR  the keyword and value scanners (codes 1 to 19; code 16, a whole
//           number beyond 2147483647 in size, code 17, a number cut by a
//           comma, and code 18, a value without a digit (E5, "."), name the
//           number as written, VALUE; code 19 is a value left empty)
//   SUBERR  the SPECIFICATION, MODEL, DIF and EQUATE parsers (codes 1 to
//           18), heading " *** ERROR IN name SECTION" with the caller's
//           section
//   SIMERR  the SIMULATION parser (codes 1 to 36), heading
//           " *** ERROR IN SIMULATION SECTION"
//   SAVERR, PRTERR, TECERR  the SAVE, PRINT and TECHNICAL line parsers
//
// GLBERR, SUBERR and SIMERR echo the statement first, "(10X,80A1)": ten blanks
// and up to 80 characters a line. SAVERR, PRTERR and TECERR echo nothing.
// NERR is the calling parser's own error count: SUBERR and SIMERR print their
// heading when it has just become 1. All but GLBERR add 1 to CTLCOM.PAGELN.
// All lines go to the listing.
//
// SUBERR and SIMERR name the record on which the statement begins, after its
// echo, when the statement store read it ("(10X,'(RECORD',I5,' OF THE MODEL
// FILE)')").
//
// A code outside a table: GLBERR, SUBERR and SAVERR write the message of
// code 1; SIMERR, PRTERR and TECERR write no message line (ERRCODE, the count
// and PAGELN still change).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pellam {

// COUNT characters of STMT are echoed (COUNT is clipped to STMT's size).
// GLBERR names the record of a stored statement after the echo, as SUBERR
// does: RECORD, or when it is not above 0 the record of the statement STMT
// begins, else that of the statement in hand (STATEMENT_IN_HAND: a token
// copied from it); none for a record of a line-read section, under which
// the message stands.
void GLBERR(int32_t CODE, int32_t IDUM, std::span<const char> STMT, int32_t COUNT,
            std::string_view VALUE = {}, int32_t RECORD = -1);
void SUBERR(int32_t CODE, int32_t& NERR, std::span<const char> STMT, int32_t COUNT,
            std::string_view SECTION = "SPECIFICATION");
void SIMERR(int32_t CODE, int32_t& NERR, std::span<const char> STMT, int32_t COUNT);
// SAVERR code 5 names the group being read (the reader's GRPNO).
void SAVERR(int32_t CODE, int32_t& NERR);
void PRTERR(int32_t CODE, int32_t& NERR);
void TECERR(int32_t CODE, int32_t& NERR);

// A statement of a stored section (SECTION: its name, such as "MODEL") that
// the parser refuses (STMERR: ERRCODE + 1) or that has no effect (STMNOTE).
// The listing gets the heading line with the record on which the statement
// begins (when the statement store read it) and the statement, then each
// line of WHY ("\n" between lines) after 15 blanks.
void STMERR(std::string_view SECTION, std::span<const char> STMT, std::string_view WHY);
void STMNOTE(std::string_view SECTION, std::span<const char> STMT, std::string_view WHY);
// The heading line of STMERR alone, uncounted, for a parser whose own message
// lines follow it.
void STMHEAD(std::string_view SECTION, std::span<const char> STMT);
// STMERR for a statement known by its text and RECORD (0 unknown) after the
// statement store is gone.
void STMERR_AT(std::string_view SECTION, int32_t RECORD, std::string_view STMT,
               std::string_view WHY);

// TEXT cut at blanks into lines of at most 65 characters, joined by "\n",
// for the WHY of STMERR and STMNOTE (15 blanks before each: 80 columns).
std::string wrap_why(std::string_view TEXT);

// The refusal of statement STMT of SECTION whose KEYWORD (as written, the
// statement up to its "=") is no keyword of the section: STMERR naming it,
// the one of the section's keyword NAMES closest to it, if any is near (an
// edit, a letter added, left out or changed or two letters swapped, per four
// letters of KEYWORD, two at most), and all NAMES.
void not_a_keyword(std::string_view SECTION, std::span<const char> STMT,
                   std::string_view KEYWORD, std::span<const std::string_view> NAMES);

// A statement of a line-read section (TECHNICAL, PRINT, SAVE): a counted
// error (LINEERR, NERR + 1) or a note (LINENOTE) under the record, "ERROR:"
// or "NOTE:" and TEXT after 10 blanks (LINEERR: the lines of a TEXT of
// several, "\n" between them, each after the first under the one before).
void LINEERR(std::string_view TEXT, int32_t& NERR);
void LINENOTE(std::string_view TEXT);

// A keyword of one value given again in its section: the run takes the
// last value, and says so. SEEN holds the keywords met so far in the
// section, each by KEY, the letters by which the section knows it; true
// (and KEY added) the first time, false when KEY is in SEEN already.
bool first_time(std::vector<std::string>& SEEN, std::string_view KEY);
// The note's reason, naming the keyword as written (lines of at most 65
// characters): "ITER IS GIVEN AGAIN: ITS LAST VALUE COUNTS."
std::string given_again(std::string_view KEYWORD);

// The rule every seed of the model file keeps (SIMULATION SEED=, MODEL SE=
// and NP=, PRINT NP=): the program's generator works modulo 2147483647, so
// a seed is a whole number from 1 to 2147483646 (2147483647 would make
// every draw the same). Empty when SEED keeps it, else the reason, naming
// the seed.
inline constexpr int64_t kLargestSeed = 2147483646;
std::string seed_fault(int64_t SEED);

}  // namespace pellam
