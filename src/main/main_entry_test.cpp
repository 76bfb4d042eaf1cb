/*
 * Checks how command arguments become a model name, a listing name and a length, and when the
 * listing appears on disk. The GETCMD cases go through decode, which turns a thrown stop into
 * plain fields; the INNAM and LISTING_CLOSED cases drive the units and the file system directly.
 * File names, folder and open units are shared program state, so a run starts from reset_records.
 * A case that changes the current folder changes it back.
 */
#include "main/main_entry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/units.h"
#include "html/htmwri.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

struct Decoded {
  int32_t cmdgiven = -1;
  std::string model, out, lentxt;
  int32_t len = -1;
  bool stopped = false;
  int stop_status = -1;
};

// Puts the program name first, as in argv, so the given arguments start at index 1. The stop is
// caught here so that whatever GETCMD stored before it can still be checked.
Decoded decode(std::vector<std::string> args) {
  reset_records();
  args.insert(args.begin(), "pellam");
  Decoded d;
  // This local hides the program-wide OUTFN that the INNAM cases read, so d.out shows what GETCMD
  // put in its parameter, while the model name comes back through the shared MODELFN.
  Text<FILE_NAME_LENGTH> OUTFN;
  Text<12> LENTXT;
  d.cmdgiven = 0;
  try {
    GETCMD(d.cmdgiven, OUTFN, LENTXT, args);
  } catch (const rt::Stop& s) {
    d.stopped = true;
    d.stop_status = s.status;
  }
  d.model = MODELFN.str();
  d.out = OUTFN.str();
  d.lentxt = LENTXT.str();
  d.len = decode_len(LENTXT);
  return d;
}

TEST(GETCMD, DecodesKeysAndLength) {
  struct Case {
    std::vector<std::string> args;
    const char* model;
    const char* out;
    int32_t len;
  };
  // LEN takes digits up to the first other character, so 25X gives 25 and a leading blank gives 0.
  // A value past the int32 limit 2147483647 gives 0 instead of wrapping. Keys match in either case
  // and values keep theirs; a # in a file name becomes a blank.
  const Case cases[] = {
      {{"IN=run.txt", "OUT=run.lst", "LEN=2500000"}, "run.txt", "run.lst", 2500000},
      {{"LEN=25X"}, "", "", 25},
      {{"LEN= 25"}, "", "", 0},
      {{"LEN=2147483647"}, "", "", 2147483647},
      {{"LEN=2147483648"}, "", "", 0},
      {{"LEN=99999999999"}, "", "", 0},
      {{"LEN=1234567890123"}, "", "", 0},
      {{"LEN=2#5"}, "", "", 2},  // "#" stays in the length text
      {{"LEN="}, "", "", 0},
      {{"in=Model.txt"}, "Model.txt", "", 0},
      {{"IN=C:\\data\\my#model.txt"}, "C:\\data\\my model.txt", "", 0},
      {{"out=Run#One.out"}, "", "Run One.out", 0},
      {{"INPUT=a.txt"}, "a.txt", "", 0},
      {{"IN=x=y.txt"}, "x=y.txt", "", 0},  // the value starts after the first "="
      {{"IN=long_name.txt", "IN=b.txt"}, "b.txt", "", 0},
      {{"NOBEEP"}, "", "", 0},
      {{"IN"}, "", "", 0},  // no "=": no key
      {{"xyz=1"}, "", "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const Decoded d = decode(c.args);
    EXPECT_FALSE(d.stopped);
    // The flag is 1 for an unknown key or a word without = as well, and stays 1 when several
    // arguments are given.
    EXPECT_EQ(d.cmdgiven, 1);
    EXPECT_EQ(d.model, c.model);
    EXPECT_EQ(d.out, c.out);
    EXPECT_EQ(d.len, c.len);
  }
}

// File names are never cut: kept whole up to the longest path (4096
// bytes); a longer one stops the run.
TEST(GETCMD, FileNamesAreTakenWhole) {
  for (const std::size_t n : {253u, 4096u}) {
    const std::string name(n, 'L');
    const Decoded d = decode({"IN=" + name, "OUT=" + name});
    EXPECT_FALSE(d.stopped) << n;
    EXPECT_EQ(d.model, name);
    EXPECT_EQ(d.out, name);
  }
  for (const char* key : {"IN=", "OUT="}) {
    // One byte over the limit. The keys are tried one at a time because a stop at the first would
    // hide the second.
    const Decoded d = decode({key + std::string(4097, 'L')});
    EXPECT_TRUE(d.stopped) << key;
    EXPECT_EQ(d.stop_status, 1) << key;
  }
}

TEST(GETCMD, LengthTextHoldsTwelveCharacters) {
  EXPECT_EQ(decode({"LEN=12345678901234"}).lentxt, "123456789012");
}

TEST(GETCMD, NoArgumentsMeansPrompts) {
  const Decoded d = decode({});
  EXPECT_EQ(d.cmdgiven, 0);
}

// Arguments are taken from left to right, so IN= before the help word is kept and OUT= after it is
// not reached. Help stops with status 0, an over-long name with 1.
TEST(GETCMD, HelpAnywhereStopsAfterTakingEarlierArguments) {
  for (const char* help : {"?", "help", "H", "HELP=1"}) {
    SCOPED_TRACE(help);
    const Decoded d = decode({"IN=a.txt", help, "OUT=b.out"});
    EXPECT_TRUE(d.stopped);
    EXPECT_EQ(d.stop_status, 0);
    EXPECT_EQ(d.model, "a.txt");
    EXPECT_EQ(d.out, "");
  }
}

// Only a dot after the last slash or backslash starts an extension: dir.x/run has none and gains
// .out, while a.b.txt loses just its last part.
TEST(INNAM, DefaultListingNameReplacesTheExtension) {
  struct Case {
    const char* model;
    const char* listing;
  };
  const Case cases[] = {
      {"run.txt", "run.out"},           {"run", "run.out"},
      {"a.b.txt", "a.b.out"},           {"dir.x/run", "dir.x/run.out"},
      {"dir.x\\run", "dir.x\\run.out"}, {"/tmp/d/m.TXT", "/tmp/d/m.out"},
  };
  for (const auto& c : cases) EXPECT_EQ(default_listing_name(c.model), c.listing) << c.model;
}

TEST(INNAM, OpensModelAndListingAndSetsTheFolder) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::current_path() / "innam_case";
  fs::create_directories(dir);
  std::ofstream(dir / "m.txt") << "/TITLE\nT\n/END\n";
  const std::string model = (dir / "m.txt").string();

  reset_records();
  std::vector<std::string> args = {"pellam", "IN=" + model, "LEN=1000000"};
  int32_t LEN = 0;
  INNAM(LEN, args);
  EXPECT_EQ(LEN, 1000000);
  EXPECT_EQ(MODELFN.str(), model);
  EXPECT_EQ(MODELDIR.str(), dir.string() + "/");
  EXPECT_EQ(OUTFN.str(), (dir / "m.out").string());
  EXPECT_TRUE(rt::is_open(UNIT_MODEL));
  EXPECT_TRUE(rt::is_open(UNIT_LISTING));
  // The listing takes its name when it is closed complete, not before.
  EXPECT_FALSE(fs::exists(dir / "m.out"));
  EXPECT_TRUE(LISTING_CLOSED());
  rt::close_all();
  EXPECT_TRUE(fs::exists(dir / "m.out"));

  reset_records();
  args = {"pellam", "IN=m.txt"};
  fs::current_path(dir);
  INNAM(LEN, args);
  fs::current_path(dir.parent_path());
  // LEN still held 1000000 from the first run, so 0 shows that INNAM sets it even when no LEN= is
  // given.
  EXPECT_EQ(LEN, 0);
  EXPECT_TRUE(MODELDIR.is_blank());
  rt::close_all();
}

