#include "printers.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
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

// The header line of a block of columns b..e.
void appendBlockHeader(std::string& text, const AnalysisSession& session,
                       std::span<const int32_t> variables, int b, int e) {
  text += "\n";
  text += "           ";
  for (int k = b; k <= e; ++k)
    appendFormat(text, " %9s", listedName(session, variables, k).c_str());
  text += "\n";
}
}  // namespace

std::string (*bannerClock)() = currentClockText;

int appendFormat(std::string& text, const char* format, ...) {
  char small[256];
  std::va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n <= 0) return 0;
  if (std::size_t(n) < sizeof small) {
    text.append(small, std::size_t(n));
    return n;
  }
  const std::size_t at = text.size();
  text.resize(at + std::size_t(n) + 1);
  va_start(args, format);
  std::vsnprintf(text.data() + at, std::size_t(n) + 1, format, args);
  va_end(args);
  text.resize(at + std::size_t(n));
  return n;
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
  if (std::fabs(value) >= 1e20)
    return appendFormat(text, "%*.*e", width, width > 0 ? std::max(width - 9, 1) : 6, value);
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
  for (int b = 0; b < n; b += 10) {
    const int e = std::min(b + 9, n - 1);
    appendBlockHeader(text, session, variables, b, e);
    for (int i = b; i < n; ++i) {
      appendFormat(text, "  %9s", listedName(session, variables, i).c_str());
      for (int j = b; j <= std::min(e, i); ++j) {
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
  for (int b = 0; b < n; b += 10) {
    const int e = std::min(b + 9, n - 1);
    appendBlockHeader(text, session, variables, b, e);
    for (int i = b; i < n; ++i) {
      appendFormat(text, "  %9s", listedName(session, variables, i).c_str());
      for (int j = b; j <= std::min(e, i); ++j) appendFormat(text, "%10d", counts[packedAt(i, j)]);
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
  std::string stars = " **************";
  if (two) stars += "      **************";
  if (three) stars += "     **************";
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
  const std::string rule(67, '_');
  text += "\n\n                       ANALYSIS OF VARIANCE\n";
  text += "                       ====================\n\n";
  text += "Source         SUM OF SQUARES    DF  MEAN SQUARES        F        p\n";
  text += rule + "\n";
  double totalSquares = 0.0;
  long totalDf = 0;
  for (int r = 0; r < rows; ++r) {
    const std::size_t k = std::size_t(r);
    totalSquares += sumsOfSquares[k];
    totalDf += df[k];
    appendFormat(text, "%-11s", sources[k].c_str());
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
    text += "\r\n";
  }
  text += "TOTAL      ";
  appendFigure(text, "%18.3lf", 18, totalSquares, true);
  appendFormat(text, " %5ld\r\n", totalDf);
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
