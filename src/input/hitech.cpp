// hitech.cpp: the TECHNICAL section parser and the quadrature grid.
#include "input/hitech.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/counts.h"
#include "input/errors.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "input/statement_value.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The statement buffer as the line parsers see it: positions 1..n, blanks
// outside.
struct Line {
  int32_t n = 0;
  char operator()(int32_t k) const { return line_char(k, n); }
  std::span<const char> span() const {
    return std::span<const char>(STMBUF.statement_buffer.c.data(), static_cast<std::size_t>(n));
  }
};

// Reads one number of the line from POS with GETVAL; the value ends at the
// first "," or ";" unless other stops are given (with those two, the value
// is one number, which a comma may not cut: GETONE). False when a scanner
// refused it (its one message is out).
bool read_number(const Line& L, int32_t& POS, int32_t MODE, int32_t& IVAL, double& FVAL,
                 char STOP1 = ',', char STOP2 = ',', char TERM = ';') {
  int32_t end = 0;
  IVAL = 1;  // echo from the line's first character
  FVAL = 0.0;
  if (STOP1 == ',' && STOP2 == ',' && TERM == ';')
    return GETONE_READ(POS, L.n, IVAL, FVAL, L.span(), end, MODE, true);  // no comma in it
  const int32_t errors = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  GETVAL(POS, L.n, IVAL, FVAL, L.span(), end, STOP1, STOP2, TERM, MODE);
  const bool read = RUNOPT.ERRCODE == 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
  return read;
}

// The real number of keyword WHAT from POS of the line, read by the rule
// of every real number of the model file and held in RANGE. HEAD names it
// as written. True with VALUE set when it is sound; otherwise the line has
// its error (GETVAL's, or the range's counted in NERR).
bool read_real(const Line& L, int32_t& POS, int32_t MODE, std::string_view WHAT,
               const std::string& HEAD_FROM, const ValueRange& RANGE, double& VALUE, int32_t& NERR,
               char STOP1 = ',', char STOP2 = ',', char TERM = ';');

bool read_real(const Line& L, int32_t& POS, int32_t MODE, std::string_view WHAT,
               const std::string& HEAD_FROM, const ValueRange& RANGE, double& VALUE, int32_t& NERR,
               char STOP1, char STOP2, char TERM) {
  const StatementValue v = read_number_value(L.span(), POS, STOP1, STOP2, TERM, MODE, true);
  if (v.reported) return false;  // GETVAL has said why
  const std::string fault = keyword_value_fault(WHAT, HEAD_FROM + v.written, v, RANGE);
  if (!fault.empty()) {
    LINEERR(fault, NERR);
    // The rest of the value is passed over to its end.
    while (POS <= L.n && L(POS) != STOP1 && L(POS) != STOP2 && L(POS) != TERM) ++POS;
    return false;
  }
  // A value kept in single precision is the single it rounds to (once, from
  // the number as written).
  VALUE = RANGE.single ? double(v.single) : v.value;
  return true;
}

// Copies the characters FROM .. up to the next ";" (or the end of the line),
// apostrophes dropped, into TEXT; returns their number and leaves P on the
// ";" (or on the line's last character).
int32_t copy_text(const Line& L, int32_t FROM, Text<256>& TEXT, int32_t& P) {
  std::string s;
  int32_t k = FROM;
  for (; k <= L.n && L(k) != ';'; ++k)
    if (L(k) != '\'') s.push_back(L(k));
  P = std::min(k, L.n);
  TEXT = s;
  return static_cast<int32_t>(s.size());
}

// The two-character word of a line keyword's value and the list keywords.
enum class ListKind { adaptive, newton, yes_no_first };

