// output_files_test.cpp: where output names go, the check of the outputs a
// run will write, and sets of outputs that take their names together.
#include "core/output_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

namespace fs = std::filesystem;

std::string text_of(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void put_text(const std::string& name, const std::string& text) {
  std::ofstream(name, std::ios::binary) << text;
}

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    IRTEND = IrtEnd{};
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::close_all(); }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
};

// A relative name the model file gives is the model file's folder's (once),
// an absolute one stands; a fixed name goes beside the listing.
TEST_F(OutputFilesTest, NamesTakeTheirFolder) {
  MODELDIR = std::string_view("models/");
  struct Case {
    const char *given, *want;
  };
  const Case kCases[] = {{"par.txt", "models/par.txt"},
                         {"sub/par.txt  ", "models/sub/par.txt"},
                         {"../up.zuv", "models/../up.zuv"},
                         {"models/par.txt", "models/par.txt"},
                         {"/abs/par.txt", "/abs/par.txt"},
                         {"C:\\abs\\par.txt", "C:\\abs\\par.txt"},
                         {"   ", ""}};
  for (const Case& c : kCases) EXPECT_EQ(model_output_name(c.given), c.want) << c.given;
  fs::create_directories("lst");
  ASSERT_EQ(rt::open(UNIT_LISTING, "lst/run.out", rt::Status::Replace), 0);
  EXPECT_EQ(listing_output_name("SCORE2KDF.TMP"), "lst/SCORE2KDF.TMP");
  ASSERT_EQ(rt::open(UNIT_LISTING, "run.out", rt::Status::Replace), 0);
  EXPECT_EQ(listing_output_name("SCORE2KDF.TMP"), "SCORE2KDF.TMP");
}

// Before the estimation: every name that cannot be written, or that would
// replace what it must not, is named with its reason and counted as a
// model-file error; the rest pass. Nothing is opened, changed or created.
TEST_F(OutputFilesTest, PlannedOutputsAreCheckedBeforeTheEstimation) {
  put_text("items.dat", "0101\n");
  FILENM[0] = std::string_view("items.dat");  // the data file of group 1
  fs::create_directories("adir");
  put_text("plain.txt", "the user's\n");
  put_text("user.r", "my precious script\n");
  put_text("own.r", "###This R scrip is created by KOVIRT\nrest\n");
  put_text("page.html", "<html><head><title>KOVIRT Outcome Report</title>\n");
  put_text("short.r", "###");
  ASSERT_EQ(::mkfifo("fifo.zuv", 0644), 0);
  fs::create_symlink("plain.txt", "link.txt");
  const std::string_view mark = "###This R scrip is created by KOVIRT\n";
  const std::string_view title = "<title>KOVIRT Outcome Report</title>";
  const char* kInput = "IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS.";
  const char* kOdd = "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS.";
  const char* kForeign = "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS.";
  struct Case {
    PlannedOutput out;
    const char* reason;  // nullptr: passes
  };
  const std::vector<Case> kCases = {
      {{"items.dat", true, {}, 0}, kInput},
      {{"ITEMS.DAT", true, {}, 0}, kInput},  // would hide the data from ITEMS.DAT
      {{"./items.dat", false, mark, 0}, kInput},
      {{"adir", true, {}, 0}, "IT IS A FOLDER."},
      {{"fifo.zuv", true, {}, 0}, kOdd},
      {{"link.txt", true, {}, 0}, kOdd},
      {{"none/p.txt", true, {}, 0}, "ITS FOLDER DOES NOT EXIST."},
      {{"user.r", false, mark, 0}, kForeign},
      {{"short.r", false, mark, 0}, kForeign},
      {{"own.r", false, mark, 0}, nullptr},
      {{"page.html", false, title, std::string::npos}, nullptr},
      {{"new.r", false, mark, 0}, nullptr},
      {{"plain.txt", true, {}, 0}, nullptr},
  };
  std::string want;
  int32_t refusals = 0;
  for (const Case& c : kCases) {
    RUNOPT.ERRCODE = 0;
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    const PlannedOutput one[] = {c.out};
    EXPECT_EQ(check_planned_outputs(one), c.reason ? 1 : 0) << c.out.name;
    EXPECT_EQ(RUNOPT.ERRCODE, c.reason ? 1 : 0) << c.out.name;
    EXPECT_EQ(listing(), c.reason ? "\n *** ERROR *** THE FILE " + c.out.name +
                                        " COULD NOT BE WRITTEN\n               " + c.reason + "\n"
                                  : std::string())
        << c.out.name;
    refusals += c.reason ? 1 : 0;
  }
  // A made name that the model file also gives to another output of the
  // run is replaced as that one is; the whole list counts every refusal.
  std::vector<PlannedOutput> all;
  for (const Case& c : kCases) all.push_back(c.out);
  all.push_back({"user.r", true, {}, 0});
  RUNOPT.ERRCODE = 0;
  EXPECT_EQ(check_planned_outputs(all), refusals - 1);
  EXPECT_EQ(RUNOPT.ERRCODE, refusals - 1);
  EXPECT_EQ(IRTEND.files_not_written, 0);
  EXPECT_EQ(text_of("user.r"), "my precious script\n");
  EXPECT_EQ(text_of("plain.txt"), "the user's\n");
  EXPECT_EQ(text_of("items.dat"), "0101\n");
  EXPECT_TRUE(fs::is_fifo("fifo.zuv"));
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_FALSE(fs::exists("new.r") || fs::exists("ITEMS.DAT") || fs::exists("none"));
  if (::geteuid() != 0) {
    // A folder or a file that cannot be written (the superuser can).
    fs::create_directories("locked");
    put_text("readonly.txt", "kept\n");
    ::chmod("readonly.txt", 0444);
    ::chmod("locked", 0555);
    const PlannedOutput two[] = {{"locked/p.txt", true, {}, 0}, {"readonly.txt", true, {}, 0}};
    EXPECT_EQ(check_planned_outputs(two), 2);
    EXPECT_NE(listing().find("ITS FOLDER CANNOT BE WRITTEN."), std::string::npos);
    EXPECT_NE(listing().find("PERMISSION DENIED."), std::string::npos);
    ::chmod("locked", 0755);
  }
}

