// Tests of the plot file, its comma-text copy and R script.
#include "output/wrplot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "core/option_blocks.h"
#include "model/pfuncab.h"
#include "output/outfile.h"
#include "output/outfile_test_support.h"
#include "output/output_test_support.h"
#include "output/rscript.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

namespace fs = std::filesystem;

const std::string kCurves = std::string(PELLAM_SOURCE_DIR) + "/tests/output/plot_curves.R";

class WrplotTest : public OutputTest {
 protected:
  void SetUp() override {
    OutputTest::SetUp();
    SIMOPT.REPNO = 1;
  }
  // IVB items with model code TYPE and K categories in a model of MAXCAT M
  // and D dimensions: every intercept and slope free.
  void items(int32_t n, int32_t type, int32_t K, int32_t M = 2, int32_t D = 1) {
    layout(M, D, n);
    indx.clear();
    for (int32_t j = 1; j <= n; ++j) {
      item(j, type, K);
      for (int32_t k = 1; k <= K - 1; ++k) put(j, k + 2, -0.4 + 0.3 * k + 0.1 * j);
      for (int32_t d = 1; d <= D; ++d) put(j, M + 2 + d, 0.8 + 0.2 * j + 0.1 * d);
      label(j, "ITEM" + std::to_string(j));
      indx.push_back(j);
    }
    PARVAL.NFRCE = int32_t(X.size());
  }
  void plot(const std::string& name, double fval2 = 1234.5) {
    PLTNAM = name;
    WRPLOT(X, indx, labels, fval2);
  }
};

TEST_F(WrplotTest, BinaryItemsFilesAndListing) {
  items(5, 12, 2);
  X[PATTERN_MATRIX.at(3, 5) - 1] = double(1.7F);  // item 3's slope: loading 1/sqrt(2)
  fs::create_directories("data");
  plot("data/run1.zuv");
  const ZuvFile z = read_zuv("data/run1.zuv");
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.header.file_kind, ZUV_KIND_PLOT);
  EXPECT_EQ(z.header.row_count, 5);
  EXPECT_EQ(z.names, (std::vector<std::string>{"RUN", "ITEMNAME", "FACTOR", "INTRCPT", "SLOPE"}));
  EXPECT_EQ(z.values[0], std::vector<double>(5, 1.0));
  EXPECT_EQ(z.texts[1][0], "ITEM1   ");
  EXPECT_NEAR(z.values[2][2], 0.7071067811865476, 1e-15);
  const double a1 = X[PATTERN_MATRIX.at(1, 5) - 1], b1 = X[PATTERN_MATRIX.at(1, 3) - 1];
  EXPECT_EQ(z.values[3][0], b1 / a1);
  EXPECT_EQ(z.values[4][0], a1);

  const auto dat = file_lines("data/run1.dat");
  ASSERT_EQ(dat.size(), 6U);
  EXPECT_EQ(dat[0], "ALPHA1,BETA1");  // no comma after the last column
  EXPECT_EQ(dat[1], rt::format("(F10.5,A,F10.5)", {a1, ",", b1 / a1}));

  const auto r = file_lines("data/run1.r");
  const std::string folder = r_absolute_folder("data/run1.zuv");
  ASSERT_GE(r.size(), 13U);
  EXPECT_EQ(r[3], "setwd(\"" + folder + "\")");
  EXPECT_EQ(r[5], "out <- read.csv(\"" + folder + "run1.dat\")");
  EXPECT_EQ(r[6], "log.Lik <- 1234.5000");
  EXPECT_TRUE(std::find(r.begin(), r.end(),
                        "family <- c(\"DICH\", \"DICH\", \"DICH\", \"DICH\", \"DICH\")") !=
              r.end());

  EXPECT_TRUE(has_line(" THERE ARE   5 ITEMS PLOT FILE WRITTEN IN data/run1.zuv"));
  EXPECT_TRUE(has_line(" THERE ARE   5 ITEMS PLOT FILE WRITTEN IN data/run1.dat"));
  EXPECT_TRUE(has_line(" A R SCRIPT TO DISPLAY THE PLOTS ARE IN data/run1.r"));
  // No partial credit item: no line about their values.
  EXPECT_FALSE(has_line(" PLOT FILE FOR GPCM IS BASED ON INTERSECTION PARAMETERS"));
}

