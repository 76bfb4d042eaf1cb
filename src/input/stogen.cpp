// stogen.cpp: STOGEN, STOCON, VERGRP, GOTSEC, TENBIN, PNT and the section fetch.
#include "input/stogen.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Moves a section's statements into one run of characters with a list of lengths, and finds them
// again. STOGEN and STOCON pull records through READIN until the section code changes, so
// CTLCOM.section_code must hold the section on entry. Reading goes through fetch_section, directly
// or by way of group_section, which unpacks a position word and trims the count to what the spans
// hold. VERGRP works on the record still in STMBUF, not on the stored text.
int32_t clipped(std::size_t n) { return static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)); }

void missing_separator() {
  rt::write(UNIT_LISTING, "(' *** ERROR *** = OR ; IS MISSING IN PREVIOUS SECTION')");
  RUNOPT.ERRCODE += 1;
}

}  // namespace

// Records are keyed by address and statement_record takes the first match, so entries left from an
// earlier use of the same character area would answer for new statements.
void reset_statement_store() {
  SECWORD.fill(0);
  STATEMENT_RECORDS = StatementRecords{};
  STATEMENT_IN_HAND = 0;
}

// Compares addresses, not text: STMT must begin exactly where STOGEN stored the statement, and a
// copy held elsewhere gives 0.
int32_t statement_record(std::span<const char> STMT) {
  if (STMT.empty()) return 0;
  for (const auto& [first, record] : STATEMENT_RECORDS.starts)
    if (first == STMT.data()) return record;
  return 0;
}

void STOGEN(int32_t& CHARS, int32_t& NSTM, int32_t& COUNT, std::span<int32_t> LENS,
            std::span<char> CWN, int32_t NSTMREM, int32_t& CHARREM) {
  COUNT = 0;
  int32_t U = 0;  // characters stored
  int32_t E = 0;  // end of the last complete statement
  bool complete = true, open_equals = false, me_seen = false;
  const int32_t sec = CTLCOM.section_code;
  const int32_t list_room = std::min(NSTMREM, clipped(LENS.size()));
  const int32_t char_room = std::min(CHARREM, clipped(CWN.size()));
  const Text<80>& buf = STMBUF.statement_buffer;

  for (;;) {
    READIN();
    if (CTLCOM.section_code != sec) {
      // A last statement without its ";" still ends at its stored text.
      if (!complete && U > E && COUNT < list_room) {
        COUNT += 1;
        LENS[static_cast<std::size_t>(COUNT - 1)] = U - E;
        E = U;
      }
      CHARS += U;
      // The extra word is the count that stands before the lengths, where fetch_section looks for
      // it: 3 statements take 4 words.
      NSTM += COUNT + 1;
      if (open_equals || !complete) missing_separator();
      return;
    }
    const int32_t len = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
    int32_t S = 1;
    while (S <= len) {
      int32_t K = len;
      complete = false;
      for (int32_t k = S; k <= len; ++k) {
        const char c = buf(k);
        if (c == ';') {
          complete = true;
          open_equals = false;
          COUNT += 1;
          K = k;
          break;
        }
        if (c == '=') {
          // A second "=" before the ";" suggests two statements run together, as in A=1 B=2;. It
          // is reported, yet the text is still stored as one statement. CONSTRAINTS never sets the
          // flag, so its statements may hold several.
          if (open_equals) missing_separator();
          if (sec != SEC_CONSTRAINTS) open_equals = true;
        }
      }
      const int32_t n = K - S + 1;
      // Tested before the copy. A full character area is signalled by CHARREM = -1 without raising
      // ERRCODE, and CHARS and NSTM keep their values from entry.
      if (U + n > char_room) {
        CHARREM = -1;
        return;
      }
      // A statement begins where the last one ended.
      if (U == E) STATEMENT_RECORDS.starts.emplace_back(CWN.data() + U, CTLCOM.LINENO);
      std::copy_n(buf.c.data() + (S - 1), n, CWN.data() + U);
      U += n;

      if (sec == SEC_SPECIFICATION) {
        auto starts = [&](std::string_view w) {
          return n >= static_cast<int32_t>(w.size()) &&
                 std::string_view(buf.c.data() + (S - 1), w.size()) == w;
        };
        int32_t code = 0;
        if (starts("GR")) {
          code = 1;
        } else if (starts("MI")) {
          code = 2;
        } else if (starts("ME")) {
          // Lets ME settle DMETHOD in either order: VERGRP starts it again at 1 for an ME after
          // CAT, and this flag keeps a CAT after ME from setting 3.
          me_seen = true;
          code = 22;
        } else if (starts("AN")) {
          code = 3;
        } else if (starts("CAT") && !me_seen) {
          code = 4;
        } else if (starts("MU")) {
          code = 5;
        }
        if (code != 0) VERGRP(S, K, code);
      }

      if (!complete) break;  // the statement goes on in the next record
      if (COUNT > list_room) {
        rt::write(UNIT_LISTING, "(' *** ERROR *** NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS.')");
        RUNOPT.ERRCODE += 1;
        return;
      }
      // The length takes in the ";": A=1;B=22; gives 4 and 5.
      LENS[static_cast<std::size_t>(COUNT - 1)] = U - E;
      E = U;
      S = K + 1;
    }
  }
}

