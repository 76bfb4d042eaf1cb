// getptn.cpp: the response-pattern table of one or several groups and the
// pattern scratch file (see getptn.h).
//
// The table is built by sorting the cases' keys and merging equal
// neighbours. Equal keys merge into one pattern and the case-to-pattern map
// is kept per case number, so the order in which equal keys leave the sort
// does not matter: an O(n log n) sort of case numbers by key gives the same
// table and map as comparing every pair of positions.
#include "data/getptn.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/ncaseg.h"
#include "runtime/rt.h"

namespace pellam {

void reset_getptn_saved() { PATTERN_SCRATCH = PatternScratch{}; }

void write_int_record(int UNIT, std::span<const int32_t> values) {
  rt::write_record(UNIT, std::as_bytes(values));
}

void write_real_record(int UNIT, std::span<const double> values) {
  rt::write_record(UNIT, std::as_bytes(values));
}

bool check_pattern_responses(std::span<const int32_t> data, int32_t NNN, int32_t IVB) {
  // A run of responses is tested as a whole first (a loop without branches);
  // only a run that holds a refused one is searched for it.
  constexpr int32_t kRun = 256;
  for (int32_t k = 1; k <= IVB; ++k) {
    const int32_t* col = data.data() + std::size_t(k - 1) * std::size_t(NNN);
    for (int32_t i0 = 0; i0 < NNN; i0 += kRun) {
      const int32_t n = std::min(kRun, NNN - i0);
      int32_t bad = 0;
      for (int32_t m = 0; m < n; ++m) {
        const int32_t R = col[i0 + m];
        bad |= int32_t(R < 0) | (int32_t(R > 207) & int32_t(R < 998));
      }
      if (bad == 0) continue;
      for (int32_t i = i0 + 1; i <= i0 + n; ++i) {
        if (!pattern_response_ok(col[i - 1])) {
          rt::write(UNIT_LISTING, "(/,2X,'RESPONSE',I8,' OF ITEM',I5,' IN CASE',I8,' CANNOT BE CODED')",
                    {col[i - 1], k, i});
          RUNOPT.ERRCODE += 1;
          return false;
        }
      }
    }
  }
  return true;
}

int32_t pattern_code(int32_t J, int32_t X) {
  if (X >= 998) return X;
  const int32_t K =
      J >= 1 && J <= ItemCategoryTable::ITEMS ? ITEM_CATEGORY_TABLE.JITEMC[std::size_t(J - 1)] : 0;
  const int32_t shift = K >= 3 && K <= 10 ? 1 : 0;
  const int64_t c = int64_t(X) - shift;
  return c >= 0 && c < K ? X : 999;
}

namespace {

// start_pattern_file without the listing line and the count of a failure.
bool open_pattern_unit() {
  // Replication 1 opens the scratch file; later replications rewind the unit
  // they find open. A unit that is not open in a later replication (an
  // earlier build failed) is opened afresh rather than written blind.
  if (SIMOPT.REPNO <= 1 || !rt::is_open(UNIT_PATTERN)) {
    const int st = rt::open(UNIT_PATTERN, PATTERN_SCRATCH.name, rt::Status::Scratch,
                            rt::Form::Unformatted);
    if (st > 0) return false;
  }
  rt::rewind(UNIT_PATTERN);
  return true;
}

void open_error() {
  rt::write(UNIT_LISTING, "(/,/,/,2X,'SCRATCH FILE OPEN ERROR')");
  RUNOPT.ERRCODE += 1;
}

}  // namespace

bool start_pattern_file() {
  if (open_pattern_unit()) return true;
  open_error();
  return false;
}

namespace {

// The pattern records of the merge, written to the open pattern file as the
// merge finds them (one pattern is complete when the next one begins), so
// that no table of every pattern is held beside the file. With diagnosis
// level 2 the first and the last ten records are kept for the listing,
// which shows them after the frequencies as before.
class RecordSink {
 public:
  RecordSink(bool open, int32_t IVB, int32_t diag)
      : open_(open), diag_(diag), rec_(std::size_t(IVB) + 1) {}
  // The record of table row P: its responses (set through response()) and
  // frequency F.
  int32_t& response(int32_t k) { return rec_[std::size_t(k - 1)]; }
  void put(int32_t p, int32_t f) {
    rec_.back() = f;
    if (open_) write_int_record(UNIT_PATTERN, rec_);
    if (diag_ < 2) return;
    if (p <= 10)
      first_.push_back({p, rec_});
    else
      last_[std::size_t(p % 10)] = {p, rec_};
  }
  // The "RECORD" lines of rows 1..10 and NPAT-9..NPAT.
  void list(int32_t NPAT) const {
    if (diag_ < 2) return;
    for (const auto& r : first_)
      rt::write(UNIT_LISTING, "(2X,'RECORD',I8,':',30I4)", {r.p, std::span<const int32_t>(r.rec)});
    for (int32_t p = std::max(11, NPAT - 9); p <= NPAT; ++p) {
      const auto& r = last_[std::size_t(p % 10)];
      rt::write(UNIT_LISTING, "(2X,'RECORD',I8,':',30I4)", {r.p, std::span<const int32_t>(r.rec)});
    }
  }

