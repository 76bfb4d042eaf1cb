// labsyn.cpp: the LABELS section parser.
#include "input/labsyn.h"

#include <algorithm>
#include <string>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

void LABSYN(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<char> LAB, int32_t& NLAB, int32_t& ROOM) {
  // The caller's room never reaches past the array it hands over.
  ROOM = std::min<int32_t>(ROOM, static_cast<int32_t>(LAB.size() / LABLEN));
  bool ignored = false;
  for (const Statement& s : SectionStatements(NSTM, LENS, TEXT)) {
    const std::span<const char> stmt = s.text;
    const int32_t END = static_cast<int32_t>(stmt.size());
    auto S = [&](int32_t k) { return stmt[static_cast<std::size_t>(k - 1)]; };

    const char letter = S(1);
    if (letter != 'V' && letter != 'F') {
      ignored = true;
      continue;
    }
    int32_t pos = 2;
    int32_t number = 1;  // echo from the statement's first character
    double fraction = 0.0;
    int32_t endflag = 0;
    GETVAL(pos, END, number, fraction, stmt, endflag, '=', '=', ';', 12);
    if (number < 1) continue;

    int32_t entry = 0;
    if (letter == 'F') {
      // In 64 bits: a factor number near the integer limit is past the room,
      // not a wrapped small entry.
      const int64_t wide = int64_t(CTLCOM.NVAR) + number + 1;
      if (wide > ROOM) {
        ROOM = -1;
        return;
      }
      entry = int32_t(wide);
    } else if (number <= CTLCOM.NVAR) {
      entry = number;
    } else if (number == 999) {
      entry = CTLCOM.NVAR + 1;
    } else {
      ignored = true;
      continue;
    }
    if (entry > ROOM) {
      ROOM = -1;
      return;
    }
    if (entry > NLAB) {
      std::fill(LAB.begin() + static_cast<std::ptrdiff_t>(std::max(NLAB, 0)) * LABLEN,
                LAB.begin() + static_cast<std::ptrdiff_t>(entry) * LABLEN, ' ');
      NLAB = entry;
    }
    // The label: after the "=" up to the character before the last.
    std::string label;
    int32_t eq = 0;
    for (int32_t k = 1; k <= END; ++k)
      if (S(k) == '=') {
        eq = k;
        break;
      }
    if (eq > 0)
      for (int32_t k = eq + 1; k <= END - 1 && label.size() < LABLEN; ++k) label.push_back(S(k));
    char* dest = LAB.data() + static_cast<std::ptrdiff_t>(entry - 1) * LABLEN;
    std::fill(dest, dest + LABLEN, ' ');
    std::copy(label.begin(), label.end(), dest);

    if (!LABFLG) {
      std::string own(1, letter);
      own += std::to_string(number);
      if (label != own) LABFLG = true;
    }
  }
  if (ignored)
    rt::write(UNIT_LISTING,
              "(' *** WARNING *** SOME LABELS WERE IGNORED BECAUSE THEY WERE'/17X,'ASSIGNED TO VARIABLES WHICH DO NOT EXIST.')");
}

}  // namespace pellam
