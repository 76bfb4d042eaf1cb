#include "columns.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "output.h"

namespace tabulon {

static_assert(std::endian::native == std::endian::little,
              "columns are read as little-endian doubles");

int isMissingValue(double value, const VariableDescriptor& d) {
  if (value == kMissingMarker) return 1;
  // Compared as a double: a stored kind of any size or NaN selects no rule.
  const double kind = std::trunc(d.missingKind);
  if (kind == 1) return value == d.missingCode1;
  if (kind == 2) return value == d.missingCode1 || value == d.missingCode2;
  if (kind == 3)
    return value == d.missingCode1 || value == d.missingCode2 || value == d.missingCode3;
  if (kind == 4) return d.missingCode3 <= value && value <= d.missingCode2;
  if (kind == 5)
    return value == d.missingCode1 || (d.missingCode3 <= value && value <= d.missingCode2);
  return 0;
}

bool isCaseSelected(const AnalysisSession& session, int64_t caseIndex) {
  if (session.selectionCount == 0) return true;
  return caseIndex < session.selectionCount && session.selection != nullptr &&
         session.selection[caseIndex] != 0;
}

int readColumn(AnalysisSession& session, int32_t variable, std::vector<double>& buffer) {
  if (!checkVariable(session, variable) || !session.dataFile) return 0;
  const DataFileHeader& h = session.header;
  const int64_t cases = h.numberOfCases;
  const VariableDescriptor& own = session.descriptors[std::size_t(variable - 1)];
  if (own.bytesPerValue != 8) {
    writeMessage(0, " Variable %d holds values of %d bytes; 8 are read.\n", variable,
                 own.bytesPerValue);
    return 0;
  }
  const int64_t records = h.numberOfLabelRecords > 0 ? h.numberOfLabelRecords : 0;
  int64_t offset = 176 + int64_t(h.numberOfVariables) * nameWidth +
                   records * (session.versionSixLayout ? 204 : 588) + 8;
  for (int32_t v = 1; v < variable; ++v)
    offset += 48 + int64_t(session.descriptors[std::size_t(v - 1)].bytesPerValue) * cases;
  offset += 48;
  buffer.resize(std::size_t(cases));
  if (fseeko(session.dataFile, offset, SEEK_SET) != 0 ||
      std::fread(buffer.data(), 8, buffer.size(), session.dataFile) != buffer.size())
    return 0;
  // A NaN or an infinity is no observation: it becomes the marker here, so
  // every analysis, whatever reader it uses, sees it as missing. A text
  // column keeps its bytes as they are.
  if (own.alphanumeric != 1)
    for (double& value : buffer)
      if (!std::isfinite(value)) value = kMissingMarker;
  return 1;
}

namespace {

bool maskAdmits(std::span<const int32_t> mask, int64_t i) {
  return mask.empty() || (std::size_t(i) < mask.size() && mask[std::size_t(i)] == 0);
}

// Reads the column for one of the packing readers; false after its report.
bool readWhole(AnalysisSession& session, int32_t variable, std::vector<double>& column) {
  try {
    column.reserve(std::size_t(session.header.numberOfCases));
  } catch (const std::bad_alloc&) {
    printConsole("%s", " memory allocation error");
    return false;
  }
  if (readColumn(session, variable, column) == 0) {
    printConsole("%s", " can't read data!");
    return false;
  }
  return true;
}

}  // namespace

int readSelectedColumn(AnalysisSession& session, std::vector<double>& buffer, int32_t variable,
                       std::span<const int32_t> mask) {
  std::vector<double> column;
  buffer.clear();
  if (!readWhole(session, variable, column)) return 0;
  for (std::size_t i = 0; i < column.size(); ++i)
    if (isCaseSelected(session, int64_t(i)) && maskAdmits(mask, int64_t(i)))
      buffer.push_back(column[i]);
  return int(buffer.size());
}

int readValidValues(AnalysisSession& session, int32_t variable, std::vector<double>& buffer,
                    std::span<const int32_t> mask) {
  std::vector<double> column;
  buffer.clear();
  if (!readWhole(session, variable, column)) return -1;
  const VariableDescriptor& d = session.descriptors[std::size_t(variable - 1)];
  for (std::size_t i = 0; i < column.size(); ++i)
    if (isCaseSelected(session, int64_t(i)) && maskAdmits(mask, int64_t(i)) &&
        !isMissingValue(column[i], d))
      buffer.push_back(column[i]);
  return int(buffer.size());
}

int readMarkedColumn(AnalysisSession& session, std::vector<double>& buffer, int32_t variable,
                     std::span<const int32_t> mask) {
  std::vector<double> column;
  buffer.clear();
  if (!readWhole(session, variable, column)) return -1;
  const VariableDescriptor& d = session.descriptors[std::size_t(variable - 1)];
  for (std::size_t i = 0; i < column.size(); ++i) {
    if (!mask.empty() && !(isCaseSelected(session, int64_t(i)) && maskAdmits(mask, int64_t(i))))
      continue;
    buffer.push_back(isMissingValue(column[i], d) ? kMissingMarker : column[i]);
  }
  return int(buffer.size());
}

int buildExclusionMask(const AnalysisSession& session, std::vector<int32_t>& mask) {
  const int64_t cases = session.header.numberOfCases;
  if (session.selectionCount == 0) {
    mask.assign(std::size_t(cases), 0);
    return int(cases);
  }
  mask.assign(std::size_t(cases), 1);
  const int64_t covered = std::min<int64_t>(session.selectionCount, cases);
  for (int64_t i = 0; i < covered; ++i)
    if (isCaseSelected(session, i)) mask[std::size_t(i)] = 0;
  return int(covered);
}

int markMissingCases(int mode, int count, std::span<int32_t> mask,
                     std::span<const int32_t> variables, int64_t numberOfCases,
                     AnalysisSession& session) {
  if (count < 0 || std::size_t(count) > variables.size()) count = int(variables.size());
  const std::size_t n = std::min<std::size_t>(std::size_t(std::max<int64_t>(numberOfCases, 0)),
                                              mask.size());
  std::vector<double> column;
  try {
    column.reserve(std::size_t(session.header.numberOfCases));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " not enough memory!");
    return 0;
  }
  const bool listwise = mode < 0 && count >= 2;
  const int used = mode == 0 ? std::min(count, 1) : count;
  if (listwise)
    for (std::size_t i = 0; i < n; ++i)
      if (mask[i] != 0) mask[i] = count;
  for (int k = 0; k < used; ++k) {
    const int32_t v = variables[std::size_t(k)];
    if (readColumn(session, v, column) == 0) return 0;
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    for (std::size_t i = 0; i < n && i < column.size(); ++i) {
      if (!isMissingValue(column[i], d)) continue;
      if (listwise)
        ++mask[i];
      else
        mask[i] = 1;
    }
  }
  if (listwise)
    for (std::size_t i = 0; i < n; ++i) mask[i] = mask[i] >= count ? 1 : 0;
  return 1;
}

