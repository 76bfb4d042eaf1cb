// scanners.cpp: GETKEY, GETVAL, GETLAB, GETTOO, NBLANK and SNGLAB.
#include "input/scanners.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Stop sets of GETLAB: first stop character, second stop character, terminator.
constexpr char kStopSets[9][3] = {
    {'T', ',', ')'}, {'T', ',', '='}, {'T', ',', ';'}, {'T', ';', ':'}, {',', ';', '='},
    {',', ',', ';'}, {')', ',', ';'}, {'+', '-', ';'}, {'=', '*', ';'},
};

int32_t span_size(std::span<const char> s) {
  return static_cast<int32_t>(std::min<std::size_t>(s.size(), INT32_MAX));
}

// Character at 1-based position p of STMT; a blank outside it.
char char_at(std::span<const char> s, int32_t p) {
  return (p >= 1 && p <= span_size(s)) ? s[static_cast<std::size_t>(p - 1)] : ' ';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// GLBERR with the statement from position FROM to LAST (VALUE: the number
// as written, for the messages that name it).
void report(int32_t code, std::span<const char> STMT, int32_t FROM, int32_t LAST,
            std::string_view VALUE = {}) {
  const int32_t n = span_size(STMT);
  if (FROM < 1 || FROM > n) FROM = 1;
  const int32_t last = std::min(LAST, n);
  GLBERR(code, 0, STMT.subspan(static_cast<std::size_t>(std::min(FROM - 1, n))),
         std::max(last - FROM + 1, 0), VALUE, statement_record(STMT));
}

}  // namespace

void GETKEY(std::string& WORD, int32_t& POS, int32_t /*IDUM*/, int32_t& END) {
  END = 0;
  const Text<80>& b = STMBUF.statement_buffer;
  const int32_t len = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
  if (POS >= len) return;
  if (POS < 1) POS = 1;
  const std::span<const char> stmt(b.c.data(), static_cast<std::size_t>(len));
  const char c1 = b(POS);
  const char c2 = b(POS + 1);  // POS < len <= 80
  WORD.assign({c1, c2});
  if (c1 == '=' || c2 == '=') {
    GLBERR(15, 0, stmt, len);
    POS = len;
    return;
  }
  if (c2 == ';') {
    POS = POS + 1;
    END = 1;
    return;
  }
  for (int32_t k = POS + 2; k <= len; ++k) {
    const char c = b(k);
    if (c == ';') {
      POS = k;
      END = 1;
      return;
    }
    if (c == ',') {
      POS = k;
      return;
    }
    if (c == '=') {
      GLBERR(15, 0, stmt, len);
      POS = len;
      return;
    }
  }
  POS = len;
}

char line_char(int32_t K, int32_t N) {
  return (K >= 1 && K <= N) ? STMBUF.statement_buffer(static_cast<std::size_t>(K)) : ' ';
}

std::string line_text(int32_t Q, int32_t E, int32_t N) {
  std::string text;
  for (int32_t p = Q; p < E; ++p) text.push_back(line_char(p, N));
  return text;
}

std::string line_word(int32_t& POS) {
  std::string word = "  ";
  int32_t end = 0;
  GETKEY(word, POS, 0, end);
  return word;
}

bool line_rest_empty(int32_t FROM, int32_t N) {
  for (int32_t k = std::max(FROM, 1); k <= N; ++k)
    if (line_char(k, N) != ';' && line_char(k, N) != ',') return false;
  return true;
}

int32_t line_statement_end(int32_t P, int32_t N) {
  if (P >= N || line_char(P, N) == ',' || line_char(P, N) == ';') return P;
  while (P < N && line_char(P, N) != ';') ++P;
  return P;
}

NoValueSwitch no_value_switch(int32_t E, int32_t N, int32_t& END, std::string& WRITTEN) {
  const auto ends = [N](int32_t k) { return line_char(k, N) == ';' || line_char(k, N) == ','; };
  END = E + 1;
  while (END < N && !ends(END)) ++END;
  const bool ended = ends(END);
  if (!ended) END = N;
  WRITTEN = line_text(E + 1, ended ? END : N + 1, N);
  const std::string& value = WRITTEN;
  // A word: letters from its first character on, read by the first two.
  const bool word =
      value.size() >= 2 && std::all_of(value.begin(), value.end(), [](char c) {
        return c >= 'A' && c <= 'Z';
      });
  if (word && value.starts_with("YE")) return NoValueSwitch::yes;
  if (word && value.starts_with("NO")) return NoValueSwitch::no;
  return NoValueSwitch::other;
}

