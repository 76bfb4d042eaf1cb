// openda_test.cpp: the ZUV data reader against files laid out by the test
// byte builder.
#include "data/openda.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "../../tests/data/data/zuv_bytes.h"
#include "core/option_blocks.h"

namespace pellam {
namespace {

using zuvtest::Column;
using zuvtest::File;

// 3 variables, 5 rows of raw data.
File raw3x5() {
  File f;
  f.kind = 2;
  f.columns = {{.name = "V1", .numbers = {1, 2, 3, 4, 5}},
               {.name = "V2", .numbers = {10, 20, 30, 40, 50}},
               {.name = "V3", .numbers = {0.5, -1.5, 2.25, 7, 9}}};
  return f;
}

class OpendaTest : public zuvtest::DataTest {
 protected:
  // Writes F's bytes to a file and names it as the group's data file.
  std::string use_file(const zuvtest::Bytes& bytes) {
    const std::string name = file_name("data.zuv");
    zuvtest::write_file(name, bytes);
    FILENM[0] = name;
    return name;
  }
  // The data call with room for ROOM reals.
  void data_call(int32_t& type, std::size_t room = 1000) {
    values.assign(room, -7.0);
    available = int32_t(2 * room);
    position = 1000000;
    std::vector<char> none;
    OPENDA(type, values, available, false, position, none);
  }
  // The labels call into a store of STORE characters.
  void labels_call(int32_t& type, std::size_t store = 32 * 20) {
    labels.assign(store, '#');
    available = 1000000;
    position = 0;
    std::vector<double> none;
    OPENDA(type, none, available, true, position, labels);
  }
  std::vector<double> values;
  std::vector<char> labels;
  int32_t available = 0;
  int32_t position = 0;
};

TEST_F(OpendaTest, RawFileGivesValuesCaseFileAndListing) {
  const zuvtest::Bytes bytes = zuvtest::build(raw3x5());
  ASSERT_EQ(bytes.size(), 547u);
  use_file(bytes);
  DATDES.NNN = 0;
  int32_t type = -2;
  data_call(type);

  EXPECT_EQ(type, 1);
  EXPECT_EQ(CTLCOM.NVAR, 3);
  EXPECT_EQ(DATDES.DMATRIX, 3);
  EXPECT_EQ(DATDES.DATKIND, 3);
  EXPECT_EQ(DATDES.NNN, 5);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  const std::vector<double> want = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 0.5, -1.5, 2.25, 7, 9};
  EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 15), want);
  EXPECT_EQ(values[15], -7.0);  // nothing past the stored values

  const auto recs = case_records();
  ASSERT_EQ(recs.size(), 5u);
  for (int j = 0; j < 5; ++j)
    EXPECT_EQ(recs[j], (std::vector<double>{want[j], want[5 + j], want[10 + j]})) << j;

  EXPECT_TRUE(listed("\n    DATA IS READ FROM " + std::string(FILENM[0].view()) + "\n"));
  EXPECT_TRUE(listed("    THERE ARE   3 VARIABLES AND     5 CASES\n"));
  EXPECT_TRUE(listed("    IT IS A RAW DATA ZUV FILE\n"));
  EXPECT_FALSE(listed("ALPHANUMERIC"));
}

TEST_F(OpendaTest, UnitOpenedByTheCallerAndDiagnosisLines) {
  const std::string name = use_file(zuvtest::build(raw3x5()));
  ASSERT_EQ(rt::open(UNIT_ZUVREAD, name, rt::Status::Old, rt::Form::Stream), 0);
  FILENM[0] = "not-the-file-that-is-read";
  CTLCOM.print_level = 1;
  int32_t type = 0;
  data_call(type);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(values[14], 9.0);
  EXPECT_TRUE(listed(" <OPENDA> CID=KOVZHDWIN PASWDKOVZHDWIN\n"));
  EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
}

TEST_F(OpendaTest, DataAlreadyReadDoesNothing) {
  int32_t type = 1;
  FILENM[0] = "no-such-file.zuv";
  data_call(type);
  EXPECT_EQ(type, 1);
  EXPECT_EQ(listing(), "");
}

