// units_test.cpp: the unit table, files, records, streams, console and stop.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/rt.h"
#include "runtime/rt_detail.h"

namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

std::span<const std::byte> bytes_of(const std::string& s) {
  return std::as_bytes(std::span<const char>(s.data(), s.size()));
}

TEST(Units, OpenStatuses) {
  std::remove("u_new.txt");
  EXPECT_GT(rt::open(30, "u_new.txt", rt::Status::Old), 0);
  EXPECT_FALSE(rt::is_open(30));
  EXPECT_EQ(rt::open(30, "u_new.txt", rt::Status::New), 0);
  EXPECT_TRUE(rt::is_open(30));
  EXPECT_EQ(rt::name_of(30), "u_new.txt");
  rt::write(30, "(A)", {std::string_view("first line, long")});
  rt::close(30);
  EXPECT_FALSE(rt::is_open(30));
  EXPECT_EQ(rt::name_of(30), "");
  EXPECT_GT(rt::open(30, "u_new.txt", rt::Status::New), 0);
  // Unknown on an existing file writes from its start and ends it there.
  EXPECT_EQ(rt::open(30, "u_new.txt", rt::Status::Unknown), 0);
  rt::write(30, "(A)", {std::string_view("short")});
  rt::close(30);
  EXPECT_EQ(slurp("u_new.txt"), "short\n");
  // Replace empties it.
  EXPECT_EQ(rt::open(30, "u_new.txt", rt::Status::Replace), 0);
  rt::close(30);
  EXPECT_EQ(slurp("u_new.txt"), "");
  // Unknown creates a missing file.
  std::remove("u_unknown.txt");
  EXPECT_EQ(rt::open(31, "u_unknown.txt", rt::Status::Unknown), 0);
  rt::close(31, false);
  EXPECT_FALSE(exists("u_unknown.txt"));
  EXPECT_GT(rt::open(31, "", rt::Status::Unknown), 0);
  EXPECT_GT(rt::open(31, "no_such_dir/x.txt", rt::Status::Replace), 0);
  std::remove("u_new.txt");
}

TEST(Units, CloseKeepsOrDeletes) {
  EXPECT_EQ(rt::open(32, "u_del.txt", rt::Status::Replace), 0);
  rt::write(32, "('x')");
  rt::close(32, false);
  EXPECT_FALSE(exists("u_del.txt"));
  rt::close(32);  // unconnected: nothing happens
  rt::close(99999, false);
  EXPECT_EQ(rt::open(32, "u_keep.txt", rt::Status::Replace), 0);
  rt::write(32, "('x')");
  rt::close(32, true);
  EXPECT_EQ(slurp("u_keep.txt"), "x\n");
  std::remove("u_keep.txt");
}

TEST(Units, OpenOnConnectedUnitClosesFirst) {
  EXPECT_EQ(rt::open(33, "u_a.txt", rt::Status::Replace), 0);
  rt::write(33, "('a')");
  EXPECT_EQ(rt::open(33, "u_b.txt", rt::Status::Replace), 0);
  rt::write(33, "('b')");
  rt::close(33);
  EXPECT_EQ(slurp("u_a.txt"), "a\n");
  EXPECT_EQ(slurp("u_b.txt"), "b\n");
  std::remove("u_a.txt");
  std::remove("u_b.txt");
}

TEST(Units, OldRetriesLetterCaseOfLastComponent) {
  ::mkdir("u_dir", 0755);
  spit("u_dir/MixedCase.Dat", "data\n");
  EXPECT_EQ(rt::open(34, "u_dir/MIXEDCASE.DAT", rt::Status::Old), 0);
  EXPECT_EQ(rt::name_of(34), "u_dir/MIXEDCASE.DAT");
  std::string line;
  EXPECT_TRUE(rt::read_line(34, line));
  EXPECT_EQ(line, "data");
  rt::close(34);
  // backslash separates folders too
  EXPECT_EQ(rt::open(34, "u_dir\\mixedcase.dat", rt::Status::Old), 0);
  rt::close(34);
  // the folder itself is not matched ignoring case
  EXPECT_GT(rt::open(34, "U_DIR/MixedCase.Dat", rt::Status::Old), 0);
  // a folder is not a file
  EXPECT_GT(rt::open(34, "u_dir", rt::Status::Old), 0);
  std::remove("u_dir/MixedCase.Dat");
  ::rmdir("u_dir");
}

TEST(Units, ScratchFiles) {
  EXPECT_EQ(rt::open(35, "", rt::Status::Scratch), 0);
  rt::write(35, "(I3)", {7});
  rt::write(35, "(I3)", {8});
  rt::rewind(35);
  int a = 0, b = 0;
  EXPECT_EQ(rt::read(35, "(I3)", {&a}), 0);
  EXPECT_EQ(rt::read(35, "(I3)", {&b}), 0);
  EXPECT_EQ(rt::read(35, "(I3)", {&b}), -1);
  EXPECT_EQ(a * 10 + b, 78);
  rt::close(35, true);
  EXPECT_EQ(rt::open(35, "JUNK&&.OUT", rt::Status::Scratch), 0);
  EXPECT_TRUE(exists("JUNK&&.OUT"));
  rt::close(35, true);
  EXPECT_FALSE(exists("JUNK&&.OUT"));
}

