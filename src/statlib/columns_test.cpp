/*
 * Writes small data files with the test library's builder, opens them as sessions and compares
 * what the column readers, exclusion masks, label lookup and listing texts give with values worked
 * out by hand or by a plain loop. The fixture opens one five-case file for the tests that share
 * it, and tests with other needs build their own file and session. A selection is lent to the
 * session by pointer, so its vector has to outlive the calls that read through it. Log texts are
 * read back only after the session is closed, which makes them the last step of a test.
 */
#include "columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "covariance.h"
#include "operations.h"
#include "output.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::writeFile;

// A table of descriptors and values, with the expected answer as 1 or 0. The codes differ within
// most rows, so a rule that looked at the wrong code would give a different answer.
TEST(IsMissingValue, KindsAndTheMarker) {
  auto kind = [](double k, double c1, double c2, double c3) {
    VariableDescriptor d;
    d.missingKind = k;
    d.missingCode1 = c1;
    d.missingCode2 = c2;
    d.missingCode3 = c3;
    return d;
  };
  // The smallest double above 1e35. The marker is matched by equality, not by "1e35 or more", so
  // this neighbour must count as present.
  const double above = std::nextafter(1e35, 2e35);
  struct Case {
    VariableDescriptor d;
    double value;
    int missing;
  };
  // Kinds 4 and 5 take their range from code 3 up to code 2, here 7 to 9 with both ends included.
  // Under kind 4 code 1 plays no part, so the value 1 is present; under kind 5 it is missing as
  // well. The last rows use kinds that select no rule, among them NaN and 1e300, which no int can
  // hold: 5 stays present although all three codes are 5.
  const Case cases[] = {
      {kind(0, 5, 5, 5), 1e35, 1},
      {kind(0, 5, 5, 5), above, 0},
      {kind(0, 5, 5, 5), 5, 0},
      {kind(1, 5, 6, 7), 5, 1},
      {kind(1, 5, 6, 7), 6, 0},
      {kind(2, 5, 6, 7), 6, 1},
      {kind(2.9, 5, 6, 7), 6, 1},  // truncated to 2
      {kind(2.9, 5, 6, 7), 7, 0},
      {kind(3, 5, 6, 7), 7, 1},
      {kind(4, 1, 9, 7), 7, 1},
      {kind(4, 1, 9, 7), 8, 1},
      {kind(4, 1, 9, 7), 9, 1},
      {kind(4, 1, 9, 7), 6.999, 0},
      {kind(4, 1, 9, 7), 9.001, 0},
      {kind(4, 1, 9, 7), 1, 0},
      {kind(5, 1, 9, 7), 1, 1},
      {kind(5, 1, 9, 7), 8, 1},
      {kind(5, 1, 9, 7), 6.5, 0},
      {kind(6, 5, 5, 5), 5, 0},
      {kind(-1, 5, 5, 5), 5, 0},
      {kind(NAN, 5, 5, 5), 5, 0},
      {kind(1e300, 5, 5, 5), 5, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isMissingValue(c.value, c.d), c.missing)
        << "kind " << c.d.missingKind << " value " << c.value;
}

// Five cases; x is missing by code 9 in case 3 and by the marker in case 4;
// y is missing in case 1; name is a text column.
class Columns : public testing::Test {
 protected:
  // Column numbers in the tests follow the order given here: 1 is x, 2 is y, 3 is name. The
  // descriptors count from 0, so x is descriptors[0].
  void SetUp() override {
    DataFile f;
    f.columns = {{"x", {1, 2, 9, 1e35, 5}}, {"y", {-1, 20, 30, 40, 50}}, {"name", {0, 0, 0, 0, 0}}};
    f.columns[0].kind = 1;
    f.columns[0].code1 = 9;
    f.columns[1].kind = 1;
    f.columns[1].code1 = -1;
    f.columns[2].alphanumeric = 1;
    writeFile("cases.kdf", build(f));
    testing::internal::CaptureStdout();
    ASSERT_EQ(openSession("cases.kdf", "t1", session), 0);
    testing::internal::GetCapturedStdout();
    consoleEcho = 0;  // messages still reach the log
  }
  // In a test that has called log() this is the second close of the same session, so closeSession
  // has to accept one that is already closed.
  void TearDown() override { closeSession(session); }
  // Replaces the flags and sets pointer and count anew, since the move gives the vector another
  // buffer and a pointer from an earlier call would no longer hold. The count may be smaller or
  // larger than the file's five cases.
  void select(std::vector<int32_t> flags) {
    selection = std::move(flags);
    session.selectionCount = int32_t(selection.size());
    session.selection = selection.data();
  }
  // Closes the session before reading its log, so nothing may be read through the session
  // afterwards.
  std::string log() {
    closeSession(session);
    return readText("cases_t1.log");
  }
  AnalysisSession session;
  std::vector<int32_t> selection;
  std::vector<double> values;
};

// The four readers differ in what they do with x's code 9 and its marker. The first two hand both
// back as read, readValidValues drops both and returns 3, and readMarkedColumn keeps five places
// but turns the 9 into 1e35.
TEST_F(Columns, ReadersWithoutSelectionOrMask) {
  EXPECT_EQ(readColumn(session, 1, values), 1);
  EXPECT_EQ(values, (std::vector<double>{1, 2, 9, 1e35, 5}));
  EXPECT_EQ(readSelectedColumn(session, values, 1, {}), 5);
  EXPECT_EQ(values, (std::vector<double>{1, 2, 9, 1e35, 5}));
  EXPECT_EQ(readValidValues(session, 1, values, {}), 3);
  EXPECT_EQ(values, (std::vector<double>{1, 2, 5}));
  EXPECT_EQ(readMarkedColumn(session, values, 1, {}), 5);
  EXPECT_EQ(values, (std::vector<double>{1, 2, 1e35, 1e35, 5}));
}

TEST_F(Columns, EveryReaderTakesOneFlagPerCase) {
  // cases 2 and 4 selected (non-zero flags); case 5 lies beyond the count
  select({0, 1, 0, 2});
  std::vector<int32_t> mask;
  // The return value is the number of cases the selection covers, 4, not the 2 it selects. Case 5
  // is past the count and so gets a 1 in the mask.
  EXPECT_EQ(buildExclusionMask(session, mask), 4);
  EXPECT_EQ(mask, (std::vector<int32_t>{1, 0, 1, 0, 1}));
  EXPECT_EQ(readSelectedColumn(session, values, 2, {}), 2);
  EXPECT_EQ(values, (std::vector<double>{20, 40}));
  // Case 4 is selected, but its x is the marker, so only the 2 of case 2 is left.
  EXPECT_EQ(readValidValues(session, 1, values, {}), 1);
  EXPECT_EQ(values, (std::vector<double>{2}));
  // without a mask every case, whatever the selection
  EXPECT_EQ(readMarkedColumn(session, values, 1, {}), 5);
  // A mask adds to the selection and does not replace it: cases 1, 3 and 5 have a 0 here and still
  // stay out, and the mask removes case 4, which leaves case 2.
  std::vector<int32_t> own = {0, 0, 0, 1, 0};
  EXPECT_EQ(readMarkedColumn(session, values, 1, own), 1);
  EXPECT_EQ(values, (std::vector<double>{2}));
  // a selection longer than the file covers the file
  select({1, 1, 1, 1, 1, 1, 1});
  EXPECT_EQ(buildExclusionMask(session, mask), 5);
  EXPECT_EQ(mask, (std::vector<int32_t>(5, 0)));
}

TEST_F(Columns, MarkMissingCasesModes) {
  const std::vector<int32_t> both = {1, 2};
  struct Case {
    int mode;
    std::vector<int32_t> variables;
    std::vector<int32_t> before, after;
  };
  // x is missing in cases 3 and 4, y in case 1. In the first row case 5 keeps the mark it came
  // with, and y's missing case 1 is ignored. In the last row no case is missing in both variables,
  // so only the earlier mark of case 5 remains.
  const Case cases[] = {
      {0, both, {0, 0, 0, 0, 1}, {0, 0, 1, 1, 1}},        // x only
      {1, both, {0, 0, 0, 0, 0}, {1, 0, 1, 1, 0}},        // missing in any
      {-1, {1}, {0, 0, 0, 0, 0}, {0, 0, 1, 1, 0}},        // one variable: any
      {-1, both, {0, 0, 0, 0, 1}, {0, 0, 0, 0, 1}},       // listwise: in every one
  };
  for (const Case& c : cases) {
    std::vector<int32_t> mask = c.before;
    EXPECT_EQ(markMissingCases(c.mode, int(c.variables.size()), mask, c.variables, 5, session), 1);
    EXPECT_EQ(mask, c.after) << "mode " << c.mode;
  }
  // missing in both variables
  DataFile f;
  // Only the first case is missing in both columns. The other two lack one value each, and a
  // negative mode with two variables keeps them in.
  f.columns = {{"a", {1e35, 1e35, 3}}, {"b", {1e35, 2, 1e35}}};
  writeFile("both.kdf", build(f));
  AnalysisSession s;
  ASSERT_EQ(openSession("both.kdf", "t1", s), 0);
  std::vector<int32_t> mask = {0, 0, 0};
  EXPECT_EQ(markMissingCases(-1, 2, mask, both, 3, s), 1);
  EXPECT_EQ(mask, (std::vector<int32_t>{1, 0, 0}));
  closeSession(s);
}

TEST(NonFiniteValues, AreMissingInEveryReaderAndAnalysis) {
  DataFile f;
  f.columns = {{"x", {1, NAN, INFINITY, -INFINITY, 5, 7}}, {"y", {1, 2, 3, 4, 5, 6}},
               {"t", {NAN, INFINITY, 0, 0, 0, 0}}};
  f.columns[2].alphanumeric = 1;  // a text column keeps its bytes
  writeFile("nonfinite.kdf", build(f));
  AnalysisSession s;
  testing::internal::CaptureStdout();
  ASSERT_EQ(openSession("nonfinite.kdf", "t1", s), 0);
  std::vector<double> values;
  EXPECT_EQ(readColumn(s, 1, values), 1);
  EXPECT_EQ(values, (std::vector<double>{1, 1e35, 1e35, 1e35, 5, 7}));
  EXPECT_EQ(readValidValues(s, 1, values, {}), 3);
  EXPECT_EQ(values, (std::vector<double>{1, 5, 7}));
  EXPECT_EQ(readColumn(s, 3, values), 1);
  // NaN is unequal to itself, so a comparison of whole vectors would fail here even when the value
  // came through unchanged.
  EXPECT_TRUE(std::isnan(values[0]));
  EXPECT_EQ(values[1], INFINITY);
  std::vector<int32_t> mask(6, 0);
  const std::vector<int32_t> x = {1};
  EXPECT_EQ(markMissingCases(0, 1, mask, x, 6, s), 1);
  EXPECT_EQ(mask, (std::vector<int32_t>{0, 1, 1, 1, 0, 0}));
  closeSession(s);
  // An analysis counts three valid cases and prints no NaN or infinity.
  std::vector<int32_t> vars = {1, 2};
  // The analysis opens the file by itself under the suffix t2, which keeps its output files apart
  // from those of the session above.
  EXPECT_EQ(descriptiveOperation("nonfinite.kdf", "t2", {}, 2, vars), 0);
  testing::internal::GetCapturedStdout();
  for (const char* file : {"nonfinite_t2.out", "nonfinite_t2.xml"}) {
    const std::string text = readText(file);
    for (const char* word : {"nan", "NaN", "inf", "Infinity"})
      EXPECT_EQ(text.find(word), std::string::npos) << file << " holds " << word;
  }
  // The three are cases 1, 5 and 6, where x is finite; y is present throughout.
  EXPECT_NE(readText("nonfinite_t2.xml").find("<Cases>    3</Cases>"), std::string::npos);
}

TEST(ColumnReaders, ColumnsLongerThanOneReadAndCutShort) {
  // The readers take a column from the file a run of cases at a time: three
  // runs and a bit, with missing values (the marker, NaN, code 7) and
  // selection and mask flags on both sides of the runs' edges.
  constexpr int kCases = 3 * 4096 + 5;
  DataFile f;
  f.columns = {{"x", {}}, {"y", {}}};
  f.columns[0].kind = 1;
  f.columns[0].code1 = 7;
  for (int k = 0; k < kCases; ++k) {
    const int edge = k % 4096;
    // Places a marker on the first case of each run of 4096 and a NaN on the last, so both kinds
    // of missing value meet at each edge. In between k % 50 gives the missing code 7 at k = 7, 57
    // and so on.
    f.columns[0].values.push_back(edge == 0 ? 1e35 : edge == 4095 ? NAN : double(k % 50));
    f.columns[1].values.push_back(double(k));
  }
  writeFile("runs.kdf", build(f));
  AnalysisSession s;
  testing::internal::CaptureStdout();
  ASSERT_EQ(openSession("runs.kdf", "t1", s), 0);
  std::vector<int32_t> selection, mask;
  // The flags stop three cases short of the file, so the last three are unselected by the count
  // alone. At the edges the two rules act differently: case 4095 (from 0) is dropped by the mask,
  // 4096 by the selection, while 12287 and 12288 take part on both sides of the third edge.
  for (int k = 0; k < kCases - 3; ++k) selection.push_back(k % 3 != 1 ? 1 : 0);
  for (int k = 0; k < kCases; ++k) mask.push_back(k % 7 == 0 ? 1 : 0);
  s.selectionCount = int32_t(selection.size());
  s.selection = selection.data();

  std::vector<double> whole, selected, valid, marked, markedAll;
  // Builds the expected results in one plain loop over the cases, without runs. The two whole-file
  // vectors are filled before the skip, because readColumn and the unmasked readMarkedColumn
  // ignore the selection.
  for (int k = 0; k < kCases; ++k) {
    const double x = f.columns[0].values[std::size_t(k)];
    const double read = std::isfinite(x) ? x : 1e35;
    const bool missing = read == 1e35 || read == 7;
    whole.push_back(read);
    markedAll.push_back(missing ? 1e35 : read);
    if (k >= kCases - 3 || k % 3 == 1 || k % 7 == 0) continue;
    selected.push_back(read);
    marked.push_back(missing ? 1e35 : read);
    if (!missing) valid.push_back(read);
  }
  std::vector<double> values;
  EXPECT_EQ(readColumn(s, 1, values), 1);
  EXPECT_EQ(values, whole);
  EXPECT_EQ(readSelectedColumn(s, values, 1, mask), int(selected.size()));
  EXPECT_EQ(values, selected);
  EXPECT_EQ(readValidValues(s, 1, values, mask), int(valid.size()));
  EXPECT_EQ(values, valid);
  EXPECT_EQ(readMarkedColumn(s, values, 1, mask), int(marked.size()));
  EXPECT_EQ(values, marked);
  EXPECT_EQ(readMarkedColumn(s, values, 1, {}), kCases);
  EXPECT_EQ(values, markedAll);

  // The file loses the end of y's column after the session was opened: the
  // readers and the covariance matrix fail with their messages.
  std::fflush(s.dataFile);
  // Cuts 40000 bytes, the room of 5000 values: more than one run, but less than y's 12293 values,
  // so the failure comes after a start that can still be read.
  std::filesystem::resize_file("runs.kdf", std::filesystem::file_size("runs.kdf") - 8 * 5000);
  EXPECT_EQ(readColumn(s, 2, values), 0);
  EXPECT_EQ(readValidValues(s, 2, values, {}), -1);
  // A failed read leaves nothing behind, not even the values of the runs that were read before it.
  EXPECT_TRUE(values.empty());
  EXPECT_EQ(readMarkedColumn(s, values, 2, mask), -1);
  const std::vector<int32_t> both = {1, 2};
  CovarianceSettings settings;
  // The packed lower triangle of two variables has 2 * 3 / 2 = 3 elements. With less room
  // covarianceMatrix would also return 2, but for the size of the buffers, and the read would not
  // be tested.
  std::vector<double> C(3), means(2);
  for (const int listwise : {1, 0}) {
    settings.listwise = listwise;
    EXPECT_EQ(covarianceMatrix(2, both, settings, C, means, s), 2);
  }
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_NE(console.find(" can't read data!"), std::string::npos);
  closeSession(s);
  // " not enough memory!" once: listwise only.
  const std::string log = readText("runs_t1.log");
  // The search is case-sensitive and so does not match " Not enough memory space!", the message
  // for a lack of room. The pairwise call returns 2 without a line of its own.
  const std::size_t at = log.find(" not enough memory!\n");
  EXPECT_NE(at, std::string::npos);
  EXPECT_EQ(log.find(" not enough memory!", at + 1), std::string::npos);
}

TEST_F(Columns, VariableNumbersAndValueWidthsAreChecked) {
  // 0 and 4 lie just outside the three columns. The two int32 limits test the range check itself:
  // subtracting 1 from the smallest before checking would overflow.
  for (int32_t v : {0, 4, -2147483647 - 1, 2147483647}) {
    EXPECT_EQ(readColumn(session, v, values), 0);
    EXPECT_EQ(readSelectedColumn(session, values, v, {}), 0);
    EXPECT_EQ(readValidValues(session, v, values, {}), -1);
    EXPECT_EQ(readMarkedColumn(session, values, v, {}), -1);
  }
  std::vector<int32_t> mask(5, 0);
  const std::vector<int32_t> bad = {1, 7};
  EXPECT_EQ(markMissingCases(1, 2, mask, bad, 5, session), 0);
  EXPECT_EQ(mask, (std::vector<int32_t>{0, 0, 1, 1, 0}));  // the first variable's marks stay
  // This is variable 2. Only the descriptor in memory changes; the file stays as it was, so the
  // refusal comes from the width check.
  session.descriptors[1].bytesPerValue = 16;
  EXPECT_EQ(readColumn(session, 2, values), 0);
  const std::string text = log();
  // The message gives the number counted from 0: variable 4 is logged as 3, and 7 below as 6.
  EXPECT_NE(text.find(" Variable number 3 is out of range.\n"), std::string::npos);
  EXPECT_NE(text.find(" Variable number 6 is out of range.\n"), std::string::npos);
  EXPECT_NE(text.find(" Variable 2 holds values of 16 bytes; 8 are read.\n"), std::string::npos);
}

TEST_F(Columns, DropAlphanumericVariables) {
  session.descriptors[0].alphanumeric = 1;  // x, y, name: now x and name are texts
  struct Case {
    std::vector<int32_t> list;
    int kept;
    std::vector<int32_t> front;
    const char* logged;
  };
  // Repeated numbers are kept as they are and count one by one: of {1, 2, 3, 2, 2} the three 2s
  // stay, and the log counts the two dropped entries. When nothing remains, a text of its own
  // replaces the count.
  const Case cases[] = {
      {{2, 2}, 2, {2, 2}, ""},
      {{1, 2}, 1, {2}, " one Selected variable is alphanumeric.\n"},
      {{1, 2, 3, 2, 2}, 3, {2, 2, 2}, " 2 Selected variables are alphanueric.\n"},
      {{1, 3, 1}, 0, {}, " Selected variables are all alphanumeric.\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    std::vector<int32_t> list = c.list;
    EXPECT_EQ(dropAlphanumericVariables(int(list.size()), list, "Selected", session), c.kept);
    // Only the first c.kept places are defined by the result, so what the function leaves behind
    // them is not compared.
    EXPECT_EQ(std::vector<int32_t>(list.begin(), list.begin() + c.kept), c.front);
    expected += c.logged;
  }
  const std::string text = log();
  // Compares the end of the log with the joined messages, which skips what opening the session
  // wrote. It also shows that the list without alphanumeric variables logged nothing between the
  // others.
  EXPECT_EQ(text.substr(text.size() - expected.size()), expected);
}

TEST_F(Columns, LabelsAndTheCaseSummary) {
  LabelRecord sex;
  std::strcpy(sex.name, "sex");
  sex.labelCount = 2;
  std::strcpy(sex.pairs[0].label, "male");
  std::strcpy(sex.pairs[0].valueText, "1");
  std::strcpy(sex.pairs[1].label, "female");
  std::strcpy(sex.pairs[1].valueText, "2");
  LabelRecord age;
  std::strcpy(age.name, "age");
  // The records form a chain through next, and the search for "sex" starts at age, so it has to
  // follow the link. The name must match in full: "se" finds nothing.
  age.next = &sex;
  EXPECT_EQ(findLabelRecord(&age, "sex"), &sex);
  EXPECT_EQ(findLabelRecord(&age, "se"), nullptr);
  EXPECT_EQ(findLabelRecord(nullptr, "sex"), nullptr);
  std::string text;
  formatValueLabel(&sex, text, 2);
  EXPECT_EQ(text, "female");
  formatValueLabel(&sex, text, 3);
  EXPECT_EQ(text, "       3");
  formatValueLabel(nullptr, text, 1);
  EXPECT_EQ(text, "       1");
  // without a label, the value in the fewest digits (six or more) that hold
  // it, as the frequencies' values are held: 0.1 + 0.2 is 0.3, values that
  // six digits would merge read apart
  for (const auto& [value, shown] : std::initializer_list<std::pair<double, const char*>>{
           {1.0000001, "1.0000001"}, {1.0000002, "1.0000002"}, {-1234567.5, "-1234567.5"},
           {2e-300, "  2e-300"}, {1e15 + 0.25, "   1e+15"}, {0.1, "     0.1"},
           {0.1 + 0.2, "     0.3"}, {1e15 + 1, "1000000000000001"}}) {
    // Eight places are a least width, not a limit: "0.1" is padded on the left, while 1e15 + 1
    // takes all its 16 digits.
    formatValueLabel(nullptr, text, value);
    EXPECT_EQ(text, shown);
  }
  // among the categories of a table, a value reads apart from the values
  // beside it: 0.3 and 0.1 + 0.2, 1e15 and 1e15 + 0.25 are told apart
  struct Table {
    std::vector<double> categories;
    std::vector<const char*> shown;
  };
  // The same value can read differently in two tables. 0.1 + 0.2 is "0.3" beside 1, but beside 0.3
  // both need 17 digits to differ. At 1e15 those 17 digits leave one decimal, so 0.25 shows as .2.
  // The categories have to be sorted and distinct.
  const Table tables[] = {
      {{0.1 + 0.2, 1}, {"     0.3", "       1"}},
      {{0.3, 0.1 + 0.2}, {"0.29999999999999999", "0.30000000000000004"}},
      {{1e15, 1e15 + 0.25, 1e15 + 1},
       {"1000000000000000", "1000000000000000.2", "1000000000000001"}},
  };
  for (const Table& t : tables) {
    for (std::size_t k = 0; k < t.categories.size(); ++k) {
      formatValueLabel(nullptr, text, t.categories, k);
      EXPECT_EQ(text, t.shown[k]) << k;
    }
  }
  sex.labelCount = 1000;  // a count beyond the record reads its 15 pairs only
  formatValueLabel(&sex, text, 0);
  EXPECT_EQ(text, "");  // an empty value text reads as 0

  std::string summary;
  const int length = formatCaseSummary(summary, 3, "d.kdf", 100, 95, 5);
  EXPECT_EQ(length, int(summary.size()));
  EXPECT_EQ(summary,
            "3  Variables are selected from file   d.kdf\n\n"
            " Number of cases in data file are ...........    100\n"
            " Number of cases used in this analysis are ..     95\n"
            " Number of cases deleted are ................      5\n\n\n");
  // A count of -1 drops its own line and all that follows, the closing blank lines included. The
  // buffer still holds the full text from the call above, so this also shows that it is replaced,
  // not appended to.
  formatCaseSummary(summary, 3, "d.kdf", 100, -1, 5);
  EXPECT_EQ(summary,
            "3  Variables are selected from file   d.kdf\n\n"
            " Number of cases in data file are ...........    100\n");
}

}  // namespace
}  // namespace tabulon
