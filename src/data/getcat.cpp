// getcat.cpp: category coding, group codes, code-list insertion and the
// complete-case compaction.
#include "data/getcat.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int32_t MAX_CODES = 40;    // distinct codes of one item
constexpr int32_t MAX_GROUPS = 300;  // distinct group codes, group-covariate levels

// The codes of a column added to a code list by INSORT, each distinct code
// once: most responses repeat a handful of small codes, and INSORT of a code
// already in the list changes nothing, nor does the order of the insertions
// change the ascending list (a list that overflows stops the run with the
// same line whichever code overflows it). A run of 64 responses is taken
// as the set of its codes 0 .. 63, which are added in ascending order when
// new; other codes go to ADD one by one. ADD(code) tests and inserts.
template <class Add>
void add_codes(std::span<const int32_t> y, Add add) {
  std::uint64_t seen = 0;
  for (std::size_t i0 = 0; i0 < y.size(); i0 += 64) {
    const std::size_t n = std::min<std::size_t>(64, y.size() - i0);
    std::uint64_t small = 0;
    bool other = false;
    for (std::size_t i = i0; i < i0 + n; ++i) {
      const auto u = static_cast<std::uint32_t>(y[i]);
      if (u < 64)
        small |= std::uint64_t(1) << u;
      else
        other = true;
    }
    for (std::uint64_t fresh = small & ~seen; fresh != 0; fresh &= fresh - 1)
      add(int32_t(std::countr_zero(fresh)));
    seen |= small;
    if (other)
      for (std::size_t i = i0; i < i0 + n; ++i)
        if (static_cast<std::uint32_t>(y[i]) >= 64) add(y[i]);
  }
}

// The special response codes, truncated toward zero.
int32_t special_code(double x) {
  const double t = std::trunc(x);
  return t >= -2147483648.0 && t <= 2147483647.0 ? int32_t(t) : INT32_MAX;
}

bool contains(std::span<const int32_t> list, int32_t count, int32_t v) {
  const auto n = std::size_t(std::clamp<int32_t>(count, 0, int32_t(list.size())));
  return std::find(list.begin(), list.begin() + std::ptrdiff_t(n), v) != list.begin() + std::ptrdiff_t(n);
}

// Whether variable V is one of the group covariates (their stored words
// carry 1000 x the number of levels after the first call).
bool group_covariate(int32_t v) {
  const int32_t ng = std::clamp<int32_t>(COVCOM.NGCOVT, 0, int32_t(COVCOM.GCOVT.size()));
  for (int32_t g = 0; g < ng; ++g)
    if (COVCOM.GCOVT[std::size_t(g)] % 1000 == v) return true;
  return false;
}

[[noreturn]] void too_many(std::string_view fmt, int32_t what, int32_t limit,
                           std::string_view window) {
  rt::write(UNIT_LISTING, fmt, {what, limit});
  RUNOPT.ERRCODE += 1;
  rt::stop(1, window);
}

// Item j's category count in the item category table (items past its room
// have none; a dummy word takes their count).
int32_t& categories_of(int32_t j, int32_t& dummy) {
  if (j >= 1 && j <= ItemCategoryTable::ITEMS) return ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
  return dummy;
}

// Reorders TABLE (1-based entries, ROOM of them) from used-variable order
// into item order followed by the continuous variables.
void reorder(std::span<int32_t> table, std::span<const int32_t> INDX,
             std::span<const int32_t> JNDX, std::span<int32_t> scratch) {
  const int32_t IVB = DATDES.IVB;
  const int32_t n = std::min<int32_t>(IVB + TECOPT.NCONT, int32_t(std::min(scratch.size(), table.size())));
  const int32_t nvar = std::clamp<int32_t>(CTLCOM.NVAR, 0, int32_t(VARCODE.VARCODE.size()));
  for (int32_t i = 1; i <= n; ++i) {
    const bool item = i <= IVB;
    const std::size_t at = std::size_t(item ? i : i - IVB) - 1;
    const std::span<const int32_t> list = item ? INDX : JNDX;
    const int32_t target = at < list.size() ? list[at] : 0;
    int32_t value = table[std::size_t(i - 1)];
    for (int32_t v = 1; v <= nvar; ++v)  // the last match wins
      if (VARCODE.VARCODE[std::size_t(v - 1)] == target)
        value = std::size_t(v) <= table.size() ? table[std::size_t(v - 1)] : 0;
    scratch[std::size_t(i - 1)] = value;
  }
  std::copy_n(scratch.begin(), n, table.begin());
}

