// mhdif.cpp: the Mantel-Haenszel DIF test (see mhdif.h).
#include "diagnostics/mhdif.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/getptn.h"
#include "data/sort.h"
#include "numerics/gratio.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The ETS delta scale of the MH D-DIF, -2.35 ln(alpha_MH).
constexpr double DELTA_SCALE = 2.35;

std::string_view label12(std::span<const char> LABELS, int32_t var) {
  const std::size_t at = std::size_t(std::max(var, 1) - 1) * 32;
  if (at + 12 > LABELS.size()) return "            ";
  return std::string_view(LABELS.data() + at, 12);
}

// The causes of the table's dashes, each listed once under the table.
struct Dashes {
  bool no_test = false;     // V = 0
  bool alpha_zero = false;  // S2 = 0 < S1
  bool alpha_inf = false;   // S1 = 0 < S2
  bool alpha_none = false;  // S1 = S2 = 0
  void note(double S1, double S2, double V) {
    no_test = no_test || !(V > 0.0);
    alpha_zero = alpha_zero || (S2 == 0.0 && S1 > 0.0);
    alpha_inf = alpha_inf || (S1 == 0.0 && S2 > 0.0);
    alpha_none = alpha_none || (S1 == 0.0 && S2 == 0.0);
  }
  void list() const {
    if (no_test)
      rt::write(UNIT_LISTING,
                "(5X,'CHI-SQUARE AND P VALUE -: NO STRATUM HOLDS CASES OF BOTH GROUPS WITH'/"
                "5X,'  BOTH RESPONSES TO THE ITEM, SO THE STATISTIC HAS NO VARIANCE')");
    if (alpha_zero)
      rt::write(UNIT_LISTING,
                "(5X,'DELTA -: ALPHA_MH IS 0, DELTA PLUS INFINITY: NO STRATUM HOLDS A CASE OF'/"
                "5X,'  THE REFERENCE GROUP WITH RESPONSE 1 AND ONE OF THE FOCAL GROUP WITH 0')");
    if (alpha_inf)
      rt::write(UNIT_LISTING,
                "(5X,'DELTA -: ALPHA_MH IS INFINITE, DELTA MINUS INFINITY: NO STRATUM HOLDS A'/"
                "5X,'  CASE OF THE REFERENCE GROUP WITH RESPONSE 0 AND ONE OF THE FOCAL GROUP'/"
                "5X,'  WITH 1')");
    if (alpha_none)
      rt::write(UNIT_LISTING,
                "(5X,'DELTA -: ALPHA_MH IS 0/0: NO STRATUM HOLDS CASES OF BOTH GROUPS THAT'/"
                "5X,'  ANSWERED THE ITEM DIFFERENTLY')");
  }
};

// A refusal of the test: LINES on the listing (after an empty line) and
// WINDOW (LINES when empty) on the window; the run ends after the pass
// (ERRCODE).
void refuse(const std::vector<std::string>& lines, const std::vector<std::string>& window = {}) {
  for (std::size_t k = 0; k < lines.size(); ++k)
    rt::write(UNIT_LISTING, k == 0 ? "(/A)" : "(A)", {std::string_view(lines[k])});
  for (const std::string& line : window.empty() ? lines : window) rt::console(line);
  RUNOPT.ERRCODE += 1;
}

// A group of the two without cases: no table. The listing and the window
// say which.
void refuse_groups(int32_t code1, int32_t code2, int32_t n1, int32_t n2) {
  if (GRPCOM.NGRP < 2) {
    refuse({" *** ERROR *** THE MANTEL-HAENSZEL TEST COMPARES TWO GROUPS; THIS RUN HAS ONE",
            "               (SPECIFICATION GROUP= NAMES THE GROUPING VARIABLE)."});
  } else {
    refuse({" *** ERROR *** THE MANTEL-HAENSZEL TEST NEEDS CASES IN BOTH GROUPS: GROUP 1",
            rt::format("(15X,'(CODE ',I0,') HAS ',I0,' CASES, GROUP 2 (CODE ',I0,') HAS ',I0,'.')",
                       {code1, n1, code2, n2})});
  }
}

