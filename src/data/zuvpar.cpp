// zuvpar.cpp: the ZUV item parameter file read back (see zuvpar.h).
//
// Every byte is read at its offset after checking that the file holds it,
// so a damaged file gives a reason and never a read outside the file.
#include "data/zuvpar.h"

#include <array>
#include <cmath>
#include <limits>
#include <span>
#include <string_view>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/chekmiss.h"
#include "data/zuvfile.h"
#include "data/zuvread.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// A value the writer marks as no part of an item's model (1.0E35), and any
// larger one, is no value.
constexpr double kNoValue = 1.0e29;

// The file on UNIT_PARREAD, read at byte offsets within its size.
struct Bytes {
  uint64_t size = 0;
  bool get(uint64_t pos, std::span<std::byte> out) const {
    if (pos > size || out.size() > size - pos) return false;
    return rt::read_bytes(UNIT_PARREAD, pos, out) == out.size();
  }
};

// One column: its name (upper case, blanks around removed), descriptor and
// values as bytes.
struct Column {
  std::string name;
  VariableDescriptor d;
  std::vector<std::byte> values;
};

std::string upper_trimmed(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return {};
  return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// The number of columns from AT on named ONE alone, or PREFIX 1 SUFFIX,
// PREFIX 2 SUFFIX, ... in turn; AT is moved past them.
int32_t numbered(const std::vector<Column>& c, std::size_t& at, std::string_view one,
                 std::string_view prefix, std::string_view suffix) {
  if (at < c.size() && c[at].name == one) {
    ++at;
    return 1;
  }
  int32_t n = 0;
  while (at < c.size() &&
         c[at].name == std::string(prefix) + std::to_string(n + 1) + std::string(suffix)) {
    ++n;
    ++at;
  }
  return n;
}

double number(const Column& c, int32_t i) {
  if (c.d.value_width != 8) return std::numeric_limits<double>::quiet_NaN();
  const double v = zuv_get_f64(c.values, std::size_t(i) * 8);
  const double m = TECOPT.MISSVAL;
  const double x = CHEKMISS(v, zuv_missing_kind(c.d.missing_kind), m, c.d.missing_code1,
                            c.d.missing_code2, c.d.missing_code3);
  if (!std::isfinite(x) || x == 10.0 * m || std::fabs(x) >= kNoValue)
    return std::numeric_limits<double>::quiet_NaN();
  return x;
}

std::string text(const Column& c, int32_t i) {
  const std::size_t w = std::size_t(std::max(c.d.value_width, 0));
  std::string s;
  for (std::size_t k = 0; k < w; ++k) {
    const char ch = static_cast<char>(c.values[std::size_t(i) * w + k]);
    if (ch == '\0') break;
    s.push_back(ch);
  }
  const std::size_t a = s.find_first_not_of(' ');
  return a == std::string::npos ? std::string() : s.substr(a, s.find_last_not_of(' ') - a + 1);
}

// True when FILE begins as a ZUV file does: its format tag at its place.
bool has_format_tag(const Bytes& file) {
  std::array<std::byte, 9> tag{};
  bool zuv = file.get(ZUV_FORMAT_TAG_OFFSET, tag);
  for (std::size_t k = 0; zuv && k < tag.size(); ++k)
    zuv = static_cast<char>(tag[k]) == ZUV_FORMAT_TAG[k];
  return zuv;
}

// The header, the names and the columns of the file open on UNIT_PARREAD.
// A file that ends before a part it must hold says where it is cut short.
ZuvParameters read_columns(const Bytes& file, std::vector<Column>& columns, int32_t& rows,
                           std::string& why) {
  if (!has_format_tag(file)) return ZuvParameters::not_zuv;
  const std::string bytes = std::to_string(file.size) + " BYTES";
  std::array<std::byte, ZUV_HEADER_SIZE> head{};
  if (!file.get(0, head)) {
    why = "IT IS CUT SHORT WITHIN ITS HEADER (" + bytes + " OF " + std::to_string(ZUV_HEADER_SIZE) +
          ")";
    return ZuvParameters::damaged;
  }
  const DataFileHeader h = zuv_decode_header(head);
  const int32_t n = h.variable_count;
  rows = h.row_count;
  if (n < 1 || rows < 0) {
    why =
        "ITS HEADER COUNTS " + std::to_string(n) + " COLUMNS OF " + std::to_string(rows) + " ROWS";
    return ZuvParameters::damaged;
  }
  const std::size_t width = zuv_name_width(h.layout_tag);
  const uint64_t names_end = ZUV_HEADER_SIZE + uint64_t(n) * width;
  if (names_end + uint64_t(n) * uint64_t(rows) > file.size) {
    why = "ITS " + bytes + " CANNOT HOLD THE " + std::to_string(n) + " COLUMNS OF " +
          std::to_string(rows) + " ROWS ITS HEADER COUNTS: IT IS CUT SHORT OR ITS COUNTS ARE WRONG";
    return ZuvParameters::damaged;
  }
  columns.assign(std::size_t(n), Column{});
  std::vector<std::byte> field(width);
  for (int32_t v = 0; v < n; ++v) {
    if (!file.get(ZUV_HEADER_SIZE + uint64_t(v) * width, field)) return ZuvParameters::damaged;
    columns[std::size_t(v)].name = upper_trimmed(zuv_decode_name(field));
  }
  std::array<std::byte, 8> m{};
  bool at_names_end = file.get(names_end, m);
  for (std::size_t k = 0; at_names_end && k < m.size(); ++k)
    at_names_end = static_cast<char>(m[k]) == ZUV_MARKER[k];
  const int64_t marker =
      at_names_end ? int64_t(names_end) : zuv_find_marker(UNIT_PARREAD, ZUV_HEADER_SIZE, file.size);
  if (marker < 0) {
    why = "ITS SECTION MARKER $$&&$$&& IS MISSING";
    return ZuvParameters::damaged;
  }
  uint64_t pos = uint64_t(marker) + ZUV_MARKER.size();
  for (Column& c : columns) {
    std::array<std::byte, ZUV_DESCRIPTOR_SIZE> db{};
    if (!file.get(pos, db)) {
      why = "IT IS CUT SHORT WITHIN THE DESCRIPTOR OF ITS COLUMN " + c.name + " (" + bytes + ")";
      return ZuvParameters::damaged;
    }
    pos += ZUV_DESCRIPTOR_SIZE;
    c.d = zuv_decode_descriptor(db);
    if (c.d.value_width == 0) c.d.value_width = 8;
    if (c.d.value_width < 0 || c.d.value_width > ZUV_MAX_VALUE_WIDTH || c.d.extra_bytes < 0 ||
        uint64_t(c.d.extra_bytes) > file.size - pos) {
      why = "A COLUMN'S DESCRIPTOR CANNOT BE FOLLOWED";
      return ZuvParameters::damaged;
    }
    pos += uint64_t(c.d.extra_bytes);
    c.values.resize(std::size_t(rows) * std::size_t(c.d.value_width));
    if (!file.get(pos, c.values)) {
      why = "IT IS CUT SHORT WITHIN THE VALUES OF ITS COLUMN " + c.name + " (" + bytes + ")";
      return ZuvParameters::damaged;
    }
    pos += c.values.size();
  }
  return ZuvParameters::read;
}

}  // namespace

