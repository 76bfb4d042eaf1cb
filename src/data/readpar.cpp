// readpar.cpp: reader and writer of the parameter CSV file.
#include "data/readpar.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "core/fildir.h"
#include "core/run_state.h"
#include "core/units.h"
#include "input/readin.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A number as written, over the whole field: optional sign, digits with at
// most one decimal point (at least one digit), optional exponent E or D with
// optional sign and digits. Blanks around it are ignored; anything else
// (blank field, inner blanks, NaN, INF, hexadecimal) is not a number.
bool parse_number(std::string_view field, double& value) {
  std::size_t a = 0, b = field.size();
  while (a < b && (field[a] == ' ' || field[a] == '\t')) ++a;
  while (b > a && (field[b - 1] == ' ' || field[b - 1] == '\t')) --b;
  std::string text(field.substr(a, b - a));
  std::size_t k = 0;
  if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
  int digits = 0, points = 0;
  for (; k < text.size(); ++k) {
    const char c = text[k];
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && points == 0) {
      ++points;
    } else {
      break;
    }
  }
  if (digits == 0) return false;
  if (k < text.size()) {
    if (text[k] != 'E' && text[k] != 'e' && text[k] != 'D' && text[k] != 'd') return false;
    text[k] = 'E';
    ++k;
    if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
    int exponent_digits = 0;
    for (; k < text.size() && text[k] >= '0' && text[k] <= '9'; ++k) ++exponent_digits;
    if (exponent_digits == 0 || k != text.size()) return false;
  }
  errno = 0;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(value);
}

// FIELD without the double quotes around it that R's write.csv and other
// spreadsheet writers put there by default ("APATH"); blanks outside the
// quotes go with them.
std::string_view unquoted(std::string_view field) {
  const std::size_t a = field.find_first_not_of(" \t");
  if (a == std::string_view::npos) return field;
  const std::size_t b = field.find_last_not_of(" \t");
  if (b > a && field[a] == '"' && field[b] == '"') return field.substr(a + 1, b - a - 1);
  return field;
}

// Whether LINE is the first line of the text form of the item parameter
// file (SAVE TYPE=TEXT): three whole numbers, the items, traits and
// categories.
bool text_form_first_line(std::string_view line) {
  int numbers = 0;
  std::size_t k = 0;
  while (k < line.size()) {
    while (k < line.size() && line[k] == ' ') ++k;
    if (k == line.size()) break;
    if (line[k] == '-' || line[k] == '+') ++k;
    const std::size_t digits = k;
    while (k < line.size() && line[k] >= '0' && line[k] <= '9') ++k;
    if (k == digits || (k < line.size() && line[k] != ' ')) return false;
    ++numbers;
  }
  return numbers == 3;
}

// The first four comma-separated fields of an item line: name, beta,
// alpha and guessing (empty when the line has fewer), each without the
// double quotes around it.
struct Fields {
  std::string_view f[4];
  explicit Fields(std::string_view text) {
    std::size_t start = 0;
    for (int k = 0; k < 4 && start <= text.size(); ++k) {
      const std::size_t comma = text.find(',', start);
      const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
      f[k] = unquoted(text.substr(start, end - start));
      start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    }
  }
};

bool blank_field(std::string_view field) {
  return field.find_first_not_of(" \t") == std::string_view::npos;
}

