// readdb_test.cpp: the two passes over the cases (READDB, READDA) on text
// data and on the case scratch file: missing values, integer forms, BINARY
// keying, unreadable and short text data.
#include "data/readdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/getcat.h"
#include "data/ncovariate.h"
#include "data/readda.h"
#include "runtime/rt_detail.h"

namespace pellam {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class CaseTest : public zuvtest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    reset_model_records();
    reset_case_words();
    reset_getcat_saved();
  }

  // NVAR variables, the first USED of them used, in order; TYPES marks
  // continuous ones (7) by position.
  void variables(int32_t nvar, int32_t used, std::vector<int32_t> types = {}) {
    CTLCOM.NVAR = nvar;
    for (int32_t v = 1; v <= used; ++v) VARCODE.VARCODE[std::size_t(v - 1)] = v;
    for (std::size_t k = 0; k < types.size(); ++k) ITEM_CATEGORY_TABLE.JPTYPE[k] = types[k];
    for (int32_t j = 0; j < used; ++j) DATDES.data_units[std::size_t(j)] = 1;
  }
  void text_data(const std::string& records, const std::string& fmt, int32_t cases) {
    CTLCOM.DATAFH = 2;
    DATFMT = fmt;
    rt::set_contents(DATDES.DATUNIT, records);
    DATDES.NNN = cases;
  }
  void case_file(const std::vector<std::vector<double>>& rows) {
    CTLCOM.DATAFH = 1;
    rt::open_memory(DATDES.DATUNIT);
    for (const auto& r : rows) {
      std::vector<std::byte> rec(r.size() * 8);
      for (std::size_t k = 0; k < r.size(); ++k) {
        const auto u = std::bit_cast<uint64_t>(r[k]);
        for (int b = 0; b < 8; ++b) rec[8 * k + std::size_t(b)] = std::byte((u >> (8 * b)) & 0xff);
      }
      rt::write_record(DATDES.DATUNIT, rec);
    }
    rt::rewind(DATDES.DATUNIT);
    DATDES.NNN = int32_t(rows.size());
  }
  // Index lists, both passes and the matrices, as the run sequencer runs them.
  void run() {
    const std::size_t nvar = std::size_t(CTLCOM.NVAR);
    indx.assign(nvar + 1, 0);
    jndx.assign(nvar, 0);
    CINDX(indx, jndx, {});
    flags.assign(std::size_t(DATDES.NNN), -1);
    keys.assign(nvar, -1);
    row.assign(nvar, 0.0);
    READDB(indx, jndx, flags, keys, row, missing);
    keys_after_first = keys;
    N = DATDES.NNN - missing;
    NTOTAL = DATDES.NNN;
    cols = DATDES.IVB + 2;
    data.assign(std::size_t(N * cols), -7);
    cont.assign(std::size_t(N * std::max(TECOPT.NCONT, 1)), -7.0);
    READDA(data, cont, indx, jndx, flags, keys, row, N);
  }
  int32_t d(int32_t i, int32_t j) const { return data[std::size_t((j - 1) * N + i - 1)]; }
  double c(int32_t i, int32_t m) const { return cont[std::size_t((m - 1) * N + i - 1)]; }
  std::vector<int32_t> data_row(int32_t i, int32_t ncols) const {
    std::vector<int32_t> r;
    for (int32_t j = 1; j <= ncols; ++j) r.push_back(d(i, j));
    return r;
  }

  std::vector<int32_t> indx, jndx, flags, keys, keys_after_first, data;
  std::vector<double> row, cont;
  int32_t missing = -1, N = 0, cols = 0;
};

