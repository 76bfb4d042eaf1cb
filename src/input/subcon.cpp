// subcon.cpp: the CONSTRAINTS section parser.
#include "input/subcon.h"

#include <algorithm>
#include <cfloat>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Largest values the decimal fields of a packed element can hold.
constexpr int32_t kMaxGroupField = 99;
constexpr int32_t kMaxParamField = 99;
constexpr int32_t kMaxItemField = 999;

bool is_param_letter(char c) { return c == 'A' || c == 'B' || c == 'C' || c == 'S'; }

// The constant of a statement: integer part plus fraction in single
// precision, held within the float range.
float single_constant(int32_t ival, double fval) {
  const double f = std::clamp(fval, -double(FLT_MAX), double(FLT_MAX));
  const float v = float(ival) + float(f);
  return v;
}

// An error line of the parser itself: counted in ERRCODE.
void own_error(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
  rt::write(UNIT_LISTING, fmt, items);
  RUNOPT.ERRCODE += 1;
}

// The running state of one SUBCON call.
struct Store {
  std::span<int32_t> constr;
  std::span<float> consts;
  int32_t max_elements = 0;  // elements that fit the store
  int32_t max_numbers = 0;   // constraint numbers that fit the constants
  int32_t nelem = 0;         // elements written
  int32_t used = 0;          // highest constraint number used
};

// Position (1-based) of the first occurrence of C in TOK, 0 when absent.
int32_t find_char(const std::string& tok, char c) {
  const auto k = tok.find(c);
  return k == std::string::npos ? 0 : int32_t(k) + 1;
}

char tok_at(const std::string& tok, int32_t p) {
  return (p >= 1 && p <= int32_t(tok.size())) ? tok[std::size_t(p - 1)] : ' ';
}

