// stogen_test.cpp: the statement store: STOGEN through the reader, VERGRP,
// GOTSEC, TENBIN, PNT and the section fetch.
#include "input/stogen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_readin_saved();
    reset_statement_store();
    rt::open_memory(UNIT_LISTING);
    READIN_SAVED.GRPNO = 1;
    DATDES.NGRDEF = 1;
  }
  void TearDown() override { rt::close(UNIT_MODEL); }
  // Stores the SPECIFICATION section of TEXT; returns its statements.
  static std::vector<std::string> store_spec(const std::string& text) {
    rt::set_contents(UNIT_MODEL, "/SPEC\n" + text + "\n/END\n");
    READIN();
    std::vector<int32_t> lens(50);
    std::vector<char> cw(1000);
    int32_t chars = 0, nstm = 0, count = 0, charrem = 1000;
    STOGEN(chars, nstm, count, lens, cw, 50, charrem);
    std::vector<std::string> out;
    std::size_t at = 0;
    for (int32_t k = 0; k < count; ++k) {
      out.emplace_back(cw.data() + at, static_cast<std::size_t>(lens[k]));
      at += static_cast<std::size_t>(lens[k]);
    }
    return out;
  }
};

TEST_F(StoreTest, SpecificationStatementsSetTheDataDescription) {
  const struct {
    const char* text;
    int32_t dmethod, dmethr, anacode, multyp;
  } cases[] = {
      {"ME=ML,R;", 1, 1, 0, 0},
      {"ME=AGLS;", 3, 0, 0, 0},
      {"MI=A;", 3, 0, 0, 0},
      {"CAT=V1;", 3, 0, 0, 0},
      {"ME=ML;CAT=V1;", 1, 0, 0, 0},  // CAT after ME leaves DMETHOD
      {"AN=MOMENTS;", 0, 0, 1, 0},
      {"AN=CO;", 0, 0, 0, 0},
      {"MU=ML;", 0, 0, 0, 2},
      {"MU=MULTI;", 0, 0, 0, 3},
      {"MU=XX;", 0, 0, 0, 0},
      {"MU=M;", 0, 0, 0, 0},
      {"GR=V1;", 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SetUp();
    store_spec(c.text);
    EXPECT_EQ(DATDES.DMETHOD, c.dmethod) << c.text;
    EXPECT_EQ(DATDES.DMETHR, c.dmethr) << c.text;
    EXPECT_EQ(DATDES.ANACODE, c.anacode) << c.text;
    EXPECT_EQ(MLVOPT.MULTYP, c.multyp) << c.text;
  }
}

TEST_F(StoreTest, StatementLengthsCountAllCharacters) {
  EXPECT_EQ(store_spec("A=1;B=2;\nCC\n=3;"),
            (std::vector<std::string>{"A=1;", "B=2;", "CC=3;"}));
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
}

TEST_F(StoreTest, TenbinAndGotsec) {
  const std::vector<int32_t> words = {1, (1 << 29) | 5};
  std::vector<int32_t> bits(60, -1);
  TENBIN(words, bits, 60, 2);
  EXPECT_EQ(bits[0], 1);
  EXPECT_EQ(bits[1], 0);
  EXPECT_EQ(bits[2], 1);
  EXPECT_EQ(bits[29], 1);
  EXPECT_EQ(bits[30], 1);  // the next, more significant word
  EXPECT_EQ(bits[31], 0);

  SECWORD[0] = 1 << (SEC_MODEL - 1);
  SECWORD[1] = 1 << (SEC_SIMULATION - 1);
  DATDES.NGRDEF = 2;
  EXPECT_TRUE(GOTSEC(SEC_MODEL, 1));
  EXPECT_FALSE(GOTSEC(SEC_SIMULATION, 1));
  EXPECT_TRUE(GOTSEC(SEC_SIMULATION, 2));
  EXPECT_TRUE(GOTSEC(SEC_SIMULATION, 0));
  DATDES.NGRDEF = 1;
  EXPECT_FALSE(GOTSEC(SEC_SIMULATION, 0));
  EXPECT_FALSE(GOTSEC(31, 1));
  EXPECT_FALSE(GOTSEC(SEC_MODEL, 101));
}

TEST_F(StoreTest, FetchSectionStaysInsideTheStore) {
  const std::vector<int32_t> list = {2, 4, 2, 1, 9};
  const std::string cw = "xxA=1;B;";
  const std::span<const char> text(cw.data(), cw.size());
  StoredSection s = fetch_section(2000, list, text);
  EXPECT_EQ(s.count, 2);
  EXPECT_EQ(std::string(s.text.data(), 4), "A=1;");
  EXPECT_EQ(fetch_section(-1, list, text).count, 0);
  EXPECT_EQ(fetch_section(2003, list, text).count, 0);  // length 9 runs past the text
  EXPECT_EQ(fetch_section(2009, list, text).count, 0);  // count word outside the list
  EXPECT_EQ(fetch_section(99000, list, text).count, 0);
}

// The walk a parser makes over a section: empty statements passed over but
// numbered, and a negative length or a statement past the text ending it.
TEST_F(StoreTest, SectionStatementsStayInsideTheText) {
  const std::string cw = "A=1;B;CD;";
  const std::span<const char> text(cw.data(), cw.size());
  struct Case {
    int32_t n;
    std::vector<int32_t> lens;
    int32_t inside;                 // statements_inside
    std::vector<std::string> want;  // "k:statement"
  };
  const Case kCases[] = {
      {3, {4, 2, 3}, 3, {"0:A=1;", "1:B;", "2:CD;"}},
      {2, {4, 2, 3}, 2, {"0:A=1;", "1:B;"}},
      {5, {4, 2, 3}, 3, {"0:A=1;", "1:B;", "2:CD;"}},  // no more lengths than given
      {4, {4, 0, 2, 3}, 4, {"0:A=1;", "2:B;", "3:CD;"}},
      {3, {4, -1, 2}, 1, {"0:A=1;"}},
      {3, {4, 2, 4}, 2, {"0:A=1;", "1:B;"}},  // the last one would reach past the text
      {0, {4}, 0, {}},
      {-2, {4}, 0, {}},
  };
  for (const Case& c : kCases) {
    std::vector<std::string> got;
    for (const auto [k, stmt] : SectionStatements(c.n, c.lens, text))
      got.push_back(std::to_string(k) + ":" + std::string(stmt.data(), stmt.size()));
    EXPECT_EQ(got, c.want) << "n=" << c.n;
    EXPECT_EQ(statements_inside(c.n, c.lens, text), c.inside) << "n=" << c.n;
  }
}

TEST_F(StoreTest, PntPrintsTheStore) {
  std::vector<int32_t> secpos(15, -1);
  secpos[8] = 0;   // SPECIFICATION: 2 statements
  secpos[5] = 7003;  // MODEL: 1 statement, from character 8
  const std::vector<int32_t> list = {2, 4, 3, 1, 5};
  const std::string cw = "A=1;B=2X=12;";
  PNT(secpos, list, std::span<const char>(cw.data(), cw.size()));
  EXPECT_EQ(rt::contents(UNIT_LISTING),
            " WTE \n"
            " NO OF LINES=   1\n"
            "       5  X=12;\n"
            " SPE \n"
            " NO OF LINES=   2\n"
            "       4  A=1;\n"
            "       3  B=2\n"
            "\n"
            " TOTAL SPACES=    12 BYTES\n"
            "\n");
}

TEST_F(StoreTest, GroupSectionThroughTheIndex) {
  // A statement index as the first pass leaves it for one group, read by LIST80.
  const int32_t LEN = 1000000;
  std::vector<int32_t> istm(static_cast<std::size_t>(index_length(LEN)), 0);
  std::vector<char> cw(200000);
  EXPECT_EQ(index_start(LEN), 900001);
  EXPECT_EQ(index_maxstm(LEN), 99882);
  rt::set_contents(UNIT_MODEL, "/SPEC\nA=1;\n/MODEL\nB=2;C=3;\n/END\n");
  const int32_t B = INDEX_FIRST_BLOCK, L = B + 16;
  std::span<int32_t> idx(istm);
  bool labseen = false;
  int32_t charrem = 200000;
  LIST80(idx[0], idx[B - 1], idx.subspan(B, 15), idx.subspan(L - 1), cw, false,
         index_maxstm(LEN), labseen, charrem);
  istm[B - 1] += 16;
  EXPECT_EQ(group_block(istm, 1), B);
  EXPECT_EQ(group_first_char(istm, 1), 1);
  const StoredSection spe = group_section(istm, cw, 1, 8);
  ASSERT_EQ(spe.count, 1);
  EXPECT_EQ(std::string(spe.text.data(), 4), "A=1;");
  const StoredSection mod = group_section(istm, cw, 1, 5);
  ASSERT_EQ(mod.count, 2);
  EXPECT_EQ(std::string(mod.text.data(), 8), "B=2;C=3;");
  EXPECT_EQ(group_section(istm, cw, 1, 9).count, 0);
  EXPECT_EQ(group_section(istm, cw, 1, 15).count, 0);
  EXPECT_EQ(group_section(istm, cw, 2, 8).count, 0);  // no second group
  EXPECT_EQ(group_first_char(istm, 2), 13);
}

// Stores the CONSTRAINTS section of TEXT with STOCON into a character area
// of CW_SIZE and a list of LIST_SIZE words, both followed by guard words
// that must stay untouched; returns the statements.
struct StoconResult {
  std::vector<std::string> statements;
  int32_t charrem = 0, chars = 0, nstm = 0;
};
StoconResult store_con(const std::string& text, std::size_t cw_size = 1000,
                       std::size_t list_size = 50) {
  rt::set_contents(UNIT_MODEL, "/CONSTRAINTS\n" + text + "\n/END\n");
  READIN();
  std::vector<int32_t> lens(list_size + 4, -7);
  std::vector<char> cw(cw_size + 4, '#');
  StoconResult r;
  int32_t count = 0;
  r.charrem = static_cast<int32_t>(cw_size);
  STOCON(r.chars, r.nstm, count, std::span<int32_t>(lens).first(list_size),
         std::span<char>(cw).first(cw_size), static_cast<int32_t>(list_size), r.charrem);
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(lens[list_size + k], -7) << text;
    EXPECT_EQ(cw[cw_size + k], '#') << text;
  }
  std::size_t at = 0;
  for (int32_t k = 0; k < count && r.charrem >= 0 && k < static_cast<int32_t>(list_size); ++k) {
    r.statements.emplace_back(cw.data() + at, static_cast<std::size_t>(lens[k]));
    at += static_cast<std::size_t>(lens[k]);
  }
  return r;
}

