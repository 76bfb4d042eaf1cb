// subcon.h: the CONSTRAINTS section parser and the constraint store.
//
// SUBCON turns every statement of the section into numbered constraints.
// A constraint is made of elements, each one item parameter of one group;
// the elements of one constraint number are equal, and fixed at or started
// from the constraint's constant. The parameter layout decodes the store and
// applies it to the PATTERN MATRIX.
//
// Constraint store CONSTR (1000 integer words, the front of the work array):
//   word 1   highest constraint number used
//   word 2   number of elements
//   words 3, 4 not used
//   words 2e+3, 2e+4  element e = 1 .. word 2 (498 elements at most)
// An element is two packed words, both positive for a free element (an
// equality or a start value) and both negative for a fixed one:
//   first   CONS*10000 + GROUP*100 + PARAM
//   second  CONS*10000 + TYPE*1000 + ITEM
// CONS the constraint number, GROUP the group, PARAM the index written after
// the parameter letter, TYPE the letter (1 A, 2 B, 3 C, 4 S), ITEM the
// variable number of the item. The fields are decimal digits of the word, so
// GROUP and PARAM stay below 100, TYPE below 10 and ITEM below 1000.
//
// Constraint constants CONSTS (400 floats): the word of constraint number n
// holds the number its statement gives, or 1.0E+30 when it gives none.
//
// Statement syntax (blanks removed): tokens separated by "=", ending ";".
// A token: optional G<group> or GX (all groups), then $<item>, $<n>-<m> or
// $X (every analysed item), then a letter A, B, C or S with its index.
// After the last "=": a "$" makes an equality (free, no constant); otherwise
// a number, fixed ("=1.0;") or a start value ("=0.8*;").
//
// Tokens of one statement pair their items in order (the i-th item of each
// token shares the i-th number), so every token of a statement must name as
// many items.
//
// Errors: the listing names the statement (and the record on which it
// begins) above the message of each fault, which is counted in ERRCODE; a
// statement with a fault stores nothing. Faults: a token without "$" or
// without a parameter letter, a field that does not fit its decimal
// digits, an item that is not analysed, a range out of order, tokens that
// name different numbers of items, a value that is not one number (1.5-2,
// --1, 1.5E: the rule of every statement value, statement_value.h) or not a
// finite number in single precision, a lower asymptote fixed outside 0 to 0.99, a start value
// or an equality on a Rasch slope, and a statement that would pass 498
// elements or 400 constraint numbers. A rating-scale group with a per-item
// A, B or C token stops the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace pellam {

inline constexpr int32_t CONSTR_WORDS = 1000;   // words of the constraint store
inline constexpr int32_t CONSTS_WORDS = 400;    // constraint constants
inline constexpr int32_t CONSTR_ELEMENTS = 498; // elements the store holds
inline constexpr float CONSTR_NO_VALUE = 1.0E+30f;  // constant of an equality

// NSTMT statements whose lengths are LENS, stored back to back in TEXT (each
// ending with its ";"). LAB is not used. CONSTR and CONSTS are the store and
// the constants (nothing is written past their ends, whatever their size).
// Reads NVAR, VARCODE, IVB, NGRP and JPTYPE. Every call starts the store
// afresh.
void SUBCON(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB, std::span<int32_t> CONSTR, std::span<float> CONSTS);

// The statements behind the constraint numbers of the last SUBCON call, for
// the messages of the parameter layout, which checks every constraint
// against the items' families and categories once the data are read.
struct SubconSaved {
  std::vector<std::string> text;   // statement s (0-based) as stored
  std::vector<int32_t> record;     // the record on which it begins; 0 unknown
  std::vector<int32_t> statement;  // constraint number n at [n-1]: its statement
  std::vector<int32_t> starts;     // the statements (0-based) that give a start value
};
inline SubconSaved SUBCON_SAVED;
void reset_subcon_saved();

// The statement (0-based) of constraint number N of the store, -1 when no
// statement of the CONSTRAINTS section made it (such as a DIF test's).
int32_t constraint_statement(int32_t N);

}  // namespace pellam
