// zuvfile_test.cpp: the record encoders against the byte builder laid out
// from the format's tables, and the marker search.
#include "data/zuvfile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "../../tests/data/data/zuv_bytes.h"
#include "data/zuvread.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

// Checks the ZUV codecs and the marker search against bytes they did not produce themselves. The
// header, name and descriptor tests build a whole two-column file in memory, decode parts of it at
// fixed offsets, then encode the result again and compare bytes, so both directions are held to
// the same layout. The label record test instead fills a record and looks for its fields at
// literal offsets. The marker test goes through a real file on unit 81, because the search reads
// by unit.
zuvtest::File two_columns() {
  zuvtest::File f;
  // Two rows of 8-byte reals make this column 16 bytes long; the descriptor offset used below
  // counts on that, so another row would move it.
  f.columns = {{.name = "AGE", .numbers = {31, 47}},
               {.name = "ITEMNAME", .texts = {"ITEM1", "ITEM2"}, .alphanumeric = 1}};
  return f;
}

TEST(ZuvFile, HeaderMatchesTheFormat) {
  const zuvtest::Bytes b = zuvtest::build(two_columns());
  const DataFileHeader h = zuv_decode_header(std::span(b).first<ZUV_HEADER_SIZE>());
  EXPECT_EQ(h.format_tag, "KOVZHDWIN");
  EXPECT_EQ(h.layout_tag, "KOVW701");
  EXPECT_EQ(h.file_kind, 2);
  EXPECT_EQ(h.variable_count, 2);
  EXPECT_EQ(h.row_count, 2);
  EXPECT_EQ(h.case_count, 2);
  EXPECT_EQ(h.label_record_count, 0);

  std::array<std::byte, ZUV_HEADER_SIZE> mine{};
  zuv_encode_header(h, mine);
  // The range is that of mine, so just the 176 header bytes are compared, not the rest of the
  // file.
  EXPECT_TRUE(std::equal(mine.begin(), mine.end(), b.begin()));
}

TEST(ZuvFile, NamesAndDescriptorsMatchTheFormat) {
  const zuvtest::Bytes b = zuvtest::build(two_columns());
  std::array<std::byte, 33> name{};
  zuv_encode_name("ITEMNAME", name);
  // ITEMNAME is the second 33-byte field, at 176 + 33 = 209. The whole field is compared, so the
  // bytes after the text must match too.
  EXPECT_TRUE(std::equal(name.begin(), name.end(), b.begin() + 176 + 33));
  EXPECT_EQ(zuv_decode_name(std::span(b).subspan(176, 33)), "AGE");

  // Second descriptor: after the marker, the first descriptor and its column.
  const std::size_t at = 176 + 66 + 8 + 48 + 16;
  // Here at is 314: header 176, two names 66, marker 8, first descriptor 48, first column 16.
  const VariableDescriptor d = zuv_decode_descriptor(std::span(b).subspan(at).first<48>());
  EXPECT_EQ(d.word0, 4);
  EXPECT_EQ(d.alphanumeric, 1);
  EXPECT_EQ(d.extra_bytes, 0);
  EXPECT_EQ(d.value_width, 8);
  EXPECT_EQ(d.display_width, 240);
  EXPECT_EQ(d.missing_code1, 1.0E30);
  EXPECT_EQ(d.missing_code3, 1.0E30);
  EXPECT_EQ(d.missing_kind, 1.0);
  std::array<std::byte, 48> mine{};
  zuv_encode_descriptor(d, mine);
  EXPECT_TRUE(std::equal(mine.begin(), mine.end(), b.begin() + at));
}

TEST(ZuvFile, LabelRecordFieldsAtTheirOffsets) {
  LabelRecord r;
  r.variable_name = "SEX";
  r.entries[0] = {"MALE", "1"};
  r.entries[14] = {"OTHER", "9"};
  r.entry_count = 15;
  r.word576 = 77;
  std::array<std::byte, ZUV_LABEL_RECORD_SIZE> b{};
  zuv_encode_label_record(r, b);
  // Five bytes are read for a four-letter label, so the byte after MALE must be NUL.
  EXPECT_EQ(zuv_get_text(b, 33, 5), std::string("MALE") + '\0');
  EXPECT_EQ(zuv_get_text(b, 66, 1), "1");
  // Entries lie 36 bytes apart, which puts the label of entry 14 at 33 + 504 = 537 and its value
  // at 570.
  EXPECT_EQ(zuv_get_text(b, 33 + 36 * 14, 5), "OTHER");
  EXPECT_EQ(zuv_get_text(b, 66 + 36 * 14, 1), "9");
  EXPECT_EQ(zuv_get_i32(b, 580), 15);
  const LabelRecord back = zuv_decode_label_record(b);
  EXPECT_EQ(back.variable_name, "SEX");
  EXPECT_EQ(back.entries[14].label, "OTHER");
  EXPECT_EQ(back.word576, 77);
}

TEST(ZuvFile, MissingCodeKind) {
  const struct {
    double stored;
    int32_t kind;
  } cases[] = {{0, 0}, {0.5, 0}, {1, 1}, {4.7, 4}, {5.999, 5}, {6.0, 0}, {-1, 0},
               {std::numeric_limits<double>::quiet_NaN(), 0}, {1.0E300, 0}};
  // Fractions are cut off, so 5.999 is still kind 5, while 6.0, negatives, NaN and huge values
  // give 0.
  for (const auto& c : cases) EXPECT_EQ(zuv_missing_kind(c.stored), c.kind) << c.stored;
}

TEST(ZuvFile, MarkerSearch) {
  struct Case {
    std::size_t at;  // where the marker goes; 0: nowhere
    std::string before;
  };
  // The texts placed before the marker are partial matches: a search that skips ahead too far
  // after a failed match would miss the real start.
  const Case cases[] = {{200, "$"}, {200, "$$&&$$&"}, {65530, "$$"}, {65536 + 20, ""},
                        {0, "$$&&$$&"}};
  for (const Case& c : cases) {
    zuvtest::Bytes b(70000, std::byte{'x'});
    const std::size_t m = c.at ? c.at : 300;
    for (std::size_t k = 0; k < c.before.size(); ++k)
      b[m - c.before.size() + k] = std::byte(c.before[k]);
    if (c.at)
      for (std::size_t k = 0; k < 8; ++k) b[c.at + k] = std::byte("$$&&$$&&"[k]);
    zuvtest::write_file("zuvfile_marker.bin", b);
    ASSERT_EQ(rt::open(81, "zuvfile_marker.bin", rt::Status::Old, rt::Form::Stream), 0);
    // Without a marker the search takes two reads: 65543 bytes from 176, then 4288 from 65712.
    // After that 7 bytes remain, too few for a marker, and it returns -1.
    EXPECT_EQ(zuv_find_marker(81, 176, b.size()), c.at ? int64_t(c.at) : -1) << c.at;
    // Frees unit 81 for the next case; a failed EXPECT above does not skip this.
    rt::close(81);
  }
}

}  // namespace
}  // namespace pellam