bool is_zuv_file(const std::string& path) {
  if (rt::open(UNIT_PARREAD, path, rt::Status::Old, rt::Form::Stream) != 0) return false;
  const bool zuv = has_format_tag(Bytes{rt::size_of(UNIT_PARREAD)});
  rt::close(UNIT_PARREAD);
  return zuv;
}

ZuvParameters read_item_parameter_zuv(const std::string& path, ItemParameterFile& file,
                                      std::string& why) {
  if (rt::open(UNIT_PARREAD, path, rt::Status::Old, rt::Form::Stream) != 0)
    return ZuvParameters::not_zuv;
  std::vector<Column> c;
  int32_t rows = 0;
  const ZuvParameters got = read_columns(Bytes{rt::size_of(UNIT_PARREAD)}, c, rows, why);
  rt::close(UNIT_PARREAD);
  if (got != ZuvParameters::read) return got;

  // A column given twice: WHY names it (which one the file means is not
  // known).
  for (std::size_t i = 0; i < c.size(); ++i)
    for (std::size_t j = i + 1; j < c.size(); ++j)
      if (c[i].name == c[j].name) {
        why = c[i].name;
        return ZuvParameters::other_layout;
      }
  // ITEMNAME, the BETA and ALPHA columns, GUESSING, nothing else.
  std::size_t at = 0;
  if (c.empty() || c[0].name != "ITEMNAME" || c[0].d.alphanumeric != 1)
    return ZuvParameters::other_layout;
  at = 1;
  const int32_t values = numbered(c, at, "BETA(B)", "BETA(B", ")");
  const int32_t slopes = numbered(c, at, "ALPHA", "ALPHA", "");
  const bool guessing = at < c.size() && c[at].name == "GUESSING";
  const std::size_t guess_at = at;
  if (guessing) ++at;
  const bool location = at < c.size() && c[at].name == "LOCATION";
  const std::size_t location_at = at;
  if (location) ++at;
  const std::size_t cslope_at = at;
  int32_t cslopes = 0;
  while (at < c.size() && c[at].name == "CSLOPE" + std::to_string(cslopes + 1)) {
    ++cslopes;
    ++at;
  }
  const bool typed = at < c.size() && c[at].name == "ITEMTYPE";
  const std::size_t type_at = at;
  if (typed) ++at;
  if (values < 1 || slopes < 1 || at != c.size()) return ZuvParameters::other_layout;

  ItemParameterFile f;
  for (int32_t i = 0; i < rows; ++i) f.names.push_back(text(c[0], i));
  const auto column = [&](const Column& col) {
    std::vector<double> v(static_cast<std::size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) v[std::size_t(i)] = number(col, i);
    return v;
  };
  for (int32_t k = 0; k < values; ++k) f.beta.push_back(column(c[std::size_t(1 + k)]));
  for (int32_t d = 0; d < slopes; ++d) f.alpha.push_back(column(c[std::size_t(1 + values + d)]));
  if (guessing) f.guessing = column(c[guess_at]);
  if (location) f.location = column(c[location_at]);
  for (int32_t k = 0; k < cslopes; ++k) f.cslope.push_back(column(c[cslope_at + std::size_t(k)]));
  if (typed) f.item_type = column(c[type_at]);
  file = std::move(f);
  return ZuvParameters::read;
}

}  // namespace pellam
