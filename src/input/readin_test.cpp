// readin_test.cpp: READIN, SKIP, LIST80 and KHFFIL.
#include "input/readin.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/first_pass_test_support.h"
#include "input/scanners.h"
#include "input/section_test_support.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

using test::split_lines;

std::string pad80(std::string s) {
  s.resize(80, ' ');
  return s;
}

// The group block of the statement store as the first pass hands it over.
struct Group {
  std::vector<int32_t> secpos = std::vector<int32_t>(15, 0);
  std::vector<int32_t> list;
  std::vector<char> cw;
  int32_t chars = 0, nstm = 0, charrem = 0;
  bool labseen = false;

  explicit Group(std::size_t list_words = 2000, std::size_t cw_size = 200000)
      : list(list_words, 0), cw(cw_size, '\0'), charrem(static_cast<int32_t>(cw_size)) {}
  void read(bool defok = false) {
    LIST80(chars, nstm, secpos, list, cw, defok, static_cast<int32_t>(list.size()) - 1, labseen,
           charrem);
  }
  std::vector<std::string> statements(int slot) const {
    const StoredSection s = fetch_section(secpos[static_cast<std::size_t>(slot)], list, cw);
    std::vector<std::string> out;
    std::size_t at = 0;
    for (int32_t k = 0; k < s.count; ++k) {
      const auto n = static_cast<std::size_t>(s.lens[static_cast<std::size_t>(k)]);
      out.emplace_back(s.text.data() + at, n);
      at += n;
    }
    return out;
  }
};

class ReaderTest : public FirstPassTest {
 protected:
  static void model(std::string_view text) { rt::set_contents(UNIT_MODEL, text); }
  // The listing as lines.
  static std::vector<std::string> listing() { return split_lines(rt::contents(UNIT_LISTING)); }
  static std::string buffer() {
    return std::string(STMBUF.statement_buffer.view().substr(
        0, static_cast<std::size_t>(CTLCOM.STMLEN)));
  }
};

TEST_F(ReaderTest, HeadersSelectSections) {
  // A header that names no section is a counted error naming its record.
  const struct {
    const char* record;
    int32_t code;
    const char* error;
  } cases[] = {
      {"/spec", SEC_SPECIFICATION, nullptr},
      {"/ S P E C I F", SEC_SPECIFICATION, nullptr},
      {"\t/spec", SEC_SPECIFICATION, nullptr},  // a TAB is a blank here too
      {" \t /\tS P\tEC", SEC_SPECIFICATION, nullptr},
      {"  /SPECIFICATION DATA=X;", SEC_SPECIFICATION, nullptr},
      {"/STANDARD DEVIATIONS", SEC_STATISTICS, nullptr},
      {"/EQUATION", SEC_EQUATE, nullptr},
      {"/end", SEC_END, nullptr},
      {"/AB", 0,  // too short: the section stays
       " *** ERROR *** RECORD    1: /AB NAMES NO SECTION.\n"
       "               A SECTION IS NAMED BY THE FIRST THREE LETTERS AFTER THE \"/\".\n"},
      {"  /MDOEL", SEC_UNKNOWN,
       " *** ERROR *** RECORD    1: /MDOEL NAMES NO SECTION.\n"
       "               THE MODEL FILE IS NOT READ BEYOND IT.\n"},
  };
  for (const auto& c : cases) {
    SetUp();
    model(std::string(c.record) + "\n");
    READIN();
    EXPECT_EQ(CTLCOM.section_code, c.code) << c.record;
    EXPECT_EQ(CTLCOM.STMLEN, 0) << c.record;
    const std::string out = rt::contents(UNIT_LISTING);  // the record's echo first
    EXPECT_EQ(out.substr(out.find('\n') + 1), c.error ? c.error : "") << c.record;
    EXPECT_EQ(RUNOPT.ERRCODE, c.error ? 1 : 0) << c.record;
  }
}