TEST_F(OpendaTest, MissingCodeRulesOfTheColumns) {
  File f;
  f.columns = {
      {.name = "K0", .numbers = {1.0E30, 2.0E30, 9}, .kind = 0.0},
      {.name = "K1", .numbers = {9, 8, 1.0E30}, .code1 = 9, .kind = 1.0},
      {.name = "K47", .numbers = {2, 3, 5}, .code1 = 0, .code2 = 5, .code3 = 3, .kind = 4.7},
      {.name = "K6", .numbers = {0, 3, 4}, .code1 = 0, .code2 = 5, .code3 = 3, .kind = 6.0},
      {.name = "K05", .numbers = {0, 3, 4}, .code1 = 0, .code2 = 5, .code3 = 3, .kind = 0.5},
  };
  use_file(zuvtest::build(f));
  int32_t type = -2;
  data_call(type);
  ASSERT_EQ(type, 1);
  const double M = 1.0E31;
  const std::vector<double> want = {1.0E30, M, 9,  M, 8, 1.0E30, 2, M, M,
                                    0,      3, 4,  0, 3, 4};
  EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 15), want);
}

TEST_F(OpendaTest, TextColumnCodedByResponseList) {
  File f;
  f.columns = {{.name = "ANS", .texts = {"C", "X", "A", "D"}, .width = 4},
               {.name = "NUM", .numbers = {1, 2, 3, 4}}};
  use_file(zuvtest::build(f));
  TECOPT.TRANSFLAG = 1;
  TECOPT.TRANSLEN = 4;
  FILENM[189] = "ABCD";
  int32_t type = -2;
  data_call(type);
  ASSERT_EQ(type, 1);
  EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 8),
            (std::vector<double>{3, 1.0E30, 1, 4, 1, 2, 3, 4}));
  EXPECT_FALSE(listed("ALPHANUMERIC"));
}

TEST_F(OpendaTest, TextColumnWithoutListIsMissingWithNote) {
  File f;
  f.columns = {{.name = "ANS", .texts = {"C", "A"}, .width = 4}};
  use_file(zuvtest::build(f));
  int32_t type = -2;
  data_call(type);
  ASSERT_EQ(type, 1);
  EXPECT_EQ(values[0], 1.0E30);
  EXPECT_EQ(values[1], 1.0E30);
  EXPECT_TRUE(listed("\n *** NOTE  *** THIS FILE CONTAINS ALPHANUMERIC VARIABLES,\n"
                     "               WHICH MUST NOT BE USED IN THE MODEL.\n"));
}

TEST_F(OpendaTest, ZeroValueWidthIsEight) {
  File f;
  f.columns = {{.name = "A", .numbers = {4.5, 6.5}, .width = 0}};
  use_file(zuvtest::build(f));
  int32_t type = -2;
  data_call(type);
  ASSERT_EQ(type, 1);
  EXPECT_EQ(values[0], 4.5);
  EXPECT_EQ(values[1], 6.5);
  EXPECT_FALSE(listed("ALPHANUMERIC"));
}

TEST_F(OpendaTest, Version5FileIsRefused) {
  File f = raw3x5();
  f.version5_tag = true;
  use_file(zuvtest::build(f));
  RUNOPT.ERRCODE = 2;
  int32_t type = -2;
  data_call(type);
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 3);
  EXPECT_EQ(listing(),
            "\n *** ERROR *** THE DATA FILE IS A VERSION 5 FILE.  IT MUST\n"
            "               BE CONVERTED TO VERSION 6.\n");
  EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
}

