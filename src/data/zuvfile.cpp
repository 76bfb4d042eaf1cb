// zuvfile.cpp: field-by-field encoding of the ZUV data file's records.
#include "data/zuvfile.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace pellam {

namespace {

// Bytes are taken from the highest offset down, so the lowest address ends up in the low bits
// whatever the host's byte order. With n = 2 the bytes 34 12 (hex) give first 0x12, then 0x1234. n
// is at most 8, the width of v.
uint64_t get_u(std::span<const std::byte> b, std::size_t off, int n) {
  uint64_t v = 0;
  for (int k = n - 1; k >= 0; --k) v = (v << 8) | std::to_integer<uint64_t>(b[off + k]);
  return v;
}

void put_u(std::span<std::byte> b, std::size_t off, int n, uint64_t v) {
  for (int k = 0; k < n; ++k) b[off + k] = std::byte((v >> (8 * k)) & 0xFF);
}

}  // namespace

// The two bytes FF FF read as 65535, and the narrowing to int16_t turns that into -1.
int16_t zuv_get_i16(std::span<const std::byte> b, std::size_t off) {
  return static_cast<int16_t>(static_cast<uint16_t>(get_u(b, off, 2)));
}
int32_t zuv_get_i32(std::span<const std::byte> b, std::size_t off) {
  return static_cast<int32_t>(static_cast<uint32_t>(get_u(b, off, 4)));
}
double zuv_get_f64(std::span<const std::byte> b, std::size_t off) {
  return std::bit_cast<double>(get_u(b, off, 8));
}
void zuv_put_i16(std::span<std::byte> b, std::size_t off, int16_t v) {
  put_u(b, off, 2, static_cast<uint16_t>(v));
}
void zuv_put_i32(std::span<std::byte> b, std::size_t off, int32_t v) {
  put_u(b, off, 4, static_cast<uint32_t>(v));
}
void zuv_put_f64(std::span<std::byte> b, std::size_t off, double v) {
  put_u(b, off, 8, std::bit_cast<uint64_t>(v));
}

void zuv_put_text(std::span<std::byte> b, std::size_t off, std::size_t width,
                  std::string_view s, char fill) {
  // Text longer than the width is cut without a terminator, so a field can never spill into its
  // neighbour.
  for (std::size_t k = 0; k < width; ++k)
    b[off + k] = std::byte(static_cast<unsigned char>(k < s.size() ? s[k] : fill));
}

// Returns exactly width characters, with any NULs or blanks that padded the field still in place.
std::string zuv_get_text(std::span<const std::byte> b, std::size_t off, std::size_t width) {
  std::string s(width, ' ');
  for (std::size_t k = 0; k < width; ++k) s[k] = static_cast<char>(b[off + k]);
  return s;
}

std::size_t zuv_name_width(std::string_view layout_tag) {
  // Only six characters count, so the seventh may be anything: KOVW601 gives 9, KOVW701 gives 33.
  // A shorter tag matches neither and gets 33.
  const std::string_view v = layout_tag.substr(0, 6);
  return v == "KOVW60" || v == "DUVI60" ? ZUV_NAME_WIDTH_V6 : ZUV_NAME_WIDTH;
}

DataFileHeader zuv_decode_header(std::span<const std::byte, ZUV_HEADER_SIZE> b) {
  DataFileHeader h;
  h.format_tag = zuv_get_text(b, 78, 9);
  h.layout_tag = zuv_get_text(b, 90, 7);
  h.file_kind = zuv_get_i32(b, 116);
  h.variable_count = zuv_get_i32(b, 120);
  h.row_count = zuv_get_i32(b, 124);
  h.case_count = zuv_get_i32(b, 128);
  h.label_record_count = zuv_get_i32(b, 144);
  return h;
}

void zuv_encode_header(const DataFileHeader& h, std::span<std::byte, ZUV_HEADER_SIZE> b) {
  // Must come before the field writes. It gives the gaps between the fields a defined value, since
  // no later line touches them.
  for (auto& x : b) x = std::byte{0};
  zuv_put_text(b, 78, 9, h.format_tag, '\0');
  zuv_put_text(b, 87, 3, "", ' ');
  zuv_put_text(b, 90, 7, h.layout_tag, '\0');
  zuv_put_i32(b, 116, h.file_kind);
  zuv_put_i32(b, 120, h.variable_count);
  zuv_put_i32(b, 124, h.row_count);
  zuv_put_i32(b, 128, h.case_count);
  zuv_put_i32(b, 144, h.label_record_count);
}

