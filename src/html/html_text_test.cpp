// Tests of the shared HTML text functions: escaping, script literals, the
// number fields (checked against the formatted write) and the line writer.
#include "html/html_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "runtime/rt.h"

namespace pellam {
namespace {

// A byte that can't stand in well-formed text becomes one U+FFFD (EF BF BD) on its own, so the
// count of marks equals the count of bad bytes: the three-byte surrogate gives three marks, the
// overlong pair two. Tab and the apostrophe pass unchanged.
TEST(HtmlText, EscapingGivesWellFormedText) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"<i>x</i> & \"q\"", "&lt;i&gt;x&lt;/i&gt; &amp; &quot;q&quot;"},
      {"plain 'text'\twith tab", "plain 'text'\twith tab"},
      {std::string("a\0b", 3),
       "a\xEF\xBF\xBD"
       "b"},                                                     // NUL
      {"\x01\x1F\x7F", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // controls, DEL
      {"\xCE\xB8 \xE2\x82\xAC \xF0\x9F\x98\x80", "\xCE\xB8 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\xFF\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // stray and cut-off bytes
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogate
      {"\xEF\xBF\xBF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // U+FFFF
  };
  for (const Case& c : cases) EXPECT_EQ(html_escaped(c.in), c.want) << c.in;
}

TEST(HtmlText, ScriptLiteralsCannotEndTheScript) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"abc", "\"abc\""},
      {"</script>", "\"\\u003C/script\\u003E\""},
      {"a\"b\\c'd&", "\"a\\u0022b\\u005Cc\\u0027d\\u0026\""},
      {"x\ny", "\"x\\u000Ay\""},
      {"\xE2\x80\xA8\xCE\xB8", "\"\\u2028\xCE\xB8\""},
      {"\xFF", "\"\\uFFFD\""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_js_string(out, c.in);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

// The number fields give what the formatted write gives, asterisks and
// non-finite values included.
TEST(HtmlText, NumberFieldsMatchTheFormattedWrite) {
  // The values near 10000 and -1000 sit on the edge of F8.3: 9999.9994 rounds to 9999.999 and
  // fills the eight columns, while 9999.9996 rounds to 10000.000, needs nine and overflows.
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                -0.5,
                                0.0004,
                                -0.0004,
                                0.0005,
                                -0.0005,
                                9999.9994,
                                9999.9996,
                                -999.9994,
                                -999.9996,
                                12.5,
                                1.0E7,
                                -1.0E30,
                                1.0E300,
                                std::nan(""),
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()};
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-2000.0, 2000.0);
  for (int i = 0; i < 200; ++i) values.push_back(u(rng));
  // The format in fmt must describe the same field as w, d and plus, or the comparison means
  // nothing.
  struct Field {
    int w, d;
    bool plus;
    const char* fmt;
  };
  // F4.3 has room for just the point and three digits, so 0.5 can't keep its leading zero and -0.5
  // doesn't fit. With the forced sign, 12.5 fills F8.4 exactly as +12.5000.
  const Field fields[] = {{8, 3, false, "(F8.3)"}, {16, 3, false, "(F16.3)"},
                          {5, 2, false, "(F5.2)"}, {10, 2, false, "(F10.2)"},
                          {4, 3, false, "(F4.3)"}, {8, 4, true, "(SP,F8.4)"}};
  for (const Field& f : fields)
    for (double v : values) {
      std::string got;
      append_fixed(got, v, f.w, f.d, f.plus);
      EXPECT_EQ(got, rt::format(f.fmt, {v})) << f.fmt << " " << v;
    }
  // Both sides of each width limit: 99 fits I2 but 100 and -10 don't; 12345 fits I5 but 123456
  // doesn't.
  for (int64_t v : {0LL, 5LL, -3LL, 99LL, 100LL, -10LL, 12345LL, 123456LL}) {
    std::string got;
    append_int(got, v, 2);
    append_int(got, v, 5);
    EXPECT_EQ(got, rt::format("(I2,I5)", {int32_t(v), int32_t(v)})) << v;
  }
}

// A report cell is the fixed-point text, or the dash for a value that is
// not finite.
TEST(HtmlText, ReportCellsDashValuesThatAreNotFinite) {
  struct Case {
    double v;
    int w, d;
    const char* want;
  };
  // A finite value too wide for its field still gives asterisks, not the dash.
  const Case cases[] = {
      {1.5, 8, 3, "   1.500"},
      {-1.0E30, 8, 3, "********"},
      {std::nan(""), 8, 3, "       -"},
      {std::numeric_limits<double>::infinity(), 5, 2, "    -"},
      {-std::numeric_limits<double>::infinity(), 1, 0, "-"},
  };
  for (const Case& c : cases) {
    // Text already in the string must survive, with the padding placed after it.
    std::string got = "<";
    append_cell(got, c.v, c.w, c.d);
    EXPECT_EQ(got, std::string("<") + c.want) << c.v;
  }
}

TEST(HtmlText, LinesAreIndentedAndCut) {
  rt::open_memory(90);
  HtmlLines L(90);
  L.line(4, "<p>text</p>   ");
  L.line(0, "   ");
  // Blanks inside the cell stay; just those at the line's end are cut.
  L.start(2).add("<td>").add_escaped("a<b  ").add("</td>  ").end();
  EXPECT_EQ(rt::contents(90), "    <p>text</p>\n\n  <td>a&lt;b  </td>\n");
  rt::close(90);
  EXPECT_EQ(left_adjusted("   0.500   "), "0.500");
  EXPECT_EQ(left_adjusted("    "), "");
}

}  // namespace
}  // namespace pellam