std::string no_value_fault(std::string_view KEYWORD, std::string_view WRITTEN) {
  return std::string(KEYWORD) + " TAKES NO VALUE, OR YES OR NO: " + std::string(KEYWORD) + "=" +
         std::string(WRITTEN) + " IS NOT READ.";
}

void line_keyword(int32_t Q, int32_t N, std::string_view KEYS, int32_t& NUMBER, int32_t& E) {
  const char c1 = line_char(Q, N), c2 = line_char(Q + 1, N);
  NUMBER = 0;
  for (std::size_t i = 0; i + 1 < KEYS.size(); i += 2)
    if (KEYS[i] == c1 && KEYS[i + 1] == c2) NUMBER = static_cast<int32_t>(i / 2) + 1;
  E = 0;
  for (int32_t k = Q + 1; k <= N; ++k) {
    const char c = line_char(k, N);
    if (c == ',' || (k >= Q + 2 && (c == '=' || c == ';'))) {
      E = k;
      return;
    }
  }
}

std::string bare_keyword_fault(std::string_view KEYWORD, char END) {
  const std::string k(KEYWORD);
  if (END == ',')
    return wrap_why(k + " TAKES A VALUE, BUT THE COMMA AFTER IT ENDS ITS STATEMENT: " + k +
                    ", IS NOT READ.");
  return wrap_why(k + " TAKES A VALUE AFTER \"=\": " + k + (END == ';' ? ";" : "") +
                  " IS NOT READ.");
}

