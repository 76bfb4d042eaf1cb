// figures.h: the one rule of every entry for a figure that is not defined.
//
// A figure is not defined when it rests on 0 degrees of freedom, when it is
// a quotient whose divisor is 0 (0/0 or x/0), or when it lies beyond the
// double range (values near 1e308 whose sums of squares overflow). Such a
// figure is held as NaN (kNotDefined) and every writer prints it NA, in the
// listing and in the XML alike; a finite figure is always printed, in
// exponent form within its column when it is 1e20 or more in size. When the
// figures that an analysis exists for cannot be computed at all (a
// dependent without variance, sums beyond the double range), the call is
// refused instead, its cause in the log and no "Done" line.
#pragma once

#include <cstddef>
#include <limits>
#include <span>
#include <string>

namespace tabulon {

inline constexpr double kNotDefined = std::numeric_limits<double>::quiet_NaN();

// A figure is defined when it is a finite double.
bool isDefinedFigure(double value);

// numerator / denominator, or kNotDefined when the divisor is 0, either
// figure is not defined or the quotient is beyond the double range.
double definedRatio(double numerator, double denominator);

// A mean square: sumOfSquares / df, not defined for df < 1.
double definedMeanSquare(double sumOfSquares, long df);

// An essentially perfect fit: a residual sum of squares of at most 1e-12
// of the total sum of squares is the rounding of the sums, not a residual
// variance. The residual variance is then 0, and F, t and their p (x/0)
// are not defined.
inline constexpr double kPerfectFitShare = 1e-12;
bool isPerfectFit(double residualSumOfSquares, double totalSumOfSquares);

// The listing's text of a figure in its printf format (one number), "NA"
// right-aligned in the width when it is not defined; a figure of 1e20 or
// more in size in exponent form within the width.
std::string figureText(const char* format, int width, double value);

// Whether a value's printed text holds it: the text reads back as the value
// to within a few units of its last place (a relative test, so that values
// near 1e15, whose last place is 0.125, are held by their exact decimals,
// and the sum 0.1 + 0.2 by "0.30").
inline constexpr double kHoldingUlps = 4.0;
bool textHoldsValue(const std::string& text, double value);

// The shortest text of six or more significant digits that holds the value
// (textHoldsValue: 0.1 + 0.2 is "0.3"; 1.0000001 and 1.0000002 read apart).
std::string heldValueText(double value);

// The text of values[k], one of a table's sorted distinct category values,
// as the category's name where it has no value label: the fewest
// significant digits (six or more, the "%g" form) that hold it and at which
// it reads apart from the values before and after it (0.1 + 0.2 is "0.3"
// unless 0.3 is a category too; 1e15 and 1e15 + 0.25 are "1e+15" and
// "1000000000000000.2").
std::string categoryNameText(std::span<const double> values, std::size_t k);

// The text (7 wide) of values[k], one of a frequency table's sorted
// distinct values, that tells it from its neighbours: two decimals where
// they hold the value, else the fewest significant digits (six or more)
// that hold it and at which it reads apart from the values before and after
// it (5 and 5.000001 are not both "5"; 20000000.004 is not "2e+07").
std::string categoryValueText(std::span<const double> values, std::size_t k);

}  // namespace tabulon