// Stores statements much as STOGEN does, but turns a chain into one statement for each element
// after the first: (X1)=(X2)=(X3); becomes (X1)-(X2)=0; and (X1)-(X3)=0;. The stored text can
// outgrow the record, here 24 characters from 15, so room is tested on the built statement.
void STOCON(int32_t& CHARS, int32_t& NSTM, int32_t& COUNT, std::span<int32_t> LENS,
            std::span<char> CWN, int32_t NSTMREM, int32_t& CHARREM) {
  constexpr std::size_t kLeadMax = 23;  // characters kept of a chain's leading element
  COUNT = 0;
  int32_t U = 0;  // characters stored
  int32_t E = 0;  // end of the last complete statement
  bool complete = true;
  bool chain_open = false;  // a chain record ended without its ";"
  std::string lead;         // the leading element (a) of the current chain
  const int32_t sec = CTLCOM.section_code;
  const int32_t list_room = std::min(NSTMREM, clipped(LENS.size()));
  const int32_t char_room = std::min(CHARREM, clipped(CWN.size()));
  const Text<80>& buf = STMBUF.statement_buffer;

  // Appends TEXT to the character area; false (CHARREM -1) when it does not fit.
  auto append = [&](std::string_view text) {
    const int32_t n = clipped(text.size());
    if (U + n > char_room) {
      CHARREM = -1;
      return false;
    }
    std::copy_n(text.data(), n, CWN.data() + U);
    U += n;
    return true;
  };
  // Ends statement COUNT at the last stored character; false on a full list.
  auto end_statement = [&] {
    if (COUNT > list_room) {
      rt::write(UNIT_LISTING, "(' *** ERROR *** NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS.')");
      RUNOPT.ERRCODE += 1;
      return false;
    }
    LENS[static_cast<std::size_t>(COUNT - 1)] = U - E;
    E = U;
    return true;
  };
  // Stores (a)-(x)=0; for one element x of the chain.
  auto element = [&](int32_t from, int32_t to) {
    if (to < from) return true;
    std::string st = lead;
    st += '-';
    st.append(buf.c.data() + (from - 1), static_cast<std::size_t>(to - from + 1));
    st += "=0;";
    COUNT += 1;
    return append(st) && end_statement();
  };
  // Walks the chain elements from column FROM; S becomes the column after
  // the chain's ";", or STMLEN + 1 when the record ends with the chain open.
  auto walk_chain = [&](int32_t from, int32_t len, int32_t& S) {
    int32_t depth = 0, start = from;
    for (int32_t k = from; k <= len; ++k) {
      const char c = buf(k);
      if (c == '(') depth += 1;
      if (c == ')' && depth > 0) depth -= 1;
      // An "=" or ";" inside parentheses belongs to the element. The end of the record also ends
      // one, so a chain may run over records but an element may not.
      if (depth != 0 || (c != '=' && c != ';')) continue;
      if (!element(start, k - 1)) return false;
      start = k + 1;
      if (c == ';') {
        chain_open = false;
        complete = true;
        S = k + 1;
        return true;
      }
    }
    if (!element(start, len)) return false;
    chain_open = true;
    complete = false;
    S = len + 1;
    return true;
  };

  for (;;) {
    READIN();
    if (CTLCOM.section_code != sec) {
      // A last statement without its ";" still ends at its stored text.
      if (!complete && U > E && COUNT < list_room) {
        COUNT += 1;
        LENS[static_cast<std::size_t>(COUNT - 1)] = U - E;
        E = U;
      }
      CHARS += U;
      NSTM += COUNT + 1;
      // An open chain has no pending text, since each element was ended as it was stored (U equals
      // E). It adds no statement here but is still reported.
      if (!complete) missing_separator();
      return;
    }
    const int32_t len = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
    int32_t S = 1;
    if (chain_open) {
      // A chain goes on only when the next record begins with "=", which is skipped by starting at
      // column 2. Before any other record it counts as ended, with no message.
      if (len >= 1 && buf(1) == '=') {
        if (!walk_chain(2, len, S)) return;
      } else {
        chain_open = false;
        complete = true;
      }
    }
    while (S <= len) {
      // A chain can begin only where a statement does; without this test the rest of a statement
      // carried over from the last record could be taken for one.
      if (complete) {
        int32_t close = 0;
        for (int32_t k = S; k <= len && close == 0 && buf(k) != ';'; ++k)
          if (buf(k) == ')') close = k;
        if (close != 0 && close + 2 <= len && buf(close + 1) == '=' && buf(close + 2) == '(') {
          lead.assign(buf.c.data() + (S - 1),
                      std::min<std::size_t>(static_cast<std::size_t>(close - S + 1), kLeadMax));
          if (!walk_chain(close + 2, len, S)) return;
          continue;
        }
      }
      int32_t K = len;
      complete = false;
      for (int32_t k = S; k <= len; ++k) {
        if (buf(k) == ';') {
          complete = true;
          COUNT += 1;
          K = k;
          break;
        }
      }
      if (!append(std::string_view(buf.c.data() + (S - 1), static_cast<std::size_t>(K - S + 1))))
        return;
      if (!complete) break;  // the statement goes on in the next record
      if (!end_statement()) return;
      S = K + 1;
    }
  }
}

