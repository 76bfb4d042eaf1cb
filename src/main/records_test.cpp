// records_test.cpp: the program-wide reset.
#include "main/records.h"

#include <gtest/gtest.h>

#include "diagnostics/lmcomn.h"

namespace pellam {
namespace {

// The stepwise tests' shared words and the row writer's countdown start
// afresh in every run of the program.
TEST(ResetRecords, ClearsTheStepwiseTestWords) {
  LMCOMN.LMN = 500.0f;
  LMCOMN.LMNVAR = 6;
  LMCOMN.LMNPAR = 12;
  LMCOMN.LMDFB = 3;
  LMCOMN.LMDFC = 4;
  LMCOMN.LMCHIM = 1.5;
  CHIVAL_SAVED.W = -3;
  reset_records();
  EXPECT_EQ(LMCOMN.LMN, 0.0f);
  EXPECT_EQ(LMCOMN.LMNVAR, 0);
  EXPECT_EQ(LMCOMN.LMNPAR, 0);
  EXPECT_EQ(LMCOMN.LMDFB, 0);
  EXPECT_EQ(LMCOMN.LMDFC, 0);
  EXPECT_EQ(LMCOMN.LMCHIM, 0.0);
  EXPECT_EQ(CHIVAL_SAVED.W, 0);
}

}  // namespace
}  // namespace pellam
