// Tests of the item parameter file: the text form's lines, blocks and
// continuation lines, the ZUV form read back by the parameter-file reader,
// the Hessian block against an independent Hessian, the file name and the
// failures.
#include "output/wrpara.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "data/openpa.h"
#include "likelihood/likelihood_test_support.h"
#include "output/outfile_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

namespace fs = std::filesystem;

class WrparaTest : public LikelihoodTest {
 protected:
  std::string labels = std::string(32 * 200, ' ');
  std::vector<int32_t> indx;
  std::vector<double> H;

  void SetUp() override {
    LikelihoodTest::SetUp();
    reset_mldata_words();
    rt::open_memory(UNIT_LISTING);
    SAVOPT.CONTENT = 2;
    SAVOPT.TYPE = 1;
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    reset_mldata_words();
    LikelihoodTest::TearDown();
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
  // N items of model code TYPE with K categories (MAXCAT M, D dimensions):
  // intercepts and slopes free, labels "ITEM<j>".
  void items(int32_t n, int32_t type, int32_t K, int32_t M = 2, int32_t D = 1) {
    layout(M, D, n);
    indx.clear();
    for (int32_t j = 1; j <= n; ++j) {
      item(j, type, K);
      for (int32_t k = 1; k <= K - 1; ++k) put(j, k + 2, -0.5 + 0.25 * k + 0.01 * j);
      for (int32_t d = 1; d <= D; ++d) put(j, M + 2 + d, 0.9 + 0.02 * j + 0.1 * d);
      const std::string l = "ITEM" + std::to_string(j);
      labels.replace(std::size_t(j - 1) * 32, l.size(), l);
      indx.push_back(j);
    }
    PARVAL.NFRCE = int32_t(X.size());
    NTOTAL = 100;
  }
  void save(const std::string& name, double fval2 = 500.0) {
    SAVEFN[0] = name;
    H.assign(std::size_t(PARVAL.NFRCE) * std::size_t(PARVAL.NFRCE), 0.0);
    WRPARA(X, indx, labels, fval2, H, IY, COV);
  }
  std::vector<double> COV;
};

TEST_F(WrparaTest, TextFormOfA2PL) {
  items(10, 12, 2);
  PARVAL.NFRCE = 20;
  save("par.txt");
  const auto l = file_lines("par.txt");
  ASSERT_EQ(l.size(), 14U);
  EXPECT_EQ(l[0], "    10     1     2");
  // AIC and BIC over NTOTAL = 100 cases, in double precision as the
  // listing's (a float's 592.10339 is off in the fifth decimal).
  EXPECT_EQ(l[1], rt::format("(3(F15.5,1X))", {500.0, 540.0, 500.0 + std::log(100.0) * 20.0}));
  EXPECT_EQ(l[1], "      500.00000       540.00000       592.10340");
  EXPECT_EQ(l[2].substr(0, 26), "ITEM1        ITEM2        ");
  EXPECT_EQ(l[3], rt::format("(2I6,30(F14.5,1X))", {12, 2, X[0], X[1]}));
  EXPECT_EQ(l[13], "     0     0     0");
}

TEST_F(WrparaTest, ContinuationLinesAndCategoryValues) {
  // 150 items: the labels on two lines of 100 and 50 names.
  items(150, 12, 2);
  save("many.txt");
  auto l = file_lines("many.txt");
  EXPECT_EQ(l[2].size(), 100U * 13 - 1);
  EXPECT_EQ(l[3].size(), 50U * 13 - 1);
  EXPECT_EQ(l[3].substr(0, 13), "ITEM101      ");

  // A partial-credit item with its slope fixed at 1: the first intercept,
  // then the differences; a 2-category item of a 4-category model: one
  // category value.
  X.clear();
  layout(4, 1, 2);
  item(1, 2, 4);
  const int32_t b1 = put(1, 3, 0.2), b2 = put(1, 4, 0.5), b3 = put(1, 5, 1.25);
  fix(1, 7, -1);
  item(2, 12, 2);
  put(2, 3, -0.3);
  put(2, 7, 1.1);
  PARVAL.NFRCE = int32_t(X.size());
  indx = {1, 2};
  save("pc.txt");
  l = file_lines("pc.txt");
  EXPECT_EQ(l[3], rt::format("(2I6,30(F14.5,1X))",
                             {2, 4, X[b1 - 1], X[b2 - 1] - X[b1 - 1], X[b3 - 1] - X[b2 - 1], 1.0}));
  EXPECT_EQ(l[4], rt::format("(2I6,30(F14.5,1X))", {12, 2, -0.3, 1.1}));

}

// The text form holds the listing's figures for every family: NA where the
// item's model has no value (a slope on a trait the item is not on, the
// slope of rating scale and nominal items), the threshold the rating scale
// fixes at 0 as 0, and after the slopes the rating scale item's location and
// the nominal item's category slopes; no field of asterisks.
TEST_F(WrparaTest, TextFormOfEveryFamily) {
  const auto value = [](double v) { return rt::format("(F14.5)", {v}) + " "; };
  const std::string na = std::string(12, ' ') + "NA ";
  const auto line = [](std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
  };
  {  // rating scale: two items, thresholds shared, the last fixed at 0
    X.clear();
    layout(4, 1, 2);
    item(1, 3, 4);
    item(2, 3, 4);
    const int32_t t1 = put(1, 3, -1.5), t2 = put(1, 4, 0.25);
    for (int32_t j = 1; j <= 2; ++j) {
      PATTERN_MATRIX.at(j, 3) = t1;
      PATTERN_MATRIX.at(j, 4) = t2;
      put(j, 9, 0.5 * j);
    }
    indx = {1, 2};
    PARVAL.NFRCE = int32_t(X.size());
    save("rs.txt");
    const auto l = file_lines("rs.txt");
    EXPECT_EQ(l[4], line(rt::format("(2I6)", {3, 4}) + value(-1.5) + value(0.25) + value(0.0) + na +
                         value(1.0)));
  }
  {  // nominal: intercepts, no slope of the trait, category slopes
    X.clear();
    layout(4, 1, 1);
    item(1, 5, 4);
    for (int32_t k = 1; k <= 3; ++k) put(1, k + 2, 0.5 * k);
    for (int32_t k = 1; k <= 3; ++k) put(1, 8 + k, -0.25 * k);
    indx = {1};
    PARVAL.NFRCE = int32_t(X.size());
    save("nr.txt");
    EXPECT_EQ(file_lines("nr.txt")[3],
              line(rt::format("(2I6)", {5, 4}) + value(0.5) + value(1.0) + value(1.5) + na +
                   value(-0.25) + value(-0.5) + value(-0.75)));
  }
  {  // two traits: a graded item on trait 2 only
    X.clear();
    layout(3, 2, 1);
    item(1, 4, 3);
    put(1, 3, -0.5);
    put(1, 4, 0.5);
    put(1, 7, 1.25);
    indx = {1};
    PARVAL.NFRCE = int32_t(X.size());
    save("two.txt");
    EXPECT_EQ(file_lines("two.txt")[3],
              line(rt::format("(2I6)", {4, 3}) + value(-0.5) + value(0.5) + na + value(1.25)));
  }
  for (const char* f : {"rs.txt", "nr.txt", "two.txt"})
    EXPECT_EQ(file_text(f).find('*'), std::string::npos) << f;
}

TEST_F(WrparaTest, MultilevelBlockByTheCodeRule) {
  items(2, 12, 2);
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 2;
  MLRCOM.MLSIZE2 = 2;
  MLRCOM.MLNRAND = 2;
  const int32_t g = put(500, 1, 0.75);  // B0 free
  fix(500, 2, -1);                      // B1 fixed at 1
  PARVAL.FXCE[1] = 2.5;
  D1CODE = -3;                          // D1 = FXCE(2)
  put(501, 1, -0.25);
  fix(501, 2, 0);
  put(502, 1, 0.5);
  put(502, 2, 0.125);
  PATTERN_MATRIX.RPATMX[0] = put(600, 1, 0.9);  // U0 variance free
  PATTERN_MATRIX.RPATMX[1] = -1;                // covariance: not free, 0
  PATTERN_MATRIX.RPATMX[2] = put(600, 2, 0.4);
  PARVAL.NFRCE = int32_t(X.size());
  save("ml.txt");
  const auto l = file_lines("ml.txt");
  ASSERT_EQ(l.size(), 12U);
  EXPECT_EQ(l[5], "     1     2     2");
  EXPECT_EQ(l[6], rt::format("(30(F12.5,1X))", {X[g - 1], 1.0, 2.5}));
  EXPECT_EQ(l[7], rt::format("(30(F12.5,1X))", {-0.25, 0.0}));
  EXPECT_EQ(l[8], rt::format("(30(F12.5,1X))", {0.5, 0.125}));
  EXPECT_EQ(l[9], rt::format("(30(F12.5,1X))", {0.9}));
  EXPECT_EQ(l[10], rt::format("(30(F12.5,1X))", {0.0, 0.4}));
  EXPECT_EQ(l[11], "     0     0     0");
}

// The ZUV form read back by the parameter-file reader, as the equating
// reads it.
TEST_F(WrparaTest, ZuvFormReadsBack) {
  SAVOPT.TYPE = 2;
  items(3, 4, 3, 3, 2);
  put(1, 1, 0.15);
  ITEM_CATEGORY_TABLE.JITEMC[2] = 2;  // item 3: one threshold
  PATTERN_MATRIX.at(3, 4) = 0;
  labels.replace(64, 8, "it&m<3>\"");
  save("two.zuv");
  const ZuvFile z = read_zuv("two.zuv");
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.header.file_kind, 2);
  EXPECT_EQ(z.names, (std::vector<std::string>{"ITEMNAME", "BETA(B1)", "BETA(B2)", "ALPHA1",
                                               "ALPHA2", "GUESSING", "ITEMTYPE"}));
  EXPECT_EQ(z.values[6], std::vector<double>(3, 4.0));  // the items' model code

