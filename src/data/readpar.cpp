// readpar.cpp: reader and writer of the parameter CSV file.
#include "data/readpar.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "core/fildir.h"
#include "core/run_state.h"
#include "core/units.h"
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

// The first three comma-separated fields of an item line: name, beta and
// alpha (empty when the line has fewer).
struct Fields {
  std::string_view f[3];
  explicit Fields(std::string_view text) {
    std::size_t start = 0;
    for (int k = 0; k < 3 && start <= text.size(); ++k) {
      const std::size_t comma = text.find(',', start);
      const std::size_t end = comma == std::string_view::npos ? text.size() : comma;
      f[k] = text.substr(start, end - start);
      start = comma == std::string_view::npos ? text.size() + 1 : comma + 1;
    }
  }
};

[[noreturn]] void refuse(const std::string& file_name, int32_t line, std::string_view what) {
  const std::string text =
      rt::format("(A,A,A,I5,A,A)",
                 {" PARAMETER FILE ", std::string_view(file_name), " LINE", line, ": ", what});
  rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
  rt::stop(1, " *** ERROR ***" + text);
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

void READPAR(std::vector<double>& parameters, std::vector<std::string>& names,
             const std::string& file_name, int32_t& count) {
  const std::string path = list_parameter_file(file_name);
  const std::string shown(trim_right(file_name));
  if (rt::open(UNIT_PARREAD, path, rt::Status::Old) != 0) {
    const std::string text = " PARAMETER FILE " + shown + " CANNOT BE OPENED";
    rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
    rt::stop(1, " *** ERROR ***" + text);
  }
  // Every line first, so that a refused file changes nothing.
  std::vector<std::string> lines;
  std::string line, header_line;
  bool header = true;
  while (rt::read_line(UNIT_PARREAD, line)) {
    if (header) {
      header = false;
      header_line = line;
      continue;
    }
    if (lines.size() == static_cast<std::size_t>(PARFILE_ITEMS)) break;
    lines.push_back(line);
  }
  const bool too_long = rt::record_too_long(UNIT_PARREAD);
  rt::close(UNIT_PARREAD);
  if (too_long)
    refuse(shown, static_cast<int32_t>(lines.size()) + (header ? 1 : 2), "LINE TOO LONG");
  while (!lines.empty() &&
         trim_right(lines.back()).find_first_not_of(" \t") == std::string_view::npos)
    lines.pop_back();

  // A first line that reads as an item is no header: the file lacks one, and
  // skipping it would drop that item and shift every later one up.
  {
    Fields head(trim_right(header_line));
    double b = 0.0, a = 0.0;
    if (parse_number(head.f[1], b) && parse_number(head.f[2], a))
      refuse(shown, 1, "AN ITEM LINE WHERE THE HEADER LINE BELONGS");
  }

  const int32_t n = static_cast<int32_t>(lines.size());
  std::vector<std::string> read_names(lines.size());
  std::vector<double> beta(lines.size()), alpha(lines.size());
  for (int32_t i = 0; i < n; ++i) {
    const int32_t line_number = i + 2;  // the header is line 1
    const std::string_view text = trim_right(lines[static_cast<std::size_t>(i)]);
    if (text.size() > PARFILE_LINE) refuse(shown, line_number, "LINE LONGER THAN 256 CHARACTERS");
    const Fields line_fields(text);
    const std::string_view* fields = line_fields.f;
    std::string name(trim_right(fields[0].substr(0, PARFILE_NAME)));
    if (!parse_number(fields[1], beta[static_cast<std::size_t>(i)]))
      refuse(shown, line_number, "BETA IS NOT A NUMBER");
    if (!parse_number(fields[2], alpha[static_cast<std::size_t>(i)]))
      refuse(shown, line_number, "ALPHA IS NOT A NUMBER");
    read_names[static_cast<std::size_t>(i)] = std::move(name);
  }

  const std::size_t offset = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (parameters.size() < 3 * (offset + lines.size()))
    parameters.resize(3 * (offset + lines.size()), 0.0);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    parameters[3 * (offset + i)] = beta[i];
    parameters[3 * (offset + i) + 1] = alpha[i];
    rt::write(UNIT_LISTING, "(I4,2X,2F12.4)", {static_cast<int32_t>(i + 1), beta[i], alpha[i]});
  }
  names = std::move(read_names);
  count = n;
}

std::string parameter_line(std::string_view name, double beta, double alpha) {
  return rt::format("(A,2(',',F12.8))", {trim_right(name), beta, alpha});
}

bool write_parameter_file(int32_t unit, const std::string& file_name,
                          std::span<const double> parameters, std::span<const std::string> names,
                          int32_t count, int32_t offset) {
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
  rt::write(unit, "('ITEMNAME,BETA(B),ALPHA')");
  for (std::size_t i = 0; i < n; ++i)
    rt::write(unit, "(A,2(',',F12.8))",
              {trim_right(names[i]), parameters[3 * (first + i)], parameters[3 * (first + i) + 1]});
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
