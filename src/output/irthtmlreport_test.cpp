// Tests of the outcome report's file: the whole page against a golden file,
// its name beside the listing, and the files it cannot write.
#include "output/irthtmlreport.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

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
  void open_listing(const std::string& name) {
    ASSERT_EQ(rt::open(UNIT_LISTING, name, rt::Status::Replace), 0) << name;
  }
};

TEST_F(ReportTest, PageEqualsTheGoldenFile) {
  model();
  open_listing("golden.out");
  report();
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
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");  // nothing said on the listing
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
  EXPECT_NE(read_file("run1.html").find("<td>&nbsp;</td>"), std::string::npos);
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
    EXPECT_EQ(rt::contents(UNIT_LISTING),
              "\n *** NOTE *** THE OUTCOME REPORT COULD NOT BE CREATED:\n               " + stem +
                  ".html\nnext line\n");
  }
  rt::close(UNIT_MODEL);
  EXPECT_EQ(read_file("rd.html"), "data the run reads\n");
  EXPECT_TRUE(fs::is_directory("dir.html"));
}

// A report cut short by the file-size limit is removed and named.
TEST_F(ReportTest, PartialReportIsRemoved) {
  model();
  open_listing("big.out");
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 2000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  report();
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(fs::exists("big.html"));
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** NOTE *** THE OUTCOME REPORT COULD NOT BE WRITTEN AND WAS REMOVED:\n"
            "               big.html\n");
}

}  // namespace
}  // namespace pellam::test
