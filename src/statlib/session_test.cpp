/*
 * These tests drive openSession end to end: each writes a data file to disk, opens it under the
 * tag "t1" or a special one, and then checks the return value, the decoded session, the output
 * files or the console text. The log and XML files take their names when closeSession closes them,
 * so their content is read after that call. The session and file helpers share the globals
 * outputPath and nameWidth, and nameWidth carries over from one opened file to the next.
 */
#include "session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "output.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::Label;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

// Three columns of three cases without label records. A test that needs a damaged or unusual file
// changes one property of this result before building it.
DataFile threeVariables(const std::string& tag = "KOVW701") {
  DataFile f;
  f.layoutTag = tag;
  f.columns = {{"age", {31, 42, 53}}, {"sex", {1, 2, 1}}, {"score", {7.5, 8.5, 9.5}}};
  return f;
}

// Pairs count from 1, so index 2 holds "label3" with the value text "3".
Label labelOf(const std::string& variable, int pairs) {
  Label l;
  l.variable = variable;
  for (int k = 1; k <= pairs; ++k) l.pairs.push_back({"label" + std::to_string(k), std::to_string(k)});
  return l;
}

// Opens a session on the bytes written to `name`; the console text it printed
// comes back in `console`.
int openOn(const std::string& name, const statlibtest::Bytes& bytes, AnalysisSession& session,
           std::string* console = nullptr) {
  writeFile(name, bytes);
  // GoogleTest allows one stdout capture at a time, so a test must not call this helper while it
  // is capturing output itself.
  testing::internal::CaptureStdout();
  const int result = openSession(name.c_str(), "t1", session);
  const std::string text = testing::internal::GetCapturedStdout();
  if (console) *console = text;
  return result;
}

TEST(OpenSession, NamesTheOutputFilesFromTheStemAndTag) {
  std::filesystem::create_directory("data");
  struct Case {
    const char* dataFile;
    const char* listing;
    const char* log;
    const char* xml;
  };
  const Case cases[] = {
      {"data/survey.kdf", "data/survey_t1.out", "data/survey_t1.log", "data/survey_t1.xml"},
      {"survey.data", "survey_t1.out", "survey_t1.log", "survey_t1.xml"},
      // without an extension the whole name is the stem
      {"data/survey", "data/survey_t1.out", "data/survey_t1.log", "data/survey_t1.xml"},
      {"data/my.dir/survey", "data/my.dir/survey_t1.out", "data/my.dir/survey_t1.log",
       "data/my.dir/survey_t1.xml"},
      {"a.b", "a_t1.out", "a_t1.log", "a_t1.xml"},
  };
  // create_directory makes one level only, so "data" has to exist first. The dot in "my.dir" lies
  // before the last separator and therefore does not end the stem: the whole of
  // "data/my.dir/survey" is kept.
  std::filesystem::create_directory("data/my.dir");
  for (const Case& c : cases) {
    AnalysisSession s;
    ASSERT_EQ(openOn(c.dataFile, build(threeVariables()), s), 0) << c.dataFile;
    EXPECT_EQ(outputPath, c.listing);
    closeSession(s);
    EXPECT_TRUE(std::filesystem::exists(c.listing));
    // rfind with position 0 matches only at the start, which makes this a prefix test; the
    // variable names follow in the log.
    EXPECT_EQ(readText(c.log).rfind(std::string(" Open success, ") + c.dataFile + "\n", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(c.xml));
  }
}

TEST(OpenSession, ReadsBothLayoutsAndWidensVersionSixLabels) {
  struct Case {
    const char* tag;
    int width;
    int versionSix;
  };
  const Case cases[] = {{"KOVW603", 9, 1}, {"DUVI603", 9, 1}, {"KOVW701", 33, 0}};
  for (const Case& c : cases) {
    DataFile f = threeVariables(c.tag);
    // The labels are deliberately not in column order: the chain must follow the order of the
    // records in the file, "sex" before "age", not the order of the variables.
    f.labels = {labelOf("sex", 3), labelOf("age", 1)};
    f.labels[0].carried = 77;
    AnalysisSession s;
    ASSERT_EQ(openOn("layout.kdf", build(f), s), 0) << c.tag;
    EXPECT_EQ(nameWidth, c.width);
    EXPECT_EQ(s.versionSixLayout, c.versionSix);
    EXPECT_EQ(variableName(s, 3), "score");
    EXPECT_EQ(variableName(s, 4), "");
    // The chain points into the session's own labelRecords, so it has to be examined before
    // closeSession resets the session.
    const LabelRecord* r = s.header.labels;
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->name, "sex");
    EXPECT_EQ(r->labelCount, 3);
    EXPECT_EQ(r->carried, 77);
    EXPECT_STREQ(r->pairs[2].label, "label3");
    EXPECT_STREQ(r->pairs[2].valueText, "3");
    ASSERT_NE(r->next, nullptr);
    EXPECT_STREQ(r->next->name, "age");
    EXPECT_EQ(r->next->next, nullptr);
    EXPECT_EQ(s.descriptors.size(), 3u);
    closeSession(s);
  }
}