TEST(Units, RewindAndWriteAfterRead) {
  EXPECT_EQ(rt::open(36, "u_rw.txt", rt::Status::Replace), 0);
  rt::write(36, "(A)", {std::string_view("one")});
  rt::write(36, "(A)", {std::string_view("two")});
  rt::write(36, "(A)", {std::string_view("three")});
  rt::rewind(36);
  std::string line;
  EXPECT_TRUE(rt::read_line(36, line));
  EXPECT_EQ(line, "one");
  // a sequential write after a read ends the file after the new record
  rt::write(36, "(A)", {std::string_view("TWO")});
  rt::rewind(36);
  std::vector<std::string> lines;
  while (rt::read_line(36, line)) lines.push_back(line);
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "TWO"}));
  rt::close(36, false);
}

TEST(Units, CrLfInputAndLastLineWithoutEnd) {
  spit("u_crlf.txt", "  12 3.5\r\nsecond\r\nlast");
  ASSERT_EQ(rt::open(37, "u_crlf.txt", rt::Status::Old), 0);
  int n = 0;
  double x = 0;
  EXPECT_EQ(rt::read(37, "(I4,F4.1)", {&n, &x}), 0);
  EXPECT_EQ(n, 12);
  EXPECT_EQ(x, 3.5);
  std::string s(10, ' ');
  EXPECT_EQ(rt::read(37, "(A10)", {&s}), 0);
  EXPECT_EQ(s, "second    ");  // CR dropped, record padded with blanks
  std::string line;
  EXPECT_TRUE(rt::read_line(37, line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(rt::read_line(37, line));
  EXPECT_EQ(rt::read(37, "(A)", {&s}), rt::IOSTAT_END);
  rt::close(37, false);
}

// The records of a text by its line ends: LF, CR LF, and CR alone where the
// text's first line end is one (a file saved with old Mac line ends, which
// was read as one record); a CR inside a record of an LF text stays in it.
// The same from a file (copied and shown in place), a memory unit, across
// the stream's 64 KiB buffer, and after a rewind.
TEST(Units, RecordsEndAtEachKindOfLineEnd) {
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> records;
  } cases[] = {
      {"lf", "a\nbb\n\nc", {"a", "bb", "", "c"}},
      {"crlf", "a\r\nbb\r\n\r\nc\r\n", {"a", "bb", "", "c"}},
      {"cr", "a\rbb\r\rc\r", {"a", "bb", "", "c"}},
      {"cr_no_last", "a\rbb\r\rc", {"a", "bb", "", "c"}},
      {"cr_then_crlf", "a\rbb\r\nc\nd", {"a", "bb", "c", "d"}},
      {"lf_inner_cr", "a\nb\rc\n", {"a", "b\rc"}},
      {"crlf_inner_cr", "a\r\nb\rc\r\n", {"a", "b\rc"}},
      {"one_cr_at_end", "abc\r", {"abc"}},
      {"long_cr", std::string(70000, 'x') + "\r" + std::string(70000, 'y') + "\ry",
       {std::string(70000, 'x'), std::string(70000, 'y'), "y"}},
      {"late_first_cr", std::string(65535, 'z') + "\rq\r", {std::string(65535, 'z'), "q"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spit("u_ends.txt", c.text);
    for (int how = 0; how < 3; ++how) {
      if (how < 2) {
        ASSERT_EQ(rt::open(47, "u_ends.txt", rt::Status::Old), 0);
      } else {
        rt::set_contents(47, c.text);
      }
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<std::string> got;
        std::string hold;
        std::string_view view;
        while (how == 1 ? rt::read_line(47, view, hold) : rt::read_line(47, hold))
          got.emplace_back(how == 1 ? view : std::string_view(hold));
        EXPECT_EQ(got, c.records) << "how " << how << " pass " << pass;
        rt::rewind(47);
      }
      rt::close(47, how < 2);
    }
  }
  std::remove("u_ends.txt");
}

// A UTF-8 byte-order mark before the first record is no text of it, for
// every text read (a record, a formatted and a list-directed read), from a
// file, its records shown in place, and a memory unit, again after a
// rewind; a mark anywhere else, or cut short, is text, and the bytes read
// by offset are the file's.
TEST(Units, TextReadsPassOverAByteOrderMarkAtTheStart) {
  const std::string mark = "\xEF\xBB\xBF";
  spit("u_mark.txt", mark + "1234\n" + mark + "5\n");
  for (int how = 0; how < 3; ++how) {
    SCOPED_TRACE(how);
    if (how < 2)
      ASSERT_EQ(rt::open(48, "u_mark.txt", rt::Status::Old), 0);
    else
      rt::set_contents(48, mark + "1234\n" + mark + "5\n");
    for (int pass = 0; pass < 2; ++pass) {
      EXPECT_FALSE(rt::byte_order_mark(48));
      std::string hold;
      std::string_view view;
      ASSERT_TRUE(how == 1 ? rt::read_line(48, view, hold) : rt::read_line(48, hold));
      EXPECT_EQ(how == 1 ? std::string(view) : hold, "1234");
      EXPECT_TRUE(rt::byte_order_mark(48));
      ASSERT_TRUE(rt::read_line(48, hold));
      EXPECT_EQ(hold, mark + "5");  // a second mark is text
      rt::rewind(48);
      double v[4] = {};
      EXPECT_EQ(rt::read(48, "(3X,F1.0)", {std::span<double>(v, 1)}), 0);
      EXPECT_EQ(v[0], 4);  // columns count from the text, not from the mark
      rt::rewind(48);
      EXPECT_EQ(rt::read(48, "(4F1.0)", {std::span<double>(v, 4)}), 0);
      EXPECT_EQ(v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3], 1234);
      rt::rewind(48);
      int32_t n = 0;
      EXPECT_EQ(rt::read_list(48, {&n}), 0);
      EXPECT_EQ(n, 1234);
      rt::rewind(48);
    }
    std::byte first[3] = {};
    EXPECT_EQ(rt::read_bytes(48, 0, first), 3u);
    EXPECT_EQ(std::to_integer<int>(first[0]), 0xEF);
    rt::close(48);
  }
  rt::set_contents(48, "\xEF\xBB" "12\n");
  std::string line;
  ASSERT_TRUE(rt::read_line(48, line));
  EXPECT_EQ(line, "\xEF\xBB" "12");
  EXPECT_FALSE(rt::byte_order_mark(48));
  rt::close(48);
  std::remove("u_mark.txt");
}

// A unit that escapes the bytes that are no UTF-8 writes them as <XX>, and
// UTF-8 text (a letter, a no-break space of two bytes) as it is; other
// units write every byte as given.
TEST(Units, EscapedUnitsWriteUtf8TextOnly) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"CASES=150\xA0;", "CASES=150<A0>;"},
      {"r\xE9sum\xE9", "r<E9>sum<E9>"},
      {"\xC3\xA9t\xC3\xA9 \xC2\xA0 \xD9\xA5 \xF0\x9F\x98\x80", "\xC3\xA9t\xC3\xA9 \xC2\xA0 \xD9\xA5 \xF0\x9F\x98\x80"},
      {"\xC0\xAF", "<C0><AF>"},              // an overlong "/"
      {"\xED\xA0\x80", "<ED><A0><80>"},      // a surrogate
      {"\xF4\x90\x80\x80", "<F4><90><80><80>"},  // beyond U+10FFFF
      {"ab\xE2\x82", "ab<E2><82>"},           // a sequence cut short
      {"\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      // Control characters but TAB: no terminal acts on the listing.
      {"a\x01" "b\x1B[31m\x07\x0C\x7F\tc", "a<01>b<1B>[31m<07><0C><7F>\tc"},
  };
  rt::open_memory(49);
  rt::open_memory(50);
  rt::escape_foreign_bytes(49);
  for (const auto& c : cases) {
    EXPECT_EQ(rt::escape_foreign_bytes(c.text), c.shown);
    rt::write(49, "(A)", {std::string_view(c.text)});
    rt::write(50, "(A)", {std::string_view(c.text)});
  }
  std::string escaped, plain;
  for (const auto& c : cases) {
    escaped += c.shown + "\n";
    plain += c.text + "\n";
  }
  EXPECT_EQ(rt::contents(49), escaped);
  EXPECT_EQ(rt::contents(50), plain);
  rt::close(49);
  rt::close(50);
}

