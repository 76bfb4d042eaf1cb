// subcon.cpp: the CONSTRAINTS section parser.
#include "input/subcon.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/scanners.h"
#include "input/statement_value.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Largest values the decimal fields of a packed element can hold.
constexpr int32_t kMaxGroupField = 99;
constexpr int32_t kMaxParamField = 99;
constexpr int32_t kMaxItemField = 999;
// Highest lower asymptote the model takes.
constexpr double kMaxAsymptote = 0.99;

bool is_param_letter(char c) { return c == 'A' || c == 'B' || c == 'C' || c == 'S'; }

// The running state of one SUBCON call.
struct Store {
  std::span<int32_t> constr;
  std::span<float> consts;
  int32_t max_elements = 0;  // elements that fit the store
  int32_t max_numbers = 0;   // constraint numbers that fit the constants
  int32_t nelem = 0;         // elements written
  int32_t used = 0;          // highest constraint number used
};

// The faults of one statement: the first puts the statement (and its
// record) above its message; each is counted in ERRCODE.
class StatementFaults {
 public:
  explicit StatementFaults(std::span<const char> stmt) : stmt_(stmt) {}
  // A message line of the parser's own format.
  void line(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
    head();
    rt::write(UNIT_LISTING, fmt, items);
    RUNOPT.ERRCODE += 1;
  }
  // A message under the statement (lines split at "\n"), as the other
  // sections' messages stand.
  void why(std::string_view text) {
    head();
    while (!text.empty()) {
      const std::size_t cut = text.find('\n');
      rt::write(UNIT_LISTING, "(15X,A)", {text.substr(0, cut)});
      CTLCOM.PAGELN += 1;
      if (cut == std::string_view::npos) break;
      text.remove_prefix(cut + 1);
    }
    RUNOPT.ERRCODE += 1;
  }
  bool any() const { return headed_; }

 private:
  void head() {
    if (!headed_) STMHEAD("CONSTRAINTS", stmt_);
    headed_ = true;
  }
  std::span<const char> stmt_;
  bool headed_ = false;
};

// One token read: its groups, its items as variable numbers (in order), the
// parameter letter's type (1 A, 2 B, 3 C, 4 S) and index.
struct Token {
  int32_t glow = 1, ghigh = 1;
  int32_t ptype = 0, param = 0;
  std::vector<int32_t> items;
};

// Position (1-based) of the first occurrence of C in TOK, 0 when absent.
int32_t find_char(const std::string& tok, char c) {
  const auto k = tok.find(c);
  return k == std::string::npos ? 0 : int32_t(k) + 1;
}

char tok_at(const std::string& tok, int32_t p) {
  return (p >= 1 && p <= int32_t(tok.size())) ? tok[std::size_t(p - 1)] : ' ';
}

