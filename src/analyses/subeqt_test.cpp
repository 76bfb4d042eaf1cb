// subeqt_test.cpp: the test equating against R figures from the published
// definitions (tests/gen/analyses_equate_ref.R), its anchor lists, response
// function, true-score table, output files and refusals.
#include "analyses/subeqt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../../tests/data/data/zuv_bytes.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "data/readpar.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

std::string ref_path(const std::string& name) {
  return std::string(PELLAM_SOURCE_DIR) + "/tests/data/analyses/" + name;
}

std::map<std::string, double> equate_reference() {
  std::ifstream in(ref_path("equate_ref.txt"));
  std::map<std::string, double> m;
  std::string k;
  double v = 0.0;
  while (in >> k >> v) m[k] = v;
  return m;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A CSV form of the given names, b and a.
std::string csv(const std::vector<std::string>& names, const std::vector<double>& b,
                const std::vector<double>& a) {
  std::string s = "ITEMNAME,BETA(B),ALPHA\n";
  for (std::size_t j = 0; j < names.size(); ++j) s += parameter_line(names[j], b[j], a[j]) + "\n";
  return s;
}

std::vector<std::string> numbered(const std::string& stem, int n) {
  std::vector<std::string> v;
  for (int j = 1; j <= n; ++j) v.push_back(stem + std::to_string(j));
  return v;
}

class SubeqtTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rt::close_all();
    reset_option_blocks();
    reset_model_records();
    reset_run_words();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override {
    rt::close_all();
    reset_option_blocks();
  }

  bool done = false, stopped = false;
  int stop_status = 0;
  std::string stop_text;  // what the stop shows on the window

  // Runs SUBEQT on the statements; the listing it wrote.
  std::string run(const std::vector<std::string>& statements) {
    std::vector<int32_t> lens;
    std::string text;
    for (const auto& s : statements) {
      lens.push_back(int32_t(s.size()));
      text += s;
    }
    std::vector<double> work(200000);
    done = stopped = false;
    try {
      SUBEQT(int32_t(lens.size()), lens, text, work, done);
    } catch (const rt::Stop& s) {
      stopped = true;
      stop_status = s.status;
      stop_text = s.text;
    }
    return rt::contents(UNIT_LISTING);
  }
  static bool has_line(const std::string& text, const std::string& line) {
    std::istringstream s(text);
    std::string l;
    while (std::getline(s, l))
      if (l == line) return true;
    return false;
  }
  static EquatingForm read_form(const std::string& file) {
    std::vector<double> p;
    EquatingForm F;
    int32_t count = 0;
    READPAR(p, F.names, file, count);
    for (int32_t i = 0; i < count; ++i) {
      F.b.push_back(p[std::size_t(3 * i)]);
      F.a.push_back(p[std::size_t(3 * i + 1)]);
      F.c.push_back(0.0);
    }
    return F;
  }
};

TEST(EQTLAB, MarksNamesAndRanges) {
  std::vector<std::string> labels = numbered("I", 12);
  labels[6] = "i7";
  for (auto& l : labels) l.resize(32, ' ');
  struct Case {
    const char* list;
    std::vector<int32_t> marked;
    std::vector<int32_t> twice = {};  // labels marked a second time
  };
  const Case cases[] = {
      {"I1-I5,I9;", {1, 2, 3, 4, 5, 9}},
      {"I3-I1;", {}},              // first after last: nothing
      {"'I2',I12;", {2, 12}},      // apostrophes skipped; I1 does not match I12
      {"I2,I4", {2}},              // the open name at the end is dropped
      {"I1 ,NONE,I10;", {1, 10}},  // a blank belongs to the name; unknown names mark nothing
      {"I7,NONE-I3,I8-I11;", {7, 8, 9, 10, 11}},  // letter case aside; an unknown range start
      {"I5,i5;", {5}, {5}},                       // a name twice
      {"I1-I4,I3-I6,I2;", {1, 2, 3, 4, 5, 6}, {3, 4, 2}},  // overlapping ranges
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    std::vector<int32_t> marks(12, 0), twice;
    const std::string t = c.list;
    EQTLAB(t, 1, int32_t(t.size()), labels, 12, marks, nullptr, &twice);
    EXPECT_EQ(twice, c.twice);
    std::vector<int32_t> got;
    for (int32_t k = 1; k <= 12; ++k)
      if (marks[std::size_t(k - 1)] > 0) {
        EXPECT_EQ(marks[std::size_t(k - 1)], k);
        got.push_back(k);
      }
    EXPECT_EQ(got, c.marked);
  }
}