// The first value of LINE beyond its first TAKEN fields (blanks around it
// removed), or empty when the later fields are blank.
std::string_view unread_value(std::string_view line, int taken) {
  std::size_t start = 0;
  for (int k = 0; k < taken; ++k) {
    start = line.find(',', start);
    if (start == std::string_view::npos) return {};
    ++start;
  }
  while (start <= line.size()) {
    const std::size_t comma = line.find(',', start);
    std::string_view field = line.substr(
        start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    const std::size_t a = field.find_first_not_of(" \t");
    if (a != std::string_view::npos) return field.substr(a, field.find_last_not_of(" \t") - a + 1);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return {};
}

[[noreturn]] void refuse(const std::string& file_name, int32_t line, std::string_view what) {
  const std::string text =
      rt::format("(A,A,A,I5,A,A)",
                 {" PARAMETER FILE ", std::string_view(file_name), " LINE", line, ": ", what});
  rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
  rt::stop(1, " *** ERROR ***" + text);
}

[[noreturn]] void refuse_file(const std::string& file_name, std::string_view what) {
  const std::string text = " PARAMETER FILE " + file_name + std::string(what);
  rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
  rt::stop(1, " *** ERROR ***" + text);
}

constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// True when the file PATH ends without a line end (its last line cut short,
// or written without one).
bool ends_within_a_line(const std::string& path) {
  if (rt::open(UNIT_PARREAD, path, rt::Status::Old, rt::Form::Stream) != 0) return false;
  const uint64_t size = rt::size_of(UNIT_PARREAD);
  std::byte last{};
  const bool cut = size > 0 &&
                   rt::read_bytes(UNIT_PARREAD, size - 1, std::span<std::byte>(&last, 1)) == 1 &&
                   static_cast<char>(last) != '\n';
  rt::close(UNIT_PARREAD);
  return cut;
}

// The file FILE_NAME (shown as SHOWN) at PATH read whole: its item lines
// checked as READPAR says, nothing written but a refusal.
ParameterCsv read_csv(const std::string& path, const std::string& shown) {
  if (rt::open(UNIT_PARREAD, path, rt::Status::Old) != 0) refuse_file(shown, " CANNOT BE OPENED");
  // Every line first, so that a refused file changes nothing.
  std::vector<std::string> lines;
  std::string line, header_line, encoding;
  bool header = true;
  int32_t read = 0, beyond = 0;
  while (rt::read_line(UNIT_PARREAD, line)) {
    if (encoding.empty())
      encoding = foreign_encoding(line, read, rt::byte_order_mark(UNIT_PARREAD));
    ++read;
    if (header) {
      header = false;
      header_line = line;
      continue;
    }
    // An item line past the most the reader holds: the file is refused,
    // not cut (blank lines at its end are no items).
    if (lines.size() == static_cast<std::size_t>(PARFILE_ITEMS)) {
      if (trim_right(line).find_first_not_of(" \t") == std::string_view::npos) continue;
      beyond = read;
      break;
    }
    lines.push_back(line);
  }
  const bool too_long = rt::record_too_long(UNIT_PARREAD);
  rt::close(UNIT_PARREAD);
  // A file in another encoding is named so, not by the first line that
  // does not read.
  if (!encoding.empty())
    refuse_file(shown, ": THE FILE IS NOT UTF-8 OR ASCII TEXT: " + encoding +
                           "; SAVE IT AS UTF-8 OR ASCII TEXT");
  if (too_long)
    refuse(shown, static_cast<int32_t>(lines.size()) + (header ? 1 : 2), "LINE TOO LONG");
  if (beyond > 0)
    refuse(shown, beyond,
           rt::format("('AN ITEM LINE BEYOND THE ',I4,' THAT A PARAMETER FILE HOLDS')",
                      {PARFILE_ITEMS}));
  while (!lines.empty() &&
         trim_right(lines.back()).find_first_not_of(" \t") == std::string_view::npos)
    lines.pop_back();

  // A first line that reads as an item is no header: the file lacks one, and
  // skipping it would drop that item and shift every later one up.
  if (text_form_first_line(trim_right(header_line)))
    refuse(shown, 1,
           "THE FILE IS THE TEXT FORM OF AN ITEM PARAMETER FILE (SAVE TYPE=TEXT), NOT A "
           "PARAMETER CSV FILE: READ BACK THE ZUV FORM (SAVE WITHOUT TYPE=TEXT) OR A CSV FILE "
           "OF ITEMNAME, BETA(B) AND ALPHA");
  const Fields head(trim_right(header_line));
  {
    double b = 0.0, a = 0.0;
    if (parse_number(head.f[1], b) && parse_number(head.f[2], a))
      refuse(shown, 1, "AN ITEM LINE WHERE THE HEADER LINE BELONGS");
  }
  ParameterCsv out;
  {
    std::string fourth(head.f[3]);
    const std::size_t a = fourth.find_first_not_of(" \t");
    fourth = a == std::string::npos ? std::string() : fourth.substr(a);
    fourth.resize(std::string(trim_right(fourth)).size());
    for (char& c : fourth)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    out.guessing_column = fourth == "GUESSING";
  }

  const int32_t n = static_cast<int32_t>(lines.size());
  out.names.resize(lines.size());
  out.beta.resize(lines.size());
  out.alpha.resize(lines.size());
  if (out.guessing_column)
    out.guessing.assign(lines.size(), std::numeric_limits<double>::quiet_NaN());
  for (int32_t i = 0; i < n; ++i) {
    const std::size_t k = static_cast<std::size_t>(i);
    const int32_t line_number = i + 2;  // the header is line 1
    // A refused last line that ends without a line end is where the file
    // was cut short.
    const auto refuse_line = [&](std::string what) {
      if (i == n - 1 && ends_within_a_line(path))
        what += " (THE FILE ENDS WITHIN THIS LINE: IT IS CUT SHORT)";
      refuse(shown, line_number, what);
    };
    // A UTF-8 byte-order mark at the start of an item line (files joined
    // after the first one's header, each saved with its mark) is passed
    // over as the one at the start of the file is: it is no part of the
    // item's name.
    std::string_view text = trim_right(lines[k]);
    if (text.starts_with(UTF8_MARK)) text.remove_prefix(UTF8_MARK.size());
    if (text.size() > PARFILE_LINE) refuse(shown, line_number, "LINE LONGER THAN 256 CHARACTERS");
    const Fields fields(text);
    out.names[k] = std::string(trim_right(fields.f[0].substr(0, PARFILE_NAME)));
    if (!parse_number(fields.f[1], out.beta[k])) refuse_line("BETA IS NOT A NUMBER");
    if (!parse_number(fields.f[2], out.alpha[k])) refuse_line("ALPHA IS NOT A NUMBER");
    if (out.guessing_column && !blank_field(fields.f[3]) &&
        !parse_number(fields.f[3], out.guessing[k]))
      refuse_line("GUESSING IS NOT A NUMBER");
    if (out.unread_line == 0) {
      const std::string_view unread = unread_value(text, out.guessing_column ? 4 : 3);
      if (!unread.empty()) {
        out.unread_line = line_number;
        out.unread_value = std::string(unread);
      }
    }
  }
  return out;
}

// Whether TEXT reads back as a value on the same side of 0 and of 1 as V:
// the bounds where the readers' rules change (a slope of 0, a lower
// asymptote below 1).
bool same_side(std::string_view text, double v) {
  double back = 0.0;
  if (!parse_number(text, back)) return false;
  const auto side = [](double x, double bound) { return x < bound ? -1 : x > bound ? 1 : 0; };
  return side(back, 0.0) == side(v, 0.0) && side(back, 1.0) == side(v, 1.0);
}

// Beta, alpha or guessing in F12.8; where F12.8 cannot hold the value, or
// rounds it onto or across 0 or 1, in ES17.8E3, or with as many more
// digits (up to the 17 that give every double back) as keep it on its side.
std::string parameter_field(double v) {
  std::string text = rt::format("(F12.8)", {v});
  if (!std::isfinite(v) || (text.find('*') == std::string::npos && same_side(text, v))) return text;
  for (int32_t digits = 8; digits <= 16; ++digits) {
    text =
        rt::format("(ES" + std::to_string(digits + 9) + "." + std::to_string(digits) + "E3)", {v});
    if (same_side(text, v)) break;
  }
  return text;
}

}  // namespace

std::string list_parameter_file(const std::string& file_name) {
  std::string folder;
  int32_t length = 0;
  FILDIR(UNIT_LISTING, folder, length);
  folder.resize(static_cast<std::size_t>(length));
  rt::write(UNIT_LISTING, "(' OUTFIL=',A)", {std::string_view(folder)});
  std::string listed = file_name;
  if (listed.size() < 256) listed.resize(256, ' ');
  rt::write(UNIT_LISTING, "(' DSN   =',A)", {std::string_view(listed)});
  return input_file_name(file_name, folder);
}

ParameterCsv read_parameter_csv(const std::string& file_name) {
  return read_csv(input_file_name(file_name, listing_folder()), std::string(trim_right(file_name)));
}

void READPAR(std::vector<double>& parameters, std::vector<std::string>& names,
             const std::string& file_name, int32_t& count, bool* guessing_column) {
  const std::string path = list_parameter_file(file_name);
  ParameterCsv file = read_csv(path, std::string(trim_right(file_name)));
  const std::size_t n = file.names.size();
  const std::size_t offset = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (parameters.size() < 3 * (offset + n)) parameters.resize(3 * (offset + n), 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    parameters[3 * (offset + i)] = file.beta[i];
    parameters[3 * (offset + i) + 1] = file.alpha[i];
    if (file.guessing_column) parameters[3 * (offset + i) + 2] = file.guessing[i];
    rt::write(UNIT_LISTING, "(I4,2X,2F12.4)",
              {static_cast<int32_t>(i + 1), file.beta[i], file.alpha[i]});
  }
  if (file.unread_line > 0) {
    std::string note = rt::format(
        "(A,A,' LINE',I5,A)",
        {" *** NOTE *** PARAMETER FILE ", trim_right(file_name), file.unread_line, ": THE VALUE "});
    note += file.unread_value +
            " STANDS IN A COLUMN THE HEADER DOES NOT NAME AND IS NOT READ (A LOWER ASYMPTOTE "
            "NEEDS THE HEADER'S FOURTH FIELD GUESSING)";
    rt::write(UNIT_LISTING, "(A)", {std::string_view(note)});
    rt::console(note);
  }
  names = std::move(file.names);
  count = static_cast<int32_t>(n);
  if (guessing_column != nullptr) *guessing_column = file.guessing_column;
}

std::string parameter_line(std::string_view name, double beta, double alpha, double guessing) {
  std::string line =
      std::string(trim_right(name)) + "," + parameter_field(beta) + "," + parameter_field(alpha);
  if (!std::isnan(guessing)) line += "," + parameter_field(guessing);
  return line;
}

bool write_parameter_file(int32_t unit, const std::string& file_name,
                          std::span<const double> parameters, std::span<const std::string> names,
                          int32_t count, int32_t offset, bool guessing) {
  const std::string shown(trim_right(file_name));
  const std::size_t n = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::size_t first = offset > 0 ? static_cast<std::size_t>(offset) : 0;
  if (names.size() < n || parameters.size() < 3 * (first + n) - (n > 0 ? 1 : 0)) {
    rt::write(UNIT_LISTING, "(' *** ERROR *** PARAMETER FILE ',A,' NOT WRITTEN: TOO FEW ITEMS')",
              {std::string_view(shown)});
    return false;
  }
  // The file takes its name only when complete; a link, a device or a fifo
  // of that name is never written through.
  if (rt::open_replacing(unit, shown) != 0) {
    rt::write(UNIT_LISTING, "(' *** ERROR *** PARAMETER FILE ',A,' COULD NOT BE CREATED')",
              {std::string_view(shown)});
    IRTEND.files_not_written += 1;
    return false;
  }
  if (guessing)
    rt::write(unit, "('ITEMNAME,BETA(B),ALPHA,GUESSING')");
  else
    rt::write(unit, "('ITEMNAME,BETA(B),ALPHA')");
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t c = 3 * (first + i);
    const std::string line =
        parameter_line(names[i], parameters[c], parameters[c + 1],
                       guessing ? parameters[c + 2] : std::numeric_limits<double>::quiet_NaN());
    rt::write(unit, "(A)", {std::string_view(line)});
  }
  bool written = rt::flush(unit);
  if (!written) {
    rt::close(unit, false);
  } else if (!rt::close(unit)) {
    written = false;
  }
  if (!written) {
    IRTEND.files_not_written += 1;
    rt::write(UNIT_LISTING,
              "(' *** ERROR *** PARAMETER FILE ',A,' COULD NOT BE WRITTEN AND WAS REMOVED')",
              {std::string_view(shown)});
    return false;
  }
  return true;
}

}  // namespace pellam
