// readda.cpp: the second pass over the cases, into the data matrix and the
// continuous-value matrix.
#include "data/readda.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/ncovariate.h"
#include "data/readdb.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

double value_of(std::span<const double> row, int32_t v) {
  return v >= 1 && std::size_t(v) <= row.size() ? row[std::size_t(v - 1)] : TECOPT.MISSVAL;
}

// Element (i, j) of a matrix stored by columns with leading dimension L, or
// nothing when it lies outside the storage.
template <class T>
void put(std::span<T> m, int32_t L, int32_t i, int32_t j, T v) {
  const std::size_t at = std::size_t(j - 1) * std::size_t(L) + std::size_t(i - 1);
  if (at < m.size()) m[at] = v;
}

// The first and last ten rows of both matrices (print level 1).
void dump(std::span<const int32_t> data, std::span<const double> cont, int32_t L, int32_t rows,
          int32_t cols, int32_t ncont) {
  std::vector<int32_t> irow(std::size_t(std::max(cols, 0)));
  std::vector<double> drow(std::size_t(std::max(ncont, 0)));
  for (int32_t i = 1; i <= rows; ++i) {
    if (i > 10 && i <= rows - 10) continue;
    for (int32_t j = 1; j <= cols; ++j) {
      const std::size_t at = std::size_t(j - 1) * std::size_t(L) + std::size_t(i - 1);
      irow[std::size_t(j - 1)] = at < data.size() ? data[at] : 0;
    }
    for (int32_t m = 1; m <= ncont; ++m) {
      const std::size_t at = std::size_t(m - 1) * std::size_t(L) + std::size_t(i - 1);
      drow[std::size_t(m - 1)] = at < cont.size() ? cont[at] : 0.0;
    }
    rt::write(UNIT_LISTING, "(' <READDA> ROW',I7,':',(T17,20I6))",
              {i, std::span<const int32_t>(irow)});
    if (ncont > 0)
      rt::write(UNIT_LISTING, "(T17,5G14.6)", {std::span<const double>(drow)});
  }
}

}  // namespace

