// patarg_constraints.cpp: constraints in the PATTERN MATRIX and the
// renumbering of the free parameters.
#include "model/patarg_constraints.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/mldata.h"
#include "input/errors.h"
#include "input/subcon.h"
#include "model/conelm.h"
#include "model/patarg_listing.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kParams = 600;      // room of FRCE and FXCE
constexpr int32_t kGroupCodes = 800;  // equality codes of a multiple-group model start after it

int32_t& slot_at(int32_t r, int32_t s) { return PATTERN_MATRIX.at(r, s); }

int32_t item_type(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }

// Slot of a parameter of KIND with INDEX; 0 when the kind is unknown.
int32_t kind_slot(int32_t kind, int32_t index) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  switch (kind) {
    case 1:
      return M + 2 + index;
    case 2:
      return index + 2;
    case 3:
      return 1;
    case 4:
      return M + D + 3 + index;
    default:
      return 0;
  }
}

// The value a code stands for (code rule), with FRCE for a free code.
double code_value(int32_t code) {
  if (code > 0) return code <= kParams ? PARVAL.FRCE[std::size_t(code - 1)] : 0.0;
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  const int32_t k = -code - 1;
  return k <= kParams ? PARVAL.FXCE[std::size_t(k - 1)] : 0.0;
}

void constraint_error(int32_t c, int32_t g, int32_t v, std::string_view why) {
  rt::write(UNIT_LISTING, "(/' *** ERROR *** CONSTRAINT',I4,' GROUP',I3,' VARIABLE',I4,':'/15X,A)",
            {c, g, v, why});
  RUNOPT.ERRCODE += 1;
}

void limit_error(std::string_view what, int32_t value, int32_t limit) {
  rt::write(UNIT_LISTING, "(/' *** ERROR *** ',A,I6,' EXCEEDS THE LIMIT OF',I5)",
            {what, value, limit});
  RUNOPT.ERRCODE += 1;
}

// Number of elements of the store and the words they take, clipped to it.
int32_t element_count(std::span<const int32_t> CONSTR) {
  return CONSTR.size() >= 2 ? CONSTR[1] : 0;
}

// The parameters LETTER1 .. LETTER<LAST> in words: "B1", "B1 TO B4".
std::string parameter_range(char letter, int32_t last) {
  const std::string first = std::string(1, letter) + "1";
  if (last <= 1) return first;
  return first + " TO " + letter + std::to_string(last);
}

// A value for a message line, without the blanks of its field.
std::string value_text(double v) {
  std::string t = rt::format("(G12.5)", {v});
  const auto a = t.find_first_not_of(' ');
  const auto b = t.find_last_not_of(' ');
  return a == std::string::npos ? t : t.substr(a, b - a + 1);
}

// The statement's text and record, for an error under it.
struct Source {
  std::string_view text;
  int32_t record = 0;
};
Source statement_source(int32_t s) {
  const SubconSaved& saved = SUBCON_SAVED;
  if (s < 0 || std::size_t(s) >= saved.text.size()) return {};
  return {saved.text[std::size_t(s)], saved.record[std::size_t(s)]};
}

// An error under statement S of the CONSTRAINTS section: the listing gets
// the statement and WHY (lines split at "\n"), the window the statement and
// the first line.
void statement_error(int32_t s, std::string_view why) {
  const Source src = statement_source(s);
  STMERR_AT("CONSTRAINTS", src.record, src.text, why);
  const std::string head =
      src.record > 0 ? rt::format("(' *** ERROR *** CONSTRAINTS SECTION, RECORD',I5,': ',A)",
                                  {src.record, src.text})
                     : rt::format("(' *** ERROR *** CONSTRAINTS SECTION: ',A)", {src.text});
  rt::console(head);
  rt::console(" " + std::string(why.substr(0, why.find('\n'))));
}

// One decoded element of the store.
struct Element {
  int32_t e = 0;  // element number, 3 .. E + 2
  int32_t c = 0, g = 0, j = 0, kind = 0, index = 0;
  bool eq = false;
  int32_t v = 0;  // the variable named
};

Element decode(std::span<const int32_t> CONSTR, int32_t e, std::span<const int32_t> INDX) {
  Element x;
  x.e = e;
  const auto W = CONSTR.subspan(std::size_t(2 * e - 2), 2);
  CONELM(W, x.c, x.g, x.j, x.kind, x.index, x.eq, INDX);
  x.v = constraint_variable(W);
  return x;
}

// True when the parameter X names is an intercept that the item's family
// holds as a threshold (holds_thresholds): a statement's value is the
// intercept B = -b of a*theta + B, as the estimate tables list it, so such
// a slot takes the value negated.
bool holds_threshold(const Element& x) {
  return x.kind == 2 && x.j >= 1 && x.j <= ItemCategoryTable::ITEMS &&
         holds_thresholds(item_type(x.j));
}

