// fast_read_test.cpp: the fast paths of formatted I/O against the general
// ones. Reads: the plan-driven READ and its real-field reader give what the
// general interpreter gives (values to the bit, statuses, records used) for
// a table of valid and malformed fields and for random fields and formats.
// Writes: the number editing from std::to_chars writes the bytes that the
// printf-based editing wrote, for random values under random edits.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "runtime/rt.h"
#include "runtime/rt_detail.h"

namespace {

std::string show(std::string_view s) {
  std::string o = "[";
  for (char c : s) {
    if (c == '\n')
      o.append("\\n");
    else if (c == '\t')
      o.append("\\t");
    else
      o.push_back(c);
  }
  o.push_back(']');
  return o;
}

// Restores both fast paths after each test.
class FastPath : public testing::Test {
 protected:
  void TearDown() override {
    rt::detail::set_fast_read(true);
    rt::detail::set_printf_digits(false);
  }
};

// Valid and malformed fields: letters, two signs, lone points and signs,
// exponents (overlong too), embedded blanks and tabs (read under BN and BZ),
// commas, Infinity and NaN, zeros with signs, more digits than a double
// holds, values beyond the exact powers of ten.
const char* const kFields[] = {
    "", " ", "     ", "1", "7", "0", "-0", "+0", "-0.0", "-.0", "-0.", "12345", "-12345",
    "1.5", "-1.5", "+1.5", ".5", "-.5", "5.", "1 2", " 1 2 ", "1 . 5", " -1 2", "- 1",
    "-  ", "+ ", "-", "+", ".", " . ", "-.", "+.", "..", "1..", "1.2.3", "abc", "1a", "a1",
    "1x ", "+-1", "-+1", "--1", "++1", "1+-2", "1-", "1+", "1E", "1E+", "1E-", "1E2",
    "1e2", "1D2", "1d-2", "1Q2", "1.5E2", "1.5+2", "1.5-2", "15E2", "1.5D-2", "1E 2",
    "1E2 3", "1E99999", "1E-99999", "1E9999", "1E-9999", "1E400", "1E-400", "1E308",
    "1E+0000000000000000000002", "1E2.", "1E2a", "E2", "-E2", ".E2", "1.E2", "inf", "INF",
    "-inf", "Infinity", "-Infinity", "+infinity", "nan", "NaN", "-nan", "nan(0x1)",
    "nan(", "infx", "1\t2", "\t1", "1\t", "9007199254740992", "9007199254740993",
    "9007199254740991", "18014398509481985", "12345678901234567890",
    "1234567890123456789", "0.000000000000000000000000001", "00000000000000000000001",
    "99999999999999999999999", "1797693134862315708145274237317043567981",
    "4.9E-324", "2.2250738585072014E-308", "16777216", "16777217", "16777215", "0.1",
    "0.2", "0.3", "3.14159265358979323846", "1.00000000000000011102230246251565404236",
    "9.999999999999999e22", "1e22", "1e23", "123456789012345678901234567890.5",
    "1,2", ",", "1,", "1 ,5"};

// The general and the fast reader of one field.
struct FieldResult {
  int status;
  std::uint64_t bits;
  bool operator==(const FieldResult&) const = default;
};

FieldResult general(std::string_view f, int d, int k, bool bz, bool single) {
  double x = -7;
  const int e = rt::detail::read_real_field(f, d, k, bz, single, x);
  return {e, e ? 0 : std::bit_cast<std::uint64_t>(x)};
}

// The fast reader as the plan uses it: the general one takes what it leaves.
FieldResult fast(std::string_view f, int d, int k, bool bz, bool single, bool& taken) {
  double x = -7;
  taken = rt::detail::fast_real_field(f, d, k, bz, single, x);
  if (taken) return {0, std::bit_cast<std::uint64_t>(x)};
  return general(f, d, k, bz, single);
}

TEST_F(FastPath, FieldTableGivesTheGeneralReadersResults) {
  int taken_count = 0;
  for (const char* field : kFields) {
    for (int d : {0, 1, 2, 5}) {
      for (int k : {0, 1, -2}) {
        for (bool bz : {false, true}) {
          for (bool single : {false, true}) {
            bool taken = false;
            const FieldResult a = general(field, d, k, bz, single);
            const FieldResult b = fast(field, d, k, bz, single, taken);
            taken_count += taken;
            EXPECT_EQ(a, b) << show(field) << " d=" << d << " k=" << k << " bz=" << bz
                            << " single=" << single << " taken=" << taken;
          }
        }
      }
    }
  }
  EXPECT_GT(taken_count, 1000);  // the plain fields do take the fast road
  // A malformed field is never the fast reader's: it is refused as before.
  double x = 0;
  for (const char* bad : {"abc", "1.2.3", "1E", "1a", "1+", "1E2a", "1 . 5 x", "-1-"}) {
    EXPECT_FALSE(rt::detail::fast_real_field(bad, 0, 0, false, false, x)) << bad;
    EXPECT_EQ(rt::detail::read_real_field(bad, 0, 0, false, false, x), rt::IOSTAT_BAD_VALUE)
        << bad;
  }
}

// One READ statement's outcome: the status and every target's bits.
struct Outcome {
  int status;
  std::vector<std::uint64_t> values;
  bool operator==(const Outcome&) const = default;
};

// Reads TEXT with FMT into targets of the kinds of KINDS ('d' double, 'f'
// float, 'i' int; 'D', 'F', 'I' an array of 4), starting from -7; then
// reads one more record with "(A)", which tells how many records the READ
// took.
Outcome read_with(std::string_view text, std::string_view fmt, std::string_view kinds, bool fast) {
  rt::detail::set_fast_read(fast);
  std::vector<double> d(kinds.size() * 4, -7);
  std::vector<float> f(kinds.size() * 4, -7);
  std::vector<std::int32_t> i(kinds.size() * 4, -7);
  std::vector<rt::Target> t;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    switch (kinds[k]) {
      case 'd': t.emplace_back(&d[4 * k]); break;
      case 'f': t.emplace_back(&f[4 * k]); break;
      case 'i': t.emplace_back(&i[4 * k]); break;
      case 'D': t.emplace_back(std::span<double>(&d[4 * k], 4)); break;
      case 'F': t.emplace_back(std::span<float>(&f[4 * k], 4)); break;
      default: t.emplace_back(std::span<std::int32_t>(&i[4 * k], 4)); break;
    }
  }
  rt::set_contents(61, text);
  Outcome o;
  o.status = rt::read(61, fmt, std::span<const rt::Target>(t));
  std::string rest;
  o.values.push_back(std::uint64_t(rt::read(61, "(A)", {&rest}) + 100));
  for (char c : rest) o.values.push_back(std::uint64_t(static_cast<unsigned char>(c)));
  for (std::size_t k = 0; k < d.size(); ++k) {
    o.values.push_back(std::bit_cast<std::uint64_t>(d[k]));
    o.values.push_back(std::bit_cast<std::uint32_t>(f[k]));
    o.values.push_back(std::uint32_t(i[k]));
  }
  rt::close(61);
  rt::detail::set_fast_read(true);
  return o;
}

