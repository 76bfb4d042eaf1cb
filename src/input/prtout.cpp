// prtout.cpp: the PRINT section parser.
#include "input/prtout.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/hitech.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "input/statement_value.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A YES/NO word at P: 1 for YE, 0 for NO; any other word leaves FIELD and is
// an error naming KEYWORD.
void yes_no(int32_t& P, int32_t& FIELD, const std::string& KEYWORD, int32_t& NERR) {
  // The word is compared by two letters, so YES arrives as YE; MAYBE matches neither test and
  // FIELD keeps the value it had.
  const std::string word = line_word(P);
  if (word == "YE") FIELD = 1;
  if (word == "NO") FIELD = 0;
  if (word != "YE" && word != "NO") LINEERR(KEYWORD + "= TAKES YES OR NO.", NERR);
}

// Walks the statements of one compressed record of n columns. Columns count from 1 and p is the
// last one used up, so each pass starts at q = p + 1. A faulty statement is reported and the walk
// goes on behind it; SEEN outlives the record, so repeats are found across the whole section.
void scan_line(int32_t n, int32_t& NERR, std::vector<std::string>& SEEN) {
  const std::span<const char> stmt(STMBUF.statement_buffer.c.data(), static_cast<std::size_t>(n));
  int32_t p = 0;
  for (;;) {
    const int32_t q = p + 1;
    int32_t number = 0, e = 0;
    // number is the keyword's place in PRINT_KEYWORDS and e the column of the "=", ";" or "," that
    // ends it, 0 when there is none. CL=YES; gives number 3 and e 3.
    line_keyword(q, n, PRINT_KEYWORDS, number, e);
    const bool no_value = print_keyword_takes_no_value(number);
    if (e == 0) {
      // Text without "=" or ";" to the record's end: EI, which takes no
      // value, or a keyword whose "=" is missing or behind a comment.
      if (no_value)
        RUNOPT.KEEPKHF = -1;
      else if (!line_rest_empty(q, n))
        PRTERR(1, NERR);
      return;
    }
    // This test stands before the one for unknown keywords, so ZZ; is reported as lacking its "="
    // (1) and only ZZ=1; as unknown (2).
    if (line_char(e, n) == ';' && !no_value) {
      PRTERR(1, NERR);
      p = e;
    } else if (number == 0) {
      PRTERR(2, NERR);
      p = e;  // its value is passed over to the statement's end
      // The skip stops at ";" and not at a comma: in ZZ=1,CL=YES; p runs from 3 to 12 and CL is
      // not read. After ZZ, without "=", p stays on the comma and the next keyword is read.
      if (line_char(e, n) == '=')
        while (p < n && line_char(p, n) != ';') ++p;
    } else if (line_char(e, n) == ',' && !no_value) {
      // A comma ends the statement before the keyword's "=": the keyword
      // has no value, and the statement after the comma is read.
      LINEERR(bare_keyword_fault(line_text(q, e, n)), NERR);
      p = e;
    } else {
      p = e + 1;  // the value
      const std::string keyword = line_text(q, e, n);
      const auto no_effect = [&] { LINENOTE(keyword + "= HAS NO EFFECT."); };
      // The key is the first two letters, so CL and CLASSICAL count as the same keyword, and RO
      // and ROL share one entry.
      if (!no_value && !first_time(SEEN, std::string{line_char(q, n), line_char(q + 1, n)}))
        LINENOTE(given_again(keyword));
      int32_t ival = 1;
      double fval = 0.0;
      int32_t end = 0;
      switch (number) {
        case 1: {  // DE, the grid's half-width, by the rule of every real number
          const StatementValue v = read_number_value(stmt, p, ',', ',', ';', 0, true);
          if (v.reported) break;
          const std::string fault =
              keyword_value_fault("THE RANGE OF " + keyword, keyword + "=" + v.written, v,
                                  {0.0, false, MAX_GRID_RANGE, true, false});
          // The grid check is asked only when the range check found nothing, so one DE value draws
          // one message at most. A refused value leaves THRANGE as it was.
          const std::string small =
              fault.empty() ? grid_range_fault(keyword + "=" + v.written, v.value) : fault;
          if (small.empty())
            RUNOPT.THRANGE = v.value;
          else
            LINEERR(small, NERR);
          break;
        }
        case 2: {  // NP
          if (!GETONE_READ(p, n, ival, fval, stmt, end, 12, true)) break;
          if (const std::string fault = seed_fault(ival); !fault.empty()) LINEERR(fault, NERR);
          RUNOPT.MCSEED = ival;
          break;
        }
        case 3:
          yes_no(p, RUNOPT.STATCO, keyword, NERR);
          break;
        case 4:
          yes_no(p, RUNOPT.STATFA, keyword, NERR);
          break;
        case 5:
          yes_no(p, RUNOPT.STATQU, keyword, NERR);
          break;
        case 6:  // RO
          // The third letter tells ROL from RO. ROL sets ROLFLAG alone and leaves IRTEST and
          // PRTNAM untouched; a word other than YES or NO changes nothing.
          if (line_char(q + 2, n) == 'L') {
            const std::string w = line_word(p);
            if (w == "YE") ROLFLAG = -1;
            if (w == "NO") ROLFLAG = -2;
          } else if (RUNOPT.IRTEST != 0) {
            rt::write(UNIT_LISTING, "(' *** NOTE *** THE RETEST OPTION IS ALREADY ACTIVE.')");
          } else {
            RUNOPT.IRTEST = 1;
            std::string name;
            int32_t k = p + 1;  // the opening apostrophe is skipped
            for (; k <= n && line_char(k, n) != '\''; ++k) name.push_back(line_char(k, n));
            PRTNAM = name;
            // p moves behind the closing apostrophe, so a ";" or comma inside the name cannot end
            // the statement. In RO='A.R'; the apostrophe is column 8 and p becomes 9; without a
            // closing one p is n.
            p = std::min(k + 1, n);
          }
          break;
        case 7:  // LE
          if (GETONE_READ(p, n, ival, fval, stmt, end, 11, true)) CTLCOM.print_level = ival;
          break;
        case 8: {
          const std::string w = line_word(p);
          if (w == "YE") IRWLD = 1;
          if (w == "NO") IRWLD = 0;
          no_effect();
          break;
        }
        case 9:
          // Any word but YES gives 2, so 0 is left to mean that the keyword was not written.
          JWDIFF = line_word(p) == "YE" ? 1 : 2;
          no_effect();
          break;
        case 10:
          if (line_word(p) == "AL") TECOPT.FIFLAG = 1;
          no_effect();
          break;
        case 11: {
          const std::string w = line_word(p);
          if (w == "NP")
            CTLCOM.TACODE = 2;
          else if (w == "MA")
            CTLCOM.TACODE = 1;
          else if (w[0] == 'E')
            CTLCOM.TACODE = 0;
          no_effect();
          break;
        }
        case 12:
          if (line_word(p) == "BG") FMFLAG = 1;
          no_effect();
          break;
        case 13: {
          const std::string w = line_word(p);
          if (w == "YE") KOFLAG = 1;
          if (w == "NO") KOFLAG = 0;
          no_effect();
          break;
        }
        case 14: {  // EI takes no value; EI=YES is EI, EI=NO as if not written
          NoValueSwitch given = NoValueSwitch::yes;
          std::string written;
          // Back to the delimiter, as EI may have no value: in EI;CL=YES; column e + 1 = 4 already
          // belongs to CL, which would be passed over.
          p = e;
          if (line_char(e, n) == '=') given = no_value_switch(e, n, p, written);
          if (given == NoValueSwitch::yes) RUNOPT.KEEPKHF = -1;
          if (given == NoValueSwitch::other) LINEERR(no_value_fault(keyword, written), NERR);
          break;
        }
        default:
          break;
      }
      p = line_statement_end(p, n);
    }
    // Ends the record here, so that an empty rest is not taken for a keyword without "=".
    if (line_rest_empty(p + 1, n)) return;
  }
}

}  // namespace