// A listing that would replace an existing file waits in memory for its
// file; the program-wide reset forgets it, so that a later run in the same
// process never puts its own listing under the earlier run's name.
TEST(INNAM, ResetForgetsAListingHeldInMemory) {
  namespace fs = std::filesystem;
  std::ofstream("held.txt") << "/TITLE\nT\n/END\n";
  // Having held.out there beforehand is what makes INNAM keep the listing in memory, since
  // held.txt gives that name by default.
  std::ofstream("held.out") << "old listing\n";
  reset_records();
  int32_t LEN = 0;
  INNAM(LEN, std::vector<std::string>{"pellam", "IN=held.txt", "LEN=1000000"});
  rt::close_all();
  reset_records();
  ASSERT_EQ(rt::open(UNIT_LISTING, "other.out", rt::Status::Replace), 0);
  LISTING_TO_FILE();
  rt::close_all();
  EXPECT_TRUE(fs::exists("other.out"));
  std::ifstream f("held.out");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(f), {}), "old listing\n");
}

// A listing write that failed at the HTML listing's finish (whose flush
// cleared the unit's error) still makes the close report a failure.
TEST(LISTING_CLOSED, FailureFoundByTheHtmlFinishCounts) {
  namespace fs = std::filesystem;
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const fs::path home = fs::current_path(), dir = home / "listing_closed_case";
  fs::create_directories(dir);
  fs::current_path(dir);
  reset_records();
  ASSERT_EQ(rt::open(UNIT_LISTING, "/dev/full", rt::Status::Replace), 0);
  int32_t code = 0;
  HTMWRI(code);
  rt::write(UNIT_LISTING, "(A)", {std::string_view("  CPU time =  0.002 seconds")});
  code = -1;
  HTMWRI(code);
  // Capture begins only now, so the message must come from the close itself and not from HTMWRI.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(LISTING_CLOSED());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("/dev/full cannot be written"),
            std::string::npos);
  EXPECT_FALSE(rt::is_open(UNIT_LISTING));
  // A written listing closes as written.
  reset_records();
  ASSERT_EQ(rt::open(UNIT_LISTING, "fine.out", rt::Status::Replace), 0);
  code = 0;
  HTMWRI(code);
  code = -1;
  HTMWRI(code);
  EXPECT_TRUE(LISTING_CLOSED());
  EXPECT_TRUE(fs::exists("fine.HTM"));
  rt::close_all();
  fs::current_path(home);
}

TEST(INNAM, MissingOrBlankModelStopsWithoutListing) {
  namespace fs = std::filesystem;
  for (const char* arg : {"IN=no_such_model.txt", "OUT=x.out"}) {
    SCOPED_TRACE(arg);
    reset_records();
    // Removed in each round, so a file found afterwards can only come from this round.
    fs::remove("x.out");
    std::vector<std::string> args = {"pellam", arg, "OUT=x.out"};
    int32_t LEN = 0;
    try {
      INNAM(LEN, args);
      ADD_FAILURE() << "no stop";
    } catch (const rt::Stop& s) {
      EXPECT_EQ(s.status, 1);
    }
    EXPECT_FALSE(rt::is_open(UNIT_LISTING));
    EXPECT_FALSE(fs::exists("x.out"));
  }
}

}  // namespace
}  // namespace pellam
