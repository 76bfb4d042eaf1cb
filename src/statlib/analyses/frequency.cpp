// Frequency tables of the listed variables: every distinct value of each
// variable's column over all cases of the file (missing values included),
// with its count, its percentage of the file's cases and the cumulative
// percentage, value labels where the file has them, and on request each
// variable's descriptive summary over its valid selected cases.
#include "analyses/frequency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analyses.h"
#include "columns.h"
#include "figures.h"
#include "moments.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

void xmlLine(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

// The log's note on a variable whose summary figures are not defined.
void noteNoValidValue(const std::string& name) {
  writeMessage(0, " Variable %s has no valid value; its figures are NA.\n", name.c_str());
}

// Ends the open Item and RESULT of a run that stops on a column it cannot
// read, so that the XML file stays well formed; the listing is not written.
int stopFrequencyRun(const char* message) {
  writeMessage(0, "%s\n", message);
  xmlLine("</Item>");
  xmlLine("</RESULT>");
  return -1;
}

}  // namespace

int printFrequencyTable(std::span<const int32_t> counts, const LabelRecord* labelRecord, int nCases,
                        int nCategories, std::span<const double> categories, std::string& text,
                        double code1, double code2, double code3, double kind) {
  const std::size_t start = text.size();
  const MissingTest declaredMissing(code1, code2, code3, kind);
  nCategories = std::clamp(nCategories, 0, int(std::min(counts.size(), categories.size())));
  // The labels' column as wide as the widest label (at least 9); a wider
  // one moves the columns after it, their headings and the total with them.
  std::string label;
  int labelWidth = 9;
  if (labelRecord)
    for (int i = 0; i < nCategories; ++i) {
      formatValueLabel(labelRecord, label, categories.first(std::size_t(nCategories)), std::size_t(i));
      labelWidth = std::max(labelWidth, int(label.size()));
    }
  const std::string widen(std::size_t(labelWidth - 9), ' ');
  text += "\n";
  text += widen + "       CATEGORY                     P  E  R  C  E  N  T\n";
  if (labelRecord)
    text += widen + "       NAME(  VALUE)    COUNT       CELL     CUMULATIVE\n";
  else
    text += "         VALUE          COUNT       CELL     CUMULATIVE\n";
  const std::string rule = std::string(55 + widen.size(), '_') + "\n";
  text += rule;

  double cumulative = 0.0;
  long total = 0;
  bool marked = false;
  for (int i = 0; i < nCategories; ++i) {
    const double value = categories[std::size_t(i)];
    const int32_t count = counts[std::size_t(i)];
    // the percentages of no case at all are 0/0
    const double cell = nCases > 0 ? count * 100.0 / nCases : kNotDefined;
    cumulative += cell;
    total += count;
    if (labelRecord) {
      formatValueLabel(labelRecord, label, categories.first(std::size_t(nCategories)),
                       std::size_t(i));
      appendFormat(text, "  %*s(", labelWidth, label.c_str());
    } else {
      text += "       ";
    }
    const char* mark = "  ";
    if (value == kMissingMarker) {
      appendFormat(text, "%7s", "MISSING");
    } else if (declaredMissing(value)) {
      // without a label the line names the code in front of the word
      if (!labelRecord) {
        text.resize(text.size() - 7);
        appendFormat(text, "%6g ", value);
      }
      appendFormat(text, "%7s", "VARMISS");
    } else {
      text += categoryValueText(categories.first(std::size_t(nCategories)), std::size_t(i));
      mark = rangeMark(value, code2, code3, kind);
    }
    if (labelRecord) text += ")";
    text += mark;
    if (mark[1] != ' ') marked = true;
    text += labelRecord ? "  " : "        ";
    appendFormat(text, "%5d      %s         %s\n", count, figureText("%5.2f", 5, cell).c_str(),
                 figureText("%6.2f", 6, cumulative).c_str());
  }
  text += rule;
  text += widen;
  appendFormat(text, "        TOTAL COUNTS    %5ld     TOTAL PERCENT  %s\n", total,
               figureText("%6.2f", 6, nCases > 0 ? cumulative : kNotDefined).c_str());
  if (marked) {
    text += "\n";
    text += "Values above the maximum are denoted by >\n";
    text += "Values below the minimum are denoted by <\n";
  }
  return int(text.size() - start);
}