// The recoding report line of item J: its codes Q(1..nc) and the code each
// of them reads as from now on, the one the item statistics and the
// classical analysis use (a two-category item 0 and 1, its top code
// TOP_CODE the 1; any other item Q - SHIFT, from 1 upwards). The two blanks
// before each I2 carry the repeat count.
void report(int32_t variable, std::span<const char> labels, std::span<const int32_t> Q,
            int32_t K, int32_t shift, int64_t top_code) {
  std::string fmt = "(2X,'ITEM',I4,1X,A10,' RESPONSE ',  I2,' HAVE BEEN CONVERTED TO',  I2)";
  auto count = [&](std::size_t col, int32_t c) {  // columns col, col+1 (1-based)
    if (c < 1) return;
    const std::string digits = std::to_string(c);
    if (digits.size() == 1) fmt[col] = digits[0];
    else fmt.replace(col - 1, 2, digits.substr(digits.size() - 2));
  };
  count(35, int32_t(Q.size()));
  count(66, int32_t(Q.size()));
  std::string label(10, ' ');
  const std::size_t from = std::size_t(std::max(variable - 1, 0)) * 32;
  for (std::size_t c = 0; c < 10 && from + c < labels.size(); ++c) label[c] = labels[from + c];
  std::vector<int32_t> now(Q.size());
  for (std::size_t c = 0; c < Q.size(); ++c) {
    const int64_t r = int64_t(Q[c]) - shift;
    now[c] = K == 2 && r == top_code - shift ? 1 : int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
  }
  rt::write(UNIT_LISTING, fmt,
            {variable, std::string_view(label), Q, std::span<const int32_t>(now)});
}

// An item whose codes Q1 .. QN make more categories than an item can hold:
// a listed error, counted; the run ends after the coding.
void refuse_item(int32_t variable, std::span<const char> labels, int32_t q1, int32_t qn,
                 int64_t K) {
  std::string label(10, ' ');
  const std::size_t from = std::size_t(std::max(variable - 1, 0)) * 32;
  for (std::size_t c = 0; c < 10 && from + c < labels.size(); ++c) label[c] = labels[from + c];
  rt::write(UNIT_LISTING,
            "(/' *** ERROR *** ITEM',I4,1X,A10,' RESPONSES',I11,' TO',I11,' MAKE',I11/15X,"
            "'CATEGORIES; AN ITEM HOLDS AT MOST',I3,'.  RECODE THE RESPONSES.')",
            {variable, std::string_view(label), q1, qn,
             int32_t(std::min<int64_t>(K, INT32_MAX)), MAX_CODES});
  RUNOPT.ERRCODE += 1;
}

// The first and last K rows of the data matrix (NNN rows), each with its
// item, frequency and group columns.
void list_rows(std::span<const int32_t> data, int32_t NNN, int32_t IVB, int32_t K) {
  const int32_t ncol = std::max(IVB + 2, 0);
  std::vector<int32_t> row;
  for (int32_t i = 1; i <= NNN; ++i) {
    if (i > K && i <= NNN - K) continue;
    row.clear();
    for (int32_t j = 1; j <= ncol; ++j) {
      const std::size_t at = std::size_t(j - 1) * std::size_t(NNN) + std::size_t(i - 1);
      if (at < data.size()) row.push_back(data[at]);
    }
    // Seven places a value: a shifted missing code (100000) keeps its digits.
    rt::write(UNIT_LISTING, "(' <GETCAT> ROW',I7,':',20I7/(22X,20I7))",
              {i, std::span<const int32_t>(row)});
  }
}

// One item's codes as the scan of its responses found them: the distinct
// codes (CODES(1..n) in the code list's room, ascending; n above the room
// when the item has more), and whether a response equals an omitted code
// that is a code of its own (below MISCODE, not 999).
struct ScannedItem {
  bool scanned = false;  // an item of the loop (not the frequency or a covariate)
  int32_t n = 0;
  bool omitted1 = false, omitted2 = false;  // OMITTED= (OC1), RESPONSE= (OC2)
};