TEST_F(OpendaTest, PlainTextFileIsTextData) {
  const std::string name = file_name("data.txt");
  {
    std::FILE* fp = std::fopen(name.c_str(), "w");
    std::fputs("1 2 3\n4 5 6\n", fp);
    std::fclose(fp);
  }
  FILENM[0] = name;
  int32_t type = -2;
  data_call(type);
  EXPECT_EQ(type, 2);
  EXPECT_EQ(listing(), "    OPEN TEXT DATA FILE " + name + "\n");
  std::string line;
  ASSERT_TRUE(rt::read_line(DATDES.DATUNIT, line));
  EXPECT_EQ(line, "1 2 3");
  // The labels call leaves a text file alone.
  int32_t type2 = -2;
  labels_call(type2);
  EXPECT_EQ(type2, -2);
}

// Text data in UTF-16 or UTF-32, with or without a byte-order mark, is
// refused by what it shows, as the model file is: nothing is read, and the
// run stops after the pass (a counted error). UTF-8 text, with its mark or
// after blank records, is text data.
TEST_F(OpendaTest, WideTextDataFileIsRefusedByName) {
  using namespace std::string_literals;
  const std::string u16le = "1\0 \0002\0\n\0003\0 \0004\0\n\0"s;
  const std::string u16be = "\0001\0 \0002\0\n\0003\0 \0004\0\n"s;
  const struct {
    std::string bytes;
    const char* found;  // nullptr: read as text data
  } cases[] = {
      {"\xFF\xFE" + u16le, "A UTF-16 BYTE-ORDER MARK"},
      {"\xFE\xFF" + u16be, "A UTF-16 BYTE-ORDER MARK"},
      {u16le, "A NUL BYTE (X'00') IN LINE 1"},
      {u16be, "A NUL BYTE (X'00') IN LINE 1"},
      {"\n\0001\0\n\0"s, "A NUL BYTE (X'00') IN LINE 2"},  // a blank first record
      {"\xFF\xFE\0\0001\0\0\0\n\0\0\0"s, "A UTF-32 BYTE-ORDER MARK"},
      {"\0\0\xFE\xFF\0\0\0001\0\0\0\n"s, "A UTF-32 BYTE-ORDER MARK"},
      {"\xEF\xBB\xBF\xFF\xFE" + u16le, "A UTF-16 BYTE-ORDER MARK"},
      {"\xEF\xBB\xBF" "1 2\n3 4\n", nullptr},
      {"\n\n1 2\n3 4\n", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes));
    SetUp();
    const std::string name = file_name("data.txt");
    {
      std::FILE* fp = std::fopen(name.c_str(), "wb");
      ASSERT_NE(fp, nullptr);
      std::fwrite(c.bytes.data(), 1, c.bytes.size(), fp);
      std::fclose(fp);
    }
    FILENM[0] = name;
    int32_t type = -2;
    data_call(type);
    if (c.found == nullptr) {
      EXPECT_EQ(type, 2);
      EXPECT_EQ(RUNOPT.ERRCODE, 0);
      std::string line;
      do ASSERT_TRUE(rt::read_line(DATDES.DATUNIT, line));
      while (line.empty());
      EXPECT_EQ(line, "1 2");
      continue;
    }
    EXPECT_EQ(type, -2);
    EXPECT_FALSE(rt::is_open(DATDES.DATUNIT));
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_EQ(listing(), "\n *** ERROR *** THE DATA FILE " + name + " IS NOT UTF-8 OR ASCII: " +
                             c.found + "\n               SAVE IT AS UTF-8 OR ASCII TEXT.\n");
  }
}

TEST_F(OpendaTest, MissingFileFailsBothWays) {
  FILENM[0] = "no-such-data-file.dat";
  int32_t type = -2;
  data_call(type);
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  // The missing file is reported once, by its name, not as a binary file
  // that failed to open.
  EXPECT_EQ(listing(), "    RAW DATA FILE OPEN ERROR " + std::string(FILENM[0].view()) + "\n");
}

struct MatrixCase {
  int32_t kind, n, r124, r128;
  int32_t type, rows, cases, msd;
  const char* kind_line;
  const char* counts_line = nullptr;  // when the counts are wider than I3 and I5
};