 private:
  struct Kept {
    int32_t p = 0;
    std::vector<int32_t> rec;
  };
  bool open_;
  int32_t diag_;
  std::vector<int32_t> rec_;
  std::vector<Kept> first_;
  std::array<Kept, 10> last_{};
};

enum class Mode { merge, frequency_rows, continuous_rows };

// The cases of the table's groups, in table order: each group's case numbers
// (1-based, ascending), or GETPTN's one group of every case 1 .. NNN, which
// needs no list.
class GroupCases {
 public:
  static GroupCases every(int32_t NNN) {
    GroupCases g;
    g.every_ = std::max(NNN, 0);
    return g;
  }
  explicit GroupCases(std::vector<std::vector<int32_t>> lists) : lists_(std::move(lists)) {}
  int32_t count() const { return every_ >= 0 ? 1 : int32_t(lists_.size()); }
  // Whether this is the one group of every case.
  bool every() const { return every_ >= 0; }
  // Cases of group g (from 1), and its i-th case (from 0).
  std::size_t size(int32_t g) const {
    return every_ >= 0 ? std::size_t(every_) : lists_[std::size_t(g - 1)].size();
  }
  int32_t at(int32_t g, std::size_t i) const {
    return every_ >= 0 ? int32_t(i) + 1 : lists_[std::size_t(g - 1)][i];
  }
  bool any() const {
    for (int32_t g = 1; g <= count(); ++g)
      if (size(g) > 0) return true;
    return false;
  }