// The values gfortran 12 reads from the same records with the same formats
// (tests/gen/case_text_read.f90), read here as five continuous variables.
TEST_F(CaseTest, TextDataReadAsGfortranReadsThem) {
  struct Case {
    const char* fmt;
    const char* records;
    std::vector<std::vector<double>> want;
  };
  const Case cases[] = {
      {"(5F1.0)", "12345\n1 3 5\n-1+2.\n123\n1234567\n9 8 7\n",
       {{1, 2, 3, 4, 5}, {1, 0, 3, 0, 5}, {0, 1, 0, 2, 0}, {1, 2, 3, 0, 0}, {1, 2, 3, 4, 5},
        {9, 0, 8, 0, 7}}},
      {"(F3.1,1X,F4.0/2F5.2,F2.0)", "125 3.5\n  1.5-2345\n-7  1E2\n 1 2   1.5\n999 0.25\n1.5D0  .5\n",
       {{12.5, 3.5, 1.5, -2.34499999999999993e+01, 0},
        {-6.99999999999999956e-01, 100, 1.19999999999999996e-01, 1.5, 0},
        {9.99000000000000057e+01, 0.25, 1.5, 0.5, 0}}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.fmt);
    SetUp();
    variables(5, 5, {7, 7, 7, 7, 7});
    text_data(cs.records, cs.fmt, int32_t(cs.want.size()));
    run();
    ASSERT_EQ(missing, 0);
    ASSERT_EQ(TECOPT.NCONT, 5);
    for (int32_t i = 1; i <= N; ++i)
      for (int32_t m = 1; m <= 5; ++m)
        EXPECT_EQ(c(i, m), cs.want[std::size_t(i - 1)][std::size_t(m - 1)]) << i << "," << m;
    EXPECT_EQ(listing().find("NOTE"), std::string::npos);
  }
}

// Two items and the frequency variable, from the case file and from the
// same values as text: dropped or kept cases, integer forms.
TEST_F(CaseTest, MissingValuesAndIntegerForms) {
  const std::vector<std::vector<double>> rows = {
      {2.9, -0.5, 1},     // kept: 2, 0
      {1.0e30, 1, 2},     // missing item
      {1.0e31, 1, 2},     // the case file's code of a coded missing value
      {1, NaN, 1},        // no integer form
      {1, 2147483648.0, 1},
      {1, 1, 1.0e30},     // missing frequency: dropped on every path
      {9.99e29, -2147483648.0, 3},  // no integer form; the least integer is one
  };
  struct Case {
    int32_t mistyp;
    int32_t missing;
    std::vector<std::vector<int32_t>> kept;  // item 1, item 2, frequency
  };
  const Case cases[] = {
      {1, 6, {{2, 0, 1}}},
      {6, 1,
       {{2, 0, 1}, {99999, 1, 2}, {99999, 1, 2}, {1, 99999, 1}, {1, 99999, 1},
        {99999, -2147483647 - 1, 3}}},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.mistyp);
    SetUp();
    variables(3, 2);
    RUNOPT.JFREQ = 3;
    TECOPT.MISTYP = cs.mistyp;
    case_file(rows);
    run();
    EXPECT_EQ(DATDES.IVB, 2);
    EXPECT_EQ(indx[2], 3);  // the frequency variable after the items
    EXPECT_EQ(missing, cs.missing);
    ASSERT_EQ(N, int32_t(cs.kept.size()));
    for (int32_t i = 1; i <= N; ++i) EXPECT_EQ(data_row(i, 3), cs.kept[std::size_t(i - 1)]);
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 1, 0}));
  }
}

// The first pass marks a case whose item has no integer form or one that is
// MISCODE; values safely inside the range skip the full test, so the edges
// of that range are tried under several missing values and codes.
TEST_F(CaseTest, ItemValuesAtTheEdgesOfTheIntegerForms) {
  struct Case {
    double missval;
    int32_t miscode;
    double value;
    bool marked;
  };
  const Case cases[] = {
      {1.0e30, 99999, 99998.9, false},
      {1.0e30, 99999, 99999.0, true},
      {1.0e30, 99999, 99999.5, true},
      {1.0e30, 99999, 100000.0, false},
      {1.0e30, 99999, -0.0, false},
      {1.0e30, 99999, -0.5, false},
      {1.0e30, 0, 0.5, true},
      {1.0e30, 0, -0.5, true},
      {1.0e30, 0, 1.0, false},
      {1.0e30, -3, 2.0, false},
      {1.0e30, -3, -3.5, true},
      {5.0, 99999, 4.9, false},
      {5.0, 99999, 5.0, true},
      {-1.0, 99999, 0.0, true},
      {1.0e30, 99999, 2147483647.5, false},
      {1.0e30, 99999, 2147483648.0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.missval << " " << c.miscode << " " << c.value);
    SetUp();
    variables(1, 1);
    TECOPT.MISTYP = 1;
    TECOPT.MISSVAL = c.missval;
    TECOPT.MISCODE = c.miscode;
    case_file({{c.value}});
    run();
    EXPECT_EQ(missing, c.marked ? 1 : 0);
  }
}

