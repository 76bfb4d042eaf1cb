// stogen.h: the statement store, which keeps the compressed statements of
// the model file from the first pass to the second.
//
// Characters: in the character work area, the groups' statement characters
// one after another from character 1, each group's label table right after
// them. Index: the last LEN/10 words of the work array (numbered from 1):
// words 1..100 the characters used by each group, from word 102 one group
// block per group: word 1 the block size, words 2..16 the position table
// (slots 0..14), from word 17 the statement list: for each stored section,
// in file order, a count word n followed by n length words (characters of
// each statement, its ";" included).
//
// A position-table slot holds -1 for an absent section, else
// CHARS*1000 + NSTM: the section's first character is the group's first
// character + CHARS, its count word is statement-list word NSTM + 1.
//
// Slots: 0 EQUATE, 1 VARIANCES, 2 COVARIANCES, 3 LABELS (after the first
// pass the label table), 4 LMTEST, 5 MODEL, 6 CONSTRAINTS, 7 INEQUALITIES,
// 8 SPECIFICATION, 9 SIMULATION, 10 none, 11 DEFINE, 12 STATISTICS, 13 DIF,
// 14 FACTOR.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pellam {

// Section presence word of each group: bit k-1 set when section code k
// (1..30) occurred in the group (written by LIST80 at the end of the group).
inline std::array<int32_t, 100> SECWORD{};
void reset_statement_store();

// The record of the model file on which each statement stored by STOGEN
// begins, kept by the address of the statement's first character in the
// character work area (which stays in place from the first pass to the
// end of the run), so that a parser of the second pass can name the record
// of a statement it refuses. LIST80 starts it afresh.
struct StatementRecords {
  std::vector<std::pair<const char*, int32_t>> starts;
};
inline StatementRecords STATEMENT_RECORDS;

// The record on which statement STMT (as a parser receives it) begins; 0
// when the statement store did not read it (a statement built by a test).
int32_t statement_record(std::span<const char> STMT);

// The record of the statement a parser of the second pass has in hand (the
// one SectionStatements handed out last, 0 once the walk has ended), for a
// message about a part of it that a parser copied (a CONSTRAINTS token).
inline int32_t STATEMENT_IN_HAND = 0;

// Stores the current section (called right after its header). CHARS, NSTM
// (in/out) grow by the characters stored and by COUNT + 1. COUNT (out): the
// section's statements; LENS (out): their lengths; CWN: the character work
// area from the next free character; NSTMREM: statement-list words still
// free; CHARREM (in/out): characters still free, set to -1 (without a
// message) when the section does not fit, in which case STOGEN returns at
// once. Nothing is written outside LENS and CWN.
//
// A statement ends at its ";" and may run over several records. A section
// whose last statement lacks its ";", or a statement with two "=" outside
// the CONSTRAINTS section, gets " *** ERROR *** = OR ; IS MISSING IN
// PREVIOUS SECTION" (ERRCODE + 1); the unterminated statement is kept as the
// section's last statement, ending at its last stored character. More
// statements than the list holds: " *** ERROR *** NOT ENOUGH MEMORY TO STORE
// KOV INSTRUCTIONS." (ERRCODE + 1), and STOGEN returns at once without
// advancing CHARS and NSTM.
void STOGEN(int32_t& CHARS, int32_t& NSTM, int32_t& COUNT, std::span<int32_t> LENS,
            std::span<char> CWN, int32_t NSTMREM, int32_t& CHARREM);

// Stores the current section like STOGEN (same arguments, statements
// counted at ";", the same character and statement-list checks and
// messages), without the "=" check and without the SPECIFICATION look-up,
// and with equality chains written out: a record whose compressed text has
// the form (a)=(b)=...=(c); (its first ")", before any ";", followed by "=(")
// is stored as the statements (a)-(b)=0; ... (a)-(c)=0;, one for each
// element after the first, the leading (a) cut to its first 23 characters.
// Elements are split at the "=" signs outside parentheses; empty elements
// are passed over. Text after the chain's ";" is stored as the start of a
// fresh record. A chain record without its ";" leaves the chain open: the
// next record, when it starts with "=", adds its elements to the same chain;
// any other record closes it. A chain still open at the end of the section
// counts as a missing ";". A record in the middle of an unfinished statement
// is never taken as a chain.
void STOCON(int32_t& CHARS, int32_t& NSTM, int32_t& COUNT, std::span<int32_t> LENS,
            std::span<char> CWN, int32_t NSTMREM, int32_t& CHARREM);

// Looks at a SPECIFICATION statement while it is stored (columns FIRST..LAST
// of the statement buffer): CODE 2 MI, 22 ME (DMETHOD 1), item scan: an item
// beginning with A sets DMETHOD 3, with R sets DMETHR 1; 3 AN=MO.. sets
// ANACODE 1; 4 CAT sets DMETHOD 3; 5 MU=ML.. sets MULTYP 2, MU=MU.. 3;
// 1 GR nothing.
void VERGRP(int32_t FIRST, int32_t LAST, int32_t CODE);

