// hgetparest.cpp: cells and model formulas of the outcome report.
#include "output/hgetparest.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "html/html_text.h"

namespace pellam {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double fixed_value(int32_t code) {
  const int64_t k = -int64_t(code) - 1;
  return k >= 1 && k <= int64_t(PARVAL.FXCE.size()) ? PARVAL.FXCE[std::size_t(k - 1)] : kNaN;
}

double entry(std::span<const double> v, int32_t code) {
  return std::size_t(code) <= v.size() ? v[std::size_t(code - 1)] : kNaN;
}

}  // namespace

double FGETPAREST(int32_t code, std::span<const double> x) {
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  if (code < -1) return fixed_value(code);
  return entry(x, code);
}

void HGETPAREST(int32_t code, std::string& cell, std::span<const double> x) {
  cell.clear();
  if (code == 0 || code == -1)
    cell.push_back(code == 0 ? '0' : '1');
  else
    append_cell(cell, FGETPAREST(code, x), 8, 3);
  // A value that rounds to 0 (a fixed intercept of 0 held as -0 in the
  // logit's other sign) is 0.000, without a sign.
  if (const std::size_t at = cell.find("-0.000"); at != std::string::npos && at + 6 == cell.size())
    cell[at] = ' ';
}

void HGETPARSE(int32_t code, std::string& cell, std::span<const double> se) {
  cell.clear();
  // A fixed parameter has no standard error: the dash, as in the listing.
  if (code <= 0) {
    cell.push_back('-');
    return;
  }
  const double s = entry(se, code);
  // A parameter without a standard error (one the data do not determine,
  // or one given, not estimated) shows the dash, as in the listing.
  if (std::isnan(s)) {
    cell.push_back('-');
    return;
  }
  if (s > double(1.0E-4f))
    append_cell(cell, s, 8, 3);
  else
    cell.append(std::string_view("&#160;"));
}

void HGETSPATTERN(int32_t& icom, std::string& formula1, std::string& formula2) {
  const int32_t n = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  icom = 0;
  if (n >= 1) icom = ITEM_CATEGORY_TABLE.JPTYPE[0];
  for (int32_t j = 1; j <= n; ++j)
    if (icom > 0 && icom != ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]) icom = 0;
  if (icom > 10) icom = 1;
  switch (icom) {
    case 1:
      formula1 = "[ &#945;<sub>i</sub> &#952; - B<sub>i</sub> ]";
      formula2 = "[ &#945;<sub>i</sub> (&#952; - b<sub>i</sub>) ]";
      break;
    case 2:
      formula1 = "[ h &#945;<sub>i</sub> &#952; - B<sub>ih</sub> ]";
      formula2 =
          "[ &#8721;<sub>j=1</sub><sup>h</sup> &#945;<sub>i</sub>(&#952; - b<sub>ij</sub>) ]";
      break;
    case 3:
      formula1 = formula2 = "[ h ( &#952; - S<sub>i</sub>)  - B<sub>h</sub> ]";
      break;
    case 4:
      formula1 = "[ &#945;<sub>i</sub> &#952; - B<sub>ih</sub> ]";
      formula2 = "[ &#945;<sub>i</sub> (&#952; - b<sub>ih</sub>) ]";
      break;
    case 5:
      formula1 = formula2 = "[ S<sub>ih</sub> &#952; + B<sub>ih</sub> ]";
      break;
    case 0:
      formula1 = formula2 = "Mixed Type Items. See Document for Parameter Definition.";
      break;
    default:
      formula1 = formula2 = "[ No Definition ]";
      break;
  }
}

std::string_view item_label(std::span<const char> labels, std::span<const int32_t> itemvar,
                            int32_t j) {
  if (j < 1 || std::size_t(j) > itemvar.size()) return {};
  const int32_t v = itemvar[std::size_t(j - 1)];
  if (v < 1 || std::size_t(v) * 32 > labels.size()) return {};
  return trim_right(std::string_view(labels.data() + std::size_t(v - 1) * 32, 32));
}

int32_t report_code(int32_t r, int32_t s) {
  if (r < 1 || r > PatternMatrixRecord::ROWS || s < 1 || s > PatternMatrixRecord::SLOTS) return 0;
  return PATTERN_MATRIX.at(r, s);
}

}  // namespace pellam