 private:
  GroupCases() = default;
  int32_t every_ = -1;  // -1: the lists hold the groups
  std::vector<std::vector<int32_t>> lists_;
};

// Element (i, k) of a matrix with NNN rows, both 1-based.
inline std::size_t at(int32_t i, int32_t k, int32_t NNN) {
  return std::size_t(k - 1) * std::size_t(NNN) + std::size_t(i - 1);
}

void size_check(std::string_view name, bool ok) {
  if (!ok) {
    rt::write(UNIT_LISTING, "(/,2X,'<',A,'> WORK AREA TOO SMALL FOR THE PATTERN TABLE')", {name});
    rt::stop(1, std::string(name) + ": work area too small for the pattern table");
  }
}

void head_dump(std::string_view name, std::span<const int32_t> INDX, std::span<const int32_t> JNDX,
               int32_t NNN, int32_t IVB) {
  rt::write(UNIT_LISTING,
            "(/,2X,'<',A,'> NNN=',I8,'  IVB=',I5,'  NCONT=',I5,'  JFREQ=',I5,'  NGRP=',I5)",
            {name, NNN, IVB, TECOPT.NCONT, RUNOPT.JFREQ, GRPCOM.NGRP});
  const int32_t ng = std::clamp(GRPCOM.NGRP, 0, 300);
  if (ng > 0)
    rt::write(UNIT_LISTING, "(2X,'GCODE:',15I6)",
              {std::span<const int32_t>(GRPCOM.GCODE.data(), std::size_t(ng))});
  rt::write(UNIT_LISTING, "(2X,'INDX:',20I5)",
            {INDX.first(std::min<std::size_t>(INDX.size(), std::size_t(IVB)))});
  const int32_t nc = TECOPT.NCONT;
  if (nc > 0 && !JNDX.empty())
    rt::write(UNIT_LISTING, "(2X,'JNDX:',20I5)",
              {JNDX.first(std::min<std::size_t>(JNDX.size(), std::size_t(nc)))});
  rt::write(UNIT_LISTING, "(2X,'JITEMC:',20I4)",
            {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(),
                                      std::size_t(std::clamp(IVB, 0, 200)))});
}

// The merge of equal keys, group by group (the table of mode merge): for
// each group its cases sorted by key, equal neighbours one pattern, the
// pattern rows into IY with their frequencies, PATTERN[n-1] the table row of
// case n. Returns the number of patterns. The two versions differ only in
// how the keys are held.
//
// merge_bytes: keys of IVB bytes, case numbers sorted by memcmp (keys of
// more than 64 items).
int32_t merge_bytes(std::string_view name, std::span<const int32_t> data, RecordSink& sink,
                    std::span<int32_t> freq, int32_t NNN, int32_t IVB, const GroupCases& groups,
                    std::span<int32_t> pattern, int32_t diag) {
  // Keys: case n's IVB bytes at (n-1)*IVB.
  std::vector<unsigned char> keys(std::size_t(NNN) * std::size_t(IVB) + 1);
  for (int32_t k = 1; k <= IVB; ++k) {
    const int32_t* col = data.data() + at(1, k, NNN);
    for (int32_t n = 1; n <= NNN; ++n)
      keys[std::size_t(n - 1) * std::size_t(IVB) + std::size_t(k - 1)] =
          pattern_key_byte(pattern_code(k, col[n - 1]));
  }
  const std::size_t len = std::size_t(IVB);
  auto key = [&](int32_t n) { return keys.data() + std::size_t(n - 1) * len; };
  auto less = [&](int32_t a, int32_t b) { return std::memcmp(key(a), key(b), len) < 0; };

  int32_t offset = 0;  // patterns of the groups before
  std::vector<int32_t> ord;
  for (int32_t g = 1; g <= groups.count(); ++g) {
    GRPCOM.NCASEG[std::size_t(g - 1)] = int32_t(groups.size(g));
    ord.clear();
    for (std::size_t i = 0; i < groups.size(g); ++i) ord.push_back(groups.at(g, i));
    std::sort(ord.begin(), ord.end(), less);
    if (diag >= 2 && !ord.empty()) {
      rt::write(UNIT_LISTING, "(/,2X,'<',A,'> SORTED KEYS OF GROUP',I4)", {name, g});
      const std::size_t m = ord.size();
      for (std::size_t i = 0; i < m; ++i) {
        if (i >= 10 && i + 10 < m) continue;
        rt::write(UNIT_LISTING, "(2X,I8,2X,A)",
                  {ord[i], std::string_view(reinterpret_cast<const char*>(key(ord[i])), len)});
      }
    }
    int32_t npat = 0;
    const unsigned char* current = nullptr;
    const auto put = [&] {
      const int32_t row = offset + npat;
      for (int32_t k = 1; k <= IVB; ++k) sink.response(k) = pattern_key_response(current[k - 1]);
      sink.put(row, freq[std::size_t(row - 1)]);
    };
    for (const int32_t n : ord) {
      if (current == nullptr || std::memcmp(current, key(n), len) != 0) {
        if (current != nullptr) put();
        ++npat;
        current = key(n);
        freq[std::size_t(offset + npat - 1)] = 0;
      }
      const int32_t row = offset + npat;
      freq[std::size_t(row - 1)] += 1;
      pattern[std::size_t(n - 1)] = row;
    }
    if (current != nullptr) put();
    GRPCOM.NPATG[std::size_t(g - 1)] = npat;
    offset += npat;
  }
  return offset;
}

// merge_packed: the key bytes packed big-endian into WORDS 64-bit words (the
// bytes past IVB zero), so that comparing the words compares as memcmp does,
// and held beside the case number: the sort moves contiguous records instead
// of reading every key through its case number. std::sort makes the same
// comparisons and moves on the records as merge_bytes makes on the case
// numbers, so the sorted order, ties included, is the same.
template <std::size_t WORDS>
struct PackedKey {
  std::array<std::uint64_t, WORDS> k;
  int32_t n;
};

template <std::size_t WORDS>
int32_t merge_packed(std::string_view name, std::span<const int32_t> data, RecordSink& sink,
                     std::span<int32_t> freq, int32_t NNN, int32_t IVB, const GroupCases& groups,
                     std::span<int32_t> pattern, int32_t diag) {
  using P = PackedKey<WORDS>;
  auto shift = [](int32_t k) { return unsigned(56 - 8 * ((k - 1) % 8)); };
  auto byte = [&](const P& r, int32_t k) {
    return static_cast<unsigned char>(r.k[std::size_t(k - 1) / 8] >> shift(k));
  };
  // Every case's key, by case number.
  std::vector<P> all(static_cast<std::size_t>(NNN));
  for (int32_t n = 1; n <= NNN; ++n) {
    all[std::size_t(n - 1)].k.fill(0);
    all[std::size_t(n - 1)].n = n;
  }
  for (int32_t k = 1; k <= IVB; ++k) {
    const int32_t* col = data.data() + at(1, k, NNN);
    const std::size_t w = std::size_t(k - 1) / 8;
    const unsigned s = shift(k);
    for (int32_t n = 1; n <= NNN; ++n)
      all[std::size_t(n - 1)].k[w] |= std::uint64_t(pattern_key_byte(pattern_code(k, col[n - 1])))
                                      << s;
  }
  auto less = [](const P& a, const P& b) { return a.k < b.k; };

  int32_t offset = 0;  // patterns of the groups before
  std::vector<P> part;
  std::string text(static_cast<std::size_t>(IVB), ' ');
  for (int32_t g = 1; g <= groups.count(); ++g) {
    const std::size_t cases = groups.size(g);
    GRPCOM.NCASEG[std::size_t(g - 1)] = int32_t(cases);
    // A group of every case (GETPTN's) is sorted where the keys were made;
    // the cases of a group are in ascending order, as ALL is.
    std::span<P> ord;
    if (cases == all.size()) {
      ord = all;
    } else {
      part.clear();
      part.reserve(cases);
      for (std::size_t i = 0; i < cases; ++i)
        part.push_back(all[std::size_t(groups.at(g, i) - 1)]);
      ord = part;
    }
    std::sort(ord.begin(), ord.end(), less);
    if (diag >= 2 && !ord.empty()) {
      rt::write(UNIT_LISTING, "(/,2X,'<',A,'> SORTED KEYS OF GROUP',I4)", {name, g});
      const std::size_t m = ord.size();
      for (std::size_t i = 0; i < m; ++i) {
        if (i >= 10 && i + 10 < m) continue;
        for (int32_t k = 1; k <= IVB; ++k) text[std::size_t(k - 1)] = char(byte(ord[i], k));
        rt::write(UNIT_LISTING, "(2X,I8,2X,A)", {ord[i].n, std::string_view(text)});
      }
    }
    int32_t npat = 0;
    // The record of the pattern whose last case is R.
    const auto put = [&](const P& r) {
      const int32_t row = offset + npat;
      for (int32_t k = 1; k <= IVB; ++k) sink.response(k) = pattern_key_response(byte(r, k));
      sink.put(row, freq[std::size_t(row - 1)]);
    };
    for (std::size_t i = 0; i < ord.size(); ++i) {
      const P& r = ord[i];
      if (i == 0 || r.k != ord[i - 1].k) {
        if (i > 0) put(ord[i - 1]);
        ++npat;
        freq[std::size_t(offset + npat - 1)] = 0;
      }
      const int32_t row = offset + npat;
      freq[std::size_t(row - 1)] += 1;
      pattern[std::size_t(r.n - 1)] = row;
    }
    if (!ord.empty()) put(ord.back());
    GRPCOM.NPATG[std::size_t(g - 1)] = npat;
    offset += npat;
  }
  return offset;
}

// merge_hashed: the same table and map as merge_packed without sorting the
// cases. Each case's packed key is found in a hash table of the group's
// distinct keys as it is made, only the distinct keys are sorted, and the
// cases take the rows of their keys. No key is held per case, and equal
// keys need no comparisons; the sorted keys that print level 2 lists (ties
// in the sort's order) come from merge_packed.
template <std::size_t WORDS>
class KeyTable {
 public:
  using Key = std::array<std::uint64_t, WORDS>;
  // The number of KEY among the distinct keys (from 0), a new one at the
  // end; its count goes up by one.
  int32_t add(const Key& key) {
    if (2 * (keys_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t h = hash(key) & mask;; h = (h + 1) & mask) {
      const int32_t id = slots_[h];
      if (id < 0) {
        slots_[h] = int32_t(keys_.size());
        keys_.push_back(key);
        counts_.push_back(1);
        return slots_[h];
      }
      if (keys_[std::size_t(id)] == key) {
        ++counts_[std::size_t(id)];
        return id;
      }
    }
  }
  void clear() {
    keys_.clear();
    counts_.clear();
    std::fill(slots_.begin(), slots_.end(), -1);
  }
  const std::vector<Key>& keys() const { return keys_; }
  int32_t count(int32_t id) const { return counts_[std::size_t(id)]; }

 private:
  static std::size_t hash(const Key& key) {
    std::uint64_t h = 0;
    for (const std::uint64_t w : key) {
      h = (h ^ w) * 0x9E3779B97F4A7C15ULL;
      h ^= h >> 32;
    }
    return std::size_t(h);
  }
  void grow() {
    slots_.assign(std::max<std::size_t>(1024, 2 * slots_.size()), -1);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t id = 0; id < keys_.size(); ++id) {
      std::size_t h = hash(keys_[id]) & mask;
      while (slots_[h] >= 0) h = (h + 1) & mask;
      slots_[h] = int32_t(id);
    }
  }
  std::vector<int32_t> slots_;  // -1 empty, else a key's number; a power of 2
  std::vector<Key> keys_;
  std::vector<int32_t> counts_;
};

template <std::size_t WORDS>
int32_t merge_hashed(std::span<const int32_t> data, RecordSink& sink, std::span<int32_t> freq,
                     int32_t NNN, int32_t IVB, const GroupCases& groups,
                     std::span<int32_t> pattern) {
  using Key = typename KeyTable<WORDS>::Key;
  // Item k's column, and what pattern_code makes of its responses: a value
  // x keeps its key byte 48 + x when x - shift is one of the K categories
  // (0 <= x <= 207 here, the entry check has refused the rest), and every
  // other value is missing (a blank).
  struct Item {
    const int32_t* column;
    int32_t shift;
    std::uint32_t categories;
  };
  std::vector<Item> items(std::size_t(std::max(IVB, 0)));
  for (int32_t k = 1; k <= IVB; ++k) {
    const int32_t K =
        k <= ItemCategoryTable::ITEMS ? ITEM_CATEGORY_TABLE.JITEMC[std::size_t(k - 1)] : 0;
    items[std::size_t(k - 1)] = {data.data() + at(1, k, NNN), K >= 3 && K <= 10 ? 1 : 0,
                                 std::uint32_t(std::max(K, 0))};
  }
  // The key bytes of a run of cases, made item by item (each item's
  // responses lie together), then packed case by case: byte k of a key at
  // bit 56 - 8 (k mod 8) of word k / 8, as the bytes of a big-endian word.
  constexpr std::size_t kRun = 256;
  // The bytes past item IVB stay 0.
  std::vector<unsigned char> bytes(kRun * WORDS * 8, 0);
  std::vector<int32_t> run(kRun);

  KeyTable<WORDS> table;
  std::vector<int32_t> order, row;
  int32_t offset = 0;  // patterns of the groups before
  for (int32_t g = 1; g <= groups.count(); ++g) {
    const std::size_t cases = groups.size(g);
    GRPCOM.NCASEG[std::size_t(g - 1)] = int32_t(cases);
    table.clear();
    for (std::size_t i0 = 0; i0 < cases; i0 += kRun) {
      const std::size_t m = std::min(kRun, cases - i0);
      for (std::size_t c = 0; c < m; ++c) run[c] = groups.at(g, i0 + c) - 1;
      // The run's case C is row CASE_AT(C) (from 0) of the columns.
      const auto key_bytes = [&](auto case_at) {
        for (std::size_t k = 0; k < items.size(); ++k) {
          const Item it = items[k];
          for (std::size_t c = 0; c < m; ++c) {
            const int32_t x = it.column[case_at(c)];
            const bool kept = x < 998 && std::uint32_t(x - it.shift) < it.categories;
            bytes[c * WORDS * 8 + k] = kept ? static_cast<unsigned char>(48 + x) : ' ';
          }
        }
      };
      if (groups.every())
        key_bytes([i0](std::size_t c) { return i0 + c; });
      else
        key_bytes([&run](std::size_t c) { return std::size_t(run[c]); });
      for (std::size_t c = 0; c < m; ++c) {
        Key key;
        for (std::size_t w = 0; w < WORDS; ++w) {
          std::uint64_t u;
          std::memcpy(&u, bytes.data() + (c * WORDS + w) * 8, 8);
          key[w] = std::endian::native == std::endian::little ? __builtin_bswap64(u) : u;
        }
        pattern[std::size_t(run[c])] = table.add(key);
      }
    }
    const std::vector<Key>& keys = table.keys();
    const int32_t npat = int32_t(keys.size());
    order.resize(keys.size());
    for (int32_t id = 0; id < npat; ++id) order[std::size_t(id)] = id;
    std::sort(order.begin(), order.end(),
              [&](int32_t a, int32_t b) { return keys[std::size_t(a)] < keys[std::size_t(b)]; });
    row.resize(keys.size());
    for (int32_t p = 1; p <= npat; ++p) {
      const int32_t id = order[std::size_t(p - 1)];
      const int32_t r = offset + p;
      row[std::size_t(id)] = r;
      freq[std::size_t(r - 1)] = table.count(id);
      const Key& key = keys[std::size_t(id)];
      for (int32_t k = 1; k <= IVB; ++k)
        sink.response(k) = pattern_key_response(
            static_cast<unsigned char>(key[std::size_t(k - 1) / 8] >> (56 - 8 * ((k - 1) % 8))));
      sink.put(r, freq[std::size_t(r - 1)]);
    }
    for (std::size_t i = 0; i < cases; ++i) {
      int32_t& p = pattern[std::size_t(groups.at(g, i) - 1)];
      p = row[std::size_t(p)];
    }
    GRPCOM.NPATG[std::size_t(g - 1)] = npat;
    offset += npat;
  }
  return offset;
}

// The merge of keys of WORDS words: hashed, or sorted case by case when print
// level 2 lists the sorted keys.
template <std::size_t WORDS>
int32_t merge_words(std::string_view name, std::span<const int32_t> data, RecordSink& sink,
                    std::span<int32_t> freq, int32_t NNN, int32_t IVB, const GroupCases& groups,
                    std::span<int32_t> pattern, int32_t diag) {
  if (diag >= 2)
    return merge_packed<WORDS>(name, data, sink, freq, NNN, IVB, groups, pattern, diag);
  return merge_hashed<WORDS>(data, sink, freq, NNN, IVB, groups, pattern);
}

// The general builder: GROUPS lists the case numbers (1-based, ascending)
// of every group in table order.
void build(std::string_view name, std::span<int32_t> data, std::span<const double> cont,
           std::span<int32_t> freq, int32_t NNN, int32_t IVB, int32_t& NPAT,
           const GroupCases& groups) {
  const int32_t NCONT = std::max(TECOPT.NCONT, 0);
  const Mode mode = NCONT >= 1          ? Mode::continuous_rows
                    : RUNOPT.JFREQ > 0 ? Mode::frequency_rows
                                        : Mode::merge;
  const int32_t ng = groups.count();
  const int32_t diag = CTLCOM.print_level;
  const int32_t W = IVB + 1;  // words of a pattern record

  // The merge writes its records as it finds them: the file is opened, and
  // its header written, before it when some group has cases (then there is
  // a pattern); a failed open is listed where the other modes list it.
  bool opened = false;
  if (mode == Mode::merge && groups.any() && open_pattern_unit()) {
    opened = true;
    write_int_record(UNIT_PATTERN,
                     std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), std::size_t(IVB)));
  }

  // pattern[n-1]: the table row of case n, 0 for a case outside every group.
  // The merge of one group of every case, once its file is open, cannot fail
  // and covers every case: it writes the map straight into the frequency
  // column, which it never reads (there is no frequency variable) and which
  // the map replaces in the end. Otherwise the map is held apart until the
  // table stands, so that a failure keeps the column.
  int32_t* const map_column = data.data() + at(1, W, NNN);
  const bool direct = opened && groups.every();
  std::vector<int32_t> held;
  if (!direct) held.assign(std::size_t(NNN), 0);
  const std::span<int32_t> pattern =
      direct ? std::span<int32_t>(map_column, std::size_t(NNN)) : std::span<int32_t>(held);
  // Row modes: rows[p-1] is the case of table row p.
  std::vector<int32_t> rows;

  RecordSink sink(false, IVB, diag);
  if (mode == Mode::merge) {
    sink = RecordSink(opened, IVB, diag);
    const std::size_t words = (std::size_t(IVB) + 7) / 8;
    switch (words) {
      case 1: NPAT = merge_words<1>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 2: NPAT = merge_words<2>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 3: NPAT = merge_words<3>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 4: NPAT = merge_words<4>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 5: NPAT = merge_words<5>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 6: NPAT = merge_words<6>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 7: NPAT = merge_words<7>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      case 8: NPAT = merge_words<8>(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
      default: NPAT = merge_bytes(name, data, sink, freq, NNN, IVB, groups, pattern, diag); break;
    }
  } else {
    // Every data row is its own pattern, group by group, case order within.
    int32_t p = 0;
    for (int32_t g = 1; g <= ng; ++g) {
      int64_t cases = 0;
      for (std::size_t i = 0; i < groups.size(g); ++i) {
        const int32_t n = groups.at(g, i);
        ++p;
        rows.push_back(n);
        pattern[std::size_t(n - 1)] = p;
        const int32_t f = mode == Mode::frequency_rows ? data[at(n, W, NNN)] : 1;
        freq[std::size_t(p - 1)] = f;
        cases += f;
      }
      GRPCOM.NCASEG[std::size_t(g - 1)] =
          int32_t(std::clamp<int64_t>(cases, 0, std::numeric_limits<int32_t>::max()));
      GRPCOM.NPATG[std::size_t(g - 1)] = int32_t(groups.size(g));
    }
    NPAT = p;
  }

  if (diag >= 2) {
    rt::write(UNIT_LISTING, "(/,2X,'<',A,'> PATTERNS AND FREQUENCIES')", {name});
    int64_t total = 0;
    for (int32_t p = 1; p <= NPAT; ++p) {
      total += freq[std::size_t(p - 1)];
      if (p > 10 && p <= NPAT - 10) continue;
      rt::write(UNIT_LISTING, "(2X,I8,I8)", {p, freq[std::size_t(p - 1)]});
    }
    rt::write(UNIT_LISTING, "(2X,'TOTAL SAMPLE',I10)",
              {int32_t(std::clamp<int64_t>(total, 0, std::numeric_limits<int32_t>::max()))});
    rt::write(UNIT_LISTING, "(2X,'NUMBER OF GROUPS',I5)", {ng});
    rt::write(UNIT_LISTING, "(2X,'NCASEG:',10I8)",
              {std::span<const int32_t>(GRPCOM.NCASEG.data(), std::size_t(ng))});
    rt::write(UNIT_LISTING, "(2X,'NPATG: ',10I8)",
              {std::span<const int32_t>(GRPCOM.NPATG.data(), std::size_t(ng))});
  }

  if (NPAT == 0) {
    // Every case lies outside the groups: nothing to analyse.
    rt::write(UNIT_LISTING, "(/,/,2X,'NO CASES FOR THE RESPONSE PATTERN TABLE')");
    RUNOPT.ERRCODE += 1;
    clear_group_counts();
    return;
  }

  if (mode == Mode::merge ? !opened : !open_pattern_unit()) {
    open_error();
    NPAT = 0;
    clear_group_counts();
    return;
  }

  if (mode == Mode::merge) {
    sink.list(NPAT);
  } else {
    // Header, pattern records, and with continuous variables the real
    // records.
    write_int_record(UNIT_PATTERN, std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(),
                                                            std::size_t(IVB)));
    std::vector<int32_t> rec(static_cast<std::size_t>(W));
    for (int32_t p = 1; p <= NPAT; ++p) {
      const int32_t n = rows[std::size_t(p - 1)];
      for (int32_t k = 1; k <= IVB; ++k)
        rec[std::size_t(k - 1)] = pattern_code(k, data[at(n, k, NNN)]);
      rec[std::size_t(IVB)] = freq[std::size_t(p - 1)];
      write_int_record(UNIT_PATTERN, rec);
      if (diag >= 2 && (p <= 10 || p > NPAT - 10))
        rt::write(UNIT_LISTING, "(2X,'RECORD',I8,':',30I4)", {p, std::span<const int32_t>(rec)});
    }
  }
  if (mode == Mode::continuous_rows) {
    std::vector<double> real(static_cast<std::size_t>(NCONT));
    for (int32_t p = 1; p <= NPAT; ++p) {
      const int32_t n = rows[std::size_t(p - 1)];
      for (int32_t m = 1; m <= NCONT; ++m) real[std::size_t(m - 1)] = cont[at(n, m, NNN)];
      write_real_record(UNIT_PATTERN, real);
    }
  }

  // The case-to-pattern map replaces the frequency column.
  if (!direct) std::copy(held.begin(), held.end(), map_column);
}

