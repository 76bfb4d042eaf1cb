// zuv_builder.h: test-only builder of ZUV data files as the statistics
// library reads them, laid out byte by byte from the format's tables: the
// 176-byte header (layout tag at 90, kind 116, variables 120, cases 124,
// label records 144), the names (9 bytes in the version-6 layout, 33 in the
// version-7 one), the label records (204 or 588 bytes), the section marker and
// per variable a 48-byte descriptor followed by its column of doubles. It
// shares no code with the library's reader.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace statlibtest {

using Bytes = std::vector<unsigned char>;

inline void putLe(Bytes& b, std::size_t at, uint64_t v, int n) {
  if (b.size() < at + std::size_t(n)) b.resize(at + std::size_t(n), 0);
  for (int k = 0; k < n; ++k) b[at + std::size_t(k)] = static_cast<unsigned char>(v >> (8 * k));
}
inline void appendLe(Bytes& b, uint64_t v, int n) { putLe(b, b.size(), v, n); }
inline void appendDouble(Bytes& b, double v) { appendLe(b, std::bit_cast<uint64_t>(v), 8); }
// The text, then zero bytes up to the width (cut to the width).
inline void appendField(Bytes& b, const std::string& text, std::size_t width) {
  for (std::size_t k = 0; k < width; ++k)
    b.push_back(k < text.size() ? static_cast<unsigned char>(text[k]) : 0);
}

struct Variable {
  std::string name;
  std::vector<double> values;
  int16_t alphanumeric = 0;
  int32_t bytesPerValue = 8;
  double code1 = 0, code2 = 0, code3 = 0, kind = 0;
};

struct Label {
  std::string variable;
  std::vector<std::pair<std::string, std::string>> pairs;  // label, value text
  std::optional<int32_t> count;                            // default: pairs
  int32_t carried = 0;
};

struct DataFile {
  std::string layoutTag = "KOVW701";
  int32_t kind = 2;
  std::optional<int32_t> variables;  // default: the variables given
  std::optional<int32_t> cases;      // default: the first variable's length
  std::vector<Variable> columns;
  std::vector<Label> labels;
  std::string marker = "$$&&$$&&";
  bool unterminatedNames = false;    // names fill their whole field
};

inline bool versionSix(const DataFile& f) {
  return f.layoutTag.rfind("KOVW60", 0) == 0 || f.layoutTag.rfind("DUVI60", 0) == 0;
}

inline Bytes build(const DataFile& f) {
  const std::size_t width = versionSix(f) ? 9 : 33;
  const std::size_t text = width;  // label texts are as wide as the names
  Bytes b(176, 0);
  std::memcpy(b.data() + 78, "KOVZHDWIN", 9);
  for (std::size_t k = 0; k < f.layoutTag.size() && k < 8; ++k)
    b[90 + k] = static_cast<unsigned char>(f.layoutTag[k]);
  const int32_t cases =
      f.cases.value_or(f.columns.empty() ? 0 : int32_t(f.columns[0].values.size()));
  putLe(b, 116, uint32_t(f.kind), 4);
  putLe(b, 120, uint32_t(f.variables.value_or(int32_t(f.columns.size()))), 4);
  putLe(b, 124, uint32_t(cases), 4);
  putLe(b, 128, uint32_t(cases), 4);
  putLe(b, 144, uint32_t(f.labels.size()), 4);
  for (const Variable& v : f.columns) {
    if (f.unterminatedNames)
      appendField(b, std::string(width, 'N'), width);
    else
      appendField(b, v.name, width);
  }
  for (const Label& l : f.labels) {
    const std::size_t base = b.size();
    appendField(b, l.variable, width);
    for (std::size_t k = 0; k < 15; ++k) {
      appendField(b, k < l.pairs.size() ? l.pairs[k].first : "", text);
      appendField(b, k < l.pairs.size() ? l.pairs[k].second : "", 3);
    }
    b.resize(base + (versionSix(f) ? 192 : 576), 0);
    appendLe(b, uint32_t(l.carried), 4);
    appendLe(b, uint32_t(l.count.value_or(int32_t(l.pairs.size()))), 4);
    appendLe(b, 0, 4);
  }
  appendField(b, f.marker, 8);
  for (const Variable& v : f.columns) {
    appendLe(b, 4, 2);
    appendLe(b, uint16_t(v.alphanumeric), 2);
    appendLe(b, 0, 4);
    appendLe(b, uint32_t(v.bytesPerValue), 4);
    appendLe(b, 0, 4);
    appendDouble(b, v.code1);
    appendDouble(b, v.code2);
    appendDouble(b, v.code3);
    appendDouble(b, v.kind);
    for (double x : v.values) appendDouble(b, x);
  }
  return b;
}

inline void writeFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}

inline std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace statlibtest
