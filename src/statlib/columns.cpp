/*
 * Reads columns of a data file and decides which of their cases an analysis sees. ColumnCursor
 * finds a column's position and reads stretches of it; walkColumn streams it in runs, and
 * readColumn and packColumn collect those runs, the latter filtering by selection, exclusion mask
 * and missing-value rules. In the masks 0 keeps a case and any other value excludes it. The
 * session's open file and descriptors are shared by all readers. The rest builds masks, sorts out
 * text variables and formats case counts and value labels.
 */
#include "columns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "figures.h"
#include "output.h"

namespace tabulon {

// The bytes of the file go straight into doubles without any swapping, so a big-endian build would
// read wrong numbers.
static_assert(std::endian::native == std::endian::little,
              "columns are read as little-endian doubles");

MissingTest::MissingTest(const VariableDescriptor& d)
    : MissingTest(d.missingCode1, d.missingCode2, d.missingCode3, d.missingKind) {}

MissingTest::MissingTest(double code1, double code2, double code3, double kind)
    : code1_(code1), code2_(code2), code3_(code3) {
  // Compared as a double: a stored kind of any size or NaN selects no rule.
  const double whole = std::trunc(kind);
  // The fraction is cut off, so 2.9 selects rule 2, while 0, 6 or NaN match nothing and leave
  // kind_ at its initial value.
  for (int k = 1; k <= 5; ++k)
    if (whole == k) kind_ = k;
}

// Builds the test anew for each value. Loops over a whole column do better to construct one
// MissingTest and reuse it, as the readers below do.
int isMissingValue(double value, const VariableDescriptor& d) { return MissingTest(d)(value); }

// Works out where the values of the variable start, by adding up all that lies before them. file_
// is cleared first and set last, so after a failed open every read returns false.
bool ColumnCursor::open(AnalysisSession& session, int32_t variable) {
  file_ = nullptr;
  if (!checkVariable(session, variable) || !session.dataFile) return false;
  const DataFileHeader& h = session.header;
  cases_ = h.numberOfCases;
  const VariableDescriptor& own = session.descriptors[std::size_t(variable - 1)];
  if (own.bytesPerValue != 8) {
    writeMessage(0, " Variable %d holds values of %d bytes; 8 are read.\n", variable,
                 own.bytesPerValue);
    return false;
  }
  const int64_t records = h.numberOfLabelRecords > 0 ? h.numberOfLabelRecords : 0;
  // Adds the names and the label records, whose size depends on the layout, to the fixed parts.
  // The counts are widened to 64 bits before multiplying, so large files do not overflow an int.
  int64_t offset = 176 + int64_t(h.numberOfVariables) * nameWidth +
                   records * (session.versionSixLayout ? 204 : 588) + 8;
  // Each earlier column takes 48 bytes plus its values, in its own width: 7 cases of 8 bytes make
  // 48 + 56 = 104. A column whose width cannot be read is therefore still skipped correctly.
  for (int32_t v = 1; v < variable; ++v)
    offset += 48 + int64_t(session.descriptors[std::size_t(v - 1)].bytesPerValue) * cases_;
  start_ = offset + 48;
  text_ = own.alphanumeric == 1;
  file_ = session.dataFile;
  return true;
}

// Fills the whole span with the cases from index first, counted from 0, or returns false; a
// stretch that passes the last case is refused and not shortened. After a failure the contents of
// the span must not be used.
bool ColumnCursor::read(int64_t first, std::span<double> values) {
  if (!file_ || first < 0 || first + int64_t(values.size()) > cases_) return false;
  // Seeking on every call makes the read independent of where another reader left the shared file.
  if (fseeko(file_, start_ + 8 * first, SEEK_SET) != 0 ||
      std::fread(values.data(), 8, values.size(), file_) != values.size())
    return false;
  // A NaN or an infinity is no observation: it becomes the marker here, so
  // every analysis, whatever reader it uses, sees it as missing. A text
  // column keeps its bytes as they are.
  if (!text_)
    for (double& value : values)
      value = std::fabs(value) <= std::numeric_limits<double>::max() ? value : kMissingMarker;
  return true;
}

namespace {

// Cases a reader takes from the file at a time.
constexpr std::size_t kRun = 4096;

// Streams the column of the open cursor a run at a time and hands every
// run (index of its first case from 0, values) to TAKE. False when the file
// ends early.
template <class Take>
bool walkColumn(ColumnCursor& cursor, int64_t cases, Take take) {
  std::array<double, kRun> run;
  for (int64_t first = 0; first < cases; first += int64_t(kRun)) {
    // The last run is shorter: 10000 cases come as 4096, 4096 and 1808.
    const std::size_t n = std::size_t(std::min<int64_t>(int64_t(kRun), cases - first));
    // Runs already handed over are not taken back, so the caller has to discard what it collected.
    if (!cursor.read(first, std::span<double>(run.data(), n))) return false;
    take(first, std::span<const double>(run.data(), n));
  }
  return true;
}

// The missing-value test of VARIABLE; only the marker for a number outside
// the file (whose column then cannot be read anyway).
MissingTest missingTestOf(const AnalysisSession& session, int32_t variable) {
  if (variable >= 1 && std::size_t(variable) <= session.descriptors.size())
    return MissingTest(session.descriptors[std::size_t(variable - 1)]);
  return MissingTest(VariableDescriptor{});
}

}  // namespace

// Delivers every case in file order, ignoring selection and missing codes, so index i of the
// buffer is case i + 1. Returns 1, or 0 on failure, when the buffer may hold the runs read before
// it.
int readColumn(AnalysisSession& session, int32_t variable, std::vector<double>& buffer) {
  buffer.clear();
  ColumnCursor cursor;
  if (!cursor.open(session, variable)) return 0;
  const int64_t cases = std::max<int64_t>(session.header.numberOfCases, 0);
  buffer.reserve(std::size_t(cases));
  const bool read = walkColumn(cursor, cases, [&](int64_t, std::span<const double> run) {
    buffer.insert(buffer.end(), run.begin(), run.end());
  });
  return read ? 1 : 0;
}

namespace {

// An empty mask admits every case, but a mask that is too short excludes the cases beyond its end.
bool maskAdmits(std::span<const int32_t> mask, int64_t i) {
  return mask.empty() || (std::size_t(i) < mask.size() && mask[std::size_t(i)] == 0);
}

// The column of VARIABLE packed into BUFFER by one pass over the file:
// STORE(case, value, buffer) appends what the reader keeps of each case.
// False after the reader's report when the buffer cannot be had or the
// column cannot be read (the buffer is then empty).
template <class Store>
bool packColumn(AnalysisSession& session, int32_t variable, std::vector<double>& buffer,
                Store store) {
  buffer.clear();
  const int64_t cases = std::max<int64_t>(session.header.numberOfCases, 0);
  try {
    // Room for every case is taken at once, since the readers store at most one value per case;
    // the appends below then never reallocate outside this try.
    buffer.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    printConsole("%s", " memory allocation error");
    return false;
  }
  ColumnCursor cursor;
  const bool read = cursor.open(session, variable) &&
                    walkColumn(cursor, cases, [&](int64_t first, std::span<const double> run) {
                      for (std::size_t k = 0; k < run.size(); ++k)
                        store(first + int64_t(k), run[k], buffer);
                    });
  if (read) return true;
  // Drops the runs stored before the failure, so that no reader returns part of a column.
  buffer.clear();
  writeMessage(0, "%s\n", " can't read data!");
  return false;
}

}  // namespace

// Keeps missing values among the results, as only selection and mask are applied. A return of 0
// can mean a failed read as well as no admitted case.
int readSelectedColumn(AnalysisSession& session, std::vector<double>& buffer, int32_t variable,
                       std::span<const int32_t> mask) {
  const bool read =
      packColumn(session, variable, buffer, [&](int64_t i, double value, std::vector<double>& out) {
        if (isCaseSelected(session, i) && maskAdmits(mask, i)) out.push_back(value);
      });
  return read ? int(buffer.size()) : 0;
}

// Returns -1 for a failed read, so 0 really means no valid value. Since missing values are
// dropped, the lists of two variables match by index only under a mask that covers both: in the
// paired test's file the first variable alone has five valid values, but only four cases are
// complete.
int readValidValues(AnalysisSession& session, int32_t variable, std::vector<double>& buffer,
                    std::span<const int32_t> mask) {
  const MissingTest missing = missingTestOf(session, variable);
  const bool read =
      packColumn(session, variable, buffer, [&](int64_t i, double value, std::vector<double>& out) {
        if (isCaseSelected(session, i) && maskAdmits(mask, i) && !missing(value))
          out.push_back(value);
      });
  return read ? int(buffer.size()) : -1;
}

// Missing values stay in place as the marker, whatever code they were stored with, so columns read
// under the same mask keep matching by index.
int readMarkedColumn(AnalysisSession& session, std::vector<double>& buffer, int32_t variable,
                     std::span<const int32_t> mask) {
  const MissingTest missing = missingTestOf(session, variable);
  const bool read =
      packColumn(session, variable, buffer, [&](int64_t i, double value, std::vector<double>& out) {
        // With an empty mask every case is returned and the selection is ignored too; a caller who
        // wants the selection applied must pass a mask.
        if (!mask.empty() && !(isCaseSelected(session, i) && maskAdmits(mask, i))) return;
        out.push_back(missing(value) ? kMissingMarker : value);
      });
  return read ? int(buffer.size()) : -1;
}

int buildExclusionMask(const AnalysisSession& session, std::vector<int32_t>& mask) {
  const int64_t cases = session.header.numberOfCases;
  // A selection count of 0 means that no selection was made, so all cases are kept.
  if (session.selectionCount == 0) {
    mask.assign(std::size_t(cases), 0);
    return int(cases);
  }
  // Starts from everything excluded, so cases beyond the end of the selection stay out. The return
  // value is the number of cases the selection covers, not the number it admits: seven flags with
  // the last one 0 give 7, though six cases are kept.
  mask.assign(std::size_t(cases), 1);
  const int64_t covered = std::min<int64_t>(session.selectionCount, cases);
  for (int64_t i = 0; i < covered; ++i)
    if (isCaseSelected(session, i)) mask[std::size_t(i)] = 0;
  return int(covered);
}

// Adds missing cases to an existing mask. Mode 0 looks at the first variable only, a positive mode
// excludes a case missing in any variable, and a negative mode with two or more variables excludes
// it only when it is missing in all of them. Returns 0 on failure, when the mask may be half done
// or hold counts and must not be used.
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
  // In this mode the mask serves as a counter of missing values. Cases already excluded start at
  // count, so they still reach the limit at the end, however few of their values are missing.
  if (listwise)
    for (std::size_t i = 0; i < n; ++i)
      if (mask[i] != 0) mask[i] = count;
  for (int k = 0; k < used; ++k) {
    const int32_t v = variables[std::size_t(k)];
    if (readColumn(session, v, column) == 0) return 0;
    const MissingTest missing(session.descriptors[std::size_t(v - 1)]);
    for (std::size_t i = 0; i < n && i < column.size(); ++i) {
      if (!missing(column[i])) continue;
      if (listwise)
        ++mask[i];
      else
        mask[i] = 1;
    }
  }
  // Turns the counts back into 0 and 1: with three variables, a case missing in two of them is
  // kept and one missing in all three is excluded.
  if (listwise)
    for (std::size_t i = 0; i < n; ++i) mask[i] = mask[i] >= count ? 1 : 0;
  return 1;
}