// Reads one token (the characters of TOKEN, without its "=" or ";") and
// writes its elements: item i of the token gets constraint number FIRST + i
// (i from 0). Returns the number of constraint numbers the token used, 0
// when it stored nothing.
int32_t read_token(std::string_view token, int32_t ntok, int32_t first, bool free, bool rsm,
                   Store& st) {
  const int32_t print = CTLCOM.print_level;
  if (print >= 1) rt::write(UNIT_LISTING, "(9X,'TOKEN',I2,'=',A)", {ntok, token});

  // A "." before every parameter letter ends the item number in front of it.
  std::string tok;
  for (char c : token) {
    if (is_param_letter(c) && (tok.empty() || tok.back() != '.')) tok.push_back('.');
    tok.push_back(c);
  }
  tok.push_back(';');
  const int32_t last = int32_t(tok.size());
  const std::span<const char> tspan(tok.data(), tok.size());

  // Group part.
  bool global = false;
  int32_t glow = 1, ghigh = 1;
  if (tok_at(tok, 1) == 'G') {
    if (tok_at(tok, 2) == 'X') {
      global = true;
      glow = 1;
      ghigh = std::max(GRPCOM.NGRP, 1);
    } else {
      int32_t pos = 2, iv = 1, end = 0;
      double fv = 0.0;
      GETVAL(pos, last, iv, fv, tspan, end, '$', '.', ';', 2);
      glow = ghigh = iv;
    }
  }

  const int32_t dollar = find_char(tok, '$');
  bool has_abc = false;
  int32_t letter = 0;  // position of the last A, B or C, else of the last S
  for (int32_t p = 1; p <= last; ++p) {
    const char c = tok_at(tok, p);
    if (c == 'A' || c == 'B' || c == 'C') {
      has_abc = true;
      letter = p;
    }
  }
  if (!has_abc) {
    for (int32_t p = 1; p <= last; ++p)
      if (tok_at(tok, p) == 'S') letter = p;
  }

  if (print >= 1) {
    // Where the token's parts start: the group's G (0 without one), the
    // "$", the parameter letter, and the three characters after "$" (the
    // item number, range or X).
    const char none = ' ';
    const int32_t gpos = tok_at(tok, 1) == 'G' ? 1 : 0;
    std::string after = dollar > 0 ? tok.substr(std::size_t(dollar), 3) : std::string();
    after.resize(3, ' ');
    rt::write(UNIT_LISTING, "(9X,'KPIG')");
    rt::write(UNIT_LISTING, "(13X,'GROUP=',I2,' $>0',I2,' PARA=',A1,' - =',A3)",
              {gpos, dollar, std::string_view(letter > 0 ? &tok[std::size_t(letter - 1)] : &none, 1),
               std::string_view(after)});
  }

  if (rsm && dollar > 0 && has_abc && tok_at(tok, dollar + 1) != 'X') {
    rt::write(
        UNIT_LISTING,
        R"x((/4X,'RSM REQUIRES GLOBAL VARIABLE CONSTRAI','NTS, THE CONSTRAINT IS INCORRECT.  TRY TO USE "$X"'))x");
    rt::stop(1, "    RSM REQUIRES GLOBAL VARIABLE CONSTRAINTS, THE CONSTRAINT IS INCORRECT.  "
                "TRY TO USE \"$X\"");
  }

  if (dollar == 0) {
    own_error(R"x((' *** ERROR, NO "$" CHARACTER FOUND'))x");
    return 0;
  }
  if (letter == 0) {
    own_error("(' *** ERROR, Parameter character is not',' one of A, B, C, or S characters')");
    return 0;
  }

  // Items, as variable numbers.
  std::vector<int32_t> items;
  const bool all_items = tok_at(tok, dollar + 1) == 'X';
  int32_t ilow = 0, ihigh = 0;
  if (all_items) {
    const int32_t ivb = std::clamp(DATDES.IVB, 0, 500);
    for (int32_t v : VARCODE.VARCODE) {
      if (int32_t(items.size()) >= ivb) break;
      if (v != 0) items.push_back(v);
    }
  } else {
    int32_t pos = dollar + 1, iv = 1, end = 0;
    double fv = 0.0;
    GETVAL(pos, last, iv, fv, tspan, end, '-', ',', '.', 2);
    ilow = ihigh = iv;
    if (end == 0 && tok_at(tok, pos) == '-') {
      pos += 1;
      iv = 1;
      GETVAL(pos, last, iv, fv, tspan, end, '-', ',', '.', 2);
      ihigh = iv;
    }
  }

  // Parameter letter and index.
  const char pchar = tok_at(tok, letter);
  const int32_t ptype = pchar == 'A' ? 1 : pchar == 'B' ? 2 : pchar == 'C' ? 3 : 4;
  int32_t param = 0;
  {
    int32_t pos = letter + 1, iv = 1, end = 0;
    double fv = 0.0;
    GETVAL(pos, last, iv, fv, tspan, end, '.', '.', ';', 2);
    param = iv;
  }

  // First and last variable of the token's items (for "$X" the first and
  // last analysed variable).
  int32_t kil = ilow, kih = ihigh;
  if (all_items) {
    kil = items.empty() ? 0 : items.front();
    kih = items.empty() ? 0 : items.back();
  }
  if (print >= 1) {
    rt::write(UNIT_LISTING, "('ITEM=',30X,I4,2X,I4)", {kil, kih});
    rt::write(UNIT_LISTING, "('ALL ITEMS =',L2)", {all_items});
    rt::write(UNIT_LISTING, "('GLOBAL =',L2)", {global});
    rt::write(UNIT_LISTING, "(' ITEM  =',2I4)", {ilow, ihigh});
    rt::write(UNIT_LISTING, "(' PARAM =',A,I2)", {std::string_view(&pchar, 1), param});
    rt::write(UNIT_LISTING, "(' GROUP =',2I4)", {glow, ghigh});
    // The item and group bounds under the token's form: GI a global token
    // (all groups), NGI one group and every analysed item, NG one group
    // and an item or item range.
    if (global) {
      rt::write(UNIT_LISTING, "(' GLOBAL CONSTRAINTS')");
      rt::write(UNIT_LISTING, "(' GI  KIL=',I4,' KIH=',I4)", {kil, kih});
      rt::write(UNIT_LISTING, "(' GI  KGL=',I4,' KGH=',I4)", {glow, ghigh});
    } else if (all_items) {
      rt::write(UNIT_LISTING, "(' NON-GLOBAL CONSTRAINTS')");
      rt::write(UNIT_LISTING, "(' NGI KIL=',I4,' KIH=',I4)", {kil, kih});
      rt::write(UNIT_LISTING, "(' NGI KGL=',I4,' KGH=',I4)", {glow, ghigh});
    } else {
      rt::write(UNIT_LISTING, "(' NON-GLOBAL CONSTRAINTS')");
      rt::write(UNIT_LISTING, "(' NG  KIL=',I4,' KIH=',I4)", {kil, kih});
      rt::write(UNIT_LISTING, "(' NG  KGL=',I4,' KGH=',I4)", {glow, ghigh});
    }
  }

  // Every field must fit its decimal digits of the packed words.
  if (glow < 1 || ghigh > kMaxGroupField || param < 0 || param > kMaxParamField ||
      (!all_items && (ilow < 1 || ihigh > kMaxItemField))) {
    own_error("(' *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT',' IS OUT OF RANGE')");
    return 0;
  }
  if (!all_items) {
    if (ilow > ihigh) {
      own_error("(' *** ERROR, ITEM RANGE',I4,' -',I4,' IS NOT IN ORDER')", {ilow, ihigh});
      return 0;
    }
    for (int32_t v = ilow; v <= ihigh; ++v) items.push_back(v);
    // Each item must be an analysed variable, one that VARCODE lists.
    for (int32_t v : items) {
      if (std::find(VARCODE.VARCODE.begin(), VARCODE.VARCODE.end(), v) == VARCODE.VARCODE.end()) {
        own_error("(' *** ERROR, ITEM',I4,' IS NOT AN ANALYSED VARIABLE')", {v});
        return 0;
      }
    }
  } else {
    for (int32_t v : items) {
      if (v < 1 || v > kMaxItemField) {
        own_error(
            "(' *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT',' IS OUT OF RANGE')");
        return 0;
      }
    }
  }

  // A Rasch item's slopes are fixed at 1: a start value or an equality
  // would free them and fit another model than the Rasch model written.
  if (free && ptype == 1) {
    const int32_t ivb = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
    for (int32_t v : items)
      for (int32_t j = 1; j <= ivb; ++j)
        if (VARCODE.VARCODE[std::size_t(j - 1)] == v &&
            ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 14) {
          own_error(
              "(' *** ERROR, ITEM',I4,' IS A RASCH ITEM: ITS SLOPE IS FIXED AT 1, AND A START'/"
              "11X,'VALUE OR AN EQUALITY WOULD FREE IT (FOR FREE SLOPES USE PARAMETER=1PL OR "
              "2PL)')",
              {v});
          return 0;
        }
  }

  const int32_t nitems = int32_t(items.size());
  if (nitems == 0) return 0;
  const int64_t ngroups = int64_t(ghigh) - glow + 1;
  if (first + nitems - 1 > st.max_numbers ||
      int64_t(st.nelem) + int64_t(nitems) * ngroups > st.max_elements) {
    own_error("(' *** ERROR, MORE THAN 498 CONSTRAINT ELEMENTS OR 400',' CONSTRAINT NUMBERS')");
    return 0;
  }

  const int32_t sign = free ? 1 : -1;
  for (int32_t i = 0; i < nitems; ++i) {
    const int32_t cons = first + i;
    for (int32_t g = glow; g <= ghigh; ++g) {
      const int32_t w1 = sign * (cons * 10000 + g * 100 + param);
      const int32_t w2 = sign * (cons * 10000 + ptype * 1000 + items[std::size_t(i)]);
      st.nelem += 1;
      // Element e lives in words 2e+3 and 2e+4.
      st.constr[std::size_t(2 * st.nelem + 2)] = w1;
      st.constr[std::size_t(2 * st.nelem + 3)] = w2;
      if (print >= 1) {
        rt::write(UNIT_LISTING,
                  "('CONS=',I2,' GROUP=',I2,' ITEM=',I3,' TYPE=',I1,' PARAM=',I1,' PFREE=',L1)",
                  {cons, g, items[std::size_t(i)], ptype, param, free});
        rt::write(UNIT_LISTING, "(' CONST=',I12,1X,I12)", {w1, w2});
      }
    }
  }
  return nitems;
}

}  // namespace

