// taskword.h: the 60-character task words of the bound-constrained solver.
//
// A task word is a std::string. The solver writes every word as exactly
// TASKWORD_LEN characters, the text padded with blanks on the right. It reads
// a word by its leading characters, so a caller may set "START" or "STOP"
// without padding; trailing blanks never matter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pellam {

inline constexpr std::size_t TASKWORD_LEN = 60;

// WORD = TEXT padded with blanks (or cut) to TASKWORD_LEN characters.
inline void set_word(std::string& word, std::string_view text) {
  if (text.size() > TASKWORD_LEN) text = text.substr(0, TASKWORD_LEN);
  word.assign(text);
  word.resize(TASKWORD_LEN, ' ');
}

// WORD without its trailing blanks.
inline std::string_view word_text(std::string_view word) {
  std::size_t n = word.find_last_not_of(' ');
  return n == std::string_view::npos ? std::string_view() : word.substr(0, n + 1);
}

// True when WORD, trailing blanks aside, is TEXT.
inline bool word_is(std::string_view word, std::string_view text) {
  return word_text(word) == text;
}

// True when WORD begins with PREFIX.
inline bool word_starts(std::string_view word, std::string_view prefix) {
  return word.substr(0, prefix.size()) == prefix;
}

}  // namespace pellam
