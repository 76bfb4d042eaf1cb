// session.h: the analysis session over one ZUV data file. Opening a session
// creates the listing, log and XML result files of the call beside the data
// file, reads the data file's header, variable names, value-label records
// and variable descriptors, and leaves the data stream open for the column
// readers (columns.h). Two layouts are read: version 6 (9-byte names, 204-byte
// label records, layout tags "KOVW60" and the matrix file's "DUVI60") and
// version 7 (33-byte names, 588-byte label records, "KOVW70").
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// Label records hold at most this many value/label pairs.
inline constexpr int kMaxLabelPairs = 15;

// Value labels of one variable, always held in the version-7 form; texts are
// zero-terminated within their fields.
struct LabelRecord {
  char name[33] = {};
  struct Pair {
    char label[33] = {};
    char valueText[4] = {};  // 3 bytes in the file, plus a terminator here
  } pairs[kMaxLabelPairs];
  int32_t carried = 0;      // stored beside the count, not interpreted
  int32_t labelCount = 0;   // pairs in use, 0..15
  LabelRecord* next = nullptr;
};

// The 48 bytes that precede each column, decoded.
struct VariableDescriptor {
  int16_t typeWord = 0;       // written as 4, not interpreted
  int16_t alphanumeric = 0;   // 1: the column holds texts
  int32_t extraBytes = 0;     // not used: the column follows the descriptor
  int32_t bytesPerValue = 0;  // 8 for every numeric column
  int32_t displayWidth = 0;
  double missingCode1 = 0.0;
  double missingCode2 = 0.0;
  double missingCode3 = 0.0;
  double missingKind = 0.0;   // whole number 0..5, rules in columns.h
};

// The 176 header bytes as read, the fields the library interprets, and the
// names block and label-record chain that the reader attaches.
struct DataFileHeader {
  std::array<unsigned char, 176> bytes{};
  int32_t fileKind = 0;             // 10: covariance or correlation matrix file
  int32_t numberOfVariables = 0;
  int32_t numberOfCases = 0;        // values in each column
  int32_t numberOfLabelRecords = 0; // 0 or below: none
  std::vector<char> names;          // numberOfVariables x nameWidth bytes
  std::vector<LabelRecord> labelRecords;
  LabelRecord* labels = nullptr;    // first record of the chain, or none
};

struct AnalysisSession {
  DataFileHeader header;
  std::vector<VariableDescriptor> descriptors;
  std::FILE* dataFile = nullptr;
  int32_t selectionCount = 0;          // 0: every case is selected
  const int32_t* selection = nullptr;  // one include flag per case, owned by the caller
  std::string dataFileName;
  int versionSixLayout = 0;
  // Set by openSession: the size of the data file in bytes, against which
  // every count and offset read from it is checked.
  int64_t dataFileSize = 0;
};

// Global settings kept between calls.
extern std::string outputPath;     // the listing's name of the current call
extern int32_t nameWidth;          // bytes per name of the data file read last
extern std::string tempDirectory;  // folder for working copies; empty: current

// Names of the three output files of the current call (the log and XML names
// are formed from outputPath).
std::string logFileName();
std::string xmlFileName();

// 0 when the session is open; -1 when the data file could not be opened or
// read (output files open, messages logged); 1 when the output files could
// not be created. After any result the caller closes with closeSession.
// The output files are named <stem>_<tag>.out, .log and .xml, the stem being
// the data file's name without the extension of its last path component
// ("data/survey.kdf" and "data/survey" give "data/survey"); a name whose last
// component has no stem (".kdf", "data/") is refused like an absent file.
int openSession(const char* dataFileName, const char* tag, AnalysisSession& session);

// Reports a call refused for a host argument that cannot be used: the cause
// goes to the log of the call's output files (and the console), or to the
// console alone when the files cannot be named or created. Nothing is read.
// Returns 2; the caller closes with closeSession.
int refuseSession(const char* dataFileName, const char* tag, std::string_view cause,
                  AnalysisSession& session);

void resetSession(AnalysisSession& session);
int readDataHeader(AnalysisSession& session);
int readLabelRecords(AnalysisSession& session);
int readLabelRecordsV6(AnalysisSession& session);
int readVariableDescriptors(AnalysisSession& session);
void printVariableNames(AnalysisSession& session);

// Releases what the session holds and closes the data file, then the listing,
// log and XML files, in this order.
void closeSession(AnalysisSession& session);

// The name of variable v (from 1), without its terminator; empty for a
// variable number outside 1..numberOfVariables.
std::string_view variableName(const AnalysisSession& session, int32_t variable);

// 1 when the variable number lies in 1..numberOfVariables; otherwise logs
// " Variable number %d is out of range.\n" with the number as the host
// counts it (from 0) and returns 0.
int checkVariable(const AnalysisSession& session, int32_t variable);

}  // namespace tabulon