// Reads a list of words from V up to its ";". FIELD takes Y 1 / N 0 for the
// adaptive and yes/no lists; NEWTON takes the digit before each word's end.
// Returns the stop position, or L.n when the list ran to the line's end or
// the word scanner reported an error (the rest of the line is skipped).
// TAKEN (out): a word set FIELD, or the scanner reported an error.
int32_t read_list(const Line& L, int32_t V, ListKind kind, int32_t& FIELD, bool& TAKEN) {
  int32_t pos = V;
  std::string word = "  ";
  TAKEN = false;
  for (;;) {
    if (pos >= L.n) return L.n;
    int32_t end = 0;
    const int32_t from = pos;
    GETKEY(word, pos, 0, end);
    const bool ended = L(pos) == ',' || L(pos) == ';';
    const bool error = word.find('=') != std::string::npos ||
                       (!ended && pos == L.n && [&] {
                         for (int32_t k = from; k <= L.n; ++k)
                           if (L(k) == '=') return true;
                         return false;
                       }());
    if (!error) {
      if (kind == ListKind::newton) {
        if (ended) {
          const char d = L(pos - 1);
          if (d >= '1' && d <= '9') {
            FIELD = d - '0';
            TAKEN = true;
          }
        }
      } else if (word[0] == 'Y') {
        FIELD = 1;
        TAKEN = true;
      } else if (word[0] == 'N') {
        FIELD = 0;
        TAKEN = true;
      }
    } else {
      TAKEN = true;
    }
    if (end == 1) return pos;
    if (error || !ended) return L.n;
    // The adaptive list reads its next word after the comma, the others
    // from the comma itself.
    if (kind == ListKind::adaptive) pos += 1;
  }
}

// The Q keyword: "(range,points)". Returns the stop position.
int32_t read_quadrature(const Line& L, int32_t V, std::string_view KEYWORD, int32_t& NERR) {
  if (L(V) != '(') return V;
  int32_t pos = V + 1;
  int32_t ival = 0;
  double fval = 0.0;
  double range = 0.0;
  const std::string keyword(KEYWORD);
  const int32_t range_from = pos;
  if (read_real(L, pos, 2, "THE RANGE OF " + keyword, keyword + "=(",
                {0.0, false, MAX_GRID_RANGE, true, false}, range, NERR, ',', ')', ';')) {
    const std::string fault = grid_range_fault(keyword + "=(" + line_text(range_from, pos, L.n), range);
    if (fault.empty())
      RUNOPT.THRANGE = range;
    else
      LINEERR(fault, NERR);
  }
  int32_t comma = 0;
  for (int32_t k = V + 1; k <= L.n; ++k) {
    if (L(k) == ',') {
      comma = k;
      break;
    }
  }
  if (comma == 0) {
    rt::write(UNIT_LISTING, "(' QUADRATURE SYNTAX ERROR')");
    rt::stop(1, " QUADRATURE SYNTAX ERROR");
  }
  pos = comma + 1;
  if (!read_number(L, pos, 12, ival, fval, ',', ')', ';')) {
    // Refused by the scanner: the rest of the value is passed over.
    while (pos < L.n && L(pos) != ';') ++pos;
    return pos;
  }
  if (L(pos) != ')') {
    // The points end at the ")": a value without it (Q=(4,15;) or with more
    // (Q=(4,1,5)) is no grid the statement says.
    LINEERR(keyword + "= TAKES (RANGE,POINTS), SUCH AS (4,15).", NERR);
    while (pos < L.n && L(pos) != ';') ++pos;
    return pos;
  }
  // The grid has room for 150 points and needs two for its spacing.
  if (ival > 150) {
    TECERR(4, NERR);
    rt::write(UNIT_LISTING,
              "(10X,'ERROR: NUMBER OF QUADRATURE POINTS',' MAY NOT EXCEED 150')");
  } else if (ival == 1) {
    TECERR(5, NERR);
    rt::write(UNIT_LISTING,
              "(10X,'ERROR: NUMBER OF QUADRATURE POINTS',' MUST BE AT LEAST 2')");
  } else {
    RUNOPT.NQUAD = ival;
  }
  return pos;
}