// Statements written on a header's record are read as if they stood on
// the record after it, in every section whose records hold statements; the
// record is echoed and counted once. Words without "=" or ";" (the second
// word of /STANDARD DEVIATIONS), a comment, and the text of sections that
// hold no statements stay the header's.
TEST_F(ReaderTest, StatementsOnAHeaderRecordAreRead) {
  const struct {
    const char* record;
    int32_t code;
    const char* statements;  // the next call's buffer; nullptr: the next record
  } cases[] = {
      {"/TECHNICAL ITER=3;", SEC_TECHNICAL, "ITER=3;"},
      {"/VARIANCES F1=2*;", SEC_VARIANCES, "F1=2*;"},
      {"/SAVE FILE='p.zuv'; CONTENT=PARA;", SEC_SAVE, "FILE='p.zuv';CONTENT=PARA;"},
      {"/SPECIFICATION DATA='a b.dat';", SEC_SPECIFICATION, "DATA='a b.dat';"},
      {"/CONSTRAINTS $1A1 = 1.5;", SEC_CONSTRAINTS, "$1A1=1.5;"},
      {"/model\tes=mml; ! estimate", SEC_MODEL, "ES=MML;"},
      {"/PRINT LE=1;", SEC_PRINT, "LE=1;"},
      {"/ SPE DA=X;", SEC_SPECIFICATION, "DA=X;"},
      {"/STANDARD DEVIATIONS", SEC_STATISTICS, nullptr},
      {"/SPECIFICATION ! the data", SEC_SPECIFICATION, nullptr},
      {"/TITLE N=1000;", SEC_TITLE, nullptr},
      {"/MEANS X=1;", SEC_MEANS, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    SetUp();
    model(std::string(c.record) + "\nNEXT;\n");
    READIN();
    EXPECT_EQ(CTLCOM.section_code, c.code);
    EXPECT_EQ(CTLCOM.STMLEN, 0);
    READIN();
    EXPECT_EQ(CTLCOM.section_code, c.code);
    if (c.statements != nullptr) {
      EXPECT_EQ(buffer(), c.statements);
      EXPECT_EQ(CTLCOM.LINENO, 1);
      READIN();
    }
    EXPECT_EQ(CTLCOM.LINENO, 2);
    if (c.code != SEC_TITLE && c.code != SEC_MEANS) {
      EXPECT_EQ(buffer(), "NEXT;");
    }
    EXPECT_EQ(RUNOPT.ERRCODE, 0);
    EXPECT_EQ(split_lines(rt::contents(UNIT_LISTING)).size(), 2u);  // two records echoed
  }
}

TEST_F(ReaderTest, ByteOrderMarkAtTheStartOfTheFileIsNoText) {
  // The mark is dropped from the first record only (echo included); the
  // same bytes on a later record are text of that record.
  model("\xEF\xBB\xBF/SPEC\n\xEF\xBB\xBF/MODEL\n");
  READIN();
  EXPECT_EQ(CTLCOM.section_code, SEC_SPECIFICATION);
  EXPECT_EQ(listing().at(0), pad80("/SPEC").insert(0, "     1  "));
  READIN();
  EXPECT_EQ(CTLCOM.section_code, SEC_SPECIFICATION);
  EXPECT_EQ(buffer(), "\xEF\xBB\xBF/MODEL");
}

// A model file in an encoding the reader cannot read stops the run before
// the record is echoed, naming what was found; bytes from 128 up that are
// not UTF-8 (Latin-1 letters) are read as they are.
TEST_F(ReaderTest, ForeignEncodingStopsTheRun) {
  using namespace std::string_literals;
  const struct {
    std::string text;
    const char* found;  // nullptr: read
  } cases[] = {
      {"\xEF\xBB\xBF\xEF\xBB\xBF/SPEC\n", "A SECOND BYTE-ORDER MARK"},
      {"\xEF\xBB/SPEC\n", "AN INCOMPLETE BYTE-ORDER MARK"},
      {"\xEF\xBB\xBF\xEF\xBB/SPEC\n", "AN INCOMPLETE BYTE-ORDER MARK"},
      {"\xEF\n/SPEC\n", "AN INCOMPLETE BYTE-ORDER MARK"},
      {"\xEF/SPEC\n", "AN INCOMPLETE BYTE-ORDER MARK"},             // a lone first byte
      {"\xEF\xBB\xBF\xFF\xFE/SPEC\n", "A UTF-16 BYTE-ORDER MARK"},  // behind the mark
      {"\xEF\xBB\xBF\xFF\xFE\0\0/\0\0\0"s, "A UTF-32 BYTE-ORDER MARK"},
      {"\xFF\xFE/\0S\0P\0E\0C\0\n\0"s, "A UTF-16 BYTE-ORDER MARK"},
      {"\xFE\xFF\0/\0S\0P\0E\0C\0\n"s, "A UTF-16 BYTE-ORDER MARK"},
      {"\xFF\xFE\0\0/\0\0\0"s, "A UTF-32 BYTE-ORDER MARK"},
      {"/\0S\0P\0E\0C\0\n\0"s, "A NUL BYTE (X'00') IN LINE 1"},
      {"/SPEC\nDATA='D.DAT';\n\nX=1;\0\n"s, "A NUL BYTE (X'00') IN LINE 4"},
      {"\xEF\xBB\xBF/SPEC\nDATA='\xE9t\xE9.dat';\n", nullptr},
      {"/SPEC\n! r\xE9sum\xE9\n", nullptr},
  };
  for (const auto& c : cases) {
    SetUp();
    model(c.text);
    SCOPED_TRACE(::testing::PrintToString(c.text));
    std::string window;
    try {
      for (int k = 0; k < 4 && !READIN_SAVED.at_end; ++k) READIN();
      EXPECT_EQ(c.found, nullptr);
    } catch (const rt::Stop& stop) {
      ASSERT_NE(c.found, nullptr) << stop.text;
      EXPECT_EQ(stop.status, 1);
      window = stop.text;
    }
    if (c.found == nullptr) continue;
    const std::string line = " *** ERROR *** THE MODEL FILE IS NOT UTF-8 OR ASCII: "s + c.found;
    EXPECT_EQ(window, line);
    const std::vector<std::string> out = listing();
    ASSERT_GE(out.size(), 3u);
    EXPECT_EQ(out[out.size() - 2], line);
    EXPECT_EQ(out.back(), "               SAVE IT AS UTF-8 OR ASCII TEXT.  PROGRAM STOPPED.");
    // The record that holds the foreign bytes is not echoed.
    EXPECT_EQ(std::count_if(out.begin(), out.end(),
                            [](const std::string& l) { return l.find('\0') != l.npos; }),
              0);
  }
}

TEST_F(ReaderTest, CompressionOfRecords) {
  const struct {
    const char* record;
    const char* stored;
  } cases[] = {
      {" A = 'x y' ! note", "A='x y'"},
      {"b=\"q\";", "B='q';"},
      {"ma = raw;\tv1=*;", "MA=RAW;V1=*;"},
      {"X='a!b' ! c", "X='a!b'"},
  };
  for (const auto& c : cases) {
    SetUp();
    CTLCOM.section_code = SEC_SPECIFICATION;
    model(std::string(c.record) + "\n");
    READIN();
    EXPECT_EQ(buffer(), c.stored) << c.record;
    EXPECT_EQ(CTLCOM.section_code, SEC_SPECIFICATION);
  }
}

TEST_F(ReaderTest, SkippedSectionsStoreNothing) {
  for (int32_t sec : {SEC_TITLE, SEC_MATRIX, SEC_MEANS, SEC_KURTOSIS}) {
    SetUp();
    CTLCOM.section_code = sec;
    model("A=1;\n");
    READIN();
    EXPECT_EQ(CTLCOM.STMLEN, 0) << sec;
    EXPECT_EQ(CTLCOM.LINENO, 1);
  }
}

TEST_F(ReaderTest, LongRecordsAreCutAtColumn80) {
  CTLCOM.section_code = SEC_SPECIFICATION;
  const std::string rec = "A=" + std::string(90, '1') + ";";
  model(rec + "\n");
  READIN();
  EXPECT_EQ(buffer(), rec.substr(0, 80));
  EXPECT_EQ(listing()[0], "     1  " + rec.substr(0, 80));
}

TEST_F(ReaderTest, EchoToListingAndEchoFile) {
  model("/SPEC\n\n! comment\nA=1;\n");
  READIN();
  READIN();
  EXPECT_EQ(CTLCOM.LINENO, 4);
  EXPECT_EQ(buffer(), "A=1;");
  const std::vector<std::string> want = {
      "     1  " + pad80("/SPEC"), "     2  " + pad80(""), "     3  " + pad80("! comment"),
      "     4  " + pad80("A=1;")};
  EXPECT_EQ(listing(), want);
  const std::vector<std::string> echo = {pad80("/SPEC"), pad80(""), pad80("! comment"),
                                         pad80("A=1;")};
  EXPECT_EQ(split_lines(rt::contents(UNIT_ECHO)), echo);
}

TEST_F(ReaderTest, NoEchoWhileEchoSwitchIsOff) {
  READIN_SAVED.ECHOSW = false;
  model("/SPEC\n");
  READIN();
  EXPECT_EQ(rt::contents(UNIT_LISTING), "");
  EXPECT_EQ(rt::contents(UNIT_ECHO), "");
}

TEST_F(ReaderTest, CrLfReadsLikeLf) {
  const std::string lf = "/TITLE\nA title\n/SPEC\nMA=RAW;V\n1=*;\n/MODEL\nX='a b';\n/END\n";
  std::string crlf;
  for (char c : lf) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  model(lf);
  Group a;
  a.read();
  const std::string list_lf = rt::contents(UNIT_LISTING);
  const std::string title_lf = GRPTITLE[0].str();
  SetUp();
  model(crlf);
  Group b;
  b.read();
  EXPECT_EQ(rt::contents(UNIT_LISTING), list_lf);
  EXPECT_EQ(a.statements(8), b.statements(8));
  EXPECT_EQ(a.statements(5), b.statements(5));
  EXPECT_EQ(GRPTITLE[0].str(), title_lf);
  EXPECT_EQ(a.chars, b.chars);
}

TEST_F(ReaderTest, StatementsSplitAcrossRecords) {
  model("/SPEC\nMA=RAW;V\n1=*;\n/END\n");
  Group g;
  g.read();
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"MA=RAW;", "V1=*;"}));
  EXPECT_EQ(g.secpos[8], 0);
  EXPECT_EQ(g.chars, 12);
  EXPECT_EQ(g.nstm, 3);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(listing().back(), "        4 RECORDS OF INPUT MODEL FILE WERE READ");
}

