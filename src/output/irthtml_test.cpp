// Tests of the interactive results page: its life over the replications,
// the data arrays, the panes, label escaping and the files it cannot write.
#include "output/irthtml.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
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

// The entries of the current folder whose names hold "run.html" (the page
// and anything written on its way there).
std::vector<std::string> page_entries() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator("."))
    if (e.path().filename().string().find("run.html") != std::string::npos)
      names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
const std::vector<std::string> kNoPage{};
const std::vector<std::string> kPage{"run.html"};

class PageTest : public OutputTest {
 protected:
  std::vector<double> se;

  void SetUp() override {
    OutputTest::SetUp();
    reset_irthtml_page();
    fs::remove("run.html");
    rt::close(UNIT_LISTING);
    ASSERT_EQ(rt::open(UNIT_LISTING, "run.out", rt::Status::Replace), 0);
    RUNOPT.ESTIMATE = 2;
    TECOPT.ARBADF = 1;
    NTOTAL = 500;
  }
  void TearDown() override {
    reset_irthtml_page();
    rt::close(UNIT_HTMLRESULT);
    OutputTest::TearDown();
  }
  // 2PL items with slopes 1 and intercepts 0.5 (M = 2, D = 1).
  void twopl(int32_t n) {
    layout(2, 1, n);
    indx.clear();
    for (int32_t j = 1; j <= n; ++j) {
      item(j, 12, 2);
      put(j, 3, 0.5);
      put(j, 5, 1.0);
      indx.push_back(j);
      std::string l(1, 'I');
      l += std::to_string(j);
      name(j, l);
    }
    finish();
  }
  // Label of variable V, copied byte by byte into its 32-character slot.
  void name(int32_t v, const std::string& text) {
    for (std::size_t i = 0; i < text.size() && i < 32; ++i)
      labels[std::size_t(v - 1) * 32 + i] = text[i];
  }
  void finish() {
    PARVAL.NFRCE = int32_t(X.size());
    se.assign(X.size(), 0.125);
  }
  void call(double f = 100.0) { IRTHTML(X, f, se, indx, labels); }
  // One replication without simulation; the page's text.
  std::string page(double f = 100.0) {
    call(f);
    return read_file("run.html");
  }
  static bool has(const std::string& text, const std::string& line) {
    std::string t(1, '\n'), want(1, '\n');
    t += text;
    want += line;
    want += '\n';
    return t.find(want) != std::string::npos;
  }
  // The parameter arrays alone, written to a memory unit.
  std::string par() {
    rt::open_memory(UNIT_HTMLRESULT);
    IRTHTML_PAR(UNIT_HTMLRESULT, 1, X, se);
    std::string s = rt::contents(UNIT_HTMLRESULT);
    rt::close(UNIT_HTMLRESULT);
    return s;
  }
  std::string right() {
    rt::open_memory(UNIT_HTMLRESULT);
    IRTHTML_RIGHT(UNIT_HTMLRESULT);
    std::string s = rt::contents(UNIT_HTMLRESULT);
    rt::close(UNIT_HTMLRESULT);
    return s;
  }
};

TEST_F(PageTest, RunWithoutSimulationWritesOneCompletePage) {
  twopl(2);
  const std::string p = page();
  EXPECT_TRUE(has(p, "  var RTYPE=\"REGULAR\""));
  EXPECT_TRUE(has(p, "  var TTYPE=\"MCEM\""));
  EXPECT_TRUE(has(p, "  var NREP=    1"));
  EXPECT_TRUE(has(p, "  var CASES=  500"));
  EXPECT_TRUE(has(p, "  CPTYPE[    1]=\"2PL\""));
  EXPECT_TRUE(has(p, "  LOGTWO[    0]=\"200.000\""));
  EXPECT_TRUE(has(p, "  Alpha[    0][    1][    0]=\"1.000\""));
  EXPECT_EQ(p.find("Number of Replication"), std::string::npos);
  EXPECT_EQ(p.find("LOGTWO[    1]"), std::string::npos);
  EXPECT_TRUE(p.starts_with("<!DOCTYPE html PUBLIC"));
  EXPECT_TRUE(p.ends_with("//]]>\n</script>\n</body></html>\n"));
  // The page names this program; the scripts are character data.
  EXPECT_TRUE(has(
      p, "  document.write(\"<h1>Pellam: results of the Monte Carlo EM estimation</h1>\");"));
  EXPECT_EQ(p.find("Orvex"), std::string::npos);
  EXPECT_TRUE(has(p, "<meta name=\"generator\" content=\"Pellam results page\" />"));
  EXPECT_TRUE(has(p, "//<![CDATA["));
  EXPECT_NE(p.find("function ShowCompForm(elm){"), std::string::npos);
  EXPECT_EQ(page_entries(), kPage);
  EXPECT_FALSE(IRTHTML_PAGE.open);
}