void GETVAL(int32_t& POS, int32_t LAST, int32_t& IVAL, double& FVAL,
            std::span<const char> STMT, int32_t& END, char STOP1, char STOP2, char TERM,
            int32_t MODE) {
  // The scan never passes the last position nor the end of the statement.
  const int32_t last = std::min(LAST, span_size(STMT));
  auto at = [&](int32_t p) { return char_at(STMT, p); };
  int32_t mode = MODE < 0 ? 0 : MODE;
  const int32_t echo = IVAL;
  IVAL = 0;
  FVAL = 0.0;
  int32_t iexp = 0;
  double scale = 1.0;
  bool point = false, negative = false, negexp = false, overflow = false;
  // Digits before the exponent: a value without one (E5, ., +, -.) is no
  // number, whatever it would sum to.
  int32_t digits = 0;
  // The integer digits as a real, for a real number whose integer part
  // is beyond an int (99999999999 is 1E11 however it is written).
  double whole_digits = 0.0;

  const int32_t entry = POS;
  int32_t p = std::max(POS, 1);
  if (p <= last && at(p) == '+') ++p;
  if (p <= last && at(p) == '-') {
    negative = true;
    ++p;
    if (p <= last && at(p) == '+') ++p;
  }
  const int32_t start = p;
  int32_t stop = p;
  bool ran_past = false;

  // The tests shared by the number and its exponent: terminator and stops.
  auto ends_here = [&](char c) {
    if (c == TERM) {
      END = 1;
      stop = p;
      return true;
    }
    if (c == STOP2) {
      if (STOP2 == ',' && p + 1 <= last && at(p + 1) == TERM) {
        stop = p + 1;
        END = 1;
      } else {
        stop = p;
        END = -1;
      }
      return true;
    }
    if (c == STOP1) {
      END = 0;
      stop = p;
      return true;
    }
    return false;
  };
  auto run_past = [&] {
    stop = std::max(last, entry);
    END = 1;
    ran_past = true;
  };

  for (;;) {
    if (p > last) {
      run_past();
      break;
    }
    const char c = at(p);
    if (ends_here(c)) break;
    if (is_digit(c)) {
      const int32_t d = c - '0';
      ++digits;
      if (!point) {
        whole_digits = whole_digits * 10.0 + d;
        if (IVAL < 214748364) {
          IVAL = IVAL * 10 + d;
        } else if (IVAL == 214748364) {
          IVAL = 2147483640 + std::min(d, 7);
          if (d >= 8) overflow = true;
        } else {
          overflow = true;
        }
      } else {
        scale *= 10.0;
        FVAL += d / scale;
      }
      ++p;
      continue;
    }
    if (c == '.' && !point) {
      point = true;
      ++p;
      continue;
    }
    if (c == '*' || p == last) {
      ++p;
      continue;
    }
    if (c == '-' && STOP1 == 'T') {  // the hyphen of a range
      END = 0;
      stop = p;
      break;
    }
    END = 2;
    stop = p;
    if (mode >= 1000) break;
    if (c == 'E' || c == 'D') {
      ++p;
      if (p <= last && at(p) == '+') ++p;
      if (p <= last && at(p) == '-') {
        negexp = true;
        ++p;
      }
      bool exp_digits = false, reported = false;
      for (;;) {
        if (p > last) {
          run_past();
          break;
        }
        const char e = at(p);
        if (ends_here(e)) break;
        if (is_digit(e)) {
          if (iexp > 9) iexp = 9;
          iexp = iexp * 10 + (e - '0');
          exp_digits = true;
          ++p;
          continue;
        }
        if (p == last) {
          ++p;
          continue;
        }
        stop = p;
        report(4, STMT, echo, last);
        reported = true;
        break;
      }
      // An exponent letter without its digits (1.5E) is no number.
      if (!exp_digits && !reported) report(4, STMT, echo, last);
      // A refused number draws its one message and no other about it.
      if (!exp_digits || reported) {
        POS = stop;
        return;
      }
      break;
    }
    report(4, STMT, echo, last);
    POS = stop;
    return;
  }

  mode %= 1000;
  const bool whole = (mode % 100) / 10 != 0;
  // The value as written, from its sign on, for the messages that name it.
  const auto written = [&] {
    const int32_t from = std::clamp(entry, 1, span_size(STMT) + 1);
    const int32_t to = std::clamp(ran_past ? last : stop - 1, from - 1, span_size(STMT));
    return std::string_view(STMT.data() + (from - 1), static_cast<std::size_t>(to - from + 1));
  };
  const bool empty = (stop == start && !ran_past) || start > last;
  if (digits == 0 && !(empty && entry == start && mode / 100 != 0)) {
    // No digit before an exponent: E5, ".", "+" and "-." are no number,
    // nor is an empty value where no default stands for it.
    if (written().empty())
      report(19, STMT, echo, last);
    else
      report(18, STMT, echo, last, written());
    IVAL = 0;
    FVAL = 0.0;
    POS = stop;
    return;
  }
  if (overflow && whole) {
    // A count beyond int, named as written: an exponent would not help it.
    report(16, STMT, echo, last, written());
    IVAL = 2147483647;
    POS = stop;
    return;
  }
  if (overflow) {
    // A real number: its value whole in the fraction, as after an exponent.
    FVAL += whole_digits;
    IVAL = 0;
  }
  if (empty) {
    const int32_t hundreds = mode / 100;
    if (hundreds >= 1 && hundreds <= 8) IVAL = 1;
    if (hundreds == 9) IVAL = 9999;
  } else if (iexp != 0) {
    if (!negexp) {
      const double v = (FVAL + IVAL) * std::pow(10.0, iexp);
      if (v > 2147483647.0 && whole) {
        // A count beyond int: refused as the integer part beyond it is,
        // rather than taken as its integer part 0.
        report(16, STMT, echo, last, written());
        IVAL = 2147483647;
        FVAL = 0.0;
        POS = stop;
        return;
      }
      if (v > 2147483647.0) {
        IVAL = 0;
        FVAL = v;
      } else {
        IVAL = static_cast<int32_t>(v);
        FVAL = v - IVAL;
      }
    } else if (iexp >= 10) {  // 10^e exceeds every integer part
      FVAL = (IVAL + FVAL) / std::pow(10.0, iexp);
      IVAL = 0;
    } else {
      int32_t p10 = 1;
      for (int32_t k = 0; k < iexp; ++k) p10 *= 10;
      FVAL = (IVAL % p10 + FVAL) / p10;
      IVAL = IVAL / p10;
    }
  }

  mode %= 100;
  // -0 is 0: a sign is judged by the value as written, before a fraction
  // is dropped (-0.5 is negative, -0 and -0.0 are not).
  const bool zero = IVAL == 0 && FVAL == 0.0;
  if (mode / 10 != 0 && FVAL != 0.0) {
    FVAL = 0.0;
    rt::write(UNIT_LISTING, "(' *** NOTE *** THE FRACTIONAL PART OF THIS NUMBER IS IGNORED--')");
    const int32_t from = std::clamp(start, 1, span_size(STMT) + 1);
    const int32_t to = std::clamp(stop - 1, from - 1, span_size(STMT));
    rt::write(UNIT_LISTING, "(14X,70A1)",
              {rt::Chars{std::string_view(STMT.data() + (from - 1),
                                          static_cast<std::size_t>(to - from + 1))}});
  }
  switch (mode % 10) {
    case 1:
      if (negative && !zero) report(13, STMT, echo, last);
      break;
    case 2:
      if (negative || (IVAL == 0 && FVAL == 0.0)) report(12, STMT, echo, last);
      break;
    case 3:
      // The whole value: one above 2147483647 after an exponent is in FVAL.
      if (negative || IVAL != 0 || !(FVAL > 0.0 && FVAL < 1.0)) report(11, STMT, echo, last);
      break;
    default:
      if (negative) {
        IVAL = -IVAL;
        FVAL = -FVAL;
      }
      break;
  }
  POS = stop;
}

