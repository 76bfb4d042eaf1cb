// subdif.cpp: the DIF section parser.
#include "input/subdif.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kAnchorRoom = 200;  // entries of ANCHOR
constexpr int32_t kRangeLimit = 200;  // a range must name fewer variables

// Keywords: AN, TE, and four placeholders that lead nowhere.
constexpr std::array<std::string_view, 6> kKeys = {"AN", "TE", "XX", "XX", "XX", "XX"};

}  // namespace

void SUBDIF(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB) {
  const int32_t nvar = CTLCOM.NVAR;
  const int32_t nanchor = std::clamp(nvar, 0, kAnchorRoom);
  const int32_t print = CTLCOM.print_level;
  int32_t nerr = 0;

  if (GRPCOM.NGRP <= 1) rt::write(UNIT_LISTING, "(//' DIF ONLY WORKS IN MULTIPLE GROUP MODEL')");
  for (int32_t v = 1; v <= nanchor; ++v) DIFANC.ANCHOR[std::size_t(v - 1)] = -1;
  GRPCOM.DIFTEST = 0;

  if (print == 3) {
    rt::write(UNIT_LISTING, "('<SUBDIF> GROUP INDEX = ',I2,' GROUPS=',I2)",
              {GRPCOM.GINDEX, GRPCOM.NGRP});
    const std::size_t ncodes = std::size_t(std::clamp(GRPCOM.NGRP, 0, 300));
    rt::write(UNIT_LISTING, "('<SUBDIF> GROUP CODES = ',20I4)",
              {std::span<const int32_t>(GRPCOM.GCODE.data(), ncodes)});
  }

  bool test_seen = false;  // ANCHOR statements add up; TEST takes its last value
  for (const Statement& s : SectionStatements(NSTMT, LENS, TEXT)) {
    const std::span<const char> stmt = s.text;
    if (stmt.size() < 2) continue;
    const int32_t E = static_cast<int32_t>(stmt.size());
    auto at = [&](int32_t p) { return stmt[std::size_t(p - 1)]; };

    const std::string_view head(stmt.data(), 2);
    int32_t key = 0;
    for (std::size_t j = 0; j < kKeys.size(); ++j)
      if (head == kKeys[j]) {
        key = int32_t(j) + 1;
        break;
      }
    // A statement that names no keyword of the section would be passed
    // over, and the test asked for would not be run.
    if (key == 0) {
      SUBERR(2, nerr, stmt, E, "DIF");
      continue;
    }

    int32_t eq = 0;
    for (int32_t p = 3; p <= E; ++p)
      if (at(p) == '=') {
        eq = p;
        break;
      }
    if (eq == 0) {
      SUBERR(1, nerr, stmt, E, "DIF");
      continue;
    }
    int32_t P = eq + 1;

    if (key == 1) {
      // Anchor items: single variables and ranges, separated by commas.
      while (P <= E) {
        int32_t type = 0, first = 0, last = 0, end = 0;
        GETTOO(LAB, nvar, stmt, E, 3, P, type, first, last, end);
        if (type == 0) break;
        if (type != 1) {
          SUBERR(14, nerr, stmt, E, "DIF");
          break;
        }
        // Ranges of 200 variables or more, and variables beyond the 200
        // entries of ANCHOR, are refused before any entry is written.
        if (last - first + 1 >= kRangeLimit || last > kAnchorRoom) {
          SUBERR(8, nerr, stmt, E, "DIF");
          break;
        }
        for (int32_t v = first; v <= last; ++v) {
          int32_t& a = DIFANC.ANCHOR[std::size_t(v - 1)];
          if (a == -1) a = v;
        }
        if (end == 1) break;
        ++P;  // past the separator
      }
    } else if (key == 2) {
      if (test_seen)
        STMNOTE("DIF", stmt, given_again(std::string_view(stmt.data(), std::size_t(eq - 1))));
      test_seen = true;
      const char w1 = P <= E ? at(P) : ' ';
      const char w2 = P + 1 <= E ? at(P + 1) : ' ';
      if (w1 == 'S' && w2 == 'I')
        GRPCOM.DIFTEST = 1;
      else if (w1 == 'M' && w2 == 'H')
        GRPCOM.DIFTEST = 2;
      else
        STMERR("DIF", stmt, "TEST= TAKES MH OR SI.");
    } else {
      STMNOTE("DIF", stmt, "THIS STATEMENT HAS NO EFFECT.");
    }
  }

  if (print > 2) {
    const std::size_t nv = std::size_t(std::clamp(nvar, 0, 500));
    rt::write(UNIT_LISTING, "('<SUBDIF> IVDIS =',20I5)",
              {std::span<const int32_t>(VARCODE.VARCODE.data(), nv)});
    rt::write(
        UNIT_LISTING, "('<SUBDIF> JPTYPE=',20I5)",
        {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(),
                                  std::size_t(std::clamp(nvar, 0, ItemCategoryTable::ITEMS)))});
    rt::write(UNIT_LISTING, "('<SUBDIF> ANCHOR=',20I5)",
              {std::span<const int32_t>(DIFANC.ANCHOR.data(), std::size_t(nanchor))});
  }
}

}  // namespace pellam
