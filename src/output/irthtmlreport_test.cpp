// Tests of the outcome report's file: the whole page against a golden file,
// its name beside the listing, and the files it cannot write.
#include "output/irthtmlreport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "output/output_test_support.h"

namespace pellam::test {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class ReportTest : public OutputTest {
 protected:
  std::vector<double> se;

  // 2PL, three items, two groups; group 2's mean free; standard errors.
  void model() {
    layout(2, 1, 3, 2);
    indx = {1, 2, 3};
    for (int32_t j = 1; j <= 3; ++j) {
      item(j, 12, 2);
      label(j, "ITEM" + std::to_string(j));
    }
    const double B[] = {-0.5, 0.25, 1.125}, a[] = {1.2, 0.8, 1.5};
    for (int32_t g = 1; g <= 2; ++g)
      for (int32_t j = 1; j <= 3; ++j) {
        put((g - 1) * 3 + j, 3, B[j - 1] + 0.1 * (g - 1));
        put((g - 1) * 3 + j, 5, a[j - 1]);
      }
    GRPCOM.MEANCD[0] = 0;
    GRPCOM.SDCD[0] = -1;
    GRPCOM.MEANCD[1] = put(600, 1, 0.4);
    GRPCOM.SDCD[1] = -1;
    PARVAL.NFRCE = int32_t(X.size());
    for (std::size_t i = 0; i < X.size(); ++i) se.push_back(0.05 + 0.01 * double(i));
    NTOTAL = 500;
    TECOPT.ARBADF = 1;
  }
  void report() {
    const std::vector<double> none;
    IRTHTMLREPORT(X, 1234.5678, se, indx, labels, none, none, none, none, none, none, none);
  }
  // EAP scores of four patterns, two per group, on the pattern scratch
  // file; the model file echoed with a comment holding markup.
  std::vector<double> theta, thse, fits[5];
  void scored() {
    {
      std::ofstream("golden.txt") << "/TITLE\n2PL, two groups\n! a<b & \"c\"\n/END\n";
    }
    MODELFN = "golden.txt";
    GRPTITLE[0] = "2PL, two groups";  // as the reader takes it from the model file
    RUNOPT.NQUAD = 7;
    const double w[] = {0.00001, 0.05, 0.2, 0.5, 0.2, 0.05, 0.00001};
    for (std::size_t i = 0; i < 7; ++i) {
      QUADGR.QNODE[i] = -3.0 + double(i);
      QUADGR.QWGT[i] = w[i];
    }
    RUNOPT.LTRAIT = 2;
    DATDES.NNN = 4;
    GRPCOM.NPATG[0] = GRPCOM.NPATG[1] = 2;
    rt::open_memory(UNIT_PATTERN);
    for (const std::vector<int32_t>& r : std::vector<std::vector<int32_t>>{
             {2, 2, 2}, {0, 0, 1, 120}, {1, 1, 1, 130}, {0, 1, 0, 110}, {1, 0, 1, 140}}) {
      std::vector<std::byte> b(r.size() * 4);
      std::memcpy(b.data(), r.data(), b.size());
      rt::write_record(UNIT_PATTERN, b);
    }
    theta = {-0.75, 1.125, -0.25, 0.5, 0.24, 0.26, 0.22, 0.28, 0.01, 0.02, 0.03, 0.04};
    thse = {0.61, 0.72, 0.58, 0.66, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int k = 0; k < 5; ++k)
      for (int i = 0; i < 6; ++i) fits[k].push_back(1.5 * (k + 1) + 0.25 * i);
  }
  void scored_report() {
    IRTHTMLREPORT(X, 1234.5678, se, indx, labels, theta, thse, fits[0], fits[1], fits[2], fits[3],
                  fits[4]);
  }
  void open_listing(const std::string& name) {
    ASSERT_EQ(rt::open(UNIT_LISTING, name, rt::Status::Replace), 0) << name;
  }
};

TEST_F(ReportTest, PageEqualsTheGoldenFile) {
  model();
  scored();
  open_listing("golden.out");
  scored_report();
  rt::close(UNIT_PATTERN);
  std::string page = read_file("golden.html");
  page = std::regex_replace(page, std::regex("Run date: [0-9]{4}/[0-9]{2}/[0-9]{2}"),
                            "Run date: 2025/01/15");
  const std::string want =
      read_file(fs::path(PELLAM_SOURCE_DIR) / "tests/data/output/outcome_report_2pl.html");
  ASSERT_FALSE(want.empty());
  std::istringstream got_lines(page), want_lines(want);
  std::string g, w;
  for (int n = 1; std::getline(want_lines, w); ++n) {
    ASSERT_TRUE(std::getline(got_lines, g)) << "page ends before line " << n;
    EXPECT_EQ(g, w) << "line " << n;
  }
  EXPECT_FALSE(std::getline(got_lines, g)) << "extra line " << g;
  // The longest style rule stands on one line.
  EXPECT_NE(page.find("\n    ul.tabs li { float: left;"), std::string::npos);
  const std::size_t at = page.find("    ul.tabs li { float: left;");
  EXPECT_EQ(page.find('\n', at) - at, 4u + 206u);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "\n THE OUTCOME REPORT IS WRITTEN IN golden.html\n");
}

