// xml_writers.h: the element writers of the XML result file that several
// analyses share. All write to xmlFile (output.h), which the session opened
// with its prolog; a RESULT element is opened and closed by its analysis.
//
// Simple elements sit on one line, tags and value with no blanks between
// them; numbers take the fixed formats of their element (minimum widths, so
// most carry leading blanks). User text (variable names, labels, the data
// file's name) is escaped for XML; everything else is written as is.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "moments.h"
#include "session.h"

namespace tabulon {

// The complete Descriptive result: one Item per record, named after the
// variable in its slot 0.
void writeDescriptiveXml(const AnalysisSession& session, int n,
                         std::span<const DescriptiveRecord> records);

// The thirteen value elements (Cases .. Kurtosis) of records[index].
void writeDescriptiveItemXml(std::span<const DescriptiveRecord> records, int index);

// The CAT elements of one variable's frequency table, then TCount, TPercnt
// and IsOOR. A value of 1e35 is "MISSING", one the missing codes make
// missing under their kind (columns.h; code 1 is missingCode, code 2 the
// upper and code 3 the lower bound) "VARMISS"; another value below the
// lower or above the upper bound is marked " <" or " >" and sets IsOOR.
// Percentages are of total (0 when total is not positive).
void writeFrequencyXml(const LabelRecord* labels, std::span<const double> values, int total,
                       int categories, std::span<const int32_t> counts, double missingCode,
                       double upperBound, double lowerBound, double missingKind);

// One TTESTSTAT element; secondValue goes to DMean, spread to STD.
void writeTTestStatXml(int degreesOfFreedom, int cases, double mean, double secondValue,
                       double t, double spread, double p);

// The same with the degrees of freedom as the listing prints them (Welch's
// to one decimal, dfFormat "%.1f") and NA for a t, standard error and p that
// are not defined (std::nullopt), the degrees of freedom then NA too.
void writeTTestStatXml(double degreesOfFreedom, const char* dfFormat, int cases, double mean,
                       double secondValue, std::optional<double> t,
                       std::optional<double> spread, std::optional<double> p);

// One line element of an analysis-of-variance table. A value the row does
// not have (no F and p on the error row, nor a mean square on the total
// row) is passed as std::nullopt and written as an empty element; one that
// is not defined (not finite) is written NA.
void writeAnovaLineXml(std::string_view sourceName, int degreesOfFreedom, double sumOfSquares,
                       std::optional<double> meanSquare, std::optional<double> F,
                       std::optional<double> p);

// A lower-triangular matrix of numbers with a header row of names; cells
// in the number styles of the listing's matrices, "*" for 1e35.
void writeMatrixXml(std::span<const int32_t> variables, int n, std::span<const double> matrix,
                    int numberStyle, const AnalysisSession& session);

// A lower-triangular table of counts with its header row of names.
void writeMatrixHeaderXml(const AnalysisSession& session, int n,
                          std::span<const int32_t> variables, std::span<const int32_t> counts);

// The opening of an analysis's RESULT element: the RESULT line, the Analysis
// element of the given word and the DataInf block with the number of
// variables and the data file's name in quotes.
void writeResultOpeningXml(const AnalysisSession& session, std::string_view analysis, int nVar);

}  // namespace tabulon