bool comma_cut(std::span<const char> STMT, int32_t STOP, int32_t LAST, char TERM, bool LINE) {
  const int32_t last = std::min(LAST, span_size(STMT));
  if (STOP < 1 || STOP >= last || char_at(STMT, STOP) != ',') return false;
  const char next = char_at(STMT, STOP + 1);
  if (next == TERM) return false;
  // On a record of a line-read section a keyword may follow the comma.
  return !(LINE && next >= 'A' && next <= 'Z');
}

void GETONE(int32_t& POS, int32_t LAST, int32_t& IVAL, double& FVAL, std::span<const char> STMT,
            int32_t& END, int32_t MODE, bool LINE) {
  const int32_t echo = IVAL;
  const int32_t from = std::max(POS, 1);
  const int32_t errors = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  GETVAL(POS, LAST, IVAL, FVAL, STMT, END, ',', ',', ';', MODE);
  const bool reported = RUNOPT.ERRCODE != 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
  if (reported || !comma_cut(STMT, POS, LAST, ';', LINE)) return;
  // The value as written, up to the statement's ";", and the rest of it
  // passed over: its digits after the comma are no next statement.
  const int32_t last = std::min(LAST, span_size(STMT));
  int32_t to = POS;
  while (to <= last && char_at(STMT, to) != ';') ++to;
  const int32_t begin = std::min(from, last + 1);
  report(17, STMT, echo, last,
         std::string_view(STMT.data() + (begin - 1), static_cast<std::size_t>(to - begin)));
  POS = std::min(to, last);
  END = 1;
}

bool GETONE_READ(int32_t& POS, int32_t LAST, int32_t& IVAL, double& FVAL,
                 std::span<const char> STMT, int32_t& END, int32_t MODE, bool LINE) {
  // GLBERR sets ERRCODE to 1 rather than adding to it: the count before the
  // call is kept aside.
  const int32_t errors = RUNOPT.ERRCODE;
  RUNOPT.ERRCODE = 0;
  GETONE(POS, LAST, IVAL, FVAL, STMT, END, MODE, LINE);
  const bool read = RUNOPT.ERRCODE == 0;
  RUNOPT.ERRCODE = std::max(RUNOPT.ERRCODE, errors);
  return read;
}