// Formats of data files and of the other readers of numbers: repeats,
// groups, reversion, slashes, positioning, BN/BZ, kP, every numeric edit,
// and formats the plan leaves to the general interpreter.
const char* const kFormats[] = {
    "(5F1.0)", "(3F4.1)", "(2F5.2,F3.0)", "(BZ,2F3.1)", "(BN,F4.1,BZ,F4.1)", "(1P,F6.2,F4.0)",
    "(-2P,F6.1)", "(I3,F4.0,T2,F3.1)", "(F3.0/F3.0)", "(2I2,TL1,F3.0)", "(F2.0,3X,F2.0)",
    "(T5,F2.0,T1,F2.0)", "(2(F2.0,1X),I3)", "(F3.0)", "(I4)", "(G6.2,E7.1,D6.1)",
    "(EN8.2,ES8.2)", "(F2.0,:,F3.0)", "(F4.1,//,F4.1)", "(3I1,/,2(F2.0))", "(F3.1,TR2,TL4,F3.1)",
    "(2(F2.0,/))", "(F)", "(I)", "(G4.1)", "(F2.0,'x')", "(F2.0,A2)", "(Z2,F2.0)", "(L1,F2.0)",
    "(1X)", "(F2.0,2(1X,TL1))", "(F2.0,100(1X,TL1),F2.0)", "(BZ,I3,BN,I3)"};