// Reads one token (the characters of TOKEN, without its "=" or ";"). A
// fault is reported under the statement and gives no token.
std::optional<Token> read_token(std::string_view token, int32_t ntok, bool free, bool rsm,
                                StatementFaults& faults) {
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
  Token t;
  bool global = false;
  if (tok_at(tok, 1) == 'G') {
    if (tok_at(tok, 2) == 'X') {
      global = true;
      t.glow = 1;
      t.ghigh = std::max(GRPCOM.NGRP, 1);
    } else {
      int32_t pos = 2, iv = 1, end = 0;
      double fv = 0.0;
      GETVAL(pos, last, iv, fv, tspan, end, '$', '.', ';', 12);
      t.glow = t.ghigh = iv;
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
    faults.line(R"x((' *** ERROR, NO "$" CHARACTER FOUND'))x");
    return std::nullopt;
  }
  if (letter == 0) {
    faults.line("(' *** ERROR, Parameter character is not',' one of A, B, C, or S characters')");
    return std::nullopt;
  }

  // Items, as variable numbers.
  const bool all_items = tok_at(tok, dollar + 1) == 'X';
  int32_t ilow = 0, ihigh = 0;
  if (all_items) {
    // Every item of the model: the analysed variables less the covariates
    // the MODEL section named, which the parameter layout takes out of the
    // items.
    const int32_t ivb = std::clamp(DATDES.IVB, 0, 500);
    int32_t listed = 0;
    for (int32_t v : VARCODE.VARCODE) {
      if (listed >= ivb) break;
      if (v == 0) continue;
      ++listed;
      if (!is_covariate_variable(v)) t.items.push_back(v);
    }
  } else {
    int32_t pos = dollar + 1, iv = 1, end = 0;
    double fv = 0.0;
    GETVAL(pos, last, iv, fv, tspan, end, '-', ',', '.', 12);
    ilow = ihigh = iv;
    if (end == 0 && tok_at(tok, pos) == '-') {
      pos += 1;
      iv = 1;
      GETVAL(pos, last, iv, fv, tspan, end, '-', ',', '.', 12);
      ihigh = iv;
    }
  }

  // Parameter letter and index.
  const char pchar = tok_at(tok, letter);
  t.ptype = pchar == 'A' ? 1 : pchar == 'B' ? 2 : pchar == 'C' ? 3 : 4;
  {
    int32_t pos = letter + 1, iv = 1, end = 0;
    double fv = 0.0;
    GETVAL(pos, last, iv, fv, tspan, end, '.', '.', ';', 12);
    t.param = iv;
  }

  // First and last variable of the token's items (for "$X" the first and
  // last analysed variable).
  int32_t kil = ilow, kih = ihigh;
  if (all_items) {
    kil = t.items.empty() ? 0 : t.items.front();
    kih = t.items.empty() ? 0 : t.items.back();
  }
  if (print >= 1) {
    rt::write(UNIT_LISTING, "('ITEM=',30X,I4,2X,I4)", {kil, kih});
    rt::write(UNIT_LISTING, "('ALL ITEMS =',L2)", {all_items});
    rt::write(UNIT_LISTING, "('GLOBAL =',L2)", {global});
    rt::write(UNIT_LISTING, "(' ITEM  =',2I4)", {ilow, ihigh});
    rt::write(UNIT_LISTING, "(' PARAM =',A,I2)", {std::string_view(&pchar, 1), t.param});
    rt::write(UNIT_LISTING, "(' GROUP =',2I4)", {t.glow, t.ghigh});
    // The item and group bounds under the token's form: GI a global token
    // (all groups), NGI one group and every analysed item, NG one group
    // and an item or item range.
    if (global) {
      rt::write(UNIT_LISTING, "(' GLOBAL CONSTRAINTS')");
      rt::write(UNIT_LISTING, "(' GI  KIL=',I4,' KIH=',I4)", {kil, kih});
      rt::write(UNIT_LISTING, "(' GI  KGL=',I4,' KGH=',I4)", {t.glow, t.ghigh});
    } else if (all_items) {
      rt::write(UNIT_LISTING, "(' NON-GLOBAL CONSTRAINTS')");
      rt::write(UNIT_LISTING, "(' NGI KIL=',I4,' KIH=',I4)", {kil, kih});
      rt::write(UNIT_LISTING, "(' NGI KGL=',I4,' KGH=',I4)", {t.glow, t.ghigh});
    } else {
      rt::write(UNIT_LISTING, "(' NON-GLOBAL CONSTRAINTS')");
      rt::write(UNIT_LISTING, "(' NG  KIL=',I4,' KIH=',I4)", {kil, kih});
      rt::write(UNIT_LISTING, "(' NG  KGL=',I4,' KGH=',I4)", {t.glow, t.ghigh});
    }
  }

  // Every field must fit its decimal digits of the packed words.
  if (t.glow < 1 || t.ghigh > kMaxGroupField || t.param < 0 || t.param > kMaxParamField ||
      (!all_items && (ilow < 1 || ihigh > kMaxItemField))) {
    faults.line(
        "(' *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT',' IS OUT OF RANGE')");
    return std::nullopt;
  }
  if (!all_items) {
    if (ilow > ihigh) {
      faults.line("(' *** ERROR, ITEM RANGE',I4,' -',I4,' IS NOT IN ORDER')", {ilow, ihigh});
      return std::nullopt;
    }
    for (int32_t v = ilow; v <= ihigh; ++v) t.items.push_back(v);
    // Each item must be an analysed variable, one that VARCODE lists.
    for (int32_t v : t.items) {
      if (std::find(VARCODE.VARCODE.begin(), VARCODE.VARCODE.end(), v) == VARCODE.VARCODE.end()) {
        faults.line("(' *** ERROR, ITEM',I4,' IS NOT AN ANALYSED VARIABLE')", {v});
        return std::nullopt;
      }
    }
  } else {
    for (int32_t v : t.items) {
      if (v < 1 || v > kMaxItemField) {
        faults.line(
            "(' *** ERROR, GROUP, ITEM OR PARAMETER NUMBER OF A CONSTRAINT',' IS OUT OF RANGE')");
        return std::nullopt;
      }
    }
  }

  // A Rasch item's slopes are fixed at 1: a start value or an equality
  // would free them and fit another model than the Rasch model written.
  if (free && t.ptype == 1) {
    const int32_t ivb = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
    for (int32_t v : t.items)
      for (int32_t j = 1; j <= ivb; ++j)
        if (VARCODE.VARCODE[std::size_t(j - 1)] == v &&
            ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 14) {
          faults.line(
              "(' *** ERROR, ITEM',I4,' IS A RASCH ITEM: ITS SLOPE IS FIXED AT 1, AND A START'/"
              "11X,'VALUE OR AN EQUALITY WOULD FREE IT (FOR FREE SLOPES USE PARAMETER=1PL OR "
              "2PL)')",
              {v});
          return std::nullopt;
        }
  }
  return t;
}

// The value of a statement that gives one, in the range of its parameter:
// a lower asymptote, fixed or started, lies from 0 to 0.99 (the single
// precision of every value is the rule all statement values share). False
// after a fault.
bool value_fits(const StatementValue& value, const std::vector<Token>& tokens,
                StatementFaults& faults) {
  const bool asymptote =
      std::any_of(tokens.begin(), tokens.end(), [](const Token& t) { return t.ptype == 3; });
  if (!asymptote) return true;
  const std::string fault = value_in_range(value, "LOWER ASYMPTOTE", 0.0, true, kMaxAsymptote, true);
  if (fault.empty()) return true;
  faults.why(fault);
  return false;
}

// Tokens pair their items in order: each must name as many items.
bool tokens_pair(const std::vector<Token>& tokens, StatementFaults& faults) {
  for (std::size_t k = 1; k < tokens.size(); ++k) {
    const std::size_t a = tokens[0].items.size(), b = tokens[k].items.size();
    if (a == b) continue;
    faults.why("ITS TOKENS NAME " + std::to_string(a) + " AND " + std::to_string(b) +
               " ITEMS: TOKENS PAIR THEIR ITEMS IN ORDER,\nSO EVERY TOKEN OF A STATEMENT MUST "
               "NAME AS MANY ITEMS.");
    return false;
  }
  return true;
}

// Writes the elements of the statement's tokens: item i of a token gets
// constraint number FIRST + i, group by group; the signs tell a free
// statement from a fixed one. The statement must fit the store.
void write_elements(const std::vector<Token>& tokens, int32_t first, bool free, Store& st) {
  const int32_t print = CTLCOM.print_level;
  const int32_t sign = free ? 1 : -1;
  for (const Token& t : tokens) {
    for (std::size_t i = 0; i < t.items.size(); ++i) {
      const int32_t cons = first + int32_t(i);
      for (int32_t g = t.glow; g <= t.ghigh; ++g) {
        const int32_t w1 = sign * (cons * 10000 + g * 100 + t.param);
        const int32_t w2 = sign * (cons * 10000 + t.ptype * 1000 + t.items[i]);
        st.nelem += 1;
        // Element e lives in words 2e+3 and 2e+4.
        st.constr[std::size_t(2 * st.nelem + 2)] = w1;
        st.constr[std::size_t(2 * st.nelem + 3)] = w2;
        if (print >= 1) {
          rt::write(UNIT_LISTING,
                    "('CONS=',I2,' GROUP=',I2,' ITEM=',I3,' TYPE=',I1,' PARAM=',I1,' PFREE=',L1)",
                    {cons, g, t.items[i], t.ptype, t.param, free});
          rt::write(UNIT_LISTING, "(' CONST=',I12,1X,I12)", {w1, w2});
        }
      }
    }
  }
}

}  // namespace