// The codes the second pass stores for kept cases (MISTYP 6 keeps them all)
// are the values' integer forms, in and around the range that takes the
// short road (0 up to MISSVAL and 2^31), under missing values above, inside
// and below that range and a NaN one.
TEST_F(CaseTest, StoredCodesAreTheIntegerForms) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> values = {0.0,  -0.0,        0.5,           4.9,          5.0,
                                      5.5,  -0.5,        -2.5,          99998.9,      99999.0,
                                      1e29, 1e30,        2147483647.5,  2147483648.0, -2147483648.5,
                                      NaN,  inf,         -inf,          1e-300,       7.0};
  for (const double missval : {1.0e30, 5.0, 0.0, -1.0, 3.0e9, NaN}) {
    for (const int32_t miscode : {99999, 0, -3}) {
      SCOPED_TRACE(testing::Message() << missval << " " << miscode);
      SetUp();
      const int32_t n = int32_t(values.size());
      variables(n, n);
      TECOPT.MISTYP = 6;
      TECOPT.MISSVAL = missval;
      TECOPT.MISCODE = miscode;
      case_file({values, std::vector<double>(values.rbegin(), values.rend())});
      run();
      ASSERT_EQ(N, 2);
      std::vector<int32_t> want;
      for (const double v : values) want.push_back(case_integer(v, missval, miscode));
      std::vector<int32_t> got = data_row(1, n);
      EXPECT_EQ(got, want);
      std::reverse(want.begin(), want.end());
      got = data_row(2, n);
      EXPECT_EQ(got, want);
    }
  }
}

// A missing group value drops the case; group codes are stored as read.
TEST_F(CaseTest, GroupColumn) {
  variables(2, 1);
  GRPCOM.GINDEX = 2;
  TECOPT.MISTYP = 6;
  case_file({{1, 3}, {0, 1.0e30}, {1, NaN}, {0, 2.5}});
  run();
  EXPECT_EQ(missing, 2);
  ASSERT_EQ(N, 2);
  EXPECT_EQ(data_row(1, 3), (std::vector<int32_t>{1, 1, 3}));
  EXPECT_EQ(data_row(2, 3), (std::vector<int32_t>{0, 1, 2}));
}

// An unreadable field: a note naming the record, once (the second pass over
// the cases names it no more); the field and the rest of its case are
// missing, never the values of the case before.
TEST_F(CaseTest, UnreadableTextField) {
  struct Case {
    const char* fmt;
    const char* records;
    const char* note;
  };
  const Case cases[] = {
      {"(3F2.0)", "1 2 3\n1 x 3\n4 5 6\n", "CASE        2, DATA RECORD         2"},
      {"(F2.0/2F2.0)", "1\n2 3\n1\n2 x\n4\n5 6\n", "CASE        2, DATA RECORD         4"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.fmt);
    for (int32_t mistyp : {1, 6}) {
      SetUp();
      variables(3, 3);
      TECOPT.MISTYP = mistyp;
      text_data(cs.records, cs.fmt, 3);
      run();
      const std::string note = std::string(" *** NOTE *** ") + cs.note + ": A FIELD CANNOT BE READ";
      const std::string text = listing();
      EXPECT_NE(text.find(note), std::string::npos) << text;
      EXPECT_EQ(text.find("A FIELD CANNOT BE READ"), text.rfind("A FIELD CANNOT BE READ")) << text;
      EXPECT_EQ(DATDES.NNN, 3);
      if (mistyp == 1) {
        EXPECT_EQ(missing, 1);
        ASSERT_EQ(N, 2);
        EXPECT_EQ(data_row(2, 4), (std::vector<int32_t>{4, 5, 6, 1}));
      } else {
        ASSERT_EQ(N, 3);
        const int32_t first = std::string(cs.fmt) == "(3F2.0)" ? 99999 : 2;
        EXPECT_EQ(data_row(2, 3), (std::vector<int32_t>{1, first == 2 ? 2 : 99999, 99999}));
      }
    }
  }
}

