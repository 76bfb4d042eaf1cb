#include "figures.h"

#include <cmath>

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

}  // namespace tabulon