void SUBCON(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> /*LAB*/, std::span<int32_t> CONSTR, std::span<float> CONSTS) {
  Store st{CONSTR, CONSTS};
  const int32_t words = int32_t(std::min<std::size_t>(CONSTR.size(), CONSTR_WORDS));
  std::fill(CONSTR.begin(), CONSTR.begin() + words, 0);
  st.max_elements = std::clamp((words - 4) / 2, 0, CONSTR_ELEMENTS);
  st.max_numbers = int32_t(std::min<std::size_t>(CONSTS.size(), CONSTS_WORDS));

  // Some item of a rating-scale model: only "$X" constraints are allowed.
  bool rsm = false;
  const int32_t nitem = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  for (int32_t j = 0; j < nitem; ++j)
    if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j)] == 3) rsm = true;

  const int32_t print = CTLCOM.print_level;
  for (const auto [k, sspan] : SectionStatements(NSTMT, LENS, TEXT)) {
    const std::string_view stmt(sspan.data(), sspan.size());
    const int32_t L = static_cast<int32_t>(stmt.size());

    if (print == 1) {
      rt::write(UNIT_LISTING, "('<SUBCON> LINE ',I2,2X,60A1)", {k + 1, rt::Chars{stmt}});
      rt::write(UNIT_LISTING, "(//'LOOP 400')");
    }

    // The last "=" decides the kind of statement.
    const auto eq = stmt.rfind('=');
    const int32_t last_eq = eq == std::string_view::npos ? 0 : int32_t(eq) + 1;
    const bool equality = stmt.find('$', std::size_t(last_eq)) != std::string_view::npos;
    bool free = true;
    float constant = CONSTR_NO_VALUE;
    int32_t tokens_end = L;  // tokens are read from positions 1 .. tokens_end
    if (!equality) {
      int32_t pos = last_eq + 1, iv = 1, end = 0;
      double fv = 0.0;
      GETVAL(pos, L, iv, fv, sspan, end, '-', '*', ';', 0);
      if (end == 0) {
        free = true;  // a "-" inside the number: no value
      } else {
        free = end == -1;  // "*": a start value; ";": a fixed value
        constant = single_constant(iv, fv);
      }
      tokens_end = last_eq - 1;
    }

    // Every token starts again at the statement's first number; the next
    // statement starts after the highest number any token used.
    const int32_t first = st.used + 1;
    int32_t highest = st.used;
    int32_t ntok = 0;
    int32_t a = 1;
    while (a <= tokens_end) {
      int32_t b = a;
      while (b <= tokens_end && stmt[std::size_t(b - 1)] != '=' && stmt[std::size_t(b - 1)] != ';')
        ++b;
      ++ntok;
      const int32_t n = read_token(stmt.substr(std::size_t(a - 1), std::size_t(b - a)), ntok, first,
                                   free, rsm, st);
      if (n > 0) highest = std::max(highest, first + n - 1);
      if (b <= tokens_end && stmt[std::size_t(b - 1)] == ';') break;
      a = b + 1;
    }
    for (int32_t n = first; n <= highest; ++n) st.consts[std::size_t(n - 1)] = constant;
    st.used = highest;
  }

  if (words >= 1) CONSTR[0] = st.used;
  if (words >= 2) CONSTR[1] = st.nelem;
}

}  // namespace pellam
