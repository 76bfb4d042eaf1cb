// conelm.cpp: constraint elements and the renumbering of free codes.
#include "model/conelm.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/sort.h"
#include "runtime/rt.h"

namespace pellam {

void CONELM(std::span<const int32_t> W, int32_t& constraint, int32_t& group, int32_t& item,
            int32_t& kind, int32_t& index, bool& equality, std::span<const int32_t> INDX) {
  const int32_t w1 = W.size() > 0 ? W[0] : 0;
  const int32_t w2 = W.size() > 1 ? W[1] : 0;
  int32_t A, B;
  if (w1 > 0) {
    equality = true;
    A = w1;
    B = w2;
  } else {
    equality = false;
    A = -w1;
    B = -w2;
  }
  constraint = A / 10000;
  group = (A - constraint * 10000) / 100;
  index = A - constraint * 10000 - group * 100;
  kind = (B - constraint * 10000) / 1000;
  const int32_t variable = B - constraint * 10000 - kind * 1000;
  if (CTLCOM.print_level >= 1) {
    const int32_t k = std::clamp(kind, 1, 4);
    const std::string_view letter(CONSTRAINT_KIND_LETTERS + 2 * (k - 1), 1);
    rt::write(UNIT_LISTING, "(9X,'CONS =',I3,' GROUP=',I2,1X,A1,I1,' ITEM',I3)",
              {constraint, group, letter, index, variable});
  }
  item = 0;
  const int32_t n = std::min<int32_t>(DATDES.IVB, int32_t(INDX.size()));
  for (int32_t j = 1; j <= n; ++j) {
    if (INDX[std::size_t(j - 1)] == variable) {
      item = j;
      break;
    }
  }
}

int32_t constraint_variable(std::span<const int32_t> W) {
  const int32_t w1 = W.size() > 0 ? W[0] : 0;
  const int32_t w2 = W.size() > 1 ? W[1] : 0;
  const int32_t A = w1 > 0 ? w1 : -w1;
  const int32_t B = w1 > 0 ? w2 : -w2;
  const int32_t c = A / 10000;
  const int32_t kind = (B - c * 10000) / 1000;
  return B - c * 10000 - kind * 1000;
}

void SORTUQ(int32_t N, std::span<int32_t> LIST, int32_t& COUNT, std::span<int32_t> IV) {
  const int32_t n = std::clamp<int32_t>(N, 0, int32_t(std::min(LIST.size(), IV.size())));
  if (n > 0) {
    SORTIV(LIST, n, IV);
    std::vector<int32_t> sorted(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i)
      sorted[std::size_t(i)] = LIST[std::size_t(IV[std::size_t(i)] - 1)];
    std::copy(sorted.begin(), sorted.end(), LIST.begin());
  }
  COUNT = 1;
  for (int32_t i = 2; i <= n; ++i)
    if (LIST[std::size_t(i - 1)] > LIST[std::size_t(i - 2)]) ++COUNT;
}

void MAKEUQ(std::span<int32_t> LIST, std::span<int32_t> PARTNER, int32_t N) {
  const int32_t n = std::clamp<int32_t>(N, 0, int32_t(std::min(LIST.size(), PARTNER.size())));
  std::copy_n(LIST.begin(), n, PARTNER.begin());
  // The list is ascending, so the first position holding a code of at
  // least e is where the e-th run of equal codes starts: each run is
  // visited once and takes the next number. A run of codes below the next
  // number (none in a list of positive codes) stays as it is.
  int32_t e = 0;
  int32_t j = 0;  // 0-based start of the next run
  while (j < n) {
    const int32_t v = LIST[std::size_t(j)];
    if (v <= e) {
      while (j < n && LIST[std::size_t(j)] == v) ++j;
      continue;
    }
    ++e;
    while (j < n && LIST[std::size_t(j)] == v) LIST[std::size_t(j++)] = e;
  }
}

int32_t IGPATN(int32_t CODE, std::span<const int32_t> NEWLIST, std::span<const int32_t> OLDLIST,
               int32_t N) {
  const int32_t n = std::clamp<int32_t>(N, 0, int32_t(std::min(NEWLIST.size(), OLDLIST.size())));
  for (int32_t i = 0; i < n; ++i)
    if (OLDLIST[std::size_t(i)] == CODE) return NEWLIST[std::size_t(i)];
  return 0;
}

}  // namespace pellam
