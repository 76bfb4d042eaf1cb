// zuvfile.h: the ZUV data file, the program's binary, column-wise,
// little-endian data file, shared with the statistics library.
//
// File order: the 176-byte DataFileHeader; the variable names (33 bytes each
// in the version-7 layout, 9 in the version-6 layout); the LabelRecord
// entries (588 or 204 bytes each); the section marker "$$&&$$&&"; then for
// every variable its 48-byte VariableDescriptor, the descriptor's extra bytes
// and its column of row-count values of the descriptor's value width.
// Integers are two's complement, reals IEEE double, both little-endian; texts
// are single-byte characters. Records are encoded and decoded field by field
// at their byte offsets, never by copying structs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pellam {

inline constexpr std::size_t ZUV_HEADER_SIZE = 176;
inline constexpr std::size_t ZUV_NAME_WIDTH = 33;         // version-7 layout
inline constexpr std::size_t ZUV_NAME_WIDTH_V6 = 9;       // version-6 layout
inline constexpr std::size_t ZUV_LABEL_RECORD_SIZE = 588;  // version-7 layout
inline constexpr std::size_t ZUV_LABEL_RECORD_SIZE_V6 = 204;
inline constexpr std::size_t ZUV_DESCRIPTOR_SIZE = 48;
inline constexpr std::size_t ZUV_LABEL_ENTRIES = 15;
inline constexpr std::string_view ZUV_MARKER = "$$&&$$&&";
inline constexpr std::string_view ZUV_FORMAT_TAG = "KOVZHDWIN";  // at offset 78
inline constexpr std::string_view ZUV_LAYOUT_TAG = "KOVW701";    // at offset 90
inline constexpr std::size_t ZUV_FORMAT_TAG_OFFSET = 78;
inline constexpr std::size_t ZUV_LAYOUT_TAG_OFFSET = 90;
// Largest value width the readers accept.
inline constexpr int32_t ZUV_MAX_VALUE_WIDTH = 256;

// File kinds (header offset 116).
inline constexpr int32_t ZUV_KIND_PLOT = 0;            // item plot data
inline constexpr int32_t ZUV_KIND_RAW = 2;             // raw data
inline constexpr int32_t ZUV_KIND_MATRIX = 3;          // covariance or correlation matrix
inline constexpr int32_t ZUV_KIND_MATRIX_MOMENTS = 10; // matrix with two extra rows

// The fixed header. Offsets 0..77, 87..89, 97..115, 132..143 and 148..175
// are not interpreted; the encoder writes zero bytes there and three blanks
// at 87.
struct DataFileHeader {
  std::string format_tag;          // 78, 9 characters: "KOVZHDWIN"
  std::string layout_tag;          // 90, 7 characters: "KOVW701" from this program
  int32_t file_kind = ZUV_KIND_RAW;  // 116
  int32_t variable_count = 0;      // 120: names, descriptors and columns
  int32_t row_count = 0;           // 124: values in each column
  int32_t case_count = 0;          // 128: cases the file describes
  int32_t label_record_count = 0;  // 144: LabelRecord entries before the marker
};

// One variable's descriptor, 48 bytes.
struct VariableDescriptor {
  int16_t word0 = 4;               // 0, not interpreted
  int16_t alphanumeric = 0;        // 2: 1 text column, 0 numeric
  int32_t extra_bytes = 0;         // 4: bytes between descriptor and column
  int32_t value_width = 8;         // 8: bytes per value
  int32_t display_width = 80;      // 12: not interpreted
  double missing_code1 = 0.0;      // 16
  double missing_code2 = 0.0;      // 24
  double missing_code3 = 0.0;      // 32
  double missing_kind = 0.0;       // 40: whole number 0..5 held as a real
};

// One entry of a label record: the label text and its coded value.
struct LabelEntry {
  std::string label;  // 33 bytes, NUL-terminated
  std::string value;  // 3 characters
};

// A variable's value labels, version-7 layout, 588 bytes. The main program
// neither writes nor reads these; the statistics library prints them.
struct LabelRecord {
  std::string variable_name;                           // 0, 33 bytes
  std::array<LabelEntry, ZUV_LABEL_ENTRIES> entries;   // 33 + 36k and 66 + 36k
  int32_t word576 = 0;                                 // 576, carried along
  int32_t entry_count = 0;                             // 580, at most 15
  int32_t link = 0;                                    // 584, meaningless in a file
};

// Little-endian field access; OFF + width must lie inside B.
int16_t zuv_get_i16(std::span<const std::byte> b, std::size_t off);
int32_t zuv_get_i32(std::span<const std::byte> b, std::size_t off);
double zuv_get_f64(std::span<const std::byte> b, std::size_t off);
void zuv_put_i16(std::span<std::byte> b, std::size_t off, int16_t v);
void zuv_put_i32(std::span<std::byte> b, std::size_t off, int32_t v);
void zuv_put_f64(std::span<std::byte> b, std::size_t off, double v);
// WIDTH bytes of text at OFF; the characters of S, then FILL bytes.
void zuv_put_text(std::span<std::byte> b, std::size_t off, std::size_t width,
                  std::string_view s, char fill);
std::string zuv_get_text(std::span<const std::byte> b, std::size_t off, std::size_t width);

// Bytes per variable name for the header's layout tag: 9 for the version-6
// layout ("KOVW60x", and "DUVI60x" of the library's matrix files), else 33.
std::size_t zuv_name_width(std::string_view layout_tag);

DataFileHeader zuv_decode_header(std::span<const std::byte, ZUV_HEADER_SIZE> b);
// The header as this program writes it: zero bytes, the format tag, three
// blanks, the layout tag, the counts.
void zuv_encode_header(const DataFileHeader& h, std::span<std::byte, ZUV_HEADER_SIZE> b);

VariableDescriptor zuv_decode_descriptor(std::span<const std::byte, ZUV_DESCRIPTOR_SIZE> b);
void zuv_encode_descriptor(const VariableDescriptor& d,
                           std::span<std::byte, ZUV_DESCRIPTOR_SIZE> b);

LabelRecord zuv_decode_label_record(std::span<const std::byte, ZUV_LABEL_RECORD_SIZE> b);
void zuv_encode_label_record(const LabelRecord& r,
                             std::span<std::byte, ZUV_LABEL_RECORD_SIZE> b);

// A name field of WIDTH bytes: the name's characters (at most WIDTH - 1), a
// NUL, then blanks.
void zuv_encode_name(std::string_view name, std::span<std::byte> field);
// The characters before the first NUL (all of them when there is none).
std::string zuv_decode_name(std::span<const std::byte> field);

// The missing-code kind that the readers apply: the whole part of a stored
// kind K with 1 <= K < 6, else 0.
int32_t zuv_missing_kind(double K);

}  // namespace pellam
