#include "session.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "output.h"

namespace tabulon {

std::string outputPath;
int32_t nameWidth = 8;
std::string tempDirectory;

namespace {

constexpr int64_t kHeaderBytes = 176;
constexpr int64_t kDescriptorBytes = 48;
constexpr int32_t kLargestValueWidth = 256;
constexpr char kSectionMarker[] = "$$&&$$&&";

int32_t int32At(const unsigned char* p) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | p[k];
  return static_cast<int32_t>(v);
}
int16_t int16At(const unsigned char* p) {
  return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
}
double doubleAt(const unsigned char* p) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | p[k];
  double d;
  std::memcpy(&d, &v, sizeof d);
  return d;
}

// Copies a field of the file into a zero-terminated text of at most
// size - 1 characters, whether or not the field holds its own terminator.
void copyText(char* to, std::size_t size, const unsigned char* from, std::size_t width) {
  std::size_t n = 0;
  while (n < width && n + 1 < size && from[n] != 0) {
    to[n] = static_cast<char>(from[n]);
    ++n;
  }
  to[n] = '\0';
}

bool seekTo(std::FILE* f, int64_t offset) { return fseeko(f, offset, SEEK_SET) == 0; }

int64_t labelRecordBytes(const AnalysisSession& s) { return s.versionSixLayout ? 204 : 588; }

int64_t namesOffsetEnd(const AnalysisSession& s) {
  return kHeaderBytes + int64_t(s.header.numberOfVariables) * nameWidth;
}

int64_t markerOffset(const AnalysisSession& s) {
  const int64_t records = s.header.numberOfLabelRecords > 0 ? s.header.numberOfLabelRecords : 0;
  return namesOffsetEnd(s) + records * labelRecordBytes(s);
}

// A name the system could open at all: within the path length limit, and no
// folder or file name in it longer than the name length limit.
bool isOpenableName(std::string_view name) {
  if (name.size() >= PATH_MAX) return false;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (end - start > NAME_MAX) return false;
    start = end + 1;
  }
  return true;
}

// The length of the stem of the output names within the data file's name:
// the folder and the last component up to its last "."; 0 when that
// component is empty or begins with its only ".".
std::size_t outputStemLength(std::string_view name) {
  const std::size_t separator = name.find_last_of("/\\");
  const std::size_t start = separator == std::string_view::npos ? 0 : separator + 1;
  const std::size_t dot = name.rfind('.');
  const std::size_t end = dot != std::string_view::npos && dot >= start ? dot : name.size();
  return end > start ? end : 0;
}

bool resolvesTo(const std::string& output, const std::string& input) {
  std::error_code ec;
  return std::filesystem::exists(output, ec) && std::filesystem::equivalent(output, input, ec);
}

// Opens the listing, log and XML files of the call (openOutputStreams: each
// takes its name when the call closes it) and writes the XML prolog. 0 when
// all three are open; 1 (after "can't initialize output
// files." on a line of its own) otherwise; -1 when the names cannot be formed.
int openOutputFiles(const char* dataFileName, const char* tag, AnalysisSession& session) {
  consoleEcho = 1;
  outputEnabled = 1;
  resetSession(session);
  outputPath.clear();
  // The stem is the data file's name without the extension of its last path
  // component (from that component's last "." on); a component without a
  // "." is its own stem. A name whose last component has no stem is refused.
  const std::size_t stemLength = dataFileName ? outputStemLength(dataFileName) : 0;
  if (!tag || stemLength == 0 || !isOpenableName(dataFileName)) {
    writeMessage(0, "%s\n", "Open file Failed.");
    return -1;
  }
  session.dataFileName = dataFileName;
  outputPath.assign(session.dataFileName, 0, stemLength);
  outputPath += '_';
  outputPath += tag;
  outputPath += ".out";
  const std::string names[3] = {outputPath, logFileName(), xmlFileName()};
  bool usable = true;
  for (const std::string& n : names) usable = usable && !resolvesTo(n, session.dataFileName);
  if (!usable || !openOutputStreams(names[0], names[1], names[2])) {
    printConsole("%s", "can't initialize output files.\n");
    return 1;
  }
  writeXmlProlog();
  return 0;
}

}  // namespace

std::string logFileName() {
  std::string name = outputPath;
  replaceExtension(name, "log");
  return name;
}

std::string xmlFileName() {
  std::string name = outputPath;
  replaceExtension(name, "xml");
  return name;
}

void resetSession(AnalysisSession& session) {
  if (session.dataFile) std::fclose(session.dataFile);
  session = AnalysisSession{};
}

