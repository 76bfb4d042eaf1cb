// subspe_test.cpp: the SPECIFICATION section and ADPREN.
#include "input/subspe.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input/first_pass_test_support.h"
#include "input/scanners.h"
#include "input/section_test_support.h"

namespace pellam {
namespace {

class SubspeTest : public FirstPassTest {
 protected:
  std::vector<char> lab;
  double fival = 0.0;
  // Default names V1..VN for the label array.
  void labels(int n) {
    lab = test::numbered_labels(n);
    lab.resize(lab.size() + LABLEN, ' ');  // and one blank entry
    CTLCOM.NVAR = n;
  }
  void run(const std::vector<std::string>& stmts, int32_t mode = 0) {
    const test::StoredText s = test::join_statements(stmts);
    SUBSPE(s.count, s.L(), s.T(), fival, mode, false, static_cast<int32_t>(lab.size() / 32), lab);
  }
  static std::vector<int> items() {
    return std::vector<int>(VARCODE.VARCODE.begin(), VARCODE.VARCODE.begin() + DATDES.IVB);
  }
};

TEST_F(SubspeTest, VariablesUseAndGroup) {
  labels(10);
  DATDES.IVB = 10;
  run({"USE=V1-V5,V8;", "GROUP=V8;"});
  EXPECT_EQ(GRPCOM.GINDEX, 8);
  EXPECT_EQ(DATDES.IVB, 5);
  EXPECT_EQ(items(), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(CTLCOM.NUSE, 1);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  // A grouping variable that no USE statement before it selected (GROUP
  // before USE, without USE, or not in the USE list) is an error: the run
  // would otherwise have one group.
  for (const auto& stmts : std::vector<std::vector<std::string>>{
           {"GROUP=V8;", "USE=V1-V5,V8;"}, {"GROUP=V8;"}, {"USE=V1-V5;", "GROUP=V8;"}}) {
    SCOPED_TRACE(stmts.front());
    SetUp();
    labels(10);
    DATDES.IVB = 10;
    VARCODE = Varcode{};
    run(stmts);
    EXPECT_EQ(GRPCOM.GINDEX, 0);
    EXPECT_EQ(RUNOPT.ERRCODE, 1);
    // One message, naming the statement (and its record, where the
    // statement store read it).
    const std::string out = rt::contents(UNIT_LISTING);
    EXPECT_NE(out.find(" *** ERROR *** SPECIFICATION SECTION"), std::string::npos) << out;
    EXPECT_NE(out.find(": GROUP=V8;\n"
                       "               THE GROUPING VARIABLE V8 IS NOT A VARIABLE SELECTED BY A USE\n"
                       "               STATEMENT BEFORE THE GROUP STATEMENT.\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("*** ERROR ***"), out.rfind("*** ERROR ***")) << out;
  }
  // Without USE every variable is an item.
  SetUp();
  labels(4);
  VARCODE = Varcode{};
  run({"VA=4;", "CA=100;"});
  EXPECT_EQ(items(), (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(DATDES.NNN, 100);
  EXPECT_EQ(CTLCOM.NVAR, 4);
}

TEST_F(SubspeTest, VariableLimit) {
  run({"VA=499;"});
  EXPECT_EQ(DATDES.IVB, 499);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  SetUp();
  VARCODE = Varcode{};
  run({"VA=500;"});
  EXPECT_EQ(RUNOPT.ERRCODE, 2);
  EXPECT_TRUE(listing_has("***ERROR*** MODEL USES MORE THAN 500 ITEMS\n"));
  EXPECT_EQ(DATDES.IVB, 0);
}

TEST_F(SubspeTest, Keywords) {
  const struct {
    std::vector<std::string> stmts;
    int errcode;
    std::function<bool()> ok;
  } kCases[] = {
      {{"MA=RAW;"}, 0, [] { return DATDES.DMATRIX == 3 && DATDES.DATUNIT == 9; }},
      {{"MA=COR;"}, 0, [] { return DATDES.DMATRIX == 4; }},
      {{"MA=COV;"}, 0, [] { return DATDES.DMATRIX == 1; }},
      {{"MA=XYZ;"}, 1, [] { return true; }},
      {{"FO=5F1.0;"}, 0, [] { return DATFMT.str() == "(5F1.0)" && DATDES.DATKIND == 2; }},
      // A data format that cannot read the variables is a counted error.
      {{"VA=3;", "FO='(F1.0,X,Z)';"}, 1, [] { return DATDES.DATKIND == 2; }},
      {{"VA=5;", "FO='(2I1,%,3I1)';"}, 1, [] { return true; }},
      {{"VA=2;", "FO='(INF)';"}, 1, [] { return true; }},
      {{"FO='(5F1.0)';"}, 0, [] { return DATFMT.str() == " (5F1.0)"; }},
      {{"DATA='D:\\X.ZUV';"}, 0, [] { return FILENM[0].str() == "D:\\X.ZUV" && DATDES.DATFLAG == 1; }},
      {{"DATA=X.ZUV;"}, 0, [] { return FILENM[0].str() == "/m/X.ZUV"; }},
      {{"MI=JU;"}, 0, [] { return TECOPT.MISTYP == 5; }},
      {{"MI=XX;"}, 1, [] { return TECOPT.MISTYP == 1; }},
      {{"MC='x';"}, 0, [] { return TECOPT.MISCHAR == 'X'; }},
      {{"MC='';"}, 0, [] { return TECOPT.MISCHAR == ' '; }},
      {{"KEYS='ABCD';"}, 0, [] { return KEYCOM.flag == 1 && KEYCOM.key_text.str() == "ABCD"; }},
      {{"XX=1;"}, 1, [] { return true; }},
      {{"VA"}, 1, [] { return true; }},
      {{"CL=V3;", "LO=2;"}, 1, [] { return MLVOPT.CLUSVAR == 3; }},
      {{"LO=2;"}, 0, [] { return MLVOPT.LOOPVAL == 2 && MLVOPT.CLUSVAR == 0; }},
      {{"ME=ML,RO;"}, 0, [] { return DATDES.DMETHR == 1; }},
      {{"ME=QQ;"}, 1, [] { return true; }},
      {{"AN=ZS;"}, 0, [] { return DATDES.ANACODE == -1; }},
      {{"WT=V2;", "CR;"}, 1, [] { return TECOPT.WTVAR == 2; }},
      {{"OM=7;RE=6;"}, 0, [] { return OMITCODES.omitted_code == 7.0; }},
      {{"MU=ML;"}, 0, [] { return MLVOPT.MULTYP == 2; }},
      {{"BI=YES;"}, 0, [] { return CTLCOM.BINFLAG == -1; }},
      // The plot file lies beside the model file (MODELDIR), a name with a
      // folder part too; an absolute name stands as it is.
      {{"PL='P.TXT';"}, 0, [] { return RUNOPT.PLOTREQ == 1 && PLTNAM.str() == "/m/P.TXT"; }},
      {{"PL=P.TXT;"}, 0, [] { return PLTNAM.str() == "/m/P.TXT"; }},  // the ";" is not kept
      {{"PL='../sub/p.zuv';"}, 0, [] { return PLTNAM.str() == "/m/../sub/p.zuv"; }},
      {{"PL='/abs/p.zuv';"}, 0, [] { return PLTNAM.str() == "/abs/p.zuv"; }},
  };
  for (const auto& c : kCases) {
    SetUp();
    labels(6);
    DATDES.IVB = 6;
    VARCODE = Varcode{};
    MODELDIR = "/m/";
    run(c.stmts);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.stmts[0] << listing();
    EXPECT_TRUE(c.ok()) << c.stmts[0];
  }
  SetUp();
  labels(6);
  run({"XX=1;", "YY=1;"});
  EXPECT_EQ(count_in_listing("ERROR IN SPECIFICATION SECTION"), 1);
}

// A second grouping variable would replace the first and leave it among the
// items, and OUTPUT takes only HTML: counted errors naming the statement.
// Keywords without effect are named in a note.
TEST_F(SubspeTest, StatementsOutsideTheLanguage) {
  const struct {
    std::vector<std::string> stmts;
    int errcode;
    const char* listing;
  } kCases[] = {
      {{"USE=V1-V6;", "GROUP=V5;", "GROUP=V6;"},
       1,
       "\n *** ERROR *** SPECIFICATION SECTION: GROUP=V6;\n"
       "               A SECOND GROUP STATEMENT: THE GROUPING VARIABLE IS V5 ALREADY.\n"
       "               A RUN HAS ONE GROUPING VARIABLE.\n"},
      {{"OUTPUT=XYZ;"},
       1,
       "\n *** ERROR *** SPECIFICATION SECTION: OUTPUT=XYZ;\n               OUTPUT= TAKES HTML.\n"},
      {{"LOOP=2;"},
       0,
       "\n *** NOTE *** SPECIFICATION SECTION: LOOP=2;\n               THIS STATEMENT HAS NO "
       "EFFECT.\n"},
  };
  for (const auto& c : kCases) {
    SetUp();
    labels(6);
    DATDES.IVB = 6;
    VARCODE = Varcode{};
    run(c.stmts);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.stmts.back();
    EXPECT_EQ(listing(), c.listing) << c.stmts.back();
  }
  EXPECT_EQ(GRPCOM.GINDEX, 0);
}

TEST_F(SubspeTest, LaterGroupMissingMethodAndPreParse) {
  READIN_SAVED.GRPNO = 2;
  labels(4);
  run({"MI=ML;"});
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  SetUp();
  READIN_SAVED.GRPNO = 2;
  labels(4);
  run({"MI=CO;"});
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  // Pre-parse mode reads VA and CA and passes over USE.
  SetUp();
  VARCODE = Varcode{};
  lab.clear();
  run({"VA=5;", "USE=V1-V2;", "CA=10;"}, -1);
  EXPECT_EQ(DATDES.IVB, 5);
  EXPECT_EQ(DATDES.NNN, 10);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST(AdprenTest, Parentheses) {
  const struct {
    const char* in;
    int last, room;
    const char* out;
  } kCases[] = {
      {" 5F1.0  ", 6, 8, "(5F1.0) "},
      {" (5F1.0)", 8, 8, " (5F1.0)"},
      {" 5F1.0", 6, 6, " 5F1.0"},  // no room for ")"
  };
  for (const auto& c : kCases) {
    std::string s = c.in;
    ADPREN(std::span<char>(s.data(), s.size()), c.last, c.room);
    EXPECT_EQ(s, c.out);
  }
}

}  // namespace
}  // namespace pellam
