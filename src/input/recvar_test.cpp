// recvar_test.cpp: RECVAR restores one group's settings from its save areas.
#include "input/recvar.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class RecvarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_statement_store();
    reset_group_save_areas();
    rt::open_memory(UNIT_LISTING);
    DATDES.NGRDEF = 2;
    for (int32_t w = 0; w < SAVE_AREA_WORDS; ++w) GROUP_SAVE.settings[1][w] = 100 + w;
    GROUP_SAVE.data_description[1] = {3, 1, 1, 1};
    GROUP_SAVE.item_count[1] = 3;
    GROUP_SAVE.simulation[1] = {2, 50, 400};
    GROUP_SAVE.dependent_count[1] = 3;
    GROUP_SAVE.dependent[1][0] = 4;
    GROUP_SAVE.dependent[1][1] = 7;
    GROUP_SAVE.dependent[1][2] = 9;
  }
};

TEST_F(RecvarTest, RestoresTheGroupsSettings) {
  SECWORD[1] = 1 << (SEC_COVARIANCES - 1);
  SIMOPT.SIMTYPE = 1;
  std::vector<int32_t> iw(5, -1);
  RECVAR(2, iw, 0);
  EXPECT_EQ(GROUP_SETTINGS.words[0], 100);
  EXPECT_EQ(GROUP_SETTINGS.words[23], 123);  // words 25..30 stay in the save area
  EXPECT_EQ(DATDES.DMATRIX, 3);
  EXPECT_EQ(DATDES.DMETHOD, 1);
  EXPECT_EQ(DATDES.ANACODE, 1);
  EXPECT_EQ(DATDES.DMETHR, 1);
  EXPECT_EQ(DATDES.IVB, 3);
  EXPECT_EQ(SIMOPT.VARPRES, 1);
  EXPECT_EQ(SIMOPT.SIMTYPE, 1);  // no SIMULATION section in any group
  EXPECT_EQ(iw, std::vector<int32_t>(5, -1));  // FLAG 0: no lists

  SECWORD[0] = 1 << (SEC_SIMULATION - 1);  // a SIMULATION section in group 1
  SECWORD[1] = 0;
  RECVAR(2, iw, 1);
  EXPECT_EQ(SIMOPT.VARPRES, 0);
  EXPECT_EQ(SIMOPT.SIMTYPE, 2);
  EXPECT_EQ(SIMOPT.REPLICATION, 50);
  EXPECT_EQ(SIMOPT.NBOOT, 400);
  EXPECT_EQ(iw, (std::vector<int32_t>{4, 7, 9, -1, -1}));
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

TEST_F(RecvarTest, CountsThatDisagreeAndBounds) {
  const std::string msg = " *** PROGRAM ERROR IN COUNTING CATEGORICAL VARIABLES.\n";
  // The list count differs from the item count.
  GROUP_SAVE.item_count[1] = 4;
  std::vector<int32_t> iw(5, -1);
  RECVAR(2, iw, 1);
  EXPECT_EQ(rt::contents(UNIT_LISTING), msg);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);

  // A work array too small for the list: only what fits, and the message.
  SetUp();
  std::vector<int32_t> small(3, -1);
  RECVAR(2, std::span<int32_t>(small).first(2), 1);
  EXPECT_EQ(small, (std::vector<int32_t>{4, 7, -1}));
  EXPECT_EQ(rt::contents(UNIT_LISTING), msg);

  // A count beyond the list room, and groups outside 1..100.
  SetUp();
  GROUP_SAVE.dependent_count[1] = 100000;
  std::vector<int32_t> big(600, -1);
  RECVAR(2, big, 1);
  EXPECT_EQ(big[SAVE_DEPENDENT_ROOM], -1);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  SetUp();
  for (int32_t g : {0, -3, 101}) RECVAR(g, iw, 1);
  EXPECT_EQ(DATDES.IVB, 0);
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
}

}  // namespace
}  // namespace pellam