// Characters of random records: digits and blanks mostly, with points,
// signs, exponent letters, commas, tabs and letters among them.
std::string random_text(std::mt19937& gen) {
  static const char kChars[] = "0123456789 0123456789  .  .+-EeDdQ,\tx";
  std::uniform_int_distribution<int> records(1, 3), length(0, 14), pick(0, sizeof kChars - 2);
  std::string s;
  const int n = records(gen);
  for (int r = 0; r < n; ++r) {
    if (r) s.push_back('\n');
    const int len = length(gen);
    for (int c = 0; c < len; ++c) s.push_back(kChars[pick(gen)]);
  }
  return s;
}

TEST_F(FastPath, StatementsGiveTheGeneralInterpretersResults) {
  std::mt19937 gen(20240531);
  const char* const kinds[] = {"d", "f", "i", "dd", "ddd", "dfi", "D", "F", "I", "Dd", "iD", "DD"};
  int cases = 0;
  testing::internal::CaptureStderr();
  for (const char* fmt : kFormats) {
    for (const char* k : kinds) {
      for (int rep = 0; rep < 60; ++rep) {
        const std::string text = random_text(gen);
        const Outcome a = read_with(text, fmt, k, false);
        const Outcome b = read_with(text, fmt, k, true);
        ++cases;
        EXPECT_EQ(a, b) << fmt << " " << k << " " << show(text);
      }
    }
  }
  // The table's fields one to a record, each under several formats.
  for (const char* field : kFields) {
    for (const char* fmt : {"(F8.2)", "(BZ,F8.2)", "(1P,F8.2)", "(I8)", "(BZ,I8)", "(G8.0)",
                            "(2F4.1)", "(E10.3)"}) {
      for (const char* k : {"d", "f", "i", "D"}) {
        const Outcome a = read_with(field, fmt, k, false);
        const Outcome b = read_with(field, fmt, k, true);
        ++cases;
        EXPECT_EQ(a, b) << fmt << " " << k << " " << show(field);
      }
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(cases, 20000);
}

// Plain one-digit data read the same both ways, record after record, also
// from a file unit; the end of the data comes at the same READ.
TEST_F(FastPath, DataRecordsFromAFileUnit) {
  std::mt19937 gen(7);
  std::string text;
  for (int r = 0; r < 200; ++r) {
    for (int c = 0; c < 30; ++c) text.push_back(char('0' + gen() % 5));
    if (r % 17 == 3) text[text.size() - 4] = 'x';  // an unreadable field now and then
    if (r % 13 == 5) text.resize(text.size() - 7);  // a short record
    text.push_back(r % 11 == 0 ? '\r' : ' ');
    text.push_back('\n');
  }
  std::vector<std::vector<double>> rows[2];
  std::vector<int> status[2];
  for (int pass = 0; pass < 2; ++pass) {
    rt::detail::set_fast_read(pass == 1);
    {
      std::FILE* f = std::fopen("fast_read_test.dat", "wb");
      ASSERT_NE(f, nullptr);
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
    }
    ASSERT_EQ(rt::open(62, "fast_read_test.dat", rt::Status::Old), 0);
    for (;;) {
      std::vector<double> row(30, -7);
      const int e = rt::read(62, "(30F1.0)", {std::span<double>(row)});
      status[pass].push_back(e);
      rows[pass].push_back(row);
      if (e == rt::IOSTAT_END) break;
    }
    rt::close(62, false);
  }
  EXPECT_EQ(status[0], status[1]);
  EXPECT_EQ(rows[0], rows[1]);
  EXPECT_EQ(status[1].size(), 201u);
}

// A prepared READ of N reals gives, record after record, the status and the
// values of the general interpreter: the formats of the table with random
// records, and one-digit data records of 30 fields with now and then a
// blank, a sign, a letter, a byte above 127, or a short record (the runs of
// digits are read eight at a time).
TEST_F(FastPath, PreparedReadsGiveTheGeneralInterpretersResults) {
  std::mt19937 gen(20241213);
  auto general_read = [](std::string_view text, std::string_view fmt, std::vector<double>& v) {
    rt::detail::set_fast_read(false);
    const int e = rt::read_string(text, fmt, {std::span<double>(v)});
    rt::detail::set_fast_read(true);
    return e;
  };
  auto bits = [](const std::vector<double>& v) {
    std::vector<std::uint64_t> b;
    for (double x : v) b.push_back(std::bit_cast<std::uint64_t>(x));
    return b;
  };
  int cases = 0;
  testing::internal::CaptureStderr();
  for (const char* fmt : kFormats) {
    for (std::size_t n : {1, 3, 4}) {
      const rt::PreparedRead prepared(fmt, n);
      for (int rep = 0; rep < 40; ++rep) {
        const std::string text = random_text(gen);
        std::vector<double> a(n, -7), b(n, -7);
        const int ea = general_read(text, fmt, a);
        const int eb = prepared.read(text, b);
        ++cases;
        EXPECT_EQ(ea, eb) << fmt << " " << n << " " << show(text);
        EXPECT_EQ(bits(a), bits(b)) << fmt << " " << n << " " << show(text);
      }
    }
  }
  const rt::PreparedRead thirty("(30F1.0)", 30);
  static const char kOdd[] = " \t,+-.xE\xC3\xA9";
  for (int rep = 0; rep < 3000; ++rep) {
    std::string text;
    for (int c = 0; c < 30; ++c) text.push_back(char('0' + gen() % 10));
    if (rep % 3 == 1) text[gen() % 30] = kOdd[gen() % (sizeof kOdd - 1)];
    if (rep % 7 == 2) text.resize(gen() % 30);
    if (rep % 5 == 3) text.append(" 12");
    std::vector<double> a(30, -7), b(30, -7);
    const int ea = general_read(text, "(30F1.0)", a);
    const int eb = thirty.read(text, b);
    ++cases;
    EXPECT_EQ(ea, eb) << show(text);
    EXPECT_EQ(bits(a), bits(b)) << show(text);
    // A target of another length, and the general reader switched off, take
    // the general road.
    std::vector<double> c(29, -7), d(29, -7);
    EXPECT_EQ(general_read(text, "(30F1.0)", c), thirty.read(text, d));
    EXPECT_EQ(bits(c), bits(d));
    rt::detail::set_fast_read(false);
    std::vector<double> e(30, -7);
    EXPECT_EQ(thirty.read(text, e), ea);
    rt::detail::set_fast_read(true);
    EXPECT_EQ(bits(a), bits(e));
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(cases, 6000);
}

// Rows of N one-digit fields (N about the widths the digits are read in),
// and formats that only look like them, read with a fill value: the values
// and statuses of the general interpreter on targets set to the fill first,
// for rows of digits alone, with a line end, CR or other character inside or
// just after the N digits, short rows and longer ones; what the target held
// before never shows.
TEST_F(FastPath, PreparedDigitRowsWithAFill) {
  std::mt19937 gen(20261214);
  static const char kOdd[] = " \t,+-.x\r\n/:\x80\xFF";
  int cases = 0;
  testing::internal::CaptureStderr();
  for (std::size_t n : {1, 2, 7, 8, 9, 15, 16, 17, 24, 30, 31, 32, 33, 47, 64}) {
    const std::string plain = "(" + std::to_string(n) + "F1.0)";
    std::vector<std::string> fmts = {plain, "(" + std::to_string(n) + "F1.0/)",
                                     "(1X," + std::to_string(n) + "F1.0)", "(F1.0)",
                                     "(" + std::to_string(n) + "F1.0,'x')"};
    if (n > 1) fmts.push_back("(F1.0," + std::to_string(n - 1) + "F1.0)");
    if (n % 2 == 0) fmts.push_back("(" + std::to_string(n / 2) + "(2F1.0))");
    if (n > 2) fmts.push_back("(2F1.0,F2.0," + std::to_string(n - 3) + "F1.0)");
    for (const std::string& fmt : fmts) {
      const rt::PreparedRead prepared(fmt, n);
      for (int rep = 0; rep < 200; ++rep) {
        std::string text;
        const std::size_t len = n + 3;
        for (std::size_t c = 0; c < len; ++c) text.push_back(char('0' + gen() % 10));
        if (rep % 2 == 1) text[gen() % len] = kOdd[gen() % (sizeof kOdd - 1)];
        if (rep % 5 == 2) text.resize(n - 1 + gen() % 3);
        if (rep % 7 == 4) text.append("\n12345");
        const double fill = rep % 3 == 0 ? 9.0 : -1.5;
        std::vector<double> a(n, fill), b(n, 77.0);
        rt::detail::set_fast_read(false);
        const int ea = rt::read_string(text, fmt, {std::span<double>(a)});
        rt::detail::set_fast_read(true);
        const int eb = prepared.read(text, b, fill);
        ++cases;
        EXPECT_EQ(ea, eb) << fmt << " " << show(text);
        EXPECT_EQ(a, b) << fmt << " " << show(text);
      }
    }
  }
  testing::internal::GetCapturedStderr();
  EXPECT_GT(cases, 20000);
}

// ---------------------------------------------------------------- writes

double random_value(std::mt19937_64& gen) {
  std::uniform_int_distribution<int> kind(0, 9);
  switch (kind(gen)) {
    case 0: return std::bit_cast<double>(gen());  // any bits: NaN, Infinity, subnormals
    case 1: return double(std::int64_t(gen() % 2000001) - 1000000) / 1000.0;
    case 2: return double(std::int64_t(gen() % 200001) - 100000) / 8.0;  // exact ties
    case 3: return 0.0;
    case 4: return -0.0;
    case 5: {
      std::uniform_real_distribution<double> u(-1, 1);
      return u(gen) * std::pow(10.0, double(int(gen() % 40) - 20));
    }
    case 6: return double(int(gen() % 100)) + 0.5;
    case 7: return std::ldexp(double(gen() >> 11), int(gen() % 200) - 150);
    case 8: return std::nextafter(std::pow(10.0, double(int(gen() % 30) - 15)), 0.0);
    default: {
      std::uniform_real_distribution<double> u(-1e6, 1e6);
      return u(gen);
    }
  }
}

std::string random_edit(std::mt19937_64& gen) {
  static const char* const kScale[] = {"", "", "", "1P,", "2P,", "-1P,", "0P,", "SP,"};
  static const char* const kKinds[] = {"F", "E", "D", "ES", "EN", "G"};
  const int w = int(gen() % 30);
  const int d = int(gen() % 20);
  std::string e = kScale[gen() % 8];
  e.append(kKinds[gen() % 6]).append(std::to_string(w));
  if (gen() % 8 != 0 || w == 0) e.append(".").append(std::to_string(d));
  if (e.find('F') == std::string::npos && gen() % 4 == 0)
    e.append("E").append(std::to_string(gen() % 5));
  return e;
}

TEST_F(FastPath, WriterGivesThePrintfFormattersBytes) {
  std::mt19937_64 gen(314159);
  int cases = 0;
  testing::internal::CaptureStderr();
  for (int rep = 0; rep < 6000; ++rep) {
    std::string fmt = "(";
    fmt.append(random_edit(gen)).append(",").append(random_edit(gen)).append(")");
    const double x = random_value(gen);
    const float y = static_cast<float>(random_value(gen));
    for (bool single : {false, true}) {
      rt::detail::set_printf_digits(true);
      const std::string old = single ? rt::format(fmt, {y, y}) : rt::format(fmt, {x, x});
      rt::detail::set_printf_digits(false);
      const std::string now = single ? rt::format(fmt, {y, y}) : rt::format(fmt, {x, x});
      ++cases;
      EXPECT_EQ(old, now) << fmt << " " << (single ? double(y) : x);
    }
    // List-directed output and the integer edits too.
    const std::int32_t n = static_cast<std::int32_t>(gen());
    rt::detail::set_printf_digits(true);
    const std::string old = rt::list_format(std::vector<rt::Item>{x, y, n}) +
                            rt::format("(I12,G0,F0.3,E0.4)", {n, x, x, x});
    rt::detail::set_printf_digits(false);
    const std::string now = rt::list_format(std::vector<rt::Item>{x, y, n}) +
                            rt::format("(I12,G0,F0.3,E0.4)", {n, x, x, x});
    EXPECT_EQ(old, now) << x;
  }
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(cases, 12000);
}

}  // namespace
