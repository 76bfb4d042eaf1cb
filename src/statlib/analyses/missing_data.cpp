// Missing-data diagnosis (how the missing cells of a list of variables occur
// together) and the mean and regression imputations, which write filled
// columns into a working copy of the data file.
#include "missing_data.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <new>
#include <system_error>
#include <vector>

#include "columns.h"
#include "covariance.h"
#include "figures.h"
#include "moments.h"
#include "output.h"
#include "owned_files.h"
#include "printers.h"
#include "sweep.h"
#include "xml_writers.h"

namespace tabulon {

RandomState randomState;

namespace {

namespace fs = std::filesystem;

constexpr double kModulus = 2147483647.0;
constexpr int kMaxGroups = 15;

std::string xmlName(const AnalysisSession& session, int32_t variable) {
  return escapeXml(variableName(session, variable));
}

std::string nameOf(const AnalysisSession& session, int32_t variable) {
  return std::string(variableName(session, variable));
}

// The first count entries of the caller's list, the alphanumeric and
// out-of-range ones removed (logged with the role word).
std::vector<int32_t> numericList(AnalysisSession& session, int count, std::span<int32_t> vars,
                                 const char* roleWord) {
  if (count < 0) count = 0;
  std::vector<int32_t> list(vars.begin(), vars.begin() + std::min<std::size_t>(std::size_t(count), vars.size()));
  if (list.empty()) return list;
  list.resize(std::size_t(dropAlphanumericVariables(int(list.size()), list, roleWord, session)));
  return list;
}

}  // namespace

// ---------------------------------------------------------------------------
// Generator

namespace {

// x y mod M for whole x, y in [0, M), exact in doubles: x split at 2^16,
// every product below 2^48.
double multiplyModulo(double x, double y) {
  const double high = std::floor(x / 65536.0), low = x - high * 65536.0;
  const double t = std::fmod(std::fmod(high * y, kModulus) * 65536.0, kModulus);
  return std::fmod(t + low * y, kModulus);
}

// x^5 mod M: one to one on [0, M), as 5 does not divide M - 1, and far
// from linear, so that nearby seeds give unrelated words.
double fifthPower(double x) {
  const double square = multiplyModulo(x, x);
  return multiplyModulo(multiplyModulo(square, square), x);
}

}  // namespace

double randomUniform(int mode, double seed) {
  RandomState& r = randomState;
  if (mode > 0) {
    r = RandomState{};
    const double size = std::fabs(seed);
    const double remainder = std::fmod(size, kModulus);
    const double high = 2.0 * ((size - remainder) / kModulus) + (seed < 0 ? 1.0 : 0.0);
    const RandomState start{};
    double word = std::fmod(remainder + start.s[0], kModulus);
    for (int k = 0; k < 4; ++k) {
      if (k > 0) word = std::fmod(word + start.s[k] + (k == 1 ? high : 0.0), kModulus);
      word = fifthPower(word);
      r.s[k] = word;
    }
    for (int k = 0; k < kSeedingDraws; ++k) randomUniform(0, 0.0);
    return r.s[0] / kModulus;
  }
  if (mode < 0) return r.s[0];
  const int p = r.phase;
  // 46339 * (2^31 - 1) < 2^53: the product is exact.
  r.s[p] = std::fmod(46339.0 * r.s[p] + r.s[(p + 3) % 4], kModulus);
  r.phase = (p + 1) % 4;
  return r.s[p] / kModulus;
}

double meanOfRandomDraws(int count, int n, std::span<const double> values) {
  double sum = 0.0;
  for (int k = 0; k < count; ++k) {
    const double u = randomUniform(0, 0.0);
    const int index = std::min(int(u * n), n - 1);
    sum += values[std::size_t(index)];
  }
  return sum / count;
}

// ---------------------------------------------------------------------------
// Diagnosis

void countMissingPairs(int nVars, int nCases, std::span<const int32_t> indicators,
                       std::span<double> coMoments, std::span<double> means,
                       std::span<int32_t> pairCounts) {
  const std::size_t packed = std::size_t(nVars) * std::size_t(nVars + 1) / 2;
  std::fill_n(coMoments.begin(), packed, 0.0);
  std::fill_n(pairCounts.begin(), packed, 0);
  std::fill_n(means.begin(), std::size_t(nVars), 0.0);
  const auto x = [&](int i, int c) {
    return indicators[std::size_t(i) * std::size_t(nCases) + std::size_t(c)];
  };
  for (int c = 0; c < nCases; ++c) {
    for (int i = 0; i < nVars; ++i) {
      const double xi = x(i, c);
      const double d = xi - means[std::size_t(i)];
      means[std::size_t(i)] += d / (c + 1);
      for (int j = 0; j <= i; ++j) {
        const std::size_t k = std::size_t(packedIndex(i, j));
        coMoments[k] += (x(j, c) - means[std::size_t(j)]) * d;
        if (x(i, c) == 0 || x(j, c) == 0) ++pairCounts[k];
      }
    }
  }
  if (nCases > 1)
    for (std::size_t k = 0; k < packed; ++k) coMoments[k] /= nCases - 1;
}

int runMissingDiagnosis(AnalysisSession& session, int nVars, std::span<int32_t> vars) {
  if (session.selectionCount > 0) {
    writeMessage(0, "%s", " You cannot use selected data to perform Missing Data Analysis\n");
    return 2;
  }
  std::vector<int32_t> list = numericList(session, nVars, vars, "Selected");
  const int p = int(list.size());
  if (p < 1) return 2;
  const int N = session.header.numberOfCases;
  std::vector<int32_t> mask;
  const int n = buildExclusionMask(session, mask);
  if (n != N) {
    writeMessage(0, "%s\n", " read data error ");
    return 2;
  }
  std::string text;
  formatBanner(text);
  text += "MISSING DATA DIAGNOSIS\n\n";
  std::string summary;
  formatCaseSummary(summary, p, session.dataFileName, N, n, -1);
  text += summary;
  if (n < 2) {
    writeMessage(0, "%s\n", " At most one used case was found.");
    return 2;
  }
  std::vector<int32_t> indicators(std::size_t(p) * std::size_t(n));
  std::vector<double> column;
  for (int i = 0; i < p; ++i) {
    if (readMarkedColumn(session, column, list[std::size_t(i)], {}) != n) {
      printConsole("%s", " can't read data!\n");
      return 2;
    }
    for (int c = 0; c < n; ++c)
      indicators[std::size_t(i) * std::size_t(n) + std::size_t(c)] =
          column[std::size_t(c)] == kMissingMarker ? 0 : 1;
  }
  writeResultOpeningXml(session, "MisDiag", p);

  const std::size_t packed = std::size_t(p) * std::size_t(p + 1) / 2;
  std::vector<double> coMoments(packed), percentages(packed);
  std::vector<double> means(static_cast<std::size_t>(p)), deviations(static_cast<std::size_t>(p));
  std::vector<int32_t> counts(packed);
  countMissingPairs(p, n, indicators, coMoments, means, counts);

  text += "\nPairwise Frequencies of Missing Data\n";
  printCountTable(session, p, list, counts, text);
  writeXml("%s\n", "<PairFreqTbl>");
  writeMatrixHeaderXml(session, p, list, counts);
  writeXml("%s\n", "</PairFreqTbl>");

  const double share = 100.0 / n;
  for (std::size_t k = 0; k < packed; ++k) percentages[k] = counts[k] * share;
  text += "\n\n Pairwise Percentages of Missing Data\n";
  printPackedMatrix(percentages, text, p, list, 0, 0, session);
  writeXml("%s\n", "<PercentTbl>");
  writeMatrixXml(list, p, percentages, 0, session);
  writeXml("%s\n", "</PercentTbl>");

  covarianceToCorrelation(p, deviations, coMoments);
  // A variable missing in no case, or in every case, has no variance: its
  // correlations with the others are not defined (NA); its own is 1, as R's
  // cor(is.na(x)) gives it on the diagonal.
  for (int i = 0; i < p; ++i)
    for (int j = 0; j <= i; ++j)
      if (i == j)
        coMoments[std::size_t(packedIndex(i, j))] = 1.0;
      else if (!(deviations[std::size_t(i)] > 0) || !(deviations[std::size_t(j)] > 0))
        coMoments[std::size_t(packedIndex(i, j))] = std::numeric_limits<double>::quiet_NaN();
  text += "\n\nCorrelations of the Dichotomized Variables\n";
  printPackedMatrix(coMoments, text, p, list, 0, 0, session);
  writeXml("%s\n", "<CorrTbl>");
  writeMatrixXml(list, p, coMoments, 0, session);
  writeXml("%s\n", "</CorrTbl>");

  writeMessage(1, "%s", text.c_str());
  writeMessage(1, "%s", " Missing diagnosis done \n");
  writeXml("%s\n", "</RESULT>");
  return 0;
}

// ---------------------------------------------------------------------------
// File routines of the imputations

int splitPath(const std::string& path, std::string& directory, std::string& name) {
  if (path.empty()) return 0;
  std::error_code error;
  const fs::path full = fs::absolute(fs::path(path), error).lexically_normal();
  if (error || !full.has_filename()) return 0;
  const std::string file = full.filename().string();
  if (file == "." || file == "..") return 0;
  std::string folder = full.parent_path().string();
  if (folder.empty() || folder.back() != '/') folder += '/';
  directory = folder;
  name = file;
  return 1;
}

// ---------------------------------------------------------------------------
// The working copy

WorkingCopy workingCopy;

namespace {

// The byte offset of the first variable descriptor: after the header, the
// names, the label records and the section marker.
int64_t firstDescriptorOffset(const AnalysisSession& session) {
  const DataFileHeader& h = session.header;
  const int64_t records = h.numberOfLabelRecords > 0 ? h.numberOfLabelRecords : 0;
  return 176 + int64_t(h.numberOfVariables) * nameWidth +
         records * (session.versionSixLayout ? 204 : 588) + 8;
}

// The byte offset of the first value of a variable's column (from 1).
int64_t columnOffset(const AnalysisSession& session, int32_t variable) {
  int64_t offset = firstDescriptorOffset(session);
  const int64_t cases = session.header.numberOfCases;
  for (int32_t v = 1; v < variable; ++v)
    offset += 48 + int64_t(session.descriptors[std::size_t(v - 1)].bytesPerValue) * cases;
  return offset + 48;
}

// n bytes of f from offset; false when they cannot all be read.
bool readBytes(std::FILE* f, int64_t offset, int64_t n, std::vector<unsigned char>& bytes) {
  bytes.resize(std::size_t(n));
  return fseeko(f, offset, SEEK_SET) == 0 &&
         std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size();
}

// True when copy holds the data of the session's data file: the same size,
// the same bytes outside the columns (header, names, labels, marker,
// descriptors), and in every column the same bytes wherever the data file
// holds a value that it does not call missing. An imputation changes
// missing cells only, so every copy it wrote passes; a copy of other data
// of the same name does not.
bool holdsDataOf(const AnalysisSession& session, std::FILE* copy) {
  std::FILE* data = session.dataFile;
  if (!data || fseeko(copy, 0, SEEK_END) != 0 || ftello(copy) != session.dataFileSize) return false;
  std::vector<unsigned char> a, b;
  const auto same = [&](int64_t offset, int64_t n) {
    return readBytes(data, offset, n, a) && readBytes(copy, offset, n, b) && a == b;
  };
  int64_t offset = firstDescriptorOffset(session);
  if (!same(0, offset)) return false;
  const int64_t cases = session.header.numberOfCases;
  for (int32_t v = 1; v <= session.header.numberOfVariables; ++v) {
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    if (!same(offset, 48)) return false;
    offset += 48;
    const int64_t n = int64_t(d.bytesPerValue) * cases;
    if (d.alphanumeric == 0 && d.bytesPerValue == 8) {
      if (!readBytes(data, offset, n, a) || !readBytes(copy, offset, n, b)) return false;
      for (std::size_t k = 0; k < a.size(); k += 8) {
        double x;
        std::memcpy(&x, a.data() + k, 8);
        if (!std::isfinite(x) || isMissingValue(x, d)) continue;
        if (std::memcmp(a.data() + k, b.data() + k, 8) != 0) return false;
      }
    } else if (!same(offset, n)) {
      return false;
    }
    offset += n;
  }
  return offset >= session.dataFileSize || same(offset, session.dataFileSize - offset);
}

// Copies every byte of in (from its start) to out; false on a read or
// write error.
bool copyBytes(std::FILE* in, std::FILE* out) {
  if (fseeko(in, 0, SEEK_SET) != 0) return false;
  std::vector<char> block(1 << 16);
  for (;;) {
    const std::size_t got = std::fread(block.data(), 1, block.size(), in);
    if (got > 0 && std::fwrite(block.data(), 1, got, out) != got) return false;
    if (got < block.size()) return std::ferror(in) == 0;
  }
}

}  // namespace

int openWorkingCopy(AnalysisSession& session) {
  WorkingCopy& w = workingCopy;
  w = WorkingCopy{};
  std::string directory, name;
  std::error_code error;
  const fs::path temporary =
      tempDirectory.empty() ? fs::current_path(error) : fs::path(tempDirectory);
  fs::path here, there;
  if (!error && splitPath(session.dataFileName, directory, name)) {
    here = fs::weakly_canonical(fs::path(directory), error);
    if (!error) there = fs::weakly_canonical(fs::absolute(temporary, error), error);
  }
  if (error || name.empty()) {
    writeMessage(0, " The path of the data file %s cannot be formed.\n",
                 session.dataFileName.c_str());
    return 2;
  }
  w.path = (there / name).string();
  // A link (whatever it points to) or a folder under the copy's name is
  // never replaced; the data file itself is when the copy is updated in
  // place.
  if (const std::string reason = outputRefusal(w.path, OutputKind::WorkingCopy); !reason.empty()) {
    writeMessage(0, "%s\n", notWrittenLine(w.path, reason).c_str());
    return 2;
  }
  if (here == there) {
    w.inPlace = true;
    return 0;
  }
  std::FILE* copy = std::fopen(w.path.c_str(), "rb");
  if (!copy) {
    if (errno == ENOENT) return 0;  // no copy yet: the data file is read
    writeMessage(0, " The working copy %s cannot be read; nothing was changed.\n", w.path.c_str());
    return 2;
  }
  if (!holdsDataOf(session, copy)) {
    std::fclose(copy);
    writeMessage(0,
                 " The working copy %s does not hold the data of %s; nothing was changed."
                 " Move the copy away to start again from the data file.\n",
                 w.path.c_str(), session.dataFileName.c_str());
    return 2;
  }
  std::fclose(session.dataFile);
  session.dataFile = copy;
  w.earlier = true;
  return 0;
}

void keepFilledColumn(int32_t variable, std::vector<double> values) {
  for (FilledColumn& c : workingCopy.columns) {
    if (c.variable == variable) {
      c.values = std::move(values);
      return;
    }
  }
  workingCopy.columns.push_back({variable, std::move(values)});
}

int writeWorkingCopy(AnalysisSession& session) {
  const WorkingCopy& w = workingCopy;
  const DataFileHeader& h = session.header;
  const int64_t cases = h.numberOfCases;
  std::string temporary = temporaryNameBeside(w.path);
  const int descriptor = ::mkstemp(temporary.data());
  std::FILE* out = descriptor >= 0 ? ::fdopen(descriptor, "w+b") : nullptr;
  if (!out && descriptor >= 0) ::close(descriptor);
  bool good = out && session.dataFile && copyBytes(session.dataFile, out);
  for (const FilledColumn& c : w.columns) {
    if (!good) break;
    // Only numeric columns of doubles are written: a text column would be
    // overwritten with numbers.
    good = c.variable >= 1 && c.variable <= h.numberOfVariables &&
           session.descriptors[std::size_t(c.variable - 1)].alphanumeric == 0 &&
           session.descriptors[std::size_t(c.variable - 1)].bytesPerValue == 8 &&
           int64_t(c.values.size()) >= cases;
    const int64_t offset = good ? columnOffset(session, c.variable) : 0;
    // The file stores little-endian doubles, as this platform does.
    good = good && ftello(out) >= offset + 8 * cases && fseeko(out, offset, SEEK_SET) == 0 &&
           std::fwrite(c.values.data(), 8, std::size_t(cases), out) == std::size_t(cases) &&
           fseeko(out, 0, SEEK_END) == 0;
  }
  if (out && std::fclose(out) != 0) good = false;
  good = good && replaceWithTemporary(temporary, w.path);
  if (!good) {
    if (descriptor >= 0) std::remove(temporary.c_str());
    writeMessage(0, " The %s %s could not be written; nothing was changed.\n",
                 w.inPlace ? "data file" : "working copy", w.path.c_str());
    return 0;
  }
  return 1;
}

void writeWorkingCopyNotes() {
  const WorkingCopy& w = workingCopy;
  if (w.earlier)
    writeMessage(1, " Data are read from the working copy %s, which earlier imputations filled.\n",
                 w.path.c_str());
  if (!w.inPlace) writeMessage(1, " Filled data will be written to %s.\n", w.path.c_str());
}

// ---------------------------------------------------------------------------
// Mean imputation

namespace {

// Ends a mean imputation early with its XML element closed.
int endMeanImputation(int status) {
  writeXml("%s\n", "</MeanTbl>");
  writeXml("%s\n", "</RESULT>");
  return status;
}

}  // namespace

int runMissingMean(AnalysisSession& session, int nVars, std::span<int32_t> vars,
                   int32_t groupVar) {
  std::vector<int32_t> list = numericList(session, nVars, vars, "Selected");
  if (list.empty()) return 2;
  const int p = int(list.size());
  const bool grouped = groupVar > 0;
  if (grouped) {
    if (!checkVariable(session, groupVar)) return 2;
    if (session.descriptors[std::size_t(groupVar - 1)].alphanumeric == 1) {
      writeMessage(0, " %s is alphanumeric variable.\n", "Grouping");
      return 2;
    }
  }
  // Everything is read from the working copy when an earlier call left one.
  if (openWorkingCopy(session) != 0) return 2;
  const int cases = session.header.numberOfCases;
  std::vector<int32_t> mask;
  buildExclusionMask(session, mask);
  if (grouped) {
    const int32_t group[] = {groupVar};
    if (!markMissingCases(0, 1, mask, group, cases, session)) return -1;
  }
  std::vector<int> positions;
  for (int c = 0; c < int(mask.size()); ++c)
    if (mask[std::size_t(c)] == 0 && isCaseSelected(session, c)) positions.push_back(c);
  const int u = int(positions.size());
  if (u == 0) {
    writeMessage(0, "%s\n", " No used data found!");
    return 2;
  }
  std::vector<double> categories;
  std::vector<int> groupOf(std::size_t(u), 0);
  int K = 0;
  std::vector<double> values;
  if (grouped) {
    if (readMarkedColumn(session, values, groupVar, mask) != u) {
      printConsole("%s", " can't read data!\n");
      return 2;
    }
    categories.resize(std::size_t(u));
    K = collectCategories(values, u, categories, {});
    const std::string name = nameOf(session, groupVar);
    if (K > kMaxGroups) {
      writeMessage(0, "Grouping variable %-s has more than%3d categories.\n", name.c_str(),
                   kMaxGroups);
      return 2;
    }
    if (K < 2) {
      writeMessage(0, "Grouping variable %-s is a constant.\n", name.c_str());
      return 2;
    }
    categories.resize(std::size_t(K));
    // Codes are compared as numbers. The reader has made NaN codes missing and
    // the mask has left those cases out, so every code is among the
    // categories; one that is not would index past the group tables.
    for (int t = 0; t < u; ++t) {
      const auto at = std::find(categories.begin(), categories.end(), values[std::size_t(t)]);
      if (at == categories.end()) {
        printConsole("%s", " can't read data!\n");
        return 2;
      }
      groupOf[std::size_t(t)] = int(at - categories.begin());
    }
  }

  writeXml("%s\n", "<RESULT RTYPE=\"GENSTAT\">");
  writeXml("%s%s%s\n", "<Analysis>", "MisMean", "</Analysis>");
  writeXml("%s\n", "<DataInf>");
  writeXml("%s%d%s\n", "<nVar>", grouped ? p + 1 : p, "</nVar>");  // as the listing counts them
  writeXml("%s%s%s\n", "<gVar>", grouped ? xmlName(session, groupVar).c_str() : "", "</gVar>");
  writeXml("%s%s%s\n", "<FileName>", escapeXmlFileName(session.dataFileName).c_str(),
           "</FileName>");
  writeXml("%s\n", grouped ? "<Group> 1 </Group>" : "<Group> 0 </Group>");
  writeXml("%s\n", "</DataInf>");
  writeXml("%s\n", "<MeanTbl>");

  std::string text;
  formatBanner(text);
  appendFormat(text, "IMPUTE MISSING CELLS USING %s MEANS\n\n", grouped ? "GROUP" : "VARIABLE");
  appendFormat(text, "%d  Variables are selected from file   ", grouped ? p + 1 : p);
  text += session.dataFileName;
  text += "\n\n";
  appendFormat(text, " Number of cases in data file are ...........%7d\n", cases);
  appendFormat(text, " Number of cases used in this analysis are ..%7d\n", u);
  // the names' column as wide as the widest name (at least 9)
  int nameWidth = 9;
  for (int i = 0; i < p; ++i)
    nameWidth = std::max(nameWidth, int(nameOf(session, list[std::size_t(i)]).size()));
  const std::string widen(std::size_t(nameWidth - 9), ' ');
  if (grouped) {
    appendFormat(text, "GROUPING VARIABLE IS VARIABLE #%d (%9s)\n", groupVar,
                 nameOf(session, groupVar).c_str());
    text += "\n    VARIABLE ID         " + widen + "NAME    GROUP CODE          MEAN\n";
  } else {
    text += "    VARIABLE ID      " + widen + "NAME            MEAN\n";
  }

  bool emptyGroup = false;
  std::vector<double> column;
  std::vector<long double> groupSum(static_cast<std::size_t>(K));
  std::vector<double> groupMean(static_cast<std::size_t>(K));
  std::vector<int> groupCount(static_cast<std::size_t>(K));
  for (int i = 0; i < p; ++i) {
    const int32_t v = list[std::size_t(i)];
    const std::string name = nameOf(session, v);
    const std::string escaped = xmlName(session, v);
    // a. Means over the valid values of the used cases.
    if (readMarkedColumn(session, values, v, mask) != u) {
      printConsole("%s", " can't read data!\n");
      return endMeanImputation(2);
    }
    // Sums in extended precision: values near 1e308 do not overflow them,
    // and their means, which fit in a double, are imputed as R's mean gives
    // them.
    long double sum = 0.0;
    int valid = 0;
    std::fill(groupSum.begin(), groupSum.end(), 0.0L);
    std::fill(groupCount.begin(), groupCount.end(), 0);
    for (int t = 0; t < u; ++t) {
      const double x = values[std::size_t(t)];
      if (x == kMissingMarker) continue;
      sum += x;
      ++valid;
      if (grouped) {
        groupSum[std::size_t(groupOf[std::size_t(t)])] += x;
        ++groupCount[std::size_t(groupOf[std::size_t(t)])];
      }
    }
    const double mean = valid > 0 ? double(sum / valid) : kMissingMarker;
    for (int g = 0; g < K; ++g)
      groupMean[std::size_t(g)] =
          groupCount[std::size_t(g)] > 0
              ? double(groupSum[std::size_t(g)] / groupCount[std::size_t(g)])
              : kMissingMarker;

    // b, c. Listing rows and XML lines.
    if (!grouped || mean == kMissingMarker) {
      if (grouped) text += "\n";
      if (mean == kMissingMarker)
        appendFormat(text,
                     grouped ? "          %5d  %*s             NO VALID CASES\n"
                             : "          %5d  %*s  NO VALID CASES\n",
                     v, nameWidth, name.c_str());
      else
        appendFormat(text, "          %5d  %*s    %s\n", v, nameWidth, name.c_str(),
                     figureText("%11.4lf", 11, mean).c_str());
      writeXml("%s\n", "<line>");
      if (mean == kMissingMarker)
        writeXml("<ID>%d</ID><Name>%s</Name><Mean>%s</Mean>\n", v, escaped.c_str(),
                 "No Valid Cases");
      else
        writeXml("<ID>%d</ID><Name>%s</Name><Mean>%s</Mean>\n", v, escaped.c_str(),
                 figureText("%11.4f", 11, mean).c_str());
      writeXml("%s\n", "</line>");
    } else {
      text += "\n";
      for (int g = 0; g < K; ++g) {
        const bool empty = groupMean[std::size_t(g)] == kMissingMarker;
        if (empty) {
          groupMean[std::size_t(g)] = mean;
          emptyGroup = true;
        }
        if (g == 0)
          appendFormat(text, "          %5d     %*s ", v, nameWidth, name.c_str());
        else
          text += std::string(std::size_t(30 + nameWidth - 9), ' ');
        appendFormat(text, empty ? "%11.2lf  %s *\n" : "%11.2lf  %s\n",
                     categories[std::size_t(g)],
                     figureText("%12.4lf", 12, groupMean[std::size_t(g)]).c_str());
        writeXml("%s\n", "<line>");
        if (g == 0)
          writeXml("<ID>%d</ID><Name>%s</Name>", v, escaped.c_str());
        else
          writeXml("%s%s", "<ID>  </ID>", "<Name>  </Name>");
        writeXml("<gCode>%11.2lf</gCode>\n", categories[std::size_t(g)]);
        writeXml("<Mean>%s</Mean>\n", figureText("%11.2lf", 11, groupMean[std::size_t(g)]).c_str());
        writeXml("%s\n", "</line>");
      }
    }

    // d. The filled column, kept for the working copy: every used case's
    // missing cell gets its mean; the other cells stay as stored.
    if (readColumn(session, v, column) == 0) {
      printConsole("%s", " can't read data!\n");
      return endMeanImputation(2);
    }
    for (int t = 0; t < u; ++t) {
      if (values[std::size_t(t)] != kMissingMarker) continue;
      column[std::size_t(positions[std::size_t(t)])] =
          grouped ? groupMean[std::size_t(groupOf[std::size_t(t)])] : mean;
    }
    keepFilledColumn(v, column);
  }
  if (!writeWorkingCopy(session)) return endMeanImputation(2);
  writeWorkingCopyNotes();
  writeMessage(1, "%s", text.c_str());
  if (emptyGroup) writeMessage(1, "%s", "*  GROUP MEAN REPLACED BY VARIABLE MEAN (EMPTY GROUP)\n");
  endMeanImputation(0);
  writeMessage(1, "%s", "Mean Imputation Done !\n");
  return 0;
}

// ---------------------------------------------------------------------------
// Regression imputation

int imputeByRegression(std::span<const double> means, std::span<const int32_t> variables,
                       std::span<const int32_t> inModel, std::span<const int32_t> mask,
                       int nVariables, RegressionOutput& output, AnalysisSession& session,
                       std::string& text, std::span<const double> coefficients,
                       const RegressionOptions& options) {
  const std::size_t start = text.size();
  const int m = nVariables - 1;
  const int cases = session.header.numberOfCases;
  std::vector<double> predicted, y, x, pool;
  try {
    predicted.assign(std::size_t(cases), coefficients[0]);
    y.reserve(std::size_t(cases));
    x.reserve(std::size_t(cases));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory space!");
    return -1;
  }
  const char* sentence = "This residual is an average of %d random drawings with %.f as starting seed.";
  text += "\nIMPUTE BY REGRESSION ESTIMATES\n\nA random residual has been added to each imputed cell.\n";
  appendFormat(text, sentence, options.drawings, options.seed);
  text += "\n\n  CASE   IMPUTED VALUE   RESIDUAL\n";
  text += "  ----   -------------   --------\n";
  writeXml("%s\n", "<ImpuText>");
  writeXml(sentence, options.drawings, options.seed);
  writeXml("%s\n", "</ImpuText>");
  writeXml("%s\n", "<Impute>");

  for (int j = 1; j < m; ++j) {
    if (!inModel[std::size_t(j)]) continue;
    if (readMarkedColumn(session, x, variables[std::size_t(j)], {}) != cases) {
      printConsole("%s", " can't read data!\n");
      writeXml("%s\n", "</Impute>");
      return -2;
    }
    const double b = coefficients[std::size_t(j)], fill = means[std::size_t(j)];
    for (int t = 0; t < cases; ++t) {
      const double value = x[std::size_t(t)];
      predicted[std::size_t(t)] += b * (value == kMissingMarker ? fill : value);
    }
  }
  if (readMarkedColumn(session, y, variables[std::size_t(m)], {}) != cases) {
    printConsole("%s", " can't read data!\n");
    writeXml("%s\n", "</Impute>");
    return -2;
  }
  // Residuals are observed - fitted, R's resid, here as in the regressions.
  for (int t = 0; t < cases; ++t)
    if (mask[std::size_t(t)] == 0) pool.push_back(y[std::size_t(t)] - predicted[std::size_t(t)]);
  const int N = int(pool.size());
  // One stream from the seed for all imputed cells, in case order.
  randomUniform(1, options.seed);
  for (int t = 0; t < cases; ++t) {
    if (y[std::size_t(t)] != kMissingMarker || N < 1) continue;
    const double r = meanOfRandomDraws(options.drawings, N, pool);
    const double imputed = predicted[std::size_t(t)] + r;
    y[std::size_t(t)] = imputed;
    appendFormat(text, "%6d %15.3lf %10.3lf\n", t + 1, imputed, r);
    writeXml("%s\n", "<line>");
    writeXml("%s%6d%s\n", "<Case>", t + 1, "</Case>");
    writeXml("%s%15.3lf%s\n", "<ImpuVal>", imputed, "</ImpuVal>");
    writeXml("%s%10.3lf%s\n", "<Residual>", r, "</Residual>");
    writeXml("%s\n", "</line>");
  }
  writeXml("%s\n", "</Impute>");
  keepFilledColumn(variables[std::size_t(m)], y);
  output.predicted = predicted;
  output.residuals.resize(std::size_t(cases));
  for (int t = 0; t < cases; ++t)
    output.residuals[std::size_t(t)] = y[std::size_t(t)] - predicted[std::size_t(t)];
  output.count = cases;
  return int(text.size() - start);
}

int runMissingRegression(AnalysisSession& session, int nPredictors, int32_t dependent,
                         std::span<int32_t> predictors, int option, RegressionOutput& output,
                         double value) {
  // The checks of the regression entries, all before anything is copied.
  const int32_t nVars = session.header.numberOfVariables;
  if (dependent < 1 || dependent > nVars) {
    writeMessage(0, "%s\n", "Dependent variable index is invalid!");
    return 2;
  }
  if (nPredictors < 1 || nPredictors > nVars || std::size_t(nPredictors) > predictors.size()) {
    writeMessage(0, "%s\n", "The number of independent variable is invalid!");
    return 2;
  }
  std::vector<int32_t> chosen(predictors.begin(), predictors.begin() + nPredictors);
  const bool textDependent = session.descriptors[std::size_t(dependent - 1)].alphanumeric == 1;
  if (textDependent) writeMessage(0, " %s is alphanumeric variable.\n", "Dependent");
  const int kept = dropAlphanumericVariables(nPredictors, chosen, "Independent", session);
  if (textDependent || kept < nPredictors) return 2;
  if (session.header.fileKind != 2) {
    writeMessage(0, "%s\n", " Regression imputation needs a raw data file, not a matrix file.");
    return 2;
  }
  if (option < 1) {
    writeMessage(0, " The number of random drawings is %d; at least 1 is needed.\n", option);
    return 2;
  }
  // The draws depend on every digit of the seed: a seed with a fraction
  // (or beyond the whole numbers a double holds) is refused rather than cut.
  if (std::isnan(value)) {
    writeMessage(0, "%s\n", " The seed is not a number.");
    return 2;
  }
  if (!(std::fabs(value) <= 9007199254740992.0) || value != std::floor(value)) {
    writeMessage(0, " The seed %.15g is not a whole number of at most 2^53 in size.\n", value);
    return 2;
  }
  std::vector<int32_t> list(std::size_t(nPredictors) + 2, 0);
  for (int k = 0; k < nPredictors; ++k) list[std::size_t(k) + 1] = chosen[std::size_t(k)];
  list.back() = dependent;

  // Everything is read from the working copy when an earlier call left one.
  if (openWorkingCopy(session) != 0) return 2;

  writeXml("%s\n", "<RESULT RTYPE=\"GENSTAT\">");
  writeXml("%s%s%s\n", "<Analysis>", "MisRegress", "</Analysis>");
  writeXml("%s\n", "<DataInf>");
  writeXml("%s%d%s\n", "<nVar>", nPredictors + 1, "</nVar>");  // as the listing counts them
  if (!workingCopy.inPlace) {
    writeXml("%s\"%s\"%s\n", "<FileName>", escapeXmlFileName(session.dataFileName).c_str(),
             "</FileName>");
    writeXml("%s\"%s\"%s\n", "<TmpFile>", escapeXmlFileName(workingCopy.path).c_str(),
             "</TmpFile>");
  }
  writeXml("%s\n", "</DataInf>");
  std::string text;
  formatBanner(text);
  writeXml("%s\n", "<VAR>");
  writeXml("%s%s%s\n", "<VarName>", xmlName(session, dependent).c_str(), "</VarName>");
  RegressionOptions o;
  o.fToEnter = 0;
  o.fToRemove = 0;
  o.seed = value;
  o.imputation = 1;
  o.mode = 0;
  o.drawings = option;
  o.forward = 1;
  o.matrixInput = 0;
  int status = fitRegression(int(list.size()), text, list, o, session, output);
  writeXml("%s\n", "</VAR>");
  writeXml("%s\n", "</RESULT>");
  if (status == 0 && workingCopy.columns.empty()) {
    writeMessage(0, "%s\n", " The regression ended before its imputation; nothing was changed.");
    status = 2;
  }
  // Arrays of the host too short for the fitted values and residuals (or
  // none) end the call before the working copy is written: a failed call
  // leaves the data as they were, and a retry does not impute on top of its
  // own imputations.
  if (status == 0 && output.room >= 0 && output.count > output.room) {
    writeMessage(0,
                 " The result arrays hold %lld values, not the %d of the cases used; they were"
                 " not filled.\n",
                 static_cast<long long>(output.room), output.count);
    status = 2;
  }
  if (status == 0 && !writeWorkingCopy(session)) status = 2;
  if (status != 0) {
    // Nothing was written: the host's arrays are left as they were.
    output = RegressionOutput{};
    return status;
  }
  writeWorkingCopyNotes();
  writeMessage(1, "%s\n", text.c_str());
  return status;
}

}  // namespace tabulon