// Sets options from the text after the first "=" in columns FIRST to LAST; without an "=" there,
// nothing changes, whatever CODE is.
void VERGRP(int32_t FIRST, int32_t LAST, int32_t CODE) {
  const Text<80>& buf = STMBUF.statement_buffer;
  const int32_t first = std::max(FIRST, 1);
  const int32_t last = std::min(LAST, 80);
  int32_t eq = 0;
  for (int32_t k = first; k <= last; ++k) {
    if (buf(k) == '=') {
      eq = k;
      break;
    }
  }
  if (eq == 0) return;
  const int32_t V = eq + 1;
  auto value_is = [&](char a, char b) { return V + 1 <= last && buf(V) == a && buf(V + 1) == b; };
  auto item_scan = [&] {
    bool item_start = true;
    for (int32_t k = V; k <= last; ++k) {
      const char c = buf(k);
      // Only the first character other than a blank counts in each item between commas. ME=ML,
      // AB,R starts DMETHOD at 1, then A makes it 3 and R sets DMETHR to 1.
      if (item_start && c != ' ') {
        if (c == 'A') DATDES.DMETHOD = 3;
        if (c == 'R') DATDES.DMETHR = 1;
        item_start = false;
      }
      if (c == ',') item_start = true;
    }
  };
  switch (CODE) {
    case 2:
      item_scan();
      break;
    case 22:
      DATDES.DMETHOD = 1;
      item_scan();
      break;
    case 3:
      if (value_is('M', 'O')) DATDES.ANACODE = 1;
      break;
    case 4:
      DATDES.DMETHOD = 3;
      break;
    case 5:
      if (value_is('M', 'L'))
        MLVOPT.MULTYP = 2;
      else if (value_is('M', 'U'))
        MLVOPT.MULTYP = 3;
      break;
    default:
      break;
  }
}

