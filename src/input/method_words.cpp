// method_words.cpp: the word values that choose a method.
#include "input/method_words.h"

#include <algorithm>

#include "input/errors.h"

namespace pellam {

// Turns the text after a keyword's "=" into a method number by its first two characters, and tells
// the user when the rest of the text points to another method. read_method_word runs the whole
// path: statement_value cuts the value out, method_code looks up its code, names_method decides
// whether a note is due, and begins_name finds the method the note suggests. The number is the
// word's place in its table counted from 1, so reordering a table changes what a statement
// selects.
const MethodWord ROTATION_WORDS[14] = {
    {"VA", "VARIMAX"},          {"QU", "QUARTIMAX"},
    {"EQ", "EQUAMAX"},          {"OR", "ORTHOBLIQUE"},
    {"DQ", "DIRECT QUARTIMIN"}, {"DO", "DIRECT OBLIMIN"},
    {"OS", "ORTHOSIM"},         {"BC", "BCONCAVE"},
    {"GE", "GEOMIN"},           {"BO", "OBLIQUE BIFACTOR"},
    {"BF", "ORTHOGONAL BIFACTOR"}, {"LO", "LOWER TRIANGULAR"},
    {"OB", "OBLISIM"},          {"PP", "PRIMARY PRODUCT FUNCTION-PLANE"},
};
const MethodWord EXTRACTION_WORDS[5] = {
    {"LJ", "LITTLE JIFFY"},       {"PC", "PRINCIPAL COMPONENTS"},
    {"ML", "MAXIMUM LIKELIHOOD"}, {"LS", "LEAST SQUARES"},
    {"EF", "MINIMUM-TRACE SMOOTHED"},
};
const MethodWord MATRIX_WORDS[3] = {
    {"CO", "CORRELATION"}, {"FI", "FIML"}, {"PA", "PAIRWISE"},
};

namespace {

// NAME without its blanks and hyphens (DIRECT QUARTIMIN: DIRECTQUARTIMIN).
std::string packed(std::string_view name) {
  std::string s;
  for (const char c : name)
    if (c != ' ' && c != '-') s.push_back(c);
  return s;
}

// Whether VALUE begins NAME (blanks and hyphens left out) or one of its
// words.
bool begins_name(std::string_view name, std::string_view value) {
  if (packed(name).starts_with(value)) return true;
  // Each tail that follows a blank is tried, up to the end of the name: DIRECT OBLIMIN gives
  // OBLIMIN on the second try. A hyphen starts no word. VALUE itself is not packed, so one holding
  // a blank or hyphen matches nothing.
  for (std::size_t at = name.find(' '); at != std::string_view::npos; at = name.find(' ', at + 1))
    if (packed(name.substr(at + 1)).starts_with(value)) return true;
  return false;
}

}  // namespace

// The result is a view into STMT, good only as long as those characters live.
std::string_view statement_value(std::span<const char> STMT, std::size_t EQ) {
  // Without this test the length below would wrap round for an EQ past the end. An "=" that is the
  // last character gives an empty value too.
  if (EQ >= STMT.size()) return {};
  const std::string_view rest(STMT.data() + EQ + 1, STMT.size() - EQ - 1);
  return rest.substr(0, rest.find_first_of(";,"));
}

int32_t method_code(std::span<const MethodWord> WORDS, std::string_view VALUE) {
  // One letter is no code, even where it would begin a single name: V is refused, not read as VA.
  if (VALUE.size() < 2) return 0;
  for (std::size_t i = 0; i < WORDS.size(); ++i)
    if (VALUE.substr(0, 2) == WORDS[i].code) return static_cast<int32_t>(i + 1);
  return 0;
}

bool names_method(const MethodWord& WORD, std::string_view VALUE) {
  if (VALUE == WORD.code) return true;
  const std::string name = packed(WORD.name);
  // VARI passes for VA, since VARIMAX begins with both. DIRECT QUARTIMIN does not begin with DQ,
  // so only the code itself names that method.
  return name.starts_with(WORD.code) && VALUE.size() <= name.size() && name.starts_with(VALUE);
}

int32_t read_method_word(std::string_view SECTION, std::span<const char> STMT, std::size_t EQ,
                         std::string_view KEYWORD, std::string_view KIND,
                         std::span<const MethodWord> WORDS) {
  const std::string value(statement_value(STMT, EQ));
  const int32_t n = method_code(WORDS, value);
  if (n == 0) {
    std::string why = (value.empty() ? std::string("NO VALUE") : value) + " IS NO " +
                      std::string(KIND) + " OF THIS SECTION. " + std::string(KEYWORD) + "= TAKES";
    for (std::size_t i = 0; i < WORDS.size(); ++i) {
      why += i == 0 ? " " : i + 1 == WORDS.size() ? " OR " : ", ";
      why += std::string(WORDS[i].code) + " (" + std::string(WORDS[i].name) + ")";
    }
    STMERR(SECTION, STMT, wrap_why(why + "."));
    return 0;
  }
  const MethodWord& word = WORDS[std::size_t(n - 1)];
  if (names_method(word, value)) return n;
  std::string why = value + " IS NO " + std::string(KIND) + " NAME: ITS FIRST TWO LETTERS, " +
                    std::string(word.code) + ", ASK FOR THE " + std::string(word.name) + " " +
                    std::string(KIND) + ", WHICH RUNS.";
  // A value that begins another method's name, or a word of it, is most
  // likely meant for that one (OBLIMIN of DIRECT OBLIMIN).
  for (const MethodWord& other : WORDS)
    if (&other != &word && begins_name(other.name, value)) {
      // RO=OBLIMIN; reads OB, number 13, but OBLISIM does not begin with OBLIMIN; the search then
      // finds DIRECT OBLIMIN and suggests DO.
      why += " (FOR " + std::string(other.name) + ": " + std::string(KEYWORD) + "=" +
             std::string(other.code) + ";)";
      // One suggestion is enough: the first match in table order wins.
      break;
    }
  STMNOTE(SECTION, STMT, wrap_why(why));
  return n;
}

}  // namespace pellam
