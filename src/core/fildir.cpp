// fildir.cpp: folders of file names.
#include "core/fildir.h"

#include <algorithm>
#include <cctype>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

namespace {
bool is_separator(char c) { return c == '/' || c == '\\'; }
}  // namespace

std::string_view trim_right(std::string_view text) {
  std::size_t n = text.size();
  while (n > 0 && (text[n - 1] == ' ' || text[n - 1] == '\r' || text[n - 1] == '\n' ||
                   text[n - 1] == '\0'))
    --n;
  return text.substr(0, n);
}

void FILDIR(int32_t unit, std::string& name, int32_t& length) {
  name = rt::name_of(unit);
  const std::string_view used = trim_right(name);
  // k is the 1-based position of the character tested, so the loop ends at 1 without the unsigned
  // counter wrapping below 0. For "fildir_dir/sub/OUT.LST" it stops at k = 15, the last separator.
  for (std::size_t k = used.size(); k >= 1; --k) {
    if (is_separator(used[k - 1])) {
      length = static_cast<int32_t>(k);
      return;
    }
  }
  // The view used points into name, so it must not be read once this overwrites the text.
  name.assign(256, ' ');
  length = 0;
}

bool ISPATH(std::string_view name) {
  for (char c : name)
    if (is_separator(c)) return true;
  return false;
}

bool is_absolute_name(std::string_view name) {
  if (name.empty()) return false;
  if (is_separator(name[0])) return true;
  return name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) &&
         name[1] == ':';
}

std::string with_folder(std::string_view folder, std::string_view name) {
  folder = trim_right(folder);
  name = trim_right(name);
  // The prefix test is exact in letter case. The folder must bring its own trailing separator,
  // since the two parts are joined as they are.
  if (folder.empty() || is_absolute_name(name) || name.starts_with(folder))
    return std::string(name);
  std::string full(folder);
  full += name;
  return full;
}

std::string listing_folder() {
  std::string name;
  int32_t length = 0;
  FILDIR(UNIT_LISTING, name, length);
  // With length 0 this cuts the 256 blanks down to an empty string.
  return name.substr(0, static_cast<std::size_t>(std::max(length, 0)));
}

std::string input_file_name(std::string_view name, std::string_view own_folder) {
  name = trim_right(name);
  if (name.empty() || is_absolute_name(name)) return std::string(name);
  std::string in_model_folder = with_folder(MODELDIR.trimmed(), name);
  // The name goes back as the caller spelled it; a caller that needs the spelling on disk passes
  // it through rt::found_file again.
  if (!rt::found_file(in_model_folder).empty()) return in_model_folder;
  std::string in_own_folder = with_folder(own_folder, name);
  if (!rt::found_file(in_own_folder).empty()) return in_own_folder;
  return in_model_folder;
}

std::string derived_stem(std::string_view name) {
  name = trim_right(name);
  std::size_t start = 0;
  for (std::size_t k = name.size(); k >= 1; --k)
    if (is_separator(name[k - 1])) {
      start = k;
      break;
    }
  // The search covers the folders too: in "my.dir/run" the dot is at 2, before start = 7, so the
  // last component has none and the name stays whole.
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot < start) return std::string(name);
  return std::string(name.substr(0, dot));
}

}  // namespace pellam
