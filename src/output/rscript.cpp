// rscript.cpp: folder and string-literal texts for the R scripts.
#include "output/rscript.h"

#include <cstdio>
#include <filesystem>

#include "core/fildir.h"

namespace pellam {

// Cuts the name as text at its last separator, so the file itself need not exist:
// "data\sub\run1.zuv" leaves "data/sub/", which is then made absolute.
std::string r_absolute_folder(std::string_view name) {
  std::string path(trim_right(name));
  for (char& c : path)
    if (c == '\\') c = '/';
  const std::size_t cut = path.find_last_of('/');
  std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  std::error_code ec;
  // A bare file name has no folder part; "." stands in for the current folder and disappears again
  // in lexically_normal().
  const std::filesystem::path given = folder.empty() ? std::filesystem::path(".")
                                                    : std::filesystem::path(folder);
  std::filesystem::path full = std::filesystem::absolute(given, ec);
  if (ec) full = std::filesystem::path(folder);
  std::string text = full.lexically_normal().generic_string();
  if (text.empty() || text.back() != '/') text += '/';
  return text;
}

std::string r_string_literal(std::string_view text) {
  std::string out = "\"";
  // Read as unsigned so that bytes from 0x80 up, as in UTF-8 text, pass unchanged; negative char
  // values would fall below 0x20 and be escaped.
  for (unsigned char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '"': out += "\\\""; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          // Three octal digits in every case, so that a digit following in the text cannot join
          // the escape: byte 1 becomes \001.
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace pellam