TEST_F(ReportTest, NameBesideTheListing) {
  model();
  fs::create_directories("runs");
  fs::create_directories("my.data");
  struct Case {
    const char *listing, *report;
  };
  const Case cases[] = {
      {"runs/run1.out", "runs/run1.html"},
      {"run1", "run1.html"},
      {"run1.", "run1.html"},
      {"my.data/run1", "my.data/run1.html"},
      {"my.data\\run2", "my.data/run2.html"},
      {"run3.out   ", "run3.html"},
  };
  for (const Case& c : cases) {
    open_listing(c.listing);
    report();
    EXPECT_TRUE(fs::exists(c.report)) << c.listing;
    EXPECT_NE(read_file(c.report).find("</html>\n"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists("my.html"));
  // A second call rewrites the report.
  se.assign(se.size(), 0.0);
  open_listing("run1");
  report();
  EXPECT_NE(read_file("run1.html").find("<td>&#160;</td>"), std::string::npos);
}

TEST_F(ReportTest, NoListingNameNoReport) {
  model();
  rt::open_memory(UNIT_LISTING);
  report();
  for (const auto& e : fs::directory_iterator(fs::current_path()))
    EXPECT_NE(e.path().extension(), ".html") << e.path();
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

// A report that cannot be created, or would overwrite a file the run reads,
// is named on the listing; the run goes on.
TEST_F(ReportTest, UncreatableReportIsNoted) {
  model();
  fs::create_directories("dir.html");
  { std::ofstream("rd.html") << "data the run reads\n"; }
  ASSERT_EQ(rt::open(UNIT_MODEL, "rd.html", rt::Status::Old), 0);
  for (const std::string stem : {"dir", "rd"}) {
    open_listing(stem + ".out");
    report();
    rt::write(UNIT_LISTING, "(A)", {std::string_view("next line")});
    const std::string reason =
        stem == "dir" ? "IT IS A FOLDER."
                      : "IT IS A FILE THE RUN READS OR WRITES ELSEWHERE (BY ANY NAME OR LETTER CASE).";
    EXPECT_EQ(rt::contents(UNIT_LISTING), "\n *** ERROR *** THE FILE " + stem +
                                              ".html COULD NOT BE WRITTEN\n               " +
                                              reason + "\nnext line\n");
  }
  rt::close(UNIT_MODEL);
  EXPECT_EQ(read_file("rd.html"), "data the run reads\n");
  EXPECT_TRUE(fs::is_directory("dir.html"));
}

// A report cut short by the file-size limit never takes its name: the
// report of an earlier run stays, and the listing names the file and why.
TEST_F(ReportTest, PartialReportLeavesTheEarlierOne) {
  model();
  { std::ofstream("big.html") << "an earlier report\n"; }
  open_listing("big.out");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  report();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(read_file("big.html"), "an earlier report\n");
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** THE FILE big.html COULD NOT BE WRITTEN\n"
            "               FILE TOO LARGE.\n");
}

}  // namespace
}  // namespace pellam::test