TEST(EQTIRF, LogisticWithGuessing) {
  double p = 0.0, d = 0.0;
  EQTIRF(1.5, 0.4, 0.0, 0.4, p, d);
  EXPECT_EQ(p, 0.5);
  EXPECT_DOUBLE_EQ(d, 1.5 / 4);
  EQTIRF(2.0, -1.0, 0.2, -1.0, p, d);
  EXPECT_DOUBLE_EQ(p, 0.6);
  EXPECT_DOUBLE_EQ(d, 2.0 * 0.4 * 0.4 / 0.8);
  EQTIRF(1.0, 0.0, 0.0, 0.7, p, d);
  EXPECT_NEAR(p, 1.0 / (1.0 + std::exp(-0.7)), 1e-15);
  for (double t : {-800.0, 800.0}) {
    EQTIRF(1.8, 0.0, 0.2, t, p, d);
    EXPECT_TRUE(std::isfinite(p) && std::isfinite(d));
  }
}

// Anchors that are an exact transform give A 1.2 and B 0.3 by every method,
// and the method's name heads the equation.
TEST_F(SubeqtTest, ExactTransformEveryMethod) {
  const std::vector<double> bx{-1.1, -0.4, 0.2, 0.9, 1.3, 0.05};
  const std::vector<double> ax{0.8, 1.3, 1.0, 1.7, 0.9, 1.1};
  std::vector<double> by, ay;
  for (std::size_t j = 0; j < bx.size(); ++j) {
    by.push_back(1.2 * bx[j] + 0.3);
    ay.push_back(ax[j] / 1.2);
  }
  write_text("exact_x.csv", csv(numbered("X", 6), bx, ax));
  write_text("exact_y.csv", csv(numbered("Y", 6), by, ay));
  struct Case {
    const char* me;
    const char* name;
  };
  const Case cases[] = {{"ME=MM;", "MEAN/MEAN "},
                        {"ME=MS;", "MEAN/SIGMA"},
                        {"ME=LI;", "LINEAR    "},
                        // The names the listing gives the methods.
                        {"ME=MEAN/MEAN;", "MEAN/MEAN "},
                        {"ME=MEAN/SIGMA;", "MEAN/SIGMA"},
                        {"ME=LINEAR;", "LINEAR    "},
                        {"", "LINEAR    "}};  // without ME= the method used is named
  for (const Case& c : cases) {
    SCOPED_TRACE(c.me);
    reset_option_blocks();
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    std::vector<std::string> st{"XF='exact_x.csv';", "YF='exact_y.csv';", "XA=X1-X4;", "YA=Y1-Y4;"};
    if (*c.me) st.push_back(c.me);
    const std::string out = run(st);
    ASSERT_TRUE(done) << out;
    EXPECT_TRUE(has_line(out, std::string("     TRANSFORMATION EQUATION (") + c.name + ")"));
    EXPECT_TRUE(has_line(out, "     Equated X.b =  1.200X.b +  0.300")) << out;
    EXPECT_TRUE(has_line(out, "     Equated X.a = X.a/ 1.200"));
    EXPECT_TRUE(has_line(out, "     A      1.200          1.200"));
    EXPECT_TRUE(has_line(out, "     B      0.300          0.300"));
  }
  const EquatingForm X = read_form("exact_x.csv"), Y = read_form("exact_y.csv");
  const std::vector<int32_t> m{1, 2, 3, 4, 0, 0};
  for (int32_t method : {0, 1, 2, 3}) {
    const LinkingConstants k = linking_constants(X, m, Y, m, method);
    EXPECT_NEAR(k.A, 1.2, 1e-6);
    EXPECT_NEAR(k.B, 0.3, 1e-6);
  }
}