TEST_F(ReaderTest, SectionsFillTheirSlotsAndFlags) {
  model(
      "/TITLE\n\n A title line\n more title\n"
      "/SPECIFICATION\nDA='x.dat'; VA=3;\n"
      "/LABELS\nV1=A;\n"
      "/MODEL\nE1=V1;\n"
      "/CONSTRAINTS\n(V1,F1)=(V2,F1);\n"
      "/STATISTICS\nCO=YES;\n"
      "/FACTOR\nME=ML;\n"
      "/DIF\nAN=V1;\n"
      "/SIMULATION\nTY=GE;\n"
      "/VARIANCES\nF1=1;\n"
      "/LMTEST\nSE=X;\n"
      "/INEQUALITIES\nA;B;C;\n"
      "/MEANS\n1 2 3\n"
      "/END\nNOT READ;\n");
  Group g;
  g.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(GRPTITLE[0].str(), " A title line");
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"DA='x.dat';", "VA=3;"}));
  EXPECT_EQ(g.statements(3), (std::vector<std::string>{"V1=A;"}));
  EXPECT_EQ(g.statements(5), (std::vector<std::string>{"E1=V1;"}));
  EXPECT_EQ(g.statements(6), (std::vector<std::string>{"(V1,F1)=(V2,F1);"}));
  EXPECT_EQ(g.statements(12), (std::vector<std::string>{"CO=YES;"}));
  EXPECT_EQ(g.statements(14), (std::vector<std::string>{"ME=ML;"}));
  EXPECT_EQ(g.statements(13), (std::vector<std::string>{"AN=V1;"}));
  EXPECT_EQ(g.statements(9), (std::vector<std::string>{"TY=GE;"}));
  EXPECT_EQ(g.statements(1), (std::vector<std::string>{"F1=1;"}));
  EXPECT_EQ(g.statements(4), (std::vector<std::string>{"SE=X;"}));
  EXPECT_EQ(g.statements(7), (std::vector<std::string>{"A;", "B;", "C;"}));
  EXPECT_EQ(g.secpos[0], -1);
  EXPECT_EQ(g.secpos[2], -1);
  EXPECT_TRUE(g.labseen);
  EXPECT_EQ(RUNOPT.MODELPRES, 1);
  EXPECT_EQ(RUNOPT.CONPRES, 1);
  EXPECT_EQ(RUNOPT.STATPRES, 1);
  EXPECT_EQ(FACINF.FACPRES, 1);
  EXPECT_EQ(GRPCOM.DIFREQ, 1);
  EXPECT_EQ(SIMOPT.SIMPRES, 1);
  EXPECT_EQ(SIMOPT.VARPRES, 1);
  EXPECT_EQ(SIMOPT.LMTPRES, 1);
  EXPECT_EQ(SIMOPT.NINEQ, 3);
  EXPECT_EQ(DATDES.MSDFLAG, 1);
  EXPECT_EQ(CTLCOM.LINENO, 29);  // nothing after /END is read
  int32_t want = 0;
  for (int k : {1, 2, 3, 5, 7, 8, 9, 10, 11, 13, 15, 18, 20, 27}) want |= 1 << (k - 1);
  EXPECT_EQ(SECWORD[0], want);
  EXPECT_TRUE(GOTSEC(SEC_MODEL, 1));
  EXPECT_FALSE(GOTSEC(SEC_EQUATE, 0));
}