int runFrequency(int nVars, std::span<int32_t> vars, int option, AnalysisSession& session) {
  nVars = std::clamp(nVars, 0, int(vars.size()));
  for (int k = 0; k < nVars; ++k)
    if (!checkVariable(session, vars[std::size_t(k)])) return 2;
  const int cases = std::max(session.header.numberOfCases, 0);

  DescriptiveRecord record;
  std::string text;
  std::vector<double> column, valid, categories;
  std::vector<int32_t> counts;
  try {
    text.reserve(20000);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", "do not have enough memeory");
    return -1;
  }
  try {
    column.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", "Do not have enough memory space");
    return -1;
  }
  try {
    if (option != 0) valid.reserve(std::size_t(cases));
    categories.resize(std::size_t(cases));
    counts.resize(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Do not have enough memory space");
    return -1;
  }

  text += "FREQUENCY TABLES\n\n";
  std::string summary;
  formatCaseSummary(summary, nVars, session.dataFileName, session.header.numberOfCases, -1, -1);
  text += summary;

  if (xmlFile) {
    xmlLine("<RESULT RTYPE=\"GENSTAT\">");
    std::fprintf(xmlFile, "%s%s%s\n", "<Analysis>", "Frequency", "</Analysis>");
    xmlLine("<DataInf>");
    std::fprintf(xmlFile, "%s%d%s\n", "<nVar>", nVars, "</nVar>");
    std::fprintf(xmlFile, "%s%s%s\n", "<FileName>\"",
                 escapeXmlFileName(session.dataFileName).c_str(), "\"</FileName>");
    std::fprintf(xmlFile, "%s%d%s\n", "<ISDESC>", option != 0 ? 1 : 0, "</ISDESC>");
    xmlLine("</DataInf>");
  }

  for (int k = 0; k < nVars; ++k) {
    const int32_t v = vars[std::size_t(k)];
    const std::string name(variableName(session, v));
    // the box as wide as the name (at least 8), a blank before a name that
    // fills its field
    std::string field;
    appendFormat(field, "%8s", name.c_str());
    if (field.size() == name.size()) field = " " + name;
    const std::string stars(field.size() + 6, '*');
    text += "\n\n " + stars + "\n *" + field + "    *\n " + stars + "\n";
    if (xmlFile) {
      xmlLine("<Item>");
      std::fprintf(xmlFile, "%s%d%s\n", "<ID>", v, "</ID>");
      std::fprintf(xmlFile, "%s%s%s\n", "<Name>", escapeXml(name).c_str(), "</Name>");
    }
    // A column that cannot be read stops the run: its table, or its summary,
    // would otherwise show the values of the variable before it.
    if (readColumn(session, v, column) == 0) return stopFrequencyRun(" can't read data!");

    if (option != 0) {
      const int n = readValidValues(session, v, valid, {});
      if (n < 0) return stopFrequencyRun(" Do not have enough memory space");
      record[0] = v;
      if (describeVariable(valid, n, record) != 0)
        return stopFrequencyRun(" Do not have enough memory space");
      if (n == 0) noteNoValidValue(name);
      formatDescriptiveSummary(record, text);
      writeDescriptiveItemXml(std::span<const DescriptiveRecord>(&record, 1), 0);
    }

    const int categoryCount = collectCategories(column, cases, categories, counts);
    const LabelRecord* labels = findLabelRecord(session.header.labels, name.c_str());
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    printFrequencyTable(counts, labels, cases, categoryCount, categories, text, d.missingCode1,
                        d.missingCode2, d.missingCode3, d.missingKind);
    writeFrequencyXml(labels, categories, cases, categoryCount, counts, d.missingCode1,
                      d.missingCode2, d.missingCode3, d.missingKind);
    xmlLine("</Item>");
  }

  xmlLine("</RESULT>");
  writeMessage(1, "%s", text.c_str());
  writeMessage(0, "%s\n", "FREQUENCY TABLES DONE !");
  return 0;
}

}  // namespace tabulon