// Scans the keywords of one line; SEEN holds the keywords of the section
// met so far.
void scan_line(const Line& L, int32_t& NERR, std::vector<std::string>& SEEN) {
  int32_t s = 1;
  // The QUADRATURE statement's first and last positions (its ")"), where
  // the next keyword is looked for right after it, on its ";".
  int32_t quad_from = 0, quad_to = 0;
  const auto text = [&](int32_t from, int32_t to) {
    std::string t;
    for (int32_t k = from; k <= std::min(to, L.n); ++k) t.push_back(L(k));
    return t;
  };
  for (;;) {
    const char c1 = L(s);
    const char c2 = L(s + 1);
    int32_t e = 0;
    int32_t p = 0;
    // A comma ends a statement too: a keyword it follows has no value.
    for (int32_t k = s; k <= L.n; ++k) {
      if (L(k) == '=' || L(k) == ';' || (L(k) == ',' && k > s)) {
        e = k;
        break;
      }
    }
    if (e == 0) {
      // Text without "=" or ";" to the record's end: a keyword whose "="
      // is missing (ITER 5) or behind a comment (ITER ! =5;).
      if (!line_rest_empty(s, L.n)) TECERR(1, NERR);
      return;
    }
    if (L(e) == ';' && quad_to != 0 && s == quad_to + 1) {
      // A statement after QUADRATURE on its record: the quadrature value
      // ends at its ")", so the record's next keyword would be the ";".
      int32_t next = e + 1;
      while (next <= L.n && L(next) != ';') ++next;
      LINEERR("THE TECHNICAL SECTION TAKES QUADRATURE AS THE LAST STATEMENT OF ITS", NERR);
      rt::write(UNIT_LISTING, "(17X,A)",
                {"RECORD: " + text(quad_from, quad_to) + "; IS FOLLOWED BY " + text(e + 1, next) +
                 " PUT QUADRATURE LAST,"});
      rt::write(UNIT_LISTING, "(17X,'OR ON A RECORD OF ITS OWN.')");
      p = e;
    } else if (L(e) == ';') {
      TECERR(1, NERR);
      p = e;
    } else if (std::string_view("IBGCTAOSLQDK").find(c1) == std::string_view::npos) {
      TECERR(2, NERR);
      // Its value is passed over to the statement's end, not read as a
      // keyword.
      p = e;
      if (L(e) == '=')
        while (p < L.n && L(p) != ';') ++p;
    } else if (L(e) == ',') {
      // A comma ends the statement before the keyword's "=" (ITER,C=0.01;):
      // the keyword has no value, and the statement after it is read.
      LINEERR(bare_keyword_fault(text(s, e - 1)), NERR);
      p = e;
    } else {
      const int32_t v = e + 1;
      int32_t ival = 0;
      double fval = 0.0;
      std::string word = "  ";
      int32_t end = 0;
      bool taken = true;
      p = v;
      // The keyword as written, for the messages.
      std::string keyword;
      for (int32_t k = s; k < e; ++k) keyword.push_back(L(k));
      // A word outside the keyword's list would leave the setting as it was.
      const auto refuse = [&](std::string_view values) {
        LINEERR(keyword + "= TAKES " + std::string(values) + ".", NERR);
      };
      const auto no_effect = [&] { LINENOTE(keyword + "= HAS NO EFFECT."); };
      // The keyword as the section knows it: its first letter, and the
      // second one where the table reads it.
      const bool two = (c1 == 'C' && c2 == 'M') || (c1 == 'T' && c2 == 'R') ||
                       (c1 == 'S' && std::string_view("LETU").find(c2) != std::string_view::npos);
      if (!first_time(SEEN, two ? std::string{c1, c2} : std::string{c1}))
        LINENOTE(given_again(keyword));
      switch (c1) {
        case 'I':
          if (!read_number(L, p, 11, ival, fval)) break;
          TECOPT.ITENOR = ival;
          TECOPT.ITENOR_GIVEN = true;
          break;
        case 'B': {
          std::string fault;
          if (const std::optional<int32_t> b = read_burn_in(L.span(), p, fault)) {
            TECOPT.ITRELP = *b;
          } else if (!fault.empty()) {
            LINEERR(fault, NERR);
          }
          break;
        }
        case 'G':
          GETKEY(word, p, 0, end);
          if (word[0] == 'Y') TECOPT.IGRADN = 1;
          if (word[0] == 'N') TECOPT.IGRADN = 0;
          if (word[0] != 'Y' && word[0] != 'N') refuse("YES OR NO");
          break;
        case 'C':
          if (c2 == 'M') {
            GETKEY(word, p, 0, end);
            if (word[1] >= '1' && word[1] <= '3')
              TECOPT.CMETHOD = word[1] - '0';
            else
              refuse("A WORD WHOSE SECOND CHARACTER IS 1, 2 OR 3");
          } else {
            // A positive criterion, kept in single precision.
            double c = 0.0;
            if (read_real(L, p, 2, keyword, keyword + "=", {0.0, false, FLT_MAX, true, true}, c,
                          NERR)) {
              TECOPT.CONVCR = static_cast<float>(c);
              TECOPT.CONVCR_GIVEN = true;
            }
          }
          break;
        case 'T':
          if (c2 == 'R') {
            TECOPT.TRANSLEN = copy_text(L, v, FILENM[189], p);
            TECOPT.TRANSFLAG = 1;
            no_effect();
          } else {
            // A fraction, kept in single precision.
            double t = 0.0;
            if (read_real(L, p, 3, keyword, keyword + "=", {0.0, false, 1.0, false, true}, t,
                          NERR)) {
              TECOPT.TOL = static_cast<float>(t);
              TECOPT.TOL_GIVEN = true;
            }
          }
          break;
        case 'A':
          p = read_list(L, v, ListKind::adaptive, TECOPT.ADAPTIVE, taken);
          if (!taken) refuse("YES OR NO");
          break;
        case 'O':
          p = read_list(L, v, ListKind::newton, TECOPT.NEWTON, taken);
          if (!taken) refuse("A WORD THAT ENDS IN A DIGIT (1, 2, 3 OR 7)");
          break;
        case 'S':
          if (c2 == 'L') {
            // An integer of either sign; 0, its default, among them.
            if (!read_number(L, p, 10, ival, fval)) break;
            RUNOPT.TECSL = ival;
            no_effect();
          } else if (c2 == 'E') {
            p = read_list(L, v, ListKind::yes_no_first, TECOPT.ARBADF, taken);
          } else if (c2 == 'T') {
            p = read_list(L, v, ListKind::yes_no_first, RUNOPT.STATQU, taken);
          } else if (c2 == 'U') {
            p = read_list(L, v, ListKind::yes_no_first, RUNOPT.STATHS, taken);
          } else {
            no_effect();
          }
          if (!taken) refuse("YES OR NO");
          break;
        case 'L':
          GETKEY(word, p, 0, end);
          TECOPT.LDMETH = word == "CH" ? 1 : word == "Q3" ? 3 : word == "PH" ? 2 : 0;
          if (TECOPT.LDMETH == 0) refuse("CH, PH OR Q3");
          break;
        case 'Q':
          if (L(v) != '(') {
            // Without its parentheses the value would be passed over, and
            // the record's next keyword looked for inside it.
            refuse("(RANGE,POINTS), SUCH AS (4,15)");
            while (p < L.n && L(p) != ';') ++p;
            break;
          }
          p = read_quadrature(L, v, keyword, NERR);
          quad_from = s;
          quad_to = p;
          // A comma after its ")" ends it, as it ends any statement: the
          // record's next keyword follows the comma.
          if (L(p) == ')' && L(p + 1) == ',') p += 1;
          break;
        case 'D':
          // A whole number: a fraction is dropped with the note.
          if (!read_number(L, p, 12, ival, fval)) break;
          // The printers build run-time format texts with one digit for D.
          if (ival > 9) {
            TECERR(6, NERR);
            rt::write(UNIT_LISTING, "(10X,'ERROR: NUMBER OF DIGITS (D)',' MAY NOT EXCEED 9')");
          } else {
            CTLCOM.JDIGIT = ival;
          }
          break;
        case 'K':
          copy_text(L, v + 1, FILENM[190], p);
          no_effect();
          break;
        default:
          break;
      }
      // QUADRATURE ends at its ")"; any other value stopped inside is
      // passed over to its statement's end.
      if (c1 != 'Q') p = line_statement_end(p, L.n);
    }
    if (line_rest_empty(p + 1, L.n)) return;
    s = p + 1;
  }
}

}  // namespace