TEST_F(PageTest, ThreeReplicationsGrowOnePageFinishedAtTheLast) {
  twopl(2);
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = 3;
  for (int32_t r = 1; r <= 3; ++r) {
    SIMOPT.REPNO = r;
    if (r == 2) {
      NTOTAL = 999;  // the head keeps the first call's values
      name(1, "LATER");
    }
    call(10.0 * r);
    // Until the page is complete it has no name, nor anything else.
    if (r < 3) {
      EXPECT_EQ(page_entries(), kNoPage) << r;
    }
  }
  const std::string p = read_file("run.html");
  EXPECT_TRUE(has(p, "  var RTYPE=\"SIMULATE\""));
  EXPECT_TRUE(has(p, "  var NREP=    3"));
  EXPECT_TRUE(has(p, "  var CASES=  500"));
  EXPECT_TRUE(has(p, "  CLABEL[    0]=\"I1\""));
  const std::size_t a = p.find("LOGTWO[    0]=\"20.000\""), b = p.find("LOGTWO[    1]=\"40.000\""),
                    c = p.find("LOGTWO[    2]=\"60.000\""), f = p.find("function ClearSingleItem");
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  EXPECT_LT(c, f);
  EXPECT_NE(p.find("Number of Replication: \",NREP,\"</p>\");"), std::string::npos);
  EXPECT_NE(p.find("<tr id=\\\"NR_3_2\\\">"), std::string::npos);
  EXPECT_EQ(page_entries(), kPage);
}

TEST_F(PageTest, RunEndingEarlyLeavesTheCompletePageInPlace) {
  twopl(1);
  { std::ofstream("run.html") << "complete page\n"; }
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = 3;
  SIMOPT.REPNO = 1;
  call();
  rt::close_all();
  reset_irthtml_page();
  EXPECT_EQ(read_file("run.html"), "complete page\n");
  EXPECT_EQ(page_entries(), kPage);
}

// Replications without cases are skipped and call nothing: the first one
// estimated starts the page, the page numbers the replications it holds
// 1, 2, ..., and when the last replication is skipped IRTHTML_END finishes
// the page, which then says how many it holds.
TEST_F(PageTest, SkippedReplicationsLeaveNoEntries) {
  twopl(2);
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = 4;
  for (const int32_t r : {2, 3}) {
    SIMOPT.REPNO = r;
    call(10.0 * r);
  }
  EXPECT_FALSE(fs::exists("run.html"));
  SIMOPT.REPNO = 4;
  IRTHTML_END();
  const std::string p = read_file("run.html");
  EXPECT_EQ(page_entries(), kPage);
  EXPECT_TRUE(has(p, "  var NREP=    4"));
  EXPECT_TRUE(has(p, "  NREP=    2;"));
  EXPECT_LT(p.find("  NREP=    2;"), p.find("function ClearSingleItem"));
  EXPECT_NE(p.find("LOGTWO[    0]=\"40.000\""), std::string::npos);
  EXPECT_NE(p.find("LOGTWO[    1]=\"60.000\""), std::string::npos);
  EXPECT_EQ(p.find("LOGTWO[    2]="), std::string::npos);
  EXPECT_NE(p.find("<tr id=\\\"NR_2_2\\\">"), std::string::npos);
  EXPECT_EQ(p.find("<tr id=\\\"NR_3_"), std::string::npos);
  EXPECT_TRUE(has(p, "</body></html>"));
  IRTHTML_END();  // nothing left to finish
  EXPECT_EQ(read_file("run.html"), p);
}

