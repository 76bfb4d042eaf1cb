// savdat_test.cpp: the subset data writer.
#include "data/savdat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "../../tests/data/data/zuv_bytes.h"
#include "core/option_blocks.h"
#include "data/zuvfile.h"

namespace pellam {
namespace {

// Each test lays out a small problem with cases(), adjusts the option words it needs, calls run(),
// and then checks the written bytes, the listing or VARCODE. The order matters: cases() sets the
// data type, labels and file name, so a test that overrides one of these does it afterwards.
class SavdatTest : public zuvtest::DataTest {
 protected:
  // Cases (rows of NVAR reals) in a case file on the data unit; labels V1..Vn.
  void cases(const std::vector<std::vector<double>>& rows) {
    // The first row fixes the number of variables, so rows must not be empty and its rows should
    // be equally long.
    const int32_t n = int32_t(rows[0].size());
    CTLCOM.NVAR = n;
    DATDES.NNN = int32_t(rows.size());
    CTLCOM.DATAFH = 1;
    ASSERT_EQ(rt::open(DATDES.DATUNIT, file_name("cases.bin"), rt::Status::Replace,
                       rt::Form::Unformatted),
              0);
    // One record per case. Writing leaves the unit behind the last record, so the values come back
    // only because SAVDAT rewinds it.
    for (const auto& r : rows) {
      std::vector<std::byte> rec(r.size() * 8);
      for (std::size_t k = 0; k < r.size(); ++k) zuv_put_f64(rec, 8 * k, r[k]);
      rt::write_record(DATDES.DATUNIT, rec);
    }
    // Labels are padded with blanks to 32 characters, the stride at which SAVDAT looks them up.
    labels.assign(32 * std::size_t(n), ' ');
    for (int32_t v = 1; v <= n; ++v) {
      std::string s(1, 'V');
      s.append(std::to_string(v));
      std::copy(s.begin(), s.end(), labels.begin() + 32 * (v - 1));
    }
    data.assign(rows.size() * rows[0].size(), 0.0);
    row.assign(std::size_t(n), 0.0);
    out = file_name("subset.zuv");
    SAVEFN[0] = out;
  }
  // Runs SAVDAT; true when it stopped the run.
  bool run(const std::string& selection) {
    // The length is given without the closing ";", which SAVDAT appends itself.
    SAVESEL = selection;
    SAVOPT.FSCORE = int32_t(selection.size());
    try {
      SAVDAT(data, row, labels);
    } catch (const rt::Stop& s) {
      // Status 1 is expected of a successful run too, so a true result does not show that a file
      // was written.
      EXPECT_EQ(s.status, 1);
      return true;
    }
    return false;
  }
  // Column k (0-based) of the written file with its name.
  std::vector<double> column(const zuvtest::Bytes& b, int k) {
    const int32_t n = zuvtest::get_i32(b, 120), rows = zuvtest::get_i32(b, 124);
    // Labels take 33 bytes each, and each column has 48 bytes ahead of its 8-byte values. For 4
    // columns of 3 rows, column 3 starts its values at 176 + 132 + 8 + 3 * 72 + 48 = 580.
    std::size_t at = 176 + 33 * std::size_t(n) + 8 + std::size_t(k) * (48 + 8 * rows) + 48;
    std::vector<double> v;
    for (int32_t j = 0; j < rows; ++j) v.push_back(zuvtest::get_f64(b, at + 8 * j));
    return v;
  }
  std::vector<double> data, row;
  std::vector<char> labels;
  std::string out;
};

TEST_F(SavdatTest, SelectedVariablesAndRange) {
  // The 5.0E12 of case 2 is in V6, which is not selected; that of case 3 is in V5 and must come
  // out as 1.0E30.
  cases({{1, 2, 3, 4, 5, 6}, {11, 12, 13, 14, 15, 5.0E12}, {21, 22, 23, 24, 5.0E12, 26}});
  ASSERT_TRUE(run("V1,V3-V5"));
  const zuvtest::Bytes b = zuvtest::read_file(out);
  EXPECT_EQ(zuvtest::get_i32(b, 116), 2);
  EXPECT_EQ(zuvtest::get_i32(b, 120), 4);
  EXPECT_EQ(zuvtest::get_i32(b, 124), 3);
  EXPECT_EQ(zuvtest::get_text(b, 176, 3), std::string("V1") + '\0');
  EXPECT_EQ(zuvtest::get_text(b, 176 + 33, 3), std::string("V3") + '\0');
  // V5 is the fourth selected variable, so its label is 3 * 33 = 99 bytes after the first.
  EXPECT_EQ(zuvtest::get_text(b, 176 + 99, 3), std::string("V5") + '\0');
  EXPECT_EQ(column(b, 0), (std::vector<double>{1, 11, 21}));
  EXPECT_EQ(column(b, 3), (std::vector<double>{5, 15, 1.0E30}));  // 5.0E12 is missing
  // The 8 characters of the selection plus the ";".
  EXPECT_EQ(SAVOPT.FSCORE, 9);
  EXPECT_EQ(SAVESEL.trimmed(), "V1,V3-V5;");
  EXPECT_EQ(listing(), "\n\n    A SUBSET OF THE DATA HAS BEEN WRITTEN TO " +
                           std::string(SAVEFN[0].view()) + "\n    PROGRAM STOPPED\n");
}

TEST_F(SavdatTest, CompleteCasesOnly) {
  // 2.0E10 lies between the two limits: it makes a case incomplete here, but would be written
  // unchanged without the complete-cases option. In case 3 it is in V3, which is not selected.
  cases({{1, 2, 3}, {4, 2.0E10, 6}, {7, 8, 2.0E10}});
  SAVOPT.NVPERLINE = 1;
  ASSERT_TRUE(run("V1,V2"));
  const zuvtest::Bytes b = zuvtest::read_file(out);
  EXPECT_EQ(zuvtest::get_i32(b, 120), 2);
  EXPECT_EQ(zuvtest::get_i32(b, 124), 2);  // case 2 is left out, case 3 is kept
  EXPECT_EQ(zuvtest::get_i32(b, 128), 2);
  EXPECT_EQ(column(b, 0), (std::vector<double>{1, 7}));
  EXPECT_EQ(column(b, 1), (std::vector<double>{2, 8}));
  EXPECT_TRUE(listed("    DATA ONLY CONTAINS COMPLETE CASES\n    PROGRAM STOPPED\n"));
}

TEST_F(SavdatTest, NamesThatMatchNoLabelSelectNothing) {
  struct Case {
    const char* selection;
    int32_t selected;
  };
  const Case table[] = {
      {"V2,AGE-V4", 1},   // a range with an unknown end selects nothing
      {"V2-AGE", 0},
      {"'V2',,", 1},      // apostrophes skipped, empty names select nothing
      {"V4-V2", 0},       // a reversed range is empty
  };
  for (const Case& c : table) {
    // The framework calls SetUp once per test, so the loop calls it again for each table entry.
    SetUp();
    cases({{1, 2, 3, 4}});
    // A blank label must not be matched by an empty name.
    std::fill(labels.begin() + 96, labels.end(), ' ');
    ASSERT_TRUE(run(c.selection));
    EXPECT_EQ(zuvtest::get_i32(zuvtest::read_file(out), 120), c.selected) << c.selection;
  }
}

TEST_F(SavdatTest, TextTypeWritesNothing) {
  cases({{1, 2}});
  SAVOPT.TYPE = 1;
  EXPECT_FALSE(run("V1"));
  // The marks are set before the early return, so they are the visible result for this type.
  EXPECT_EQ(VARCODE.VARCODE[0], 1);
  EXPECT_EQ(VARCODE.VARCODE[1], 0);
  EXPECT_EQ(listing(), "");
}

TEST_F(SavdatTest, FileThatCannotBeOpenedIsNotReportedAsWritten) {
  cases({{1, 2}});
  SAVEFN[0] = "no-such-folder/subset.zuv";
  // A failed open also ends in rt::stop, so run() is true and only the listing tells the outcome.
  ASSERT_TRUE(run("V1"));
  EXPECT_FALSE(listed("HAS BEEN WRITTEN"));
  EXPECT_TRUE(listed(" *** ERROR *** THE DATA SUBSET COULD NOT BE WRITTEN TO no-such-folder/subset.zuv\n"));
}

TEST_F(SavdatTest, TextDataAreReadWithTheFormat) {
  const std::string text = file_name("cases.txt");
  {
    std::FILE* fp = std::fopen(text.c_str(), "w");
    std::fputs(" 1 2\n 3 4\n", fp);
    std::fclose(fp);
  }
  // The zeros only set the sizes and labels; the unit is then moved to the text file. Had the
  // zeros been read, the last check would fail.
  cases({{0, 0}, {0, 0}});
  rt::close(DATDES.DATUNIT);
  ASSERT_EQ(rt::open(DATDES.DATUNIT, text, rt::Status::Old), 0);
  CTLCOM.DATAFH = 2;
  // Two fields of width 2, so " 1 2" gives 1 and 2.
  DATFMT = "(2F2.0)";
  ASSERT_TRUE(run("V2"));
  EXPECT_EQ(column(zuvtest::read_file(out), 0), (std::vector<double>{2, 4}));
}

}  // namespace
}  // namespace pellam