// A statement's VALUE as the slot of X holds it, and a slot's value as a
// statement writes it (the same map both ways).
double slot_value(const Element& x, double VALUE) { return holds_threshold(x) ? -VALUE : VALUE; }

// The parameter an element names, as a statement writes it ("B5").
std::string written_parameter(const Element& x) {
  const int32_t k = std::clamp(x.kind, 1, 4);
  return std::string(1, CONSTRAINT_KIND_LETTERS[2 * (k - 1)]) + std::to_string(x.index);
}

// Why element X names no parameter of the model, as the item it names (empty
// for a fault of no item) and what it lacks; an empty lack when it names one.
struct Fault {
  std::string item, lack;
};
Fault element_fault(const Element& x, std::span<const char> LABELS) {
  const std::string name = item_name(LABELS, x.v);
  const std::string item = name.substr(0, name.find_last_not_of(' ') + 1);
  if (x.j == 0) return {{}, "VARIABLE " + std::to_string(x.v) + " IS NOT AN ITEM OF THE MODEL"};
  if (GRPCOM.NGRP > 1 ? (x.g < 1 || x.g > GRPCOM.NGRP) : x.g > 1)
    return {{}, "GROUP " + std::to_string(x.g) + " IS NOT A GROUP OF THE MODEL"};
  const std::string why = missing_parameter(x.j, x.kind, x.index);
  if (!why.empty()) return {item, "NO PARAMETER " + written_parameter(x) + ": " + why};
  const int32_t s = kind_slot(x.kind, x.index);
  if (s < 1 || s > PatternMatrixRecord::SLOTS)
    return {item, "NO PARAMETER " + written_parameter(x) + ": ITS ROW HAS NO SLOT FOR IT"};
  return {};
}

// The line of one lack and the items that have it: "ITEM1 HAS NO ...",
// "ITEM1, ITEM2 AND ITEM3 HAVE NO ...", beyond three items a count.
std::string fault_line(const std::vector<std::string>& items, const std::string& lack) {
  if (items.empty()) return lack;
  constexpr std::size_t kNamed = 3;
  std::string who = items[0];
  const std::size_t named = items.size() > kNamed ? kNamed : items.size();
  for (std::size_t k = 1; k < named; ++k)
    who += (k + 1 == named && items.size() <= kNamed ? " AND " : ", ") + items[k];
  if (items.size() > kNamed) who += " AND " + std::to_string(items.size() - kNamed) + " MORE ITEMS";
  return who + (items.size() == 1 ? " HAS " : " HAVE ") + lack;
}

}  // namespace

bool has_constraints(std::span<const int32_t> CONSTR) { return !CONSTR.empty() && CONSTR[0] >= 1; }

std::string missing_parameter(int32_t J, int32_t KIND, int32_t INDEX) {
  const int32_t type = item_type(J);
  const int32_t K = std::max(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(J - 1)], 2);
  const int32_t D = std::max(FACINF.FACTORS, 1);
  const bool binary = type == 1 || (type >= 11 && type <= 14) || type == 10;
  const bool rating = type == 3, nominal = type == 5;
  const std::string categories = "ITS " + std::to_string(K) + " CATEGORIES HAVE ";
  switch (KIND) {
    case 1:
      if (rating) return "A RATING SCALE ITEM HAS NO SLOPE (ITS LOCATION IS S1)";
      if (nominal)
        return "A NOMINAL ITEM HAS NO SLOPE A: " + categories + "THE SLOPES " +
               parameter_range('S', K - 1);
      if (INDEX < 1 || INDEX > D)
        return D == 1 ? std::string("THE MODEL HAS ONE DIMENSION: ITS SLOPE IS A1")
                      : "THE MODEL HAS " + std::to_string(D) + " DIMENSIONS: ITS SLOPES ARE " +
                            parameter_range('A', D);
      return {};
    case 2: {
      const int32_t last = binary ? 1 : rating ? K - 2 : K - 1;
      if (INDEX >= 1 && INDEX <= last) return {};
      if (binary) return "A BINARY ITEM HAS ONE INTERCEPT, B1";
      if (rating)
        return "THE THRESHOLDS OF RATING SCALE ITEMS OF " + std::to_string(K) +
               " CATEGORIES ARE " + (last >= 1 ? parameter_range('B', last) : "NONE") +
               "; THE LAST, B" + std::to_string(K - 1) + ", IS FIXED AT 0";
      return categories + "THE INTERCEPTS " + parameter_range('B', last);
    }
    case 3:
      if (type != 13) return "ONLY 3PL ITEMS HAVE A LOWER ASYMPTOTE";
      if (INDEX != 1) return "ITS LOWER ASYMPTOTE IS C1";
      return {};
    case 4:
      if (nominal)
        return INDEX >= 1 && INDEX <= K - 1
                   ? std::string()
                   : categories + "THE SLOPES " + parameter_range('S', K - 1);
      if (rating) return INDEX == 1 ? std::string() : "A RATING SCALE ITEM HAS ONE LOCATION, S1";
      return "ONLY NOMINAL ITEMS (CATEGORY SLOPES) AND RATING SCALE ITEMS (LOCATION) HAVE S "
             "PARAMETERS";
    default:
      return "A PARAMETER IS A, B, C OR S";
  }
}