// A padded record keeps its width on an escaped unit: the columns its
// escapes add come off the blanks at its end (not off other text).
TEST(Units, EscapesTakeTheirColumnsFromTheEndsBlanks) {
  rt::open_memory(49);
  rt::escape_foreign_bytes(49);
  rt::write(49, "(A,'|')", {std::string_view("r\xE9s      ")});   // blanks inside stay
  rt::write(49, "(A)", {std::string_view("r\xE9s\x01      ")});      // blanks at the end
  rt::write(49, "(A)", {std::string_view("\xE9\xE9\xE9 ")});         // fewer blanks than added
  EXPECT_EQ(rt::contents(49), "r<E9>s      |\n"
                              "r<E9>s<01>\n"
                              "<E9><E9><E9>\n");
  rt::close(49);
}

TEST(Units, ListDirectedReadAcrossRecords) {
  rt::set_contents(38, "1, 2\n3*0.5 /\nnext\n");
  int32_t a = 0, b = 0;
  double v[4] = {9, 9, 9, 9};
  EXPECT_EQ(rt::read_list(38, {&a, &b, std::span<double>(v, 4)}), 0);
  EXPECT_EQ(a + b, 3);
  EXPECT_EQ(v[0] + v[1] + v[2], 1.5);
  EXPECT_EQ(v[3], 9);  // after "/" targets keep their values
  std::string s;
  EXPECT_EQ(rt::read_list(38, {&s}), 0);
  EXPECT_EQ(s, "next");
  EXPECT_EQ(rt::read_list(38, {&s}), -1);
  rt::close(38);
}

TEST(Units, UnformattedRecords) {
  ASSERT_EQ(rt::open(39, "u_rec.bin", rt::Status::Replace, rt::Form::Unformatted), 0);
  std::string r1 = "abc", r2(300, 'z');
  rt::write_record(39, bytes_of(r1));
  rt::write_record(39, bytes_of(r2));
  rt::write_record(39, {});
  rt::rewind(39);
  std::vector<std::byte> got;
  EXPECT_EQ(rt::read_record(39, got), 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.data()), got.size()), r1);
  EXPECT_EQ(rt::read_record(39, got), 0);
  EXPECT_EQ(got.size(), 300u);
  EXPECT_EQ(rt::read_record(39, got), 0);
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(rt::read_record(39, got), -1);
  rt::close(39);
  std::string raw = slurp("u_rec.bin");
  ASSERT_EQ(raw.size(), 4 + 3 + 4 + 4 + 300 + 4 + 8u);
  EXPECT_EQ(raw.substr(0, 11), std::string("\x03\0\0\0abc\x03\0\0\0", 11));
  EXPECT_EQ(raw.substr(11, 4), std::string("\x2c\x01\0\0", 4));
  // a damaged frame is an error, not a crash
  spit("u_rec.bin", std::string("\x05\0\0\0ab", 6));
  ASSERT_EQ(rt::open(39, "u_rec.bin", rt::Status::Old, rt::Form::Unformatted), 0);
  EXPECT_GT(rt::read_record(39, got), 0);
  rt::close(39, false);
}

