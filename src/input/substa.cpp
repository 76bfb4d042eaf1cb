// substa.cpp: the STATISTICS section parser.
#include "input/substa.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "input/errors.h"
#include "input/stogen.h"

namespace pellam {

// Turns the stored STATISTICS statements into RUNOPT settings in one pass. Each statement goes
// through the same steps in turn: keyword code, presence of "=", value word, repeat check, store.
// One that fails any of the first three is reported and skipped, and the loop goes on to the next.
// Only STATDI is cleared on entry; the other four flags keep their values until a statement sets
// them.
void SUBSTA(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT) {
  static constexpr std::string_view KEYS = "COFAHSQUDI";
  RUNOPT.STATDI = 0;
  std::vector<std::string> seen;
  for (const Statement& s : SectionStatements(NSTMT, LENS, TEXT)) {
    const std::span<const char> stmt = s.text;
    const std::size_t len = stmt.size();
    // A read past the end gives a blank, so a short statement fails to match instead of
    // overrunning.
    auto at = [&](std::size_t i) { return i < len ? stmt[i] : ' '; };  // 0-based

    int32_t key = 0;
    // QU matches at i = 3 (letters 6 and 7 of KEYS), giving key 4.
    for (int32_t i = 0; i < 5; ++i)
      if (at(0) == KEYS[std::size_t(2 * i)] && at(1) == KEYS[std::size_t(2 * i + 1)]) {
        key = i + 1;
        break;
      }
    std::size_t eq = 2;
    while (eq < len && stmt[eq] != '=') ++eq;
    // The keyword as written: the statement up to its "=" (or ";").
    std::string keyword(stmt.data(), std::min(eq, len));
    // Without "=" the scan takes in the ";" too: "FAYES;" is named FAYES.
    if (!keyword.empty() && keyword.back() == ';') keyword.pop_back();
    if (key == 0) {
      static constexpr std::string_view NAMES[] = {"CORRELATIONS", "FACTOR", "HS", "QUINTILES",
                                                   "DISPLAY"};
      not_a_keyword("STATISTICS", stmt, keyword, NAMES);
      continue;
    }
    if (eq >= len) {
      STMERR("STATISTICS", stmt,
             "HAS NO \"=\": A STATEMENT OF THIS SECTION IS A KEYWORD, \"=\" AND ITS\n"
             "VALUE (QU=YES;).");
      continue;
    }
    const char v1 = at(eq + 1), v2 = at(eq + 2);
    int32_t flag = -1;
    if (key == 5) {
      if (v1 == 'F' && v2 == 'U') flag = 1;
      if (v1 == 'B' && v2 == 'R') flag = 0;
    } else {
      if (v1 == 'Y' && v2 == 'E') flag = 1;
      if (v1 == 'N' && v2 == 'O') flag = 0;
    }
    if (flag < 0) {
      STMERR("STATISTICS", stmt, keyword + (key == 5 ? "= TAKES FULL OR BRIEF." : "= TAKES YES OR NO."));
      continue;
    }
    // Reached only by accepted values, so a refused statement does not count as given. The note
    // does not skip the store: the last value stands.
    if (!first_time(seen, KEYS.substr(std::size_t(2 * (key - 1)), 2)))
      STMNOTE("STATISTICS", stmt, given_again(keyword));
    switch (key) {
      case 1:
        RUNOPT.STATCO = flag;
        break;
      case 2:
        RUNOPT.STATFA = flag;
        break;
      case 3:
        RUNOPT.STATHS = flag;
        break;
      case 4:
        RUNOPT.STATQU = flag;
        break;
      default:
        RUNOPT.STATDI = flag;
        break;
    }
  }
}

}  // namespace pellam