bool check_constraints(std::span<const int32_t> INDX, std::span<const char> LABELS,
                       std::span<const int32_t> CONSTR, std::span<const float> CONSTS) {
  const int32_t C = CONSTR[0];
  const int32_t E = element_count(CONSTR);
  const int32_t room_c = int32_t(std::min<std::size_t>(CONSTS.size(), MAX_CONSTRAINTS));
  if (C > room_c) {
    limit_error("NUMBER OF CONSTRAINTS", C, room_c);
    return false;
  }
  const int32_t room_e = std::max<int32_t>(int32_t(CONSTR.size()) / 2 - 2, 0);
  if (E < 0 || E > room_e) {
    limit_error("NUMBER OF CONSTRAINT ELEMENTS", E, room_e);
    return false;
  }
  // The faults of each statement, in store order: each lack once, with the
  // items that have it.
  struct Lacks {
    std::vector<std::string> lack;
    std::vector<std::vector<std::string>> items;
  };
  std::map<int32_t, Lacks> by_statement;
  std::vector<int32_t> order;
  bool ok = true;
  for (int32_t e = 3; e <= E + 2; ++e) {
    const Element x = decode(CONSTR, e, INDX);
    if (x.c < 1 || x.c > C) continue;  // never applied
    const Fault f = element_fault(x, LABELS);
    if (f.lack.empty()) continue;
    ok = false;
    const int32_t s = constraint_statement(x.c);
    if (s < 0) {
      constraint_error(x.c, x.g, x.v, fault_line(f.item.empty() ? std::vector<std::string>{}
                                                                : std::vector<std::string>{f.item},
                                                 f.lack));
      continue;
    }
    Lacks& l = by_statement[s];
    if (l.lack.empty()) order.push_back(s);
    const auto at = std::find(l.lack.begin(), l.lack.end(), f.lack);
    const std::size_t k = std::size_t(at - l.lack.begin());
    if (at == l.lack.end()) {
      l.lack.push_back(f.lack);
      l.items.emplace_back();
    }
    std::vector<std::string>& items = l.items[k];
    if (!f.item.empty() && std::find(items.begin(), items.end(), f.item) == items.end())
      items.push_back(f.item);
  }
  for (const int32_t s : order) {
    const Lacks& l = by_statement[s];
    std::string why;
    for (std::size_t k = 0; k < l.lack.size(); ++k)
      why += (k > 0 ? "\n" : "") + fault_line(l.items[k], l.lack[k]);
    statement_error(s, why);
  }
  if (!ok) return false;
  // An equality joins the values as the slots hold them, and the intercept
  // of a dichotomous or graded item is held negated: made equal to a
  // parameter held as listed (another family's intercept, a slope, an S or
  // C parameter), the two would be listed with opposite signs, not as the
  // statement writes them. Such a statement is refused, once.
  std::vector<std::vector<Element>> of(std::size_t(C) + 1);
  // The value a fixing statement gives each parameter, as written (the
  // last such statement's), by group, item, kind and index.
  std::map<std::array<int32_t, 4>, float> fixed_at;
  const auto key = [](const Element& x) { return std::array<int32_t, 4>{x.g, x.j, x.kind, x.index}; };
  for (int32_t e = 3; e <= E + 2; ++e) {
    const Element x = decode(CONSTR, e, INDX);
    if (x.c < 1 || x.c > C) continue;
    if (x.eq)
      of[std::size_t(x.c)].push_back(x);
    else if (std::size_t(x.c) <= CONSTS.size())
      fixed_at[key(x)] = CONSTS[std::size_t(x.c - 1)];
  }
  const auto shown = [](double v) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, float(v));
    return ec == std::errc() ? std::string(text, end) : std::string("?");
  };
  std::vector<int32_t> refused;
  for (int32_t c = 1; c <= C; ++c) {
    const std::vector<Element>& elements = of[std::size_t(c)];
    const auto held_negated = [](const Element& x) { return holds_threshold(x); };
    const auto negated = std::find_if(elements.begin(), elements.end(), held_negated);
    const auto listed = std::find_if_not(elements.begin(), elements.end(), held_negated);
    if (negated == elements.end() || listed == elements.end()) continue;
    const int32_t s = constraint_statement(c);
    if (s >= 0 && std::find(refused.begin(), refused.end(), s) != refused.end()) continue;
    refused.push_back(s);
    const auto named = [&](const Element& x) {
      const std::string name = item_name(LABELS, x.v);
      return name.substr(0, name.find_last_not_of(' ') + 1) + " " + written_parameter(x) +
             (GRPCOM.NGRP > 1 ? " OF GROUP " + std::to_string(x.g) : "");
    };
    const std::string held =
        "THE INTERCEPT B OF A DICHOTOMOUS OR GRADED ITEM IS HELD AS ITS THRESHOLD -B, THE\n"
        "INTERCEPTS OF PARTIAL CREDIT, RATING SCALE AND NOMINAL ITEMS, SLOPES, S AND C AS\n"
        "LISTED. MAKE EQUAL ONLY PARAMETERS HELD ALIKE.";
    const auto negated_value = fixed_at.find(key(*negated));
    const auto listed_value = fixed_at.find(key(*listed));
    std::string why;
    if (negated_value != fixed_at.end() && listed_value != fixed_at.end() &&
        -negated_value->second != listed_value->second) {
      // Both fixed at values the listing would show as written (0.5 and
      // 0.5): the equality joins the values as held, and those differ.
      const double b = negated_value->second, v = listed_value->second;
      why = wrap_why("IT MAKES " + named(*negated) + " AND " + named(*listed) + " EQUAL, FIXED AT " +
                     shown(b) + " AND " + shown(v) + ": AN EQUALITY JOINS THE VALUES AS THE "
                     "PROGRAM HOLDS THEM, AND IT HOLDS THE FIRST AS " + shown(-b) +
                     " AND THE SECOND AS " + shown(v) + ", WHICH NO EQUALITY MAKES ONE.") +
            "\n" + held;
    } else {
      why = "IT MAKES " + named(*negated) + " AND " + named(*listed) +
            " EQUAL, WHICH THE LISTING WOULD SHOW WITH OPPOSITE SIGNS:\n" + held;
    }
    if (s < 0)
      constraint_error(c, negated->g, negated->v, why);
    else
      statement_error(s, why);
    ok = false;
  }
  return ok;
}