// Moves the numeric variables to the front of the list in their old order and returns how many
// there are; entries after that are leftovers. Variables 1, 2, 3 with 2 alphanumeric become 1, 3,
// 3 with a return of 2. Writing in place works because kept never passes k.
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
// The formatted text has to stay below 64 characters, because snprintf returns the full length and
// that many are appended. The formats used here fit even with the longest int.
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
      {" Number of cases deleted are ................%7d\n", casesDeleted},
  };
  for (const auto& line : lines) {
    // A negative count ends the summary at once, without the closing blank lines, so a caller can
    // go on with lines of its own, as the t-test listing does with its Compare line.
    if (line.count < 0) return int(buffer.size());
    appendFormatted(buffer, line.format, line.count);
  }
  buffer += "\n\n";
  return int(buffer.size());
}

const LabelRecord* findLabelRecord(const LabelRecord* firstRecord, const char* name) {
  if (!name) return nullptr;
  // With duplicate names the first record in the list wins.
  for (const LabelRecord* r = firstRecord; r; r = r->next)
    if (std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

const char* rangeMark(double value, double maximum, double minimum, double kind) {
  // Only the kind of this test is used, not its codes: for kinds 2 to 5 no mark is given. The
  // negated comparison also rejects equal limits and NaN. Every result is two characters wide,
  // which keeps printed columns aligned.
  if (MissingTest(0.0, maximum, minimum, kind).kind() > 1 || !(minimum < maximum)) return "  ";
  if (value < minimum) return " <";
  if (value > maximum) return " >";
  return "  ";
}

void formatValueLabel(const LabelRecord* record, std::string& buffer, double value) {
  formatValueLabel(record, buffer, std::span<const double>(&value, 1), 0);
}

void formatValueLabel(const LabelRecord* record, std::string& buffer,
                      std::span<const double> categories, std::size_t k) {
  const double value = categories[k];
  if (record) {
    // The stored count is limited to the size of the pairs array, and a negative one counts as no
    // labels.
    const int pairs = std::min(std::max(record->labelCount, 0), kMaxLabelPairs);
    for (int j = 0; j < pairs; ++j) {
      // Compares as numbers, so a stored text of 1.0 matches the value 1. The first matching pair
      // wins, and its label is copied without padding, unlike the value text below, which is
      // filled to eight places.
      if (std::strtod(record->pairs[j].valueText, nullptr) == value) {
        buffer = record->pairs[j].label;
        return;
      }
    }
  }
  // without a label, the value itself, in as many digits as hold it and
  // tell it from its neighbours
  char text[64];
  std::snprintf(text, sizeof text, "%8s", categoryNameText(categories, k).c_str());
  buffer = text;
}

}  // namespace tabulon
