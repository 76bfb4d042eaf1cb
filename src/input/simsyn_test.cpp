// simsyn_test.cpp: the SIMULATION parser of the second pass.
#include "input/simsyn.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Drives SIMSYN with short statement texts and checks what it leaves in the global option records
// and on the listing. The fixture puts those records into a known first-group state, run() stores
// a section body, parses it and hands back the listing text, and tp() and row() read the
// generating table. All results live in globals, so a test that parses several independent texts
// calls SetUp() between them, while the later-group test leaves that out on purpose to carry state
// over. The random test builds its statements itself and does not use run().
class SimsynTest : public ::testing::Test {
 protected:
  // Tests also call this by hand, since gtest runs it only once per test; each call drops the
  // results of the run before it. Values a test needs to differ, such as SIMTYPE or NVAR, must be
  // set after the call or they are overwritten.
  void SetUp() override {
    reset_option_blocks();
    PATTERN_MATRIX = PatternMatrixRecord{};
    ITEM_CATEGORY_TABLE = ItemCategoryTable{};
    reset_readin_saved();
    reset_simsyn_saved();
    READIN_SAVED.GRPNO = 1;
    DATDES.DMATRIX = 3;
    // The two-row TR tables further down rely on this count; tests with one item or a faulty count
    // override it.
    CTLCOM.NVAR = 2;
    SIMOPT.SIMTYPE = 1;  // as the first pass leaves it for TY=GENERATE
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  // SIMSYN receives spans, so the stored text is held in a local that outlives the call. The
  // listing is read back while its unit is still open; TearDown closes it.
  static std::string run(const std::string& body) {
    const test::StoredText s = test::store_section("/SIMULATION", body);
    SIMSYN(s.count, s.L(), s.T());
    return rt::contents(UNIT_LISTING);
  }
  // Takes 1-based item and column numbers as the table's description does, and turns them into a
  // column-major offset: tp(2, 3) reads element 2 * LD_TPATMX + 1.
  static double tp(int32_t i, int32_t j) {
    return SIMPAR.TPATMX[std::size_t(j - 1) * Simpar::LD_TPATMX + std::size_t(i - 1)];
  }
  static std::vector<double> row(int32_t i, int32_t ncol) {
    std::vector<double> r;
    for (int32_t j = 1; j <= ncol; ++j) r.push_back(tp(i, j));
    return r;
  }
};

TEST_F(SimsynTest, Settings) {
  run("RE=20;SE=777;TY=BO(500);");
  EXPECT_EQ(SIMOPT.REPLICATION, 20);
  EXPECT_EQ(SIMOPT.REPNO, -9);
  EXPECT_EQ(SEED, 777.0);
  EXPECT_EQ(SIMOPT.SIMTYPE, 2);
  EXPECT_EQ(SIMOPT.NBOOT, 500);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  // Without this reset NBOOT would still hold 500 from the run above.
  SetUp();
  run("TY=BOOTSTRAP;NO=UNIFORM;");
  EXPECT_EQ(SIMOPT.NBOOT, -1);
  EXPECT_EQ(SIMOPT.NORM, 0);

  // Words the first pass alone knows keep its type.
  SetUp();
  SIMOPT.SIMTYPE = 1;
  run("TY=GENERATE;");
  EXPECT_EQ(SIMOPT.SIMTYPE, 1);

  SetUp();
  run("BO;");
  // A bare BO stores 9999999, whereas TY=BOOTSTRAP without a count stores -1 above; the two
  // spellings are not interchangeable.
  EXPECT_EQ(SIMOPT.NBOOT, 9999999);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  SetUp();
  run("SA;");
  EXPECT_EQ(SIMOPT.SAVEDATA, 1);
  SetUp();
  run("SA=NO;");
  EXPECT_EQ(SIMOPT.SAVEDATA, 0);

  SetUp();
  run("DA='sim/out.dat';");
  EXPECT_EQ(SIMDATFN.str(), "sim/out.dat");
  // The name takes 11 characters; the field behind it must be blank, not zero bytes.
  EXPECT_EQ(SIMDATFN[255], ' ');

  SetUp();
  // Two dimensions take three numbers, the triangle with its diagonal: 2 * 3 / 2 = 3.
  run("DI=2;TC=1,0.5,1;");
  EXPECT_EQ(std::vector<double>(SIMPAR.TRUECOR.begin(), SIMPAR.TRUECOR.begin() + 3),
            (std::vector<double>{1.0, 0.5, 1.0}));
}

// A keyword of one value given again: the last value counts, with a note;
// the statements without effect are passed over as before.
TEST_F(SimsynTest, KeywordGivenAgainDrawsANote) {
  const std::string out = run("RE=20;SE=777;TY=BOOTSTRAP;RE=30;SE=778;NO=YES;NO=YES;");
  EXPECT_EQ(SIMOPT.REPLICATION, 30);
  EXPECT_EQ(SEED, 778.0);
  EXPECT_NE(out.find("RE IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS."), std::string::npos)
      << out;
  EXPECT_NE(out.find("SE IS GIVEN AGAIN IN THIS SECTION: ITS LAST VALUE COUNTS."), std::string::npos)
      << out;
  EXPECT_EQ(out.find("NO IS GIVEN AGAIN"), std::string::npos) << out;
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

// Each text must raise exactly one counted error. The limit of 19 dimensions follows from the 200
// places of TRUECOR: 19 * 20 / 2 = 190 fits, 20 * 21 / 2 = 210 does not.
TEST_F(SimsynTest, ErrorsOfTheSection) {
  // SIMTYPE as the first pass leaves it: 0 without a TY statement it knows,
  // 3 for TY=JACKKNIFE.
  const struct {
    const char* text;
    // Only the bare BO case uses 1; the same statement passes with 3 in the Settings test.
    int32_t dmatrix;
    std::vector<const char*> lines;
    int32_t simtype = 1;
  } cases[] = {
      {"BO;", 1, {" ERROR: JACKNIFE, BOOTSTRAP, MBB, AND PARTITION"}},
      {"SE=0;", 3, {" ERROR: THE SEED 0 IS OUTSIDE 1 TO 2147483646"}},
      {"SE=-0;", 3, {" ERROR: THE SEED 0 IS OUTSIDE 1 TO 2147483646"}},
      {"SE=-7;", 3, {" ERROR: THE SEED -7 IS OUTSIDE 1 TO 2147483646"}},
      {"PA;MI=X;", 3, {" ERROR: PARTITION CONFLICTS WITH MIXTURE"}},
      {"MI;BO=100;", 3, {" ERROR: DATA GENERATION CONFLICTS WITH BOOTSTRAP OR JACKKNIFE"}},
      {"ZZ=1;", 3, {" ERROR: UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS"}},
      {"RE5;", 3, {R"( ERROR: KEYWORD PROBABLY IS NOT FOLLOWED BY A "=")"}},
      {"NO=MAYBE;", 3, {" ERROR: UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS"}},
      {"SA=XYZ;", 3, {" ERROR: SAVE TAKES COMBINED, SEPARATE OR NO."}},
      {"TC=1;", 3, {"ERROR: CATEGORY OR DIMENSION COMMANDS SHOULD TRUEVALUE"}},
      {"DI=2;TC=1,0.5;",
       3,
       {"ERROR: TRUE VALUE TABLE IS INCONSTENT WITH SPECIFIED CATEGORY AND DIMENSION"}},
      {"DI=20;TC=1;", 3, {"ERROR: TRUE CORRELATIONS HAVE ROOM FOR 19 DIMENSIONS AT MOST."}},
      {"RE=5;SE=99;", 3, {" ERROR: TYPE=GENERATE, BOOTSTRAP OR JACKKNIFE IS MISSING."}, 0},
      {"TY=XYZ;", 3, {" ERROR: TYPE=GENERATE, BOOTSTRAP OR JACKKNIFE IS MISSING."}, 0},
      {"TY=JACKKNIFE;BO=100;", 3, {" ERROR: JACKKNIFE CONFLICTS WITH BOOTSTRAP"}, 3},
      {"TY=JACKKNIFE;MI;", 3, {" ERROR: DATA GENERATION CONFLICTS WITH BOOTSTRAP OR JACKKNIFE"}, 3},
  };
  for (const auto& c : cases) {
    SetUp();
    // Has to follow SetUp(), which puts DMATRIX back to 3 and SIMTYPE to 1.
    DATDES.DMATRIX = c.dmatrix;
    SIMOPT.SIMTYPE = c.simtype;
    const std::string out = run(c.text);
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << c.text;
    EXPECT_NE(out.find("\n *** ERROR IN SIMULATION SECTION\n"), std::string::npos) << c.text << "\n"
                                                                                   << out;
    for (const char* line : c.lines)
      EXPECT_NE(out.find(line), std::string::npos) << c.text << ": " << line << "\n" << out;
    // A seed is refused once, under its own statement.
    EXPECT_EQ(out.find("THE SEED MUST BE AT LEAST 1."), std::string::npos) << out;
  }
}

TEST_F(SimsynTest, LaterGroupMustRepeatTheFirst) {
  run("RE=5;SE=99;TU=0.5;BU=10;SA=SE;");
  // No SetUp() here: the second group is compared with the values the first run left behind, among
  // them the saved TU and BU.
  READIN_SAVED.GRPNO = 2;
  std::string out = run("RE=5;SE=99;TU=0.5;BU=10;SA=SE;");
  EXPECT_EQ(RUNOPT.ERRCODE, 0) << out;
  out = run("RE=6;SE=98;TU=0.4;BU=11;SA=CO;DA='X';");
  for (const char* line : {"REPLICATIONS MAY ONLY", "SEED MAY ONLY", "TUNE MAY ONLY",
                           "BURN MAY ONLY", "SAVE MAY ONLY", "DATA_PREFIX MAY ONLY"})
    EXPECT_NE(out.find(line), std::string::npos) << line;
  // One heading for all errors of the call.
  EXPECT_EQ(out.find("ERROR IN SIMULATION SECTION", 10), std::string::npos);
  // A refused value is not stored; the first group's 5 and 99 stay in force.
  EXPECT_EQ(SIMOPT.REPLICATION, 5);
  EXPECT_EQ(SEED, 99.0);
}

// With K = 2 and D = 1 an item gives asymptote, one intercept, one slope and a model word. Item 1,
// 0,0.5,1.2,2P, becomes the row 0, 0, 0.5, 0, 1.2: columns 2 and 4 are filled in as zeros, and the
// slope lands in column K+3 = 5.
TEST_F(SimsynTest, GeneratingTableFillsItsRows) {
  FACINF.FACTORS = 1;
  // Slope codes set beforehand, to show that building the default pattern keeps them.
  PATTERN_MATRIX.at(1, 5) = 7;
  PATTERN_MATRIX.at(2, 5) = 8;
  const std::string out = run("CA=2;DI=1;TR=0,0.5,1.2,2P,0.2,-0.3,0.8,3P;");
  EXPECT_EQ(RUNOPT.ERRCODE, 0) << out;
  EXPECT_EQ(row(1, 5), (std::vector<double>{0, 0, 0.5, 0, 1.2}));
  EXPECT_EQ(row(2, 5), (std::vector<double>{0.2, 0, -0.3, 0, 0.8}));
  EXPECT_EQ(SIMPAR.NCATI[0], 2);
  EXPECT_EQ(SIMPAR.NCATI[1], 2);
  EXPECT_EQ(SIMPAR.MODELI[0], 12);
  EXPECT_EQ(SIMPAR.MODELI[1], 13);
  EXPECT_EQ(DATDES.IVB, 2);
  EXPECT_EQ(VARCODE.VARCODE[1], 2);
  // Default pattern: MAXCAT 2, intercepts free, slope codes behind them.
  EXPECT_EQ(RUNOPT.MAXCAT, 2);
  for (int32_t r = 1; r <= 2; ++r) {
    EXPECT_EQ(PATTERN_MATRIX.at(r, 3), r);
    EXPECT_EQ(PATTERN_MATRIX.at(r, 4), 0);
    EXPECT_EQ(PATTERN_MATRIX.at(r, 5), 6 + r);
  }
}

TEST_F(SimsynTest, PatternOfThreeCategoriesAndPartialCredit) {
  CTLCOM.NVAR = 1;
  FACINF.FACTORS = 1;
  PATTERN_MATRIX.at(1, 5) = 9;
  run("CA=3;DI=1;TR=0,1.0,2.0,2.0,PC;");
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(SIMPAR.MODELI[0], 2);
  EXPECT_EQ(tp(1, 3), 2.0);
  EXPECT_EQ(tp(1, 4), 6.0);
  EXPECT_EQ(tp(1, 6), 2.0);
  EXPECT_EQ(PATTERN_MATRIX.at(1, 3), 1);
  EXPECT_EQ(PATTERN_MATRIX.at(1, 4), 2);
  EXPECT_EQ(PATTERN_MATRIX.at(1, 5), 0);
  EXPECT_EQ(PATTERN_MATRIX.at(1, 6), 9);
}

// CA and DI must come before TR, as the first case shows. CA=28 with DI=1 fails on width: K+D+2 =
// 31 columns, one over the limit. The counts 201 and 0 lie just outside the permitted items.
TEST_F(SimsynTest, FaultyTablesAreDropped) {
  const struct {
    const char* text;
    int32_t nvar;
    const char* line;
  } cases[] = {
      {"TR=0,0.5,1.2,2P,0.2,-0.3,0.8,3P;CA=2;DI=1;", 2,
       "ERROR: CATEGORY OR DIMENSION COMMANDS SHOULD TRUEVALUE"},
      {"CA=2;DI=1;TR=0,0.5,1.2,2P,0.2,0.8,3P;", 2,
       "ERROR: EACH ROW SHOULD HAVE THE SAME NUMBER OFCOLUMNS IN TRUE VALUE TABLE."},
      {"CA=2;DI=1;TR=0,0.5,2P;", 1,
       "ERROR: TRUE VALUE TABLE IS INCONSTENT WITH SPECIFIED CATEGORY AND DIMENSION"},
      {"CA=2;DI=1;TR=0,0.5,1.2,2P;", 201,
       "ERROR: TRUE VALUE TABLE MUST HAVE 1 TO 200 ITEMS AND AT MOST 30 COLUMNS."},
      {"CA=28;DI=1;TR=0;", 1,
       "ERROR: TRUE VALUE TABLE MUST HAVE 1 TO 200 ITEMS AND AT MOST 30 COLUMNS."},
      {"CA=2;DI=1;TR=0;", 0,
       "ERROR: TRUE VALUE TABLE MUST HAVE 1 TO 200 ITEMS AND AT MOST 30 COLUMNS."},
  };
  for (const auto& c : cases) {
    SetUp();
    CTLCOM.NVAR = c.nvar;
    // A marker value: if it survives, the refused table did not reach the records.
    DATDES.IVB = 77;
    const std::string out = run(c.text);
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << c.text;
    EXPECT_NE(out.find(c.line), std::string::npos) << c.text << "\n" << out;
    EXPECT_EQ(DATDES.IVB, 77) << c.text;
    EXPECT_EQ(tp(1, 3), 0.0) << c.text;
  }
}

TEST_F(SimsynTest, FormatTextStopsAt240Characters) {
  // Records hold 80 characters: the text runs over five records, and the
  // blanks that pad them inside the quotes are dropped.
  const std::string part(60, 'F');
  // Five parts of 60 make 300 characters, so the last part is cut off entirely.
  const std::string out =
      run("FO='" + part + "\n" + part + "\n" + part + "\n" + part + "\n" + part + "';");
  EXPECT_EQ(FORMTEXT.str(), std::string(240, 'F'));
  EXPECT_EQ(formtext_flag, -1);
  EXPECT_NE(out.find(" *** WARNING *** READING OF SIMULATION FORMAT STOPPED AT 240 CHARACTERS.\n"
                     "                 TRY TO SHORTEN THE FORMAT."),
            std::string::npos)
      << out;
}

TEST_F(SimsynTest, DiagnosisLines) {
  // Neither RE, SE nor TC is given, so the lines show the defaults: one replication, seed
  // 123456789 and a correlation of 0.00.
  CTLCOM.print_level = 9;
  const std::string out = run("CA=2;DI=1;TR=0,0.5,1.2,2P,0.2,-0.3,0.8,3P;");
  for (const char* line :
       {"<SIMSYN>\n", " REPLICATION=   1 NORM=   0\n", " SEED=  123456789. POPULATION= 1\n",
        " TPATMX=  0.00  0.00  0.50  0.00  1.20\n", "<SIMSYN> TRUE CORRELATION\n", "  0.00\n"})
    EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
}

// Random statements of the section's keywords: nothing written out of
// bounds, every run ends.
TEST_F(SimsynTest, RandomStatementsEnd) {
  // A fixed seed repeats the same statements on every run with the same standard library.
  std::mt19937 gen(11);
  const char* keys[] = {"RE", "NO", "SE", "TR", "TY", "DA", "CA", "DI", "BO", "SA",
                        "FO", "MI", "MB", "TC", "PA", "TU", "RA", "BU", "OU", "MBT"};
  // Holds quotes, brackets and ";" as well, so a statement may contain unclosed text or end early.
  const std::string alphabet = "0123456789,.-=*;()'PCRSGX2E";
  std::uniform_int_distribution<std::size_t> key(0, std::size(keys) - 1),
      pick(0, alphabet.size() - 1), len(0, 30);
  for (int round = 0; round < 300; ++round) {
    reset_option_blocks();
    DATDES.DMATRIX = 3;
    CTLCOM.NVAR = 1 + round % 3;
    // Odd rounds parse as group 2 and so reach the later-group checks. The saved values are not
    // reset by reset_simsyn_saved() here, unlike in SetUp().
    READIN_SAVED.GRPNO = 1 + round % 2;
    std::vector<std::string> stmts;
    for (int k = 0; k < 8; ++k) {
      std::string s = keys[key(gen)];
      for (std::size_t n = len(gen); n > 0; --n) s.push_back(alphabet[pick(gen)]);
      // SIMSYN expects every statement to end with its ";", whatever the random part holds.
      s.push_back(';');
      stmts.push_back(s);
    }
    const test::StoredText text = test::join_statements(stmts);
    rt::open_memory(UNIT_LISTING);
    SIMSYN(text.count, text.L(), text.T());
  }
}

}  // namespace
}  // namespace pellam
