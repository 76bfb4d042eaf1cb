// data_faults.cpp: the data's own faults, which no estimation mends: an
// item answered in one category, a category no case of a group gives
// (verdict.h, test 1).
#include "estimation/end_point/data_faults.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "estimation/end_point/bounds.h"
#include "estimation/end_point/verdict.h"
#include "model/item_terms.h"

namespace pellam {

namespace {

// A response of 998 or more is missing.
constexpr int32_t MISSING = 998;

// The categories of item J of the pattern table IY (NPAT rows, NITEM items,
// then the frequency) that the cases of each group give: entry
// (g-1)*K + c is 1 where a case of group g gives category c (0-based) of
// its K.
std::vector<char> given_categories(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                                   int32_t J, int32_t K, std::span<const int32_t> group) {
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  std::vector<char> given(std::size_t(NGRP) * std::size_t(K), 0);
  for (int32_t p = 0; p < NPAT; ++p) {
    const int32_t y = IY[std::size_t(J - 1) * std::size_t(NPAT) + std::size_t(p)];
    const int32_t f = IY[std::size_t(NITEM) * std::size_t(NPAT) + std::size_t(p)];
    if (y < 0 || y >= K || f <= 0) continue;
    given[std::size_t(group[std::size_t(p)] - 1) * std::size_t(K) + std::size_t(y)] = 1;
  }
  return given;
}

// Whether the intercept b_m (1-based) of an item of model code TYPE and K
// categories runs off when its category C (0-based) has no case: the
// intercepts that carry that category's probability to 0. A graded item's
// first and last thresholds carry its lowest and highest categories (a
// middle one is the least gap between two thresholds, which has a bound);
// a partial credit or nominal item's b_m carries category m (the
// intercepts of category 0 run off together: b_1 is named); a rating scale
// item's shared b_m the same, its last threshold fixed, so that b_1 and
// b_{K-2} also carry the ends.
bool carries_category(int32_t TYPE, int32_t K, int32_t m, int32_t C) {
  switch (TYPE) {
    case 4: return (m == 1 && C == 0) || (m == K - 1 && C == K - 1);
    case 2:
    case 5: return m == C || (m == 1 && C == 0);
    case 3: return m <= K - 2 && (m == C || (m == 1 && C == 0) || (m == K - 2 && C == K - 1));
    default: return false;
  }
}

}  // namespace

bool row_has_free_code(int32_t r) {
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t s = 1; s <= R; ++s)
    if (PATTERN_MATRIX.at(r, s) >= 1 && PATTERN_MATRIX.at(r, s) <= PARVAL.NFRCE) return true;
  return false;
}

// Test 1: the first item whose responses (over all groups) fall in one
// category, with a free parameter; 0 when there is none.
int32_t one_category_item(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM) {
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  for (int32_t j = 1; j <= NITEM; ++j) {
    bool free = false;
    for (int32_t g = 1; g <= NGRP && !free; ++g) {
      const int32_t r = (g - 1) * NITEM + j;
      free = r <= PatternMatrixRecord::ROWS && row_has_free_code(r);
    }
    if (!free) continue;
    if (answered_in_one_category(IY, NPAT, NITEM, j)) return j;
  }
  return 0;
}

double table_cases(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM) {
  const std::size_t rows = std::size_t(std::max(NPAT, 0));
  const std::size_t freq = std::size_t(std::max(NITEM, 0)) * rows;
  double cases = 0.0;
  for (std::size_t p = 0; p < rows && freq + p < IY.size(); ++p) cases += std::max(IY[freq + p], 0);
  return cases;
}

bool answered_in_one_category(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                              int32_t J) {
  int32_t first = -1;
  for (int32_t p = 0; p < NPAT; ++p) {
    const int32_t y = IY[std::size_t(J - 1) * std::size_t(NPAT) + std::size_t(p)];
    const int32_t f = IY[std::size_t(NITEM) * std::size_t(NPAT) + std::size_t(p)];
    if (y >= MISSING || y < 0 || f <= 0) continue;
    if (first < 0) first = y;
    if (y != first) return false;
  }
  return first >= 0;
}

std::vector<char> one_category_parameters(std::span<const int32_t> IY, int32_t NPAT, int32_t NITEM,
                                          int32_t N) {
  if (N < 1 || NPAT < 1 || NITEM < 1 || IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1))
    return {};
  // Per parameter: 1 carried by such an item's slot, 2 by another item's.
  std::vector<char> carried(std::size_t(N), 0);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  for (int32_t j = 1; j <= NITEM; ++j) {
    const bool alike = answered_in_one_category(IY, NPAT, NITEM, j);
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS) continue;
      for (int32_t s = 1; s <= R; ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (u < 1 || u > N) continue;
        char& c = carried[std::size_t(u - 1)];
        c = alike && c != 2 ? 1 : 2;
      }
    }
  }
  bool any = false, others = false;
  for (char& c : carried) {
    c = c == 1 ? 1 : 0;
    any = any || c == 1;
    others = others || c == 0;
  }
  if (!any || !others) return {};
  return carried;
}