int dropAlphanumericVariables(int count, std::span<int32_t> variables, const char* roleWord,
                              AnalysisSession& session) {
  if (count < 0 || std::size_t(count) > variables.size()) count = int(variables.size());
  int kept = 0;
  int removed = 0;
  for (int k = 0; k < count; ++k) {
    const int32_t v = variables[std::size_t(k)];
    if (!checkVariable(session, v)) continue;  // reported there; not counted as text
    if (session.descriptors[std::size_t(v - 1)].alphanumeric == 1)
      ++removed;
    else
      variables[std::size_t(kept++)] = v;
  }
  if (removed == 0) return kept;
  if (kept == 0)
    writeMessage(0, " %s %s", roleWord, "variables are all alphanumeric.\n");
  else if (removed == 1)
    writeMessage(0, " one %s variable is alphanumeric.\n", roleWord);
  else
    writeMessage(0, " %d %s %s\n", removed, roleWord, "variables are alphanueric.");
  return kept;
}

namespace {
void appendFormatted(std::string& out, const char* format, int value) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, format, value);
  if (n > 0) out.append(text, std::size_t(n));
}
}  // namespace

int formatCaseSummary(std::string& buffer, int selectedVariables, const std::string& fileName,
                      int casesInFile, int casesUsed, int casesDeleted) {
  buffer.clear();
  appendFormatted(buffer, "%d  Variables are selected from file   ", selectedVariables);
  buffer += fileName;
  buffer += "\n\n";
  const struct {
    const char* format;
    int count;
  } lines[] = {
      {" Number of cases in data file are ...........%7d\n", casesInFile},
      {" Number of cases used in this analysis are ..%7d\n", casesUsed},
      {" Number of cases deleted are ................%7d\r\n", casesDeleted},
  };
  for (const auto& line : lines) {
    if (line.count < 0) return int(buffer.size());
    appendFormatted(buffer, line.format, line.count);
  }
  buffer += "\n\n";
  return int(buffer.size());
}

const LabelRecord* findLabelRecord(const LabelRecord* firstRecord, const char* name) {
  if (!name) return nullptr;
  for (const LabelRecord* r = firstRecord; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

void formatValueLabel(const LabelRecord* record, std::string& buffer, double value) {
  if (record) {
    const int pairs = std::min(std::max(record->labelCount, 0), kMaxLabelPairs);
    for (int k = 0; k < pairs; ++k) {
      if (std::strtod(record->pairs[k].valueText, nullptr) == value) {
        buffer = record->pairs[k].label;
        return;
      }
    }
  }
  char text[64];
  std::snprintf(text, sizeof text, "%8g", value);
  buffer = text;
}

}  // namespace tabulon