TEST_F(WrplotTest, ThreeDimensionsFourCategoriesWithGuessing) {
  items(2, 4, 4, 4, 3);
  put(1, 1, 0.2);  // only item 1 has a guessing parameter
  plot("multi.zuv");
  const ZuvFile z = read_zuv("multi.zuv");
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.names, (std::vector<std::string>{"RUN", "ITEMNAME", "FACTOR1", "FACTOR2", "FACTOR3",
                                               "INTRCPT1", "INTRCPT2", "INTRCPT3", "SLOPE1",
                                               "SLOPE2", "SLOPE3", "GUESSING"}));
  EXPECT_EQ(z.values[11][0], 0.2);
  EXPECT_EQ(z.values[11][1], 1.0E35);
  EXPECT_EQ(file_lines("multi.dat")[0].substr(0, 34), "ALPHA1,ALPHA2,ALPHA3,BETA1,BETA2,B");
  EXPECT_FALSE(fs::exists("multi.r"));  // the script's families plot one dimension
  EXPECT_FALSE(has_line(" A R SCRIPT TO DISPLAY THE PLOTS ARE IN multi.r"));
}

// Items on one of two traits: the slope the item has not is no part of the
// difficulty (the listing's -B/sqrt(a_1^2 + a_2^2) with a_2 absent is
// -B/a_1), and is missing in both files.
TEST_F(WrplotTest, TwoTraitsItemsOnOneTrait) {
  items(2, 4, 3, 3, 2);
  fix(1, 7, 0);  // item 1: no slope on trait 2
  fix(2, 6, 0);  // item 2: none on trait 1
  plot("two.zuv");
  const ZuvFile z = read_zuv("two.zuv");
  ASSERT_TRUE(z.ok);
  const auto x = [&](int32_t row, int32_t s) { return X[std::size_t(PATTERN_MATRIX.at(row, s) - 1)]; };
  // Columns: RUN ITEMNAME FACTOR1 FACTOR2 INTRCPT1 INTRCPT2 SLOPE1 SLOPE2.
  EXPECT_DOUBLE_EQ(z.values[4][0], x(1, 3) / x(1, 6));
  EXPECT_DOUBLE_EQ(z.values[5][1], x(2, 4) / x(2, 7));
  EXPECT_EQ(z.values[7][0], 1.0E35);
  EXPECT_EQ(z.values[6][1], 1.0E35);
  const auto dat = file_lines("two.dat");
  EXPECT_EQ(dat[1], r_number(x(1, 6), "(F10.5)") + ",NA," + r_number(x(1, 3) / x(1, 6), "(F10.5)") +
                        "," + r_number(x(1, 4) / x(1, 6), "(F10.5)"));
}

TEST_F(WrplotTest, MissingAndWideValuesReadAsNumbers) {
  items(2, 4, 3, 4);  // graded items of 3 categories in a 4-category model
  X[PATTERN_MATRIX.at(2, 3) - 1] = 2.0E6;  // too wide for F10.5
  PARVAL.NFRCE = int32_t(X.size());
  plot("wide.zuv");
  const auto dat = file_lines("wide.dat");
  ASSERT_EQ(dat.size(), 3U);
  const double a2 = X[PATTERN_MATRIX.at(2, 7) - 1];
  EXPECT_TRUE(dat[2].ends_with(",NA")) << dat[2];
  std::string wide = ",";
  wide += shortest_number(2.0E6 / a2);
  wide += ",";
  EXPECT_NE(dat[2].find(wide), std::string::npos) << dat[2];
  EXPECT_EQ(dat[1].find('*'), std::string::npos);
  const auto r = file_lines("wide.r");
  EXPECT_TRUE(std::find(r.begin(), r.end(), "categories <- c(3, 3)") != r.end());
}

TEST_F(WrplotTest, EachItemItsOwnFamily) {
  items(2, 2, 3, 3);
  ITEM_CATEGORY_TABLE.JPTYPE[1] = 4;
  plot("pc.zuv");
  const auto r = file_lines("pc.r");
  EXPECT_TRUE(std::find(r.begin(), r.end(), "family <- c(\"GPCM\", \"GRM\")") != r.end());
  // Category values: the first intercept, then the differences, over the slope.
  const ZuvFile z = read_zuv("pc.zuv");
  const double a = X[PATTERN_MATRIX.at(1, 6) - 1];
  const double b1 = X[PATTERN_MATRIX.at(1, 3) - 1], b2 = X[PATTERN_MATRIX.at(1, 4) - 1];
  EXPECT_EQ(z.values[3][0], b1 / a);
  EXPECT_EQ(z.values[4][0], (b2 - b1) / a);
  EXPECT_TRUE(has_line(" PLOT FILE FOR GPCM IS BASED ON INTERSECTION PARAMETERS"));
}