TEST_F(ReaderTest, EmptyModelFile) {
  model("");
  Group g;
  g.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(listing(), (std::vector<std::string>{
                           " *** NOTE *** NO PROGRAM INPUT WAS FOUND, SO THE PROGRAM STOPPED."}));
}

TEST_F(ReaderTest, NoMoreInputAfterEarlierRecords) {
  model("");
  CTLCOM.LINENO = 12;
  Group g;
  g.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listing_has("NO MORE PROGRAM INPUT WAS FOUND, SO THE PROGRAM STOPPED."));
}

// Blank records, comments and a byte-order mark are no program input: the
// records are echoed and the run stops as on an empty file.
TEST_F(ReaderTest, BlankAndCommentRecordsOnly) {
  for (const std::string text : {"\n   \n! only a comment\n", "\xEF\xBB\xBF", "\xEF\xBB\xBF\n\n"}) {
    SetUp();
    model(text);
    Group g;
    g.read();
    EXPECT_EQ(RUNOPT.ERRCODE, 1) << text;
    const auto lines = listing();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), " *** NOTE *** NO PROGRAM INPUT WAS FOUND, SO THE PROGRAM STOPPED.");
  }
}

TEST_F(ReaderTest, UnbalancedQuoteWarnsEveryEleventhRecord) {
  std::string text = "/SPEC\nA='open\n";
  for (int k = 0; k < 21; ++k) text += "more text\n";
  text += "/END\n";  // inside quotes: not a header
  model(text);
  Group g;
  g.read();
  const std::string warn = " *** WARNING *** MORE THAN TEN LINES ARE INSIDE QUOTES.";
  const auto lines = listing();
  std::vector<std::size_t> at;
  for (std::size_t k = 0; k < lines.size(); ++k)
    if (lines[k] == warn) at.push_back(k);
  // Records 2..24 end inside the quote: the warning follows record 12 and 23.
  ASSERT_EQ(at.size(), 2u);
  EXPECT_EQ(lines[at[0] - 1].substr(0, 8), "    12  ");
  EXPECT_EQ(lines[at[0] + 1], "                 A QUOTE MAY BE MISSING.");
  EXPECT_EQ(lines[at[1] - 1].substr(0, 8), "    23  ");
  EXPECT_TRUE(listing_has("= OR ; IS MISSING IN PREVIOUS SECTION"));
  EXPECT_FALSE(READIN_SAVED.in_quotes);  // cleared at the end of the file
}

