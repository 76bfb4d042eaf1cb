// mleqn.cpp: the multilevel model equations of the MODEL section.
#include "input/mleqn.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/scanners.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Parses the equations of a multilevel model into codes and covariate lists, then lays them out in
// the rows of the pattern matrix. level1_equation and level2_equation write the coefficient codes
// at once, but keep the covariates in MultilevelLists, because the rows for these depend on MLFLAG
// and MLSIZE1, which are final only when all equations are read. multilevel_finish must therefore
// run last: it fills in missing level-2 equations, places the lists, takes the level-1 covariates
// out of the items and prints the result. Errors are counted in ERRCODE and parsing goes on, so
// one run can report several.
constexpr int32_t ROWS = PatternMatrixRecord::ROWS;
constexpr int32_t SLOTS = PatternMatrixRecord::SLOTS;
constexpr int32_t L1_ROOM = 50;  // level-1 list: count and 49 covariates
constexpr int32_t L2_ROOM = 30;  // each level-2 list: count and 29 covariates
constexpr int32_t L2_LISTS = 50;
constexpr int32_t RPATMX_DIMS_ML = 30;  // dimensions RPATMX holds

// Lists the message and counts it, then returns: the caller itself has to skip the write that
// would not fit.
void ml_error(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
  rt::write(UNIT_LISTING, fmt, items);
  RUNOPT.ERRCODE += 1;
}

// v counts from 1. A number outside the table gives an empty view, so the listing can print it
// without reading past LAB.
std::string_view label_of(std::span<const char> LAB, int32_t v) {
  if (v < 1 || std::size_t(v) * LABLEN > LAB.size()) return {};
  return std::string_view(LAB.data() + std::size_t(v - 1) * LABLEN, LABLEN);
}

// Variable numbers of every label of LAB(1..NVAR) equal to TEXT as
// 32-character texts.
std::vector<int32_t> matching_labels(std::string_view TEXT, std::span<const char> LAB,
                                     int32_t NVAR) {
  std::vector<int32_t> out;
  // A longer text must be turned away here, as the resize below would cut it to 32 characters and
  // could make it equal to a label.
  if (TEXT.size() > std::size_t(LABLEN)) return out;
  std::string want(TEXT);
  want.resize(LABLEN, ' ');
  const int32_t n = std::min<int32_t>(NVAR, static_cast<int32_t>(LAB.size() / LABLEN));
  for (int32_t v = 1; v <= n; ++v) {
    std::string have(label_of(LAB, v));
    // Labels may be filled up with NUL characters; as blanks they compare equal to the padded
    // text.
    for (char& c : have)
      if (c == '\0') c = ' ';
    // The search goes on after a match, so a label carried by two variables yields both numbers,
    // and both enter the covariate list.
    if (have == want) out.push_back(v);
  }
  return out;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Sets a code of the PATTERN MATRIX, refusing a row or slot outside it.
void set_code(int32_t row, int32_t slot, int32_t code) {
  if (row < 1 || row > ROWS || slot < 1 || slot > SLOTS) {
    ml_error(
        "(/' *** ERROR *** MULTILEVEL MODEL: ROW',I6,' SLOT',I4,' LIES OUTSIDE THE',"
        "' PATTERN MATRIX')",
        {row, slot});
    return;
  }
  PATTERN_MATRIX.at(row, slot) = code;
}

}  // namespace

