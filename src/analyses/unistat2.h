// unistat2.h: the ITEM UNIVARIATE STATISTICS table of the listing.
//
// UNISTAT2 lists, for every item and then for every continuous variable, the
// mean, the standard deviation, the skewness and the excess kurtosis of its
// values over the cases, all population moments (divisor N):
//   SD = sqrt(m2), skewness = m3 / sqrt(m2^3), kurtosis = m4 / m2^2 - 3.
// Cases are weighted by the frequency in column IVB + 1 of RESP when
// RUNOPT.JFREQ is set (a frequency below 0 counts as 0), else each counts
// once. An item takes only its valid responses: 0 or 1 for a two-category
// item, 1 .. JITEMC(j) for an item with more categories; the special codes
// and MISCODE stay out, and an item with fewer than two categories (or no
// valid response) lists zeros. Continuous variables take every case. A
// variable whose values are all equal lists skewness and kurtosis 0.
// When every item is binary (MAXCAT 2) an item also lists its SCORES, the sum
// of its valid responses (the number of 1-responses). An item or subject
// covariate among the items (JITEMC -1) is no item: it is listed after the
// items and continuous variables under "COVARIATES (NOT ITEMS)", with the
// moments of its values below MISCODE.
//
//   RESP   coded responses, (NNN, IVB [+1 frequency]) by columns
//   ITEMV  item variable numbers (printed; index of the name in LABELS)
//   CONT   continuous values, (NNN, NCONT) by columns
//   CONTV  continuous variable numbers
//   MEAN, SKEW, KURT, SD   results per item; entries 1..NCONT are then
//          overwritten by the continuous variables' (no caller reads them)
//   IVB    number of items
//   LABELS 32 characters per variable, variable v from (v-1)*32
//
// Records read: DATDES.NNN (data rows), RUNOPT.JFREQ, RUNOPT.MAXCAT,
// TECOPT.NCONT, ITEM_CATEGORY_TABLE.JITEMC, CTLCOM.print_level.
// Record written: GRPCOM.NCASEG(1), the number of cases (the data rows or the
// sum of the frequencies), truncated to an integer.
// At print level exactly 1 the first 9 and the last 10 data rows are listed
// first ("<UNISTAT2> IY").
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void UNISTAT2(std::span<const int32_t> RESP, std::span<const int32_t> ITEMV,
              std::span<const double> CONT, std::span<const int32_t> CONTV,
              std::span<double> MEAN, std::span<double> SKEW, std::span<double> KURT,
              std::span<double> SD, int32_t IVB, std::span<const char> LABELS);

// Whether X is a valid response of an item of NCAT categories: 0 or 1 for two
// categories, 1 .. NCAT for more; never for fewer than two.
inline bool valid_response(int32_t x, int32_t ncat) {
  if (ncat == 2) return x == 0 || x == 1;
  return ncat > 2 && x >= 1 && x <= ncat;
}

}  // namespace pellam