// A noisy pair: constants to 1e-9, theta(S) and the Y true scores to 1e-4
// against R; the output files read back to the listed values with their own
// form's names.
TEST_F(SubeqtTest, NoisyPairAgainstR) {
  const auto ref = equate_reference();
  std::filesystem::copy_file(ref_path("equate_formx.csv"), "formx.csv",
                             std::filesystem::copy_options::overwrite_existing);
  std::filesystem::create_directories("forms");
  std::filesystem::copy_file(ref_path("equate_formy.csv"), "forms/formy.csv",
                             std::filesystem::copy_options::overwrite_existing);
  const EquatingForm X = read_form("formx.csv"), Y = read_form("forms/formy.csv");
  std::vector<int32_t> mx(12, 0), my(12, 0);
  for (int j : {2, 3, 4, 5}) mx[std::size_t(j - 1)] = j;
  for (int j : {8, 9, 10, 12}) my[std::size_t(j - 1)] = j;
  struct Method {
    int32_t code;
    const char* key;
  };
  for (const Method& m : {Method{1, "mm"}, Method{2, "ms"}, Method{3, "li"}, Method{0, "li"}}) {
    SCOPED_TRACE(m.key);
    const LinkingConstants k = linking_constants(X, mx, Y, my, m.code);
    for (const auto& [got, key] : {std::pair{k.mean_bx, "mean_bx"},
                                   {k.mean_by, "mean_by"},
                                   {k.sd_bx, "sd_bx"},
                                   {k.sd_by, "sd_by"},
                                   {k.a_mm, "a_mm"},
                                   {k.b_mm, "b_mm"},
                                   {k.a_ms, "a_ms"},
                                   {k.b_ms, "b_ms"}})
      EXPECT_NEAR(got, ref.at(key), 1e-9) << key;
    EXPECT_EQ(k.A, float(ref.at(std::string("a_") + m.key)));
    EXPECT_NEAR(k.B, float(ref.at(std::string("b_") + m.key)), 1e-7);
    std::vector<double> theta, tau;
    true_score_equating(X, Y, k.A, k.B, theta, tau);
    for (int S = 1; S <= 12; ++S) {
      EXPECT_NEAR(theta[std::size_t(S)], ref.at("theta_" + std::to_string(S)), 1e-4) << S;
      EXPECT_NEAR(tau[std::size_t(S)],
                  ref.at(std::string("tau_") + m.key + "_" + std::to_string(S)), 1e-4)
          << S;
    }
    EXPECT_EQ(theta[0], -9.0);
  }

  rt::close(UNIT_LISTING, false);
  rt::open_memory(UNIT_LISTING);
  const std::string out = run(
      {"XF='formx.csv';", "YF='forms/formy.csv';", "XA=AX2-AX5;", "YA=AY8-AY10,AY12;", "ME=MS;"});
  ASSERT_TRUE(done) << out;
  EXPECT_TRUE(
      has_line(out, "     MEAN                 -0.227          -0.011 with  4 items anchoring"))
      << out;
  EXPECT_TRUE(has_line(out, "                      AX2           2    8  AY8         "));
  EXPECT_TRUE(has_line(out, "     X1            1"));
  EXPECT_TRUE(
      has_line(out, "                                                         11  Y11         "));
  // Output names take the form's last path component.
  ASSERT_TRUE(std::filesystem::exists("XformDAT") == false);
  ASSERT_TRUE(std::filesystem::exists("Xformx.DAT"));
  ASSERT_TRUE(std::filesystem::exists("Yformy.DAT"));
  const EquatingForm EX = read_form("Xformx.DAT"), EY = read_form("Yformy.DAT");
  const LinkingConstants k = linking_constants(X, mx, Y, my, 2);
  ASSERT_EQ(EX.n(), 12);
  ASSERT_EQ(EY.n(), 12);
  for (std::size_t j = 0; j < 12; ++j) {
    EXPECT_EQ(EX.names[j], X.names[j]);
    EXPECT_EQ(EY.names[j], Y.names[j]);
    EXPECT_NEAR(EX.b[j], double(k.A) * X.b[j] + double(k.B), 5e-9);
    EXPECT_NEAR(EX.a[j], X.a[j] / double(k.A), 5e-9);
    EXPECT_EQ(EY.b[j], Y.b[j]);
    EXPECT_EQ(EY.a[j], Y.a[j]);
  }
}

// Three-item forms without guessing: every score from 1 below the top has
// its root (1 and 2 symmetric about 0); score 0 and the top score, which no
// theta reaches, are marked not attainable in both tables.
TEST_F(SubeqtTest, ThreeItemTables) {
  write_text("f3x.csv", csv({"A", "B", "C"}, {-0.5, 0.0, 0.5}, {1.0, 1.0, 1.0}));
  write_text("f3y.csv", csv({"D", "E", "F"}, {-0.2, 0.3, 0.8}, {1.0, 1.0, 1.0}));
  const std::string out = run({"XF='f3x.csv';", "YF='f3y.csv';", "XA=A-C;", "YA=D-F;", "ME=MM;"});
  ASSERT_TRUE(done) << out;
  EXPECT_NE(out.find("\n         1    -0.721     1.000\n         2     0.721     2.000\n"
                     "         3  NOT ATTAINABLE\n"),
            std::string::npos)
      << out;
  EXPECT_TRUE(has_line(out, "     NOT ATTAINABLE: NO THETA GIVES FORM X THIS TRUE SCORE"));
  EXPECT_TRUE(has_line(out, " SCORE =    0     NOT ATTAINABLE"));
  EXPECT_TRUE(has_line(out, " SCORE =    1       -0.4209"));
  EXPECT_TRUE(has_line(out, " SCORE =    3     NOT ATTAINABLE"));
  EXPECT_EQ(out.find("REVERSE-KEYED"), std::string::npos);
}

// Guessing with steep items: every theta stays in [-9, 9] and solves its
// score where the root lies inside; no value overflows.
TEST_F(SubeqtTest, GuessingFormStaysInBounds) {
  EquatingForm X;
  for (int j = 0; j < 10; ++j) {
    X.b.push_back(-1.5 + j / 3.0);
    X.a.push_back(1.8);
    X.c.push_back(0.2);
  }
  std::vector<double> theta, tau;
  true_score_equating(X, X, 1.0f, 0.0f, theta, tau);
  for (int S = 0; S <= 10; ++S) {
    SCOPED_TRACE(S);
    ASSERT_TRUE(std::isfinite(theta[std::size_t(S)]) && std::isfinite(tau[std::size_t(S)]));
    EXPECT_GE(theta[std::size_t(S)], -9.0);
    EXPECT_LE(theta[std::size_t(S)], 9.0);
    if (S > 2 && S < 10) {
      EXPECT_NEAR(tau[std::size_t(S)], S, 1e-6);
    }
  }
  EXPECT_EQ(theta[2], -9.0);  // sum c = 2: no theta reaches a score of 2
  EXPECT_EQ(theta[10], 9.0);
}