// The fast path of formatted input and the general interpreter read the same
// cases: malformed fields (letters, two signs, a lone point, overlong
// exponents, embedded blanks under BN and BZ) leave the same notes with the
// same case and record numbers, the same marked cases and the same data
// and continuous-value matrices.
TEST_F(CaseTest, FastAndGeneralReadersGiveTheSameCases) {
  struct Case {
    const char* fmt;
    const char* records;
  };
  const Case cases[] = {
      {"(5F1.0)", "12345\n1x345\n1 3 5\n-1+2.\n+-123\n.....\n12.45\n1E345\n9 8 7\n123\n"},
      {"(BZ,5F2.0)", "1 2 3 4 5 \n 1 2 3 4 5\n1-2-3-4-5-\n1 2  3. 4\n1E2E3 . 1\n-- 1 2 3 4\n"},
      {"(5F4.1)", " 1.5 2.5 3.5 4.5 5.5\n 1E99 2.5 3.5 4.5 5.5\n1E-9999 2 3 4 5\n1 . 5 .1 .2 .3 .4\n"
                  "1.2.3 4 5 6 7\n  .   .   .   .   .\n1,2,3,4,5\n+ 1 - 2 +.3 -.4 .5\n"},
      {"(F3.1,1X,F4.0/2F5.2,F2.0)",
       "125 3.5\n  1.5-2345\n-7  1E2\n 1 2   1.5\n999 0.25\n1.5D0  .5\n1x5 3.5\n1.5 3.5x\n"
       "12  1E99999\n1 2 3 4 5\n"},
      {"(5I2)", " 1 2 3 4 5\n 1 x 3 4 5\n-1+2 3 4 5\n1. 2 3 4 5\n 1-- 3 4 5\n"},
      {"(1P,2F3.1,T1,F2.0,TL1,F2.0,3X,F1.0)", "12345678\n1 2 3 4 5\n1,2,3,4,5\nab,cd,ef\n"},
  };
  struct Result {
    std::string listing;
    std::vector<int32_t> flags, data;
    std::vector<double> cont;
    int32_t missing, nnn;
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(cs.fmt);
    Result got[2];
    for (int fast = 0; fast < 2; ++fast) {
      rt::detail::set_fast_read(fast == 1);
      for (int32_t mistyp : {1, 6}) {
        SetUp();
        variables(5, 5, {1, 1, 7, 7, 7});
        TECOPT.MISTYP = mistyp;
        int32_t records = 0;
        for (const char* p = cs.records; *p; ++p) records += *p == '\n';
        text_data(cs.records, cs.fmt, records + 2);  // more cases than the text holds
        run();
        Result& r = got[fast];
        r.listing += listing();
        r.flags.insert(r.flags.end(), flags.begin(), flags.end());
        r.data.insert(r.data.end(), data.begin(), data.end());
        r.cont.insert(r.cont.end(), cont.begin(), cont.end());
        r.missing = missing;
        r.nnn = DATDES.NNN;
      }
    }
    rt::detail::set_fast_read(true);
    EXPECT_EQ(got[0].listing, got[1].listing);
    EXPECT_NE(got[1].listing.find("CANNOT BE READ"), std::string::npos) << got[1].listing;
    EXPECT_EQ(got[0].flags, got[1].flags);
    EXPECT_EQ(got[0].data, got[1].data);
    EXPECT_EQ(got[0].cont.size(), got[1].cont.size());
    for (std::size_t k = 0; k < got[0].cont.size() && k < got[1].cont.size(); ++k)
      EXPECT_EQ(std::bit_cast<uint64_t>(got[0].cont[k]), std::bit_cast<uint64_t>(got[1].cont[k]))
          << k;
    EXPECT_EQ(got[0].missing, got[1].missing);
    EXPECT_EQ(got[0].nnn, got[1].nnn);
  }
}

// Text data that end before the stated case count.
TEST_F(CaseTest, ShortTextData) {
  variables(2, 2);
  text_data("1 2\n3 4\n5\n", "(2F2.0)", 5);
  run();
  EXPECT_TRUE(listed(" *** WARNING *** THE DATA HOLD ONLY        3 CASES, FEWER THAN THE        5"));
  EXPECT_EQ(DATDES.NNN, 3);
  EXPECT_EQ(NTOTAL, 3);
  ASSERT_EQ(N, 3);
  EXPECT_EQ(data_row(3, 3), (std::vector<int32_t>{5, 0, 1}));
  // A two-record format whose last case is cut short: that case is not read.
  SetUp();
  variables(2, 2);
  text_data("1\n2\n3\n", "(F2.0/F2.0)", 2);
  run();
  EXPECT_EQ(DATDES.NNN, 1);
  EXPECT_EQ(data_row(1, 3), (std::vector<int32_t>{1, 2, 1}));
}