// The files hold the items' own parameters, without the covariates' terms:
// the listing and the script say the curves are those at covariate 0, in a
// model with item, subject or group covariates and in no other.
TEST_F(WrplotTest, CurvesAtCovariateZeroAreNamedSo) {
  const std::string line =
      " THE PLOTS DRAW THE CURVES AT EVERY ITEM AND SUBJECT COVARIATE 0 AND EVERY GROUP COVARIATE "
      "AT ITS LOWEST LEVEL";
  const std::string comment =
      "###at every item and subject covariate 0 and every group covariate at its lowest level";
  for (int32_t kind = 0; kind <= 3; ++kind) {
    if (kind > 0) {
      TearDown();
      SetUp();
    }
    items(3, 12, 2);
    if (kind == 1) COVCOM.NICOVT = 1;
    if (kind == 2) COVCOM.NSCOVT = 1;
    if (kind == 3) COVCOM.NGCOVT = 1;
    plot("cov.zuv");
    const auto r = file_lines("cov.r");
    ASSERT_GE(r.size(), 3U);
    EXPECT_EQ(has_line(line), kind != 0) << kind;
    EXPECT_EQ(r[2] == comment, kind != 0) << kind;
  }
}

TEST_F(WrplotTest, NamesOfTheTextOutputs) {
  struct Case {
    const char* name;
    const char* base;
  };
  const Case cases[] = {{"data/run1.zuv", "data/run1."},
                        {"run.2/plot.zuv", "run.2/plot."},
                        {"plot", "plot."},
                        {"a\\b.c\\d.e.zuv", "a\\b.c\\d."}};
  for (const Case& c : cases) EXPECT_EQ(plot_base(c.name), c.base) << c.name;
  items(2, 12, 2);
  fs::create_directories("run.2");
  plot("run.2/plot.zuv");
  plot("plot");
  for (const char* f : {"run.2/plot.zuv", "run.2/plot.dat", "run.2/plot.r", "plot", "plot.dat",
                        "plot.r"})
    EXPECT_TRUE(fs::exists(f)) << f;
  EXPECT_TRUE(has_line(" THERE ARE   2 ITEMS PLOT FILE WRITTEN IN plot"));
}

TEST_F(WrplotTest, RefusedNamesWriteNoFile) {
  items(2, 12, 2);
  fs::create_directories("adir");
  plot("adir");  // a folder
  EXPECT_TRUE(has_line(" *** ERROR *** THE FILE adir COULD NOT BE WRITTEN"));
  plot("nofolder/x.zuv");
  EXPECT_TRUE(has_line(" *** ERROR *** THE FILE nofolder/x.zuv COULD NOT BE WRITTEN"));
  // The text copy's name is a file the run reads: nothing is left.
  { std::ofstream("input.dat") << "data\n"; }
  ASSERT_EQ(rt::open(UNIT_SPECDATA, "input.dat", rt::Status::Old), 0);
  plot("input.zuv");
  rt::close(UNIT_SPECDATA);
  EXPECT_TRUE(has_line(" *** ERROR *** THE FILE input.dat COULD NOT BE WRITTEN"));
  EXPECT_FALSE(fs::exists("input.zuv"));
  EXPECT_FALSE(fs::exists("input.r"));
  EXPECT_EQ(file_text("input.dat"), "data\n");
  EXPECT_EQ(listing().find("ITEMS PLOT FILE WRITTEN"), std::string::npos);
}