VariableDescriptor zuv_decode_descriptor(std::span<const std::byte, ZUV_DESCRIPTOR_SIZE> b) {
  VariableDescriptor d;
  d.word0 = zuv_get_i16(b, 0);
  d.alphanumeric = zuv_get_i16(b, 2);
  d.extra_bytes = zuv_get_i32(b, 4);
  d.value_width = zuv_get_i32(b, 8);
  d.display_width = zuv_get_i32(b, 12);
  d.missing_code1 = zuv_get_f64(b, 16);
  d.missing_code2 = zuv_get_f64(b, 24);
  d.missing_code3 = zuv_get_f64(b, 32);
  d.missing_kind = zuv_get_f64(b, 40);
  return d;
}

// The fields fill the 48 bytes without a gap (2 × 2, 3 × 4 and 4 × 8), so nothing has to be
// cleared first.
void zuv_encode_descriptor(const VariableDescriptor& d,
                           std::span<std::byte, ZUV_DESCRIPTOR_SIZE> b) {
  zuv_put_i16(b, 0, d.word0);
  zuv_put_i16(b, 2, d.alphanumeric);
  zuv_put_i32(b, 4, d.extra_bytes);
  zuv_put_i32(b, 8, d.value_width);
  zuv_put_i32(b, 12, d.display_width);
  zuv_put_f64(b, 16, d.missing_code1);
  zuv_put_f64(b, 24, d.missing_code2);
  zuv_put_f64(b, 32, d.missing_code3);
  zuv_put_f64(b, 40, d.missing_kind);
}

void zuv_encode_name(std::string_view name, std::span<std::byte> field) {
  const std::size_t w = field.size();
  // With an empty field w - 1 would wrap around to a huge length.
  if (w == 0) return;
  // One byte is kept for the NUL. In a 9-byte field a 12-character name keeps 8 characters, while
  // AGE is followed by a NUL at 3 and blanks at 4 to 8.
  const std::size_t n = std::min(name.size(), w - 1);
  zuv_put_text(field, 0, n, name, ' ');
  field[n] = std::byte{0};
  zuv_put_text(field, n + 1, w - n - 1, "", ' ');
}

std::string zuv_decode_name(std::span<const std::byte> field) {
  std::string s;
  for (std::byte c : field) {
    if (c == std::byte{0}) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

LabelRecord zuv_decode_label_record(std::span<const std::byte, ZUV_LABEL_RECORD_SIZE> b) {
  LabelRecord r;
  r.variable_name = zuv_decode_name(b.subspan(0, 33));
  // Entries are 36 bytes apart, 33 of label and 3 of value. The last one (k = 14) ends at byte
  // 572. All slots are decoded, whatever entry_count says.
  for (std::size_t k = 0; k < ZUV_LABEL_ENTRIES; ++k) {
    r.entries[k].label = zuv_decode_name(b.subspan(33 + 36 * k, 33));
    r.entries[k].value = zuv_decode_name(b.subspan(66 + 36 * k, 3));
  }
  r.word576 = zuv_get_i32(b, 576);
  r.entry_count = zuv_get_i32(b, 580);
  r.link = zuv_get_i32(b, 584);
  return r;
}

void zuv_encode_label_record(const LabelRecord& r,
                             std::span<std::byte, ZUV_LABEL_RECORD_SIZE> b) {
  for (auto& x : b) x = std::byte{0};
  zuv_encode_name(r.variable_name, b.subspan(0, 33));
  for (std::size_t k = 0; k < ZUV_LABEL_ENTRIES; ++k) {
    zuv_encode_name(r.entries[k].label, b.subspan(33 + 36 * k, 33));
    // Not zuv_encode_name, which would give up the third character to a NUL. Shorter values are
    // NUL-filled, so zuv_decode_name returns them without padding.
    zuv_put_text(b, 66 + 36 * k, 3, r.entries[k].value, '\0');
  }
  zuv_put_i32(b, 576, r.word576);
  zuv_put_i32(b, 580, r.entry_count);
  zuv_put_i32(b, 584, r.link);
}

int32_t zuv_missing_kind(double K) {
  // A NaN fails both comparisons and yields 0, so the cast only sees values it can represent. 5.9
  // gives 5, 6.0 gives 0.
  if (K >= 1.0 && K < 6.0) return static_cast<int32_t>(std::trunc(K));
  return 0;
}

}  // namespace pellam
