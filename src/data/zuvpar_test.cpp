// zuvpar_test.cpp: the ZUV item parameter file read back by its columns.
#include "data/zuvpar.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "data/kdf.h"
#include "data/zuvfile.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

constexpr int kUnit = 71;

// Writes a ZUV file NAME of kind 2 with the columns NAMES: the first a text
// column of the item names ITEMS, the others the numeric COLUMNS.
void write_zuv(const std::string& name, const std::vector<std::string>& names,
               const std::vector<std::string>& items,
               const std::vector<std::vector<double>>& columns) {
  ASSERT_EQ(rt::open(kUnit, name, rt::Status::Replace, rt::Form::Stream), 0);
  DataFileHeader h;
  h.format_tag = std::string(ZUV_FORMAT_TAG);
  h.layout_tag = std::string(ZUV_LAYOUT_TAG);
  h.file_kind = ZUV_KIND_RAW;
  h.variable_count = int32_t(names.size());
  h.row_count = h.case_count = int32_t(items.size());
  std::array<std::byte, ZUV_HEADER_SIZE> head{};
  zuv_encode_header(h, head);
  rt::write_bytes(kUnit, head);
  for (const std::string& n : names) {
    std::array<std::byte, ZUV_NAME_WIDTH> field{};
    zuv_encode_name(n, field);
    rt::write_bytes(kUnit, field);
  }
  int32_t ierr = 0;
  KDFCAT(kUnit, ierr);
  std::string labels;
  std::vector<int32_t> index;
  for (const std::string& item : items) {
    labels += item + std::string(32 - item.size(), ' ');
    index.push_back(int32_t(index.size()) + 1);
  }
  KDFVAR(kUnit, 0, {}, labels, int32_t(items.size()), 2, index, ierr);
  for (const auto& c : columns) KDFVAR(kUnit, 0, c, {}, int32_t(items.size()), 1, {}, ierr);
  ASSERT_EQ(ierr, 0);
  rt::close(kUnit);
}

class ZuvParTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_option_blocks(); }
  void TearDown() override { rt::close_all(); }
};

// A one-dimensional file of two-category items: ITEMNAME, BETA(B), ALPHA;
// the writer's marker of a slot that is not in an item's model (1.0E35) and
// the column's missing code read as NaN.
TEST_F(ZuvParTest, ReadsTheColumnsByTheirNames) {
  write_zuv("two.zuv", {"ITEMNAME", "BETA(B)", "ALPHA"}, {"ITEM1", "Q2"},
            {{-1.25, 1.0e35}, {0.75, 1.5}});
  ItemParameterFile f;
  std::string why;
  ASSERT_EQ(read_item_parameter_zuv("two.zuv", f, why), ZuvParameters::read);
  EXPECT_EQ(f.names, (std::vector<std::string>{"ITEM1", "Q2"}));
  ASSERT_EQ(f.beta.size(), 1U);
  ASSERT_EQ(f.alpha.size(), 1U);
  EXPECT_EQ(f.beta[0][0], -1.25);
  EXPECT_TRUE(std::isnan(f.beta[0][1]));
  EXPECT_EQ(f.alpha[0][1], 1.5);
  EXPECT_TRUE(f.guessing.empty());
  EXPECT_TRUE(is_zuv_file("two.zuv"));

  // Several categories, two dimensions and the lower asymptotes.
  write_zuv(
      "poly.zuv", {"ITEMNAME", "BETA(B1)", "BETA(B2)", "ALPHA1", "ALPHA2", "GUESSING"},
      {"A", "B", "C"},
      {{1, 2, 3}, {4, 5, TECOPT.MISSVAL}, {0.5, 0.6, 0.7}, {0, 0.1, 0.2}, {0.2, 1.0e35, 0.1}});
  ASSERT_EQ(read_item_parameter_zuv("poly.zuv", f, why), ZuvParameters::read);
  ASSERT_EQ(f.beta.size(), 2U);
  ASSERT_EQ(f.alpha.size(), 2U);
  EXPECT_EQ(f.beta[1][1], 5.0);
  EXPECT_TRUE(std::isnan(f.beta[1][2]));
  EXPECT_EQ(f.alpha[1][2], 0.2);
  EXPECT_EQ(f.guessing[0], 0.2);
  EXPECT_TRUE(std::isnan(f.guessing[1]));
}

// Another file of the format, a file that is none, and one cut short.
TEST_F(ZuvParTest, TellsOtherFilesApart) {
  ItemParameterFile f;
  std::string why;
  struct Case {
    std::vector<std::string> names;
  };
  const Case kOther[] = {{{"ITEMNAME", "ALPHA", "BETA(B)"}},
                         {{"ITEMNAME", "BETA(B1)", "BETA(B3)", "ALPHA"}},
                         {{"ITEMNAME", "BETA(B)", "ALPHA", "GUESSING", "EXTRA"}},
                         {{"RUN", "BETA(B)", "ALPHA"}}};
  int k = 0;
  for (const Case& c : kOther) {
    const std::string name = "other" + std::to_string(++k) + ".zuv";
    write_zuv(name, c.names, {"I1"}, std::vector<std::vector<double>>(c.names.size() - 1, {1.0}));
    EXPECT_EQ(read_item_parameter_zuv(name, f, why), ZuvParameters::other_layout) << name;
  }
  std::ofstream("par.csv") << "ITEMNAME,BETA(B),ALPHA\nI1,0.5,1.2\n";
  EXPECT_EQ(read_item_parameter_zuv("par.csv", f, why), ZuvParameters::not_zuv);
  EXPECT_FALSE(is_zuv_file("par.csv"));
  EXPECT_EQ(read_item_parameter_zuv("none.zuv", f, why), ZuvParameters::not_zuv);

  // A file cut short is named so, with the part it ends in; a cut before
  // the format tag is complete leaves no ZUV file.
  write_zuv("whole.zuv", {"ITEMNAME", "BETA(B)", "ALPHA"}, {"I1", "I2"}, {{1, 2}, {3, 4}});
  const auto size = std::filesystem::file_size("whole.zuv");
  struct Cut {
    std::uintmax_t bytes;
    ZuvParameters kind;
    std::string why;
  };
  const Cut kCuts[] = {
      {80, ZuvParameters::not_zuv, ""},
      {100, ZuvParameters::damaged, "IT IS CUT SHORT WITHIN ITS HEADER (100 BYTES OF 176)"},
      {200, ZuvParameters::damaged,
       "ITS 200 BYTES CANNOT HOLD THE 3 COLUMNS OF 2 ROWS ITS HEADER COUNTS: IT IS CUT SHORT OR "
       "ITS COUNTS ARE WRONG"},
      {size - 4, ZuvParameters::damaged,
       "IT IS CUT SHORT WITHIN THE VALUES OF ITS COLUMN ALPHA (" + std::to_string(size - 4) +
           " BYTES)"},
      {size - 16 - 40, ZuvParameters::damaged,
       "IT IS CUT SHORT WITHIN THE DESCRIPTOR OF ITS COLUMN ALPHA (" + std::to_string(size - 56) +
           " BYTES)"},
  };
  for (const Cut& c : kCuts) {
    SCOPED_TRACE(c.bytes);
    std::filesystem::copy_file("whole.zuv", "cut.zuv",
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::resize_file("cut.zuv", c.bytes);
    why.clear();
    EXPECT_EQ(read_item_parameter_zuv("cut.zuv", f, why), c.kind);
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(is_zuv_file("cut.zuv"), c.bytes >= 87);
  }
}

}  // namespace
}  // namespace pellam