TEST_F(ReaderTest, MissingSemicolonEndsAtStatementLength) {
  model("/MODEL\nA=B;\nC=D\n/END\n");
  Group g;
  g.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(g.statements(5), (std::vector<std::string>{"A=B;", "C=D"}));
  int n = 0;
  for (const auto& l : listing())
    if (l == " *** ERROR *** = OR ; IS MISSING IN PREVIOUS SECTION") ++n;
  EXPECT_EQ(n, 1);
}

TEST_F(ReaderTest, TwoEqualSignsOutsideConstraints) {
  const struct {
    const char* header;
    int32_t errcode;
  } cases[] = {{"/MODEL", 1}, {"/CONSTRAINTS", 0}};
  for (const auto& c : cases) {
    SetUp();
    model(std::string(c.header) + "\nA=B=C;\n/END\n");
    Group g;
    g.read();
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.header;
  }
}

TEST_F(ReaderTest, UnknownHeaderEndsTheGroup) {
  model("/SPEC\nA=1;\n/XYZ\n/MODEL\nB=2;\n");
  Group g;
  g.read();
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"A=1;"}));
  EXPECT_EQ(g.secpos[5], -1);
  EXPECT_EQ(CTLCOM.LINENO, 3);
  EXPECT_TRUE(listing_has(" *** ERROR *** RECORD    3: /XYZ NAMES NO SECTION."));
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
}

TEST_F(ReaderTest, ShortHeaderKeepsTheSection) {
  model("/SPEC\nA=1;\n/AB\nB=2;\n/END\n");
  Group g;
  g.read();
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"A=1;", "B=2;"}));
}

// Text before the first header belongs to no section: an error naming its
// record (once, however many records stand there), the text is not stored,
// and the sections after it are read.
TEST_F(ReaderTest, StatementBeforeAnyHeaderIsAnError) {
  model("\nA=1;\nC=3;\n/SPEC\nB=2;\n");
  Group g;
  g.read();
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"B=2;"}));
  EXPECT_TRUE(listing_has(" *** ERROR *** RECORD    2: TEXT BEFORE THE FIRST SECTION HEADER."));
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(listing().back(), "        5 RECORDS OF INPUT MODEL FILE WERE READ");
}

TEST_F(ReaderTest, RepeatedSections) {
  model("/TITLE\nFirst\n/SPEC\nA=1;\n/TITLE\nSecond\n/LABELS\nV1=X;\n/LABELS\nV2=Y;\n/END\n");
  Group g;
  g.read();
  EXPECT_EQ(GRPTITLE[0].str(), "First");
  // The second TITLE is skipped with the warning; a LABELS header inside the
  // LABELS section just continues it.
  int n = 0;
  for (const auto& l : listing())
    if (l == " *** WARNING *** THE FOLLOWING SECTION APPEARS MORE THAN ONCE IN THIS GROUP") ++n;
  EXPECT_EQ(n, 1);
  EXPECT_TRUE(listing_has("                 ONLY THE LAST SECTION IS USED: TITLE              "));
  EXPECT_EQ(g.statements(3), (std::vector<std::string>{"V1=X;", "V2=Y;"}));
}

TEST_F(ReaderTest, TitleFollowedByHeaderTakesNoTitle) {
  model("/TITLE\n/SPEC\nA=1;\n");
  Group g;
  g.read();
  EXPECT_TRUE(GRPTITLE[0].is_blank());
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"A=1;"}));
}

TEST_F(ReaderTest, EmptyLabelsSectionCountsAsAbsent) {
  model("/LABELS\n! none\n/END\n");
  Group g;
  g.read();
  EXPECT_FALSE(g.labseen);
}