// Common entry checks; false when the table cannot be built.
bool prepare(std::string_view name, std::span<const int32_t> data, std::span<const double> cont,
             std::span<const int32_t> IY, std::span<const int32_t> freq, int32_t NNN, int32_t IVB,
             int32_t& NPAT) {
  NPAT = 0;
  clear_group_counts();
  if (NNN <= 0) {
    rt::write(UNIT_LISTING, "(/,/,2X,'NO CASES FOR THE RESPONSE PATTERN TABLE')");
    RUNOPT.ERRCODE += 1;
    return false;
  }
  const std::size_t n = std::size_t(NNN);
  const std::size_t w = std::size_t(std::max(IVB, 0)) + 1;
  const std::size_t nc = std::size_t(std::max(TECOPT.NCONT, 0));
  size_check(name, IVB >= 0 && IVB <= 200 && data.size() >= n * w && IY.size() >= n * w &&
                       freq.size() >= n && cont.size() >= n * nc);
  return check_pattern_responses(data, NNN, IVB);
}

}  // namespace

void GETPTN(std::span<const int32_t> INDX, std::span<int32_t> data, std::span<const double> cont,
            std::span<const int32_t> JNDX, std::span<int32_t> IY, std::span<int32_t> freq,
            int32_t NNN, int32_t IVB, int32_t& NPAT, std::span<const int32_t> /*covl*/) {
  if (CTLCOM.print_level >= 1) head_dump("GETPTN", INDX, JNDX, std::max(NNN, 0), IVB);
  if (!prepare("GETPTN", data, cont, IY, freq, NNN, IVB, NPAT)) return;
  build("GETPTN", data, cont, freq, NNN, IVB, NPAT, GroupCases::every(NNN));
}