  std::vector<double> values(1000, -7.0);
  std::vector<char> names(32 * 20, '#');
  int32_t type = -2, available = 1000000, position = 0;
  OPENPA(type, values, available, false, position, names, "two.zuv");
  ASSERT_EQ(type, 1);
  EXPECT_EQ(std::string(names.data(), 32).substr(0, 8), "ITEM1   ");
  EXPECT_EQ(std::string(names.data() + 64, 8), "IT&M<3>\"");
  const auto v = [&](int32_t var, int32_t row) { return values[std::size_t((var - 1) * 3 + row - 1)]; };
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(v(2, i), X[std::size_t(PATTERN_MATRIX.at(i, 3) - 1)]);
    EXPECT_EQ(v(4, i), X[std::size_t(PATTERN_MATRIX.at(i, 6) - 1)]);
    EXPECT_EQ(v(5, i), X[std::size_t(PATTERN_MATRIX.at(i, 7) - 1)]);
  }
  EXPECT_EQ(v(3, 3), 10 * TECOPT.MISSVAL);
  EXPECT_EQ(v(6, 1), 0.15);
  EXPECT_EQ(v(6, 2), 10 * TECOPT.MISSVAL);

  X.clear();
  fix(1, 1, 0);
  items(2, 12, 2);
  save("one.zuv");
  EXPECT_EQ(read_zuv("one.zuv").names,
            (std::vector<std::string>{"ITEMNAME", "BETA(B)", "ALPHA", "ITEMTYPE"}));
}