TEST(Units, StreamOffsets) {
  ASSERT_EQ(rt::open(40, "u_stream.bin", rt::Status::Replace, rt::Form::Stream), 0);
  std::string a = "0123456789";
  rt::write_bytes(40, bytes_of(a));
  rt::write_bytes(40, bytes_of(std::string("ABCDE")));
  EXPECT_EQ(rt::size_of(40), 15u);
  std::byte buf[6];
  EXPECT_EQ(rt::read_bytes(40, 8, buf), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), 6), "89ABCD");
  EXPECT_EQ(rt::read_bytes(40, 12, buf), 3u);  // short at the end
  EXPECT_EQ(rt::read_bytes(40, 99, buf), 0u);
  rt::write_bytes(40, bytes_of(std::string("!")));  // continues after the last write
  rt::close(40);
  EXPECT_EQ(slurp("u_stream.bin"), "0123456789ABCDE!");
  ASSERT_EQ(rt::open(40, "u_stream.bin", rt::Status::Old, rt::Form::Stream), 0);
  EXPECT_EQ(rt::size_of(40), 16u);
  EXPECT_EQ(rt::read_bytes(40, 0, std::span(buf, 2)), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), 2), "01");
  rt::close(40, false);
  // memory units take streams too
  rt::open_memory(41);
  rt::write_bytes(41, bytes_of(a));
  EXPECT_EQ(rt::size_of(41), 10u);
  EXPECT_EQ(rt::read_bytes(41, 3, std::span(buf, 2)), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf), 2), "34");
  rt::close(41);
}

TEST(Units, MemoryUnits) {
  rt::open_memory(42);
  rt::write(42, "(A)", {std::string_view("x")});
  rt::write_list(42, {1});
  EXPECT_EQ(rt::contents(42), "x\n           1\n");
  rt::set_contents(42, "5\n");
  int v = 0;
  EXPECT_EQ(rt::read(42, "(I2)", {&v}), 0);
  EXPECT_EQ(v, 5);
  EXPECT_EQ(rt::read(42, "(I2)", {&v}), -1);
  rt::close(42);
  EXPECT_EQ(rt::contents(42), "");
}

TEST(Units, UnconnectedUnits) {
  rt::write(43, "('lost')");  // nothing happens
  int v = 0;
  EXPECT_EQ(rt::read(43, "(I2)", {&v}), rt::IOSTAT_NOT_CONNECTED);
  std::string s;
  EXPECT_FALSE(rt::read_line(43, s));
  EXPECT_TRUE(rt::flush(43));
  EXPECT_TRUE(rt::is_open(rt::CONSOLE));
}

