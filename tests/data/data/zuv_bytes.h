// zuv_bytes.h: test-only builder of ZUV data file bytes, laid out directly
// from the format's tables (header offsets, 33-byte names, label records,
// marker, 48-byte descriptors, columns). It shares no code with the
// program's writers or its record encoders, so that reader and writer are
// each checked against the format rather than against each other.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

// Columns are written with designated initialisers that name only the fields
// a case sets; the rest keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zuvtest {

using Bytes = std::vector<std::byte>;

inline void put_le(Bytes& b, std::size_t off, uint64_t v, int n) {
  if (b.size() < off + n) b.resize(off + n, std::byte{0});
  for (int k = 0; k < n; ++k) b[off + k] = std::byte((v >> (8 * k)) & 0xFF);
}
inline void append_le(Bytes& b, uint64_t v, int n) { put_le(b, b.size(), v, n); }
inline void append_i16(Bytes& b, int16_t v) { append_le(b, uint16_t(v), 2); }
inline void append_i32(Bytes& b, int32_t v) { append_le(b, uint32_t(v), 4); }
inline void append_f64(Bytes& b, double v) { append_le(b, std::bit_cast<uint64_t>(v), 8); }
inline void append_text(Bytes& b, const std::string& s, std::size_t width, char fill) {
  for (std::size_t k = 0; k < width; ++k)
    b.push_back(std::byte(static_cast<unsigned char>(k < s.size() ? s[k] : fill)));
}

struct Column {
  std::string name;
  std::vector<double> numbers;      // numeric values, 8 bytes each
  std::vector<std::string> texts;   // used instead when not empty
  int32_t width = 8;                // value width written in the descriptor
  int16_t alphanumeric = 0;
  int32_t extra = 0;                // extra bytes after the descriptor
  double code1 = 1.0E30, code2 = 1.0E30, code3 = 1.0E30;
  double kind = 1.0;
};

struct File {
  int32_t kind = 2;
  std::optional<int32_t> nvar;      // default: the number of columns
  std::optional<int32_t> rows;      // default: the length of the first column
  std::optional<int32_t> cases;     // default: rows
  bool version5_tag = false;        // tag one byte early, at 77
  bool version6 = false;            // "KOVW601": 9-byte names, 204-byte label records
  int32_t label_records = 0;        // written and counted at 144
  std::vector<Column> columns;
};

// Header: 78 zero bytes, "KOVZHDWIN" at 78, three blanks, "KOVW701" at 90,
// zero bytes to 116, kind 116, variables 120, rows 124, cases 128, zero bytes
// to 144, label-record count 144, zero bytes to 176.
inline Bytes build(const File& f) {
  Bytes b;
  const int32_t nvar = f.nvar.value_or(int32_t(f.columns.size()));
  const int32_t rows = f.rows.value_or(
      f.columns.empty() ? 0
                        : int32_t(f.columns[0].texts.empty() ? f.columns[0].numbers.size()
                                                             : f.columns[0].texts.size()));
  const int32_t cases = f.cases.value_or(rows);
  b.assign(176, std::byte{0});
  const std::string tag = "KOVZHDWIN";
  const std::size_t at = f.version5_tag ? 77 : 78;
  for (std::size_t k = 0; k < 9; ++k) b[at + k] = std::byte(tag[k]);
  for (std::size_t k = 87; k < 90; ++k) b[k] = std::byte(' ');
  const std::string layout = f.version6 ? "KOVW601" : "KOVW701";
  const std::size_t name_width = f.version6 ? 9 : 33;
  for (std::size_t k = 0; k < 7; ++k) b[90 + k] = std::byte(layout[k]);
  put_le(b, 116, uint32_t(f.kind), 4);
  put_le(b, 120, uint32_t(nvar), 4);
  put_le(b, 124, uint32_t(rows), 4);
  put_le(b, 128, uint32_t(cases), 4);
  put_le(b, 144, uint32_t(f.label_records), 4);
  // Names: characters, a NUL, blanks to the field's width.
  for (const Column& c : f.columns) {
    append_text(b, c.name, c.name.size(), ' ');
    b.push_back(std::byte{0});
    append_text(b, "", name_width - c.name.size() - 1, ' ');
  }
  // Label records: name at 0, entry count at 580, the rest zero.
  for (int32_t r = 0; r < f.label_records; ++r) {
    const std::size_t base = b.size();
    b.resize(base + (f.version6 ? 204 : 588), std::byte{0});
    // a label text holding "$" bytes, so that a byte search must not stop there
    const std::string text = "$ $$ $$& $$&&$$&";
    for (std::size_t k = 0; k < text.size(); ++k) b[base + 33 + k] = std::byte(text[k]);
    if (!f.version6) {
      put_le(b, base + 580, 1, 4);
      b[base + 587] = std::byte('$');
    }  // link word: the marker then follows a "$"
  }
  append_text(b, "$$&&$$&&", 8, ' ');
  for (const Column& c : f.columns) {
    append_i16(b, 4);
    append_i16(b, c.alphanumeric);
    append_i32(b, c.extra);
    append_i32(b, c.width);
    append_i32(b, c.alphanumeric ? 240 : 80);
    append_f64(b, c.code1);
    append_f64(b, c.code2);
    append_f64(b, c.code3);
    append_f64(b, c.kind);
    append_text(b, "", std::size_t(c.extra > 0 ? c.extra : 0), 'x');
    if (!c.texts.empty()) {
      for (const std::string& t : c.texts) append_text(b, t, std::size_t(c.width), ' ');
    } else {
      for (double v : c.numbers) append_f64(b, v);
    }
  }
  return b;
}

inline void write_file(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline Bytes read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> c((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Bytes b(c.size());
  for (std::size_t k = 0; k < c.size(); ++k) b[k] = std::byte(static_cast<unsigned char>(c[k]));
  return b;
}

// Little-endian reads for checking written files.
inline int32_t get_i32(const Bytes& b, std::size_t off) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | std::to_integer<uint32_t>(b[off + k]);
  return int32_t(v);
}
inline double get_f64(const Bytes& b, std::size_t off) {
  uint64_t v = 0;
  for (int k = 7; k >= 0; --k) v = (v << 8) | std::to_integer<uint64_t>(b[off + k]);
  return std::bit_cast<double>(v);
}
inline std::string get_text(const Bytes& b, std::size_t off, std::size_t n) {
  std::string s;
  for (std::size_t k = 0; k < n; ++k) s.push_back(static_cast<char>(b[off + k]));
  return s;
}

}  // namespace zuvtest
