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
bool own_script(std::string_view head) {
  return first_line(head) == "###This R scrip is created by KOVIRT";
}

TEST_F(OutputFilesTest, PlannedOutputsAreCheckedBeforeTheEstimation) {
  put_text("items.dat", "0101\n");
  put_text("model.txt", "/TITLE\n");
  FILENM[0] = std::string_view("items.dat");  // the data file of group 1
  MODELFN = std::string_view("model.txt");
  fs::create_directories("adir");
  put_text("plain.txt", "the user's\n");
  put_text("user.r", "my precious script\n");
  put_text("own.r", "###This R scrip is created by KOVIRT\nrest\n");
  put_text("longer.r", "###This R scrip is created by KOVIRT and the user's own\n");
  put_text("short.r", "###");
  ASSERT_EQ(::mkfifo("fifo.zuv", 0644), 0);
  fs::create_symlink("plain.txt", "link.txt");
  fs::create_hard_link("model.txt", "hard.txt");
  const char* kInput = "IT IS A DATA FILE OF THIS RUN: IT STAYS AS IT IS.";
  const char* kModel = "IT IS A MODEL FILE OF THIS RUN: IT STAYS AS IT IS.";
  const char* kOdd = "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS.";
  const char* kForeign = "A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS.";
  struct Case {
    PlannedOutput out;
    const char* reason;  // nullptr: passes
  };
  const std::string_view role = "THE PLOT FILE'S R SCRIPT";
  const std::vector<Case> kCases = {
      {{"items.dat", role}, kInput},
      {{"ITEMS.DAT", role}, kInput},  // would hide the data from ITEMS.DAT
      {{"./items.dat", role, own_script}, kInput},
      {{"MODEL.TXT", role}, kModel},
      {{"hard.txt", role}, kModel},
      {{"adir", role}, "IT IS A FOLDER."},
      {{"fifo.zuv", role}, kOdd},
      {{"link.txt", role}, kOdd},
      {{"none/p.txt", role}, "ITS FOLDER DOES NOT EXIST."},
      {{"user.r", role, own_script}, kForeign},
      {{"short.r", role, own_script}, kForeign},
      {{"longer.r", role, own_script}, kForeign},  // the first line, not its start
      {{"own.r", role, own_script}, nullptr},
      {{"new.r", role, own_script}, nullptr},
      {{"plain.txt", role}, nullptr},
  };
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
  }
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
    const PlannedOutput two[] = {{"locked/p.txt", role}, {"readonly.txt", role}};
    EXPECT_EQ(check_planned_outputs(two), 2);
    EXPECT_NE(listing().find("ITS FOLDER CANNOT BE WRITTEN."), std::string::npos);
    EXPECT_NE(listing().find("PERMISSION DENIED."), std::string::npos);
    ::chmod("locked", 0755);
  }
}

// Two outputs of one run that would be one file, by any name: the later is
// refused with a line that names both, whatever each name holds now.
TEST_F(OutputFilesTest, TwoOutputsThatAreOneFileAreRefused) {
  fs::create_directories("real/sub");
  fs::create_directory_symlink("real", "linked");
  put_text("real/c.dat", "an earlier run's\n");
  fs::create_hard_link("real/c.dat", "real/h.txt");
  struct Case {
    const char *a, *b;
  };
  const Case kClash[] = {
      {"c.dat", "c.dat"},              // one name twice
      {"real/c.dat", "./real/c.dat"},  // another path
      {"real/x.zuv", "real/X.ZUV"},    // letter case
      {"real/c.dat", "real/h.txt"},    // a hard link
      {"real/new.r", "linked/new.r"},  // a linked folder
      {"real/sub/../p.txt", "real/p.txt"},
      {"none/q.txt", "none/./q.txt"},  // a folder not there
  };
  for (const Case& c : kClash) {
    EXPECT_TRUE(same_output_file(c.a, c.b)) << c.a << " " << c.b;
    RUNOPT.ERRCODE = 0;
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    const PlannedOutput two[] = {{c.a, "THE ITEM PARAMETER FILE"},
                                 {c.b, "THE PLOT FILE'S TEXT COPY", own_script}};
    EXPECT_GE(check_planned_outputs(two), 1) << c.a;
    const std::string want = "\n *** ERROR *** THE FILE " + std::string(c.b) +
                             " COULD NOT BE WRITTEN\n" + std::string(15, ' ') +
                             "THE PLOT FILE'S TEXT COPY AND THE ITEM PARAMETER FILE " + c.a +
                             " ARE ONE FILE.\n";
    EXPECT_TRUE(listing().starts_with(want)) << listing();
  }
  const Case kApart[] = {{"real/c.dat", "real/c.r"}, {"real/c.dat", "c.dat"}, {"", ""}};
  for (const Case& c : kApart) EXPECT_FALSE(same_output_file(c.a, c.b)) << c.a << " " << c.b;
  EXPECT_EQ(text_of("real/c.dat"), "an earlier run's\n");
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