TEST(Units, FlushReportsFailedWrites) {
  if (!exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  ASSERT_EQ(rt::open(44, "/dev/full", rt::Status::Old), 0);
  std::string big(100000, 'x');
  rt::write(44, "(A)", {std::string_view(big)});
  int error = 0;
  EXPECT_FALSE(rt::flush(44, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(rt::flush(44));  // reported once
  // A failure that only the close finds is reported by the close.
  rt::write(44, "(A)", {std::string_view("x")});
  error = 0;
  EXPECT_FALSE(rt::close(44, true, &error));
  EXPECT_EQ(error, ENOSPC);
  EXPECT_TRUE(rt::close(44));  // unconnected
}

// A file the run has read, or that another unit has open, is never opened
// for writing, whatever name it goes by; close_all forgets the files read.
TEST(Units, FilesInUseAreNeverWrittenOver) {
  spit("u_read.txt", "model\n");
  std::filesystem::remove("u_link.txt");
  std::filesystem::create_symlink("u_read.txt", "u_link.txt");
  ASSERT_EQ(rt::open(40, "u_read.txt", rt::Status::Old), 0);
  rt::close(40);  // read and closed: still in use by the run
  for (const rt::Status st : {rt::Status::Replace, rt::Status::Unknown, rt::Status::Scratch}) {
    EXPECT_EQ(rt::open(41, "u_read.txt", st), EBUSY);
    EXPECT_EQ(rt::open(41, "./u_read.txt", st), EBUSY);
    EXPECT_EQ(rt::open(41, "u_link.txt", st), EBUSY);
  }
  EXPECT_EQ(rt::open(41, "u_read.txt", rt::Status::New), EBUSY);
  EXPECT_EQ(slurp("u_read.txt"), "model\n");
  EXPECT_EQ(rt::open(41, "u_read.txt", rt::Status::Old), 0);  // reading again is fine
  rt::close(41);

  ASSERT_EQ(rt::open(42, "u_out.txt", rt::Status::Replace), 0);
  rt::write(42, "('listing')");
  EXPECT_EQ(rt::open(43, "./u_out.txt", rt::Status::Replace), EBUSY);
  EXPECT_EQ(rt::open(42, "u_out.txt", rt::Status::Replace), 0);  // its own unit
  rt::close_all();
  EXPECT_EQ(rt::open(41, "u_read.txt", rt::Status::Replace), 0);
  rt::close(41, false);
  std::filesystem::remove("u_link.txt");
  std::remove("u_out.txt");
}

// A file read again and again (a run of many replications reads its model
// and data in each) is remembered once: every open for writing compares
// its name with each file remembered.
TEST(Units, AFileReadAgainIsRememberedOnce) {
  rt::close_all();
  spit("u_again.txt", "model\n");
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(rt::open(40, "u_again.txt", rt::Status::Old), 0);
    rt::close(40);
    rt::reserve_input("u_again.txt");
  }
  EXPECT_EQ(rt::detail::files_read(), 1u);
  EXPECT_EQ(rt::open(41, "u_again.txt", rt::Status::Replace), EBUSY);
  rt::close_all();
  EXPECT_EQ(rt::detail::files_read(), 0u);
  std::remove("u_again.txt");
}

// A file read under a case-insensitive match (ITEMS.DAT found as
// items.dat) is hidden by any file created beside it under a case variant
// of its name: the same name would then find the new file. Such opens are
// refused as well; an existing file of another letter case is its own file.
TEST(Units, CaseVariantsOfFilesReadAreNeverCreated) {
  namespace fs = std::filesystem;
  fs::remove_all("u_case");
  fs::create_directory("u_case");
  spit("u_case/items.dat", "01\n");
  spit("u_case/OTHER.DAT", "10\n");
  ASSERT_EQ(rt::found_file("u_case/ITEMS.DAT"), "u_case/items.dat");
  rt::reserve_input("u_case/ITEMS.DAT");
  for (const char* name : {"u_case/ITEMS.DAT", "u_case/Items.Dat", "./u_case/items.DAT"}) {
    EXPECT_TRUE(rt::shadows(name, "u_case/items.dat")) << name;
    for (const rt::Status st :
         {rt::Status::Replace, rt::Status::Unknown, rt::Status::New, rt::Status::Scratch})
      EXPECT_EQ(rt::open(41, name, st), EBUSY) << name;
    EXPECT_FALSE(fs::exists(name)) << name;
  }
  EXPECT_EQ(rt::found_file("u_case/ITEMS.DAT"), "u_case/items.dat");
  // Not a case variant of a file read: another name, another folder, a file
  // not read, or an existing file of its own.
  EXPECT_FALSE(rt::shadows("u_case/items.da", "u_case/items.dat"));
  EXPECT_FALSE(rt::shadows("ITEMS.DAT", "u_case/items.dat"));
  EXPECT_FALSE(rt::shadows("u_case/other.dat", "u_case/items.dat"));
  EXPECT_FALSE(rt::shadows("u_case/OTHER.DAT", "u_case/other.dat"));
  EXPECT_TRUE(rt::shadows("u_case/other.dat", "u_case/OTHER.DAT"));
  EXPECT_EQ(rt::open(41, "u_case/other.dat", rt::Status::Replace), 0);
  rt::close(41);
  EXPECT_EQ(rt::open(41, "u_case/OTHER.DAT", rt::Status::Replace), 0);
  rt::close_all();
  EXPECT_EQ(rt::open(41, "u_case/ITEMS.DAT", rt::Status::Replace), 0);
  rt::close_all();
  fs::remove_all("u_case");
}

// A record longer than MAX_RECORD ends the unit's reading (memory stays
// bounded) until the unit is rewound.
TEST(Units, OverlongRecordsEndTheReading) {
  spit("u_long.txt", "12\n" + std::string(rt::MAX_RECORD + 1, '7') + "\n34\n");
  ASSERT_EQ(rt::open(45, "u_long.txt", rt::Status::Old), 0);
  std::string line;
  EXPECT_TRUE(rt::read_line(45, line));
  EXPECT_EQ(line, "12");
  EXPECT_FALSE(rt::record_too_long(45));
  EXPECT_FALSE(rt::read_line(45, line));
  EXPECT_TRUE(rt::record_too_long(45));
  EXPECT_FALSE(rt::read_line(45, line));
  double x = 0;
  EXPECT_EQ(rt::read(45, "(F2.0)", {&x}), rt::IOSTAT_RECORD_LENGTH);
  EXPECT_EQ(rt::read_list(45, {&x}), rt::IOSTAT_RECORD_LENGTH);
  rt::rewind(45);
  EXPECT_FALSE(rt::record_too_long(45));
  EXPECT_EQ(rt::read(45, "(F2.0)", {&x}), 0);
  EXPECT_EQ(x, 12.0);
  rt::close(45);
  std::remove("u_long.txt");
}

// Records shown in place give what the copying read gives, record after
// record: empty ones, CR LF, records across the read buffer's ends and
// longer than it, a last record without line end, a memory unit; and an
// overlong record ends the reading the same way.
TEST(Units, RecordViewsGiveTheCopiedRecords) {
  std::mt19937 gen(11);
  std::string text;
  for (int r = 0; r < 4000; ++r) {
    const std::size_t len = r % 500 == 7 ? 100000 + gen() % 70000 : gen() % 90;
    for (std::size_t c = 0; c < len; ++c) text.push_back(char('0' + gen() % 10));
    if (gen() % 5 == 0) text.push_back('\r');
    text.push_back('\n');
  }
  text.append("last\r");
  auto lines_of = [](int unit, bool view) {
    std::vector<std::string> lines;
    std::string hold;
    std::string_view v;
    while (view ? rt::read_line(unit, v, hold) : rt::read_line(unit, hold))
      lines.emplace_back(view ? v : std::string_view(hold));
    if (view) {
      EXPECT_TRUE(v.empty());
    }
    lines.push_back(rt::record_too_long(unit) ? "(too long)" : "(end)");
    return lines;
  };
  spit("u_view.txt", text);
  ASSERT_EQ(rt::open(46, "u_view.txt", rt::Status::Old), 0);
  const std::vector<std::string> copied = lines_of(46, false);
  rt::rewind(46);
  EXPECT_EQ(lines_of(46, true), copied);
  rt::close(46);
  EXPECT_FALSE(rt::is_open(46));  // the unit read last is gone with it
  EXPECT_EQ(copied.size(), 4002u);
  EXPECT_EQ(copied[4000], "last");
  rt::set_contents(47, text);
  EXPECT_EQ(lines_of(47, true), copied);
  rt::close(47);

  spit("u_view.txt", "12\r\n" + std::string(rt::MAX_RECORD + 1, '7') + "\n34\n");
  ASSERT_EQ(rt::open(46, "u_view.txt", rt::Status::Old), 0);
  EXPECT_EQ(lines_of(46, true), (std::vector<std::string>{"12", "(too long)"}));
  rt::close(46);
  std::remove("u_view.txt");
  std::string hold;
  std::string_view v = "x";
  EXPECT_FALSE(rt::read_line(48, v, hold));  // not connected
  EXPECT_TRUE(v.empty());
}

TEST(Units, ConsoleLines) {
  testing::internal::CaptureStdout();
  rt::console(" Model ==>run.txt");
  rt::write_list(rt::CONSOLE, {std::string_view("Iteration:"), 3});
  rt::write(rt::CONSOLE, "(1X,A)", {std::string_view("done")});
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out, " Model ==>run.txt\n Iteration:           3\n done\n");
}

TEST(Units, MutedUnitsDropTheirRecordsUntilTheLastMuteEnds) {
  rt::open_memory(61);
  rt::open_memory(62);
  std::vector<std::string> seen;
  rt::watch_records([&](int unit, std::string_view record) {
    seen.push_back(std::to_string(unit) + ":" + std::string(record));
  });
  rt::write(61, "(A)", {std::string_view("before")});
  {
    const rt::UnitMute outer(61);
    {
      const rt::UnitMute inner(61);
      rt::write(61, "(A)", {std::string_view("inner")});
    }
    rt::write(61, "(A)", {std::string_view("outer")});
    rt::write(62, "(A)", {std::string_view("other unit")});
  }
  rt::write(61, "(A)", {std::string_view("after")});
  rt::watch_records({});
  EXPECT_EQ(rt::contents(61), "before\nafter\n");
  EXPECT_EQ(rt::contents(62), "other unit\n");
  EXPECT_EQ(seen, (std::vector<std::string>{"61:before", "62:other unit", "61:after"}));
  rt::close(61);
  rt::close(62);
}

TEST(Units, ConsoleRead) {
  spit("u_stdin.txt", "answer\r\n\nlast");
  ASSERT_NE(std::freopen("u_stdin.txt", "rb", stdin), nullptr);
  std::string line = "old";
  EXPECT_TRUE(rt::console_read(line));
  EXPECT_EQ(line, "answer");
  EXPECT_TRUE(rt::console_read(line));
  EXPECT_EQ(line, "");
  EXPECT_TRUE(rt::console_read(line));
  EXPECT_EQ(line, "last");
  EXPECT_FALSE(rt::console_read(line));
  EXPECT_EQ(line, "");
  std::freopen("/dev/null", "rb", stdin);
  std::remove("u_stdin.txt");
}

TEST(Units, PauseNeitherPromptsNorBlocksWithoutTerminal) {
  ASSERT_NE(std::freopen("/dev/null", "rb", stdin), nullptr);
  testing::internal::CaptureStdout();
  rt::pause();
  rt::pause("Press Enter");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(Units, StopAndGuard) {
  try {
    rt::stop(1, "Fatal error: incorrect input model file ");
    FAIL();
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.text, "Fatal error: incorrect input model file ");
  }
  testing::internal::CaptureStdout();
  int st = rt::run_guarded([] {
    EXPECT_EQ(rt::open(45, "u_guard.txt", rt::Status::Replace), 0);
    rt::write(45, "('before stop')");
    rt::stop(1, "stopped");
    return 0;
  });
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(st, 1);
  EXPECT_EQ(out, "stopped\n");
  EXPECT_FALSE(rt::is_open(45));
  EXPECT_EQ(slurp("u_guard.txt"), "before stop\n");
  std::remove("u_guard.txt");
  EXPECT_EQ(rt::run_guarded([] { return 2; }), 2);
}

TEST(Units, ClockAndDate) {
  rt::DateTime t = rt::now();
  EXPECT_GE(t.year, 2024);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  float c0 = rt::cpu_seconds();
  volatile double sink = 0;
  for (int k = 0; k < 2000000; ++k) sink = sink + k * 0.5;
  EXPECT_GE(rt::cpu_seconds(), c0);
  EXPECT_GE(c0, 0.0f);
}

}  // namespace

