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

    text += "\n Variable                                                     SUM of \n";
    text += "    ID      NAME     CASES        MEAN            SUM         SQUARE \n";
    text += std::string(68, '-') + " \n";
    for (int k = 0; k < nVars; ++k) {
      const DescriptiveRecord& r = records[std::size_t(k)];
      const int32_t v = r[0] >= 1 && r[0] <= 2147483647.0 ? int32_t(r[0]) : 0;
      const std::string name(variableName(session, v));
      appendFormat(text, "%6.0f%10s%10.0f%12.3f%15.3f%15.3f\n", r[0], name.c_str(), r[1], r[2],
                   r[3], r[4]);
    }

    text += "\n";
    text += "           Standard                   One        Three\n";
    text += "    ID    Deviation      Median    Quartile    Quartile     Minimum     Maximum\n";
    text += std::string(79, '-') + "\n";
    for (int k = 0; k < nVars; ++k) {
      const DescriptiveRecord& r = records[std::size_t(k)];
      appendFormat(text, "%6.0f%13.3f%12.3f%12.3f%12.3f%12.3f%12.3f\n", r[0], r[5], r[6], r[7],
                   r[8], r[9], r[10]);
    }

    text += "\n";
    text += "    ID       Range    SKEWNESS    KURTOSIS\n";
    text += std::string(42, '-') + "\n";
    for (int k = 0; k < nVars; ++k) {
      const DescriptiveRecord& r = records[std::size_t(k)];
      appendFormat(text, "%6.0f%12.3f%12.3f%12.3f\n", r[0], r[11], r[12], r[13]);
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
  appendFormat(text, "         MEAN:   %12.3f         MEDIAN:  %12.3f\n", r[2], r[6]);
  appendFormat(text, "          SUM:   %12.3f FIRST QUARTILE:  %12.3f\n", r[3], r[7]);
  appendFormat(text, "   SUM OF SQR:   %12.3f THIRD QUARTILE:  %12.3f\n", r[4], r[8]);
  appendFormat(text, "   STND. DEV.:   %12.3f       SKEWNESS:  %12.3f\n", r[5], r[12]);
  appendFormat(text, "      MINIMUM:   %12.3f       KURTOSIS:  %12.3f\n", r[9], r[13]);
  appendFormat(text, "      MAXIMUM:   %12.3f\n", r[10]);
  appendFormat(text, "        RANGE:   %12.3f\n", r[11]);
  return int(text.size() - start);
}

}  // namespace tabulon