// Expects the PRINT header to have been read, since its section code is what the loop compares
// with. Records are read until the code changes or the file ends, which leaves the next header for
// the caller.
void PRTOUT() {
  const int32_t section = CTLCOM.section_code;
  int32_t NERR = 0;
  // Each PRINT section of the first group starts from these values again; later groups keep what
  // was set. THRANGE, MCSEED, ROLFLAG, IRTEST and the print level are not reset.
  if (READIN_SAVED.GRPNO < 2) {
    TECOPT.FIFLAG = 0;
    CTLCOM.JEFFCT = 0;
    CTLCOM.JPARA = 0;
    CTLCOM.JPROUT = 0;
    RUNOPT.STATCO = 0;
    RUNOPT.STATFA = 0;
    RUNOPT.STATQU = 0;
    CTLCOM.JPRCOV = 0;
    CTLCOM.JPRCOR = 0;
    IRLM = 0;
    IRWLD = 0;
    JWDIFF = 0;
    FMFLAG = 0;
    KOFLAG = 0;
    CTLCOM.TACODE = 0;
    RUNOPT.KEEPKHF = 0;
    CTLCOM.JDIGIT = 3;
    // Once a retest file is active its name must survive another PRINT section.
    if (RUNOPT.IRTEST == 0) PRTNAM.set_blank();
  }
  std::vector<std::string> seen;
  for (;;) {
    READIN();
    if (CTLCOM.section_code != section || READIN_SAVED.at_end) break;
    // The statement buffer holds 80 characters, so no scan may go beyond that.
    const int32_t n = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
    if (line_rest_empty(1, n)) continue;
    scan_line(n, NERR, seen);
  }
  // Tested after the records are read, so an LE=2 or LE=9 of this very section already takes
  // effect.
  if (CTLCOM.print_level == 2 || CTLCOM.print_level == 9)
    rt::write(UNIT_LISTING,
              "(' JPARA=',I2,' JPROUT=',I2,' JPRCOV=',I2,' JPRCOR=',I2/' JDIGIT=',I2,' JEFFCT=',I2,' IRTEST=',I2,' IRLM=',I2/' IRWLD=',I2,' JWDIFF=',I2)",
              {CTLCOM.JPARA, CTLCOM.JPROUT, CTLCOM.JPRCOV, CTLCOM.JPRCOR, CTLCOM.JDIGIT,
               CTLCOM.JEFFCT, RUNOPT.IRTEST, IRLM, IRWLD, JWDIFF});
}

}  // namespace pellam