// ZUV forms: names from the text column, guessing from the fourth column;
// fewer than 3 variables are refused.
TEST_F(SubeqtTest, ZuvForms) {
  auto form = [](const std::string& stem, int n, bool guessing) {
    zuvtest::File f;
    zuvtest::Column names{.name = "ITEMNAME", .alphanumeric = 1};
    zuvtest::Column b{.name = "BETA"}, a{.name = "ALPHA"}, c{.name = "GUESS"};
    for (int j = 1; j <= n; ++j) {
      names.texts.push_back(stem + std::to_string(j));
      b.numbers.push_back(-1.5 + j / 3.0);
      a.numbers.push_back(1.8);
      c.numbers.push_back(0.2);
    }
    f.columns = {names, b, a};
    if (guessing) f.columns.push_back(c);
    return zuvtest::build(f);
  };
  zuvtest::write_file("zx.zuv", form("xi", 10, true));
  zuvtest::write_file("zy.zuv", form("yi", 10, false));
  std::string out = run({"XF='zx.zuv';", "YF='zy.zuv';", "XA=XI1-XI4;", "YA=YI1-YI4;"});
  ASSERT_TRUE(done) << out;
  EXPECT_TRUE(has_line(out, "     XI5           5"));
  EXPECT_TRUE(has_line(out, "                      XI1           1    1  YI1         "));
  EXPECT_TRUE(has_line(out, "         2  NOT ATTAINABLE")) << out;  // sum c = 2
  EXPECT_EQ(out.find("\n         3  NOT"), std::string::npos);
  EXPECT_EQ(out.find("\n         3    -9.000"), std::string::npos);
  EXPECT_TRUE(has_line(out, "        10  NOT ATTAINABLE"));
  EXPECT_EQ(out.find("*****"), std::string::npos);
  EXPECT_EQ(out.find("NaN"), std::string::npos);
  EXPECT_EQ(out.find("ALPHANUMERIC"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("JUNK&&.OUT"));
  const EquatingForm EY = read_form("Yzy.DAT");
  ASSERT_EQ(EY.n(), 10);
  EXPECT_EQ(EY.names[0], "YI1");

  zuvtest::File two;
  two.columns = {{.name = "B", .numbers = {1, 2}}, {.name = "A", .numbers = {1, 1}}};
  zuvtest::write_file("z2.zuv", zuvtest::build(two));
  rt::close(UNIT_LISTING, false);
  rt::open_memory(UNIT_LISTING);
  out = run({"XF='z2.zuv';", "YF='zy.zuv';", "XA=B;", "YA=YI1;"});
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(has_line(out, " FORM FILE z2.zuv HAS FEWER THAN 3 VARIABLES.  PROGRAM STOPPED."));
}

// Bad input: a listing line, a stop with status 1 and no output file.
TEST_F(SubeqtTest, RefusalsWriteNoFile) {
  write_text("r5x.csv", csv(numbered("X", 6), {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}));
  write_text("r5y.csv", csv(numbered("Y", 6), {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}));
  write_text("r4y.csv", csv(numbered("Y", 5), {0, 1, 2, 3, 4}, {1, 1, 1, 1, 1}));
  write_text("bad.csv", "ITEMNAME,BETA(B),ALPHA\nX1,0.5,1\nX2,abc,1\n");
  struct Case {
    std::vector<std::string> st;
    const char* line;
  };
  const Case cases[] = {
      {{"XF='r5x.csv';", "YF='r5y.csv';", "XA=X1-X4;", "YA=Y1-Y5;"},
       " NUMBER OF ANCHOR ITEMS ARE DIFFERENT BETWEEN TWO FORMS.  PROGRAM STOPPED."},
      {{"XF='r5x.csv';", "YF='r4y.csv';", "XA=X1;", "YA=Y1;"},
       " THE FORMS HAVE DIFFERENT NUMBERS OF ITEMS (   6 AND   5).  PROGRAM STOPPED."},
      {{"XF='r5x.csv';", "YF='r5y.csv';", "XA=Q1;", "YA=Q2;"},
       " *** ERROR *** THE ANCHOR ITEM Q1 IS NO ITEM OF THE FORM r5x.csv.  PROGRAM STOPPED."},
      {{"XF='r5x.csv';", "YF='r5y.csv';", "XA=X1,X2;", "YA=Y1,Y7;"},
       " *** ERROR *** THE ANCHOR ITEM Y7 IS NO ITEM OF THE FORM r5y.csv.  PROGRAM STOPPED."},
      {{"XF='r5x.csv';", "YF='r5y.csv';"}, " NO ANCHOR ITEMS ARE MARKED.  PROGRAM STOPPED."},
      {{"XF='gone.csv';", "YF='r5y.csv';", "XA=X1;", "YA=Y1;"},
       " FORM FILE gone.csv CANNOT BE READ.  PROGRAM STOPPED."},
      {{"XF='r5x.csv';", "XA=X1;", "YA=Y1;"}, " NO FORM FILE IS NAMED.  PROGRAM STOPPED."},
      {{"XF='r5x.csv';", "YF='r5y.csv';", "XA=X1;", "YA=Y1;", "ME=MS;"},
       " THE ANCHOR ITEMS GIVE NO MEAN/SIGMA CONSTANTS.  PROGRAM STOPPED."},
      {{"XF='bad.csv';", "YF='r5y.csv';", "XA=X1;", "YA=Y1;"}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.st[0] + c.st[1]);
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    const std::string out = run(c.st);
    EXPECT_TRUE(stopped);
    EXPECT_EQ(stop_status, 1);
    EXPECT_FALSE(done);
    if (c.line) {
      EXPECT_TRUE(has_line(out, c.line)) << out;
      EXPECT_EQ(stop_text, c.line);  // the cause on the window too
    }
    for (const char* f : {"Xr5x.DAT", "Yr5y.DAT", "Yr4y.DAT", "Xbad.DAT", "Xgone.DAT"})
      EXPECT_FALSE(std::filesystem::exists(f)) << f;
  }
}

// A saved form (the ZUV item parameter file of a SAVE section) of N items
// with the logit's beta, slopes and, when given, guessing values.
zuvtest::Bytes saved_form(const std::string& stem, const std::vector<double>& beta,
                          const std::vector<double>& a, const std::vector<double>& c = {}) {
  zuvtest::File f;
  zuvtest::Column names{.name = "ITEMNAME", .width = 8, .alphanumeric = 1};
  for (std::size_t j = 1; j <= beta.size(); ++j) names.texts.push_back(stem + std::to_string(j));
  f.columns = {names, {.name = "BETA(B)", .numbers = beta}, {.name = "ALPHA", .numbers = a}};
  if (!c.empty()) f.columns.push_back({.name = "GUESSING", .numbers = c});
  return zuvtest::build(f);
}

// Values that no reader of parameter files takes are refused in the forms
// and in the equated form, naming the item and the value, on the listing
// and the window, before any file is written.
TEST_F(SubeqtTest, UnusableValuesRefused) {
  const std::vector<double> beta{-0.5, 0.1, 0.5, 0.9, 1.2}, a{1.0, 1.2, 0.8, 1.1, 0.9};
  zuvtest::write_file("sy.zuv", saved_form("I", beta, a));
  const auto changed = [&](std::size_t j, double b, double s, double c = NAN) {
    std::vector<double> bb = beta, aa = a, cc(beta.size(), 0.1);
    bb[j] = b;
    aa[j] = s;
    cc[j] = c;
    return std::isnan(c) ? saved_form("I", bb, aa) : saved_form("I", bb, aa, cc);
  };
  zuvtest::write_file("tiny.zuv", changed(2, 0.75, 1e-310));
  zuvtest::write_file("huge.zuv", changed(2, 1e28, 1.0));
  zuvtest::write_file("g2.zuv", changed(2, 0.5, 0.8, 2.0));
  zuvtest::write_file("gneg.zuv", changed(2, 0.5, 0.8, -0.5));
  write_text("zero.csv", csv(numbered("I", 5), {0, 1, 2, 3, 4}, {1, 0, 1, 1, 1}));
  write_text("far.csv", csv(numbered("I", 5), {0, 1, 2, 3, 999.5}, {1, 1, 1, 1, 1}));
  write_text("far_y.csv", csv(numbered("I", 5), {0.9, 1.9, 2.9, 3.9, 1.0}, {1, 1, 1, 1, 1}));
  struct Case {
    const char* x;
    const char* y;
    const char* line;
  };
  const Case kCases[] = {
      {"tiny.zuv", "sy.zuv",
       " FORM FILE tiny.zuv ROW    3: ITEM I3: BETA(B) / ALPHA (THE DIFFICULTY) IS NOT A FINITE "
       "NUMBER (0.75 / 1E-310).  PROGRAM STOPPED."},
      {"huge.zuv", "sy.zuv",
       " FORM FILE huge.zuv ROW    3: ITEM I3: BETA(B) / ALPHA (THE DIFFICULTY) IS OUTSIDE -1000 "
       "TO 1000 (1E+28).  PROGRAM STOPPED."},
      {"sy.zuv", "g2.zuv",
       " FORM FILE g2.zuv ROW    3: ITEM I3: GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO "
       "BELOW 1 (2).  PROGRAM STOPPED."},
      {"gneg.zuv", "sy.zuv",
       " FORM FILE gneg.zuv ROW    3: ITEM I3: GUESSING (THE LOWER ASYMPTOTE) IS OUTSIDE 0 TO "
       "BELOW 1 (-0.5).  PROGRAM STOPPED."},
      {"zero.csv", "sy.zuv",
       " FORM FILE zero.csv LINE    3: ITEM I2: ALPHA (THE SLOPE) IS 0: THE ITEM HAS NO "
       "DIFFICULTY.  "
       "PROGRAM STOPPED."},
      // b* = 999.5 + 0.9, beyond what a reader takes.
      {"far.csv", "far_y.csv",
       " THE EQUATED FORM X CANNOT HOLD ITEM I5: BETA(B) (THE DIFFICULTY) IS OUTSIDE -1000 TO "
       "1000 (1000.4).  PROGRAM STOPPED."},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    const std::string out = run({"XF='" + std::string(c.x) + "';", "YF='" + std::string(c.y) + "';",
                                 "XA=I1-I4;", "YA=I1-I4;", "ME=MM;"});
    EXPECT_TRUE(stopped);
    EXPECT_EQ(stop_status, 1);
    EXPECT_TRUE(has_line(out, c.line)) << out;
    EXPECT_EQ(stop_text, c.line);
    for (const auto& e : std::filesystem::directory_iterator("."))
      EXPECT_FALSE(e.path().extension() == ".DAT") << e.path();
  }
}

// The lower asymptotes go where the parameters go: unchanged by the link,
// into a GUESSING column of each equated form of forms that carry them,
// which the reader gives back.
TEST_F(SubeqtTest, AsymptotesInTheEquatedForms) {
  const std::vector<double> beta{-0.5, 0.1, 0.5, 0.9, 1.2}, a{1.0, 1.2, 0.8, 1.1, 0.9};
  const std::vector<double> c{0.1, 0.0, 0.25, 0.2, 0.15};
  zuvtest::write_file("g3x.zuv", saved_form("X", beta, a, c));
  write_text("g3y.csv",
             "ITEMNAME,BETA(B),ALPHA,GUESSING\nY1,-0.4,1,0.2\nY2,0.2,1.1,0.05\nY3,0.7,0.9,0\n"
             "Y4,1,1.2,0.3\nY5,1.5,1,0.1\n");
  const std::string out = run({"XF='g3x.zuv';", "YF='g3y.csv';", "XA=X1-X4;", "YA=Y1-Y4;"});
  ASSERT_TRUE(done) << out;
  for (const char* f : {"Xg3x.DAT", "Yg3y.DAT"}) {
    std::ifstream in(f);
    std::string header;
    std::getline(in, header);
    EXPECT_EQ(header, "ITEMNAME,BETA(B),ALPHA,GUESSING") << f;
  }
  std::vector<double> p;
  std::vector<std::string> names;
  int32_t count = 0;
  bool column = false;
  READPAR(p, names, "Xg3x.DAT", count, &column);
  ASSERT_EQ(count, 5);
  EXPECT_TRUE(column);
  for (std::size_t j = 0; j < 5; ++j) EXPECT_NEAR(p[3 * j + 2], c[j], 5e-9) << j;
  count = 0;
  READPAR(p, names, "Yg3y.DAT", count, &column);
  EXPECT_EQ(p[2], 0.2);
  EXPECT_EQ(p[14], 0.1);
  // Forms without asymptotes keep the three columns.
  write_text("p2x.csv", csv(numbered("X", 5), {0, 1, 2, 3, 4}, {1, 1.1, 0.9, 1, 1.2}));
  rt::close(UNIT_LISTING, false);
  rt::open_memory(UNIT_LISTING);
  run({"XF='p2x.csv';", "YF='p2x.csv';", "XA=X1-X4;", "YA=X1-X4;"});
  ASSERT_TRUE(done);
  std::ifstream in("Xp2x.DAT");
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "ITEMNAME,BETA(B),ALPHA");
}