// Files that stand together take their names together: all when every one
// was written completely, none (the earlier files stay) when one was not;
// the failure is named with its reason and counted.
TEST_F(OutputFilesTest, SetsOfOutputsTakeTheirNamesTogether) {
  put_text("a.dat", "old a\n");
  put_text("a.r", "old r\n");
  const std::vector<OpenOutput> files = {{61, "a.dat"}, {62, "a.r"}};
  ASSERT_TRUE(open_output(61, "a.dat"));
  ASSERT_TRUE(open_output(62, "a.r"));
  rt::write(61, "('new a')");
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  rt::write(62, "(A)", {std::string_view(std::string(100000, 'r'))});
  EXPECT_FALSE(close_outputs(files, true));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(text_of("a.dat"), "old a\n");
  EXPECT_EQ(text_of("a.r"), "old r\n");
  EXPECT_EQ(listing(), "\n *** ERROR *** THE FILE a.r COULD NOT BE WRITTEN\n               FILE TOO LARGE.\n");
  EXPECT_EQ(IRTEND.files_not_written, 1);
  EXPECT_FALSE(rt::is_open(61) || rt::is_open(62));

  ASSERT_TRUE(open_output(61, "a.dat"));
  ASSERT_TRUE(open_output(62, "a.r"));
  rt::write(61, "('new a')");
  rt::write(62, "('new r')");
  EXPECT_TRUE(close_outputs(files, true));
  EXPECT_EQ(text_of("a.dat"), "new a\n");
  EXPECT_EQ(text_of("a.r"), "new r\n");
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(".")) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"a.dat", "a.r"}));

  // Written false: none of them, the last one named.
  ASSERT_TRUE(open_output(61, "a.dat"));
  ASSERT_TRUE(open_output(62, "a.r"));
  rt::close(UNIT_LISTING);
  rt::open_memory(UNIT_LISTING);
  EXPECT_FALSE(close_outputs(files, false));
  EXPECT_EQ(text_of("a.dat"), "new a\n");
  EXPECT_EQ(listing(), "\n *** ERROR *** THE FILE a.r COULD NOT BE WRITTEN\n               THE WRITE FAILED.\n");
  EXPECT_EQ(IRTEND.files_not_written, 2);
}

}  // namespace
}  // namespace pellam
