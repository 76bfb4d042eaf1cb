// format_test.cpp: formatted and list-directed I/O against gfortran 12.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "runtime/rt.h"

namespace {

// One item of a table case: 'i' int32, 'd' double bits, 'f' float bits,
// 'l' logical, 's' string, 'c' character array; 'I', 'D', 'F' are elements
// of an array passed as one span.
struct TItem {
  char t;
  long long i;           // 'i', 'I', 'l'
  unsigned long long v;  // bits of 'd', 'D', 'f', 'F'
  const char* s;         // 's', 'c'
};
// A list of at most N values held in place, so that the case tables below
// are constants built by the compiler: a table of vectors would be built by
// one start-up function of some thousand vector constructions, which takes
// the compiler minutes under the sanitizers.
template <typename T, std::size_t N>
struct FixedList {
  T v[N]{};
  std::size_t n = 0;
  constexpr FixedList(std::initializer_list<T> values) {
    for (const T& x : values) v[n++] = x;
  }
  constexpr std::span<const T> all() const { return {v, n}; }
  constexpr const T& operator[](std::size_t k) const { return v[k]; }
};

struct WriteCase {
  const char* fmt;
  FixedList<TItem, 48> items;
  const char* want;
};
constexpr WriteCase kWrites[] = {
#include "runtime/fmt_table.inc"
};

struct ReadCase {
  const char* fmt;
  const char* input;
  const char* types;
  int status;  // 0, -1 or 1 for any positive code
  FixedList<const char*, 8> values;
};
constexpr ReadCase kReads[] = {
#include "runtime/read_table.inc"
};

// Storage for the items of one case (spans must stay valid during the write).
struct Built {
  std::vector<int32_t> ints;
  std::vector<double> doubles;
  std::vector<float> floats;
  std::vector<rt::Item> items;
};

void build(std::span<const TItem> in, Built& b) {
  b.ints.reserve(in.size());
  b.doubles.reserve(in.size());
  b.floats.reserve(in.size());
  for (std::size_t k = 0; k < in.size();) {
    const TItem& t = in[k];
    switch (t.t) {
      case 'i':
        b.items.emplace_back(static_cast<int32_t>(t.i));
        ++k;
        break;
      case 'd':
        b.items.emplace_back(std::bit_cast<double>(static_cast<uint64_t>(t.v)));
        ++k;
        break;
      case 'f':
        b.items.emplace_back(std::bit_cast<float>(static_cast<uint32_t>(t.v)));
        ++k;
        break;
      case 'l':
        b.items.emplace_back(t.i != 0);
        ++k;
        break;
      case 's':
        b.items.emplace_back(std::string_view(t.s));
        ++k;
        break;
      case 'c':
        b.items.emplace_back(rt::Chars{t.s});
        ++k;
        break;
      default: {
        std::size_t j = k;
        while (j < in.size() && in[j].t == t.t) ++j;
        if (t.t == 'I') {
          std::size_t at = b.ints.size();
          for (std::size_t m = k; m < j; ++m) b.ints.push_back(static_cast<int32_t>(in[m].i));
          b.items.emplace_back(std::span<const int32_t>(b.ints.data() + at, j - k));
        } else if (t.t == 'D') {
          std::size_t at = b.doubles.size();
          for (std::size_t m = k; m < j; ++m)
            b.doubles.push_back(std::bit_cast<double>(static_cast<uint64_t>(in[m].v)));
          b.items.emplace_back(std::span<const double>(b.doubles.data() + at, j - k));
        } else {
          std::size_t at = b.floats.size();
          for (std::size_t m = k; m < j; ++m)
            b.floats.push_back(std::bit_cast<float>(static_cast<uint32_t>(in[m].v)));
          b.items.emplace_back(std::span<const float>(b.floats.data() + at, j - k));
        }
        k = j;
      }
    }
  }
}

std::string describe(std::span<const TItem> in) {
  std::string s;
  char buf[64];
  for (const TItem& t : in) {
    if (t.t == 's' || t.t == 'c') {
      s += std::string("'") + t.s + "' ";
    } else if (t.t == 'd' || t.t == 'D') {
      std::snprintf(buf, sizeof buf, "%.17g ", std::bit_cast<double>(static_cast<uint64_t>(t.v)));
      s += buf;
    } else if (t.t == 'f' || t.t == 'F') {
      std::snprintf(buf, sizeof buf, "%.9gf ", std::bit_cast<float>(static_cast<uint32_t>(t.v)));
      s += buf;
    } else {
      s += std::to_string(t.i) + " ";
    }
  }
  return s;
}

TEST(Format, GfortranWriteTable) {
  int failures = 0;
  for (const WriteCase& c : kWrites) {
    Built b;
    build(c.items.all(), b);
    rt::open_memory(77);
    if (std::strcmp(c.fmt, "*") == 0) {
      // write_list takes an initializer list: pass up to the items through
      // list_format, which write_list uses.
      rt::write(77, "(A)", {rt::list_format(b.items)});
    } else {
      rt::write(77, c.fmt, std::span<const rt::Item>(b.items));
    }
    std::string got = rt::contents(77);
    rt::close(77);
    if (got != c.want) {
      ++failures;
      ADD_FAILURE() << "format " << c.fmt << " items " << describe(c.items.all()) << "\n  want ["
                    << c.want << "]\n  got  [" << got << "]";
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Format, InternalWriteJoinsRecords) {
  EXPECT_EQ(rt::format("(I3/I3)", {1, 2}), "  1\n  2");
  EXPECT_EQ(rt::format("('ab')"), "ab");
  EXPECT_EQ(rt::format("(A,I2)", {std::string_view("x="), 5}), "x= 5");
}

// A figure too wide for its field widens the field instead of turning into
// asterisks; one that fits is written as Iw writes it.
TEST(Format, IntFieldWidensForWideFigures) {
  const struct {
    std::int64_t value;
    int width;
    const char* want;
  } cases[] = {
      {40000000, 9, " 40000000"},
      {999999999, 9, "999999999"},
      {2147485129, 9, "2147485129"},
      {-123456789, 9, "-123456789"},
      {12345678901234, 9, "12345678901234"},
      {0, 4, "   0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rt::int_field(c.value, c.width), c.want);
    const bool fits = std::string(c.want).size() == std::size_t(c.width);
    if (fits) {
      EXPECT_EQ(rt::format("(I" + std::to_string(c.width) + ")", {std::int32_t(c.value)}), c.want);
    }
  }
}

TEST(Format, WriteListGoesToUnit) {
  rt::open_memory(78);
  rt::write_list(78, {std::string_view("Iteration:"), 12, 1.5});
  EXPECT_EQ(rt::contents(78), " Iteration:          12   1.5000000000000000     \n");
  rt::close(78);
}

TEST(Format, SpansOfStrings) {
  std::vector<std::string> names = {"A", "BB", "CCC"};
  EXPECT_EQ(rt::format("(3A4)", {std::span<const std::string>(names)}), "   A  BB CCC");
}

TEST(Format, RunTimeFormatTexts) {
  // a format built at run time with an internal write
  std::string fmt =
      rt::format("(A,I3,A)", {std::string_view("(A9,A,"), 2, std::string_view("(f9.3,3x),A)")});
  EXPECT_EQ(fmt, "(A9,A,  2(f9.3,3x),A)");
  EXPECT_EQ(rt::format(fmt, {std::string_view("ITEM01"), std::string_view("  Phi"), 0.5, -0.25,
                             std::string_view(" --")}),
            "   ITEM01  Phi    0.500      -0.250    --");
}

TEST(Format, MalformedFormatsDoNotCrash) {
  EXPECT_EQ(rt::format("I4", {5}), "");
  EXPECT_EQ(rt::format("(I4", {5}), "   5");
  EXPECT_EQ(rt::format("('abc)", {5}), "abc)");
  EXPECT_EQ(rt::format("('x')", {5}), "x");      // no data descriptor for the item
  EXPECT_EQ(rt::format("(I4)", {1.5}), "****");  // real under I
  EXPECT_EQ(rt::format("(A3)", {5}), "***");
  EXPECT_EQ(rt::format("(F5.1)", {5}), "  5.0");  // integer under F is converted
  EXPECT_EQ(rt::format("(Y5)", {5}), "");
}

TEST(Format, DollarKeepsTheRecordOpen) {
  rt::open_memory(79);
  rt::write(79, "(A,$)", {std::string_view("prompt: ")});
  rt::write(79, "(A)", {std::string_view("answer")});
  EXPECT_EQ(rt::contents(79), "prompt: answer\n");
  // a line of labels written without advancing, ended by an empty list write
  rt::open_memory(79);
  rt::write(79, "(A16,$)", {"ITEM1"});
  rt::write(79, "(A16,$)", {"ITEM2"});
  rt::write_list(79, {});
  EXPECT_EQ(rt::contents(79), "           ITEM1           ITEM2\n");
  rt::close(79);
}

// ---------------------------------------------------------------- reads

std::string hex_of(double v) {
  char b[24];
  std::snprintf(b, sizeof b, "%016llX",
                static_cast<unsigned long long>(std::bit_cast<uint64_t>(v)));
  return b;
}
std::string hex_of(float v) {
  char b[24];
  std::snprintf(b, sizeof b, "%08X", std::bit_cast<uint32_t>(v));
  return b;
}

TEST(Format, GfortranReadTable) {
  int failures = 0;
  for (const ReadCase& c : kReads) {
    std::vector<std::string> types;
    {
      std::string t;
      for (const char* p = c.types;; ++p) {
        if (*p == ' ' || *p == '\0') {
          if (!t.empty()) types.push_back(t);
          t.clear();
          if (!*p) break;
        } else {
          t.push_back(*p);
        }
      }
    }
    std::vector<int32_t> iv(types.size(), -99);
    std::vector<double> dv(types.size(), -99);
    std::vector<float> fv(types.size(), -99);
    bool lv[16] = {};
    std::vector<std::string> sv(types.size(), "#");
    std::vector<rt::Target> targets;
    for (std::size_t k = 0; k < types.size(); ++k) {
      char t = types[k][0];
      if (t == 'i')
        targets.emplace_back(&iv[k]);
      else if (t == 'd')
        targets.emplace_back(&dv[k]);
      else if (t == 'f')
        targets.emplace_back(&fv[k]);
      else if (t == 'l')
        targets.emplace_back(&lv[k]);
      else {
        // CHARACTER*N holding "#"
        sv[k].assign(static_cast<std::size_t>(std::stoi(types[k].substr(1))), ' ');
        sv[k][0] = '#';
        targets.emplace_back(&sv[k]);
      }
    }
    rt::set_contents(76, c.input);
    int st = std::strcmp(c.fmt, "*") == 0
                 ? rt::read_list(76, std::span<const rt::Target>(targets))
                 : rt::read(76, c.fmt, std::span<const rt::Target>(targets));
    rt::close(76);
    int norm = st == 0 ? 0 : (st < 0 ? -1 : 1);
    std::string got = "status " + std::to_string(norm);
    std::string want = "status " + std::to_string(c.status);
    for (std::size_t k = 0; k < types.size(); ++k) {
      char t = types[k][0];
      want += std::string(" ") + c.values[k];
      got.push_back(' ');
      if (t == 'i')
        got.append(std::to_string(iv[k]));
      else if (t == 'd')
        got.append(hex_of(dv[k]));
      else if (t == 'f')
        got.append(hex_of(fv[k]));
      else if (t == 'l')
        got.append(lv[k] ? "T" : "F");
      else {
        // CHARACTER*N: the value padded or cut to N, unchanged ("#"s) when not read
        std::string s = sv[k];
        s.resize(static_cast<std::size_t>(std::stoi(types[k].substr(1))), ' ');
        got.append("[").append(s).append("]");
      }
    }
    if (norm != 0) {
      // after an error or end gfortran leaves targets undefined: compare the status only
      got = got.substr(0, 8);
      want = want.substr(0, 8);
    }
    if (got != want) {
      ++failures;
      ADD_FAILURE() << "read " << c.fmt << " from [" << c.input << "]\n  want " << want
                    << "\n  got  " << got;
    }
  }
  EXPECT_EQ(failures, 0);
}

TEST(Format, ReadStringRecords) {
  int a = 0, b = 0;
  EXPECT_EQ(rt::read_string("  1\n  2", "(I3/I3)", {&a, &b}), 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(rt::read_string("  1", "(I3/I3)", {&a, &b}), -1);
  double x = 0;
  EXPECT_EQ(rt::read_string("12345", "(F5.2)", {&x}), 0);
  EXPECT_EQ(x, 123.45);
  EXPECT_GT(rt::read_string("1x", "(F5.2)", {&x}), 0);
  std::string s;  // A without width into an empty string takes the rest of the record
  EXPECT_EQ(rt::read_string("abc def  ", "(A)", {&s}), 0);
  EXPECT_EQ(s, "abc def  ");
  std::vector<double> v(3);
  EXPECT_EQ(rt::read_string("1 2 3", "(3F2.0)", {std::span<double>(v)}), 0);
  EXPECT_EQ(v, (std::vector<double>{1, 2, 3}));
  int32_t n = 0;
  EXPECT_EQ(rt::read_list_string("3*4 /", {&n}), 0);
  EXPECT_EQ(n, 4);
  // A repeat count beyond int is a bad value, not a wrapped count (it was
  // 2 repeats here).
  int32_t m = 0;
  n = 0;
  EXPECT_EQ(rt::read_list_string("4294967298*4 5 /", {&n, &m}), rt::IOSTAT_BAD_VALUE);
  EXPECT_EQ(m, 0);
}

TEST(Format, ReadEndAndErrorKeepEarlierValues) {
  rt::set_contents(75, "  7  x\n");
  int a = 0, b = 0;
  EXPECT_EQ(rt::read(75, "(2I3)", {&a, &b}), rt::IOSTAT_BAD_VALUE);
  EXPECT_EQ(a, 7);
  EXPECT_EQ(rt::read(75, "(I3)", {&a}), -1);
  rt::close(75);
}

}  // namespace

// A data format given by the user is checked before any read: it must parse
// and its data edits must read numbers with a field width.
TEST(Format, CheckReadFormat) {
  const struct {
    const char* fmt;
    int n;
    const char* why;  // nullptr: the format reads the N reals
  } kCases[] = {
      {"(5F1.0)", 5, nullptr},
      {"(F2.0,2F1.0)", 3, nullptr},
      {"(F1.0)", 7, nullptr},  // reversion: one value a record
      {"(2I3,T10,E8.2/G9.3,1X,D5.1,EN8.2,ES8.2)", 7, nullptr},
      {"(2I1,%,3I1)", 5, "unexpected character '%'"},
      {"(INF)", 1, "unexpected character 'N'"},
      {"(F1.0,X,Z)", 3, "cannot read a number"},
      {"(F1.0,A3)", 2, "cannot read a number"},
      {"(L1)", 1, "cannot read a number"},
      {"(F)", 1, "without a field width"},
      {"(I0)", 1, "without a field width"},
      {"(F1.0,'X')", 2, "character constant"},
      {"(1X)", 1, "no data edit descriptor"},
      {"(F1.0,100000(100000(1X)))", 2, "no data edit descriptor"},
      {"5F1.0", 5, "left parenthesis"},
      // Nine digits at most: a longer number was taken as its first nine.
      {"(F1.0,999999999X)", 1, nullptr},
      {"(F1.0,1000000000X)", 1, "more than 9 digits"},
      {"(10000000000F1.0)", 5, "more than 9 digits"},
      {"(F1234567890.0)", 1, "more than 9 digits"},
      {"(F10.1234567890)", 1, "more than 9 digits"},
  };
  testing::internal::CaptureStderr();
  for (const auto& c : kCases) {
    const std::string why = rt::check_read_format(c.fmt, c.n);
    if (c.why == nullptr)
      EXPECT_EQ(why, "") << c.fmt;
    else
      EXPECT_NE(why.find(c.why), std::string::npos) << c.fmt << ": " << why;
  }
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Nested repeats of positioning between the data edits are bounded for the
// whole statement, not only between two data edits: such a statement ends
// within a few million edits instead of running for minutes.
TEST(Format, NestedPositioningRepeatsAreBoundedPerStatement) {
  testing::internal::CaptureStderr();
  const std::vector<int32_t> v(50, 7);
  const std::string out =
      rt::format("(I2,9(99(99999(1X)),I2))", {std::span<const int32_t>(v)});
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, 2), " 7");
  EXPECT_LT(out.size(), std::size_t(200000000));
  int32_t a = 0, b = 0;
  EXPECT_EQ(rt::read_string(" 1 2", "(I2,9(99(99999(1X)),I2))", {&a, &b}), rt::IOSTAT_FORMAT);
}