TEST_F(OpendaTest, MatrixAndPlotKinds) {
  const MatrixCase cases[] = {
      {3, 4, 6, 200, 3, 6, 200, 3, "    IT IS A COV/COR MATRIX ZUV FILE\n"},
      {10, 2, 4, 50, 3, 4, 50, 3, "    IT IS A COV/COR MATRIX ZUV FILE\n"},
      {3, 3, 3, 80, 3, 3, 80, 0, "    IT IS A COV/COR MATRIX ZUV FILE\n"},
      {0, 2, 5, 99, 0, 5, 5, 0, "    IT IS AN IRT PLOT DATA ZUV FILE\n"},
      {7, 2, 2, 30, 0, 2, 30, 0, "    IT IS AN IRT PLOT DATA ZUV FILE\n"},
      // A matrix of many cases: the count takes the columns it needs.
      {3, 4, 6, 2000000, 3, 6, 2000000, 3, "    IT IS A COV/COR MATRIX ZUV FILE\n",
       "    THERE ARE   4 VARIABLES AND 2000000 CASES\n"},
  };
  for (const MatrixCase& c : cases) {
    SetUp();
    File f;
    f.kind = c.kind;
    f.rows = c.r124;
    f.cases = c.r128;
    for (int v = 0; v < c.n; ++v) {
      Column col{.name = std::string("X") + std::to_string(v + 1)};
      for (int j = 0; j < c.r124; ++j) col.numbers.push_back(100 * (v + 1) + j);
      f.columns.push_back(col);
    }
    use_file(zuvtest::build(f));
    int32_t type = -2;
    data_call(type);
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(DATDES.DMATRIX, c.kind == 0 ? 5 : 4);
    EXPECT_EQ(DATDES.MSDFLAG, c.msd);
    EXPECT_EQ(DATDES.NNN, c.cases);
    EXPECT_TRUE(listed(c.counts_line ? std::string(c.counts_line)
                                     : rt::format("(4X,'THERE ARE ',I3,' VARIABLES AND ',I5,"
                                                  "' CASES')",
                                                  {c.n, c.cases}) +
                                           "\n"));
    EXPECT_TRUE(listed(c.kind_line));
    const auto recs = case_records();
    ASSERT_EQ(int(recs.size()), c.rows);
    EXPECT_EQ(recs[c.rows - 1][c.n - 1], 100 * c.n + c.rows - 1);
  }
}

TEST_F(OpendaTest, MatrixColumnsLongerThanTheMatrixAreSkippedWhole) {
  // Kind 3 with row count 7 for 3 variables: 3 values per column are kept,
  // and every column is still found at its place in the file.
  File f;
  f.kind = 3;
  f.cases = 40;
  for (int v = 0; v < 3; ++v) {
    Column col{.name = std::string("X") + std::to_string(v + 1)};
    for (int j = 0; j < 7; ++j) col.numbers.push_back(10 * (v + 1) + j);
    f.columns.push_back(col);
  }
  use_file(zuvtest::build(f));
  int32_t type = -2;
  data_call(type);
  ASSERT_EQ(type, 3);
  EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 9),
            (std::vector<double>{10, 11, 12, 20, 21, 22, 30, 31, 32}));
}

TEST_F(OpendaTest, MemoryCheckCountsTheStoredRows) {
  // A matrix of 2 variables with 2 extra rows, computed from 1 case: 8 reals
  // (16 words) are stored although cases x variables is only 2.
  File f;
  f.kind = 10;
  f.cases = 1;
  f.columns = {{.name = "A", .numbers = {1, 2, 3, 4}}, {.name = "B", .numbers = {5, 6, 7, 8}}};
  use_file(zuvtest::build(f));
  int32_t type = -2;
  values.assign(100, 0.0);
  available = 10;
  position = 500;
  std::vector<char> none;
  OPENDA(type, values, available, false, position, none);
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(listing(), "\n\n  READING DATA REQUIRES       506 WORDS OF MEMORY.\n"
                       "  PROGRAM ALLOCATED       500 WORDS.  PROGRAM STOPPED.\n");
  EXPECT_EQ(values[0], 0.0);
}

