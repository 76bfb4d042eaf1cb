// getdpattern.cpp: the in-memory pattern store of the older estimation path
// (see getdpattern.h).
#include "model/getdpattern.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <numeric>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

void reset_legpat() {
  // Copied from a fresh table made once: the copy keeps LPAT's storage where
  // a new table would allocate and clear it again on every reset.
  static const Legpat fresh{};
  LEGPAT = fresh;
}

void GETDPATTERN() {
  const int32_t NP = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, 200);
  const std::size_t w = std::size_t(IVB) + 1;
  LEGPAT.count = 0;
  if (!rt::is_open(UNIT_PATTERN)) return;

  // The pattern records follow the header record of category counts.
  rt::rewind(UNIT_PATTERN);
  std::vector<std::byte> buf;
  if (rt::read_record(UNIT_PATTERN, buf) != 0) return;
  std::vector<int32_t> rec(w * std::size_t(NP));  // record r at (r-1)*w
  for (int32_t r = 1; r <= NP; ++r) {
    if (rt::read_record(UNIT_PATTERN, buf) != 0 || buf.size() < w * 4) return;
    std::memcpy(rec.data() + std::size_t(r - 1) * w, buf.data(), w * 4);
  }

  // Keys: blank for an item not in use or a response a key cannot hold.
  std::vector<unsigned char> keys(std::size_t(NP) * std::size_t(IVB) + 1);
  for (int32_t r = 1; r <= NP; ++r) {
    for (int32_t j = 1; j <= IVB; ++j) {
      int32_t v = rec[std::size_t(r - 1) * w + std::size_t(j - 1)];
      if (ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] > 2) v -= 1;
      const bool used = PARMAP.IUSE[std::size_t(j - 1)] == 1;
      keys[std::size_t(r - 1) * std::size_t(IVB) + std::size_t(j - 1)] =
          used && v >= 0 && v <= 207 ? static_cast<unsigned char>(48 + v)
                                     : static_cast<unsigned char>(' ');
    }
  }
  const std::size_t len = std::size_t(IVB);
  auto key = [&](int32_t r) { return keys.data() + std::size_t(r - 1) * len; };
  std::vector<int32_t> ord(static_cast<std::size_t>(NP));
  std::iota(ord.begin(), ord.end(), 1);
  std::stable_sort(ord.begin(), ord.end(),
                   [&](int32_t a, int32_t b) { return std::memcmp(key(a), key(b), len) < 0; });

  // Merge equal neighbours; first[d-1] is the first record of pattern d.
  std::vector<int32_t> first;
  std::vector<int64_t> sum;
  for (const int32_t r : ord) {
    if (first.empty() || std::memcmp(key(first.back()), key(r), len) != 0) {
      first.push_back(r);
      sum.push_back(0);
    }
    sum.back() += rec[std::size_t(r - 1) * w + std::size_t(IVB)];
  }
  const int32_t count = int32_t(first.size());
  if (count > LEGPAT.rows || IVB + 1 > LEGPAT.cols) {
    LEGPAT.rows = std::max(LEGPAT.rows, count);
    LEGPAT.cols = std::max(LEGPAT.cols, IVB + 1);
    LEGPAT.LPAT.assign(std::size_t(LEGPAT.rows) * std::size_t(LEGPAT.cols), 0);
  }
  for (int32_t d = 1; d <= count; ++d) {
    const unsigned char* k = key(first[std::size_t(d - 1)]);
    for (int32_t j = 1; j <= IVB; ++j)
      if (PARMAP.IUSE[std::size_t(j - 1)] == 1)
        LEGPAT.lpat(d, j) = k[j - 1] >= 48 ? int32_t(k[j - 1]) - 48 : 999;
    LEGPAT.lpat(d, IVB + 1) = int32_t(std::clamp<int64_t>(sum[std::size_t(d - 1)], INT32_MIN, INT32_MAX));
  }
  LEGPAT.count = count;
}

}  // namespace pellam
