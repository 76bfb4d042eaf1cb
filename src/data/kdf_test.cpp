// kdf_test.cpp: the ZUV file writers, checked byte for byte against the test
// byte builder and read back through the readers.
#include "data/kdf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "../../tests/data/data/zuv_bytes.h"
#include "core/option_blocks.h"
#include "data/openda.h"
#include "data/openpa.h"

namespace pellam {
namespace {

// Writes files through the KDF writers on one shared unit, closes them, and then checks the bytes
// or reads them back. Expected bytes come from fixed offsets or from the test byte builder, and
// the last reading test passes a file through both OPENDA and OPENPA. The unit has to be closed
// before the file is read, and the writers have to be called in file order, because each one
// appends to the stream.
constexpr int32_t U = 29;

class KdfTest : public zuvtest::DataTest {
 protected:
  // Replace starts a fresh file, so the loop in PlotFileNames can use one stem for all its cases.
  // The returned name serves to read the file after the unit is closed.
  std::string open_out(const std::string& stem) {
    const std::string name = file_name(stem);
    EXPECT_EQ(rt::open(U, name, rt::Status::Replace, rt::Form::Stream), 0);
    return name;
  }
  // Name k starts at character 32k, counted from 0, and the rest stays blank. A name may have at
  // most 32 characters, or the copy would run into the next one or past the end.
  static std::vector<char> name_area(const std::vector<std::string>& names) {
    std::vector<char> a(32 * names.size(), ' ');
    for (std::size_t k = 0; k < names.size(); ++k)
      std::copy(names[k].begin(), names[k].end(), a.begin() + 32 * k);
    return a;
  }
};

// KDFHED computes the column count by formula while KDFLBL builds the names from a list; this test
// holds the two together for each combination.
TEST_F(KdfTest, PlotFileNames) {
  struct Case {
    int32_t factors, maxcat;
    bool guessing;
    std::vector<std::string> names;
  };
  // The third case has 2 + 2 + 3 + 2 = 9 names. The last has MAXCAT = 11, so its ten intercepts
  // reach a number of two digits.
  const Case cases[] = {
      {1, 2, false, {"RUN", "ITEMNAME", "FACTOR", "INTRCPT", "SLOPE"}},
      {1, 2, true, {"RUN", "ITEMNAME", "FACTOR", "INTRCPT", "SLOPE", "GUESSING"}},
      {2, 4, false, {"RUN", "ITEMNAME", "FACTOR1", "FACTOR2", "INTRCPT1", "INTRCPT2", "INTRCPT3",
                     "SLOPE1", "SLOPE2"}},
      {1, 11, false, {"RUN", "ITEMNAME", "FACTOR", "INTRCPT1", "INTRCPT2", "INTRCPT3", "INTRCPT4",
                      "INTRCPT5", "INTRCPT6", "INTRCPT7", "INTRCPT8", "INTRCPT9", "INTRCPT10",
                      "SLOPE"}},
  };
  for (const Case& c : cases) {
    SetUp();
    FACINF.FACTORS = c.factors;
    RUNOPT.MAXCAT = c.maxcat;
    const std::string name = open_out("plot.zuv");
    // Starting from 9 shows that KDFHED itself sets the value to 0.
    int32_t ierr = 9;
    KDFHED(U, 7, ierr, c.guessing, 1, 0);
    EXPECT_EQ(ierr, 0);
    KDFLBL(U, ierr, c.guessing, 1, {});
    rt::close(U);
    const zuvtest::Bytes b = zuvtest::read_file(name);
    // Five names give 176 + 165 = 341 bytes. ASSERT stops the test here, so the reads at fixed
    // offsets below stay inside the file.
    ASSERT_EQ(b.size(), 176 + 33 * c.names.size());
    EXPECT_EQ(zuvtest::get_i32(b, 116), 0);  // plot data
    EXPECT_EQ(zuvtest::get_i32(b, 120), int32_t(c.names.size()));
    for (std::size_t k = 0; k < c.names.size(); ++k) {
      const std::string& s = c.names[k];
      // A record is the name, a zero byte and blanks up to 33 bytes: RUN takes 3 + 1 + 29.
      EXPECT_EQ(zuvtest::get_text(b, 176 + 33 * k, 33),
                s + '\0' + std::string(32 - s.size(), ' '));
    }
  }
}

TEST_F(KdfTest, HeaderBytes) {
  const std::string name = open_out("head.zuv");
  int32_t ierr = 0;
  KDFHED(U, 1000, ierr, false, 2, 0);
  rt::close(U);
  const zuvtest::Bytes b = zuvtest::read_file(name);
  ASSERT_EQ(b.size(), 176u);
  // Bytes 78 to 96 hold the two tags and bytes 116 to 131 four 4-byte integers, checked below; the
  // rest of the header must be zero.
  for (std::size_t k = 0; k < 176; ++k) {
    if (k >= 78 && k < 97) continue;
    if (k >= 116 && k < 132) continue;
    EXPECT_EQ(b[k], std::byte{0}) << k;
  }
  EXPECT_EQ(zuvtest::get_text(b, 78, 19), "KOVZHDWIN   KOVW701");
  EXPECT_EQ(zuvtest::get_i32(b, 116), 2);
  EXPECT_EQ(zuvtest::get_i32(b, 120), 4);
  EXPECT_EQ(zuvtest::get_i32(b, 124), 1000);
  EXPECT_EQ(zuvtest::get_i32(b, 128), 1000);
}

TEST_F(KdfTest, CurveFileLength) {
  const std::string name = open_out("curve.zuv");
  std::vector<double> x(1000, 0.25);
  int32_t ierr = 0;
  KDFHED(U, 1000, ierr, false, 2, 0);
  KDFLBL(U, ierr, false, 2, {});
  KDFCAT(U, ierr);
  for (int k = 0; k < 4; ++k) KDFVAR(U, 0, x, {}, 1000, 1, {}, ierr);
  rt::close(U);
  // Each column is a 48-byte descriptor and 1000 values of 8 bytes, so the file has 176 + 132 + 8
  // + 4 x 8048 = 32508 bytes.
  EXPECT_EQ(zuvtest::read_file(name).size(), 176u + 4 * 33 + 8 + 4 * (48 + 8000));
}

TEST_F(KdfTest, WrittenFileEqualsTheFormatsBytes) {
  // A data subset of two numeric variables and a plot-style text and constant
  // column, against the builder's layout of the same content.
  CTLCOM.NVAR = 4;
  VARCODE.VARCODE = {};
  // Variables 1, 3 and 4 are selected. Variable 2 is not, yet its label stays in the name area, so
  // a lookup by position among the selected ones would give the wrong names.
  VARCODE.VARCODE[0] = 1;
  VARCODE.VARCODE[2] = 1;
  VARCODE.VARCODE[3] = 1;
  const std::vector<char> labels = name_area({"AGE", "SKIPPED", "ITEMNAME", "RUN"});
  const std::vector<char> items = name_area({"ABCDEFGHIJKL", "XYZ"});
  const std::string name = open_out("subset.zuv");
  int32_t ierr = 0;
  KDFHED(U, 2, ierr, false, 3, 3);
  KDFLBL(U, ierr, false, 3, labels);
  KDFCAT(U, ierr);
  KDFVAR(U, 0, std::vector<double>{31, 1.0E30}, {}, 2, 1, {}, ierr);
  // The first text has twelve characters and is cut to ABCDEFGH; XYZ is filled with blanks to
  // eight.
  KDFVAR(U, 0, {}, items, 2, 2, std::vector<int32_t>{1, 2}, ierr);
  KDFVAR(U, 5, {}, {}, 2, 3, {}, ierr);
  EXPECT_EQ(ierr, 0);
  rt::close(U);

  zuvtest::File f;
  f.columns = {{.name = "AGE", .numbers = {31, 1.0E30}},
               {.name = "ITEMNAME", .texts = {"ABCDEFGH", "XYZ     "}, .alphanumeric = 1},
               {.name = "RUN", .numbers = {5, 5}}};
  EXPECT_EQ(zuvtest::read_file(name), zuvtest::build(f));
}

// Both readers get the same file: OPENDA takes the text column as numbers, OPENPA as item labels.
TEST_F(KdfTest, WrittenFileReadsBack) {
  CTLCOM.NVAR = 3;
  VARCODE.VARCODE = {};
  for (int v = 0; v < 3; ++v) VARCODE.VARCODE[v] = 1;
  const std::vector<char> labels = name_area({"ITEMNAME", "SLOPE", "INTRCPT"});
  const std::vector<char> items = name_area({"item1", "Item2", "ITEM3"});
  const std::string name = open_out("params.zuv");
  int32_t ierr = 0;
  KDFHED(U, 3, ierr, false, 3, 3);
  KDFLBL(U, ierr, false, 3, labels);
  KDFCAT(U, ierr);
  KDFVAR(U, 0, {}, items, 3, 2, std::vector<int32_t>{1, 2, 3}, ierr);
  KDFVAR(U, 0, std::vector<double>{1.25, 0.75, 1.0E30}, {}, 3, 1, {}, ierr);
  KDFVAR(U, 0, std::vector<double>{-0.5, 0.0, 2.5}, {}, 3, 1, {}, ierr);
  rt::close(U);

  // The data reader: numeric columns unchanged, the stored missing code
  // read as missing; the 8-byte text column is read as numbers.
  FILENM[0] = name;
  int32_t type = -2, available = 1000, position = 0;
  std::vector<double> values(100, 0.0);
  std::vector<char> none;
  OPENDA(type, values, available, false, position, none);
  ASSERT_EQ(type, 1);
  // Values come back column after column, three rows each: the text column at 0 to 2, SLOPE at 3
  // to 5 and INTRCPT at 6 to 8. The stored 1.0E30 returns as 1.0E31.
  EXPECT_EQ(std::vector<double>(values.begin() + 3, values.begin() + 9),
            (std::vector<double>{1.25, 0.75, 1.0E31, -0.5, 0.0, 2.5}));
  std::vector<char> store(32 * 3, '#');
  std::vector<double> no_values;
  // The first call changed its arguments (type came back as 1), so the starting values are set
  // again before each further read.
  type = -2;
  available = 1000;
  position = 0;
  OPENDA(type, no_values, available, true, position, store);
  EXPECT_EQ(std::string(store.begin(), store.begin() + 8), "ITEMNAME");

  // The parameter-file reader: the text column as labels.
  std::vector<char> item_labels(32 * 3, '#');
  type = -2;
  position = 0;
  available = 1000;
  OPENPA(type, values, available, false, position, item_labels, name);
  ASSERT_EQ(type, 1);
  // The labels come back in capitals, each filled with blanks to 32 characters, though item1 and
  // Item2 were written in mixed case.
  EXPECT_EQ(std::string(item_labels.begin(), item_labels.end()),
            "ITEM1" + std::string(27, ' ') + "ITEM2" + std::string(27, ' ') + "ITEM3" +
                std::string(27, ' '));
  EXPECT_EQ(values[0], 1.0E30);
  EXPECT_EQ(values[3], 1.25);
  // Third SLOPE row, where the missing code was stored.
  EXPECT_EQ(values[5], 1.0E31);
}

// The unit is never opened here, so put returns false before it writes. Since each writer clears
// ierr first, each 1 is that call's own report.
TEST_F(KdfTest, UnitNotOpenIsReported) {
  int32_t ierr = 0;
  KDFHED(U, 1, ierr, false, 2, 0);
  EXPECT_EQ(ierr, 1);
  KDFLBL(U, ierr, false, 2, {});
  EXPECT_EQ(ierr, 1);
  KDFCAT(U, ierr);
  EXPECT_EQ(ierr, 1);
  KDFVAR(U, 0, {}, {}, 1, 3, {}, ierr);
  EXPECT_EQ(ierr, 1);
}

}  // namespace
}  // namespace pellam
