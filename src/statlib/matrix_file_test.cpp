/*
 * Tests the writer of "Matrix.kdf" and the path it derives from a data file's name. A small data
 * file is built on disk and a session opened on it, the writer runs on one fixed set of numbers,
 * and the result is checked as raw bytes, through a second session, or by what is left in the
 * folder when the writer refuses or fails. Console text is part of the contract, so it is captured
 * around the calls; captures cannot nest, so one must be fetched before the next begins. Folders
 * are relative to the current directory and stay there after a run, a separate one for each data
 * file.
 */
#include "matrix_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "columns.h"
#include "output.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::Bytes;
using statlibtest::readText;

// A data file of three variables in `folder`, version-7 (33-byte names) unless
// another layout tag is given, with a session opened on it; the console of
// the opening is swallowed.
struct OpenData {
  AnalysisSession session;
  explicit OpenData(const std::string& folder, const std::string& layoutTag = "KOVW701",
                    const std::string& firstName = "score_total_points") {
    std::filesystem::create_directories(folder);
    statlibtest::DataFile f;
    f.layoutTag = layoutTag;
    // The values need not agree with the statistics passed to the writer: "q1" has mean 7.67 here
    // while kMeans gives it 7.5, so a writer that recomputed the figures would fail the byte
    // comparison.
    f.columns = {{firstName, {1, 2, 3}}, {"age", {4, 5, 6}}, {"q1", {7, 8, 8}}};
    const std::string name = folder + "/data.kdf";
    statlibtest::writeFile(name, statlibtest::build(f));
    // This capture has to end inside the constructor, because the tests start their own as soon as
    // the object exists.
    testing::internal::CaptureStdout();
    openSession(name.c_str(), "t1", session);
    testing::internal::GetCapturedStdout();
  }
  ~OpenData() { closeSession(session); }
};

// The bytes of a matrix file, laid out from the format's table.
Bytes expectedFile(const std::string& path, const std::vector<std::string>& names,
                   const std::vector<std::vector<double>>& columns, int32_t N,
                   const char* layoutTag = "KOVW701", std::size_t nameBytes = 33) {
  const std::size_t n = names.size();
  Bytes b(176, 0);
  // A shorter path leaves zeros behind it: "mf_bytes7/Matrix.kdf" has 20 characters and fills
  // bytes 12 to 31, so 32 to 40 stay zero.
  for (std::size_t k = 0; k < 29 && k < path.size(); ++k) b[12 + k] = path[k];
  std::memcpy(b.data() + 42, "kdf", 3);
  std::memcpy(b.data() + 78, "KOVZHDWIN", 9);
  std::memcpy(b.data() + 90, layoutTag, 7);
  statlibtest::putLe(b, 114, 42, 2);
  statlibtest::putLe(b, 116, 10, 4);
  statlibtest::putLe(b, 120, n, 4);
  statlibtest::putLe(b, 124, n + 2, 4);
  statlibtest::putLe(b, 128, uint32_t(N), 4);
  for (const std::string& name : names) statlibtest::appendField(b, name, nameBytes);
  statlibtest::appendField(b, "$$&&$$&&", 8);
  for (const auto& column : columns) {
    // The descriptor adds up to 48 bytes: 2 + 2 + 4 + 4 + 4 for the integers, 24 for the three
    // missing codes and 8 for the missing-code kind. The column's doubles follow directly.
    statlibtest::appendLe(b, 4, 2);
    statlibtest::appendLe(b, 0, 2);
    statlibtest::appendLe(b, 0, 4);
    statlibtest::appendLe(b, 8, 4);
    statlibtest::appendLe(b, 0, 4);
    for (int k = 0; k < 3; ++k) statlibtest::appendDouble(b, 1e35);
    statlibtest::appendDouble(b, 0.0);
    for (double x : column) statlibtest::appendDouble(b, x);
  }
  return b;
}

Bytes fileBytes(const std::string& path) {
  const std::string text = readText(path);
  return Bytes(text.begin(), text.end());
}

// Variables 3 and 1, in that order: a 2 x 2 matrix, sds and means.
const int32_t kVars[] = {3, 1};
// Packed lower triangle: (0, 0) at 0, (1, 0) at 1, (1, 1) at 2. Index 0 is variable 3 and index 1
// is variable 1, the order of kVars, which the two vectors below follow as well.
const double kMatrix[] = {1.0, 0.25, 1.0};
const double kDeviations[] = {0.5, 1.0};
const double kMeans[] = {7.5, 2.0};

