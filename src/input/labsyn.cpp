// labsyn.cpp: the LABELS section parser.
#include "input/labsyn.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/scanners.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Whether NAME can stand for its variable in every list of the model file:
// a letter first, then letters, digits, "_" and ".", at most LABLEN
// characters (the lists split names at "," "-" ";" "(" and blanks).
bool valid_name(std::string_view name) {
  if (name.empty() || name.size() > std::size_t(LABLEN)) return false;
  if (name[0] < 'A' || name[0] > 'Z') return false;
  for (const char c : name)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.')) return false;
  return true;
}

// The name of entry ENTRY in the model file's terms: Vn, V999 or Fn.
std::string entry_name(int32_t entry) {
  const int32_t nvar = CTLCOM.NVAR;
  if (entry <= nvar) return "V" + std::to_string(entry);
  if (entry == nvar + 1) return "V999";
  return "F" + std::to_string(entry - nvar - 1);
}

// A label of the section: its entry, its statement and the name.
struct Named {
  int32_t entry = 0;
  std::span<const char> stmt;
  std::string name;
};

}  // namespace

void LABSYN(int32_t NSTM, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<char> LAB, int32_t& NLAB, int32_t& ROOM) {
  // The caller's room never reaches past the array it hands over.
  ROOM = std::min<int32_t>(ROOM, static_cast<int32_t>(LAB.size() / LABLEN));
  bool ignored = false;
  std::vector<Named> named;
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
    // The label: after the "=" up to the character before the last. Quotes
    // around it are no part of the name; a name is known in upper case, as
    // the lists name it.
    std::string label;
    int32_t eq = 0;
    for (int32_t k = 1; k <= END; ++k)
      if (S(k) == '=') {
        eq = k;
        break;
      }
    if (eq > 0)
      for (int32_t k = eq + 1; k <= END - 1; ++k) label.push_back(S(k));
    if (label.size() >= 2 && label.front() == '\'' && label.back() == '\'')
      label = label.substr(1, label.size() - 2);
    for (char& c : label)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    // A name that no list can write, or a second name of the same variable,
    // would leave the model other than written.
    if (!valid_name(label)) {
      STMERR("LABELS", stmt,
             (label.empty() ? std::string("GIVES NO NAME.") : label + " IS NO VALID NAME.") +
                 "\nA NAME BEGINS WITH A LETTER AND HOLDS LETTERS, DIGITS, _ AND . ONLY,\n"
                 "AT MOST 32 OF THEM.");
      continue;
    }
    if (std::any_of(named.begin(), named.end(), [&](const Named& n) { return n.entry == entry; })) {
      STMERR("LABELS", stmt, entry_name(entry) + " IS NAMED ALREADY: ONE NAME A VARIABLE.");
      continue;
    }
    if (entry > NLAB) {
      std::fill(LAB.begin() + static_cast<std::ptrdiff_t>(std::max(NLAB, 0)) * LABLEN,
                LAB.begin() + static_cast<std::ptrdiff_t>(entry) * LABLEN, ' ');
      NLAB = entry;
    }
    char* dest = LAB.data() + static_cast<std::ptrdiff_t>(entry - 1) * LABLEN;
    std::fill(dest, dest + LABLEN, ' ');
    std::copy(label.begin(), label.end(), dest);
    named.push_back({entry, stmt, label});

    if (!LABFLG) {
      std::string own(1, letter);
      own += std::to_string(number);
      if (label != own) LABFLG = true;
    }
  }
  if (ignored)
    rt::write(UNIT_LISTING,
              "(' *** WARNING *** SOME LABELS WERE IGNORED BECAUSE THEY WERE'/17X,'ASSIGNED TO VARIABLES WHICH DO NOT EXIST.')");

  // Every name stands for one variable or factor: a list that names it
  // takes the first entry of that name, so a repeated name would put one
  // variable in the place of another. Text data (and generated data) name
  // the variables without a label ITEM1, ITEM2, ...
  for (std::size_t i = 0; i < named.size(); ++i)
    for (std::size_t k = 0; k < i; ++k)
      if (named[k].name == named[i].name) {
        STMERR("LABELS", named[i].stmt,
               "THE NAME " + named[i].name + " BELONGS TO " + entry_name(named[k].entry) +
                   " ALREADY: ONE VARIABLE A NAME.");
        break;
      }
  if (DATDES.DATKIND == 2 || SIMOPT.SIMTYPE == 1) {
    for (const Named& n : named) {
      if (n.name.rfind("ITEM", 0) != 0 || n.name.size() == 4 || n.name[4] == '0') continue;
      if (n.name.find_first_not_of("0123456789", 4) != std::string::npos) continue;
      const int64_t k = std::stoll(n.name.substr(4, 10));
      if (k < 1 || k > CTLCOM.NVAR || k == n.entry) continue;
      const bool relabelled =
          std::any_of(named.begin(), named.end(), [&](const Named& m) { return m.entry == k; });
      if (!relabelled)
        STMERR("LABELS", n.stmt,
               "THE NAME " + n.name + " BELONGS TO " + entry_name(int32_t(k)) +
                   " ALREADY, WHICH KEEPS IT WITHOUT A LABEL\nOF ITS OWN: ONE VARIABLE A NAME.");
    }
  }
}

}  // namespace pellam