int refuseSession(const char* dataFileName, const char* tag, std::string_view cause,
                  AnalysisSession& session) {
  if (dataFileName && tag && openOutputFiles(dataFileName, tag, session) == 0)
    writeMessage(0, "%.*s\n", int(cause.size()), cause.data());
  else
    printConsole("%.*s\n", int(cause.size()), cause.data());
  return 2;
}

int openSession(const char* dataFileName, const char* tag, AnalysisSession& session) {
  const int opened = openOutputFiles(dataFileName, tag, session);
  if (opened != 0) return opened;

  session.dataFile = std::fopen(session.dataFileName.c_str(), "rb");
  if (session.dataFile && fseeko(session.dataFile, 0, SEEK_END) == 0)
    session.dataFileSize = ftello(session.dataFile);
  // An empty file holds no data file: it is refused as one that cannot be
  // opened.
  if (!session.dataFile || session.dataFileSize <= 0) {
    writeMessage(0, "%s\n", "Open file Failed.");
    return -1;
  }
  writeMessage(0, " Open success, %s\n", session.dataFileName.c_str());

  if (readDataHeader(session) == 0) {
    writeMessage(0, "%s\n", " Error reading KDF file header");
    return -1;
  }

  char marker[8];
  if (!seekTo(session.dataFile, markerOffset(session)) ||
      std::fread(marker, 1, 8, session.dataFile) != 8 ||
      std::memcmp(marker, kSectionMarker, 8) != 0) {
    printConsole("%s", "\nfile format error");
    return -1;
  }

  if (readVariableDescriptors(session) != 0) {
    writeMessage(0, " Error reading file header!\n");
    writeMessage(0, " file maybe corrupted !\n");
    return -1;
  }
  printVariableNames(session);
  return 0;
}

int readDataHeader(AnalysisSession& session) {
  DataFileHeader& h = session.header;
  std::FILE* f = session.dataFile;
  if (!seekTo(f, 0) || std::fread(h.bytes.data(), 1, h.bytes.size(), f) != h.bytes.size()) {
    writeMessage(0, "%s\n", std::feof(f) ? "Premature end of file." : "File read error.");
    return 0;
  }
  const unsigned char* b = h.bytes.data();
  h.fileKind = int32At(b + 116);
  h.numberOfVariables = int32At(b + 120);
  h.numberOfCases = int32At(b + 124);
  h.numberOfLabelRecords = int32At(b + 144);

  // The matrix file that the library writes carries "DUVI603" and the
  // version-6 layout, so it reads back as written.
  const char* tag = reinterpret_cast<const char*>(b + 90);
  if (std::memcmp(tag, "KOVW60", 6) == 0 || std::memcmp(tag, "DUVI60", 6) == 0) {
    nameWidth = 9;
    session.versionSixLayout = 1;
  } else if (std::memcmp(tag, "KOVW70", 6) == 0) {
    nameWidth = 33;
    session.versionSixLayout = 0;
  }

  if (h.numberOfVariables < 0 || h.numberOfCases < 0) {
    writeMessage(0, "%s\n", " The header's counts are not valid.");
    return 0;
  }
  if (namesOffsetEnd(session) > session.dataFileSize) {
    printConsole("%s", " Premature end of file.\n");
    return 0;
  }
  try {
    h.names.assign(std::size_t(h.numberOfVariables) * std::size_t(nameWidth), '\0');
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Error reading File ! ");
    return 0;
  }
  if (std::fread(h.names.data(), 1, h.names.size(), f) != h.names.size()) {
    printConsole("%s", std::feof(f) ? " Premature end of file.\n" : " File read error.\n");
    h.names.clear();
    return 0;
  }
  // Every name must end within its field.
  for (int32_t v = 0; v < h.numberOfVariables; ++v) {
    const char* field = h.names.data() + std::size_t(v) * std::size_t(nameWidth);
    if (std::memchr(field, 0, std::size_t(nameWidth)) == nullptr) {
      printConsole(" The name of variable %d is not terminated.\n", v + 1);
      h.names.clear();
      return 0;
    }
  }
  try {
    session.descriptors.assign(std::size_t(h.numberOfVariables), VariableDescriptor{});
  } catch (const std::bad_alloc&) {
    printConsole("%s", " Not enough memory! ");
    return 0;
  }
  if (session.versionSixLayout)
    readLabelRecordsV6(session);
  else
    readLabelRecords(session);
  return 1;
}

