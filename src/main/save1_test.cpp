// save1_test.cpp: the default item labels. The second pass itself is
// exercised end to end (tests/e2e/group_codes, syntax_error, ...).
#include "main/save1.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pellam {
namespace {

TEST(ItemlbTest, LabelsArePaddedToThirtyTwo) {
  std::vector<char> labels(32 * 123, '#');
  ITEMLB(labels, 123);
  struct Case {
    int32_t item;
    const char* label;
  };
  const Case cases[] = {{1, "ITEM1"},   {9, "ITEM9"},     {10, "ITEM10"},
                        {99, "ITEM99"}, {100, "ITEM100"}, {123, "ITEM123"}};
  for (const Case& c : cases) {
    std::string want = c.label;
    want.resize(32, ' ');
    EXPECT_EQ(std::string(labels.begin() + 32 * (c.item - 1), labels.begin() + 32 * c.item), want);
  }
}

TEST(ItemlbTest, NothingPastTheLabelArea) {
  std::vector<char> labels(32 * 2 + 10, '#');
  ITEMLB(labels, 5);
  EXPECT_EQ(std::string(labels.begin() + 64, labels.end()), std::string(10, '#'));
  EXPECT_EQ(labels[32 + 4], '2');
}

}  // namespace
}  // namespace pellam
