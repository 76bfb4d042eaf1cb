// method_words.h: the word values that choose a method (the FACTOR
// section's ROTATION, METHOD and MATRIX, the MODEL section's ROTATION).
//
// Such a value is read by its first two letters, its code: RO=VARIMAX; is
// RO=VA;. A value that begins with a code but is no name of that method
// (RO=OBLIMIN; reads OB, the oblisim rotation, where direct oblimin is DO)
// would run another method than the one written without a word, so it
// draws a note naming the method that runs; a value whose first two letters
// are no code is refused, with the codes and names the keyword takes.
//
// A value names its method when it is the code, or the start (two letters
// or more) of the method's name written without blanks and hyphens when
// that name begins with the code (VAR, VARIMAX; not DIRECTQUARTIMIN,
// whose code is DQ).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

struct MethodWord {
  std::string_view code;  // the two letters the program reads
  std::string_view name;  // the method's name, as the listing names it
};

// The rotations (codes 1..14 in this order), the extraction methods (1..5)
// and the correlation matrices (1..3) of the FACTOR section.
extern const MethodWord ROTATION_WORDS[14];
extern const MethodWord EXTRACTION_WORDS[5];
extern const MethodWord MATRIX_WORDS[3];

// The value of a statement: its characters after the "=" at 0-based EQ, up
// to the first ";" or "," (or its end).
std::string_view statement_value(std::span<const char> STMT, std::size_t EQ);

// The number (1-based) of the word whose code VALUE begins with; 0 for none.
int32_t method_code(std::span<const MethodWord> WORDS, std::string_view VALUE);

// Whether VALUE names WORD (see above).
bool names_method(const MethodWord& WORD, std::string_view VALUE);

// Reads the value of statement STMT of SECTION for KEYWORD (as the messages
// name it, such as "ROTATION") among WORDS, KIND naming what they are (such
// as "ROTATION", "EXTRACTION"): returns the word's number, after the note
// when the value is no name of it (STMNOTE), or 0 after the refusal listing
// the words taken (STMERR, ERRCODE + 1).
int32_t read_method_word(std::string_view SECTION, std::span<const char> STMT, std::size_t EQ,
                         std::string_view KEYWORD, std::string_view KIND,
                         std::span<const MethodWord> WORDS);

}  // namespace pellam