// An item's distinct codes other than the special ones: how many, the
// lowest and the highest.
struct CodeRange {
  int64_t n = 0, lo = 0, hi = 0;
};

// The code range of an item whose codes overflow the code list (the run
// stops on it after the notes): all its distinct codes, counted afresh.
CodeRange all_codes(std::span<const int32_t> y, int32_t OC1, int32_t OC2, int32_t MISCODE) {
  std::vector<int32_t> c;
  for (const int32_t x : y)
    if (x < MISCODE && x != 999 && x != OC1 && x != OC2) c.push_back(x);
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  if (c.empty()) return {};
  return {int64_t(c.size()), c.front(), c.back()};
}

// Responses read as missing because they equal an omitted code (OMITTED=,
// RESPONSE=), on an item whose codes with them run without a gap (a 1-9
// rating scale losing its 8s and 9s to the default codes): a note on item
// V (codes R, responses Y) with the codes and the number of responses.
// True when the note is written.
bool note_missing_codes(int32_t v, std::span<const char> labels, std::span<const int32_t> y,
                        const ScannedItem& item, const CodeRange& r, int32_t OC1, int32_t OC2) {
  if (r.n == 0) return false;
  // With the omitted codes that occur, do the codes run without a gap?
  const int32_t special[2] = {OC1, OC2};
  const bool seen[2] = {item.omitted1, item.omitted2};
  int64_t n = r.n, all_lo = r.lo, all_hi = r.hi;
  for (int k = 0; k < 2; ++k)
    if (seen[k]) {
      ++n;
      all_lo = std::min<int64_t>(all_lo, special[k]);
      all_hi = std::max<int64_t>(all_hi, special[k]);
    }
  if (n == r.n || all_hi - all_lo + 1 != n) return false;
  std::string label(10, ' ');
  const std::size_t at = std::size_t(std::max(v - 1, 0)) * 32;
  for (std::size_t c = 0; c < 10 && at + c < labels.size(); ++c) label[c] = labels[at + c];
  std::string which;
  int64_t responses = 0;
  for (int k = 0; k < 2; ++k)
    if (seen[k]) {
      which += (which.empty() ? "" : " AND ") + std::to_string(special[k]) +
               (k == 0 ? " (OMITTED=)" : " (RESPONSE=)");
      responses += std::count(y.begin(), y.end(), special[k]);
    }
  rt::write(UNIT_LISTING,
            "(/' *** NOTE *** ITEM',I4,1X,A10,I9,' RESPONSES OF CODE ',A,' ARE READ AS',"
            "/15X,'MISSING, THOUGH WITH THE ITEM''S OTHER CODES',I6,' TO',I6,' THEY RUN WITHOUT "
            "A GAP.')",
            {v, std::string_view(label), int32_t(std::min<int64_t>(responses, INT32_MAX)),
             std::string_view(which), int32_t(r.lo), int32_t(r.hi)});
  return true;
}

}  // namespace

void reset_getcat_saved() {
  GETCAT_SAVED = GetcatSaved{};
  ITEM_CODING = ItemCoding{};
}

int64_t data_code(int32_t j, int32_t c) {
  if (c >= 998 || j < 1 || j > int32_t(ITEM_CODING.coded.size())) return c;
  const std::size_t t = std::size_t(j - 1);
  if (!ITEM_CODING.coded[t]) return c;
  if (ITEM_CODING.count[t] == 2)
    return c == 1 ? int64_t(ITEM_CODING.top[t]) : int64_t(ITEM_CODING.shift[t]) + c;
  return int64_t(c) + 1 + ITEM_CODING.shift[t];
}

