// printers.h: the listing pieces that several analyses share. A listing is
// composed in memory: each printer appends its text to the caller's string
// (which grows as needed, so no table can overrun it) and returns how many
// characters it appended. Numbers are laid out with printf formats; field
// widths are minimum widths, so a long name or a wide number widens its line.
// User text is always an argument of a format, never a format itself.
//
// Variable numbers count from 1; the name of variable v is taken from the
// session's name table. Packed matrices hold the lower triangle by rows,
// element (i, j), j <= i, at i(i + 1)/2 + j. A cell of exactly 1e35 is
// missing and prints as an asterisk.
//
// Number styles of the matrix cells: 0 "%10.4f", 1 "%10.1f", 2 "%10g"; a
// value of 10000 or more raises style 0 to 1, one of 1e7 or more any style
// to 2.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>

#include "session.h"

namespace tabulon {

// The 24-character local date and time of the banner ("Sat Dec 12 23:46:13
// 2026"). Every banner takes its time from this one function, which tests
// may replace.
extern std::string (*bannerClock)();
std::string formatClockText(std::time_t when);

// Appends printf-formatted text; returns the number of characters appended.
int appendFormat(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The same over an argument list (consumed).
int appendFormatList(std::string& text, const char* format, std::va_list args)
    __attribute__((format(printf, 2, 0)));

// Every figure of a listing is laid out by appendFormat under three rules:
// a floating figure that is not finite prints "NA" in its field; in a field
// of an explicit width a figure of kExponentFrom or more in size takes the
// exponent form with kExponentDigits decimals (values near 1e308 would print
// 309 digits), which is the XML file's form of it too; and a right-aligned
// field that its value fills is set off by a blank from a name, figure, "="
// or "," before it, widening its line, so that figures never run together.
// A figure whose digits all round to 0 drops its minus sign ("-0.000").
inline constexpr double kExponentFrom = 1e20;
inline constexpr int kExponentDigits = 6;

// Appends a figure in its printf format (one number), or "NA" right-aligned
// in the field's width when the figure is not defined or not finite; a figure
// of 1e20 or more in size in the exponent form above. Returns the number of
// characters appended.
int appendFigure(std::string& text, const char* format, int width, double value, bool defined);

// The cell format of a value under a number style, raised by its size.
const char* matrixCellFormat(int numberStyle, double value);

// "\nKOV 6.1       <date and time>\n\n".
int formatBanner(std::string& text);

// The lower triangle in blocks of ten columns. With minimumCases >= 1 and an
// asterisk printed, a footnote names the minimum.
int printPackedMatrix(std::span<const double> matrix, std::string& text, int n,
                      std::span<const int32_t> variables, int numberStyle, int minimumCases,
                      const AnalysisSession& session);

// The lower triangle of counts, laid out as printPackedMatrix.
int printCountTable(const AnalysisSession& session, int n, std::span<const int32_t> variables,
                    std::span<const int32_t> counts, std::string& text);

// The boxed title of an analysis of variance: names of the 0-based entries
// first, second and third of the name table; a negative second leaves out the
// second and third, a negative third the third.
int printAnovaBanner(std::string& text, std::span<const char> names, int first, int second,
                     int third);

// The analysis-of-variance table; the last of the rows is the error row (no F
// or p), followed by the total. p of a row from fTailProbability with the
// error row's degrees of freedom. A mean square or F that is not finite (not
// defined) prints NA, the F's p with it.
int printAnovaTable(std::string& text, std::span<const std::string> sources,
                    std::span<const double> sumsOfSquares, std::span<const int32_t> df,
                    std::span<const double> meanSquares, std::span<const double> F, int rows);

// The difference line of the one-sample t-test.
int printTTestDifference(std::string& text, long degreesOfFreedom, double mean,
                         double testValue, double t, double standardError, double p);

}  // namespace tabulon