std::string grid_range_fault(std::string_view HEAD, double RANGE) {
  if (std::exp(-(RANGE * RANGE * 0.5)) < 1.0) return {};
  return wrap_why(std::string(HEAD) +
                  " IS TOO SMALL A RANGE: THE NORMAL DENSITY IS THE SAME AT EVERY NODE OF THE "
                  "GRID (A RANGE OF 1E-8 OR MORE).");
}

void build_quadrature_grid() {
  if (RUNOPT.NQUAD == 0) RUNOPT.NQUAD = 15;
  // The grid holds 150 points at most.
  if (RUNOPT.NQUAD > 150) RUNOPT.NQUAD = 150;
  RUNOPT.NQWGT = RUNOPT.NQUAD;
  if (RUNOPT.THRANGE == 0.0) RUNOPT.THRANGE = 4.0;
  const int32_t n = RUNOPT.NQUAD;
  if (n < 2) {
    // One point has no spacing: it carries the whole mass at the centre.
    RUNOPT.NQUAD = RUNOPT.NQWGT = 1;
    QUADGR.QNODE[0] = 0.0;
    QUADGR.QWGT[0] = 1.0;
    return;
  }
  // The normal density at equally spaced nodes, normalised to sum 1: the
  // latent density on the grid is a distribution, so that the likelihood is
  // the marginal likelihood of the data.
  const double h = (RUNOPT.THRANGE + RUNOPT.THRANGE) / static_cast<double>(n - 1);
  double total = 0.0;
  for (int32_t i = 1; i <= n; ++i) {
    const double x = -RUNOPT.THRANGE + h * static_cast<double>(i - 1);
    QUADGR.QNODE[static_cast<std::size_t>(i - 1)] = x;
    QUADGR.QWGT[static_cast<std::size_t>(i - 1)] =
        std::exp(-(x * x * 0.5)) / 2.5066282749176025 * h;
    total += QUADGR.QWGT[static_cast<std::size_t>(i - 1)];
  }
  for (int32_t i = 1; i <= n; ++i) QUADGR.QWGT[static_cast<std::size_t>(i - 1)] /= total;
}