// True when section code SEC occurred in group GROUP, or, for GROUP below 1,
// in any of the groups 1..NGRDEF.
bool GOTSEC(int32_t SEC, int32_t GROUP);

// Expands a code held 30 bits per word (most significant word first) into N
// binary digits BITS, least significant first, starting with word P.
void TENBIN(std::span<const int32_t> WORDS, std::span<int32_t> BITS, int32_t N, int32_t P);

// Prints the store of one group: for slots 0..13 that hold a section, its
// tag, its count and each statement with its length, then the total.
void PNT(std::span<const int32_t> SECPOS, std::span<const int32_t> STMLIST,
         std::span<const char> CWG);

// A stored section as a parser receives it: the count, the length words and
// the characters from the section's first character. Slot value P of -1
// gives count 0. The count is cut so that every length word and every
// statement character lies inside STMLIST and CWG (a negative length ends
// the section).
struct StoredSection {
  int32_t count = 0;
  std::span<const int32_t> lens;
  std::span<const char> text;
};
StoredSection fetch_section(int32_t P, std::span<const int32_t> STMLIST,
                            std::span<const char> CWG);

// How many of the first N statements with lengths LENS lie back to back
// inside TEXT: a negative length, or a statement that would reach past TEXT,
// ends the count.
int32_t statements_inside(int32_t N, std::span<const int32_t> LENS, std::span<const char> TEXT);

// One statement of a section: k its place (0 for the first), text its
// characters, its ";" included.
struct Statement {
  int32_t k = 0;
  std::span<const char> text;
};

// The statements of a section as a parser walks them, for use in a range
// for: the first N statements with lengths LENS, back to back in TEXT, as far
// as statements_inside allows. An empty statement is passed over (it still
// takes its place k), so every statement handed out has a character.
class SectionStatements {
 public:
  SectionStatements(int32_t N, std::span<const int32_t> LENS, std::span<const char> TEXT)
      : lens_(LENS.first(static_cast<std::size_t>(statements_inside(N, LENS, TEXT)))),
        text_(TEXT) {}

  class iterator {
   public:
    using value_type = Statement;
    using difference_type = std::ptrdiff_t;
    iterator() = default;
    iterator(std::span<const int32_t> lens, std::span<const char> text, std::size_t k)
        : lens_(lens), text_(text), k_(k) {
      skip_empty();
    }
    Statement operator*() const {
      const Statement s{static_cast<int32_t>(k_),
                        text_.subspan(at_, static_cast<std::size_t>(lens_[k_]))};
      STATEMENT_IN_HAND = statement_record(s.text);
      return s;
    }
    iterator& operator++() {
      at_ += static_cast<std::size_t>(lens_[k_]);
      ++k_;
      skip_empty();
      return *this;
    }
    iterator operator++(int) {
      iterator old = *this;
      ++*this;
      return old;
    }
    bool operator==(const iterator& o) const { return k_ == o.k_; }

   private:
    void skip_empty() {
      while (k_ < lens_.size() && lens_[k_] == 0) ++k_;
      if (k_ >= lens_.size()) STATEMENT_IN_HAND = 0;
    }
    std::span<const int32_t> lens_;
    std::span<const char> text_;
    std::size_t k_ = 0;
    std::size_t at_ = 0;  // first character of statement k_ in text_
  };

  iterator begin() const { return {lens_, text_, 0}; }
  iterator end() const { return {lens_, text_, lens_.size()}; }

 private:
  std::span<const int32_t> lens_;
  std::span<const char> text_;
};

// Layout of the statement index. Words are numbered from 1 within the index.
inline constexpr int32_t INDEX_GROUP_WORDS = 100;  // words 1..100: characters of each group
inline constexpr int32_t INDEX_FIRST_BLOCK = 102;  // the block of group 1
inline constexpr int32_t INDEX_POSITION_SLOTS = 15;
// Words of the statement index of a work array of LEN words, and its first
// word in the work array (1-based).
inline int32_t index_length(int32_t LEN) { return LEN / 10; }
inline int32_t index_start(int32_t LEN) { return LEN - LEN / 10 + 1; }
// Statement-list words group 1 may use: LEN/10 - 118.
inline int32_t index_maxstm(int32_t LEN) { return LEN / 10 - (INDEX_FIRST_BLOCK + 16); }

// First character (1-based) of group G in the character work area: 1 plus
// the characters of groups 1..G-1.
int32_t group_first_char(std::span<const int32_t> ISTM, int32_t G);
// First word (1-based) of the block of group G: 102 plus the block sizes of
// groups 1..G-1. 0 when it lies outside ISTM.
int32_t group_block(std::span<const int32_t> ISTM, int32_t G);
// Section slot SLOT (0..14) of group G, fetched from the index ISTM and the
// character work area CW (both whole). An absent section, or a group or slot
// outside the index, gives count 0.
StoredSection group_section(std::span<const int32_t> ISTM, std::span<const char> CW, int32_t G,
                            int32_t SLOT);

}  // namespace pellam