TEST_F(OpendaTest, ValuesNeverExceedTheCallersArray) {
  use_file(zuvtest::build(raw3x5()));
  int32_t type = -2;
  values.assign(14, 0.0);  // one real short
  available = 1000000;     // a room the array does not have
  position = 1000000;
  std::vector<char> none;
  OPENDA(type, values, available, false, position, none);
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listed("READING DATA REQUIRES"));
}

TEST_F(OpendaTest, NamesNeedThirtyTwoWordsEach) {
  use_file(zuvtest::build(raw3x5()));
  int32_t type = -2;
  labels.assign(200, ' ');
  available = 95;
  position = 0;
  std::vector<double> none;
  OPENDA(type, none, available, true, position, labels);
  EXPECT_EQ(available, -1);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(listing(), "");
}

TEST_F(OpendaTest, LabelStoreRoomIsChecked) {
  use_file(zuvtest::build(raw3x5()));
  int32_t type = -2;
  labels_call(type, 80);  // room for two names of three
  EXPECT_EQ(available, -1);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(std::string(labels.begin(), labels.end()), std::string(80, '#'));
  EXPECT_TRUE(listed("THE LABEL AREA HAS NO ROOM"));
}

TEST_F(OpendaTest, LabelsCallStoresUpperCaseNames) {
  zuvtest::Bytes bytes = zuvtest::build(raw3x5());
  // Second name record: "item 1", a NUL, then other bytes.
  const std::string rec = std::string("item 1") + '\0' + "garbage after the nul!!!!!!!!!";
  for (std::size_t k = 0; k < 33; ++k) bytes[176 + 33 + k] = std::byte(rec[k]);
  use_file(bytes);
  DATDES.IVB = 2;
  int32_t type = -2;
  labels.assign(32 * 4, '#');
  available = 1000000;
  position = 32;
  std::vector<double> none;
  OPENDA(type, none, available, true, position, labels);
  EXPECT_EQ(type, -2);
  EXPECT_EQ(position, 32 + 96);
  EXPECT_EQ(CTLCOM.NVAR, 3);
  const std::string s(labels.begin(), labels.end());
  EXPECT_EQ(s.substr(0, 32), std::string(32, '#'));
  EXPECT_EQ(s.substr(32, 32), "V1" + std::string(30, ' '));
  EXPECT_EQ(s.substr(64, 32), "ITEM 1" + std::string(26, ' '));
  EXPECT_EQ(s.substr(96, 32), "V3" + std::string(30, ' '));
  EXPECT_TRUE(LABFLG);  // ITEM 1 is not V2
  EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
}

// The library's matrix file and older files keep 9-byte names: read with
// their own width, they give the same names and values as the newer layout.
TEST_F(OpendaTest, VersionSixLayoutReadsAsWritten) {
  for (int32_t records : {0, 2}) {
    zuvtest::File f = raw3x5();
    f.version6 = true;
    f.label_records = records;
    const zuvtest::Bytes bytes = zuvtest::build(f);
    use_file(bytes);
    int32_t type = -2;
    labels_call(type);
    EXPECT_EQ(std::string(labels.begin(), labels.begin() + 96),
              "V1" + std::string(30, ' ') + "V2" + std::string(30, ' ') + "V3" +
                  std::string(30, ' '))
        << records;
    use_file(bytes);
    type = -2;
    data_call(type);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
    const std::vector<double> want = {1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 0.5, -1.5, 2.25, 7, 9};
    EXPECT_EQ(std::vector<double>(values.begin(), values.begin() + 15), want) << records;
  }
}