// An equated form whose name is a form of the run, or the listing, is
// refused with its cause before either equated form is written; the run
// then ends as after a model-file error.
TEST_F(SubeqtTest, OutputNamesCheckedFirst) {
  write_text("q.csv", csv(numbered("X", 4), {0, 1, 2, 3}, {1, 1.1, 0.9, 1}));
  write_text("Xq.DAT", csv(numbered("Y", 4), {0.1, 1.2, 2.1, 3.3}, {1, 1, 0.9, 1.1}));
  const std::string yform =
      "ITEMNAME,BETA(B),ALPHA\n" +
      csv(numbered("Y", 4), {0.1, 1.2, 2.1, 3.3}, {1, 1, 0.9, 1.1}).substr(23);
  const std::string out = run({"XF='q.csv';", "YF='Xq.DAT';", "XA=X1-X3;", "YA=Y1-Y3;"});
  EXPECT_FALSE(stopped);
  EXPECT_FALSE(done);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(has_line(out, " *** ERROR *** THE FILE Xq.DAT COULD NOT BE WRITTEN")) << out;
  EXPECT_TRUE(has_line(out, "               IT IS A FORM FILE OF THIS RUN: IT STAYS AS IT IS."));
  EXPECT_TRUE(has_line(out, " EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN."));
  EXPECT_FALSE(std::filesystem::exists("YXq.DAT"));
  std::ifstream in("Xq.DAT");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), yform);
}