// Compares the whole file with one assembled independently by expectedFile, so a wrong offset,
// width or padding byte shows up. N is 17 although the data file has 3 cases, which shows that the
// header takes the caller's figure.
TEST(WriteMatrixFile, BytesOfTheLayoutAndTheConsoleLines) {
  // The matrix file keeps the names of the data file whole: the version-7
  // layout for a version-7 data file (names up to 32 characters), the
  // library's version-6 form for a version-6 one.
  struct Case {
    const char* folder;
    const char* dataTag;
    const char* firstName;
    const char* matrixTag;
    std::size_t nameBytes;
  };
  // The second name has exactly 32 characters, the longest that leaves one byte free in a 33-byte
  // field; "score_to" does the same with 8 characters in 9 bytes.
  const Case cases[] = {
      {"mf_bytes7", "KOVW701", "score_total_points", "KOVW701", 33},
      {"mf_bytes7max", "KOVW701", "abcdefghijklmnopqrstuvwxyz012345", "KOVW701", 33},
      {"mf_bytes6", "KOVW603", "score_to", "DUVI603", 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    OpenData data(c.folder, c.dataTag, c.firstName);
    testing::internal::CaptureStdout();
    writeMatrixFile(2, 17, kVars, kMatrix, kDeviations, kMeans, data.session);
    const std::string path = std::string(c.folder) + "/Matrix.kdf";
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File succefully written at\n" + path + "\n");
    // The packed 0.25 must appear twice, as row 1 of the first column and row 0 of the second,
    // since the file holds the full symmetric matrix.
    EXPECT_EQ(fileBytes(path), expectedFile(path, {"q1", c.firstName},
                                            {{1.0, 0.25, 0.5, 7.5}, {0.25, 1.0, 1.0, 2.0}}, 17,
                                            c.matrixTag, c.nameBytes));
  }
}

// The inner block closes the data file's session before the matrix file is opened as a data file
// of its own.
TEST(WriteMatrixFile, ReadsBackThroughTheSession) {
  {
    OpenData data("mf_back");
    testing::internal::CaptureStdout();
    writeMatrixFile(2, 17, kVars, kMatrix, kDeviations, kMeans, data.session);
    testing::internal::GetCapturedStdout();
  }
  AnalysisSession s;
  testing::internal::CaptureStdout();
  ASSERT_EQ(openSession("mf_back/Matrix.kdf", "t2", s), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(s.header.fileKind, 10);
  EXPECT_EQ(s.header.numberOfVariables, 2);
  // The session sees n + 2 = 4 values per column as its cases, not the N of 17.
  EXPECT_EQ(s.header.numberOfCases, 4);
  EXPECT_EQ(nameWidth, 33);
  EXPECT_EQ(variableName(s, 1), "q1");
  EXPECT_EQ(variableName(s, 2), "score_total_points");
  std::vector<double> column;
  ASSERT_EQ(readColumn(s, 2, column), 1);
  EXPECT_EQ(column, (std::vector<double>{0.25, 1.0, 1.0, 2.0}));
  EXPECT_EQ(s.descriptors[0].missingCode2, 1e35);
  EXPECT_EQ(s.descriptors[0].missingKind, 0.0);
  closeSession(s);
}

// The folder name alone has 35 characters, so the stored 29 end inside it, at "rather_lon". The
// full path has 46, and a copy without the limit would run on to byte 57, into the range checked
// for zeros below.
TEST(WriteMatrixFile, LongPathKeepsItsFirstTwentyNineCharacters) {
  const std::string folder = "mf_a_folder_with_a_rather_long_name";
  OpenData data(folder);
  testing::internal::CaptureStdout();
  writeMatrixFile(2, 5, kVars, kMatrix, kDeviations, kMeans, data.session);
  testing::internal::GetCapturedStdout();
  const Bytes b = fileBytes(folder + "/Matrix.kdf");
  // Stops the test here if the header is incomplete, since the indexing below relies on 176 bytes.
  ASSERT_GE(b.size(), 176u);
  EXPECT_EQ(std::string(b.begin() + 12, b.begin() + 41), folder.substr(0, 29));
  for (int k = 41; k < 78; ++k) {
    if (k >= 42 && k <= 45) continue;  // "kdf"
    EXPECT_EQ(b[std::size_t(k)], 0) << k;
  }
}

TEST(WriteMatrixFile, FilesThatCannotBeWritten) {
  // A name that stands for a folder, a link (whatever it points to, a
  // device too) or a file the library did not write is named with its
  // reason and stays as it is; no file is written.
  struct Case {
    const char* folder;
    // Puts the obstacle in place under the matrix file's name before the writer runs.
    std::function<void(const std::string& name)> block;
    const char* reason;
  };
  const Case cases[] = {
      {"mf_nocreate", [](const std::string& n) { std::filesystem::create_directory(n); },
       "IT IS A FOLDER."},
      {"mf_full", [](const std::string& n) { std::filesystem::create_symlink("/dev/full", n); },
       "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."},
      {"mf_notes",
       [](const std::string& n) {
         // The link's target is relative to the link's own folder, so it resolves to this text
         // file beside it.
         std::ofstream(n + ".txt") << "my notes\n";
         std::filesystem::create_symlink("Matrix.kdf.txt", n);
       },
       "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."},
      {"mf_foreign", [](const std::string& n) { std::ofstream(n) << "my notes\n"; },
       "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    OpenData data(c.folder);
    const std::string name = std::string(c.folder) + "/Matrix.kdf";
    // Clears the obstacle left by an earlier run, as creating a link over an existing name would
    // throw. For a link, only the link goes, not its target.
    std::filesystem::remove(name);
    c.block(name);
    // symlink_status looks at the link itself, whereas is_regular_file below follows it. For
    // "mf_notes" the text compared is therefore the target's, which catches a write through the
    // link; for "/dev/full" no text is read.
    const auto status = std::filesystem::symlink_status(name).type();
    const std::string before = std::filesystem::is_regular_file(name) ? readText(name) : "";
    testing::internal::CaptureStdout();
    writeMatrixFile(2, 5, kVars, kMatrix, kDeviations, kMeans, data.session);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_NE(console.find(" *** ERROR *** THE FILE " + name +
                           " COULD NOT BE WRITTEN: " + c.reason + "\n"),
              std::string::npos)
        << console;
    // The spelling is that of the console message; a corrected one here would match nothing and
    // the check would pass regardless.
    EXPECT_EQ(console.find("succefully"), std::string::npos);
    EXPECT_EQ(std::filesystem::symlink_status(name).type(), status);
    if (std::filesystem::is_regular_file(name)) {
      EXPECT_EQ(readText(name), before);
    }
    for (const auto& e : std::filesystem::directory_iterator(c.folder))
      EXPECT_FALSE(e.path().filename().string().starts_with(".Matrix.kdf")) << e.path();
  }
  {
    // Cannot be completed (a full disk: a file size limit here): nothing is
    // left behind, and an earlier matrix file stays as it was.
    OpenData data("mf_limit");
    testing::internal::CaptureStdout();
    writeMatrixFile(2, 5, kVars, kMatrix, kDeviations, kMeans, data.session);
    testing::internal::GetCapturedStdout();
    const std::string earlier = readText("mf_limit/Matrix.kdf");
    // The complete file must be larger than the 200-byte limit set below, or the second write
    // would succeed. With two 33-byte names it has 176 + 66 + 8 + 2 * 80 = 410 bytes.
    ASSERT_GT(earlier.size(), 200u);
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
    // error that the writer can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 200;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    testing::internal::CaptureStdout();
    writeMatrixFile(2, 5, kVars, kMatrix, kDeviations, kMeans, data.session);
    const std::string console = testing::internal::GetCapturedStdout();
    ::setrlimit(RLIMIT_FSIZE, &old);
    // Restored after the limit, so the default action is not back in force while files are still
    // limited to 200 bytes.
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_NE(console.find("could not be written completely"), std::string::npos) << console;
    EXPECT_EQ(console.find("succefully"), std::string::npos);
    // Both calls pass the same figures, so equal text rules out a truncated or removed file, while
    // the console checks above show that the second write did fail.
    EXPECT_EQ(readText("mf_limit/Matrix.kdf"), earlier);
    for (const auto& e : std::filesystem::directory_iterator("mf_limit"))
      EXPECT_FALSE(e.path().filename().string().starts_with(".Matrix.kdf")) << e.path();
  }
  {
    // The data file itself is never replaced.
    std::filesystem::create_directories("mf_self");
    statlibtest::DataFile f;
    f.columns = {{"a", {1, 2}}, {"b", {3, 4}}};
    // The data file itself bears the name that matrixFilePath forms for its folder, so source and
    // target are the same file.
    statlibtest::writeFile("mf_self/Matrix.kdf", statlibtest::build(f));
    const std::string before = readText("mf_self/Matrix.kdf");
    AnalysisSession s;
    testing::internal::CaptureStdout();
    ASSERT_EQ(openSession("mf_self/Matrix.kdf", "t1", s), 0);
    writeMatrixFile(2, 5, kVars, kMatrix, kDeviations, kMeans, s);
    const std::string console = testing::internal::GetCapturedStdout();
    closeSession(s);
    EXPECT_EQ(readText("mf_self/Matrix.kdf"), before);
    EXPECT_EQ(console.find("succefully"), std::string::npos);
  }
}

// A name without a separator gives the bare file name, meaning the current folder. A backslash
// counts as a separator on any platform, so the last case holds on POSIX systems too.
TEST(MatrixFilePath, FolderOfTheDataFile) {
  EXPECT_EQ(matrixFilePath("survey.kdf"), "Matrix.kdf");
  EXPECT_EQ(matrixFilePath("/data/x/survey.kdf"), "/data/x/Matrix.kdf");
  EXPECT_EQ(matrixFilePath("C:\\data\\survey.kdf"), "C:\\data\\Matrix.kdf");
}

}  // namespace
}  // namespace tabulon