TEST_F(OpendaTest, DefaultNameTest) {
  struct Case {
    std::vector<std::string> names;  // raw 33-byte records, NUL included where wanted
    int32_t ivb;
    bool flag;
  };
  auto vnames = [](int n) {
    std::vector<std::string> v;
    for (int k = 1; k <= n; ++k) v.push_back(std::string("V") + std::to_string(k) + '\0');
    return v;
  };
  std::vector<std::string> with_age = vnames(12);
  with_age[4] = std::string("AGE") + '\0';
  std::vector<std::string> no_nul = vnames(12);
  no_nul[0] = "V1";  // blank-padded to 33 bytes, no NUL
  std::vector<std::string> lower = vnames(3);
  lower[1] = std::string("v2") + '\0';
  std::vector<std::string> beyond = vnames(3);
  beyond[2] = std::string("AGE") + '\0';
  const Case cases[] = {
      {vnames(12), 12, false},
      {with_age, 12, true},
      {no_nul, 12, true},
      {lower, 3, false},
      {beyond, 2, false},  // names beyond the items are not tested
  };
  for (const Case& c : cases) {
    SetUp();
    File f;
    for (std::size_t k = 0; k < c.names.size(); ++k)
      f.columns.push_back({.name = "N", .numbers = {1}});
    zuvtest::Bytes bytes = zuvtest::build(f);
    for (std::size_t v = 0; v < c.names.size(); ++v)
      for (std::size_t k = 0; k < 33; ++k)
        bytes[176 + 33 * v + k] = std::byte(k < c.names[v].size() ? c.names[v][k] : ' ');
    use_file(bytes);
    DATDES.IVB = c.ivb;
    int32_t type = -2;
    labels_call(type, 32 * 20);
    EXPECT_EQ(LABFLG, c.flag) << c.names.size() << " " << c.ivb;
  }
}

TEST_F(OpendaTest, MoreItemsThanVariablesWarns) {
  use_file(zuvtest::build(raw3x5()));
  DATDES.IVB = 5;
  int32_t type = -2;
  labels_call(type);
  EXPECT_EQ(listing(), "\n *** WARNING *** THE NUMBER OF VARIABLES TO READ HAS BEEN\n"
                       "                 RESET TO THE NUMBER OF VARIABLES ON THE FILE,     3.\n");
}