// Unpacks 30 bits a word, lowest first, from word P back towards word 1: with P = 2 and N = 60,
// BITS 1 to 30 come from word 2 and 31 to 60 from word 1. A P outside WORDS leaves BITS untouched.
void TENBIN(std::span<const int32_t> WORDS, std::span<int32_t> BITS, int32_t N, int32_t P) {
  const int32_t nwords = clipped(WORDS.size());
  const int32_t n = std::min(N, clipped(BITS.size()));
  if (P < 1 || P > nwords) return;
  int32_t V = WORDS[static_cast<std::size_t>(P - 1)];
  int32_t J = P - 1;
  for (int32_t I = 1; I <= n; ++I) {
    BITS[static_cast<std::size_t>(I - 1)] = V % 2;
    V = V / 2;
    if (J != 0 && I % 30 == 0) {
      V = WORDS[static_cast<std::size_t>(J - 1)];
      J = J - 1;
    }
  }
}

// Section SEC is the SEC-th bit from the low end of the group's word, so a word of 4 holds section
// 3 alone. A GROUP below 1 asks whether any group from 1 to DATDES.NGRDEF has it.
bool GOTSEC(int32_t SEC, int32_t GROUP) {
  if (SEC < 1 || SEC > 30) return false;
  auto in_group = [&](int32_t g) {
    if (g < 1 || g > static_cast<int32_t>(SECWORD.size())) return false;
    std::array<int32_t, 30> bits{};
    TENBIN(std::span<const int32_t>(&SECWORD[static_cast<std::size_t>(g - 1)], 1), bits, 30, 1);
    return bits[static_cast<std::size_t>(SEC - 1)] != 0;
  };
  if (GROUP >= 1) return in_group(GROUP);
  for (int32_t g = 1; g <= DATDES.NGRDEF; ++g)
    if (in_group(g)) return true;
  return false;
}

// P packs two offsets from 0: 12005 means text from offset 12 of CWG and the count at offset 5 of
// STMLIST, with the lengths from 6 on. A negative P or an offset outside its span gives an empty
// section.
StoredSection fetch_section(int32_t P, std::span<const int32_t> STMLIST,
                            std::span<const char> CWG) {
  StoredSection s;
  if (P < 0) return s;
  const std::size_t first = static_cast<std::size_t>(P / 1000);
  const std::size_t word = static_cast<std::size_t>(P % 1000);
  if (word >= STMLIST.size() || first > CWG.size()) return s;
  const int32_t n = STMLIST[word];
  s.lens = STMLIST.subspan(word + 1);
  s.text = CWG.subspan(first);
  s.count = statements_inside(n, s.lens, s.text);
  // From here count equals lens.size() and the lengths fit in text, so callers can step through by
  // length alone. The text span itself may run on past the last statement.
  s.lens = s.lens.first(static_cast<std::size_t>(s.count));
  return s;
}

// Stops at the first length that is negative or overruns TEXT, because every later start depends
// on it: lengths 4, 6 and 1 in 8 characters give 1.
int32_t statements_inside(int32_t N, std::span<const int32_t> LENS, std::span<const char> TEXT) {
  std::size_t used = 0;
  int32_t count = 0;
  while (count < N && static_cast<std::size_t>(count) < LENS.size()) {
    const int32_t len = LENS[static_cast<std::size_t>(count)];
    if (len < 0 || used + static_cast<std::size_t>(len) > TEXT.size()) break;
    used += static_cast<std::size_t>(len);
    ++count;
  }
  return count;
}