void GETPTM(std::span<const int32_t> INDX, std::span<int32_t> data, std::span<const double> cont,
            std::span<int32_t> IY, std::span<int32_t> freq, int32_t NNN, int32_t IVB,
            int32_t& NPAT, std::span<const int32_t> /*covl*/) {
  if (CTLCOM.print_level >= 2) head_dump("GETPTM", INDX, {}, std::max(NNN, 0), IVB);
  if (!prepare("GETPTM", data, cont, IY, freq, NNN, IVB, NPAT)) return;
  size_check("GETPTM", data.size() >= std::size_t(NNN) * std::size_t(IVB + 2));
  // Group g is the set of cases whose group column equals GCODE(g); a code
  // listed twice keeps its cases in its first group.
  const int32_t ng = std::clamp(GRPCOM.NGRP, 0, 300);
  std::unordered_map<int32_t, int32_t> group_of;
  for (int32_t g = ng; g >= 1; --g) group_of[GRPCOM.GCODE[std::size_t(g - 1)]] = g;
  std::vector<std::vector<int32_t>> groups(static_cast<std::size_t>(ng));
  const int32_t* gcol = data.data() + at(1, IVB + 2, NNN);
  for (int32_t n = 1; n <= NNN; ++n) {
    const auto it = group_of.find(gcol[n - 1]);
    if (it != group_of.end()) groups[std::size_t(it->second - 1)].push_back(n);
  }
  build("GETPTM", data, cont, freq, NNN, IVB, NPAT, GroupCases(std::move(groups)));
}

}  // namespace pellam
