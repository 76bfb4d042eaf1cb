#include "printers.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "probability.h"

namespace tabulon {

std::string formatClockText(std::time_t when) {
  // Laid out by hand so that the weekday and month are the English
  // abbreviations whatever the host's locale.
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm t{};
  if (!localtime_r(&when, &t)) return std::string(24, ' ');
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d",
                kDays[std::clamp(t.tm_wday, 0, 6)], kMonths[std::clamp(t.tm_mon, 0, 11)],
                t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
  return text;
}

namespace {
std::string currentClockText() { return formatClockText(std::time(nullptr)); }

// The name of the k-th listed variable, as a terminated text.
std::string listedName(const AnalysisSession& session, std::span<const int32_t> variables,
                       int k) {
  return std::string(variableName(session, variables[std::size_t(k)]));
}

// The number of listed variables that the list and the packed matrix hold.
int usableCount(int n, std::size_t listed, std::size_t packed) {
  n = std::clamp(n, 0, int(std::min<std::size_t>(listed, 1u << 20)));
  while (n > 0 && std::size_t(n) * std::size_t(n + 1) / 2 > packed) --n;
  return n;
}

std::size_t packedAt(int i, int j) {
  const std::size_t hi = std::size_t(std::max(i, j));
  const std::size_t lo = std::size_t(std::min(i, j));
  return hi * (hi + 1) / 2 + lo;
}

// The columns of a matrix listing: the names' column as wide as the widest
// name (at least 9), each figure's column one wider than the widest name
// (at least 10), so that every name heads its own column.
struct MatrixColumns {
  int name = 9, cell = 10;
};
MatrixColumns matrixColumns(const AnalysisSession& session, std::span<const int32_t> variables,
                            int n) {
  MatrixColumns c;
  for (int k = 0; k < n; ++k) {
    const int width = int(listedName(session, variables, k).size());
    c.name = std::max(c.name, width);
    c.cell = std::max(c.cell, width + 1);
  }
  return c;
}

// The header line of a block of columns b..e.
void appendBlockHeader(std::string& text, const AnalysisSession& session,
                       std::span<const int32_t> variables, int b, int e, MatrixColumns c) {
  text += "\n";
  text += std::string(std::size_t(c.name + 2), ' ');
  for (int k = b; k <= e; ++k)
    appendFormat(text, "%*s", c.cell, listedName(session, variables, k).c_str());
  text += "\n";
}
}  // namespace

std::string (*bannerClock)() = currentClockText;

namespace {

// One conversion of a format: its text ("%12.3f") and what it takes.
struct Conversion {
  std::string spec;
  char kind = 0;          // the conversion letter
  bool width = false;     // an explicit field width
  bool leftAligned = false;
  bool zeroPadded = false;
  int fieldWidth = 0;     // the explicit width ("*" resolved)
};

// A figure whose digits are all 0 after rounding loses its minus sign:
// "-0.000" is 0 to the printed decimals.
void dropNegativeZero(std::string& field, bool fixedWidth) {
  const std::size_t minus = field.find('-');
  if (minus == std::string::npos) return;
  const std::size_t e = field.find_first_of("eE");
  const std::string digits = field.substr(minus + 1, e == std::string::npos ? e : e - minus - 1);
  if (digits.find_first_not_of("0.") != std::string::npos) return;
  if (fixedWidth)
    field[minus] = ' ';
  else
    field.erase(minus, 1);
}

// The text of one floating conversion under the rules of every listing: a
// figure that is not finite is "NA"; within a field of an explicit width a
// figure of 1e20 or more in size takes the exponent form of 7 significant
// digits, as the XML file holds it.
std::string floatingField(const Conversion& c, double value) {
  char small[64];
  if (!std::isfinite(value)) {
    if (!c.width) return "NA";
    std::snprintf(small, sizeof small, c.leftAligned ? "%-*s" : "%*s", c.fieldWidth, "NA");
    return small;
  }
  std::string field;
  if (c.width && (c.kind == 'f' || c.kind == 'F') && std::fabs(value) >= kExponentFrom) {
    std::snprintf(small, sizeof small, c.leftAligned ? "%-*.*e" : "%*.*e", c.fieldWidth,
                  kExponentDigits, value);
    return small;
  }
  const int n = std::snprintf(nullptr, 0, c.spec.c_str(), value);
  if (n <= 0) return field;
  field.resize(std::size_t(n) + 1);
  std::snprintf(field.data(), field.size(), c.spec.c_str(), value);
  field.resize(std::size_t(n));
  if (c.kind == 'f' || c.kind == 'F' || c.kind == 'e' || c.kind == 'E') dropNegativeZero(field, c.width);
  return field;
}

template <typename T>
std::string plainField(const std::string& spec, T value) {
  const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
  if (n <= 0) return {};
  std::string field(std::size_t(n) + 1, '\0');
  std::snprintf(field.data(), field.size(), spec.c_str(), value);
  field.resize(std::size_t(n));
  return field;
}

// Whether a field that starts at once after this character reads as one
// word with what goes before (a name, a figure, "=", ","); an opening
// bracket or a ">" is meant to touch its figure.
bool joinsField(char before) {
  return std::isalnum(static_cast<unsigned char>(before)) || std::strchr(".,=)%*:;", before);
}

// A right-aligned field of an explicit width that its value fills to the
// first column would join the text before it: it is set off by a blank,
// which widens its line. Fields are thereby always separated, whatever the
// size of their figures.
void appendSeparated(std::string& text, const Conversion& c, const std::string& field) {
  if (c.width && !c.leftAligned && !c.zeroPadded && c.kind != 'c' && !field.empty() &&
      field.front() != ' ' && !text.empty() && text.back() != '\0' && joinsField(text.back()))
    text += ' ';
  text += field;
}

}  // namespace

int appendFormat(std::string& text, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  const int n = appendFormatList(text, format, args);
  va_end(args);
  return n;
}

int appendFormatList(std::string& text, const char* format, std::va_list args) {
  const std::size_t start = text.size();
  const char* p = format;
  while (*p) {
    if (*p != '%') {
      const char* next = std::strchr(p, '%');
      const std::size_t length = next ? std::size_t(next - p) : std::strlen(p);
      text.append(p, length);
      p += length;
      continue;
    }
    if (p[1] == '%') {
      text += '%';
      p += 2;
      continue;
    }
    Conversion c;
    c.spec = "%";
    ++p;
    while (*p && std::strchr("-+ #0'", *p)) {
      if (*p == '-') c.leftAligned = true;
      if (*p == '0') c.zeroPadded = true;
      c.spec += *p++;
    }
    if (*p == '*') {
      c.width = true;
      c.fieldWidth = va_arg(args, int);
      if (c.fieldWidth < 0) {
        c.leftAligned = true;
        c.fieldWidth = -c.fieldWidth;
        c.spec += '-';
      }
      c.spec += std::to_string(c.fieldWidth);
      ++p;
    } else if (std::isdigit(static_cast<unsigned char>(*p))) {
      c.width = true;
      while (std::isdigit(static_cast<unsigned char>(*p))) {
        c.fieldWidth = c.fieldWidth * 10 + (*p - '0');
        c.spec += *p++;
      }
    }
    if (*p == '.') {
      c.spec += *p++;
      if (*p == '*') {
        c.spec += std::to_string(va_arg(args, int));
        ++p;
      } else {
        while (std::isdigit(static_cast<unsigned char>(*p))) c.spec += *p++;
      }
    }
    std::string length;
    while (*p && std::strchr("hlLqjzt", *p)) length += *p++;
    if (!*p) break;
    c.kind = *p++;
    c.spec += length;
    c.spec += c.kind;
    std::string field;
    switch (c.kind) {
      case 'd':
      case 'i':
        if (length == "l")
          field = plainField(c.spec, va_arg(args, long));
        else if (length == "ll" || length == "j")
          field = plainField(c.spec, va_arg(args, long long));
        else if (length == "z" || length == "t")
          field = plainField(c.spec, va_arg(args, std::ptrdiff_t));
        else
          field = plainField(c.spec, va_arg(args, int));
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (length == "l")
          field = plainField(c.spec, va_arg(args, unsigned long));
        else if (length == "ll" || length == "j")
          field = plainField(c.spec, va_arg(args, unsigned long long));
        else if (length == "z" || length == "t")
          field = plainField(c.spec, va_arg(args, std::size_t));
        else
          field = plainField(c.spec, va_arg(args, unsigned));
        break;
      case 'c':
        field = plainField(c.spec, va_arg(args, int));
        break;
      case 's':
        field = plainField(c.spec, va_arg(args, const char*));
        break;
      case 'p':
        field = plainField(c.spec, va_arg(args, void*));
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (length == "L")
          field = floatingField(c, double(va_arg(args, long double)));
        else
          field = floatingField(c, va_arg(args, double));
        break;
      default:  // not a conversion of the listings: kept as written
        field = c.spec;
        break;
    }
    appendSeparated(text, c, field);
  }
  return int(text.size() - start);
}

const char* matrixCellFormat(int numberStyle, double value) {
  int style = numberStyle;
  const double size = std::fabs(value);
  if (style == 0 && size >= 10000) style = 1;
  if (size >= 1e7) style = 2;
  if (style == 1) return "%10.1f";
  if (style == 2) return "%10g";
  return "%10.4f";
}

int appendFigure(std::string& text, const char* format, int width, double value, bool defined) {
  if (!defined || !std::isfinite(value)) return appendFormat(text, "%*s", width, "NA");
  // A figure of 1e20 or more (values near 1e308 have 309 digits) in
  // exponent form, within its column; smaller ones widen their line.
  if (std::fabs(value) >= kExponentFrom)
    return appendFormat(text, "%*.*e", width, kExponentDigits, value);
  return appendFormat(text, format, value);
}

int formatBanner(std::string& text) {
  const std::size_t start = text.size();
  text += "\n";
  text += "KOV 6.1";
  text += "       ";
  appendFormat(text, "%s\n", bannerClock().c_str());
  text += "\n";
  return int(text.size() - start);
}

int printPackedMatrix(std::span<const double> matrix, std::string& text, int n,
                      std::span<const int32_t> variables, int numberStyle, int minimumCases,
                      const AnalysisSession& session) {
  const std::size_t start = text.size();
  n = usableCount(n, variables.size(), matrix.size());
  bool asterisk = false;
  const MatrixColumns c = matrixColumns(session, variables, n);
  const std::string widen(std::size_t(c.cell - 10), ' ');
  for (int b = 0; b < n; b += 10) {
    const int e = std::min(b + 9, n - 1);
    appendBlockHeader(text, session, variables, b, e, c);
    for (int i = b; i < n; ++i) {
      appendFormat(text, "  %*s", c.name, listedName(session, variables, i).c_str());
      for (int j = b; j <= std::min(e, i); ++j) {
        text += widen;
        const double v = matrix[packedAt(i, j)];
        if (v == 1e35) {
          text += "     *    ";
          asterisk = true;
        } else if (std::isnan(v)) {
          text += "        NA";  // not defined (a correlation without variance)
        } else {
          appendFormat(text, matrixCellFormat(numberStyle, v), v);
        }
      }
      text += "\n";
    }
  }
  if (minimumCases >= 1 && asterisk)
    appendFormat(text, "\nAn asterisk indicates that the number of used cases is less than%3d.\n",
                 minimumCases);
  return int(text.size() - start);
}

int printCountTable(const AnalysisSession& session, int n, std::span<const int32_t> variables,
                    std::span<const int32_t> counts, std::string& text) {
  const std::size_t start = text.size();
  n = usableCount(n, variables.size(), counts.size());
  const MatrixColumns c = matrixColumns(session, variables, n);
  for (int b = 0; b < n; b += 10) {
    const int e = std::min(b + 9, n - 1);
    appendBlockHeader(text, session, variables, b, e, c);
    for (int i = b; i < n; ++i) {
      appendFormat(text, "  %*s", c.name, listedName(session, variables, i).c_str());
      for (int j = b; j <= std::min(e, i); ++j)
        appendFormat(text, "%*d", c.cell, counts[packedAt(i, j)]);
      text += "\n";
    }
  }
  return int(text.size() - start);
}

int printAnovaBanner(std::string& text, std::span<const char> names, int first, int second,
                     int third) {
  const std::size_t start = text.size();
  auto name = [&](int k) {
    const std::size_t width = std::size_t(nameWidth > 0 ? nameWidth : 0);
    const std::size_t at = std::size_t(k) * width;
    if (k < 0 || width == 0 || at >= names.size()) return std::string();
    const std::size_t room = std::min(width, names.size() - at);
    return std::string(names.data() + at, strnlen(names.data() + at, room));
  };
  const bool two = second >= 0;
  const bool three = two && third >= 0;
  // each box as wide as its name (at least 9)
  const auto box = [&](int k) {
    return std::string(std::size_t(std::max(9, int(name(k).size())) + 5), '*');
  };
  std::string stars = " " + box(first);
  if (two) stars += "      " + box(second);
  if (three) stars += "     " + box(third);
  text += "\n";
  text += stars;
  text += "\n";
  appendFormat(text, " *  %-9s *", name(first).c_str());
  if (two) appendFormat(text, "  by  *  %-9s *", name(second).c_str());
  if (three) appendFormat(text, " and *  %-9s *", name(third).c_str());
  text += "\n";
  text += stars;
  text += "\n";
  return int(text.size() - start);
}

int printAnovaTable(std::string& text, std::span<const std::string> sources,
                    std::span<const double> sumsOfSquares, std::span<const int32_t> df,
                    std::span<const double> meanSquares, std::span<const double> F, int rows) {
  const std::size_t start = text.size();
  rows = std::clamp(rows, 0, int(std::min({sources.size(), sumsOfSquares.size(), df.size(),
                                           meanSquares.size()})));
  // the sources' column as wide as the widest source (at least 11)
  int width = 11;
  for (int r = 0; r < rows; ++r) width = std::max(width, int(sources[std::size_t(r)].size()));
  const std::string widen(std::size_t(width - 11), ' ');
  const std::string rule(std::size_t(67 + width - 11), '_');
  text += "\n\n                       ANALYSIS OF VARIANCE\n";
  text += "                       ====================\n\n";
  text += "Source" + widen + "         SUM OF SQUARES    DF  MEAN SQUARES        F        p\n";
  text += rule + "\n";
  double totalSquares = 0.0;
  long totalDf = 0;
  for (int r = 0; r < rows; ++r) {
    const std::size_t k = std::size_t(r);
    totalSquares += sumsOfSquares[k];
    totalDf += df[k];
    appendFormat(text, "%-*s", width, sources[k].c_str());
    appendFigure(text, "% 18.3lf", 18, sumsOfSquares[k], true);
    appendFormat(text, " %5d ", df[k]);
    appendFigure(text, "%13.3lf", 13, meanSquares[k], true);
    if (r < rows - 1) {
      // F not finite (not defined) prints NA, and so does its p
      const double f = k < F.size() ? F[k] : std::numeric_limits<double>::quiet_NaN();
      const bool defined = std::isfinite(f);
      text += " ";
      appendFigure(text, "%8.3lf", 8, f, defined);
      text += " ";
      appendFigure(text, "%8.3f", 8,
                   defined ? fTailProbability(df[k], df[std::size_t(rows - 1)], f) : 0.0, defined);
    }
    text += "\n";
  }
  appendFormat(text, "%-*s", width, "TOTAL");
  appendFigure(text, "%18.3lf", 18, totalSquares, true);
  appendFormat(text, " %5ld\n", totalDf);
  text += rule + "\n";
  return int(text.size() - start);
}

int printTTestDifference(std::string& text, long degreesOfFreedom, double mean,
                         double testValue, double t, double standardError, double p) {
  const std::size_t start = text.size();
  text += "\n    DIFFERENCE       STD. ERR        t        DF         p\n";
  text += std::string(60, '-') + "\n";
  appendFormat(text, "%8.3f -%8.3f   %8.3f  %9.3f %7ld  %10.3f\n", mean, testValue, standardError,
               t, degreesOfFreedom, p);
  return int(text.size() - start);
}

}  // namespace tabulon