TEST_F(OpendaTest, MarkerAfterLabelRecordsAndADollarByte) {
  File f = raw3x5();
  f.label_records = 2;  // the last byte before the marker is a "$"
  use_file(zuvtest::build(f));
  int32_t type = -2;
  data_call(type);
  ASSERT_EQ(type, 1);
  EXPECT_EQ(values[14], 9.0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(OpendaTest, NoMarkerIsAnErrorAndNothingIsRead) {
  zuvtest::Bytes bytes = zuvtest::build(raw3x5());
  bytes[176 + 99 + 7] = std::byte('X');  // "$$&&$$&X"
  use_file(bytes);
  int32_t type = -2;
  data_call(type);
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(values[0], -7.0);
  EXPECT_NE(DATDES.DATKIND, 3);
  EXPECT_TRUE(listed(" *** ERROR *** THE SECTION MARKER $$&&$$&& IS MISSING FROM THE\n"));
  EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
}

TEST_F(OpendaTest, ValueWidthOutOfRange) {
  for (int32_t w : {-1, 257, 1 << 30}) {
    SetUp();
    File f = raw3x5();
    f.columns[1].width = w;
    zuvtest::Bytes bytes = zuvtest::build(f);
    use_file(bytes);
    int32_t type = -2;
    data_call(type);
    EXPECT_EQ(type, -2) << w;
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << w;
    EXPECT_NE(DATDES.DATKIND, 3);
    EXPECT_TRUE(listed("\n *** ERROR *** THE LENGTH OF A VARIABLE EXCEEDS 256 BYTES.\n"
                       "               THIS IS PROBABLY NOT A ZUV FILE.\n"))
        << w;
  }
}

TEST_F(OpendaTest, TruncatedFiles) {
  // Every cut of the raw file ends cleanly: below 78 bytes the file is not a
  // ZUV file but no text either (its header's NUL bytes: refused as text
  // data is that no reader can read; empty, it is text data), from the tag
  // on it is a damaged ZUV file.
  const zuvtest::Bytes whole = zuvtest::build(raw3x5());
  for (std::size_t cut : {0u, 50u, 77u, 80u, 87u, 120u, 175u, 176u, 200u, 275u, 280u,
                          283u, 300u, 331u, 400u, 546u}) {
    SetUp();
    use_file(zuvtest::Bytes(whole.begin(), whole.begin() + cut));
    int32_t type = -2;
    data_call(type);
    SCOPED_TRACE(cut);
    EXPECT_NE(type, 1);
    if (cut == 0) {
      EXPECT_EQ(type, 2);
    } else if (cut < 87) {
      EXPECT_EQ(type, -2);
      EXPECT_EQ(RUNOPT.ERRCODE, 1);
      EXPECT_TRUE(listed(" IS NOT UTF-8 OR ASCII: A NUL BYTE (X'00') IN LINE 1\n")) << listing();
    } else {
      EXPECT_EQ(type, -2);
      EXPECT_EQ(RUNOPT.ERRCODE, 1);
      EXPECT_NE(DATDES.DATKIND, 3);
    }
    int32_t type2 = -2;
    labels_call(type2);
    EXPECT_EQ(type2, -2);
    EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
  }
}

// The labels call of a data file that is no ZUV file (no FORMAT given)
// says what it found: a file that no reader can read (missing, a ZUV file
// behind a byte-order mark or cut short before its format tag, text that
// is not UTF-8 or ASCII) is a counted error naming the cause, which ends
// the run after the first pass; readable text is a note that it names no
// variables. A whole ZUV file draws neither.
TEST_F(OpendaTest, LabelsCallNamesWhyAFileIsNoZuvFile) {
  using namespace std::string_literals;
  const zuvtest::Bytes whole = zuvtest::build(raw3x5());
  const std::string zuv(reinterpret_cast<const char*>(whole.data()), whole.size());
  const struct {
    std::string bytes;  // empty name: no file
    bool exists;
    int32_t errors;
    const char* line;  // the listing's first line after the blank one
  } cases[] = {
      {zuv.substr(0, 50), true, 1, "ENDS AFTER 50 BYTES, BEFORE THE FORMAT TAG"},
      {zuv.substr(0, 77), true, 1, "ENDS AFTER 77 BYTES, BEFORE THE FORMAT TAG"},
      {zuv.substr(0, 84), true, 1, "ENDS AFTER 84 BYTES, BEFORE THE FORMAT TAG"},
      {"\xEF\xBB\xBF" + zuv, true, 1, "STARTS WITH A BYTE-ORDER MARK BEFORE ITS ZUV HEADER:"},
      {"\xFF\xFE" + zuv, true, 1, "STARTS WITH A BYTE-ORDER MARK BEFORE ITS ZUV HEADER:"},
      {"\xFF\xFE" "1\0 \0002\0\n\0"s, true, 1, "IS NOT UTF-8 OR ASCII: A UTF-16 BYTE-ORDER MARK"},
      {"1\0 \0002\0\n\0003\0 \0004\0\n\0"s, true, 1, "IS NOT UTF-8 OR ASCII: A NUL BYTE (X'00') IN LINE 1"},
      {"", false, 1, "CANNOT BE FOUND."},
      {"1 2 3\n4 5 6\n", true, 0, "IS NO ZUV DATA FILE, AND NO FORMAT IS GIVEN:"},
      {"\xEF\xBB\xBF" "1 2 3\n", true, 0, "IS NO ZUV DATA FILE, AND NO FORMAT IS GIVEN:"},
      {"", true, 0, "IS NO ZUV DATA FILE, AND NO FORMAT IS GIVEN:"},
      {zuv, true, 0, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.bytes.substr(0, 90)));
    SetUp();
    const std::string name = file_name("data.zuv");
    zuvtest::Bytes bytes(c.bytes.size());
    for (std::size_t k = 0; k < bytes.size(); ++k) bytes[k] = std::byte(c.bytes[k]);
    std::remove(name.c_str());
    if (c.exists) use_file(bytes);
    else FILENM[0] = name;
    int32_t type = -2;
    labels_call(type);
    EXPECT_EQ(type, -2);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errors);
    EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
    if (c.line == nullptr) {
      EXPECT_EQ(listing(), "");
      EXPECT_EQ(CTLCOM.NVAR, 3);
      continue;
    }
    const std::string head = c.errors > 0 ? "\n *** ERROR *** THE DATA FILE " + name + " "
                                          : "\n *** NOTE *** THE DATA FILE " + name + " ";
    EXPECT_EQ(listing().rfind(head + c.line, 0), 0u) << listing();
    EXPECT_EQ(listing().find("A VARIABLE MUST"), std::string::npos);
  }
}