// The Hessian block against R's Hessian of the same marginal likelihood
// (tests/gen/parfile_hessian_ref.R), on the data and maximum of
// tests/gen/likelihood_se_ref.R, whose 400 cases repeat their patterns.
TEST_F(WrparaTest, HessianBlockAgainstIndependentHessian) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/likelihood/se_2pl.txt");
  std::ifstream ref(std::string(PELLAM_SOURCE_DIR) + "/tests/data/output/parfile_hessian_ref.txt");
  ASSERT_TRUE(in.good() && ref.good());
  int32_t J = 0, npat = 0;
  in >> J >> npat;
  grid(15, 4.0);
  layout(2, 1, J);
  int32_t cases = 0;
  for (int32_t p = 0; p < npat; ++p) {
    std::vector<int32_t> r(static_cast<std::size_t>(J) + 1);
    for (auto& x : r) in >> x;
    cases += r.back();
    rows.push_back(r);
  }
  ASSERT_GT(cases, npat);
  for (int32_t j = 1; j <= J; ++j) {
    double b = 0, a = 0;
    in >> b >> a;
    item(j, 12, 2);
    put(j, 3, b);
    put(j, 5, a);
    const std::string l = "ITEM" + std::to_string(j);
    labels.replace(std::size_t(j - 1) * 32, l.size(), l);
    indx.push_back(j);
  }
  finish();
  NTOTAL = cases;
  std::size_t n = 0;
  ref >> n;
  ASSERT_EQ(n, X.size());
  std::vector<double> want(n * n);
  for (double& w : want) ref >> w;
  double hmax = 0;
  for (double w : want) hmax = std::max(hmax, std::fabs(w));

  SAVOPT.CONTENT = 3;
  const std::vector<double> X0 = X;
  save("hess.txt");
  EXPECT_EQ(std::memcmp(X.data(), X0.data(), n * sizeof(double)), 0);  // X bit for bit
  const auto l = file_lines("hess.txt");
  ASSERT_EQ(l.size(), 3 + std::size_t(J) + 1 + n + 1);
  EXPECT_EQ(l[3 + std::size_t(J)], "     2    10    10");
  std::vector<double> got;
  for (std::size_t i = 0; i < n; ++i) {
    std::istringstream row(l[4 + std::size_t(J) + i]);
    for (double x; row >> x;) got.push_back(x);
  }
  ASSERT_EQ(got.size(), n * n);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_EQ(got[i * n + j], got[j * n + i]);
      EXPECT_NEAR(got[i * n + j], want[i * n + j], 1e-4 * hmax) << i + 1 << "," << j + 1;
    }

  // The same patterns in the opposite order give the same block.
  const std::vector<double> H0 = H;
  std::reverse(rows.begin(), rows.end());
  finish();
  save("hess2.txt");
  for (std::size_t k = 0; k < n * n; ++k) EXPECT_NEAR(H[k], H0[k], 1e-6 * hmax) << k;
}