TEST_F(StoreTest, StoconWritesOutEqualityChains) {
  const struct {
    const char* text;
    std::vector<std::string> want;
    int32_t errcode;
  } cases[] = {
      {"(V1,F1)=(V2,F1)=(V3,F1);", {"(V1,F1)-(V2,F1)=0;", "(V1,F1)-(V3,F1)=0;"}, 0},
      {"(v1, f1) = (v2, f1);", {"(V1,F1)-(V2,F1)=0;"}, 0},
      {"A=B=C;", {"A=B=C;"}, 0},  // no "=" check
      {"(ABCDEFGHIJKLMNOPQRSTUVWXYZ)=(B);", {"(ABCDEFGHIJKLMNOPQRSTUV-(B)=0;"}, 0},
      {"(A)=(B)\n=(C)=(D);", {"(A)-(B)=0;", "(A)-(C)=0;", "(A)-(D)=0;"}, 0},
      {"(A)=(B);X=1;(C)=(D);", {"(A)-(B)=0;", "X=1;", "(C)-(D)=0;"}, 0},
      {"(A)=(B)==(C);", {"(A)-(B)=0;", "(A)-(C)=0;"}, 0},  // empty element passed over
      {"(A)=((B)=(C));", {"(A)-((B)=(C))=0;"}, 0},           // "=" inside parentheses
      {"X=\n(A)=(B);", {"X=(A)=(B);"}, 0},  // continues a statement, not a chain
      {"(A)=(B)\nX=1;", {"(A)-(B)=0;", "X=1;"}, 0},  // another record closes the chain
      {"(A)=(B)", {"(A)-(B)=0;"}, 1},               // chain open at the section end
      {"X=1;Y=2", {"X=1;", "Y=2"}, 1},
      {"(A)+(B)=0;", {"(A)+(B)=0;"}, 0},  // first ")" not followed by "=("
  };
  for (const auto& c : cases) {
    SetUp();
    const StoconResult r = store_con(c.text);
    EXPECT_EQ(r.statements, c.want) << c.text;
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.text;
    int32_t chars = 0;
    for (const auto& st : r.statements) chars += static_cast<int32_t>(st.size());
    EXPECT_EQ(r.chars, chars) << c.text;
    EXPECT_EQ(r.nstm, static_cast<int32_t>(c.want.size()) + 1) << c.text;
  }
}

TEST_F(StoreTest, StoconStaysInsideItsTables) {
  // Character area: the second chain statement does not fit.
  StoconResult r = store_con("(A)=(B)=(C);", 15);
  EXPECT_EQ(r.charrem, -1);
  EXPECT_EQ(r.chars, 0);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);

  SetUp();
  r = store_con(std::string(78, 'X') + "\n" + std::string(78, 'Y') + ";", 100);
  EXPECT_EQ(r.charrem, -1);

  // Statement list: two statements, room for one.
  SetUp();
  r = store_con("(A)=(B)=(C);", 1000, 1);
  EXPECT_EQ(RUNOPT.ERRCODE, 1);
  EXPECT_EQ(r.nstm, 0);
  EXPECT_NE(rt::contents(UNIT_LISTING).find("NOT ENOUGH MEMORY TO STORE KOV INSTRUCTIONS."),
            std::string::npos);
}

}  // namespace
}  // namespace pellam