TEST_F(ReaderTest, InteractionAndDefineAreErrors) {
  model("/SPEC\nA=1;\n/INTERACTION\nX;\n/MODEL\nB=1;\n");
  Group g;
  g.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(g.secpos[5], -1);  // reading stops at once
  EXPECT_TRUE(listing_has(" *** ERROR *** THIS SECTION IS NOT IMPLEMENTED YET."));
  EXPECT_FALSE(listing_has("RECORDS OF INPUT MODEL FILE"));

  SetUp();
  model("/DEFINE\nX;\n/MODEL\nB=1;\n/END\n");
  Group d;
  d.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(d.statements(5), (std::vector<std::string>{"B=1;"}));
  EXPECT_EQ(d.secpos[11], -1);
  EXPECT_TRUE(listing_has("THE DEFINE SECTION CANNOT BE INTERPRETED"));

  SetUp();
  model("/DEFINE\nX;\n/END\n");
  Group ok;
  ok.read(true);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(ok.statements(11), (std::vector<std::string>{"X;"}));
}

TEST_F(ReaderTest, EquateSection) {
  model("/EQUATE\nLI=MM;\n/END\n");
  Group g;
  g.read();
  EXPECT_EQ(EQTCOM.EQTRUN, 1);
  EXPECT_EQ(g.statements(0), (std::vector<std::string>{"LI=MM;"}));
}

int g_hook_records = 0;
void fake_hitech() {
  const int32_t sec = CTLCOM.section_code;
  for (;;) {
    READIN();
    if (CTLCOM.section_code != sec) return;
    if (CTLCOM.STMLEN > 0) ++g_hook_records;
  }
}

TEST_F(ReaderTest, LineParserSectionsGoToTheirParsers) {
  const std::string text = "/TECHNICAL\nIT=50;\nCO=0.01;\n/PRINT\nLE=1;\n/SPEC\nA=1;\n/END\n";
  model(text);
  Group skipped;
  skipped.read();
  EXPECT_EQ(skipped.statements(8), (std::vector<std::string>{"A=1;"}));
  EXPECT_EQ(skipped.chars, 4);

  SetUp();
  g_hook_records = 0;
  LINE_PARSERS.HITECH = fake_hitech;
  model(text);
  Group g;
  g.read();
  EXPECT_EQ(g_hook_records, 2);
  EXPECT_EQ(g.statements(8), (std::vector<std::string>{"A=1;"}));
}

TEST_F(ReaderTest, CharacterAreaOverflowIsRefusedInBounds) {
  model("/SPEC\nABCDEFGHIJ;\nKLMNOPQRST;\n/END\n");
  Group g(100, 32);
  g.charrem = 15;  // fewer characters free than the area holds
  g.read();
  EXPECT_EQ(g.charrem, -1);
  for (std::size_t k = 11; k < g.cw.size(); ++k) EXPECT_EQ(g.cw[k], '\0') << k;

  SetUp();
  model("/SPEC\nABCDEFGHIJ;\nKLMNOPQRST;\n/END\n");
  Group small(100, 12);  // the area itself is the limit
  small.read();
  EXPECT_EQ(small.charrem, -1);
}

TEST_F(ReaderTest, StatementListOverflow) {
  model("/SPEC\nA;B;C;D;E;\n/MODEL\nX;\n/END\n");
  Group g(4);  // count word and three length words
  g.read();
  EXPECT_TRUE(listing_has(" *** ERROR *** NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS."));
  EXPECT_GE(RUNOPT.ERRCODE, 1);
}

TEST_F(ReaderTest, MoreThan999ListWordsBeforeASection) {
  std::string text = "/SPEC\n";
  for (int k = 0; k < 999; ++k) text += "A;\n";
  text += "/MODEL\nB;\n/END\n";
  model(text);
  Group g;
  g.read();
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_TRUE(listing_has(" *** ERROR *** IN GROUP  1 THERE ARE MORE THAN 999 COMMANDS"));
}

TEST_F(ReaderTest, MultilevelGroupCount) {
  const struct {
    const char* text;
    int32_t ngrdef_before, ngrdef_after;
    const char* note;
  } cases[] = {
      {"/MODEL\nA;\n/END\n", 2, 1, "KOV ASSUMES THAT THERE IS ONE GROUP."},
      {"/SPEC\nA;\n/END\n", 1, 2, "KOV ASSUMES THAT THERE ARE TWO GROUPS."},
  };
  for (const auto& c : cases) {
    SetUp();
    MLVOPT.MULTYP = 2;
    DATDES.NGRDEF = c.ngrdef_before;
    model(c.text);
    Group g;
    g.read();
    EXPECT_EQ(DATDES.NGRDEF, c.ngrdef_after);
    EXPECT_TRUE(listing_has(c.note));
  }
  EXPECT_TRUE(listing_has("        3 CUMULATED RECORDS OF INPUT MODEL FILE WERE READ (GROUP   1)"));
}