// An equated form's name is one the run makes: a file of that name that no
// run wrote stays, and neither form is written; one an earlier run wrote
// (a parameter file's heading) is replaced.
TEST_F(SubeqtTest, EquatedFormsReplaceOnlyWhatARunWrote) {
  write_text("u_x.csv", csv(numbered("X", 4), {0, 1, 2, 3}, {1, 1.1, 0.9, 1}));
  write_text("u_y.csv", csv(numbered("Y", 4), {0.1, 1.2, 2.1, 3.3}, {1, 1, 0.9, 1.1}));
  const std::vector<std::string> model = {"XF='u_x.csv';", "YF='u_y.csv';", "XA=X1-X3;",
                                          "YA=Y1-Y3;"};
  const std::string notes = "my own notes, not a parameter file\n";
  for (const char* mine : {"Xu_x.DAT", "Yu_y.DAT"}) {
    SCOPED_TRACE(mine);
    std::filesystem::remove("Xu_x.DAT");
    std::filesystem::remove("Yu_y.DAT");
    write_text(mine, notes);
    const std::string out = run(model);
    EXPECT_FALSE(done);
    EXPECT_TRUE(
        has_line(out, std::string(" *** ERROR *** THE FILE ") + mine + " COULD NOT BE WRITTEN"))
        << out;
    EXPECT_TRUE(has_line(
        out, "               A FILE OF THAT NAME EXISTS THAT NO RUN WROTE: IT STAYS AS IT IS."));
    EXPECT_TRUE(has_line(out, " EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN."));
    std::ifstream in(mine);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), notes);
    EXPECT_FALSE(
        std::filesystem::exists(std::string(mine) == "Xu_x.DAT" ? "Yu_y.DAT" : "Xu_x.DAT"));
  }
  // The forms of an earlier run (with and without the guessing column).
  write_text("Xu_x.DAT", csv(numbered("Z", 2), {0, 1}, {1, 1}));
  write_text("Yu_y.DAT", "ITEMNAME,BETA(B),ALPHA,GUESSING\nZ1,0,1,0.2\n");
  const std::string out = run(model);
  EXPECT_TRUE(done) << out;
  EXPECT_EQ(read_form("Xu_x.DAT").n(), 4);
  EXPECT_EQ(read_form("Yu_y.DAT").n(), 4);
}

