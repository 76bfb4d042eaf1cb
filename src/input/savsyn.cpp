// savsyn.cpp: the SAVE section parser.
#include "input/savsyn.h"

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Index of the save file name of the group being read (groups 1..99; entry
// 100 is the score file name).
std::size_t group_slot() {
  return static_cast<std::size_t>(std::clamp<int32_t>(READIN_SAVED.GRPNO, 1, 99) - 1);
}

struct SaveScan {
  int32_t NERR = 0;
  bool later_group_settings = false;
  bool section_ended = false;  // the SE list ran into the next header
  std::vector<std::string> seen;  // the keywords met so far in the section
};

// The SE list: non-blank characters from P on, over further lines, up to a
// ";". SAVESEL keeps what fits; FSCORE counts what was kept.
void read_selection(int32_t P, int32_t n, SaveScan& S, int32_t& stop) {
  const int32_t section = CTLCOM.section_code;
  std::string sel;
  int32_t k = P;
  for (;;) {
    for (; k <= n; ++k) {
      const char c = line_char(k, n);
      if (c == ';') {
        stop = k;
        SAVESEL = sel;
        SAVOPT.FSCORE = static_cast<int32_t>(sel.size());
        return;
      }
      if (c != ' ' && sel.size() < SAVESEL.size()) sel.push_back(c);
    }
    READIN();
    if (CTLCOM.section_code != section || READIN_SAVED.at_end) {
      S.section_ended = true;
      SAVESEL = sel;
      SAVOPT.FSCORE = static_cast<int32_t>(sel.size());
      stop = 0;
      return;
    }
    n = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
    k = 1;
  }
}

// GETONE on a record of the section: false when the scanner refused the
// number (its message is out), and the statement has no other.
bool read_one(int32_t& P, int32_t N, int32_t& IVAL, double& FVAL, std::span<const char> STMT,
              int32_t& END, int32_t MODE) {
  const int32_t errors = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  GETONE(P, N, IVAL, FVAL, STMT, END, MODE, true);
  const bool read = RUNOPT.ERRCODE == 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
  return read;
}

// Scans one line; returns false when the section ended inside it.
bool scan_line(int32_t n, SaveScan& S) {
  int32_t p = 0;
  for (;;) {
    const int32_t q = p + 1;
    int32_t number = 0, e = 0;
    line_keyword(q, n, "FICOTYDELAVAMIFSPAIMSESA", number, e);
    if (e == 0) {
      // Text without "=" or ";" to the record's end: a keyword whose "="
      // is missing or behind a comment.
      if (!line_rest_empty(q, n)) SAVERR(1, S.NERR);
      return true;
    }
    if (line_char(e, n) == ';') {
      SAVERR(1, S.NERR);
      p = e;
    } else if (number == 0) {
      SAVERR(2, S.NERR);
      p = e;  // its value is passed over to the statement's end
      if (line_char(e, n) == '=')
        while (p < n && line_char(p, n) != ';') ++p;
    } else if (line_char(e, n) == ',') {
      // A comma ends the statement before the keyword's "=": the keyword
      // has no value, and the statement after the comma is read.
      LINEERR(bare_keyword_fault(line_text(q, e, n)), S.NERR);
      p = e;
    } else {
      if (READIN_SAVED.GRPNO > 1 && number != 1) S.later_group_settings = true;
      p = e + 1;
      const std::string keyword = line_text(q, e, n);
      if (!first_time(S.seen, std::string{line_char(q, n), line_char(q + 1, n)}))
        LINENOTE(given_again(keyword));
      const auto no_effect = [&] { LINENOTE(keyword + "= HAS NO EFFECT."); };
      switch (number) {
        case 1: {  // FI
          int32_t k = p;
          const bool quoted = line_char(k, n) == '\'';
          if (quoted) ++k;
          std::string name;
          // An unquoted name ends at ";" (or at the line's end).
          for (; k <= n && line_char(k, n) != (quoted ? '\'' : ';'); ++k)
            name.push_back(line_char(k, n));
          SAVEFN[group_slot()] = name;
          p = quoted ? std::min(k + 1, n) : std::min(k, n);
          break;
        }
        case 2:  // CO
          if (line_char(q + 2, n) == 'N' && line_char(q + 3, n) == 'V') {
            rt::write(UNIT_LISTING, "('<SAVSYN> CONVERT KEYWORD')");
            int32_t k = p;
            if (line_char(k, n) == '\'') ++k;
            std::string text;
            for (; k <= n && line_char(k, n) != '\''; ++k) text.push_back(line_char(k, n));
            CONVTEXT = text;
            p = std::min(k + 1, n);
            no_effect();
          } else {
            // A word outside the list would save something else than asked.
            const std::string w = line_word(p);
            if (w == "NO") SAVOPT.CONTENT = 0;
            if (w == "RA") SAVOPT.CONTENT = 1;
            if (w == "PA") SAVOPT.CONTENT = 2;
            if (w == "HE") SAVOPT.CONTENT = 3;
            if (w != "NO" && w != "RA" && w != "PA" && w != "HE")
              LINEERR(keyword + "= TAKES PARA, HESS, RAW OR NO.", S.NERR);
          }
          break;
        case 3: {  // TY
          const std::string w = line_word(p);
          if (w == "TE") SAVOPT.TYPE = 1;
          if (w == "DS") SAVOPT.TYPE = 2;
          if (w != "TE" && w != "DS") LINEERR(keyword + "= TAKES TEXT OR DSET.", S.NERR);
          break;
        }
        case 4:  // DE
          if (line_char(q + 2, n) == 'L') {
            const std::string w = line_word(p);
            if (w == "TA") SAVOPT.DELIMCODE = 2;
            if (w == "CO") SAVOPT.DELIMCODE = 1;
            no_effect();
          } else if (line_char(q + 2, n) == 'C') {
            const std::span<const char> stmt(STMBUF.statement_buffer.c.data(),
                                             static_cast<std::size_t>(n));
            int32_t ival = 1, end = 0;
            double fval = 0.0;
            if (!read_one(p, n, ival, fval, stmt, end, 10)) {
              // refused by the scanner, under this record
            } else if (ival >= 3 && ival <= 8) {
              SAVOPT.NDECIM = ival;
              no_effect();
            } else {
              SAVERR(3, S.NERR);
            }
          } else {
            SAVERR(2, S.NERR);
          }
          break;
        case 5:
          if (line_word(p) == "NO") SAVOPT.SAVELABELS = 0;
          no_effect();
          break;
        case 6: {  // VA
          const int32_t v = p;
          if (line_word(p) == "AL") {
            SAVOPT.NVPERLINE = 32767;
          } else {
            const std::span<const char> stmt(STMBUF.statement_buffer.c.data(),
                                             static_cast<std::size_t>(n));
            p = v;
            int32_t ival = 1, end = 0;
            double fval = 0.0;
            if (!read_one(p, n, ival, fval, stmt, end, 12)) break;
            SAVOPT.NVPERLINE = ival;
          }
          no_effect();
          break;
        }
        case 7: {  // MI
          int32_t k = p;
          if (line_char(k, n) == '\'') ++k;
          SAVEMISS = std::string(1, line_char(k, n));
          ++k;
          if (line_char(k, n) == '\'') ++k;
          p = std::min(k, n);  // on the ";" behind
          no_effect();
          break;
        }
        case 8: {  // FS
          const std::string w = line_word(p);
          SAVOPT.FSCORE = w == "RE" ? 2 : 1;
          if (w == "CO")
            rt::write(UNIT_LISTING,
                      "(/' *** NOTE *** PRINCIPAL COMPONENT FACTOR SCORES CANNOT BE SAVED.'/15X,'GLS SCORES WILL BE SAVED INSTEAD.')");
          break;
        }
        case 9:
          if (line_word(p) == "YE") SAVOPT.SAVEPA = -1;
          no_effect();
          break;
        case 10:
          if (line_word(p) == "NO") SAVOPT.SAVEIM = 0;
          no_effect();
          break;
        case 11:  // SE
          read_selection(p, n, S, p);
          if (S.section_ended) return false;
          n = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
          break;
        case 12:
          if (line_word(p) == "CO") SAVOPT.NVPERLINE = 1;
          no_effect();
          break;
        default:
          break;
      }
      p = line_statement_end(p, n);
    }
    if (line_rest_empty(p + 1, n)) return true;
  }
}

}  // namespace