TEST_F(ReaderTest, CodebookRule) {
  STMBUF.output_flags[7] = 1;
  model("/OUTPUT\nWE=YES;\n/SIMULATION\nTY=GE;\n/END\n");
  Group g;
  g.read();
  EXPECT_EQ(STMBUF.OUTPRES, 1);
  EXPECT_EQ(STMBUF.output_flags[13], 1);
  EXPECT_EQ(STMBUF.output_flags[7], 0);
  EXPECT_TRUE(listing_has(" *** NOTE: BECAUSE CODEBOOK IS PRODUCED, WEIGHT MATRIX AND"));
}

TEST_F(ReaderTest, BinaryGarbageGivesErrorsNotACrash) {
  // Bytes 1 to 255: a NUL byte stops the reader at once (below), before any
  // statement is stored.
  std::mt19937 gen(12345);
  std::uniform_int_distribution<int> byte(1, 255);
  for (int trial = 0; trial < 40; ++trial) {
    SetUp();
    std::string text = trial % 2 ? "/SPEC\n" : "/MODEL\n";
    const int n = 200 + trial * 150;
    for (int k = 0; k < n; ++k) {
      char c = static_cast<char>(byte(gen));
      if (trial % 3 == 0 && k % 97 == 0) c = '/';
      if (trial % 5 == 0 && k % 53 == 0) c = '\n';
      text.push_back(c);
    }
    model(text);
    Group g(64, 300);
    g.read();
    // Every stored statement can be scanned without leaving it.
    CTLCOM.NVAR = 1;
    const std::vector<char> lab = {'V', '1', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                   ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (int slot : {5, 8}) {
      for (const std::string& s : g.statements(slot)) {
        const int32_t last = static_cast<int32_t>(s.size());
        for (int32_t p = 1; p <= last; ++p) {
          int32_t pos = p, ival = 1, end = 0, type = 0, n1 = 0, n2 = 0;
          double fval = 0;
          GETVAL(pos, last, ival, fval, s, end, ',', ',', ';', 0);
          pos = p;
          GETTOO(lab, 1, s, last, 3, pos, type, n1, n2, end);
        }
      }
    }
    EXPECT_LE(g.chars, 300);
  }
}

TEST_F(ReaderTest, SkipStopsAtTheEndOfTheFile) {
  model("A;\n");
  CTLCOM.section_code = SEC_END;
  SKIP();  // returns although the code cannot change any more
  EXPECT_TRUE(READIN_SAVED.at_end);
}

// Echo-file names, opened beside a listing file in the test's folder.
class EchoFileTest : public ReaderTest {
 protected:
  void TearDown() override {
    rt::close(UNIT_ECHO);
    rt::close(UNIT_LISTING);
    ReaderTest::TearDown();
  }
};

TEST_F(EchoFileTest, NamesFromTheListingName) {
  namespace fs = std::filesystem;
  fs::create_directories("khf.dir");
  const struct {
    const char* listing;
    const char* echo;
  } cases[] = {
      {"khfrun.out", "khfrun.KHF"},    {"KHFRESULTS", "KHFRESULTS.KHF"},
      {"khfrun.listing", "khfrun.listing.KHF"}, {"khfrun.a", "khfrun.KHF"},
      {"khf.dir/run", "khf.dir/run.KHF"},
  };
  for (const auto& c : cases) {
    SetUp();
    ASSERT_EQ(rt::open(UNIT_LISTING, c.listing, rt::Status::Replace), 0) << c.listing;
    KHFFIL(0);
    EXPECT_EQ(ECHOIO.echo_unit, UNIT_ECHO);
    EXPECT_EQ(rt::name_of(UNIT_ECHO), c.echo);
    // Nothing stands under the name while the run writes the echo file.
    EXPECT_FALSE(fs::exists(c.echo)) << c.echo;
    KHFFIL(1);
    EXPECT_LT(ECHOIO.echo_unit, 0);
    EXPECT_FALSE(fs::exists(c.echo)) << c.echo;
    KHFFIL(1);  // nothing more to do
    KHFFIL(2);
    EXPECT_FALSE(fs::exists(c.echo)) << c.echo;
    rt::close(UNIT_LISTING, false);
  }
  fs::remove_all("khf.dir");
}

// The echo file takes its name only at the end of a run that keeps it
// (PRINT EI), complete; a run that does not keep it, or that is stopped
// from outside before its end, leaves nothing under the name.
TEST_F(EchoFileTest, TakesItsNameOnlyWhenKeptAtTheEnd) {
  namespace fs = std::filesystem;
  for (const int32_t keep : {-1, 0}) {
    SetUp();
    ASSERT_EQ(rt::open(UNIT_LISTING, "khfend.out", rt::Status::Replace), 0);
    RUNOPT.KEEPKHF = keep;
    KHFFIL(0);
    ASSERT_GT(ECHOIO.echo_unit, 0);
    rt::write(ECHOIO.echo_unit, "(A)", {std::string_view(">KHF START")});
    rt::write(ECHOIO.echo_unit, "(A)", {std::string_view("/END")});
    ASSERT_TRUE(rt::flush(ECHOIO.echo_unit));
    EXPECT_FALSE(fs::exists("khfend.KHF"));
    KHFFIL(2);
    EXPECT_LT(ECHOIO.echo_unit, 0);
    EXPECT_FALSE(rt::is_open(UNIT_ECHO));
    EXPECT_EQ(fs::exists("khfend.KHF"), keep != 0);
    if (keep != 0) {
      std::ifstream in("khfend.KHF", std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                ">KHF START\n/END\n");
    }
    KHFFIL(2);  // nothing more to do
    rt::close(UNIT_LISTING, false);
    fs::remove("khfend.KHF");
  }
}

// An existing file of the echo file's name is replaced only when it is an
// echo file of an earlier run, or an empty file of that very name (which a
// run of an older version that was stopped from outside left): any other
// file may be a file the model names later, and is left alone with a note.
// So is a file whose name differs from the echo file's in letter case
// only: a reader of that name would find the echo file in its place. The
// echo file is kept here (PRINT EI); the file is replaced at the end.
TEST_F(EchoFileTest, OnlyAnEarlierEchoFileIsReplaced) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    const char* contents;
    bool replaced;
  } cases[] = {{"khfold.KHF", ">KHF START\nC80\n", true}, {"khfold.KHF", "", true},
               {"khfold.KHF", "01101\n10010\n", false},   {"khfold.KHF", "KHF START\n", false},
               {"KHFOLD.khf", "01101\n10010\n", false},   {"khfold.khf", "", false}};
  for (const auto& c : cases) {
    SetUp();
    std::ofstream(c.name, std::ios::binary) << c.contents;
    ASSERT_EQ(rt::open(UNIT_LISTING, "khfold.out", rt::Status::Replace), 0);
    RUNOPT.KEEPKHF = -1;
    KHFFIL(0);
    const bool open = ECHOIO.echo_unit > 0;
    if (open) rt::write(ECHOIO.echo_unit, "(A)", {std::string_view(">KHF START")});
    // Until the end the file stands as it was.
    {
      std::ifstream kept(c.name, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
                c.contents);
    }
    KHFFIL(2);
    rt::close(UNIT_LISTING);
    std::ifstream in("khfold.out");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.find("A FILE OF THAT NAME EXISTS AND IS NO ECHO FILE.") != std::string::npos,
              !c.replaced)
        << c.name << " " << c.contents;
    EXPECT_EQ(fs::exists("khfold.KHF"), c.replaced || std::string(c.name) == "khfold.KHF")
        << c.name;
    std::ifstream kept(c.replaced ? "khfold.KHF" : c.name, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              c.replaced ? std::string(">KHF START\n") : std::string(c.contents))
        << c.name << " " << c.contents;
    fs::remove(c.name);
    fs::remove("khfold.KHF");
    fs::remove("khfold.out");
  }
}