TEST(OpenSession, AnyOtherLayoutTagKeepsTheWidthOfTheFileBefore) {
  // Set here so that the result does not depend on which test ran before; an unknown tag leaves
  // this global as it is.
  nameWidth = 8;
  DataFile f;
  f.layoutTag = "XXXX999";
  f.columns = {{"abcdefg", {1, 2}}};  // 7 characters and a terminator: 8 bytes
  // the builder lays names out 33 bytes wide for any tag but version 6
  statlibtest::Bytes b = build(f);
  // Drops 25 of the 33 name bytes, leaving a field of 8. With a single variable the section marker
  // then starts at 176 + 8 = 184, where the reader looks for it.
  b.erase(b.begin() + 176 + 8, b.begin() + 176 + 33);
  AnalysisSession s;
  ASSERT_EQ(openOn("other.kdf", b, s), 0);
  EXPECT_EQ(nameWidth, 8);
  EXPECT_EQ(variableName(s, 1), "abcdefg");
  closeSession(s);

  // Reading a version-6 file leaves nameWidth at 9, and the next file with the unknown tag is read
  // with that width.
  ASSERT_EQ(openOn("six.kdf", build(threeVariables("KOVW603")), s), 0);
  closeSession(s);
  f.columns[0].name = "abcdefgh";  // 9 bytes with its terminator
  b = build(f);
  b.erase(b.begin() + 176 + 9, b.begin() + 176 + 33);
  ASSERT_EQ(openOn("other.kdf", b, s), 0);
  EXPECT_EQ(nameWidth, 9);
  EXPECT_EQ(variableName(s, 1), "abcdefgh");
  closeSession(s);
}

// A count of 16 exceeds kMaxLabelPairs, so the reader gives up before it attaches any record.
// readDataHeader ignores that result, which is why the opening still returns 0.
TEST(OpenSession, LabelRecordsThatCannotBeUsedLeaveTheChainEmpty) {
  DataFile f = threeVariables();
  f.labels = {labelOf("sex", 2)};
  f.labels[0].count = 16;  // more pairs than a record holds
  AnalysisSession s;
  ASSERT_EQ(openOn("labels.kdf", build(f), s), 0);
  EXPECT_EQ(s.header.labels, nullptr);
  closeSession(s);
  ASSERT_EQ(openOn("nolabels.kdf", build(threeVariables()), s), 0);
  EXPECT_EQ(s.header.labels, nullptr);
  closeSession(s);
}

TEST(OpenSession, LogsTheNamesSixToALine) {
  DataFile f;
  // A line ends after names 6 and 12, and one more newline closes the list, so 13 names show two
  // full lines and a remainder. With exactly 12, the closing newline would add an empty line.
  for (int v = 1; v <= 13; ++v) {
    f.columns.emplace_back();
    f.columns.back().name = 'v' + std::to_string(v);
    f.columns.back().values = {0.0};
  }
  AnalysisSession s;
  ASSERT_EQ(openOn("names.kdf", build(f), s), 0);
  closeSession(s);
  EXPECT_EQ(readText("names_t1.log"),
            " Open success, names.kdf\n"
            "       v1       v2       v3       v4       v5       v6\n"
            "       v7       v8       v9      v10      v11      v12\n"
            "      v13\n");
}