TEST_F(PageTest, CellValuesAndStandardErrors) {
  // Item 1: guessing fixed at 0, intercept fixed at 1, slope at FXCE(2);
  // item 2: a free guessing shared with items 3 and 4.
  layout(2, 1, 4);
  for (int32_t j = 1; j <= 4; ++j) item(j, 13, 2);
  PARVAL.FXCE[1] = 0.75;
  fix(1, 1, 0);
  fix(1, 3, -1);
  fix(1, 5, -3);
  const int32_t g = put(2, 1, 0.2);
  fix(3, 1, g);
  fix(4, 1, g);
  for (int32_t j = 2; j <= 4; ++j) {
    put(j, 3, 1.0);
    put(j, 5, 2.0);
  }
  finish();
  const std::string s = par();
  // A guessing slot fixed at 0 has no figure, as in the listing's table.
  EXPECT_TRUE(has(s, "  Gamma[    0][    0]=\"-\""));
  EXPECT_TRUE(has(s, "  GSE[    0][    0]=\" \""));
  EXPECT_TRUE(has(s, "  B[    0][    0][    0]=\"1.333\""));  // 1 / 0.75
  EXPECT_TRUE(has(s, "  BSE[    0][    0][    0]=\"-\""));
  EXPECT_TRUE(has(s, "  Alpha[    0][    0][    0]=\"0.750\""));
  EXPECT_TRUE(has(s, "  ASE[    0][    0][    0]=\"-\""));
  EXPECT_TRUE(has(s, "  GammaF[    0][    0]=    0"));
  for (int i = 1; i <= 3; ++i)
    EXPECT_TRUE(has(s, "  GammaF[    0][    " + std::to_string(i) + "]=    3")) << i;
  EXPECT_TRUE(has(s, "  BF[    0][    1][    0]=    1"));
  EXPECT_TRUE(has(s, "  B[    0][    1][    0]=\"0.500\""));
  EXPECT_TRUE(has(s, "  GSE[    0][    1]=\"0.125\""));
  // No standard errors computed, or a rotation: blanks for free parameters.
  for (auto set : {+[] { TECOPT.ARBADF = 0; }, +[] { FACINF.ROTATION = 1; }}) {
    TECOPT.ARBADF = 1;
    FACINF.ROTATION = 0;
    set();
    const std::string t = par();
    EXPECT_TRUE(has(t, "  GSE[    0][    1]=\" \""));
    EXPECT_TRUE(has(t, "  ASE[    0][    1][    0]=\" \""));
    EXPECT_TRUE(has(t, "  ASE[    0][    0][    0]=\"-\""));
  }
}

TEST_F(PageTest, InterceptConversions) {
  struct Case {
    int32_t M, D, type;
    std::vector<double> b;
    double a;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {2, 1, 12, {1.0}, 2.0, {"0.500"}},
      {2, 1, 12, {1.0}, 0.0, {"-"}},                   // no slope: no difficulty, as listed
      {3, 1, 2, {1.0, 3.0}, 2.0, {"0.500", "1.000"}},  // partial credit
      {3, 1, 3, {1.0, 3.0}, 2.0, {"1.000", "3.000"}},  // rating scale: unchanged
      {2, 2, 12, {1.0}, 2.0, {"0.500"}},               // two dimensions: -B/|a|, as listed
      {3, 2, 2, {1.0, 3.0}, 2.0, {"1.000", "3.000"}},  // partial credit, two: intercepts
  };
  for (const Case& c : cases) {
    reset_model_records();
    X.clear();
    layout(c.M, c.D, 1);
    item(1, c.type, int32_t(c.b.size()) + 1);
    for (std::size_t k = 0; k < c.b.size(); ++k) put(1, int32_t(k) + 3, c.b[k]);
    put(1, c.M + 3, c.a);
    finish();
    const std::string s = par();
    for (std::size_t k = 0; k < c.want.size(); ++k)
      EXPECT_TRUE(has(s, "  B[    0][    0][    " + std::to_string(k) + "]=\"" + c.want[k] + "\""))
          << c.type << " " << c.D << " " << c.a << "\n"
          << s;
  }
}