// A form with reverse-keyed items: its curve runs from the sum of its
// reverse-keyed items' 1s to the sum of the others', not always upwards.
// The scores it passes within [-9, 9] get the lowest theta that gives them
// (each solving its score); the others are not attainable, with the note
// on the reverse-keyed items.
TEST_F(SubeqtTest, ReverseKeyedFormMarksScoresNoThetaReaches) {
  EquatingForm X;
  X.b = {2.07, 0.59, -0.07, -3.10, 0.01, 1.83};
  X.a = {0.78, 1.33, -0.54, 0.46, 4.65, -0.69};
  X.c.assign(6, 0.0);
  std::vector<double> theta, tau;
  std::vector<bool> reached;
  true_score_equating(X, X, 1.0f, 0.0f, theta, tau, &reached);
  // Ends: 2 as theta goes down (the two reverse-keyed items at 1), 4 as it
  // goes up.
  const std::vector<bool> want = {false, false, false, true, true, false, false};
  EXPECT_EQ(reached, want);
  for (int S = 3; S <= 4; ++S) {
    double d = 0.0;
    double p = 0.0;
    for (std::size_t j = 0; j < 6; ++j) {
      double pj = 0.0;
      EQTIRF(X.a[j], X.b[j], X.c[j], theta[std::size_t(S)], pj, d);
      p += pj;
    }
    EXPECT_NEAR(p, S, 1e-5) << S;
    EXPECT_NEAR(tau[std::size_t(S)], S, 1e-5) << S;
  }
  // Every reached score's theta lies within the bounds; an unreached one
  // sits on a bound.
  for (int S = 0; S <= 6; ++S)
    if (!reached[std::size_t(S)]) {
      EXPECT_EQ(std::fabs(theta[std::size_t(S)]), 9.0) << S;
    }

  write_text("r_x.csv", csv(numbered("X", 6), X.b, X.a));
  const std::string out = run({"XF='r_x.csv';", "YF='r_x.csv';", "XA=X1-X6;", "YA=X1-X6;"});
  ASSERT_TRUE(done) << out;
  EXPECT_TRUE(has_line(out, "         2  NOT ATTAINABLE"));
  EXPECT_TRUE(has_line(out, "         5  NOT ATTAINABLE"));
  EXPECT_TRUE(has_line(out, "     NOT ATTAINABLE: NO THETA GIVES FORM X THIS TRUE SCORE"));
  EXPECT_TRUE(
      has_line(out, "     FORM X HAS ITEMS WITH A NEGATIVE SLOPE (REVERSE-KEYED): ITS TRUE SCORE"));
  EXPECT_TRUE(has_line(out, " SCORE =    6     NOT ATTAINABLE"));
  EXPECT_EQ(out.find("-9.000"), std::string::npos);
  EXPECT_EQ(out.find(" 9.000"), std::string::npos);
}

