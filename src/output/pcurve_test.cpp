// Tests of the latent-density curve files.
#include "output/pcurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "core/option_blocks.h"
#include "output/outfile_test_support.h"
#include "output/output_test_support.h"
#include "output/rscript.h"

namespace pellam::test {
namespace {

namespace fs = std::filesystem;

// The coefficients of tests/gen/curve_ref.R.
const std::vector<double> kCoef = {2.6, 2.2, 1.5, 1.1, 0.2, 0.4, -0.3, -0.9, -1.2, -1.9, -2.4, -3.0};

// Sets up a cubic-order case, BSP 3 with 12 knots, on the range -4 to 4. IKNOTS holds 1 to 12, one
// entry for each of the 12 values placed in X, so a test needs only a model file name before it
// calls PCURVE.
class PcurveTest : public OutputTest {
 protected:
  void SetUp() override {
    // The base fixture resets the records, so the curve settings have to come after it.
    OutputTest::SetUp();
    MLRCOM.BSP = 3;
    MLRCOM.KNOTS = 12;
    for (int32_t k = 1; k <= 12; ++k) MLRCOM.IKNOTS[std::size_t(k - 1)] = k;
    RUNOPT.THRANGE = 4.0;
    X = kCoef;
  }
};

TEST_F(PcurveTest, FileNames) {
  struct Case {
    const char* model;
    int32_t knots;
    const char* stem;
  };
  const Case cases[] = {{"study/model.cmd", 12, "study/modelRC312"},
                        {"study/model.cmd", 10, "study/modelRC310"},
                        {"run", 12, "runRC312"}};
  // The folder must exist beforehand; a missing one is an error, as UnwritableFolderIsListed
  // shows.
  fs::create_directories("study");
  for (const Case& c : cases) {
    MODELFN = c.model;
    MLRCOM.KNOTS = c.knots;
    EXPECT_EQ(curve_file_stem(), c.stem);
    PCURVE(X, 1000);
    for (const char* ext : {".ZUV", ".DAT", ".R"})
      EXPECT_TRUE(fs::exists(std::string(c.stem) + ext)) << c.stem << ext;
  }
  // A file that could not be written would have left a message in the listing.
  EXPECT_EQ(listing(), "");
  const auto r = file_lines("runRC312.R");
  // The script has exactly 12 lines, and the indexed checks below rely on that.
  ASSERT_EQ(r.size(), 12U);
  const std::string folder = r_absolute_folder("runRC312.R");
  EXPECT_EQ(r[1], "setwd(\"" + folder + "\")");
  EXPECT_EQ(r[2], "#open the data file containing density function\"");
  EXPECT_EQ(r[3], "rc<-read.table(\"" + folder + "runRC312.DAT\", header=T, sep=\"\\t\")");
  // Whole limits appear as -4 and 4, without decimals, because the script uses the shortest number
  // text.
  EXPECT_EQ(r[5], "x <- seq(-4, 4, len = 1000)");
}

TEST_F(PcurveTest, GridAndDensityBeforeStandardising) {
  std::vector<double> x(1000), y(1000);
  ASSERT_TRUE(curve_density(X, 1000, x, y));
  EXPECT_EQ(x[0], -4.0);
  // Exact equality holds because the writer does the same single addition; the last point carries
  // the rounding of 999 additions and gets a tolerance.
  EXPECT_EQ(x[1], -4.0 + 8.0 / 999.0);
  EXPECT_NEAR(x[999], 4.0, 1e-12);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[999], 0.0);
  double area = 0.0;
  // The same trapezoid rule that scaled the density, so the area is 1 up to rounding and not
  // merely up to the grid's accuracy.
  for (std::size_t s = 0; s + 1 < 1000; ++s) area += 0.5 * (y[s] + y[s + 1]) * (x[s + 1] - x[s]);
  EXPECT_NEAR(area, 1.0, 1e-12);
}

// The four columns against R's independent evaluation (splineDesign).
TEST_F(PcurveTest, ColumnsMatchIndependentEvaluation) {
  MODELFN = "ref.txt";
  PCURVE(X, 1000);
  const ZuvFile z = read_zuv("refRC312.ZUV");
  ASSERT_TRUE(z.ok);
  EXPECT_EQ(z.header.file_kind, 2);
  EXPECT_EQ(z.header.row_count, 1000);
  EXPECT_EQ(z.names, (std::vector<std::string>{"X_AXIS", "Y_AXIS", "X_NORM", "Y_NORM"}));
  const auto dat = file_lines("refRC312.DAT");
  // One heading line and 1000 points, so point i stands at dat[i] but at index i - 1 in the ZUV
  // columns.
  ASSERT_EQ(dat.size(), 1001U);
  EXPECT_EQ(dat[0], "X_AXIS\tY_AXIS\tX_NORM\tY_NORM");
  std::ifstream ref(std::string(PELLAM_SOURCE_DIR) + "/tests/data/output/curve_ref.txt");
  ASSERT_TRUE(ref.good());
  int rows = 0;
  for (std::string line; std::getline(ref, line);) {
    // Blank lines and # lines of the reference carry no point.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    int i = 0;
    double want[4];
    in >> i >> want[0] >> want[1] >> want[2] >> want[3];
    for (int c = 0; c < 4; ++c) {
      const double got = z.values[std::size_t(c)][std::size_t(i - 1)];
      // The tolerance is relative, with a small absolute part for reference values at or near
      // zero, such as the density's ends.
      EXPECT_NEAR(got, want[c], 1e-5 * std::fabs(want[c]) + 1e-12)
          << z.names[std::size_t(c)] << " point " << i;
    }
    // The text file holds the same to F12.5.
    EXPECT_EQ(dat[std::size_t(i)],
              rt::format("(3(F12.5,A),F12.5)",
                         {z.values[0][std::size_t(i - 1)], "\t", z.values[1][std::size_t(i - 1)],
                          "\t", z.values[2][std::size_t(i - 1)], "\t",
                          z.values[3][std::size_t(i - 1)]}));
    ++rows;
  }
  // Keeps an empty or truncated reference file from passing unnoticed.
  EXPECT_GT(rows, 100);
}

TEST_F(PcurveTest, OrderOtherThanTwoOrThreeWritesNothing) {
  MODELFN = "bad.txt";
  MLRCOM.BSP = 4;
  testing::internal::CaptureStdout();
  PCURVE(X, 1000);
  // The leading blank comes from list-directed output.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error! BSP should be 2 or 3.\n");
  EXPECT_FALSE(fs::exists("badRC412.ZUV"));
}

TEST_F(PcurveTest, UnwritableFolderIsListed) {
  MODELFN = "missing/model.txt";
  PCURVE(X, 1000);
  // The ZUV file is the first of the three to be opened, so it is the one named.
  EXPECT_TRUE(has_line(" *** ERROR *** THE FILE missing/modelRC312.ZUV COULD NOT BE WRITTEN"));
}

TEST_F(PcurveTest, ScriptRunsInR) {
  if (!have_program("Rscript")) GTEST_SKIP() << "Rscript not found: R scripts not run";
  // The blank in the folder name tests the quoting of the paths, and the script is started from a
  // different folder.
  fs::create_directories("curve dir");
  MODELFN = "curve dir/model.txt";
  PCURVE(X, 1000);
  ASSERT_EQ(run_r_script("curve dir/modelRC312.R"), 0) << file_text("elsewhere/r.log");
  const int pages = pdf_pages("curve dir/Rplots.pdf");
  // Rscript puts its default plot file in the current folder, so finding it here shows that the
  // script's setwd took effect.
  EXPECT_TRUE(fs::exists("curve dir/Rplots.pdf"));
  // The count is -1 when pdfinfo or awk cannot supply it, and the two pages, one for each plot,
  // are then not checked.
  if (pages >= 0) {
    EXPECT_EQ(pages, 2);
  }
}

}  // namespace
}  // namespace pellam::test