// A file that cannot be read ends the opening with its messages, in the log
// (echoed on the console) or on the console alone.
TEST(OpenSession, RefusesFilesThatCannotBeRead) {
  const statlibtest::Bytes good = build(threeVariables());
  auto cut = [&](std::size_t n) { return statlibtest::Bytes(good.begin(), good.begin() + n); };
  // Changes only the counts stated in the header; the three columns stay as they are, so header
  // and content disagree.
  auto withCounts = [&](int32_t variables, int32_t cases) {
    DataFile f = threeVariables();
    f.variables = variables;
    f.cases = cases;
    return build(f);
  };
  DataFile badMarker = threeVariables();
  badMarker.marker = "$$&&$$&X";
  DataFile unterminated = threeVariables();
  unterminated.unterminatedNames = true;
  DataFile wide = threeVariables();
  // Above the largest accepted value width of 256, so the second descriptor is refused.
  wide.columns[1].bytesPerValue = 300;
  struct Case {
    const char* what;
    statlibtest::Bytes bytes;
    const char* logTail;  // what the log holds after " Open success, ..."
    const char* console;  // text the console shows besides the log's echo
  };
  // The 176-byte header is cut at 100. The names need 176 + 3 x 33 = 275 bytes but the file ends
  // at 216. A million cases of 8 bytes run far past the end of the file. The marker error goes to
  // the console alone, so its log holds nothing more.
  const Case cases[] = {
      {"header cut", cut(100), "Premature end of file.\n Error reading KDF file header\n", ""},
      {"names cut", cut(176 + 40), " Error reading KDF file header\n", " Premature end of file.\n"},
      {"negative count", withCounts(-1, 3),
       " The header's counts are not valid.\n Error reading KDF file header\n", ""},
      {"names without terminator", build(unterminated), " Error reading KDF file header\n",
       " The name of variable 1 is not terminated.\n"},
      {"marker", build(badMarker), "", "\nfile format error"},
      {"last column cut", cut(good.size() - 4),
       " Error reading file header!\n file maybe corrupted !\n", ""},
      {"cases beyond the file", withCounts(3, 1000000),
       " Error reading file header!\n file maybe corrupted !\n", ""},
      {"value width", build(wide), " Error reading file header!\n file maybe corrupted !\n", ""},
  };
  for (const Case& c : cases) {
    AnalysisSession s;
    std::string console;
    EXPECT_EQ(openOn("bad.kdf", c.bytes, s, &console), -1) << c.what;
    closeSession(s);
    const std::string log = std::string(" Open success, bad.kdf\n") + c.logTail;
    EXPECT_EQ(readText("bad_t1.log"), log) << c.what;
    // A search rather than a comparison, because the console also carries the echo of the log
    // messages.
    EXPECT_NE(console.find(c.console), std::string::npos) << c.what << ": " << console;
  }
}

// An empty data file is refused as one that cannot be opened: the log and
// the console say so, no "Open success" and no read error follow.
TEST(OpenSession, EmptyDataFileIsOneThatCannotBeOpened) {
  AnalysisSession s;
  std::string console;
  EXPECT_EQ(openOn("empty.kdf", statlibtest::Bytes{}, s, &console), -1);
  closeSession(s);
  EXPECT_EQ(readText("empty_t1.log"), "Open file Failed.\n");
  EXPECT_EQ(console, "Open file Failed.\n");
}

TEST(OpenSession, MissingDataFileAndUnwritableFolder) {
  AnalysisSession s;
  testing::internal::CaptureStdout();
  // The output files are opened before the data file, so even a missing data file leaves a log and
  // an XML file behind.
  EXPECT_EQ(openSession("absent.kdf", "t1", s), -1);
  closeSession(s);
  // Here the output files themselves cannot be created, which gives 1 instead of -1 and a message
  // on the console alone.
  EXPECT_EQ(openSession("nofolder/absent.kdf", "t1", s), 1);
  closeSession(s);
  for (const char* noStem : {".kdf", "d/.kdf", "d/", ""}) {
    EXPECT_EQ(openSession(noStem, "t1", s), -1) << noStem;
    closeSession(s);
  }
  // The first name exceeds the path length limit as a whole; the second is short enough as a path,
  // but its last component of 304 characters exceeds the limit for a single name.
  EXPECT_EQ(openSession(std::string(5000, 'x').c_str(), "t1", s), -1);
  closeSession(s);
  EXPECT_EQ(openSession(("d/" + std::string(300, 'x') + ".kdf").c_str(), "t1", s), -1);
  closeSession(s);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(readText("absent_t1.log"), "Open file Failed.\n");
  EXPECT_EQ(readText("absent_t1.xml"),
            "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
            "<?xml-stylesheet type=\"text/xsl\" href=\"orvex.xsl\"?>\n<RESULTS>\n</RESULTS>\n");
  // One line per call, in order: the absent file, the missing folder, four names without a stem
  // and two that are too long. closeSession adds nothing to the console.
  EXPECT_EQ(console,
            "Open file Failed.\ncan't initialize output files.\nOpen file Failed.\n"
            "Open file Failed.\nOpen file Failed.\nOpen file Failed.\nOpen file Failed.\n"
            "Open file Failed.\n");
  EXPECT_FALSE(std::filesystem::exists("nofolder"));
}

TEST(OpenSession, NeverWritesOverItsDataFile) {
  // With this tag the XML result's name, d/s_/../s.xml, is the data file.
  std::filesystem::create_directory("d");
  // The folder must exist for "d/s_/../s.xml" to resolve to "d/s.xml".
  std::filesystem::create_directory("d/s_");
  writeFile("d/s.xml", build(threeVariables()));
  const std::string before = readText("d/s.xml");
  AnalysisSession s;
  testing::internal::CaptureStdout();
  EXPECT_EQ(openSession("d/s.xml", "/../s", s), 1);
  closeSession(s);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "can't initialize output files.\n");
  // Compared after closeSession, since output files receive their names at closing and could
  // replace the data file only then.
  EXPECT_EQ(readText("d/s.xml"), before);
}

}  // namespace
}  // namespace tabulon