void level1_equation(std::span<const char> STMT, int32_t FIRST, MultilevelLists& L,
                     std::span<const char> LAB, int32_t NVAR) {
  const int32_t last = static_cast<int32_t>(STMT.size());
  // Positions count from 1. Anything outside the statement reads as ";", so looking one or two
  // characters ahead needs no bounds test and a statement without its ";" still ends.
  auto at = [&](int32_t p) { return p >= 1 && p <= last ? STMT[std::size_t(p - 1)] : ';'; };
  MLRCOM.MLFLAG += 1;
  // An equation without a coefficient is refused whole by the caller: its
  // terms draw no message of their own.
  bool any_coefficient = false;
  for (int32_t k = FIRST; k < last; ++k)
    if ((k == FIRST || at(k - 1) == '+') && at(k) == 'B' && is_digit(at(k + 1)))
      any_coefficient = true;
  // MLFLAG has already gone up here, while MLSIZE1 and the covariate list stay as they were.
  if (!any_coefficient) return;
  int32_t count = 0;
  bool full = false;
  int32_t p = FIRST;
  while (p <= last) {
    // The term's first two characters.
    const int32_t term_from = p;
    const char c1 = at(p), c2 = at(p + 1);
    int32_t lead = 0;
    const bool coefficient = c1 == 'B' && is_digit(c2);
    const bool residual = c1 == 'D' && is_digit(c2);
    if (coefficient) {
      const int32_t d = c2 - '0';
      MLRCOM.MLSIZE1 += 1;
      // B1 puts code 2 in slot 2 of row 500; multilevel_finish looks for this code to tell which
      // coefficients the equation has.
      set_code(500, d + 1, d + 1);
      lead = 2;
    } else if (residual) {
      MLRCOM.MLDIST = c2 - '0';
      lead = 2;
    }
    p += lead;
    std::string text;
    while (p <= last && at(p) != '+' && at(p) != ';') {
      const char c = at(p);
      // Dropping the "*" and the quotes leaves the bare covariate name: B1*'AGE' gives AGE, and B0
      // gives an empty text.
      if (c != '*' && c != '\'' && c != '"') text.push_back(c);
      ++p;
    }
    // The term as written, with its "*" and quotes, for the messages only.
    const std::string term(STMT.data() + (term_from - 1),
                           std::size_t(std::min(p, last + 1) - term_from));
    // A term that is no coefficient (with its covariate) nor the residual
    // would be dropped, and the model fitted without it.
    if (!coefficient && !residual && !term.empty()) {
      STMERR("MODEL", STMT,
             wrap_why("THE TERM " + term +
                      " OF THE LEVEL-1 EQUATION IS NONE OF ITS TERMS: B0, B1*X, ... (A "
                      "COEFFICIENT, TIMES A PERSON-LEVEL COVARIATE) AND D1, THE RESIDUAL."));
      // An emptied text keeps the refused term out of the covariate list below.
      text.clear();
    } else if (residual && !text.empty()) {
      STMERR("MODEL", STMT,
             wrap_why("THE TERM " + term +
                      " OF THE LEVEL-1 EQUATION IS NO RESIDUAL: THE RESIDUAL D1 HAS NO "
                      "COVARIATE."));
      text.clear();
    } else if (!text.empty() && matching_labels(text, LAB, NVAR).empty()) {
      STMERR("MODEL", STMT,
             wrap_why("THE COVARIATE " + text + " OF THE TERM " + term +
                      " OF THE LEVEL-1 EQUATION IS NO VARIABLE OF THE RUN."));
      text.clear();
    }
    const bool end = p > last || at(p) == ';';
    if (!end) ++p;  // past "+"
    if (!text.empty()) {
      for (const int32_t v : matching_labels(text, LAB, NVAR)) {
        // Element 0 holds the count, so 49 numbers fit: with count at 49 the next index would be
        // 50, one past the end. The flag full keeps this to one message an equation.
        if (count + 1 >= L1_ROOM) {
          if (!full)
            ml_error("(/' *** ERROR *** MORE THAN',I3,' COVARIATES IN THE LEVEL-1 EQUATION')",
                     {L1_ROOM - 1});
          full = true;
          break;
        }
        L.level1[std::size_t(++count)] = v;
      }
    }
    if (end) break;
  }
  // The count is stored last, when the numbers behind it are in place.
  L.level1[0] = count;
}