// Section errors are listed, every statement read, and the run ends after
// the section: no form is read, and no equated form written.
TEST_F(SubeqtTest, SectionErrors) {
  write_text("s_x.csv", csv(numbered("X", 3), {0, 1, 2}, {1, 1.2, 0.8}));
  write_text("s_y.csv", csv(numbered("Y", 3), {0.1, 1.1, 2.2}, {1, 1.1, 0.7}));
  CTLCOM.print_level = 1;
  const std::string out = run(
      {"ZZ=1;", "XF='s_x.csv';", "YF='s_y.csv';", "XA=X1-X3;", "YA=Y1-Y3;", "TR IR;", "TR=EQ;"});
  EXPECT_FALSE(done);
  EXPECT_TRUE(has_line(out, " LINE  1    5-ZZ=1;")) << out;
  EXPECT_NE(out.find("ERROR: UNDEFINED KEYWORD"), std::string::npos);
  EXPECT_NE(out.find("NOT FOUND AFTER A KEYWORD"), std::string::npos);
  EXPECT_TRUE(has_line(out, " EQUATING STOPPED BEFORE ANY FILE WAS WRITTEN.")) << out;
  EXPECT_EQ(out.find("EQUATING ASSIGNMENTS"), std::string::npos) << out;
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(EQTCOM.tr_word, 2);
  EXPECT_EQ(FACINF.FACTORS, 0);
  EXPECT_EQ(FILENM[193].trimmed(), "s_x.csv");
  EXPECT_FALSE(std::filesystem::exists("Xs_x.DAT"));
  EXPECT_FALSE(std::filesystem::exists("Ys_y.DAT"));
}

// An ME= word that names no method, or none at all, is refused naming it
// before a form is read: no method runs that the model file does not name.
TEST_F(SubeqtTest, MethodWordsRefused) {
  write_text("w_x.csv", csv(numbered("X", 3), {0, 1, 2}, {1, 1.2, 0.8}));
  write_text("w_y.csv", csv(numbered("Y", 3), {0.1, 1.1, 2.2}, {1, 1.1, 0.7}));
  const struct {
    const char* me;
    const char* line;
  } cases[] = {
      {"ME=;", ": ME=;\n               ME= GIVES NO LINKING METHOD OF THE EQUATING: ME= TAKES MM"},
      {"ME=MEANMEAN;", ": ME=MEANMEAN;\n               ME=MEANMEAN NAMES NO LINKING METHOD OF THE"},
      {"ME=LIN;", ": ME=LIN;\n               ME=LIN NAMES NO LINKING METHOD OF THE EQUATING"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.me);
    reset_option_blocks();
    rt::close(UNIT_LISTING, false);
    rt::open_memory(UNIT_LISTING);
    std::filesystem::remove("Xw_x.DAT");
    const std::string out = run({"XF='w_x.csv';", "YF='w_y.csv';", "XA=X1-X3;", "YA=Y1-Y3;", c.me});
    EXPECT_FALSE(done);
    EXPECT_NE(out.find(c.line), std::string::npos) << out;
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_FALSE(std::filesystem::exists("Xw_x.DAT"));
  }
}

// The raw-score path: the sorted row totals of both forms; nothing listed,
// the run goes on.
TEST_F(SubeqtTest, RawScorePath) {
  zuvtest::File x, y;
  x.columns = {{.name = "I1", .numbers = {1, 0, 1, 1}}, {.name = "I2", .numbers = {1, 0, 0, 1.9}}};
  y.columns = {{.name = "I1", .numbers = {0, 1, 1}}, {.name = "I2", .numbers = {0, 1, 0}}};
  zuvtest::write_file("rawx.zuv", zuvtest::build(x));
  zuvtest::write_file("rawy.zuv", zuvtest::build(y));
  std::vector<double> work(10000);
  std::vector<int32_t> xt, yt;
  DATDES.DATUNIT = 9;
  EQTRAW(work, "rawx.zuv", "rawy.zuv", xt, yt);
  EXPECT_EQ(xt, (std::vector<int32_t>{0, 1, 2, 2}));
  EXPECT_EQ(yt, (std::vector<int32_t>{0, 1, 2}));

  RUNOPT.ESTIMATE = 2;
  rt::close(UNIT_LISTING, false);
  rt::open_memory(UNIT_LISTING);
  const std::string before = rt::contents(UNIT_LISTING);
  const std::string out = run({"XF='rawx.zuv';", "YF='rawy.zuv';"});
  EXPECT_FALSE(done);
  EXPECT_FALSE(stopped);
  EXPECT_EQ(out.find("EQUATING"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists("Xrawx.DAT"));
}

}  // namespace
}  // namespace pellam
