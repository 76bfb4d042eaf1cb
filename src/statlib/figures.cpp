#include "figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

std::string categoryValueText(std::span<const double> values, std::size_t k) {
  const double value = values[k];
  // two decimals hold v (to its rounding)
  auto inHundredths = [](double v) {
    const double hundredths = v * 100.0;
    return !std::isfinite(v) ||
           std::fabs(hundredths - std::round(hundredths)) <= 1e-9 * std::max(1.0, std::fabs(hundredths));
  };
  // a neighbour that two decimals hold too and that reads the same
  auto twin = [&](std::size_t i) {
    return i < values.size() && i != k && inHundredths(values[i]) &&
           figureText("%7.2f", 7, values[i]) == figureText("%7.2f", 7, value);
  };
  if (inHundredths(value) && (!std::isfinite(value) || (!(k > 0 && twin(k - 1)) && !twin(k + 1))))
    return figureText("%7.2f", 7, value);
  auto digits = [](double v, int precision) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, v);
    return std::string(buffer);
  };
  int precision = 6;
  for (; precision < 17; ++precision) {
    const std::string text = digits(value, precision);
    if ((k == 0 || digits(values[k - 1], precision) != text) &&
        (k + 1 >= values.size() || digits(values[k + 1], precision) != text))
      break;
  }
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%7.*g", precision, value);
  return buffer;
}

}  // namespace tabulon