void level2_equation(std::span<const char> STMT, MultilevelLists& L, std::span<const char> LAB,
                     int32_t NVAR) {
  const int32_t last = static_cast<int32_t>(STMT.size());
  auto at = [&](int32_t p) { return p >= 1 && p <= last ? STMT[std::size_t(p - 1)] : ';'; };
  if (!is_digit(at(2))) {
    STMERR("MODEL", STMT, "A LEVEL-2 EQUATION MUST BEGIN WITH B AND ONE DIGIT.");
    return;
  }
  // One digit gives q from 0 to 9, which fits the ten places of L.equation.
  const int32_t q = at(2) - '0';
  int32_t eq = 3;
  while (eq <= last && at(eq) != '=') ++eq;
  if (eq > last) {
    STMERR("MODEL", STMT, "\"=\" NOT FOUND IN A LEVEL-2 EQUATION.");
    return;
  }
  int32_t gcount = 0, covcount = 0, list = 0;
  bool full = false;
  int32_t p = eq + 1;
  while (p <= last && at(p) != ';') {
    const char c1 = at(p);
    int32_t term_list = 0;
    if (c1 == 'G' && is_digit(at(p + 1)) && is_digit(at(p + 2))) {
      const int32_t e1 = at(p + 1) - '0', e2 = at(p + 2) - '0';
      // For B1=G10+G11*SIZE+U1; row 502 gets code 2 in slot 1 from G10 and code 2 in slot 2 from
      // G11.
      set_code(501 + q, e2 + 1, e1 + 1);
      gcount += 1;
      term_list = e1 + 1;
      p += 3;
    } else if (c1 == 'U' && is_digit(at(p + 1))) {
      const int32_t e = at(p + 1) - '0';
      // The random part of Bq stands on dimension q + 1, the coefficient's
      // own, whatever U terms came before: the likelihood reads the scale
      // of coefficient d on dimension d, and VARIANCES names Uq so.
      const int32_t k = q + 1;
      if (k > RPATMX_DIMS_ML) {
        ml_error("(/' *** ERROR *** MORE THAN',I3,' RANDOM EFFECTS (U TERMS)')", {RPATMX_DIMS_ML});
      } else {
        MLRCOM.MLNRAND = std::max(MLRCOM.MLNRAND, k);
        // RPATMX holds a lower triangle row by row, so the diagonal of dimension k is element
        // k(k+1)/2 counted from 1: for U1, k is 2 and the index is 2.
        PATTERN_MATRIX.RPATMX[std::size_t(k * (k + 1) / 2 - 1)] = k;
      }
      term_list = e + 1;
      p += 2;
    } else {
      const int32_t from = p;
      while (p <= last && at(p) != '+' && at(p) != ';') ++p;
      STMERR("MODEL", STMT,
             wrap_why("THE TERM " + std::string(STMT.data() + (from - 1), std::size_t(p - from)) +
                      " OF A LEVEL-2 EQUATION MUST BEGIN WITH G AND TWO DIGITS OR U AND ONE "
                      "DIGIT."));
      // The "+" has to be passed before the next round; standing on it, the loop would read an
      // empty term again and again.
      if (at(p) == '+') ++p;
      continue;
    }
    list = term_list;
    std::string text;
    while (p <= last && at(p) != '+' && at(p) != ';') {
      const char c = at(p);
      if (c != '*' && c != '\'' && c != '"') text.push_back(c);
      ++p;
    }
    if (!text.empty() && matching_labels(text, LAB, NVAR).empty()) {
      // A covariate that names no variable would leave its term without it.
      STMERR("MODEL", STMT,
             wrap_why("THE COVARIATE " + text +
                      " OF A TERM OF THE LEVEL-2 EQUATION IS NO VARIABLE OF THE RUN."));
      text.clear();
    }
    if (!text.empty()) {
      for (const int32_t v : matching_labels(text, LAB, NVAR)) {
        // Slot 1 of a list is its count and numbers start at slot 2, so the 29th covariate goes to
        // slot 30, the last one.
        if (covcount + 2 > L2_ROOM) {
          if (!full)
            ml_error("(/' *** ERROR *** MORE THAN',I3,' COVARIATES IN A LEVEL-2 EQUATION')",
                     {L2_ROOM - 1});
          full = true;
          break;
        }
        // covcount runs through the whole equation and does not restart with a term, so
        // G11*X+G12*Z fills slots 2 and 3 of list 2.
        L.l2(list, covcount + 2) = v;
        covcount += 1;
      }
    }
    if (at(p) == '+') ++p;
  }
  // One width serves all level-2 lists, so the equation with the most G terms sets it.
  MLRCOM.MLSIZE2 = std::max(MLRCOM.MLSIZE2, gcount);
  // list is the one chosen by the last accepted term; it stays 0, and no count is stored, when no
  // term was accepted.
  if (list >= 1 && list <= L2_LISTS) L.l2(list, 1) = covcount;
  // Set even if some terms were refused, so that multilevel_finish adds no Gq0 to an equation the
  // user did write.
  L.equation[std::size_t(q)] = true;
}