void INSORT(std::span<int32_t> list, int32_t code, int32_t& n) {
  const int32_t room = int32_t(std::min<std::size_t>(list.size(), INT32_MAX));
  const int32_t have = std::min(n, room);
  for (int32_t k = 1; k <= have; ++k) {
    const int32_t q = list[std::size_t(k - 1)];
    if (code > q) continue;
    if (code == q) return;
    if (n >= room) {  // a new code and no room: counted, not stored
      ++n;
      return;
    }
    for (int32_t m = n; m >= k; --m) list[std::size_t(m)] = list[std::size_t(m - 1)];
    list[std::size_t(k - 1)] = code;
    ++n;
    return;
  }
  if (n < 0) n = 0;
  if (n < room) list[std::size_t(n)] = code;
  ++n;
}

void GETCAT(std::span<int32_t> data, std::span<const int32_t> INDX,
            std::span<const int32_t> JNDX, std::span<int32_t> codes, std::span<int32_t> work,
            std::span<int32_t> scratch, std::span<const char> labels, std::span<int32_t> shift) {
  // 1. Set-up.
  const int32_t OC1 = special_code(OMITCODES.omitted_code);
  const int32_t OC2 = special_code(OMITCODES.second_code);
  const int32_t MISCODE = TECOPT.MISCODE;
  const int32_t NNN = std::max(DATDES.NNN, 0);
  const int32_t IVB = DATDES.IVB;
  GRPCOM.NGRP = 1;
  const int32_t IVBB = IVB + (GRPCOM.GINDEX > 0) + (RUNOPT.JFREQ > 0);
  auto col = [&](int32_t j) {  // column j of the data matrix, within its storage
    const std::size_t from = std::min(data.size(), std::size_t(j - 1) * std::size_t(NNN));
    return data.subspan(from, std::min(std::size_t(NNN), data.size() - from));
  };
  auto var = [&](int32_t j) {
    return std::size_t(j) <= INDX.size() ? INDX[std::size_t(j - 1)] : 0;
  };

  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING,
              "(' <GETCAT> OC1=',I6,'  OC2=',I6,'  MISCODE=',I7,'  NNN=',I9,'  IVBB=',I5)",
              {OC1, OC2, MISCODE, NNN, IVBB});
    rt::write(UNIT_LISTING, "(' <GETCAT> INDX:'/(1X,20I5))",
              {INDX.first(std::min(INDX.size(), std::size_t(std::max(IVB, 0))))});
    rt::write(UNIT_LISTING, "(' <GETCAT> JNDX:'/(1X,20I5))",
              {JNDX.first(std::min(JNDX.size(), std::size_t(std::max(TECOPT.NCONT, 0))))});
    // The tables in used-variable order, as far as the reordering reaches.
    const std::size_t n = std::size_t(std::clamp(IVB + TECOPT.NCONT, 0, ItemCategoryTable::ITEMS));
    rt::write(UNIT_LISTING, "(' <GETCAT> JITEMC:'/(1X,20I5))",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), n)});
    rt::write(UNIT_LISTING, "(' <GETCAT> JPTYPE:'/(1X,20I5))",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), n)});
    rt::write(UNIT_LISTING, "(' <GETCAT> VARCODE:'/(1X,20I5))",
              {std::span<const int32_t>(VARCODE.VARCODE.data(), n)});
    const auto first = [](const auto& list, int32_t count) {
      return std::span<const int32_t>(
          list.data(), std::size_t(std::clamp<int32_t>(count, 0, int32_t(list.size()))));
    };
    rt::write(UNIT_LISTING, "(' <GETCAT> NICOVT=',I3,'  NIRTS:',10I5)",
              {COVCOM.NICOVT, first(RUNOPT.NIRTS, COVCOM.NICOVT)});
    rt::write(UNIT_LISTING, "(' <GETCAT> NSCOVT=',I3,'  JCOVT:',10I5)",
              {COVCOM.NSCOVT, first(COVCOM.JCOVT, COVCOM.NSCOVT)});
    rt::write(UNIT_LISTING, "(' <GETCAT> NGCOVT=',I3,'  GCOVT:',10I5)",
              {COVCOM.NGCOVT, first(COVCOM.GCOVT, COVCOM.NGCOVT)});
    rt::write(UNIT_LISTING, "(' <GETCAT> JFREQ=',I5,'  GINDEX=',I5,'  NCONT=',I5)",
              {RUNOPT.JFREQ, GRPCOM.GINDEX, TECOPT.NCONT});
    list_rows(data, NNN, IVB, 10);
  }

  // 2. Item order for the item category table and the used-variable list.
  if (TECOPT.NCONT > 0) {
    reorder(ITEM_CATEGORY_TABLE.JITEMC, INDX, JNDX, scratch);
    reorder(ITEM_CATEGORY_TABLE.JPTYPE, INDX, JNDX, scratch);
    reorder(VARCODE.VARCODE, INDX, JNDX, scratch);
  }

  // 3.
  std::fill(shift.begin(), shift.begin() + std::ptrdiff_t(std::min(shift.size(), std::size_t(std::max(IVBB, 0)))), 0);
  RUNOPT.MAXCAT = 0;
  rt::write(UNIT_LISTING, "(/)");

  const std::span<int32_t> Q = codes.first(std::min<std::size_t>(codes.size(), MAX_CODES));
  const int32_t nic = std::clamp<int32_t>(COVCOM.NICOVT, 0, int32_t(RUNOPT.NIRTS.size()));
  const int32_t nsc = std::clamp<int32_t>(COVCOM.NSCOVT, 0, int32_t(COVCOM.JCOVT.size()));

  // 4. Item by item: first the codes of every item, ascending, from one
  // pass over its responses, which also sees the omitted codes among them;
  // then, on the first call, the notes on omitted codes that continue an
  // item's codes; then each item's category count, report and recoding.
  const std::size_t room = Q.size();
  const std::size_t items = std::size_t(std::max(IVB, 0));
  std::vector<ScannedItem> scanned(items);
  std::vector<int32_t> item_codes(items * room);
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t v = var(j);
    if ((RUNOPT.JFREQ > 0 && v == RUNOPT.JFREQ) || contains(RUNOPT.NIRTS, nic, v) ||
        contains(COVCOM.JCOVT, nsc, v) || group_covariate(v))
      continue;
    ScannedItem& item = scanned[std::size_t(j - 1)];
    item.scanned = true;
    const std::span<int32_t> list = std::span(item_codes).subspan(std::size_t(j - 1) * room, room);
    add_codes(col(j), [&](int32_t x) {
      if (x >= MISCODE || x == 999) return;
      if (x == OC1) {
        item.omitted1 = true;
      } else if (x == OC2) {
        item.omitted2 = true;
      } else if (item.n <= int32_t(room)) {  // a list that overflows stops the run below
        INSORT(list, x, item.n);
      }
    });
  }
  if (!GETCAT_SAVED.codes_noted) {
    bool noted = false;
    for (int32_t j = 1; j <= IVB; ++j) {
      const ScannedItem& item = scanned[std::size_t(j - 1)];
      if (!item.scanned || item.n == 0) continue;
      const std::span<const int32_t> list =
          std::span<const int32_t>(item_codes).subspan(std::size_t(j - 1) * room, room);
      const CodeRange r = item.n <= int32_t(room)
                              ? CodeRange{item.n, list[0], list[std::size_t(item.n - 1)]}
                              : all_codes(col(j), OC1, OC2, MISCODE);
      noted = note_missing_codes(var(j), labels, col(j), item, r, OC1, OC2) || noted;
    }
    if (noted)
      rt::write(UNIT_LISTING,
                "(15X,'TO KEEP SUCH CODES AS RESPONSES, SET OMITTED= AND RESPONSE= (SPECIFICATION)',"
                "/15X,'TO CODES THE DATA DO NOT HOLD.')");
  }
  GETCAT_SAVED.codes_noted = true;

  int32_t most_codes = 0;  // the most distinct codes of an item
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t v = var(j);
    int32_t dummy = 0;
    int32_t& K = categories_of(j, dummy);
    if (RUNOPT.JFREQ > 0 && v == RUNOPT.JFREQ) continue;
    if (contains(RUNOPT.NIRTS, nic, v) || contains(COVCOM.JCOVT, nsc, v)) {
      K = -1;
      continue;
    }
    if (group_covariate(v)) continue;

    // Codes of the item, ascending.
    const int32_t nc = scanned[std::size_t(j - 1)].n;
    std::fill(Q.begin(), Q.end(), 0);
    if (nc > int32_t(room))
      too_many("(/' *** ERROR *** ITEM',I4,' HAS MORE THAN',I3,' DIFFERENT RESPONSES.'/15X,"
               "'PROGRAM STOPPED.')",
               v, MAX_CODES, "TOO MANY DIFFERENT RESPONSES IN AN ITEM");
    std::copy_n(item_codes.begin() + std::ptrdiff_t(std::size_t(j - 1) * room), nc, Q.begin());
    const std::span<int32_t> y = col(j);
    if (nc == 0) continue;  // nothing observed: count and coding stay as they are

    // Category count and shift.
    // 64-bit: codes may lie anywhere in the 32-bit range.
    const int64_t q1 = Q[0], qn = Q[std::size_t(nc - 1)];
    bool known = true;
    int64_t fresh = 0, s_fresh = 0, s_set = 0;
    if (q1 == 0 && nc <= 2) {
      fresh = 2;  // A1, A2, A3
    } else if (q1 == 0) {
      fresh = qn == nc - 1 ? nc : qn + 1;  // A4, A5
      s_fresh = s_set = -1;
    } else if (nc == 1) {
      fresh = 2, s_fresh = q1 - 1;  // B1
    } else if (q1 == 1 && nc == 2) {
      fresh = 2, s_fresh = s_set = 1;  // B2
    } else if (qn == nc) {
      fresh = nc, s_fresh = q1 - 1;  // B3
    } else if (qn > nc && nc == 2) {
      // B4. Two codes more than one apart make more than two categories:
      // like every such item they start at 1.
      fresh = qn - q1 + 1;
      s_fresh = fresh > 2 ? q1 - 1 : q1;
    } else if (qn > nc) {
      fresh = qn - q1 + 1, s_fresh = q1 - 1;  // B5
    } else {
      known = false;
    }
    // Codes far apart make a category count far above the number of codes
    // (10 and 101 make 92): the layout, the category tables and the limits
    // are sized by that count, so an item beyond the code list's room is
    // refused here, before anything is recoded or sized from it.
    if (K == 0 && known && fresh > MAX_CODES) {
      refuse_item(v, labels, Q[0], Q[std::size_t(nc - 1)], fresh);
      continue;
    }
    // Only a single code at the bottom of the range (B1) shifts beyond it;
    // its one code still reads as 1 (the top code).
    s_fresh = std::max<int64_t>(s_fresh, INT32_MIN);
    int32_t s = 0;
    int64_t top_code = qn;  // the code that a two-category item reads as 1
    const bool tracked = j <= int32_t(GETCAT_SAVED.counted.size());
    const std::size_t t = std::size_t(j - 1);
    if (tracked && K != 0 && GETCAT_SAVED.counted[t]) {
      // Counted by an earlier call: the same coding, whichever of the
      // codes this replication's cases happen to show.
      s = GETCAT_SAVED.counted_shift[t];
      top_code = GETCAT_SAVED.counted_top[t];
    } else if (known) {
      if (K == 0) {
        K = int32_t(fresh);
        s = int32_t(s_fresh);
        if (tracked) {
          GETCAT_SAVED.counted[t] = true;
          GETCAT_SAVED.counted_shift[t] = s;
          GETCAT_SAVED.counted_top[t] = int32_t(qn);
        }
      } else {
        s = int32_t(s_set);
      }
    }
    if (std::size_t(j) <= shift.size()) shift[std::size_t(j - 1)] = s;
    if (tracked) {
      ITEM_CODING.coded[t] = true;
      ITEM_CODING.shift[t] = s;
      ITEM_CODING.top[t] = int32_t(std::clamp<int64_t>(top_code, INT32_MIN, INT32_MAX));
      ITEM_CODING.count[t] = K;
    }

    if (nc == 1 || (K == 2 && s != 0) || (K == 2 && qn != 1) || (K > 2 && s != 0))
      report(v, labels, Q.first(std::size_t(nc)), K, s, top_code);
    // The layout's category count: the item's categories, which may exceed
    // its distinct codes (codes 2 and 5 make 4 categories).
    RUNOPT.MAXCAT = std::max({RUNOPT.MAXCAT, nc, K});
    most_codes = std::max(most_codes, nc);

    // Recoding; every entry moves, the special codes included (nothing
    // moves without a shift unless a two-category item's top code is not 1).
    if (s != 0 || (K == 2 && top_code != 1)) {
      const int64_t top = top_code - s;
      for (int32_t& x : y) {
        const int64_t r = int64_t(x) - s;
        x = K == 2 && r == top ? 1 : int32_t(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
      }
    }
  }

  // 5. Levels of the group covariate, counted once a run: later calls find
  // them in GCODE and GCOVT already.
  if (COVCOM.NGCOVT > 0 && !GETCAT_SAVED.levels_done) {
    const std::span<int32_t> levels = work.first(std::min<std::size_t>(work.size(), MAX_GROUPS));
    int32_t count = 0;
    for (int32_t j = 1; j <= IVB; ++j) {
      if (!group_covariate(var(j))) continue;
      std::fill(levels.begin(), levels.end(), 0);
      count = 0;
      COVCOM.gc_variable = var(j);
      for (const int32_t x : col(j)) {
        if (x >= MISCODE || x == OC1 || x == OC2) continue;
        INSORT(levels, x, count);
        if (count > int32_t(levels.size()))
          too_many("(/' *** ERROR *** GROUP COVARIATE',I4,' HAS MORE THAN',I4,' LEVELS.'/15X,"
                   "'PROGRAM STOPPED.')",
                   var(j), MAX_GROUPS, "TOO MANY LEVELS OF A GROUP COVARIATE");
      }
    }
    std::copy_n(levels.begin(), count, GRPCOM.GCODE.begin());
    std::copy_n(levels.begin(), std::min<std::size_t>(std::size_t(std::max(count, 0)), COVCOM.gc_codes.size()),
                COVCOM.gc_codes.begin());
    const int32_t ng = std::min<int32_t>(COVCOM.NGCOVT, int32_t(COVCOM.GCOVT.size()));
    COVCOM.GCOVT[std::size_t(ng - 1)] += 1000 * count;
    GETCAT_SAVED.levels_done = true;
  }

  // 6. The run's category codes for the classical analysis.
  if (!codes.empty() && codes[0] == 0 && RUNOPT.MAXCAT > 2) {
    const std::size_t n = std::min(codes.size(), std::size_t(most_codes));
    for (std::size_t k = 0; k < n; ++k) codes[k] += 1;
  }

  // 7. Group codes.
  if (GRPCOM.GINDEX > 0) {
    const std::span<int32_t> g = work.first(std::min<std::size_t>(work.size(), MAX_GROUPS));
    std::fill(g.begin(), g.end(), 0);
    GRPCOM.NGRP = 0;
    for (const int32_t x : col(IVB + 2)) {
      if (x >= MISCODE) continue;
      INSORT(g, x, GRPCOM.NGRP);
      if (GRPCOM.NGRP > int32_t(g.size()))
        too_many("(/' *** ERROR *** THE GROUPING VARIABLE',I4,' HAS MORE THAN',I4,"
                 "' DIFFERENT CODES.'/15X,'PROGRAM STOPPED.')",
                 GRPCOM.GINDEX, MAX_GROUPS, "TOO MANY GROUPS");
    }
    std::copy_n(g.begin(), GRPCOM.NGRP, GRPCOM.GCODE.begin());
  }

  // 8. Diagnosis.
  if (CTLCOM.print_level >= 1) {
    const std::size_t n = std::size_t(std::clamp(IVB, 0, ItemCategoryTable::ITEMS));
    rt::write(UNIT_LISTING, "(' <GETCAT> MAXCAT=',I4,'  NGRP=',I4)", {RUNOPT.MAXCAT, GRPCOM.NGRP});
    // The per-item counts are JITEMC below; this line gives the run's
    // category codes of step 6 (code list 1..MAXCAT).
    rt::write(UNIT_LISTING, "(' <GETCAT> CATEGORY CODES:'/(1X,20I5))",
              {codes.first(std::min(codes.size(), std::size_t(std::max(RUNOPT.MAXCAT, 0))))});
    rt::write(UNIT_LISTING, "(' <GETCAT> INDX:'/(1X,20I5))",
              {INDX.first(std::min(INDX.size(), std::size_t(std::max(IVB, 0))))});
    rt::write(UNIT_LISTING, "(' <GETCAT> JITEMC:'/(1X,20I5))",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), n)});
    rt::write(UNIT_LISTING, "(' <GETCAT> JPTYPE:'/(1X,20I5))",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), n)});
    rt::write(UNIT_LISTING, "(' <GETCAT> GROUP CODES:'/(1X,20I5))",
              {std::span<const int32_t>(GRPCOM.GCODE.data(), std::size_t(std::max(GRPCOM.NGRP, 0)))});
  }
  if (CTLCOM.print_level >= 2) {
    if (COVCOM.NGCOVT > 0) {
      // The levels that step 5 stored in GCODE, as many as GCOVT counts.
      const int32_t ng = std::min<int32_t>(COVCOM.NGCOVT, int32_t(COVCOM.GCOVT.size()));
      const int32_t nl = std::clamp(COVCOM.GCOVT[std::size_t(ng - 1)] / 1000, 0, MAX_GROUPS);
      rt::write(UNIT_LISTING, "(' <GETCAT> GROUP COVARIATE LEVELS:'/(1X,20I5))",
                {std::span<const int32_t>(GRPCOM.GCODE.data(), std::size_t(nl))});
      rt::write(UNIT_LISTING, "(' <GETCAT> GCOVT:',10I8)",
                {std::span<const int32_t>(COVCOM.GCOVT.data(), std::size_t(ng))});
    }
    list_rows(data, NNN, IVB, 20);
  }
}

