// patfil_test.cpp: the labels and ranges of an item list (PATFIL, PATYPE).
#include "input/patfil.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class PatfilTest : public ::testing::Test {
 protected:
  std::vector<char> lab;
  void SetUp() override {
    reset_option_blocks();
    reset_model_records();
    rt::open_memory(UNIT_LISTING);
    // Variables A, B, C, D; items are B, C, D at positions 1..3, and A is
    // no item.
    lab = test::label_table({"A", "B", "C", "D"});
    CTLCOM.NVAR = 4;
    DATDES.IVB = 3;
    VARCODE.VARCODE.fill(0);
    for (int32_t j = 1; j <= 3; ++j) VARCODE.VARCODE[std::size_t(j - 1)] = j + 1;
    ITEM_CATEGORY_TABLE.JPTYPE.fill(-1);
    RUNOPT.JMODEL = 2;
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  void apply(int32_t idash, const char* l1, const char* l2, int32_t jtype = 2) {
    int32_t st = 5;
    PATFIL(idash, jtype, 1, 1.0f, l1, l2, lab, true, 4, st, 3, 4);
    EXPECT_EQ(st, 0);
  }
  static std::vector<int32_t> jptypes() {
    return {ITEM_CATEGORY_TABLE.JPTYPE.begin(), ITEM_CATEGORY_TABLE.JPTYPE.begin() + 3};
  }
};

TEST_F(PatfilTest, LabelsAndRanges) {
  apply(0, "", "A");  // found, but no item: nothing changes
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{-1, -1, -1}));
  apply(7, "B", "D");  // IDASH neither 0 nor 1
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{-1, -1, -1}));
  apply(0, "", "C", 5);  // factor 3: slope slot 7, count 4
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{-1, 2, -1}));
  EXPECT_EQ(PATTERN_MATRIX.at(2, 7), PENDING_FREE);
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[1], 4);
  apply(1, "B", "D", 1);  // range: slot 1, the count of its opening
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{2, 2, 2}));
  for (int32_t j = 1; j <= 3; ++j) {
    EXPECT_EQ(PATTERN_MATRIX.at(j, 1), PENDING_FREE);
    EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 3);
  }
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

// A factor list puts the items it names on a trait: those a family list
// named keep its family and categories (a model of several families keeps
// each item's own), one no family list named takes the last family's.
TEST_F(PatfilTest, FactorListKeepsTheFamily) {
  RUNOPT.JMODEL = 4;
  apply(1, "B", "C");  // graded items B and C, count 3
  RUNOPT.JMODEL = 2;
  int32_t st = 5, dash = 1;
  PATFIL(dash, 3, 1, 1.0f, "B", "D", lab, true, 4, st, 0, 0);  // B-D ON F1: slope slot 5
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{4, 4, 2}));
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[0], 3);
  EXPECT_EQ(ITEM_CATEGORY_TABLE.JITEMC[1], 3);
  for (int32_t j = 1; j <= 3; ++j) EXPECT_EQ(PATTERN_MATRIX.at(j, 5), PENDING_FREE);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

// A range whose second end stands before the first names no item: a
// counted error, nothing changes.
TEST_F(PatfilTest, BackwardRangeIsAnError) {
  apply(1, "D", "B");
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** MODEL SECTION: \n"
            "               THE ITEM RANGE D-B RUNS BACKWARDS: D COMES AFTER B AMONG THE\n"
            "               ITEMS IN USE.  WRITE THE FIRST ITEM FIRST.\n");
}

// A name of a list that is no item is an error under the statement (here
// none: the label alone is applied) that names it and says why; nothing of
// it is applied, and the run goes on to the end of its pass.
TEST_F(PatfilTest, NameThatIsNoItemIsAnError) {
  const struct {
    int32_t dash;
    const char *first, *last, *want;
  } cases[] = {
      {1, "A", "C", "THE ITEM RANGE A-C NAMES A, WHICH IS A VARIABLE IN USE BUT NO\n"
                    "               ITEM.\n"},
      {1, "B", "Z", "THE ITEM RANGE B-Z NAMES Z, WHICH IS NO VARIABLE IN USE.\n"},
      {0, "", "Q", "THE ITEM LIST NAMES Q, WHICH IS NO VARIABLE IN USE.\n"},
  };
  for (const auto& c : cases) {
    rt::open_memory(UNIT_LISTING);
    RUNOPT.ERRCODE = 0;
    apply(c.dash, c.first, c.last);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    EXPECT_EQ(jptypes(), (std::vector<int32_t>{-1, -1, -1}));
    EXPECT_EQ(rt::contents(UNIT_LISTING),
              "\n *** ERROR *** MODEL SECTION: \n               " + std::string(c.want));
  }
}

// A list that reaches beyond an item's row of parameter slots is one error
// under its statement (here none), however many items it names; nothing of
// it is marked.
TEST_F(PatfilTest, SlotBeyondTheRowIsOneError) {
  apply(1, "B", "D", 29);  // slope slot 31 of a row of 30
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(jptypes(), (std::vector<int32_t>{-1, -1, -1}));
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            "\n *** ERROR *** MODEL SECTION: \n"
            "               PARAMETER SLOT 31 OF AN ITEM LIST IS OUTSIDE 1 TO 30.\n");
}

TEST_F(PatfilTest, ParameterTypeSuffix) {
  std::string o1 = "x", o2;
  PATYPE(o1, o2, "I1(2)", "I2(2)", 0, 0, 1);
  EXPECT_EQ(o1, "x");  // mode 1 treats only the second label
  EXPECT_EQ(o2, std::string("I2") + std::string(30, ' '));
  PATYPE(o1, o2, "I1(2)", "I2(2)", 0, 0, 2);
  EXPECT_EQ(o1, std::string("I1") + std::string(30, ' '));
  PATYPE(o1, o2, "I1", "I2", 0, 0, 2);  // no suffix on either end
  EXPECT_THROW(PATYPE(o1, o2, "I1(2)", "I2(3)", 0, 0, 2), rt::Stop);
  EXPECT_EQ(rt::contents(UNIT_LISTING), " ERROR -- PARAMETER TYPE IN BINARY MOMDEL\n");
}

}  // namespace
}  // namespace pellam
