/*
 * Writes analysis results as XML elements to the shared xmlFile: descriptive statistics, frequency
 * tables, t tests, analysis of variance lines and lower-triangle matrices. The public writers go
 * through small helpers that print one element or table cell each and do nothing while xmlFile is
 * null. The helpers print text as given, so names are escaped before they are passed in. Elements
 * appear in call order, and some writers produce just a fragment that the caller has to enclose.
 */
#include "xml_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "columns.h"
#include "figures.h"
#include "output.h"
#include "printers.h"

namespace tabulon {

namespace {

void line(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

void textElement(const char* open, const std::string& value, const char* close) {
  if (xmlFile) std::fprintf(xmlFile, "%s%s%s\n", open, value.c_str(), close);
}

void numberElement(const char* open, const char* format, double value, const char* close) {
  if (!xmlFile) return;
  // the figure as the listing prints it: NA when not defined, in exponent
  // form when of 1e20 or more in size (figures.h)
  std::fprintf(xmlFile, "%s%s%s\n", open, figureText(format, 0, value).c_str(), close);
}

// The format must take a long (%ld), since the value is passed on as one whatever the caller's
// type.
void intElement(const char* open, const char* format, long value, const char* close) {
  if (!xmlFile) return;
  std::fprintf(xmlFile, "%s", open);
  std::fprintf(xmlFile, format, value);
  std::fprintf(xmlFile, "%s\n", close);
}

void cell(const std::string& text) {
  if (xmlFile) std::fprintf(xmlFile, "%s%s%s", "<cell>", text.c_str(), "</cell>");
}

std::string escapedName(const AnalysisSession& session, int32_t variable) {
  return escapeXml(variableName(session, variable));
}

// Limits n to the listed variables, then lowers it until the whole triangle fits the packed array.
// For n = 5, 4 listed and 8 packed values: 4 needs 10, 3 needs 6, so 3 is returned. The cap of
// 2^20 keeps the conversion to int in range.
int usableCount(int n, std::size_t listed, std::size_t packed) {
  n = std::clamp(n, 0, int(std::min<std::size_t>(listed, 1u << 20)));
  while (n > 0 && std::size_t(n) * std::size_t(n + 1) / 2 > packed) --n;
  return n;
}

// Unlike packedIndex in sweep.h this does not swap the indices, so j must not exceed i.
std::size_t packedAt(int i, int j) {
  return std::size_t(i) * std::size_t(i + 1) / 2 + std::size_t(j);
}

// A variable number held in a double slot, as an int (0 when it is none).
int32_t slotVariable(double value) {
  // The range test comes before the conversion because casting a NaN or a too large double to
  // int32_t is undefined; both give 0 here. A fraction is cut off, so 2.9 becomes 2.
  return value >= 1 && value <= 2147483647.0 ? int32_t(value) : 0;
}

}  // namespace

// nVar shows the count after clamping, so it agrees with the number of Item elements that follow.
void writeDescriptiveXml(const AnalysisSession& session, int n,
                         std::span<const DescriptiveRecord> records) {
  n = std::clamp(n, 0, int(records.size()));
  line("<RESULT RTYPE=\"GENSTAT\">");
  textElement("<Analysis>", "Descriptive", "</Analysis>");
  line("<DataInf>");
  intElement("<nVar>", "%ld", n, "</nVar>");
  textElement("<FileName>\"", escapeXmlFileName(session.dataFileName), "\"</FileName>");
  line("</DataInf>");
  line("<DescTbl>");
  for (int i = 0; i < n; ++i) {
    const DescriptiveRecord& r = records[std::size_t(i)];
    line("<Item>");
    numberElement("<ID>", "%5.0f", r[0], "</ID>");
    textElement("<Name>", escapedName(session, slotVariable(r[0])), "</Name>");
    writeDescriptiveItemXml(records, i);
    line("</Item>");
  }
  line("</DescTbl>");
  line("</RESULT>");
}

// Writes the inside of one Item; the enclosing element, ID and Name come from the caller. An index
// out of range writes nothing.
void writeDescriptiveItemXml(std::span<const DescriptiveRecord> records, int index) {
  if (index < 0 || std::size_t(index) >= records.size()) return;
  const DescriptiveRecord& r = records[std::size_t(index)];
  static const char* const kTags[][2] = {
      {"<Mean>", "</Mean>"},         {"<Sum>", "</Sum>"},
      {"<SSQRE>", "</SSQRE>"},       {"<STD>", "</STD>"},
      {"<Median>", "</Median>"},     {"<OneQRT>", "</OneQRT>"},
      {"<ThirdQRT>", "</ThirdQRT>"}, {"<Min>", "</Min>"},
      {"<Max>", "</Max>"},           {"<Range>", "</Range>"},
      {"<Skewness>", "</Skewness>"}, {"<Kurtosis>", "</Kurtosis>"},
  };
  numberElement("<Cases>", "%5.0f", r[1], "</Cases>");
  // Tag pair k belongs to slot k + 2, because slots 0 and 1 hold the variable number and the case
  // count. The bound 12 must match the rows of kTags: the last one, Kurtosis, reads slot 13.
  for (std::size_t k = 0; k < 12; ++k) {
    if (isDefinedSlot(r, k + 2))
      numberElement(kTags[k][0], "%15.3f", r[k + 2], kTags[k][1]);
    else
      textElement(kTags[k][0], "NA", kTags[k][1]);
  }
}

// Percentages are based on total as passed in, while TCount is the sum of the counts written. With
// counts 3 and 1 and a total of 4 the cumulative column reads 75.00 and 100.00. labels may be
// null.
void writeFrequencyXml(const LabelRecord* labels, std::span<const double> values, int total,
                       int categories, std::span<const int32_t> counts, double missingCode,
                       double upperBound, double lowerBound, double missingKind) {
  const MissingTest declaredMissing(missingCode, upperBound, lowerBound, missingKind);
  // Clamping first keeps the later calls of first(categories) within the bounds of values.
  categories = std::clamp(categories, 0, int(std::min(values.size(), counts.size())));
  long running = 0;
  double cumulative = 0.0;
  int outOfRange = 0;
  for (int k = 0; k < categories; ++k) {
    const double value = values[std::size_t(k)];
    const int32_t count = counts[std::size_t(k)];
    line("<CAT>");
    // the percentages of no case at all are 0/0
    const double percent = total > 0 ? count * 100.0 / total : kNotDefined;
    cumulative += percent;
    running += count;
    std::string name = "       ";
    if (labels)
      formatValueLabel(labels, name, values.first(std::size_t(categories)), std::size_t(k));
    std::string valueText;
    std::string mark = "  ";
    // The marker is tested before the declared missing codes, so it shows as MISSING even if those
    // cover it too. Neither kind of missing value is tested against the range.
    if (value == kMissingMarker) {
      appendFormat(valueText, "%7s", "MISSING");
    } else if (declaredMissing(value)) {
      appendFormat(valueText, "%7s", "VARMISS");
    } else {
      valueText = categoryValueText(values.first(std::size_t(categories)), std::size_t(k));
      mark = rangeMark(value, upperBound, lowerBound, missingKind);
      // One marked category is enough to set IsOOR for the whole table.
      if (mark != "  ") outOfRange = 1;
    }
    textElement("<CatName>", escapeXml(name), "</CatName>");
    textElement("<CatVAL>", valueText, "</CatVAL>");
    textElement("<OutOfRange>", escapeXml(mark), "</OutOfRange>");
    intElement("<Count>", "%ld", count, "</Count>");
    numberElement("<CellPercnt>", "%7.2f", percent, "</CellPercnt>");
    numberElement("<CumPercnt>", "%7.2f", cumulative, "</CumPercnt>");
    line("</CAT>");
  }
  intElement("<TCount>", "%5ld", running, "</TCount>");
  numberElement("<TPercnt>", "%7.2f", cumulative, "</TPercnt>");
  intElement("<IsOOR>", "%ld", outOfRange, "</IsOOR>");
}

void writeTTestStatXml(int degreesOfFreedom, int cases, double mean, double secondValue,
                       double t, double spread, double p) {
  // The format argument selects the overload below, which also takes fractional degrees of
  // freedom; %.0f prints whole ones without decimals.
  writeTTestStatXml(double(degreesOfFreedom), "%.0f", cases, mean, secondValue, t, spread, p);
}

void writeTTestStatXml(double degreesOfFreedom, const char* dfFormat, int cases, double mean,
                       double secondValue, std::optional<double> t,
                       std::optional<double> spread, std::optional<double> p) {
  auto figure = [](const char* open, std::optional<double> v, const char* close) {
    if (v)
      numberElement(open, "%15.3f", *v, close);
    else
      textElement(open, "NA", close);
  };
  line("<TTESTSTAT>");
  intElement("<Cases>", "%5ld", cases, "</Cases>");
  numberElement("<Mean>", "%15.3f", mean, "</Mean>");
  numberElement("<DMean>", "%15.3f", secondValue, "</DMean>");
  figure("<tStat>", t, "</tStat>");
  figure("<STD>", spread, "</STD>");
  // The degrees of freedom depend on t: without a t value they are written as NA even though a
  // number was passed.
  if (t)
    numberElement("<DF>", dfFormat, degreesOfFreedom, "</DF>");
  else
    textElement("<DF>", "NA", "</DF>");
  figure("<pValue>", p, "</pValue>");
  line("</TTESTSTAT>");
}

// Distinguishes three cases: a value that was not given leaves the element empty, one that is not
// finite becomes NA, and a finite one is printed. sumOfSquares is a plain double, so its element
// is never empty.
void writeAnovaLineXml(std::string_view sourceName, int degreesOfFreedom, double sumOfSquares,
                       std::optional<double> meanSquare, std::optional<double> F,
                       std::optional<double> p) {
  auto optional = [](const char* open, std::optional<double> v, const char* close) {
    if (v && !std::isfinite(*v))
      textElement(open, "NA", close);  // not defined
    else if (v)
      numberElement(open, "%15.3f", *v, close);
    else if (xmlFile)
      std::fprintf(xmlFile, "%s%s\n", open, close);
  };
  line("<line>");
  textElement("<sName>", escapeXml(sourceName), "</sName>");
  optional("<SS>", sumOfSquares, "</SS>");
  intElement("<DF>", "%ld", degreesOfFreedom, "</DF>");
  optional("<MeanSqr>", meanSquare, "</MeanSqr>");
  optional("<fValue>", F, "</fValue>");
  optional("<pValue>", p, "</pValue>");
  line("</line>");
}

// Writes a heading line of names and then one line per variable. Positions above the diagonal get
// a blank cell, so each line has n + 1 cells: for n = 3 the second line holds a name, two values
// and one blank.
void writeMatrixXml(std::span<const int32_t> variables, int n, std::span<const double> matrix,
                    int numberStyle, const AnalysisSession& session) {
  if (!xmlFile) return;
  n = usableCount(n, variables.size(), matrix.size());
  std::fprintf(xmlFile, "%s\n", "<line>");
  cell(" ");
  for (int k = 0; k < n; ++k) cell(escapedName(session, variables[std::size_t(k)]));
  std::fprintf(xmlFile, "%s\n", "</line>");
  for (int i = 0; i < n; ++i) {
    std::fprintf(xmlFile, "%s", "<line>");
    cell(escapedName(session, variables[std::size_t(i)]));
    for (int j = 0; j < n; ++j) {
      if (j > i) {
        cell(" ");
        continue;
      }
      const double v = matrix[packedAt(i, j)];
      // An exact comparison finds the marker; a NaN compares unequal to everything and so needs
      // its own test below.
      if (v == kMissingMarker) {
        cell("*");
        continue;
      }
      if (std::isnan(v)) {
        cell("NA");
        continue;
      }
      std::string text;
      appendFormat(text, matrixCellFormat(numberStyle, v), v);
      cell(text);
    }
    std::fprintf(xmlFile, "%s\n", "</line>");
  }
  std::fprintf(xmlFile, "%s\n", "<text/>");
}

// Lays out the packed case counts like writeMatrixXml, but ends without the closing text element.
// n is cut to what both arrays can supply.
void writeMatrixHeaderXml(const AnalysisSession& session, int n,
                          std::span<const int32_t> variables, std::span<const int32_t> counts) {
  if (!xmlFile) return;
  n = usableCount(n, variables.size(), counts.size());
  std::fprintf(xmlFile, "%s\n", "<line>");
  std::fprintf(xmlFile, "%s", "<cell>  </cell>");
  for (int k = 0; k < n; ++k) cell(escapedName(session, variables[std::size_t(k)]));
  std::fprintf(xmlFile, "%s\n", "</line>");
  for (int i = 0; i < n; ++i) {
    std::fprintf(xmlFile, "%s\n", "<line>");
    cell(escapedName(session, variables[std::size_t(i)]));
    for (int j = 0; j < n; ++j) {
      if (j > i)
        std::fprintf(xmlFile, "%s", "<cell>  </cell>");
      else
        std::fprintf(xmlFile, "%s%10d%s", "<cell>", counts[packedAt(i, j)], "</cell>");
    }
    std::fprintf(xmlFile, "%s\n", "</line>");
  }
}

// Leaves the RESULT element open: the caller writes the body and the closing tag.
void writeResultOpeningXml(const AnalysisSession& session, std::string_view analysis, int nVar) {
  if (!xmlFile) return;
  std::fprintf(xmlFile, "%s\n", "<RESULT RTYPE=\"GENSTAT\">");
  // A string_view need not end in a null character, so its length is passed as the precision.
  std::fprintf(xmlFile, "<Analysis>%.*s</Analysis>\n", int(analysis.size()), analysis.data());
  std::fprintf(xmlFile, "%s\n", "<DataInf>");
  std::fprintf(xmlFile, "<nVar>%d</nVar>\n", nVar);
  std::fprintf(xmlFile, "<FileName>\"%s\"</FileName>\n",
               escapeXmlFileName(session.dataFileName).c_str());
  std::fprintf(xmlFile, "%s\n", "</DataInf>");
}

}  // namespace tabulon