// The leading words of ISTM hold the groups' character counts, and the result counts from 1:
// counts of 120 and 80 put group 3 at 201. A negative count adds nothing.
int32_t group_first_char(std::span<const int32_t> ISTM, int32_t G) {
  int64_t first = 1;
  for (int32_t g = 1; g < G && g <= INDEX_GROUP_WORDS && static_cast<std::size_t>(g) <= ISTM.size();
       ++g)
    first += std::max(ISTM[static_cast<std::size_t>(g - 1)], 0);
  return static_cast<int32_t>(std::min<int64_t>(first, INT32_MAX));
}

// The first word of each block is its length, so group G is reached by stepping over the G - 1
// blocks before it. Positions count from 1, which leaves 0 to mean no block.
int32_t group_block(std::span<const int32_t> ISTM, int32_t G) {
  if (G < 1 || G > INDEX_GROUP_WORDS) return 0;
  int64_t block = INDEX_FIRST_BLOCK;
  for (int32_t g = 1; g < G; ++g) {
    if (block > static_cast<int64_t>(ISTM.size())) return 0;
    block += std::max(ISTM[static_cast<std::size_t>(block - 1)], 0);
  }
  return block <= static_cast<int64_t>(ISTM.size()) ? static_cast<int32_t>(block) : 0;
}

StoredSection group_section(std::span<const int32_t> ISTM, std::span<const char> CW, int32_t G,
                            int32_t SLOT) {
  const int32_t B = group_block(ISTM, G);
  if (B == 0 || SLOT < 0 || SLOT >= INDEX_POSITION_SLOTS) return {};
  // The slots follow the length word B, and the statement list follows the slots. With 15 slots
  // and B = 40, slot 0 is word 41, slot 14 word 55 and L is 56. As L lies past every slot, testing
  // it covers word too.
  const std::size_t L = static_cast<std::size_t>(B) + 1 + INDEX_POSITION_SLOTS;  // 1-based
  const std::size_t word = static_cast<std::size_t>(B) + 1 + static_cast<std::size_t>(SLOT);
  if (L > ISTM.size()) return {};
  const std::size_t first = static_cast<std::size_t>(group_first_char(ISTM, G));
  if (first > CW.size() + 1) return {};
  return fetch_section(ISTM[word - 1], ISTM.subspan(L - 1), CW.subspan(first - 1));
}

void PNT(std::span<const int32_t> SECPOS, std::span<const int32_t> STMLIST,
         std::span<const char> CWG) {
  static constexpr std::string_view kTags[14] = {"EQU ", "VAR ", "COV ", "LAB ", "LMT ",
                                                 "WTE ", "CON ", "INE ", "SPE ", "SIM ",
                                                 "DIA ", "DEF ", "INT ", "REL "};
  int32_t total = 0;
  for (std::size_t slot = 0; slot < 14 && slot < SECPOS.size(); ++slot) {
    const int32_t p = SECPOS[slot];
    if (p == -1) continue;
    rt::write(UNIT_LISTING, "(1X,A4)", {kTags[slot]});
    const StoredSection s = fetch_section(p, STMLIST, CWG);
    const std::size_t word = static_cast<std::size_t>(std::max(p, 0) % 1000);
    // This is the count as stored, while the loop below lists only the statements that fit in the
    // text, so the two can differ. The total adds up the listed ones.
    const int32_t count = word < STMLIST.size() ? STMLIST[word] : 0;
    rt::write(UNIT_LISTING, "(' NO OF LINES=',I4)", {count});
    std::size_t at = 0;
    for (int32_t k = 0; k < s.count; ++k) {
      const int32_t len = s.lens[static_cast<std::size_t>(k)];
      rt::write(UNIT_LISTING, "(5X,I3,2X,500A1)",
                {len, rt::Chars{std::string_view(s.text.data() + at, static_cast<std::size_t>(len))}});
      at += static_cast<std::size_t>(len);
      total += len;
    }
  }
  rt::write(UNIT_LISTING, "(/' TOTAL SPACES=',I6,' BYTES'/)", {total});
}

}  // namespace pellam
