// hgetparest.h: the cells and model formulas of the outcome report.
//
// A PATTERN MATRIX code names a parameter: n > 0 the free parameter n, the
// 1-based entry of the parameter vector and of the standard-error vector;
// 0 fixed at 0; -1 fixed at 1; n < -1 fixed at FXCE(-n-1). A code that
// points past the vector or past FXCE reads as NaN. A number cell that is
// not finite shows the dash (append_cell, html_text.h).
//
// Cell texts are written whole into CELL (previous contents dropped): the
// text as its edit descriptor writes it, right-adjusted in its field; the
// tables left-adjust it before use (see irthparest.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

// Parameter text: "0" for code 0, "1" for code -1, otherwise the F8.3 text
// of the fixed value or of X(code), the dash when that is not finite (a
// code past the vector, a value gone astray).
void HGETPAREST(int32_t code, std::string& cell, std::span<const double> x);

// Parameter value: 0, 1, the fixed value or X(code).
double FGETPAREST(int32_t code, std::span<const double> x);

// Standard-error text: "-" for any fixed parameter (it has none, and the
// listing shows the dash there too); for a free one the
// F8.3 text of SE(code) when it exceeds the single-precision 1.0E-4 widened
// to double, "-" when it is NaN (the parameter has no standard error: the
// data leave it undetermined, or a parameter file gave it), else "&#160;"
// (a zero or negative error shows nothing).
void HGETPARSE(int32_t code, std::string& cell, std::span<const double> se);

// The model code JPTYPE that items 1..IVB share (0 when they differ or there
// are none; codes above 10 count as 1) in ICOM, and the model's formula in
// the intercept form (FORMULA1) and the slope-difficulty form (FORMULA2),
// as HTML fragments placed into the page as they stand.
void HGETSPATTERN(int32_t& icom, std::string& formula1, std::string& formula2);

// The label of item J (1-based): entry ITEMVAR(J) of LABELS, 32 characters
// each, cut at its last non-blank; empty when either index is out of range.
std::string_view item_label(std::span<const char> labels, std::span<const int32_t> itemvar,
                            int32_t j);

// PATTERN MATRIX code of row R, slot S; 0 outside the matrix.
int32_t report_code(int32_t r, int32_t s);

}  // namespace pellam