bool build_default_grid() {
  if (RUNOPT.NQWGT != 0) return false;
  build_quadrature_grid();
  return true;
}

void HITECH() {
  const int32_t section = CTLCOM.section_code;
  int32_t NERR = 0;
  TECOPT.TRANSFLAG = 0;
  TECOPT.TRANSLEN = 0;
  TECOPT.CMETHOD = 2;
  TECOPT.ARBADF = 0;
  RUNOPT.TECSL = 0;
  TECOPT.LDMETH = 0;
  std::vector<std::string> seen;
  for (;;) {
    READIN();
    if (CTLCOM.section_code != section || READIN_SAVED.at_end) break;
    const Line L{std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80)};
    if (line_rest_empty(1, L.n)) continue;
    scan_line(L, NERR, seen);
  }
  build_quadrature_grid();
  if (CTLCOM.print_level == 2 || CTLCOM.print_level == 9) {
    rt::write(UNIT_LISTING,
              "(' ITENOR=',I4,' ITRELP=',I4,' IGRADN=',I4,' NEWTON=',I4,' ARBADF=',I4)",
              {TECOPT.ITENOR, TECOPT.ITRELP, TECOPT.IGRADN, TECOPT.NEWTON, TECOPT.ARBADF});
    rt::write(UNIT_LISTING, "(' TOL=',F10.5,' CONVCR=',F10.5)", {TECOPT.TOL, TECOPT.CONVCR});
  }
}

}  // namespace pellam
