// ncovariate.cpp: covariate variable lists and the item and continuous
// index lists.
#include "data/ncovariate.h"

#include <algorithm>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/sort.h"

namespace pellam {
namespace {

// A count taken as at most ROOM and at least 0.
int32_t within(int32_t count, std::size_t room) {
  return std::clamp<int32_t>(count, 0, int32_t(room));
}

}  // namespace

void NCOVARIATE(std::span<int32_t> list) {
  COVCOM.NIDUP = 0;
  if (COVCOM.NICOVT < 1 && COVCOM.NSCOVT < 1 && COVCOM.NGCOVT < 1) return;
  const int32_t ni = within(COVCOM.NICOVT, RUNOPT.NIRTS.size());
  const int32_t ns = within(COVCOM.NSCOVT, COVCOM.JCOVT.size());
  const int32_t ng = within(COVCOM.NGCOVT, COVCOM.GCOVT.size());
  // Only the first n entries are stored, sorted and compared; NCOVT still gets the full ni + ns +
  // ng when the list is shorter.
  const int32_t n = within(ni + ns + ng, list.size());
  int32_t k = 0;
  auto put = [&](int32_t v) {
    if (k < n) list[std::size_t(k)] = v;
    ++k;
  };
  for (int32_t i = 0; i < ni; ++i) put(RUNOPT.NIRTS[std::size_t(i)]);
  for (int32_t s = 0; s < ns; ++s) put(COVCOM.JCOVT[std::size_t(s)]);
  // The remainder strips the level count: 4005 gives variable 5.
  for (int32_t g = 0; g < ng; ++g) put(COVCOM.GCOVT[std::size_t(g)] % 1000);
  NCOVT = ni + ns + ng;
  // Sorting must come before the count below, which compares neighbours only: 7, 3, 7, 5 becomes
  // 3, 5, 7, 7 and gives one repeat.
  SORT(n, list);
  for (int32_t i = 1; i < n; ++i)
    if (list[std::size_t(i)] == list[std::size_t(i - 1)]) ++COVCOM.NIDUP;
}

std::vector<int32_t> multilevel_covariates() {
  std::vector<int32_t> list;
  // With MLFLAG = 1 and MLSIZE1 = 2 the lists stand in rows 503 to 505, MLSIZE1 + 1 rows in all.
  const int32_t r0 = 500 + MLRCOM.MLFLAG + MLRCOM.MLSIZE1;
  for (int32_t r = r0; r <= r0 + MLRCOM.MLSIZE1; ++r) {
    // The count is held to SLOTS - 1 because column 1 is taken by the count itself, so k + 1 stays
    // within the row.
    if (r < 1 || r > PatternMatrixRecord::ROWS) continue;
    // Column 1 the count, columns 2.. the variable numbers.
    const int32_t count = std::clamp(PATTERN_MATRIX.at(r, 1), 0, PatternMatrixRecord::SLOTS - 1);
    for (int32_t k = 1; k <= count; ++k) list.push_back(PATTERN_MATRIX.at(r, k + 1));
  }
  return list;
}

void MLCOVARIATE(std::span<int32_t> list) {
  const std::vector<int32_t> all = multilevel_covariates();
  // This can exceed the list's size, which is why CINDX limits MLNCOV to the entries it is handed.
  MLRCOM.MLNCOV = int32_t(all.size());
  std::copy_n(all.begin(), std::min(all.size(), list.size()), list.begin());
}

void CINDX(std::span<int32_t> INDX, std::span<int32_t> JNDX, std::span<const int32_t> exclude) {
  DATDES.IVB = 0;
  TECOPT.NCONT = 0;
  const int32_t nex = within(MLRCOM.MLNCOV, exclude.size());
  const auto excluded = exclude.first(std::size_t(nex));
  const int32_t nvar = within(CTLCOM.NVAR, VARCODE.VARCODE.size());
  for (int32_t i = 1; i <= nvar; ++i) {
    const int32_t v = VARCODE.VARCODE[std::size_t(i - 1)];
    if (v < 1) continue;
    // The multilevel statements name covariates by variable number.
    if (std::find(excluded.begin(), excluded.end(), v) != excluded.end()) continue;
    // JPTYPE is looked up by the position i in the used-variable list, whereas the exclusion above
    // compares the variable number v. With used variables 2, 3, 5, 6, JPTYPE[1] describes variable
    // 3.
    const bool continuous = i <= ItemCategoryTable::ITEMS &&
                            ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i - 1)] == 7;
    if (continuous) {
      // A full list drops the entry but the count still advances, so NCONT, like IVB below, is the
      // true total.
      if (std::size_t(TECOPT.NCONT) < JNDX.size()) JNDX[std::size_t(TECOPT.NCONT)] = v;
      ++TECOPT.NCONT;
    } else {
      if (std::size_t(DATDES.IVB) < INDX.size()) INDX[std::size_t(DATDES.IVB)] = v;
      ++DATDES.IVB;
    }
  }
  // This waits until the loop has fixed IVB: items 2 and 5 with JFREQ = 1 give INDX = 2, 5, 1
  // while IVB stays 2.
  if (RUNOPT.JFREQ > 0 && std::size_t(DATDES.IVB) < INDX.size())
    INDX[std::size_t(DATDES.IVB)] = RUNOPT.JFREQ;
}

}  // namespace pellam
