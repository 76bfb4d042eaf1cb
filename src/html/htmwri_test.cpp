// Tests of the HTML form of the listing: the copy's name, its lines in
// order, the table-of-contents entries and the files that cannot be written.
#include "html/htmwri.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> lines_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

const std::vector<std::string> kHead = {
    "<HTML><HEAD>",
    "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">",
    "<META NAME=\"GENERATOR\" CONTENT=\"Pellam\">",
    "<TITLE>Run &lt;1&gt; &amp; &quot;two&quot;</TITLE></HEAD><BODY>",
    "<A NAME=\"TOP\"></A>",
    "<CENTER><H2>Pellam listing</H2></CENTER><UL>"};
const std::vector<std::string> kTrailer = {
    "</PRE>", "<LI><A HREF=\"#TOP\">Return to top of file</A>", "</FONT></TT></HTML>"};

// Each test in a folder of its own (FILE.HTM goes to the current folder).
class HtmwriTest : public testing::Test {
 protected:
  fs::path home;
  void SetUp() override {
    home = fs::current_path();
    const fs::path dir = home / ("htmwri_" + std::string(testing::UnitTest::GetInstance()
                                                             ->current_test_info()
                                                             ->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    reset_option_blocks();
    reset_htmwri_saved();
    // The run's title (blanks before it, as the title record may have)
    // names the copy, escaped.
    GRPTITLE[0] = "  Run <1> & \"two\"";
  }
  void TearDown() override {
    rt::close_all();
    fs::current_path(home);
  }
  static void call(int32_t mode) { HTMWRI(mode); }
  static void put(const std::string& line) { rt::write(UNIT_LISTING, "(A)", {line}); }
  static void open_listing(const std::string& name) {
    ASSERT_EQ(rt::open(UNIT_LISTING, name, rt::Status::Replace), 0);
  }
  // The copy's lines with their padding trimmed; every line checked to be
  // at least 133 bytes.
  static std::vector<std::string> copy_lines(const fs::path& p) {
    std::vector<std::string> out;
    for (std::string l : lines_of(p)) {
      EXPECT_GE(l.size(), 133u) << l;
      l.erase(l.find_last_not_of(' ') + 1);
      out.push_back(l);
    }
    return out;
  }
};

TEST(HtmlCopyName, LastDotOfTheLastComponentAmongItsLastFourCharacters) {
  struct Case {
    const char *listing, *copy;
  };
  const Case cases[] = {
      {"TEST.OUT", "TEST.HTM"},
      {"TEST", "TEST.HTM"},
      {"TEST.O", "TEST.HTM"},
      {"TEST.", "TEST.HTM"},
      {"A.B.C", "A.B.HTM"},
      {"TEST.LISTING", "TEST.LISTING.HTM"},
      {"RUNS.V2/TEST", "RUNS.V2/TEST.HTM"},
      {"RUNS.V2\\TEST", "RUNS.V2\\TEST.HTM"},
      {"X.Y/C", "X.Y/C.HTM"},
      {"C:\\RUNS\\TEST.OUT   ", "C:\\RUNS\\TEST.HTM"},
  };
  for (const Case& c : cases) EXPECT_EQ(html_copy_name(c.listing), c.copy) << c.listing;
  // Any length: the name's own characters are kept.
  const std::string long_name = std::string(70, 'n') + "_LISTING";
  EXPECT_EQ(html_copy_name(long_name), long_name + ".HTM");
  EXPECT_EQ(html_copy_name(std::string(300, 'm') + ".out"), std::string(300, 'm') + ".HTM");
}

// The copy: head lines, the head file's finishing lines, the listing (user
// text escaped, the program's own HTML as it stands), the block after the
// first blank line only, the trailer; lines padded to 133, longer ones whole.
TEST_F(HtmwriTest, CopyHoldsHeadListingBlockAndTrailer) {
  open_listing("run.out");
  call(0);
  call(0);  // a second start (another group's SPECIFICATION) does nothing
  EXPECT_EQ(ECHOIO.html_state, 1);
  const std::string wide(150, 'w');
  put("TITLE <b>x</b> & \"y\"");
  put("0123456789");
  put("");
  put(wide);
  put("   ");
  put("  CPU time =   0.002 seconds ");
  call(-1);
  EXPECT_EQ(ECHOIO.html_state, 0);
  EXPECT_TRUE(rt::is_open(UNIT_LISTING));  // closed and checked by the program's end
  ASSERT_TRUE(rt::close(UNIT_LISTING));
  EXPECT_EQ(htmwri_listing_error(), 0);

  std::vector<std::string> want = kHead;
  for (const char* l : {"<TT><FONT SIZE=1 FACE=\"Courier New\">", "<PRE>"})
    want.push_back(l);
  EXPECT_EQ(lines_of("FILE.HTM"), want);
  for (const char* l :
       {"TITLE &lt;b&gt;x&lt;/b&gt; &amp; &quot;y&quot;", "0123456789", "", "</PRE>",
        "<LI><A HREF=\"#TOP\">Back to the top of the listing</A>", "<PRE>"})
    want.push_back(l);
  want.push_back(wide);
  for (const char* l : {"", "  CPU time =   0.002 seconds"}) want.push_back(l);
  want.insert(want.end(), kTrailer.begin(), kTrailer.end());
  EXPECT_EQ(copy_lines("run.HTM"), want);

  // Byte lengths: a 10-character line padded to 133, the 150-character
  // line whole.
  const auto raw = lines_of("run.HTM");
  EXPECT_EQ(raw[9], "0123456789" + std::string(123, ' '));
  EXPECT_EQ(raw[14], wide);

  // The text listing ends with the three closing lines.
  const auto text = lines_of("run.out");
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(text.end() - 3, text.end()), kTrailer);
}

TEST_F(HtmwriTest, NoBlankLineNoInsertedBlock) {
  open_listing("plain.lst");
  call(0);
  put("ONE");
  put("TWO");
  call(-1);
  rt::close(UNIT_LISTING);
  std::vector<std::string> want = kHead;
  for (const char* l : {"<TT><FONT SIZE=1 FACE=\"Courier New\">", "<PRE>", "ONE", "TWO"})
    want.push_back(l);
  want.insert(want.end(), kTrailer.begin(), kTrailer.end());
  EXPECT_EQ(copy_lines("plain.HTM"), want);
}

// A run without a title: the copy is named by its listing.
TEST_F(HtmwriTest, UntitledRunNamedByItsListing) {
  GRPTITLE[0].set_blank();
  open_listing("a&b.lst");
  call(0);
  put("ONE");
  call(-1);
  rt::close(UNIT_LISTING);
  const auto copy = copy_lines("a&b.HTM");
  ASSERT_GE(copy.size(), 4u);
  EXPECT_EQ(copy[3], "<TITLE>a&amp;b.lst</TITLE></HEAD><BODY>");
}

TEST_F(HtmwriTest, NotAskedNoHtmlFiles) {
  open_listing("run.out");
  put("LINE");
  for (int32_t mode : {5, -1}) call(mode);
  EXPECT_TRUE(rt::is_open(UNIT_LISTING));
  rt::close(UNIT_LISTING);
  EXPECT_FALSE(fs::exists("FILE.HTM"));
  EXPECT_FALSE(fs::exists("run.HTM"));
  EXPECT_EQ(lines_of("run.out"), std::vector<std::string>{"LINE"});
}

// Entries 1..29 called directly: each written once, to the head file and as
// an anchor block in the listing (copied unescaped); above 29 nothing.
TEST_F(HtmwriTest, TableOfContentsEntries) {
  open_listing("toc.out");
  call(3);  // switch off: nothing
  call(0);
  put("A & B");
  for (int32_t mode : {5, 29, 5, 30, 1}) call(mode);
  call(-1);
  rt::close(UNIT_LISTING);
  const auto head = lines_of("FILE.HTM");
  const auto entry = [](const char* code, std::string title) {
    title.resize(50, ' ');
    return "<LI><A HREF=\"#" + std::string(code) + "\">" + title + "</A>";
  };
  ASSERT_EQ(head.size(), 6u + 3u + 2u);
  EXPECT_EQ(head[6], entry("STRUCREP", "STRUCTURAL REPRESENTATION"));
  EXPECT_EQ(head[7], entry("LAGRANGE", "LAGRANGE MULTIPLIER TEST"));
  EXPECT_EQ(head[8], entry("SIMULDEF", "SIMULATION DEFINITIONS"));
  const auto block = [](const char* code) {
    return std::vector<std::string>{"</PRE>",
                                    "<LI><A HREF=\"#TOP\">Return to top of file</A>",
                                    "<A NAME=\"" + std::string(code) + "\"></A>", "<PRE>"};
  };
  std::vector<std::string> want = {"A & B"};
  for (const char* code : {"STRUCREP", "LAGRANGE", "SIMULDEF"}) {
    const auto b = block(code);
    want.insert(want.end(), b.begin(), b.end());
  }
  want.insert(want.end(), kTrailer.begin(), kTrailer.end());
  EXPECT_EQ(lines_of("toc.out"), want);
  auto copy = copy_lines("toc.HTM");
  ASSERT_EQ(copy.size(), head.size() + want.size());
  want[0] = "A &amp; B";
  EXPECT_EQ(std::vector<std::string>(copy.end() - std::ptrdiff_t(want.size()), copy.end()), want);
  // After the finish the switch is off: entries do nothing.
  open_listing("after.out");
  call(7);
  rt::close(UNIT_LISTING);
  EXPECT_TRUE(lines_of("after.out").empty());
}

// A head file that cannot be created when it is placed: a note, the HTML
// listing off, the run goes on; neither a second start nor the finish tries
// again.
TEST_F(HtmwriTest, HeadFileNotCreatable) {
  fs::create_directories("FILE.HTM");
  rt::open_memory(UNIT_LISTING);
  call(0);
  call(0);
  EXPECT_EQ(ECHOIO.html_state, 1);  // the head lines wait in memory
  place_html_head();
  EXPECT_EQ(ECHOIO.html_state, 0);
  call(0);
  call(-1);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** NOTE *** THE HTML LISTING IS LEFT OUT: ITS HEAD FILE COULD NOT BE CREATED:\n"
            "               FILE.HTM\n");
  EXPECT_TRUE(fs::is_directory("FILE.HTM"));
}