std::vector<EmptyCategory> held_graded_categories(std::span<const int32_t> IY, int32_t NPAT,
                                                  int32_t NITEM) {
  std::vector<EmptyCategory> out;
  if (NPAT < 1 || NITEM < 1 || IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1))
    return out;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  const int32_t items = std::min(NITEM, ItemCategoryTable::ITEMS);
  std::vector<int32_t> group;
  for (int32_t j = 1; j <= items; ++j) {
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4 || K < 3) continue;
    if (group.empty()) group = groups_of_patterns(NPAT);
    const std::vector<char> given = given_categories(IY, NPAT, NITEM, j, K, group);
    for (int32_t g = 1; g <= NGRP; ++g) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS) break;
      const char* row = given.data() + std::size_t(g - 1) * std::size_t(K);
      if (std::find(row, row + K, char(1)) == row + K) continue;  // the group answers it not
      for (int32_t c = 1; c <= K - 2; ++c) {
        if (row[c] != 0) continue;
        const int32_t code = PATTERN_MATRIX.at(r, c + 3);  // threshold B_(c+1)
        if (code < 1) continue;
        out.push_back({j, g, c + 1, c + 1, code});
      }
    }
  }
  return out;
}

std::vector<EmptyCategory> runaway_intercepts(std::span<const int32_t> IY, int32_t NPAT,
                                              int32_t NITEM, int32_t N) {
  std::vector<EmptyCategory> out;
  if (N < 1 || NPAT < 1 || NITEM < 1 || IY.size() < std::size_t(NPAT) * (std::size_t(NITEM) + 1))
    return out;
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  const int32_t items = std::min(NITEM, ItemCategoryTable::ITEMS);
  const auto polytomous = [](int32_t j) {
    const int32_t type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] >= 3 && type >= 2 && type <= 5;
  };
  bool some = false;
  for (int32_t j = 1; j <= items && !some; ++j) some = polytomous(j);
  if (!some) return out;  // dichotomous items: nothing to count
  const std::vector<int32_t> group = groups_of_patterns(NPAT);
  // Per item, the categories each group gives (empty for families without
  // such intercepts).
  std::vector<std::vector<char>> given(static_cast<std::size_t>(items));
  bool any = false;
  for (int32_t j = 1; j <= items; ++j) {
    if (!polytomous(j)) continue;
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    given[std::size_t(j - 1)] = given_categories(IY, NPAT, NITEM, j, K, group);
    any = any || std::find(given[std::size_t(j - 1)].begin(), given[std::size_t(j - 1)].end(),
                           char(0)) != given[std::size_t(j - 1)].end();
  }
  if (!any) return out;
  // A slot of row (g, j) whose intercept no case pins: one that carries a
  // category the group's cases do not give (the lowest such category).
  const auto unpinned = [&](int32_t g, int32_t j, int32_t s) {
    const std::vector<char>& seen = given[std::size_t(j - 1)];
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
    const int32_t m = s - 2;
    if (seen.empty() || m < 1 || m > K - 1) return -1;
    const int32_t type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    // A group none of whose cases answers the item has no likelihood of it.
    const char* row = seen.data() + std::size_t(g - 1) * std::size_t(K);
    if (std::find(row, row + K, char(1)) == row + K) return -1;
    for (int32_t c = 0; c < K; ++c)
      if (row[c] == 0 && carries_category(type, K, m, c)) return c;
    return -1;
  };
  const int32_t R = std::min(regular_slots(), PatternMatrixRecord::SLOTS);
  const int32_t top = std::min(RUNOPT.MAXCAT + 1, R);
  std::vector<char> pinned(std::size_t(N), 0);
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= items; ++j) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t s = 1; s <= R; ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (u >= 1 && u <= N && (s < 3 || s > top || unpinned(g, j, s) < 0))
          pinned[std::size_t(u - 1)] = 1;
      }
    }
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t j = 1; j <= items; ++j) {
      const int32_t r = (g - 1) * NITEM + j;
      if (r > PatternMatrixRecord::ROWS) break;
      for (int32_t s = 3; s <= top; ++s) {
        const int32_t u = PATTERN_MATRIX.at(r, s);
        if (u < 1 || u > N || pinned[std::size_t(u - 1)] != 0) continue;
        const int32_t c = unpinned(g, j, s);
        if (c < 0) continue;
        out.push_back(EmptyCategory{j, g, c + 1, s - 2, u});
        pinned[std::size_t(u - 1)] = 1;  // named once
      }
    }
  return out;
}

std::string runaway_reason(const EmptyCategory& e) {
  const bool groups = std::clamp(GRPCOM.NGRP, 1, 300) > 1;
  return "CATEGORY " + std::to_string(e.category) + " OF ITEM " + std::to_string(e.item) +
         " IS GIVEN BY NO CASE" + (groups ? " OF GROUP " + std::to_string(e.group) : "") +
         ": ITS INTERCEPT B_" + std::to_string(e.intercept) + " (PARAMETER " +
         std::to_string(e.parameter) + ") RUNS OFF, THE LIKELIHOOD HAS NO MAXIMUM";
}

}  // namespace pellam