void SHRINK(std::span<const int32_t> source, std::span<int32_t> target, int32_t n,
            int32_t& nnew, int32_t items, std::span<int32_t> kept,
            std::span<int32_t> target_list, std::span<const int32_t> codes,
            std::span<const int32_t> source_list) {
  const int32_t OC1 = special_code(OMITCODES.omitted_code);
  const int32_t OC2 = special_code(OMITCODES.second_code);
  auto at = [n](int32_t i, int32_t j) { return std::size_t(j - 1) * std::size_t(n) + std::size_t(i - 1); };
  auto src = [&](int32_t i, int32_t j) { return at(i, j) < source.size() ? source[at(i, j)] : TECOPT.MISCODE; };
  nnew = 0;
  for (int32_t i = 1; i <= n; ++i) {
    bool complete = true;
    for (int32_t j = 1; j <= items && complete; ++j) {
      const int32_t y = src(i, j);
      complete = y != TECOPT.MISCODE && y != OC1 && y != OC2 && y != 999;
    }
    if (!complete) continue;
    if (std::size_t(nnew) < kept.size()) kept[std::size_t(nnew)] = i;
    ++nnew;
  }
  rt::write(UNIT_LISTING, "(' nnew - nnn=',2I6)", {nnew, n});
  rt::write(UNIT_LISTING, "(' CATCOD(I)=',10I2)",
            {codes.first(std::min(codes.size(), std::size_t(std::max(RUNOPT.MAXCAT, 0))))});
  if (nnew == n) return;
  const int32_t stored = std::min<int32_t>(nnew, int32_t(kept.size()));
  const int32_t lower = RUNOPT.MAXCAT == 2 && !codes.empty() ? codes[0] : 0;
  for (int32_t k = 1; k <= stored; ++k)
    for (int32_t j = 1; j <= items; ++j)
      if (at(k, j) < target.size()) target[at(k, j)] = src(kept[std::size_t(k - 1)], j) - lower;
  if (RUNOPT.MAXCAT == 2) {
    const std::size_t m = std::min({target_list.size(), source_list.size(), std::size_t(std::max(items, 0))});
    std::copy_n(source_list.begin(), m, target_list.begin());
  }
  std::vector<int32_t> r(std::size_t(std::max(items, 0)));
  for (int32_t k = 1; k <= stored; ++k) {
    if (k > 20 && k <= stored - 20) continue;
    for (int32_t j = 1; j <= items; ++j)
      r[std::size_t(j - 1)] = at(k, j) < target.size() ? target[at(k, j)] : 0;
    rt::write(UNIT_LISTING, k <= 20 ? "(' YNEW=',40I2)" : "('YNEW=',40I2)",
              {std::span<const int32_t>(r)});
  }
}

}  // namespace pellam