TEST_F(OpendaTest, HeaderCountsThatDoNotFitTheFile) {
  struct Case {
    int32_t nvar, rows, cases;
  };
  const Case cases[] = {
      {1000000, 5, 5},   // names beyond the end
      {3, 1000, 1000},   // columns beyond the end
      {-3, 5, 5},        // negative counts
      {3, -5, 5},
      {3, 5, -1},
  };
  for (const Case& c : cases) {
    SetUp();
    File f = raw3x5();
    f.nvar = c.nvar;
    f.rows = c.rows;
    f.cases = c.cases;
    use_file(zuvtest::build(f));
    int32_t type = -2;
    data_call(type, 100000);
    SCOPED_TRACE(c.nvar);
    EXPECT_EQ(type, -2);
    EXPECT_GE(RUNOPT.ERRCODE, 1);
    int32_t type2 = -2;
    labels_call(type2, 32 * 5000);
    EXPECT_EQ(type2, -2);
  }
}

TEST_F(OpendaTest, MatrixRowCountBeyondTheLargestCount) {
  // n + 2 rows of a matrix whose n is the largest count cannot be counted.
  for (int32_t r124 : {5, 2147483647}) {
    SetUp();
    File f = raw3x5();
    f.kind = 10;
    f.nvar = 2147483647;
    f.rows = r124;
    DATDES.MSDFLAG = 3;  // left by an earlier matrix file
    use_file(zuvtest::build(f));
    int32_t type = -2;
    data_call(type);
    EXPECT_EQ(type, -2) << r124;
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << r124;
  }
}

TEST_F(OpendaTest, CaseCountFromTheSpecificationIsKeptWhenItFits) {
  use_file(zuvtest::build(raw3x5()));
  DATDES.NNN = 4;
  int32_t type = -2;
  data_call(type);
  EXPECT_EQ(DATDES.NNN, 4);
  SetUp();
  use_file(zuvtest::build(raw3x5()));
  DATDES.NNN = 9;
  type = -2;
  data_call(type);
  EXPECT_EQ(DATDES.NNN, 5);
}

}  // namespace
}  // namespace pellam

namespace pellam {
namespace {

TEST_F(OpendaTest, MutatedFilesEndCleanly) {
  // Bytes of the header counts, names, marker and descriptors overwritten at
  // random, and random cuts: every call ends with a status and a listing,
  // inside the file and the caller's arrays (run under the sanitizers).
  std::mt19937 gen(20240611);
  File f = raw3x5();
  f.columns[2].texts = {"A", "B", "C", "D", "E"};
  f.columns[2].width = 4;
  const zuvtest::Bytes whole = zuvtest::build(f);
  std::uniform_int_distribution<std::size_t> at(0, whole.size() - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 400; ++round) {
    SetUp();
    zuvtest::Bytes b = whole;
    const int edits = 1 + round % 6;
    for (int e = 0; e < edits; ++e) {
      // half of the edits hit the counts and descriptors
      const std::size_t k = e % 2 ? at(gen) : 116 + at(gen) % 16;
      b[k] = std::byte(byte(gen));
    }
    if (round % 3 == 0) b.resize(at(gen));
    use_file(b);
    int32_t type = -2;
    data_call(type, 64);
    EXPECT_TRUE(type == -2 || type == 0 || type == 1 || type == 2 || type == 3) << round;
    EXPECT_FALSE(rt::is_open(UNIT_ZUVREAD));
    int32_t type2 = -2;
    labels_call(type2, 32 * 8);
    EXPECT_EQ(type2, -2);
  }
}

}  // namespace
}  // namespace pellam