// The scripts run in R; their curves are the model's probabilities.
class WrplotRTest : public WrplotTest {
 protected:
  void SetUp() override {
    WrplotTest::SetUp();
    if (!have_program("Rscript")) GTEST_SKIP() << "Rscript not found: R scripts not run";
  }
  // Runs the script of plot file NAME; checks its pages (one per item) and
  // its curves against the model's probabilities.
  void run_and_compare(const std::string& name) {
    const std::string base = plot_base(name);
    const std::string folder = fs::path(base).parent_path().string();
    const std::string dir = folder.empty() ? "." : folder;
    fs::create_directories(dir);
    plot(name);
    ASSERT_EQ(run_r_script(base + "r", {}, {kCurves}), 0) << file_text("elsewhere/r.log");
    ASSERT_TRUE(fs::exists(dir + "/Rplots.pdf"));
    if (const int got = pdf_pages(dir + "/Rplots.pdf"); got >= 0) {
      EXPECT_EQ(got, DATDES.IVB);
    }
    const auto rows = file_lines(dir + "/curves.csv");
    ASSERT_GT(rows.size(), 1U);
    std::map<int, int> per_item;
    for (std::size_t i = 1; i < rows.size(); ++i) {
      int item = 0, cat = 0;
      double z = 0, p = 0;
      ASSERT_EQ(std::sscanf(rows[i].c_str(), "%d,%d,%lf,%lf", &item, &cat, &z, &p), 4) << rows[i];
      const double theta[1] = {z};
      const double want = PFUNCAB(item, X, cat, theta);
      per_item[item] += 1;
      // The copy holds five decimals.
      EXPECT_NEAR(p, want, 1e-4) << "item " << item << " cat " << cat << " z " << z;
    }
    EXPECT_EQ(int(per_item.size()), DATDES.IVB);
  }
};

// In a folder whose name holds a double quote and a blank.
TEST_F(WrplotRTest, BinaryScript) {
  items(4, 12, 2);
  run_and_compare("q\"t dir/run.zuv");
}

TEST_F(WrplotRTest, ThreeParameterScriptDrawsTheAsymptote) {
  items(3, 13, 2);
  put(1, 1, 0.0);
  put(2, 1, 0.3);
  put(3, 1, 0.15);
  PARVAL.NFRCE = int32_t(X.size());
  run_and_compare("threepl/run.zuv");
}

TEST_F(WrplotRTest, GradedScriptWithFewerCategories) {
  items(3, 4, 4, 4);
  ITEM_CATEGORY_TABLE.JITEMC[1] = 2;  // item 2: one threshold only
  PATTERN_MATRIX.at(2, 4) = 0;
  PATTERN_MATRIX.at(2, 5) = 0;
  X[PATTERN_MATRIX.at(3, 7) - 1] = -0.9;  // a reverse-keyed item
  run_and_compare("graded/run.zuv");
}

TEST_F(WrplotRTest, PartialCreditScript) {
  items(2, 2, 3, 3);
  X[PATTERN_MATRIX.at(1, 6) - 1] = 0.7;
  X[PATTERN_MATRIX.at(2, 6) - 1] = 1.8;
  run_and_compare("pc/run.zuv");
}

// Rating scale items: thresholds shared, the last fixed at 0, a location
// each, no slope.
TEST_F(WrplotRTest, RatingScaleScript) {
  layout(4, 1, 3);
  indx.clear();
  const int32_t t1 = put(1, 3, -1.2), t2 = put(1, 4, 0.4);
  for (int32_t j = 1; j <= 3; ++j) {
    item(j, 3, 4);
    PATTERN_MATRIX.at(j, 3) = t1;
    PATTERN_MATRIX.at(j, 4) = t2;
    put(j, 4 + 1 + 4, -0.5 + 0.4 * j);
    label(j, "ITEM" + std::to_string(j));
    indx.push_back(j);
  }
  PARVAL.NFRCE = int32_t(X.size());
  run_and_compare("rsm/run.zuv");
  const ZuvFile z = read_zuv("rsm/run.zuv");
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.names.back(), "LOCATION");
  EXPECT_DOUBLE_EQ(z.values.back()[1], 0.3);
  EXPECT_EQ(z.values[5][0], 0.0);  // the threshold fixed at 0
}

// Nominal items: intercepts and category slopes, no slope of the trait.
TEST_F(WrplotRTest, NominalScript) {
  layout(4, 1, 2);
  indx.clear();
  for (int32_t j = 1; j <= 2; ++j) {
    item(j, 5, 4);
    for (int32_t k = 1; k <= 3; ++k) {
      put(j, k + 2, 0.3 * k - 0.2 * j);
      put(j, 4 + 1 + 3 + k, 0.5 * k - 0.3 * j);
    }
    label(j, "ITEM" + std::to_string(j));
    indx.push_back(j);
  }
  PARVAL.NFRCE = int32_t(X.size());
  run_and_compare("nrm/run.zuv");
  const auto dat = file_lines("nrm/run.dat");
  EXPECT_EQ(dat[0], "ALPHA1,BETA1,BETA2,BETA3,CSLOPE1,CSLOPE2,CSLOPE3");
}

}  // namespace
}  // namespace pellam::test