bool insert_constraints(std::span<const int32_t> INDX, std::span<const char> LABELS,
                        std::span<const int32_t> CONSTR, std::span<const float> CONSTS,
                        bool LISTED) {
  const int32_t C = CONSTR[0];
  const int32_t E = element_count(CONSTR);
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t IVB = DATDES.IVB;
  const bool multi = GRPCOM.NGRP > 1;
  const int32_t ngrp = std::max(GRPCOM.NGRP, 1);
  const int32_t nf = PARVAL.NFRCE;  // free numbers before the constraints
  const int32_t print = CTLCOM.print_level;

  if (print == 1) {
    rt::write(UNIT_LISTING, "('<PATARG> # CONS=',I4,' CONTENT=',I4)", {C, E});
  }

  // The elements in store order, and those of every constraint.
  std::vector<Element> all;
  std::vector<std::vector<Element>> of(std::size_t(C) + 1);
  for (int32_t e = 3; e <= E + 2; ++e) {
    all.push_back(decode(CONSTR, e, INDX));
    const Element& x = all.back();
    if (x.c >= 1 && x.c <= C) of[std::size_t(x.c)].push_back(x);
  }
  auto slot_of = [&](const Element& x) -> int32_t& {
    return slot_at(multi ? (x.g - 1) * IVB + x.j : x.j, kind_slot(x.kind, x.index));
  };

  // Constrained slots. Equality constraints take temporary codes above every
  // other code; each remembers its start value.
  std::vector<double> start(std::size_t(C) + 1, 0.0);
  std::vector<char> started(std::size_t(C) + 1, 0);
  // The start each would have without a start value of its own, and
  // whether its statement gives one (GIVEN_STARTS).
  std::vector<double> plain(std::size_t(C) + 1, 0.0);
  std::vector<char> given(std::size_t(C) + 1, 0);
  GIVEN_STARTS = GivenStarts{};
  // Equality constraints that fixed a free parameter at the value of a
  // fixed one they named, with that value.
  std::vector<std::pair<int32_t, double>> met_fixed;
  PARVAL.NFXCE = 1;
  // The equality constraint whose temporary code CODE is; 0 for any other.
  auto equality_of = [&](int32_t code) {
    if (code <= nf) return int32_t(0);
    const int32_t c2 = multi ? code - kGroupCodes : code - nf;
    return c2 >= 1 && c2 <= C ? c2 : int32_t(0);
  };
  auto old_value = [&](int32_t code) {
    if (code > nf) {  // already a temporary code of another constraint
      const int32_t c2 = equality_of(code);
      return c2 != 0 ? start[std::size_t(c2)] : 0.0;
    }
    return code_value(code);
  };
  auto plain_value = [&](int32_t code) {
    if (code > nf) {
      const int32_t c2 = equality_of(code);
      return c2 != 0 ? plain[std::size_t(c2)] : 0.0;
    }
    return code_value(code);
  };
  // Every slot holding code FROM takes code TO.
  auto join = [&](int32_t from, int32_t to) {
    for (int32_t r = 1; r <= ngrp * IVB; ++r)
      for (int32_t s = 1; s <= PatternMatrixRecord::SLOTS; ++s)
        if (slot_at(r, s) == from) slot_at(r, s) = to;
  };
  for (int32_t c = 1; c <= C; ++c) {
    const std::vector<Element>& elements = of[std::size_t(c)];
    if (elements.empty()) continue;
    const float constant = CONSTS[std::size_t(c - 1)];
    if (print == 1)
      for (const Element& x : elements)
        rt::write(UNIT_LISTING, "(9X,'ELEMENT ',2I12)",
                  {CONSTR[std::size_t(2 * x.e - 2)], CONSTR[std::size_t(2 * x.e - 1)]});
    if (!elements.front().eq) {
      // A fixed value: every parameter named alone, each slot at the value
      // as it holds it (one fixed entry for each distinct value).
      int32_t codes[2] = {0, 0};  // as written, negated
      for (const Element& x : elements) {
        const bool negate = holds_threshold(x);
        int32_t& code = codes[negate ? 1 : 0];
        if (code == 0) {
          const double v = slot_value(x, double(constant));
          if (v == 1.0) {
            code = -1;
          } else {
            if (PARVAL.NFXCE + 1 > kParams) {
              limit_error("NUMBER OF FIXED VALUES", PARVAL.NFXCE + 1, kParams);
              return false;
            }
            PARVAL.NFXCE += 1;
            PARVAL.FXCE[std::size_t(PARVAL.NFXCE - 1)] = v;
            code = -1 - PARVAL.NFXCE;
          }
        }
        slot_of(x) = code;
      }
      continue;
    }
    int32_t code = multi ? kGroupCodes + c : nf + c;
    if (constant == CONSTR_NO_VALUE) {
      // Without a start value a fixed parameter among those named fixes
      // them all; two fixed values cannot both hold. A code of 0 is a
      // parameter the layout fixes at 0 (a slope on a trait the item's
      // factor lists do not name): fixed as any other. The values are
      // compared as the slots hold them and named as the statements write
      // them.
      int32_t fixed = 0;
      bool any_fixed = false;
      const Element* fixed_at = nullptr;
      bool fixes = false;  // a named parameter is not fixed yet
      for (const Element& x : elements) {
        const int32_t now = slot_of(x);
        fixes = fixes || now > 0;
        if (now > 0) continue;
        if (!any_fixed) {
          fixed = now;
          any_fixed = true;
          fixed_at = &x;
        } else if (code_value(now) != code_value(fixed)) {
          statement_error(constraint_statement(c),
                          "IT MAKES PARAMETERS EQUAL THAT ARE FIXED AT DIFFERENT VALUES, " +
                              value_text(slot_value(*fixed_at, code_value(fixed))) + " AND " +
                              value_text(slot_value(x, code_value(now))));
          return false;
        }
      }
      if (any_fixed) {
        code = fixed;
        if (fixes) met_fixed.emplace_back(c, slot_value(*fixed_at, code_value(fixed)));
      }
    }
    for (const Element& x : elements) {
      int32_t& slot = slot_of(x);
      if (code > 0 && !started[std::size_t(c)]) {
        // The statement's start value (as the first slot named holds it),
        // else the value the slot held.
        start[std::size_t(c)] =
            constant != CONSTR_NO_VALUE ? slot_value(x, double(constant)) : old_value(slot);
        started[std::size_t(c)] = 1;
        plain[std::size_t(c)] = plain_value(slot);
        given[std::size_t(c)] = constant != CONSTR_NO_VALUE ? 1 : 0;
        if (given[std::size_t(c)] != 0) {
          const int32_t st = constraint_statement(c);
          // A statement that starts several parameters is named once.
          if (st >= 0 && std::size_t(st) < SUBCON_SAVED.text.size()) {
            const std::string& text = SUBCON_SAVED.text[std::size_t(st)];
            std::vector<std::string>& named = GIVEN_STARTS.statements;
            if (std::find(named.begin(), named.end(), text) == named.end()) named.push_back(text);
          }
        }
      }
      // A parameter that shares its code with others (an earlier equality,
      // or the model's own sharing) brings them along: equalities chain, so
      // that a statement whose tokens overlap ($1-4A1=$2-5A1; items 1 and 2,
      // 2 and 3, ..., 4 and 5) makes all five equal, as do two statements
      // sharing a parameter.
      if (slot > 0 && slot != code) join(slot, code);
      slot = code;
    }
  }

  // A graded item's intercepts fall, each at least GRADED_THRESHOLD_GAP below the
  // one before it (its thresholds b = -B rise): fixed values that leave no
  // room for that, with the free ones between them, give some answer a
  // probability of 0, and no estimator can start. The statement that fixed
  // the later one is named. Each row also asks its free codes to fall in
  // slot order: FALLS_TO holds the asks, ABOVE counts per code the asks
  // that it fall below another.
  std::map<int32_t, std::vector<int32_t>> falls_to;
  std::map<int32_t, int32_t> above;
  for (int32_t g = 1; g <= ngrp; ++g)
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      if (item_type(j) != 4) continue;
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      const int32_t top = std::min({ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] + 1, M + 2,
                                    PatternMatrixRecord::SLOTS});
      // The row's asks of its free codes.
      for (int32_t s = 3, before = 0; s <= top; ++s) {
        const int32_t code = slot_at(r, s);
        if (code <= 0) continue;
        above.try_emplace(code, 0);
        if (before != 0 && before != code) {
          falls_to[before].push_back(code);
          ++above[code];
        }
        before = code;
      }
      // The last statement naming slot S of the row, and its item's name.
      const auto naming = [&](int32_t s) -> const Element* {
        const Element* named = nullptr;
        for (const Element& x : all)
          if (x.c >= 1 && x.c <= C && holds_threshold(x) && x.j == j && (multi ? x.g : 1) == g &&
              kind_slot(x.kind, x.index) == s)
            named = &x;
        return named;
      };
      const auto item_of = [&](const Element& x) {
        const std::string name = item_name(LABELS, x.v);
        return name.substr(0, name.find_last_not_of(' ') + 1);
      };
      const std::string group = multi ? " OF GROUP " + std::to_string(g) : "";
      // Two intercepts of the item made one parameter.
      for (int32_t s = 4; s <= top; ++s)
        for (int32_t t = 3; t < s; ++t)
          if (const int32_t code = slot_at(r, s); code > 0 && slot_at(r, t) == code) {
            if (const Element* named = naming(s); named != nullptr) {
              statement_error(constraint_statement(named->c),
                              item_of(*named) + " B" + std::to_string(s - 2) + group +
                                  " IS MADE EQUAL TO B" + std::to_string(t - 2) +
                                  ": A GRADED ITEM'S INTERCEPTS FALL, EACH AT LEAST 0.01 BELOW "
                                  "THE ONE BEFORE IT");
              return false;
            }
          }
      int32_t last = 0;
      for (int32_t s = 3; s <= top; ++s) {
        const int32_t code = slot_at(r, s);
        if (code > 0) continue;
        if (last != 0) {
          const double below = code_value(slot_at(r, last)), b = code_value(code);
          const double need = GRADED_THRESHOLD_GAP * double(s - last);
          if (b - below < need - 1.0e-6) {
            // The values as the statements write them.
            if (const Element* named = naming(s); named != nullptr) {
              statement_error(
                  constraint_statement(named->c),
                  item_of(*named) + " B" + std::to_string(s - 2) + group +
                      " (" + value_text(-b) + ") IS NOT AT LEAST " + rt::format("(F4.2)", {need}) +
                      " BELOW B" + std::to_string(last - 2) + " (" + value_text(-below) +
                      "): A GRADED ITEM'S INTERCEPTS FALL, EACH AT LEAST 0.01 BELOW THE ONE "
                      "BEFORE IT");
              return false;
            }
          }
        }
        last = s;
      }
    }

  // Equalities across graded items can ask an order of their shared
  // intercepts that no values meet (item 1's B1 made item 2's B3, and item
  // 2's B1 item 1's B3: each would fall below the other). The codes left
  // once every code that no other must lie above is taken, in turn, lie on
  // or below a circle of asks: refused, naming the last equality of an
  // intercept among them.
  std::vector<int32_t> ready;
  for (const auto& [code, count] : above)
    if (count == 0) ready.push_back(code);
  while (!ready.empty()) {
    const int32_t code = ready.back();
    ready.pop_back();
    above.erase(code);
    for (const int32_t next : falls_to[code])
      if (--above[next] == 0) ready.push_back(next);
  }
  if (!above.empty()) {
    const Element* named = nullptr;
    for (const Element& x : all)
      if (x.c >= 1 && x.c <= C && x.eq && holds_threshold(x) && above.count(slot_of(x)) != 0)
        named = &x;
    if (named != nullptr) {
      const std::string name = item_name(LABELS, named->v);
      statement_error(constraint_statement(named->c),
                      name.substr(0, name.find_last_not_of(' ') + 1) + " B" +
                          std::to_string(kind_slot(named->kind, named->index) - 2) +
                          (multi ? " OF GROUP " + std::to_string(named->g) : "") +
                          " IS MADE EQUAL TO INTERCEPTS THAT MUST LIE BOTH ABOVE AND BELOW IT: "
                          "A GRADED ITEM'S INTERCEPTS FALL, EACH AT LEAST 0.01 BELOW THE ONE "
                          "BEFORE IT");
      return false;
    }
  }

  // The constraints as they ended: FIXED marks the parameters that are.
  if (LISTED) {
    std::vector<char> fixed_now;
    for (const Element& x : all) fixed_now.push_back(x.c >= 1 && x.c <= C && slot_of(x) <= 0 ? 1 : 0);
    list_constraints(INDX, LABELS, CONSTR, fixed_now);
    for (const auto& [c, value] : met_fixed)
      rt::write(UNIT_LISTING,
                "(2X,'NOTE: CONSTRAINT',I4,' MAKES PARAMETERS EQUAL TO A FIXED ONE: ALL ARE FIXED "
                "AT ',A)",
                {c, std::string_view(value_text(value))});
    for (const Element& x : all)
      if (x.c >= 1 && x.c <= C && !x.eq && slot_of(x) > 0) {
        const std::string name = item_name(LABELS, x.v);
        const std::string what = name.substr(0, name.find_last_not_of(' ') + 1) + " " +
                                 written_parameter(x) +
                                 (GRPCOM.NGRP > 1 ? " OF GROUP " + std::to_string(x.g) : "");
        rt::write(UNIT_LISTING, "(2X,'NOTE: CONSTRAINT',I4,': A LATER START VALUE FREES ',A)",
                  {x.c, std::string_view(what)});
      }
  }

  if (print >= 1) {
    rt::write(UNIT_LISTING, multi ? "(/' UNSORTED PATTERN MATRIX -- MULTI-GROUP')"
                                  : "(/' UNSORTED PATTERN MATRIX - SINGLE GROUP')");
    for (int32_t r = 1; r <= ngrp * IVB; ++r) {
      std::vector<int32_t> row;
      for (int32_t s = 1; s <= std::min(2 * M + D + 3, PatternMatrixRecord::SLOTS); ++s)
        row.push_back(slot_at(r, s));
      rt::write(UNIT_LISTING, "(1X,I4,30I5)", {r, std::span<const int32_t>(row)});
    }
  }

  // Every place that holds a free code, family by family: the item slots
  // of every group, the latent correlations, the covariate effects and the
  // multilevel codes.
  std::vector<int32_t*> places;
  std::vector<int32_t> per_group;
  auto take = [&](int32_t& code) {
    if (code > 0) places.push_back(&code);
  };
  for (int32_t g = 1; g <= ngrp; ++g) {
    const std::size_t before = places.size();
    const int32_t base = (g - 1) * IVB;
    for (int32_t j = 1; j <= IVB; ++j) take(slot_at(base + j, 1));
    for (int32_t j = 1; j <= IVB; ++j)
      for (int32_t s = 2; s <= M + 2; ++s) take(slot_at(base + j, s));
    for (int32_t d = 1; d <= D; ++d)
      for (int32_t j = 1; j <= IVB; ++j) take(slot_at(base + j, M + 2 + d));
    for (int32_t j = 1; j <= IVB; ++j) {
      if (item_type(j) == 5) {
        for (int32_t s = M + D + 3; s <= 2 * M + D + 3; ++s) take(slot_at(base + j, s));
      } else if (item_type(j) == 3) {
        take(slot_at(base + j, M + D + 4));
      }
    }
    per_group.push_back(int32_t(places.size() - before));
  }
  const bool multilevel = MLRCOM.MLFLAG > 0;
  const int32_t ndim = multilevel ? MLRCOM.MLSIZE1 : 0;
  const int32_t corr_dims =
      std::max(D >= 2 || !multilevel ? D : 0, multilevel ? MLRCOM.MLNRAND : 0);
  for (int32_t p = 1; p <= corr_dims * (corr_dims + 1) / 2; ++p)
    take(PATTERN_MATRIX.RPATMX[std::size_t(p - 1)]);
  for (int32_t n = 1; n <= COVCOM.NICOVT; ++n)
    for (int32_t j = 1; j <= IVB; ++j) take(ITEM_CATEGORY_TABLE.at(j, 2 + n));
  for (int32_t k = 1; k <= COVCOM.NSCOVT; ++k) take(COVCOM.SCCODE[std::size_t(k - 1)]);
  if (COVCOM.NGCOVT > 0) {
    const int32_t L = COVCOM.GCOVT[std::size_t(COVCOM.NGCOVT - 1)] / 1000;
    for (int32_t l = 1; l <= L - 1; ++l)
      for (int32_t j = 1; j <= IVB; ++j)
        take(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)]);
  }
  if (multilevel) {
    for (int32_t m = 1; m <= ndim; ++m) take(slot_at(500, m));
    take(D1CODE);
    for (int32_t m = 1; m <= ndim; ++m)
      for (int32_t k = 1; k <= MLRCOM.MLSIZE2; ++k) take(slot_at(500 + m, k));
  }

  // Renumbering: the distinct codes become 1, 2, 3, ... in ascending order.
  const int32_t N = int32_t(places.size());
  std::vector<int32_t> list(places.size()), partner(places.size()), iv(places.size());
  for (std::size_t i = 0; i < places.size(); ++i) list[i] = *places[i];
  int32_t count = 0;
  SORTUQ(N, list, count, iv);
  MAKEUQ(list, partner, N);
  if (print == 3) {
    rt::write(UNIT_LISTING, "(' # params=',I6)", {N});
    rt::write(UNIT_LISTING, "(' NQ(NG)=',20I5)", {std::span<const int32_t>(per_group)});
    rt::write(UNIT_LISTING, "(' MPARM=',20I5)", {std::span<const int32_t>(partner)});
    rt::write(UNIT_LISTING, "(' NPARM=',20I5)", {std::span<const int32_t>(list)});
    rt::write(UNIT_LISTING, "(' NQ=',I6)", {N > 0 ? count : 0});
  }
  const int32_t nnew = N > 0 ? list[std::size_t(N - 1)] : 0;
  const int32_t ngroups_more = multi ? ngrp - 1 : 0;
  if (nnew + 2 * ngroups_more > kParams) {
    limit_error("NUMBER OF FREE PARAMETERS", nnew + 2 * ngroups_more, kParams);
    return false;
  }
  // New number of each distinct old code, and the start values that go
  // with it.
  std::map<int32_t, int32_t> renumber;
  std::vector<double> frce(PARVAL.FRCE.begin(), PARVAL.FRCE.end());
  for (int32_t i = 0; i < N; ++i) {
    const int32_t old = partner[std::size_t(i)];
    if (renumber.count(old)) continue;
    const int32_t n = IGPATN(old, list, partner, N);
    renumber[old] = n;
    frce[std::size_t(n - 1)] = old_value(old);
    if (const int32_t c2 = equality_of(old); c2 != 0 && given[std::size_t(c2)] != 0)
      GIVEN_STARTS.defaults.emplace_back(n, plain[std::size_t(c2)]);
  }
  for (int32_t* p : places) *p = renumber[*p];
  if (print == 3) {
    // The new number of every gathered code, in the order gathered.
    std::vector<int32_t> now;
    for (const int32_t* p : places) now.push_back(*p);
    rt::write(UNIT_LISTING, "(' K=',20I5)", {std::span<const int32_t>(now)});
  }
  std::copy(frce.begin(), frce.end(), PARVAL.FRCE.begin());
  PARVAL.NFRCE = nnew;

  // The latent means and SDs of the later groups.
  GRPCOM.MEANCD[0] = 0;
  GRPCOM.SDCD[0] = -1;
  // The item DIF table frees every group's intercepts: a later group's mean
  // would shift with all its locations at no change of the likelihood, so
  // it stays at 0 there.
  const bool free_means = !(GRPCOM.DIFREQ > 0 && GRPCOM.DIFTEST == 1);
  for (int32_t g = 2; g <= ngrp && multi; ++g) {
    if (free_means) {
      GRPCOM.MEANCD[std::size_t(g - 1)] = ++PARVAL.NFRCE;
      PARVAL.FRCE[std::size_t(PARVAL.NFRCE - 1)] = 0.0;
    } else {
      GRPCOM.MEANCD[std::size_t(g - 1)] = 0;
    }
    GRPCOM.SDCD[std::size_t(g - 1)] = ++PARVAL.NFRCE;
    PARVAL.FRCE[std::size_t(PARVAL.NFRCE - 1)] = 1.0;
  }
  if (print == 3) rt::write(UNIT_LISTING, "(' NFRCE =',I6)", {PARVAL.NFRCE});
  return true;
}

}  // namespace pellam
