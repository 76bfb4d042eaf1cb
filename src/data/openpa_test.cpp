// openpa_test.cpp: the item parameter file reader.
#include "data/openpa.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "../../tests/data/data/zuv_bytes.h"
#include "core/option_blocks.h"

namespace pellam {
namespace {

using zuvtest::Column;
using zuvtest::File;

// Runs OPENPA on small ZUV files built in memory and written to disk, then checks the values,
// labels, counters and listing it leaves behind. The fixture owns the arrays that a call fills,
// and its call helper refills them with marker values, so untouched places can be told from stored
// ones. Each test writes its file and sets any globals first, then makes the call. The tests cover
// text columns turned into labels, the folder search, odd value widths and refused input.
class OpenpaTest : public zuvtest::DataTest {
 protected:
  // Starts position at 1, not 0, so that labels begin at index 1 and labels[0] must keep its '#';
  // an offset error of one character would show.
  void call(int32_t& type, std::string_view name) {
    values.assign(1000, -7.0);
    labels.assign(32 * 50, '#');
    available = 1000000;
    position = 1;
    OPENPA(type, values, available, false, position, labels, name);
  }
  std::vector<double> values;
  std::vector<char> labels;
  int32_t available = 0, position = 0;
};

// An item parameter file: the item-name text column and two numeric columns.
File parameter_file(int rows) {
  File f;
  Column names{.name = "ITEMNAME", .alphanumeric = 1};
  Column a{.name = "SLOPE"}, b{.name = "INTRCPT"};
  for (int j = 1; j <= rows; ++j) {
    names.texts.push_back(std::string("item") + std::to_string(j));
    a.numbers.push_back(1.0 + j / 100.0);
    b.numbers.push_back(-j);
  }
  f.columns = {names, a, b};
  return f;
}

TEST_F(OpenpaTest, ItemNamesBecomeLabels) {
  std::filesystem::create_directories("openpa_model");
  zuvtest::write_file("openpa_model/ITEMS.ZUV", zuvtest::build(parameter_file(20)));
  MODELDIR = "openpa_model/";
  DATDES.NNN = 0;
  int32_t type = -2;
  call(type, "ITEMS.ZUV");
  ASSERT_EQ(type, 1);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(DATDES.NNN, 20);
  EXPECT_EQ(CTLCOM.NVAR, 3);
  // 20 names of 32 characters take 640 places after the starting 1, so index 641 is the first one
  // left untouched.
  EXPECT_EQ(position, 1 + 640);
  const std::string s(labels.begin(), labels.end());
  EXPECT_EQ(s[0], '#');
  EXPECT_EQ(s.substr(1, 32), "ITEM1" + std::string(27, ' '));
  EXPECT_EQ(s.substr(1 + 32 * 19, 32), "ITEM20" + std::string(26, ' '));
  EXPECT_EQ(s[641], '#');
  for (int j = 0; j < 20; ++j) EXPECT_EQ(values[j], 1.0E30);
  EXPECT_EQ(values[20], 1.01);
  // Values lie column by column: 20 rows put the third column at 40 to 59, and its last value is
  // -20.
  EXPECT_EQ(values[59], -20.0);
  const auto recs = case_records();
  ASSERT_EQ(recs.size(), 20u);
  EXPECT_EQ(recs[2], (std::vector<double>{1.0E30, 1.03, -3.0}));
  // The listed name is padded to 256 characters: 9 for ITEMS.ZUV and 247 blanks.
  EXPECT_TRUE(listed("\n    DATA IS READ FROM ITEMS.ZUV" + std::string(247, ' ') + "\n"));
  EXPECT_TRUE(listed("    THERE ARE   3 VARIABLES AND    20 CASES\n"));
  EXPECT_TRUE(listed("    IT IS A RAW DATA ZUV FILE\n"));
}

TEST_F(OpenpaTest, AbsoluteNameGetsNoFolder) {
  const std::string abs = std::filesystem::absolute("openpa_abs.zuv").string();
  zuvtest::write_file(abs, zuvtest::build(parameter_file(2)));
  MODELDIR = "no-such-folder/";
  int32_t type = -2;
  call(type, abs);
  EXPECT_EQ(type, 1);
}

TEST_F(OpenpaTest, NumericColumnOfOtherWidthKeepsLaterColumnsInPlace) {
  File f;
  f.columns = {{.name = "N4", .texts = {"abcd", "efgh"}, .width = 4},
               {.name = "B", .numbers = {5, 6}}};
  zuvtest::write_file("openpa_w4.zuv", zuvtest::build(f));
  int32_t type = -2;
  call(type, "openpa_w4.zuv");
  ASSERT_EQ(type, 1);
  EXPECT_EQ(values[0], 1.0E30);
  EXPECT_EQ(values[1], 1.0E30);
  // B follows two values of 4 bytes; skipping 8 bytes for each would miss its start.
  EXPECT_EQ(values[2], 5.0);
  EXPECT_EQ(values[3], 6.0);
  EXPECT_EQ(position, 1);  // not a text column: no labels
  EXPECT_TRUE(listed("ALPHANUMERIC"));
}

TEST_F(OpenpaTest, MissingFile) {
  int32_t type = -2;
  call(type, "no-such-parameter-file.zuv");
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(listing(), " DATA OPEN ERROR\nRAW DATA FILE OPEN ERROR no-such-parameter-file.zuv" +
                           std::string(256 - 26, ' ') + "\n");
}

TEST_F(OpenpaTest, BadWidthMessage) {
  File f = parameter_file(2);
  f.columns[1].width = 300;
  zuvtest::write_file("openpa_bad.zuv", zuvtest::build(f));
  int32_t type = -2;
  call(type, "openpa_bad.zuv");
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listed("               THIS IS PROBABLY NOT AN ZUV FILE.\n"));
}

TEST_F(OpenpaTest, LabelArrayRoomIsChecked) {
  zuvtest::write_file("openpa_room.zuv", zuvtest::build(parameter_file(20)));
  int32_t type = -2;
  values.assign(1000, 0.0);
  labels.assign(32 * 10, '#');  // room for 10 of the 20 names
  available = 1000000;
  position = 0;
  OPENPA(type, values, available, false, position, labels, "openpa_room.zuv");
  EXPECT_EQ(type, -2);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  // The 20 names need 640 characters but only 320 exist, and not even the 10 that would fit are
  // stored.
  EXPECT_EQ(std::string(labels.begin(), labels.end()), std::string(320, '#'));
}

}  // namespace
}  // namespace pellam
