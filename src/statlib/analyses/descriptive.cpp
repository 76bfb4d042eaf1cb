// Descriptive statistics of the listed variables: each variable summarised
// over its own valid cases (the selected cases that are not missing under
// its own rules), a three-table listing and a Descriptive XML result.
#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "analyses.h"
#include "columns.h"
#include "moments.h"
#include "output.h"
#include "printers.h"
#include "xml_writers.h"

namespace tabulon {

int runDescriptive(int nVars, std::span<int32_t> vars, AnalysisSession& session) {
  nVars = std::clamp(nVars, 0, int(vars.size()));
  std::vector<DescriptiveRecord> records;
  std::vector<double> buffer;
  try {
    records.resize(std::size_t(nVars));
    buffer.reserve(std::size_t(std::max(session.header.numberOfCases, 0)));
  } catch (const std::bad_alloc&) {
    return -1;
  }
  for (int k = 0; k < nVars; ++k) {
    DescriptiveRecord& r = records[std::size_t(k)];
    r[0] = vars[std::size_t(k)];
    const int count = readValidValues(session, vars[std::size_t(k)], buffer, {});
    // A column that cannot be read stops the run: its record would otherwise
    // be printed with nothing behind it.
    if (count < 0) return -1;
    if (describeVariable(buffer, count, r) != 0) return -1;
    if (count == 0)
      writeMessage(0, " Variable %s has no valid value; its figures are NA.\n",
                   std::string(variableName(session, vars[std::size_t(k)])).c_str());
  }
  printDescriptiveListing(session, nVars, records);
  writeDescriptiveXml(session, nVars, records);
  return 0;
}

int printDescriptiveListing(const AnalysisSession& session, int nVars,
                            std::span<const DescriptiveRecord> records) {
  nVars = std::clamp(nVars, 0, int(records.size()));
  std::string text;
  try {
    formatBanner(text);
    text += " DESCRIPTIVE STATISTICS \n";
    std::string summary;
    formatCaseSummary(summary, nVars, session.dataFileName, session.header.numberOfCases, -1,
                      -1);
    text += summary;

    // The NAME column is 10 wide, or one more than the longest name, so that
    // a long name never runs into the ID column.
    const auto nameOf = [&](int k) {
      const double slot = records[std::size_t(k)][0];
      return variableName(session, slot >= 1 && slot <= 2147483647.0 ? int32_t(slot) : 0);
    };
    int nameColumn = 10;
    for (int k = 0; k < nVars; ++k) nameColumn = std::max(nameColumn, int(nameOf(k).size()) + 1);
    const std::string wider(std::size_t(nameColumn - 10), ' ');
    text += "\n Variable" + wider + "                                                     SUM of \n";
    text += "    ID" + wider + "      NAME     CASES        MEAN            SUM         SQUARE \n";
    text += std::string(68 + wider.size(), '-') + " \n";
    for (int k = 0; k < nVars; ++k) {
      const DescriptiveRecord& r = records[std::size_t(k)];
      const std::string name(nameOf(k));
      appendFormat(text, "%6.0f%*s%10.0f", r[0], nameColumn, name.c_str(), r[1]);
      appendFigure(text, "%12.3f", 12, r[2], isDefinedSlot(r, 2));
      appendFigure(text, "%15.3f", 15, r[3], isDefinedSlot(r, 3));
      appendFigure(text, "%15.3f", 15, r[4], isDefinedSlot(r, 4));
      text += "\n";
    }

    text += "\n";
    text += "           Standard                   One        Three\n";
    text += "    ID    Deviation      Median    Quartile    Quartile     Minimum     Maximum\n";
    text += std::string(79, '-') + "\n";
    for (int k = 0; k < nVars; ++k) {
      const DescriptiveRecord& r = records[std::size_t(k)];
      appendFormat(text, "%6.0f", r[0]);
      appendFigure(text, "%13.3f", 13, r[5], isDefinedSlot(r, 5));
      for (std::size_t k = 6; k <= 10; ++k)
        appendFigure(text, "%12.3f", 12, r[k], isDefinedSlot(r, k));
      text += "\n";
    }

    text += "\n";
    text += "    ID       Range    SKEWNESS    KURTOSIS\n";
    text += std::string(42, '-') + "\n";
    for (int k = 0; k < nVars; ++k) {
      const DescriptiveRecord& r = records[std::size_t(k)];
      appendFormat(text, "%6.0f", r[0]);
      for (std::size_t k = 11; k <= 13; ++k)
        appendFigure(text, "%12.3f", 12, r[k], isDefinedSlot(r, k));
      text += "\n";
    }
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Not enough memory !\n");
    return 0;
  }
  writeMessage(1, "%s", text.c_str());
  return 0;
}

int formatDescriptiveSummary(const DescriptiveRecord& r, std::string& text) {
  const std::size_t start = text.size();
  // The case count is truncated to an int; a count beyond the int range
  // cannot come from a column and is held at its bounds.
  const int cases = std::isnan(r[1]) ? 0 : int(std::clamp(r[1], -2147483648.0, 2147483647.0));
  text += "\n";
  appendFormat(text, "        CASES:   %12d\n", cases);
  // One line: its left figure (slot left) and, when right is not 0, its
  // right one, each NA when not defined.
  const auto line = [&](const char* leftWord, std::size_t left, const char* rightWord,
                        std::size_t right) {
    text += leftWord;
    appendFigure(text, "%12.3f", 12, r[left], isDefinedSlot(r, left));
    if (right != 0) {
      text += rightWord;
      appendFigure(text, "%12.3f", 12, r[right], isDefinedSlot(r, right));
    }
    text += "\n";
  };
  line("         MEAN:   ", 2, "         MEDIAN:  ", 6);
  line("          SUM:   ", 3, " FIRST QUARTILE:  ", 7);
  line("   SUM OF SQR:   ", 4, " THIRD QUARTILE:  ", 8);
  line("   STND. DEV.:   ", 5, "       SKEWNESS:  ", 12);
  line("      MINIMUM:   ", 9, "       KURTOSIS:  ", 13);
  line("      MAXIMUM:   ", 10, "", 0);
  line("        RANGE:   ", 11, "", 0);
  return int(text.size() - start);
}

}  // namespace tabulon