// BINARY keying with key 1, from text data and from the case file, keyed by
// item position; every other column is filled as in an unkeyed run.
TEST_F(CaseTest, BinaryKeying) {
  for (const bool text : {true, false}) {
    SCOPED_TRACE(text);
    SetUp();
    // Used variables 2 (item), 3 (continuous), 4 (item); 1 the group.
    CTLCOM.NVAR = 4;
    VARCODE.VARCODE[0] = 2;
    VARCODE.VARCODE[1] = 3;
    VARCODE.VARCODE[2] = 4;
    ITEM_CATEGORY_TABLE.JPTYPE[1] = 7;
    DATDES.data_units[0] = DATDES.data_units[1] = DATDES.data_units[2] = 1;
    GRPCOM.GINDEX = 1;
    CTLCOM.BINFLAG = -1;
    TECOPT.MISTYP = 6;
    if (text) {
      text_data("   2   1 0.5   0\n   1   0 1.5   1\n   1   2 2.5   *\n", "(4F4.0)", 3);
    } else {
      case_file({{2, 1, 0.5, 0}, {1, 0, 1.5, 1}, {1, 2, 2.5, 1.0e30}});
    }
    run();
    EXPECT_EQ(DATDES.IVB, 2);
    EXPECT_EQ(keys_after_first, (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 1, 1, 1}));
    ASSERT_EQ(N, 3);
    EXPECT_EQ(data_row(1, 4), (std::vector<int32_t>{1, 0, 1, 2}));
    EXPECT_EQ(data_row(2, 4), (std::vector<int32_t>{0, 1, 1, 1}));
    EXPECT_EQ(data_row(3, 4), (std::vector<int32_t>{0, 0, 1, 1}));
    EXPECT_EQ(c(1, 1), 0.5);
    EXPECT_EQ(c(3, 1), 2.5);
    const std::string lines =
        "\n\n ALL ITEM RESPONSES HAVE BEEN CONVERTED INTO DICHOTOMIZED DATA\n"
        " BECAUSE A BINARY=YES; COMMAND IS SPECIFIED\n";
    const std::string out = listing();
    const auto first = out.find(lines);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_NE(out.find(lines, first + 1), std::string::npos);
  }
}

// In a multilevel run each case's multilevel covariate values follow its
// continuous values in the continuous-value matrix; a case whose covariate
// is missing is dropped like one with a missing continuous value.
TEST_F(CaseTest, MultilevelCovariateValues) {
  variables(4, 4, {0, 7});  // variable 2 continuous, variable 4 the covariate
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 1;
  PATTERN_MATRIX.at(502, 1) = 1;
  PATTERN_MATRIX.at(502, 2) = 4;
  case_file({{1, 0.5, 2, 7.25}, {0, 1.5, 1, 1.0e30}, {1, 2.5, 1, -3.5}});
  std::vector<int32_t> covl(2, 0);
  MLCOVARIATE(covl);
  indx.assign(5, 0);
  jndx.assign(4, 0);
  CINDX(indx, jndx, std::span<const int32_t>(covl).first(1));
  ASSERT_EQ(DATDES.IVB, 2);
  ASSERT_EQ(TECOPT.NCONT, 1);
  flags.assign(3, -1);
  keys.assign(4, -1);
  row.assign(4, 0.0);
  READDB(indx, jndx, flags, keys, row, missing);
  EXPECT_EQ(missing, 1);
  N = 2;
  NTOTAL = 3;
  data.assign(std::size_t(N * 4), -7);
  cont.assign(std::size_t(N * 2), -7.0);
  READDA(data, cont, indx, jndx, flags, keys, row, N);
  EXPECT_EQ(cont, (std::vector<double>{0.5, 2.5, 7.25, -3.5}));
  EXPECT_EQ(data_row(2, 3), (std::vector<int32_t>{1, 1, 1}));
}

TEST(CaseInteger, Forms) {
  reset_option_blocks();
  const std::vector<std::pair<double, int32_t>> cases = {
      {2.9, 2}, {-0.5, 0}, {-2.9, -2}, {99998.5, 99998}, {1.0e30, 99999}, {9.9e29, 99999},
      {NaN, 99999}, {2147483647.9, 2147483647}, {2147483648.0, 99999}, {-2147483648.5, -2147483647 - 1},
      {-2147483649.0, 99999}, {std::numeric_limits<double>::infinity(), 99999},
      {-std::numeric_limits<double>::infinity(), 99999}};
  for (const auto& [v, want] : cases) EXPECT_EQ(case_integer(v), want) << v;
}

}  // namespace
}  // namespace pellam