void SAVSYN() {
  const int32_t section = CTLCOM.section_code;
  SaveScan S;
  if (READIN_SAVED.GRPNO < 2) {
    SAVOPT.CONTENT = 0;
    SAVOPT.TYPE = 2;
    SAVOPT.DELIMCODE = 0;
    SAVOPT.NDECIM = 5;
    SAVOPT.NVPERLINE = 0;
    SAVOPT.SAVELABELS = 1;
    SAVOPT.FSCORE = 0;
    SAVEMISS = "*";
    SAVOPT.SAVEPA = 0;
    SAVOPT.SAVEIM = -1;
  }
  for (;;) {
    READIN();
    if (CTLCOM.section_code != section || READIN_SAVED.at_end) break;
    const int32_t n = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
    if (line_rest_empty(1, n)) continue;
    if (!scan_line(n, S)) break;
  }

  // End of the section.
  const std::size_t g = group_slot();
  if (SAVEFN[g](1) == ' ' || SAVEFN[g](1) == '\0') {
    SAVOPT.CONTENT = 0;
    SAVOPT.FSCORE = 0;
    SAVERR(5, S.NERR);
  } else if (SAVOPT.CONTENT == 2 && SAVOPT.FSCORE > 0) {
    SAVOPT.CONTENT = 0;
    SAVOPT.FSCORE = 0;
    SAVERR(6, S.NERR);
  }
  if (S.later_group_settings)
    rt::write(UNIT_LISTING,
              "(' *** NOTE *** SAVE SPECIFICATIONS, OTHER THAN FILE NAME,'/' WHICH WERE GIVEN FOR GROUP',I3,' SUPERSEDE THOSE GIVEN FOR',' PREVIOUS GROUPS.')",
              {READIN_SAVED.GRPNO});

  // The first group's name, when relative, is taken from the model file's
  // folder (whatever folder the listing is in), as every name the model file
  // gives for an output; the score file name is derived from it.
  const std::string first =
      SAVEFN[0].is_empty() ? std::string() : model_output_name(SAVEFN[0].trimmed());
  if (!first.empty()) SAVEFN[0] = first;
  std::size_t stem = std::string::npos;
  const std::size_t last_sep = first.find_last_of("/\\");
  const std::size_t dot = first.find_last_of('.');
  if (dot != std::string::npos && (last_sep == std::string::npos || dot > last_sep)) stem = dot;
  SAVEFN[99] = (stem == std::string::npos ? std::string() : first.substr(0, stem)) + "_SCORE.ZUV";

  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<SAVSYN>CONVERT=',A)", {CONVTEXT.view()});
    rt::write(UNIT_LISTING, "('<SAVSYN>TYPE (TEXT,ZUV)=',I2)", {SAVOPT.TYPE});
    rt::write(UNIT_LISTING, "('<SAVSYN>CONTENT (NO,RAW,PARA,HESS)=',I2)", {SAVOPT.CONTENT});
  }
}

}  // namespace pellam