void SUBCON(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> /*LAB*/, std::span<int32_t> CONSTR, std::span<float> CONSTS) {
  Store st{CONSTR, CONSTS};
  SUBCON_SAVED = SubconSaved{};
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
    StatementFaults faults(sspan);
    if (const std::string form = statement_form_fault(stmt); !form.empty()) {
      faults.why(form);
      continue;
    }
    bool free = true;
    StatementValue value;  // the number the statement gives, if any
    float constant = CONSTR_NO_VALUE;
    int32_t tokens_end = L;  // tokens are read from positions 1 .. tokens_end
    if (!equality) {
      // The value is one number, read by the rule of every statement value.
      value = read_statement_value(sspan, last_eq + 1, '=', 0);
      if (value.reported) continue;  // GETVAL has said why
      if (!value.fault.empty()) {
        faults.why(value.fault);
        continue;
      }
      // "*" alone starts the parameters from 0.
      value.given = true;
      free = value.start;  // "*": a start value; ";": a fixed value
      constant = value.single;
      tokens_end = last_eq - 1;
    }

    // The tokens, each read whole before anything is stored.
    std::vector<Token> tokens;
    bool read_all = true;
    int32_t ntok = 0;
    int32_t a = 1;
    while (a <= tokens_end) {
      int32_t b = a;
      while (b <= tokens_end && stmt[std::size_t(b - 1)] != '=' && stmt[std::size_t(b - 1)] != ';')
        ++b;
      ++ntok;
      std::optional<Token> t =
          read_token(stmt.substr(std::size_t(a - 1), std::size_t(b - a)), ntok, free, rsm, faults);
      if (t)
        tokens.push_back(std::move(*t));
      else
        read_all = false;
      if (b <= tokens_end && stmt[std::size_t(b - 1)] == ';') break;
      a = b + 1;
    }
    if (!read_all) continue;
    if (value.given && !value_fits(value, tokens, faults)) continue;
    if (!tokens_pair(tokens, faults)) continue;

    // Every token starts again at the statement's first number.
    const int32_t first = st.used + 1;
    const int32_t nitems = tokens.empty() ? 0 : int32_t(tokens.front().items.size());
    if (nitems == 0) continue;
    int64_t nelem = 0;
    for (const Token& t : tokens) nelem += int64_t(t.items.size()) * (int64_t(t.ghigh) - t.glow + 1);
    if (first + nitems - 1 > st.max_numbers || st.nelem + nelem > st.max_elements) {
      faults.line(
          "(' *** ERROR, MORE THAN 498 CONSTRAINT ELEMENTS OR 400',' CONSTRAINT NUMBERS')");
      continue;
    }
    write_elements(tokens, first, free, st);
    const int32_t highest = first + nitems - 1;
    for (int32_t n = first; n <= highest; ++n) {
      st.consts[std::size_t(n - 1)] = constant;
      SUBCON_SAVED.statement.push_back(int32_t(SUBCON_SAVED.text.size()));
    }
    if (value.given && free) SUBCON_SAVED.starts.push_back(int32_t(SUBCON_SAVED.text.size()));
    SUBCON_SAVED.text.emplace_back(stmt);
    SUBCON_SAVED.record.push_back(statement_record(sspan));
    st.used = highest;
  }

  if (words >= 1) CONSTR[0] = st.used;
  if (words >= 2) CONSTR[1] = st.nelem;
}

void reset_subcon_saved() { SUBCON_SAVED = SubconSaved{}; }

int32_t constraint_statement(int32_t N) {
  const auto& of = SUBCON_SAVED.statement;
  return N >= 1 && std::size_t(N) <= of.size() ? of[std::size_t(N - 1)] : -1;
}

}  // namespace pellam