TEST(Units, ConfinedOpensStayInsideTheFolder) {
  namespace fs = std::filesystem;
  const fs::path inside = fs::absolute("confined");
  fs::create_directories(inside / "sub");
  rt::confine_opens(inside.string());
  struct Case {
    std::string name;
    bool allowed;
  };
  const Case cases[] = {
      {(inside / "a.txt").string(), true},
      {(inside / "sub" / "b.txt").string(), true},
      {"confined/c.txt", true},
      {(inside / ".." / "escape.txt").string(), false},
      {"escape.txt", false},
      {"/tmp/pellam-confine-escape.txt", false},
  };
  for (const Case& c : cases) {
    int err = rt::open(41, c.name, rt::Status::Unknown);
    EXPECT_EQ(err == 0, c.allowed) << c.name;
    rt::close(41, false);
  }
  rt::confine_opens({});
  EXPECT_EQ(rt::open(41, "escape.txt", rt::Status::Unknown), 0);
  rt::close(41, false);
  EXPECT_FALSE(fs::exists("/tmp/pellam-confine-escape.txt"));
}

namespace {

// The names in FOLDER, sorted (hidden ones too).
std::vector<std::string> folder_names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// A file of open_replacing takes its name only when complete: before the
// close, after a close without keep, after a stop, and after failed writes
// the name stands for what it stood for, and no other file is left in the
// folder; a complete file replaces a regular file and keeps its permissions.
TEST(Units, ReplacingOpensPutOnlyCompleteFilesInPlace) {
  namespace fs = std::filesystem;
  fs::remove_all("u_repl");
  fs::create_directory("u_repl");
  const std::string t = "u_repl/out.txt";
  const std::vector<std::string> one{"out.txt"};

  ASSERT_EQ(rt::open_replacing(41, t), 0);
  EXPECT_EQ(rt::name_of(41), t);
  rt::write(41, "('new')");
  EXPECT_FALSE(fs::exists(t));
  EXPECT_TRUE(rt::close(41, true));
  EXPECT_EQ(slurp(t), "new\n");
  EXPECT_EQ(folder_names("u_repl"), one);

  ::chmod(t.c_str(), 0640);
  ASSERT_EQ(rt::open_replacing(41, t), 0);
  rt::write(41, "('dropped')");
  rt::close(41, false);
  EXPECT_EQ(slurp(t), "new\n");
  ASSERT_EQ(rt::open_replacing(41, t, rt::Form::Stream), 0);
  rt::write_bytes(41, bytes_of("stream"));
  rt::close_all();  // a file left unfinished
  EXPECT_FALSE(rt::is_open(41));
  EXPECT_EQ(slurp(t), "new\n");
  EXPECT_EQ(folder_names("u_repl"), one);
  ASSERT_EQ(rt::open_replacing(41, t), 0);
  rt::write(41, "('newer')");
  EXPECT_EQ(slurp(t), "new\n");
  EXPECT_TRUE(rt::close(41, true));
  EXPECT_EQ(slurp(t), "newer\n");
  struct stat st;
  ASSERT_EQ(::stat(t.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(folder_names("u_repl"), one);

  // Writes that fail (here beyond the file size limit) leave the old file.
  struct rlimit old_limit;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old_limit;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_EQ(rt::open_replacing(41, t), 0);
  rt::write(41, "(A)", {std::string_view(std::string(100000, 'x'))});
  int error = 0;
  EXPECT_FALSE(rt::flush(41, &error));
  EXPECT_EQ(error, EFBIG);
  EXPECT_FALSE(rt::close(41, true));  // a failure reported by a flush still counts
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_EQ(slurp(t), "newer\n");
  EXPECT_EQ(folder_names("u_repl"), one);
  fs::remove_all("u_repl");
}

// A process killed between giving its new file a hidden name and renaming
// it over the target leaves that copy: the next open of the target removes
// every such copy that no living writer holds (a writer keeps a lock on
// its new file until it has its place). What only looks alike stays: a
// copy something holds, other suffixes, another target's copies, a link.
TEST(Units, ReplacingOpensRemoveCopiesThatKilledWritersLeft) {
  namespace fs = std::filesystem;
  fs::remove_all("u_stale");
  fs::create_directory("u_stale");
  const auto put = [](const std::string& name, const std::string& text) {
    std::ofstream("u_stale/" + name, std::ios::binary) << text;
  };
  put("out.txt", "old\n");
  put(".out.txt.abc123", "left by a killed run\n");
  put(".out.txt.Zz0009", "left by another\n");
  put(".out.txt.held01", "being renamed\n");
  put(".out.txt.abc12", "five characters\n");
  put(".out.txt.ab-123", "not the program's characters\n");
  put(".other.txt.abc123", "another target's\n");
  ::symlink("out.txt", "u_stale/.out.txt.lnk123");
  const int held = ::open("u_stale/.out.txt.held01", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_SH), 0);

  ASSERT_EQ(rt::open_replacing(41, "u_stale/out.txt"), 0);
  rt::write(41, "('new')");
  EXPECT_TRUE(rt::close(41, true));
  ::close(held);
  EXPECT_EQ(slurp("u_stale/out.txt"), "new\n");
  const std::vector<std::string> left{".other.txt.abc123", ".out.txt.ab-123", ".out.txt.abc12",
                                      ".out.txt.held01",   ".out.txt.lnk123", "out.txt"};
  EXPECT_EQ(folder_names("u_stale"), left);
  EXPECT_TRUE(fs::is_symlink("u_stale/.out.txt.lnk123"));
  fs::remove_all("u_stale");
}

// Names that are no regular file are refused before anything is written:
// a fifo, links (to a regular file, to a fifo, dangling), a device where
// one may be made; so are a folder, a missing folder, a file the run reads
// and, for a user who is not the superuser, a regular file that cannot be
// written. Each stays as it was.
TEST(Units, ReplacingOpensRefuseWhatIsNoWritableRegularFile) {
  namespace fs = std::filesystem;
  fs::remove_all("u_odd");
  fs::create_directory("u_odd");
  spit("u_odd/plain.txt", "plain\n");
  ASSERT_EQ(::mkfifo("u_odd/fifo", 0644), 0);
  fs::create_symlink("plain.txt", "u_odd/to_plain");
  fs::create_symlink("fifo", "u_odd/to_fifo");
  fs::create_symlink("nowhere", "u_odd/dangling");
  const bool device = ::mknod("u_odd/full", S_IFCHR | 0644, ::makedev(1, 7)) == 0;
  for (const char* name : {"u_odd/fifo", "u_odd/to_plain", "u_odd/to_fifo", "u_odd/dangling"})
    EXPECT_EQ(rt::open_replacing(41, name), rt::NOT_A_REGULAR_FILE) << name;
  if (device) {
    EXPECT_EQ(rt::open_replacing(41, "u_odd/full"), rt::NOT_A_REGULAR_FILE);
  }
  EXPECT_EQ(rt::open_replacing(41, "u_odd"), EISDIR);
  EXPECT_EQ(rt::open_replacing(41, "u_odd/none/x.txt"), ENOENT);
  EXPECT_EQ(rt::open_replacing(41, ""), ENOENT);
  ASSERT_EQ(rt::open(40, "u_odd/plain.txt", rt::Status::Old), 0);
  rt::close(40);
  EXPECT_EQ(rt::open_replacing(41, "u_odd/plain.txt"), EBUSY);
  rt::close_all();
  ::chmod("u_odd/plain.txt", 0444);
  if (::geteuid() != 0) {
    EXPECT_EQ(rt::open_replacing(41, "u_odd/plain.txt"), EACCES);
  }
  EXPECT_FALSE(rt::is_open(41));
  EXPECT_EQ(slurp("u_odd/plain.txt"), "plain\n");
  EXPECT_TRUE(fs::is_fifo("u_odd/fifo"));
  EXPECT_TRUE(fs::is_symlink("u_odd/to_plain") && fs::is_symlink("u_odd/to_fifo") &&
              fs::is_symlink("u_odd/dangling"));
  if (device) {
    EXPECT_TRUE(fs::is_character_file("u_odd/full"));
  }
  std::vector<std::string> want{"dangling", "fifo", "plain.txt", "to_fifo", "to_plain"};
  if (device) want.insert(want.begin() + 2, "full");
  EXPECT_EQ(folder_names("u_odd"), want);
  fs::remove_all("u_odd");
}

// Names up to the file system's limit of a name (255 bytes here) take their
// new file, over an earlier file too: the hidden name it takes beside that
// file first is cut to the limit. A longer last component is refused at the
// open, before anything is written. The units still open are the new files
// close_all drops.
TEST(Units, ReplacingOpensTakeNamesUpToTheLimitOfAName) {
  namespace fs = std::filesystem;
  fs::remove_all("u_long");
  fs::create_directory("u_long");
  const long limit = ::pathconf("u_long", _PC_NAME_MAX);
  if (limit != 255) GTEST_SKIP() << "a file system whose names take " << limit << " bytes";
  for (const std::size_t n : {247u, 248u, 254u, 255u}) {
    const std::string leaf(n, 'L');
    const std::string t = "u_long/" + leaf;
    spit(t, "old\n");
    ASSERT_EQ(rt::open_replacing(41, t), 0) << n;
    rt::write(41, "('new')");
    EXPECT_TRUE(rt::close(41, true)) << n;
    EXPECT_EQ(slurp(t), "new\n") << n;
    EXPECT_EQ(folder_names("u_long"), std::vector<std::string>{leaf}) << n;
    fs::remove(t);
  }
  EXPECT_EQ(rt::open_replacing(41, "u_long/" + std::string(256, 'L')), ENAMETOOLONG);
  EXPECT_FALSE(rt::is_open(41));

  ASSERT_EQ(rt::open_replacing(42, "u_long/b.txt"), 0);
  ASSERT_EQ(rt::open_replacing(41, "u_long/a.txt"), 0);
  rt::open_memory(43);
  EXPECT_EQ(rt::unfinished_new_files(), (std::vector<int>{41, 42}));
  rt::close_all();
  EXPECT_TRUE(rt::unfinished_new_files().empty());
  EXPECT_TRUE(folder_names("u_long").empty());
  fs::remove_all("u_long");
}

// A close that deletes its file deletes only the regular file it opened:
// a fifo, a device or a link opened by name, or a name that has come to
// stand for another file, stays.
TEST(Units, CloseWithoutKeepRemovesOnlyTheFileItOpened) {
  namespace fs = std::filesystem;
  fs::remove_all("u_keep");
  fs::create_directory("u_keep");
  ASSERT_EQ(::mkfifo("u_keep/fifo", 0644), 0);
  fs::create_symlink("fifo", "u_keep/link");
  for (const char* name : {"u_keep/fifo", "u_keep/link"}) {
    ASSERT_EQ(rt::open(41, name, rt::Status::Replace), 0) << name;
    rt::close(41, false);
  }
  EXPECT_TRUE(fs::is_fifo("u_keep/fifo"));
  EXPECT_TRUE(fs::is_symlink("u_keep/link"));
  ASSERT_EQ(rt::open(41, "u_keep/a.txt", rt::Status::Replace), 0);
  spit("u_keep/b.txt", "other\n");
  fs::rename("u_keep/b.txt", "u_keep/a.txt");
  rt::close(41, false);
  EXPECT_EQ(slurp("u_keep/a.txt"), "other\n");
  fs::remove_all("u_keep");
}
