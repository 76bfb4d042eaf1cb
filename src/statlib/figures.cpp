#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "printers.h"

namespace tabulon {

bool isDefinedFigure(double value) { return std::isfinite(value); }

double definedRatio(double numerator, double denominator) {
  if (!isDefinedFigure(numerator) || !isDefinedFigure(denominator) || denominator == 0)
    return kNotDefined;
  const double quotient = numerator / denominator;
  return isDefinedFigure(quotient) ? quotient : kNotDefined;
}

double definedMeanSquare(double sumOfSquares, long df) {
  return df >= 1 ? definedRatio(sumOfSquares, double(df)) : kNotDefined;
}

bool isPerfectFit(double residualSumOfSquares, double totalSumOfSquares) {
  return totalSumOfSquares > 0 && residualSumOfSquares <= kPerfectFitShare * totalSumOfSquares;
}

std::string figureText(const char* format, int width, double value) {
  std::string text;
  appendFigure(text, format, width, value, isDefinedFigure(value));
  return text;
}

bool textHoldsValue(const std::string& text, double value) {
  const double read = std::strtod(text.c_str(), nullptr);
  return read == value ||
         std::fabs(read - value) <= kHoldingUlps * std::numeric_limits<double>::epsilon() *
                                        std::fabs(value);
}

namespace {

std::string significantText(double value, int precision) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
  return buffer;
}

}  // namespace

namespace {

// The fewest significant digits (six or more) at which values[k] is held by
// its text and reads apart from the values before and after it.
int apartPrecision(std::span<const double> values, std::size_t k) {
  const double value = values[k];
  int precision = 6;
  for (; precision < 17; ++precision) {
    const std::string text = significantText(value, precision);
    if (textHoldsValue(text, value) &&
        (k == 0 || significantText(values[k - 1], precision) != text) &&
        (k + 1 >= values.size() || significantText(values[k + 1], precision) != text))
      break;
  }
  return precision;
}

}  // namespace

std::string heldValueText(double value) { return categoryNameText({&value, 1}, 0); }

std::string categoryNameText(std::span<const double> values, std::size_t k) {
  return significantText(values[k], apartPrecision(values, k));
}

std::string categoryValueText(std::span<const double> values, std::size_t k) {
  const double value = values[k];
  // two decimals hold v: their text reads back as v to its last digits,
  // whatever its size
  auto inHundredths = [](double v) {
    return !std::isfinite(v) || textHoldsValue(figureText("%.2f", 0, v), v);
  };
  // a neighbour that two decimals hold too and that reads the same
  auto twin = [&](std::size_t i) {
    return i < values.size() && i != k && inHundredths(values[i]) &&
           figureText("%7.2f", 7, values[i]) == figureText("%7.2f", 7, value);
  };
  if (inHundredths(value) && (!std::isfinite(value) || (!(k > 0 && twin(k - 1)) && !twin(k + 1))))
    return figureText("%7.2f", 7, value);
  // the fewest significant digits (six or more) that hold the value and
  // read apart from the values before and after it
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%7.*g", apartPrecision(values, k), value);
  return buffer;
}

}  // namespace tabulon
