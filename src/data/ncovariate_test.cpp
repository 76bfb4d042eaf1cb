// ncovariate_test.cpp: the covariate variable lists and the item and
// continuous index lists.
#include "data/ncovariate.h"

#include <gtest/gtest.h>

#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"

namespace pellam {
namespace {

class CovariateTest : public zuvtest::DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    reset_model_records();
    reset_case_words();
  }
};

TEST_F(CovariateTest, SortedListAndRepeats) {
  COVCOM.NICOVT = 2;
  RUNOPT.NIRTS[0] = 7;
  RUNOPT.NIRTS[1] = 3;
  COVCOM.NSCOVT = 1;
  COVCOM.JCOVT[0] = 7;  // also an item covariate
  COVCOM.NGCOVT = 1;
  COVCOM.GCOVT[0] = 4005;  // variable 5 with its level count
  std::vector<int32_t> list(5, -1);
  NCOVARIATE(list);
  EXPECT_EQ(list, (std::vector<int32_t>{3, 5, 7, 7, -1}));
  EXPECT_EQ(NCOVT, 4);
  EXPECT_EQ(COVCOM.NIDUP, 1);

  SetUp();
  NCOVT = 9;
  COVCOM.NIDUP = 3;
  NCOVARIATE(list);
  EXPECT_EQ(NCOVT, 9);  // no covariates: left alone
  EXPECT_EQ(COVCOM.NIDUP, 0);
}

TEST_F(CovariateTest, MultilevelLists) {
  MLRCOM.MLFLAG = 1;
  MLRCOM.MLSIZE1 = 2;
  MLRCOM.MLSIZE2 = 2;
  const int32_t r0 = 500 + 1 + 2;
  PATTERN_MATRIX.at(r0, 1) = 1;
  PATTERN_MATRIX.at(r0, 2) = 4;
  PATTERN_MATRIX.at(r0 + 1, 1) = 0;
  PATTERN_MATRIX.at(r0 + 2, 1) = 2;
  PATTERN_MATRIX.at(r0 + 2, 2) = 6;
  PATTERN_MATRIX.at(r0 + 2, 3) = 4;
  std::vector<int32_t> list(6, -1);
  MLCOVARIATE(list);
  EXPECT_EQ(MLRCOM.MLNCOV, 3);
  EXPECT_EQ(list, (std::vector<int32_t>{4, 6, 4, -1, -1, -1}));
}

// Items and continuous variables in used-variable order, multilevel
// covariates left out by variable number, the frequency variable appended.
TEST_F(CovariateTest, IndexLists) {
  CTLCOM.NVAR = 6;
  const int32_t used[] = {2, 3, 5, 6};
  for (int k = 0; k < 4; ++k) VARCODE.VARCODE[std::size_t(k)] = used[k];
  ITEM_CATEGORY_TABLE.JPTYPE[1] = 7;  // position 2: variable 3
  RUNOPT.JFREQ = 1;
  MLRCOM.MLNCOV = 1;
  const std::vector<int32_t> exclude = {6};
  std::vector<int32_t> indx(6, -1), jndx(6, -1);
  CINDX(indx, jndx, exclude);
  EXPECT_EQ(DATDES.IVB, 2);
  EXPECT_EQ(TECOPT.NCONT, 1);
  EXPECT_EQ(indx, (std::vector<int32_t>{2, 5, 1, -1, -1, -1}));
  EXPECT_EQ(jndx[0], 3);
}

}  // namespace
}  // namespace pellam