void READDA(std::span<int32_t> data, std::span<double> cont, std::span<const int32_t> INDX,
            std::span<const int32_t> JNDX, std::span<const int32_t> flags,
            std::span<int32_t> keys, std::span<double> row, int32_t n) {
  const int32_t L = std::max(n, 0);
  const int32_t IVB = DATDES.IVB;
  const int32_t NCONT = TECOPT.NCONT;
  const int32_t JFREQ = RUNOPT.JFREQ;
  const int32_t GINDEX = GRPCOM.GINDEX;
  const bool binary = CTLCOM.BINFLAG != 0;
  if (CTLCOM.print_level == 1)
    rt::write(UNIT_LISTING, CTLCOM.DATAFH == 2 ? "(' <READDA> READING TEXT DATA')"
                                               : "(' <READDA> READING THE CASE FILE')");

  auto var = [](std::span<const int32_t> list, int32_t k) {
    return k >= 1 && std::size_t(k) <= list.size() ? list[std::size_t(k - 1)] : 0;
  };
  // Key of item position j: the key list entry j (1 where the list has no room).
  auto key = [](int32_t j) {
    return std::size_t(j) <= DATDES.data_units.size() ? DATDES.data_units[std::size_t(j - 1)] : 1;
  };

  // Multilevel covariates: each case's values go to the columns after the
  // continuous variables, in the order of the multilevel covariate list,
  // where the multilevel pattern file takes them from.
  const std::vector<int32_t> mlcov =
      MLRCOM.MLFLAG > 0 ? multilevel_covariates() : std::vector<int32_t>{};
  const int32_t nml = int32_t(mlcov.size());

  // Each item's place in the row (-1: outside it, read as missing), its
  // key, and its column of the data matrix when the whole column lies in the
  // storage (else the elements are put one by one), found once.
  struct Item {
    std::ptrdiff_t at;
    double key;
    int32_t* column;
  };
  std::vector<Item> items(std::size_t(std::max(IVB, 0)));
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t v = var(INDX, j);
    const std::size_t first = std::size_t(j - 1) * std::size_t(L);
    items[std::size_t(j - 1)] = {v >= 1 && std::size_t(v) <= row.size() ? v - 1 : -1,
                                 double(key(j)),
                                 first + std::size_t(L) <= data.size() ? data.data() + first
                                                                       : nullptr};
  }

  // The common case, every item in the row and its column in the storage
  // without keying, takes a loop of its own.
  const bool plain = !binary && std::all_of(items.begin(), items.end(), [](const Item& it) {
    return it.at >= 0 && it.column != nullptr;
  });
  const double missval = TECOPT.MISSVAL;
  const int32_t miscode = TECOPT.MISCODE;
  // A value v with 0 <= v < MISSVAL and v < 2^31 is its own truncation
  // toward zero. The bit patterns of doubles that are not negative order as
  // their values, and those of negative values and NaN lie above them all,
  // so one unsigned comparison an item finds those values.
  double plain_below = 2147483648.0;
  if (!(missval >= plain_below)) plain_below = missval;  // NaN as well
  if (!(plain_below > 0.0)) plain_below = 0.0;
  const auto plain_bits = std::bit_cast<std::uint64_t>(plain_below);

  // The first pass over the cases (READDB) has named the cases with a
  // field that cannot be read.
  CaseRows rows(false);
  int32_t k = 0;
  for (int32_t i = 1; i <= NTOTAL && k < L; ++i) {
    if (!rows.next(i, row)) break;
    if (std::size_t(i) <= flags.size() && flags[std::size_t(i - 1)] > 0) continue;
    ++k;
    if (plain) {
      for (const Item& it : items) {
        const double v = row[std::size_t(it.at)];
        it.column[k - 1] = std::bit_cast<std::uint64_t>(v) < plain_bits
                               ? int32_t(v)
                               : case_integer(v, missval, miscode);
      }
    } else {
      for (int32_t j = 1; j <= IVB; ++j) {
        const Item& it = items[std::size_t(j - 1)];
        const double v = it.at >= 0 ? row[std::size_t(it.at)] : missval;
        const int32_t x = binary ? int32_t(v == it.key) : case_integer(v, missval, miscode);
        if (it.column)
          it.column[k - 1] = x;
        else
          put(data, L, k, j, x);
      }
    }
    put(data, L, k, IVB + 1, JFREQ > 0 ? case_integer(value_of(row, JFREQ)) : 1);
    if (GINDEX > 0) put(data, L, k, IVB + 2, case_integer(value_of(row, GINDEX)));
    for (int32_t m = 1; m <= NCONT; ++m) put(cont, L, k, m, value_of(row, var(JNDX, m)));
    for (int32_t c = 1; c <= nml; ++c)
      put(cont, L, k, NCONT + c, value_of(row, mlcov[std::size_t(c - 1)]));
  }
  // Rows the data no longer deliver: missing responses and no weight.
  for (int32_t i = k + 1; i <= L; ++i) {
    for (int32_t j = 1; j <= IVB; ++j) put(data, L, i, j, TECOPT.MISCODE);
    put(data, L, i, IVB + 1, 0);
    if (GINDEX > 0) put(data, L, i, IVB + 2, TECOPT.MISCODE);
    for (int32_t m = 1; m <= NCONT + nml; ++m) put(cont, L, i, m, TECOPT.MISSVAL);
  }

  const std::size_t nkeys = std::min(keys.size(), std::size_t(std::max(CTLCOM.NVAR, 0)));
  for (std::size_t j = 0; j < nkeys; ++j)
    keys[j] = binary ? 1 : j < DATDES.data_units.size() ? DATDES.data_units[j] : 0;
  if (binary)
    rt::write(UNIT_LISTING,
              "(/,/,' ALL ITEM RESPONSES HAVE BEEN CONVERTED INTO ','DICHOTOMIZED DATA',/,"
              "' BECAUSE A BINARY=YES; COMMAND IS SPECIFIED')");
  if (CTLCOM.print_level == 1) dump(data, cont, L, L, IVB + (GINDEX > 0 ? 2 : 1), NCONT);
  rt::close(DATDES.DATUNIT);
}

}  // namespace pellam