void GETLAB(std::span<const char> LAB, int32_t NLAB, std::span<const char> STMT, int32_t LAST,
            int32_t ISET, int32_t& POS, int32_t& TYPE, int32_t& NUM, int32_t& END) {
  const int32_t last = std::min(LAST, span_size(STMT));
  auto fail = [&] {
    report(1, STMT, 1, last);
    TYPE = 0;
  };
  if (ISET < 1 || ISET > 9 || POS < 1) {
    fail();
    return;
  }
  const char stop1 = kStopSets[ISET - 1][0];
  const char stop2 = kStopSets[ISET - 1][1];
  const char term = kStopSets[ISET - 1][2];
  const int32_t nlab =
      std::min<int64_t>(NLAB, static_cast<int64_t>(LAB.size() / LABLEN));
  if (nlab <= 0) {
    fail();
    return;
  }

  // The name: at most 32 characters, ending before a comma, hyphen or
  // semicolon. The character at the last position is the statement's ";";
  // a statement cut short without it keeps its last character in the name.
  const char lastc = char_at(STMT, last);
  const int32_t room = last - POS + ((lastc == ';' || lastc == term) ? 0 : 1);
  const int32_t limit = std::clamp(room, 0, LABLEN);
  std::string name;
  int32_t stop = POS + limit;
  for (int32_t k = 0; k < limit; ++k) {
    const char c = char_at(STMT, POS + k);
    if (c == ',' || c == '-' || c == ';') {
      stop = POS + k;
      break;
    }
    if (c == '\'') continue;
    name.push_back(upper(c));
  }

  int32_t found = 0;
  if (!name.empty()) {
    for (int32_t j = 1; j <= nlab; ++j) {
      const std::string_view entry(LAB.data() + static_cast<std::size_t>(j - 1) * LABLEN,
                                   LABLEN);
      if (NBLANK(entry) == static_cast<int32_t>(name.size()) &&
          entry.substr(0, name.size()) == name) {
        found = j;
        break;
      }
    }
  }
  if (found == 0) {
    fail();
    return;
  }

  const char c = char_at(STMT, stop);
  if (stop >= last || c == term) {
    END = 1;
  } else if (c == stop2) {
    if (stop2 == ',' && stop + 1 <= last && char_at(STMT, stop + 1) == term) {
      stop = stop + 1;
      END = 1;
    } else {
      END = -1;
    }
  } else if (c == stop1 || (c == '-' && stop1 == 'T')) {
    END = 0;
  } else {
    fail();
    return;
  }

  POS = stop;
  const int32_t nvar = CTLCOM.NVAR;
  if (found <= nvar) {
    TYPE = 1;
    NUM = found;
  } else if (found == nvar + 1) {
    TYPE = 1;
    NUM = 999;
  } else {
    TYPE = 2;
    NUM = found - nvar - 1;
  }
}

void GETTOO(std::span<const char> LAB, int32_t NLAB, std::span<const char> STMT, int32_t LAST,
            int32_t ISET, int32_t& POS, int32_t& TYPE, int32_t& N1, int32_t& N2, int32_t& END) {
  const int32_t last = std::min(LAST, span_size(STMT));
  int32_t first = N1;
  GETLAB(LAB, NLAB, STMT, LAST, ISET, POS, TYPE, first, END);
  N1 = first;
  N2 = first;
  if (TYPE == 0 || N1 <= 0 || END != 0 || RUNOPT.ERRCODE >= 1) return;

  POS += (char_at(STMT, POS) == 'T') ? 2 : 1;
  int32_t type2 = 0, second = N1;
  GETLAB(LAB, NLAB, STMT, LAST, ISET, POS, type2, second, END);
  if (type2 == 0) return;  // reported; the first name stands alone
  N2 = second;
  if (RUNOPT.ERRCODE >= 1) return;
  int32_t code = 0;
  if (END == 0)
    code = 8;
  else if (type2 != TYPE)
    code = 9;
  else if (N1 > N2)
    code = 10;
  if (code != 0) {
    report(code, STMT, 1, last);
    TYPE = 0;
  }
}

int32_t NBLANK(std::string_view TEXT) {
  for (std::size_t n = TEXT.size(); n > 0; --n) {
    const char c = TEXT[n - 1];
    if (c != ' ' && c != '\r' && c != '\n') return static_cast<int32_t>(n);
  }
  return 0;
}

int32_t NBLANK(std::string_view TEXT, int32_t N) {
  if (N < 1) return 0;
  return NBLANK(TEXT.substr(0, std::min<std::size_t>(TEXT.size(), static_cast<std::size_t>(N))));
}

void SNGLAB(int32_t NUM, std::string& LABEL, int32_t KIND, int32_t ALIGN) {
  std::string s(1, KIND == -1 ? 'F' : 'V');
  s += (NUM >= 0 && NUM <= 999) ? std::to_string(NUM) : std::string("***");
  if (ALIGN == 2)
    LABEL = s + std::string(4 - s.size(), ' ');
  else
    LABEL = std::string(4 - s.size(), ' ') + s;
}

}  // namespace pellam