void multilevel_finish(const MultilevelLists& L, std::span<const char> LAB, int32_t NVAR) {
  (void)NVAR;
  // A coefficient of the level-1 equation without a level-2 equation is
  // fixed: the same for every case, estimated as its term Gq0 (as if the
  // section held Bq=Gq0;). Without it the coefficient would enter the
  // latent value as 0 and its free parameter would never move.
  for (int32_t q = 0; q < int32_t(L.equation.size()); ++q) {
    // Row 500 shows whether Bq occurs in the level-1 equation; a q that does not occur gets no
    // term.
    if (L.equation[std::size_t(q)] || PATTERN_MATRIX.at(500, q + 1) != q + 1) continue;
    set_code(501 + q, 1, q + 1);
    // This has to come before size2 is read below: with fixed coefficients alone MLSIZE2 would
    // still be 0 and no level-2 list would be written.
    MLRCOM.MLSIZE2 = std::max(MLRCOM.MLSIZE2, int32_t(1));
  }
  // The lists start behind the coefficient rows. With one level-1 equation and B0 and B1, rows 501
  // and 502 hold the G codes, 503 the level-1 list, 504 and 505 the lists of B0 and B1.
  const int32_t base = 500 + MLRCOM.MLFLAG + MLRCOM.MLSIZE1;
  const int32_t size1 = MLRCOM.MLSIZE1, size2 = MLRCOM.MLSIZE2;
  // Level-1 covariate list.
  if (size1 > SLOTS || size1 > L1_ROOM) {
    ml_error("(/' *** ERROR *** MULTILEVEL MODEL: ',I4,' LEVEL-1 COEFFICIENTS, AT MOST',I3)",
             {size1, SLOTS});
  } else if (size1 >= 1) {
    // size1 slots hold the count and size1 - 1 numbers, which is enough when B0 has no covariate:
    // for B0+B1*AGE slot 1 is 1 and slot 2 the number of AGE.
    for (int32_t s = 1; s <= size1; ++s) set_code(base, s, L.level1[std::size_t(s - 1)]);
  }
  // Level-2 covariate lists.
  if (size2 > L2_ROOM) {
    ml_error("(/' *** ERROR *** MULTILEVEL MODEL: ',I4,' LEVEL-2 COEFFICIENTS, AT MOST',I3)",
             {size2, L2_ROOM});
  } else {
    for (int32_t i = 1; i <= std::min(size1, L2_LISTS); ++i)
      for (int32_t s = 1; s <= size2; ++s) set_code(base + i, s, L.l2(i, s));
  }
  // Person-level covariates are not items: they leave the item list, which
  // closes up behind them with its codes.
  const int32_t ncov = std::min<int32_t>(L.level1[0], L1_ROOM - 1);
  if (size1 >= 2 && ncov >= 1) {
    auto is_cov = [&](int32_t v) {
      for (int32_t k = 1; k <= ncov; ++k)
        if (L.level1[std::size_t(k)] == v) return true;
      return false;
    };
    const int32_t ivb = std::min<int32_t>(DATDES.IVB, 500);
    int32_t kept = 0;
    for (int32_t j = 1; j <= ivb; ++j) {
      const int32_t v = VARCODE.VARCODE[std::size_t(j - 1)];
      // A zero entry stands for no variable and keeps its place.
      if (v != 0 && is_cov(v)) continue;
      ++kept;
      // Until the first covariate is dropped, entries already stand where they belong. After that
      // kept is below j, so a copy never overwrites an entry still to be read: items 4, 7, 2 with
      // covariate 7 become 4, 2.
      if (kept == j) continue;
      VARCODE.VARCODE[std::size_t(kept - 1)] = v;
      if (j <= ItemCategoryTable::ITEMS) {
        ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(kept - 1)] =
            ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
        ITEM_CATEGORY_TABLE.JITEMC[std::size_t(kept - 1)] =
            ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
      }
      for (int32_t s = 1; s <= SLOTS; ++s) PATTERN_MATRIX.at(kept, s) = PATTERN_MATRIX.at(j, s);
    }
    // The places freed at the end are marked as holding no item, so that the moved entries do not
    // appear twice.
    for (int32_t j = kept + 1; j <= ivb; ++j) {
      VARCODE.VARCODE[std::size_t(j - 1)] = 0;
      if (j <= ItemCategoryTable::ITEMS) ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] = -1;
    }
    DATDES.IVB = kept;
  }

  // Printed after the rows are set and the items closed up, so the listing shows the final codes.
  if (CTLCOM.print_level >= 2 && MLRCOM.MLFLAG != 0) {
    auto row = [](int32_t r, int32_t n) {
      std::vector<int32_t> v;
      // Cuts the width to the slots of a row and shows 0 for a row outside the matrix, since the
      // listing is also reached after size errors.
      for (int32_t s = 1; s <= std::min(n, SLOTS); ++s)
        v.push_back(r >= 1 && r <= ROWS ? PATTERN_MATRIX.at(r, s) : 0);
      return v;
    };
    rt::write(UNIT_LISTING, "(//'<SUBMOD> -- MULTILEVEL MODELING')");
    rt::write(UNIT_LISTING, "('L1 - B0 + n(covariates)')");
    {
      const auto r500 = row(500, 10);
      rt::write(UNIT_LISTING, "(2X,10I4)", {std::span<const int32_t>(r500)});
    }
    rt::write(UNIT_LISTING, "(2X,'VARIANCE ',I3)", {MLRCOM.MLDIST});
    rt::write(UNIT_LISTING, "(2X,'L1 COVARIATES ',I2)", {MLRCOM.MLSIZE1});
    if (ncov >= 1) {
      const std::vector<int32_t> covs(L.level1.begin() + 1, L.level1.begin() + 1 + ncov);
      rt::write(UNIT_LISTING, "(2X,'COVARIATE ITEMS =',10I4)", {std::span<const int32_t>(covs)});
      std::vector<std::string> labs;
      for (const int32_t v : covs) labs.emplace_back(label_of(LAB, v));
      rt::write(UNIT_LISTING, "(2X,'COVARIATE =',10A10)", {std::span<const std::string>(labs)});
    }
    rt::write(UNIT_LISTING, "('L2')");
    for (int32_t r = 501; r <= 500 + size1; ++r) {
      const auto codes = row(r, size1);
      rt::write(UNIT_LISTING, "(2X,10I4)", {std::span<const int32_t>(codes)});
    }
    rt::write(UNIT_LISTING, "(2X,'VARIANCE ',I3)", {MLRCOM.MLNRAND});
    rt::write(UNIT_LISTING, "(2X,'L2 COVARIATES ',I2)", {MLRCOM.MLSIZE2});
    for (int32_t i = 1; i <= L2_LISTS; ++i) {
      // The count is capped at 29 so that slot n + 1 read below stays inside the list.
      const int32_t n = std::min(L.l2(i, 1), L2_ROOM - 1);
      if (n < 1) continue;
      std::vector<std::string> labs;
      for (int32_t k = 2; k <= n + 1; ++k) labs.emplace_back(label_of(LAB, L.l2(i, k)));
      rt::write(UNIT_LISTING, "(2X,'COVARIATE =',10A10)", {std::span<const std::string>(labs)});
    }
    rt::write(UNIT_LISTING, "(2X,'U')");
    for (int32_t k = 1; k <= std::min(MLRCOM.MLNRAND, RPATMX_DIMS_ML); ++k) {
      // Row k of the triangle has k elements and starts at index k(k-1)/2: row 3 is indices 3 to
      // 5, its diagonal last.
      const std::vector<int32_t> codes(PATTERN_MATRIX.RPATMX.begin() + k * (k - 1) / 2,
                                       PATTERN_MATRIX.RPATMX.begin() + k * (k + 1) / 2);
      rt::write(UNIT_LISTING, "(2X,10I4)", {std::span<const int32_t>(codes)});
    }
  }
}

}  // namespace pellam