// A head file or a copy that would be one file with another output of the
// run (here the copy run.HTM and a plot file RUN.HTM): a note, the HTML
// listing left out, the other output's name untouched.
TEST_F(HtmwriTest, AnotherOutputOfTheRunIsLeftAlone) {
  rt::open_memory(UNIT_LISTING, "run.out");
  call(0);
  const std::vector<std::string> outputs = {"run.out", "RUN.HTM"};
  place_html_head(outputs);
  EXPECT_EQ(ECHOIO.html_state, 0);
  call(-1);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** NOTE *** THE HTML LISTING IS LEFT OUT: run.HTM\n"
            "               IS ANOTHER OUTPUT OF THIS RUN.\n");
  EXPECT_FALSE(fs::exists("FILE.HTM") || fs::exists("run.HTM") || fs::exists("RUN.HTM"));
}

// A copy that cannot be opened, a copy not written completely (removed), a
// copy name that is a file the run reads or the head file: the error line,
// the run goes on.
TEST_F(HtmwriTest, CopyFailures) {
  const std::string error_line = " *** ERROR OPENING FILE ";
  fs::create_directories("dir.HTM");
  { std::ofstream("data.HTM") << "data the run reads\n"; }
  ASSERT_EQ(rt::open(UNIT_MODEL, "data.HTM", rt::Status::Old), 0);
  // "FILE.out" would be copied onto the head file itself.
  for (const std::string stem : {"dir", "data", "FILE"}) {
    reset_htmwri_saved();
    open_listing(stem + ".out");
    call(0);
    put("LINE");
    call(-1);
    put("NEXT");
    ASSERT_TRUE(rt::close(UNIT_LISTING));
    auto text = lines_of(stem + ".out");
    ASSERT_EQ(text.size(), 1u + 3u + 2u);
    EXPECT_EQ(text[4], error_line + stem + ".HTM" + std::string(64 - stem.size() - 4, ' '));
    EXPECT_EQ(text[5], "NEXT");
  }
  rt::close(UNIT_MODEL);
  EXPECT_EQ(lines_of("data.HTM"), std::vector<std::string>{"data the run reads"});
  EXPECT_EQ(lines_of("FILE.HTM").size(), 6u + 2u);

  // Cut short by the file-size limit: removed, the error line at the
  // listing's end.
  reset_htmwri_saved();
  open_listing("big.out");
  call(0);
  for (int i = 0; i < 12; ++i) put("LINE " + std::to_string(i));
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 1500;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  call(-1);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(rt::close(UNIT_LISTING));
  EXPECT_FALSE(fs::exists("big.HTM"));
  const auto text = lines_of("big.out");
  ASSERT_EQ(text.size(), 12u + 3u + 1u);
  EXPECT_EQ(text.back().substr(0, 32), error_line + "big.HTM ");
}

// A listing whose write failed gets no copy; its failure is kept for the
// program's end, since the flush clears it from the unit.
TEST_F(HtmwriTest, FailedListingNoCopy) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(rt::open(UNIT_LISTING, "/dev/full", rt::Status::Replace), 0);
  call(0);
  put("LINE");
  call(-1);
  EXPECT_NE(htmwri_listing_error(), 0);
  EXPECT_EQ(ECHOIO.html_state, 0);
  EXPECT_FALSE(rt::is_open(UNIT_HTMLHEAD));
  EXPECT_FALSE(fs::exists("/dev/full.HTM"));
  reset_htmwri_saved();
  EXPECT_EQ(htmwri_listing_error(), 0);
}

}  // namespace
}  // namespace pellam