// The 2 x 2 tables hold responses 0 and 1: an item of more than two
// categories (coded 1 .. K) has no such table, and its responses would
// enter every case's total score as they are. Such items are named and the
// test refused; false when there are none. The window names the first
// ten of them.
bool refuse_polytomous(std::span<const int32_t> INDX, std::span<const char> LABELS, int32_t I) {
  constexpr std::size_t kWindowItems = 10;
  const std::vector<std::string> head = {
      " *** ERROR *** THE MANTEL-HAENSZEL TEST TAKES DICHOTOMOUS ITEMS ONLY; THESE",
      "               ITEMS HAVE MORE THAN TWO CATEGORIES:"};
  const std::vector<std::string> tail = {
      "               (NAME ONLY DICHOTOMOUS ITEMS IN THE MODEL SECTION, OR",
      "               DICHOTOMISE EVERY ITEM WITH SPECIFICATION BINARY=YES.)"};
  std::vector<std::string> items;
  for (int32_t i = 1; i <= I; ++i) {
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)];
    if (K <= 2) continue;
    const int32_t var = std::size_t(i) <= INDX.size() ? INDX[std::size_t(i - 1)] : i;
    items.push_back(
        rt::format("(15X,'ITEM',I5,2X,A12,I4,' CATEGORIES')", {i, label12(LABELS, var), K}));
  }
  if (items.empty()) return false;
  std::vector<std::string> lines = head, window = head;
  lines.insert(lines.end(), items.begin(), items.end());
  lines.insert(lines.end(), tail.begin(), tail.end());
  const std::size_t shown = std::min(items.size(), kWindowItems);
  window.insert(window.end(), items.begin(), items.begin() + std::ptrdiff_t(shown));
  if (items.size() > shown)
    window.push_back(rt::format("(15X,'AND ',I0,' MORE, NAMED IN THE LISTING')",
                                {int32_t(items.size() - shown)}));
  window.insert(window.end(), tail.begin(), tail.end());
  refuse(lines, window);
  return true;
}

}  // namespace