// A location derived from the estimates (a difficulty, an intersection)
// has the standard error of the derived figure, by the delta method from
// the covariances of the estimates, not that of the intercept it comes
// from; without the covariances it has none. The intercept table's own
// figures (the slopes) keep theirs.
TEST_F(PageTest, DerivedLocationsHaveTheirOwnStandardErrors) {
  struct Case {
    const char* what;
    int32_t M, type;
    std::vector<double> x;    // the item's intercepts, then its slope
    std::vector<double> cov;  // their covariances, by columns
    std::vector<std::string> location, error;
  };
  // 2PL: b = x/a = 0.5, var b = (0.04 - 2 b 0.01 + b^2 0.09) / a^2.
  // Partial credit: x/a = 0.5, 1.0; var = (var x_k + var x_(k-1)) / a^2 +
  // (v/a)^2 var a.
  const Case cases[] = {
      {"2PL", 2, 12, {1.0, 2.0}, {0.04, 0.01, 0.01, 0.09}, {"0.500"}, {"0.115"}},
      {"partial credit",
       3,
       2,
       {1.0, 3.0, 2.0},
       {0.04, 0.0, 0.0, 0.0, 0.09, 0.0, 0.0, 0.0, 0.01},
       {"0.500", "1.000"},
       {"0.103", "0.187"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_model_records();
    X.clear();
    layout(c.M, 1, 1);
    const int32_t K = int32_t(c.x.size());
    item(1, c.type, K);
    for (int32_t k = 1; k < K; ++k) put(1, k + 2, c.x[std::size_t(k - 1)]);
    put(1, c.M + 3, c.x.back());
    finish();
    se.assign(X.size(), 0.2);
    rt::open_memory(UNIT_HTMLRESULT);
    IRTHTML_PAR(UNIT_HTMLRESULT, 1, X, se, c.cov);
    const std::string s = rt::contents(UNIT_HTMLRESULT);
    rt::close(UNIT_HTMLRESULT);
    for (std::size_t k = 0; k < c.location.size(); ++k) {
      const std::string at = "[    0][    0][    " + std::to_string(k) + "]=\"";
      EXPECT_TRUE(has(s, "  B" + at + c.location[k] + "\"")) << s;
      EXPECT_TRUE(has(s, "  BSE" + at + c.error[k] + "\"")) << s;
    }
    EXPECT_TRUE(has(s, "  ASE[    0][    0][    0]=\"0.200\""));
    // Without the covariances: the dash.
    EXPECT_TRUE(has(par(), "  BSE[    0][    0][    0]=\"-\""));
  }
}

TEST_F(PageTest, RightPaneColumns) {
  twopl(3);
  std::string s = right();
  EXPECT_TRUE(has(s, "  document.write(\"<th colspan=\\\"4\\\">Item 1: \"+CPTYPE[    0]+\"</th>\");"));
  EXPECT_TRUE(has(s, "  document.write(\"<th colspan=\\\"2\\\">Item 3: \"+CPTYPE[    2]+\"</th>\");"));
  EXPECT_TRUE(has(s, "  document.write(\"<td>Location1</td><td>S.E.</td>\");"));
  EXPECT_EQ(s.find("Guessing"), std::string::npos);
  EXPECT_TRUE(has(s, "  document.write(\"<h3>Results for Data Set 1</h3>\")"));

  // Three items, M = 3: a 3PL item, a rating-scale item without slope, a
  // nominal item with two categories.
  reset_model_records();
  X.clear();
  layout(3, 1, 3);
  item(1, 13, 3);
  put(1, 1, 0.2);
  put(1, 3, 0.1);
  put(1, 4, 0.2);
  put(1, 6, 1.0);
  item(2, 3, 3);
  put(2, 3, 0.1);
  put(2, 4, 0.2);
  put(2, 3 + 1 + 4, 0.3);  // rating-scale location, slot M + D + 4
  item(3, 5, 2);
  put(3, 3, 0.1);
  put(3, 6, 1.0);
  put(3, 3 + 1 + 4, 0.5);
  finish();
  s = right();
  EXPECT_TRUE(has(s,
                  "  document.write(\"<td align=\\\"right\\\">\"+Gamma[    0][    0]+\"</td><td "
                  "align=\\\"right\\\">\"+GSE[    0][    0]+\"</td>\");"));
  EXPECT_TRUE(has(s, "  document.write(\"<td>S_2</td>\");"));  // family 2
  // The rating-scale item: dash cells for its slope; its location under S_1.
  EXPECT_TRUE(has(s, "  document.write(\"<td align=\\\"center\\\">-</td>\");"));
  EXPECT_TRUE(has(s, "  document.write(\"<td align=\\\"right\\\">\"+S[    0][    1][    0]+\"</td>\");"));
  // The two-category item has no second location: blank cells.
  EXPECT_NE(s.find("  document.write(\"<td>&nbsp;</td><td>&nbsp;</td>\");"), std::string::npos);
  EXPECT_EQ(s.find("B[    0][    2][    1]"), std::string::npos);

  // Rating-scale items only: one S_1 column read through "[0".
  reset_model_records();
  X.clear();
  layout(3, 1, 1);
  item(1, 3, 3);
  put(1, 3, 0.1);
  put(1, 4, 0.2);
  put(1, 8, 0.3);
  finish();
  s = right();
  EXPECT_TRUE(has(s, "  document.write(\"<td align=\\\"right\\\">\"+S[    0][    0][0]+\"</td>\");"));
  EXPECT_TRUE(has(s, "  document.write(\"<td>S_1</td>\");"));
}

// The switch to the tables with standard errors stands only in a run that
// computed them; without, the tables without them show from the start.
TEST_F(PageTest, StandardErrorSwitchOnlyWithErrors) {
  for (const int32_t arbadf : {1, 0}) {
    reset_irthtml_page();
    twopl(1);
    TECOPT.ARBADF = arbadf;
    const std::string p = page();
    EXPECT_EQ(p.find("id=\\\"ShowSE\\\"") != std::string::npos, arbadf == 1) << arbadf;
    EXPECT_EQ(p.find("ShowNoSE\\\" style=\\\"display:block;") != std::string::npos, arbadf == 0);
    EXPECT_EQ(p.find("ShowNormal\\\" style=\\\"display:block;") != std::string::npos, arbadf == 1);
  }
}

TEST_F(PageTest, WideCountsAndModelTypeTexts) {
  twopl(1);
  NTOTAL = 123456;
  const std::string p = page();
  EXPECT_TRUE(has(p, "  var CASES=123456"));
  EXPECT_TRUE(has(p, "  document.write(\"Used Cases: \",CASES,\"<br/>\");"));
  const std::pair<int32_t, std::string> types[] = {{11, "1PL"}, {14, "RM"},  {1, "RM"},
                                                   {2, "PCM"},  {5, "NRM"},  {6, ""},
                                                   {8, ""},     {19, ""},    {4, "GRM"}};
  for (const auto& [code, text] : types) EXPECT_EQ(page_model_type(code), text) << code;
}

TEST_F(PageTest, LabelsAreEscapedForMarkupAndScript) {
  twopl(2);
  name(1, "</script><b>\"x\\y");
  name(2, "a\nb\x01\xff");
  const std::string p = page();
  EXPECT_TRUE(has(p,
                  "  CLABEL[    0]=\"\\u0026lt;/script\\u0026gt;\\u0026lt;b\\u0026gt;\\u0026quot;x\\u005Cy\""))
      << p.substr(0, 2000);
  EXPECT_EQ(p.find("</script><b>"), std::string::npos);
  const std::size_t at = p.find("CLABEL[    1]=");
  ASSERT_NE(at, std::string::npos);
  const std::string line = p.substr(at, p.find('\n', at) - at);
  EXPECT_EQ(line.find('\x01'), std::string::npos);
  EXPECT_EQ(line.find('\xff'), std::string::npos);
}

TEST_F(PageTest, PageThatCannotBeCreatedIsNotedAndLaterCallsWriteNothing) {
  twopl(1);
  // A folder of the page's name, then a page name that is a file the run reads.
  fs::create_directory("run.html");
  SIMOPT.SIMPRES = 1;
  SIMOPT.REPLICATION = 2;
  SIMOPT.REPNO = 1;
  call();
  SIMOPT.REPNO = 2;
  call();
  rt::flush(UNIT_LISTING);
  std::string l = read_file("run.out");
  EXPECT_NE(l.find(" *** ERROR *** THE FILE run.html COULD NOT BE WRITTEN\n               IT IS A FOLDER."),
            std::string::npos);
  EXPECT_EQ(page_entries(), kPage);
  fs::remove("run.html");

  reset_irthtml_page();
  { std::ofstream("run.html") << "data\n"; }
  ASSERT_EQ(rt::open(30, "run.html", rt::Status::Old), 0);
  SIMOPT.SIMPRES = 0;
  call();
  rt::close(30);
  EXPECT_EQ(read_file("run.html"), "data\n");
  EXPECT_EQ(page_entries(), kPage);
}

}  // namespace
}  // namespace pellam::test