// A run that does not keep its echo file leaves what stands under its name
// as it was, an echo file of an earlier run too.
TEST_F(EchoFileTest, NotKeptLeavesTheNameAsItWas) {
  namespace fs = std::filesystem;
  for (const char* contents : {">KHF START\nC80\n", ""}) {
    SetUp();
    std::ofstream("khfleft.KHF", std::ios::binary) << contents;
    ASSERT_EQ(rt::open(UNIT_LISTING, "khfleft.out", rt::Status::Replace), 0);
    KHFFIL(0);
    ASSERT_GT(ECHOIO.echo_unit, 0);
    rt::write(ECHOIO.echo_unit, "(A)", {std::string_view(">KHF START")});
    KHFFIL(1);
    KHFFIL(2);
    std::ifstream kept("khfleft.KHF", std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()),
              contents);
    rt::close(UNIT_LISTING, false);
    fs::remove("khfleft.KHF");
  }
}

TEST_F(EchoFileTest, FailedOpenSendsNoEchoLines) {
  namespace fs = std::filesystem;
  fs::create_directories("khffail.KHF");  // a folder where the echo file would go
  ASSERT_EQ(rt::open(UNIT_LISTING, "khffail.out", rt::Status::Replace), 0);
  KHFFIL(0);
  EXPECT_LT(ECHOIO.echo_unit, 0);
  EXPECT_FALSE(rt::is_open(UNIT_ECHO));
  model("/SPEC\nA=1;\n/END\n");
  Group g;
  g.read();
  KHFFIL(1);
  rt::close(UNIT_LISTING);
  std::ifstream in("khffail.out");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const auto lines = split_lines(text);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], " *** ERROR OPENING FILE:");
  EXPECT_EQ(lines[1], std::string(70, ' ') + "khffail.KHF");
  EXPECT_FALSE(rt::is_open(UNIT_ECHO));
  EXPECT_FALSE(fs::exists("fort.21"));
  fs::remove("khffail.out");
  fs::remove_all("khffail.KHF");
}

}  // namespace
}  // namespace pellam