void MHDIF(std::span<const int32_t> DATA, std::span<const int32_t> INDX,
           std::span<const char> LABELS, std::span<int32_t> GROUP, std::span<int32_t> SCORE,
           std::span<int32_t> SORTED, std::span<MhItem> RESULT) {
  const int32_t R = std::max(DATDES.NNN, 0);
  const int32_t I = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const std::size_t nr = std::size_t(R);
  if (DATA.size() < nr * std::size_t(I + 2) || GROUP.size() < nr || SCORE.size() < nr ||
      SORTED.size() < nr)
    return;
  const auto d = [&](int32_t m, int32_t col) {
    return DATA[std::size_t(col - 1) * nr + std::size_t(m - 1)];
  };
  const int32_t code1 = GRPCOM.NGRP >= 1 ? GRPCOM.GCODE[0] : 0;
  const int32_t code2 = GRPCOM.NGRP >= 2 ? GRPCOM.GCODE[1] : 0;

  // 1. Groups and total scores.
  int32_t n1 = 0, n2 = 0, taking = 0;
  for (int32_t m = 1; m <= R; ++m) {
    const int32_t code = d(m, I + 2);
    int32_t g = 0;
    if (GRPCOM.NGRP >= 1 && code == code1) g = 1;
    else if (GRPCOM.NGRP >= 2 && code == code2) g = 2;
    n1 += g == 1;
    n2 += g == 2;
    GROUP[std::size_t(m - 1)] = g;
    // The score a case matches on: the sum of the items it answered.
    int64_t total = 0;
    for (int32_t i = 1; i <= I; ++i) {
      const int32_t y = d(m, i);
      if (pattern_code(i, y) < 998) total += y;
    }
    const int32_t s = total > INT32_MAX ? -9 : int32_t(total);
    SCORE[std::size_t(m - 1)] = s;
    if (g != 0 && s >= 0) SORTED[std::size_t(taking++)] = s;
  }
  // 2. The strata: the distinct scores of the rows that take part.
  SORT(taking, SORTED);
  const auto last = std::unique(SORTED.begin(), SORTED.begin() + taking);
  const std::size_t NS = std::size_t(last - SORTED.begin());
  const auto stratum_of = [&](int32_t s) {
    return std::size_t(std::lower_bound(SORTED.begin(), last, s) - SORTED.begin());
  };

  // 3. Diagnosis.
  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<MHDIF> GINDEX=',I4)", {GRPCOM.GINDEX});
    std::vector<int32_t> row(std::size_t(I + 2));
    const auto show = [&](int32_t m) {
      for (int32_t c = 1; c <= I + 2; ++c) row[std::size_t(c - 1)] = d(m, c);
      rt::write(UNIT_LISTING, "(I6,20I3)", {m, std::span<const int32_t>(row)});
    };
    for (int32_t m = 1; m <= std::min(R, 10); ++m) show(m);
    for (int32_t m = std::max(R - 10, 1); m <= R; ++m) show(m);
    rt::write(UNIT_LISTING, "(' GROUP SIZE =',2I8)", {n1, n2});
  }

  // 4. The items must be dichotomous, and both groups need cases; their
  // sizes may differ, as every row is placed by its own group code. A run
  // that fails both is told both.
  const bool polytomous = refuse_polytomous(INDX, LABELS, I);
  if (n1 == 0 || n2 == 0) {
    refuse_groups(code1, code2, n1, n2);
    return;
  }
  if (polytomous) return;
  if (n1 == n2)
    rt::write(UNIT_LISTING, "(//2X,'BALANCED GROUP SIZE ',I6)", {n1});
  else
    rt::write(UNIT_LISTING, "(//2X,'GROUP SIZES ',I6,' (CODE ',I0,') AND ',I6,' (CODE ',I0,')')",
              {n1, code1, n2, code2});

  // The stratum of every row that takes part, once for all items.
  std::vector<int32_t> at(nr, -1);
  for (int32_t m = 1; m <= R; ++m) {
    const std::size_t r = std::size_t(m - 1);
    if (GROUP[r] != 0 && SCORE[r] >= 0) at[r] = int32_t(stratum_of(SCORE[r]));
  }

  // 5.-7. One pass over the rows per item; the table.
  rt::write(UNIT_LISTING, "(//5X,'MANTEL-HAENSZEL TEST')");
  rt::write(UNIT_LISTING, "(/5X,' ITEM  NAMES',7X,'CHI-SQUARE  P VALUE','    DELTA')");
  std::vector<std::array<double, 4>> cell(NS);
  Dashes dashes;
  for (int32_t i = 1; i <= I; ++i) {
    std::fill(cell.begin(), cell.end(), std::array<double, 4>{});
    const int32_t* col = DATA.data() + std::size_t(i - 1) * nr;
    // The cases that answered the item; a missing response is in no cell.
    for (std::size_t r = 0; r < nr; ++r) {
      if (at[r] < 0) continue;
      const int32_t y = col[r];
      if ((y != 0 && y != 1) || pattern_code(i, y) >= 998) continue;
      // a11 a12 a21 a22: group 1 or 2, response 1 or 0.
      cell[std::size_t(at[r])][std::size_t(2 * (GROUP[r] - 1) + (1 - y))] += 1.0;
    }
    double S1 = 0.0, S2 = 0.0, S3 = 0.0, V = 0.0;
    for (const auto& c : cell) {
      const double a11 = c[0], a12 = c[1], a21 = c[2], a22 = c[3];
      const double T = a11 + a12 + a21 + a22;
      // A stratum holding one group only says nothing about the difference.
      if (a11 + a12 == 0.0 || a21 + a22 == 0.0) continue;
      S1 += a12 * a21 / T;
      S2 += a11 * a22 / T;
      S3 += (a12 * a21 - a11 * a22) / T;
      V += (a11 + a12) * (a21 + a22) * (a11 + a21) * (a12 + a22) / (T * T * (T - 1.0));
    }
    const int32_t var = std::size_t(i) <= INDX.size() ? INDX[std::size_t(i - 1)] : i;
    const std::string_view name = label12(LABELS, var);
    const bool test = V > 0.0, odds = S1 > 0.0 && S2 > 0.0;
    double chi = 0.0, p = 0.0, delta = 0.0;
    if (test) {
      chi = (std::fabs(S3) - 0.5) * (std::fabs(S3) - 0.5) / V;
      SA01AD(chi, 1, p);
    }
    // alpha_MH = S2 / S1, the odds of response 1 in group 1 (reference)
    // over those in group 2 (focal); delta -2.35 ln alpha_MH is below 0 for
    // an item harder for group 2 than for group 1 at the same score.
    if (odds) delta = -DELTA_SCALE * std::log(S2 / S1);
    if (std::size_t(i) <= RESULT.size()) RESULT[std::size_t(i - 1)] = {S1, S2, S3, V, chi, p, delta};
    dashes.note(S1, S2, V);
    const std::string_view mark = odds && std::fabs(delta) > 0.5 ? "@" : " ";
    if (test && odds) {
      rt::write(UNIT_LISTING, "(5X,I5,2X,A12,F10.3,2F9.3,A1)", {i, name, chi, p, delta, mark});
    } else {
      const std::string c = test ? rt::format("(F10.3)", {chi}) : rt::format("(9X,'-')");
      const std::string q = test ? rt::format("(F9.3)", {p}) : rt::format("(8X,'-')");
      const std::string e = odds ? rt::format("(F9.3)", {delta}) : rt::format("(8X,'-')");
      rt::write(UNIT_LISTING, "(5X,I5,2X,A12,A10,2A9,A1)", {i, name, c, q, e, mark});
    }
  }
  rt::write(UNIT_LISTING, "(/5X,'@ -- ITEM WITH POSSIBLE DIF EFFECT')");
  dashes.list();
  rt::write(UNIT_LISTING,
            "(/5X,'CHI-SQUARE: MANTEL-HAENSZEL, 1 DF, WITH THE CONTINUITY CORRECTION 0.5,'/"
            "5X,'  STRATA: EVERY TOTAL SCORE THAT BOTH GROUPS SHOW'/"
            "5X,'  TOTAL SCORE: THE SUM OF THE ITEMS A CASE ANSWERED; AN ITEM''S TABLES'/"
            "5X,'  HOLD THE CASES THAT ANSWERED IT'/"
            "5X,'DELTA: ETS MH D-DIF = -2.35 LN(ALPHA_MH), ALPHA_MH THE COMMON ODDS RATIO'/"
            "5X,'  OF THE REFERENCE GROUP (CODE ',I0,') TO THE FOCAL GROUP (CODE ',I0,');'/"
            "5X,'  BELOW 0: THE ITEM IS HARDER FOR THE FOCAL GROUP AT THE SAME SCORE')",
            {code1, code2});
}

}  // namespace pellam