// The file goes where the SAVE section put its name (beside the model
// file): WRPARA adds no folder, in any replication, and names the file on
// the listing.
TEST_F(WrparaTest, FileGoesWhereTheSaveSectionPutIt) {
  items(2, 12, 2);
  IRTEND.files_not_written = 0;
  fs::create_directories("runs/out");
  MODELDIR = "runs/";
  const std::string abs = fs::absolute("runs/abs.txt").string();
  for (const std::string name : {"runs/par.txt", "runs/out/par.txt", "here.txt", abs.c_str()}) {
    rt::close(UNIT_LISTING);
    rt::open_memory(UNIT_LISTING);
    for (int replication = 1; replication <= 2; ++replication) {
      save(name);
      EXPECT_EQ(SAVEFN[0].str(), name);
    }
    EXPECT_TRUE(fs::exists(name)) << name;
    EXPECT_EQ(listing(), "\n ITEM PARAMETER FILE WRITTEN IN " + name +
                             "\n\n ITEM PARAMETER FILE WRITTEN IN " + name + "\n");
  }
  EXPECT_EQ(IRTEND.files_not_written, 0);
}

// A name that cannot be written is named with the reason, counted (the run
// ends with status 2) and left as it was: a folder, a missing folder, a
// file the run reads, a fifo, a link (to a regular file too).
TEST_F(WrparaTest, RefusedNamesLeaveWhatTheyStandFor) {
  items(2, 12, 2);
  fs::create_directories("adir");
  { std::ofstream("input.txt") << "data\n"; }
  { std::ofstream("plain.txt") << "plain\n"; }
  ASSERT_EQ(::mkfifo("fifo.txt", 0644), 0);
  fs::create_symlink("plain.txt", "link.txt");
  ASSERT_EQ(rt::open(UNIT_SPECDATA, "input.txt", rt::Status::Old), 0);
  const struct {
    const char* name;
    const char* reason;
  } kCases[] = {
      {"adir", "IT IS A FOLDER."},
      {"nofolder/p.txt", "ITS FOLDER DOES NOT EXIST."},
      {"input.txt", "IT IS A FILE THE RUN READS OR WRITES ELSEWHERE (BY ANY NAME OR LETTER CASE)."},
      {"fifo.txt", "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."},
      {"link.txt", "IT IS NO REGULAR FILE (A LINK, A DEVICE OR A FIFO): IT STAYS AS IT IS."},
  };
  IRTEND.files_not_written = 0;
  for (const int32_t type : {1, 2}) {
    SAVOPT.TYPE = type;
    for (const auto& c : kCases) {
      rt::close(UNIT_LISTING);
      rt::open_memory(UNIT_LISTING);
      save(c.name);
      EXPECT_EQ(listing(), std::string("\n *** ERROR *** THE FILE ") + c.name +
                               " COULD NOT BE WRITTEN\n               " + c.reason + "\n");
    }
  }
  rt::close(UNIT_SPECDATA);
  EXPECT_EQ(IRTEND.files_not_written, 10);
  EXPECT_TRUE(fs::is_directory("adir"));
  EXPECT_FALSE(fs::exists("nofolder"));
  EXPECT_EQ(file_text("input.txt"), "data\n");
  EXPECT_TRUE(fs::is_fifo("fifo.txt"));
  EXPECT_TRUE(fs::is_symlink("link.txt"));
  EXPECT_EQ(file_text("plain.txt"), "plain\n");
  IRTEND.files_not_written = 0;
}

}  // namespace
}  // namespace pellam::test