namespace {

struct LabelLayout {
  std::size_t recordBytes, textWidth, pairStart, pairBytes, carriedAt, countAt;
};
constexpr LabelLayout kLayout7{588, 33, 33, 36, 576, 580};
constexpr LabelLayout kLayout6{204, 9, 9, 12, 192, 196};

int readLabelRecordsOf(AnalysisSession& session, const LabelLayout& layout) {
  DataFileHeader& h = session.header;
  h.labels = nullptr;
  h.labelRecords.clear();
  const int32_t count = h.numberOfLabelRecords;
  if (count <= 0) return 1;
  if (markerOffset(session) > session.dataFileSize) return 0;
  std::vector<LabelRecord> records;
  std::vector<unsigned char> raw(layout.recordBytes);
  try {
    records.resize(std::size_t(count));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!seekTo(session.dataFile, namesOffsetEnd(session))) return 0;
  for (LabelRecord& r : records) {
    if (std::fread(raw.data(), 1, raw.size(), session.dataFile) != raw.size()) return 0;
    copyText(r.name, sizeof r.name, raw.data(), layout.textWidth);
    for (int k = 0; k < kMaxLabelPairs; ++k) {
      const unsigned char* pair = raw.data() + layout.pairStart + std::size_t(k) * layout.pairBytes;
      copyText(r.pairs[k].label, sizeof r.pairs[k].label, pair, layout.textWidth);
      copyText(r.pairs[k].valueText, sizeof r.pairs[k].valueText, pair + layout.textWidth, 3);
    }
    r.carried = int32At(raw.data() + layout.carriedAt);
    r.labelCount = int32At(raw.data() + layout.countAt);
    if (r.labelCount < 0 || r.labelCount > kMaxLabelPairs) return 0;
  }
  h.labelRecords = std::move(records);
  for (std::size_t k = 0; k + 1 < h.labelRecords.size(); ++k)
    h.labelRecords[k].next = &h.labelRecords[k + 1];
  h.labels = &h.labelRecords.front();
  return 1;
}

}  // namespace

int readLabelRecords(AnalysisSession& session) { return readLabelRecordsOf(session, kLayout7); }

int readLabelRecordsV6(AnalysisSession& session) { return readLabelRecordsOf(session, kLayout6); }

int readVariableDescriptors(AnalysisSession& session) {
  int64_t position = markerOffset(session) + 8;
  const int64_t cases = session.header.numberOfCases;
  unsigned char raw[kDescriptorBytes];
  for (VariableDescriptor& d : session.descriptors) {
    if (!seekTo(session.dataFile, position) ||
        std::fread(raw, 1, sizeof raw, session.dataFile) != sizeof raw)
      return -1;
    d.typeWord = int16At(raw + 0);
    d.alphanumeric = int16At(raw + 2);
    d.extraBytes = int32At(raw + 4);
    d.bytesPerValue = int32At(raw + 8);
    d.displayWidth = int32At(raw + 12);
    d.missingCode1 = doubleAt(raw + 16);
    d.missingCode2 = doubleAt(raw + 24);
    d.missingCode3 = doubleAt(raw + 32);
    d.missingKind = doubleAt(raw + 40);
    // The column follows its descriptor directly and must lie in the file.
    if (d.bytesPerValue < 0 || d.bytesPerValue > kLargestValueWidth) return -1;
    position += kDescriptorBytes + int64_t(d.bytesPerValue) * cases;
    if (position > session.dataFileSize) return -1;
  }
  return 0;
}

void printVariableNames(AnalysisSession& session) {
  const int32_t n = session.header.numberOfVariables;
  // fields of 9, or one wider than the widest name, so that names stay apart
  int width = 9;
  for (int32_t v = 1; v <= n; ++v) {
    const int size = int(variableName(session, v).size());
    if (size >= 9) width = std::max(width, size + 1);
  }
  for (int32_t v = 1; v <= n; ++v) {
    const std::string name(variableName(session, v));
    writeMessage(0, "%*s", width, name.c_str());
    if (v % 6 == 0) writeMessage(0, "\n");
  }
  writeMessage(0, "\n");
}

void closeSession(AnalysisSession& session) {
  resetSession(session);
  closeOutputFiles(outputPath, logFileName(), xmlFileName());
}

std::string_view variableName(const AnalysisSession& session, int32_t variable) {
  const DataFileHeader& h = session.header;
  if (variable < 1 || variable > h.numberOfVariables ||
      std::size_t(variable) * std::size_t(nameWidth) > h.names.size())
    return {};
  const char* field = h.names.data() + std::size_t(variable - 1) * std::size_t(nameWidth);
  return std::string_view(field, strnlen(field, std::size_t(nameWidth)));
}

int checkVariable(const AnalysisSession& session, int32_t variable) {
  if (variable >= 1 && variable <= session.header.numberOfVariables &&
      std::size_t(variable) <= session.descriptors.size())
    return 1;
  // Named as the host gave it: the host counts from 0, the library from 1.
  // (The host's largest number is the one kept at the top when raised.)
  const long long given = variable == INT32_MAX ? variable : (long long)variable - 1;
  writeMessage(0, " Variable number %lld is out of range.\n", given);
  return 0;
}

}  // namespace tabulon
