/*
 * Holds the listing printers to their exact text: a test calls a printer on a small table of
 * values and compares the appended string, blanks and line ends included, with the wanted one.
 * Printers that need variable names take them from a session that sessionWithNames builds in
 * memory. Several tests also check the returned count, which covers the appended characters and
 * not what the string held before. The wanted strings spell out the layout, so a change of a
 * column width or a format has to be carried into them.
 */
#include "printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>
#include <vector>

namespace tabulon {
namespace {

std::string fixedClock() { return "Sat Dec 12 23:46:13 2026"; }

// A session whose name table holds the given names (33 bytes each).
AnalysisSession sessionWithNames(const std::vector<std::string>& names) {
  // This setting lives outside the session and has to agree with the 33 bytes used below for the
  // table's size and offsets.
  nameWidth = 33;
  AnalysisSession s;
  s.header.numberOfVariables = int32_t(names.size());
  // The NUL fill ends every name, since at most 32 characters are copied into its 33 bytes.
  s.header.names.assign(names.size() * 33, '\0');
  for (std::size_t k = 0; k < names.size(); ++k)
    names[k].copy(s.header.names.data() + k * 33, std::min<std::size_t>(names[k].size(), 32));
  return s;
}

// A figure in its column: NA when not defined or not finite, the exponent
// form of 7 significant digits from 1e20 on (values near 1e308 would print
// 309 digits), the fixed form below, widening its column when it must.
TEST(AppendFigure, KeepsItsColumn) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    double value;
    bool defined;
    const char* want;
  } cases[] = {
      {2.5, true, "       2.500"},        {2.5, false, "          NA"},
      {inf, true, "          NA"},        {-inf, true, "          NA"},
      {std::nan(""), true, "          NA"}, {2.5e307, true, "2.500000e+307"},
      {-1e308, true, "-1.000000e+308"},    {1e20, true, "1.000000e+20"},
      {123456789.5, true, "123456789.500"},
  };
  // The string starts empty, so no separating blank comes in: 2.500000e+307 simply takes 13
  // characters in a field of 12.
  for (const auto& c : cases) {
    std::string text;
    const int n = appendFigure(text, "%12.3f", 12, c.value, c.defined);
    EXPECT_EQ(text, c.want) << c.value;
    EXPECT_EQ(n, int(text.size()));
  }
}

int occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

TEST(FormatBanner, ProductLabelAndTheClockText) {
  bannerClock = fixedClock;
  std::string text = "before";
  // One line end, 14 characters of label and padding, 24 of time and two line ends make 41; the
  // word already in the string does not count.
  EXPECT_EQ(formatBanner(text), 41);
  EXPECT_EQ(text, "before\nKOV 6.1       Sat Dec 12 23:46:13 2026\n\n");
  // The local time zone decides the hour and even the day of this instant, so the shape of the
  // text is matched and not its value.
  const std::string now = formatClockText(1781306773);
  EXPECT_TRUE(std::regex_match(
      now, std::regex("(Sun|Mon|Tue|Wed|Thu|Fri|Sat) [A-Z][a-z]{2} [ 1-3][0-9] "
                      "[0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}")))
      << now;
}

TEST(PrintPackedMatrix, SmallMatrixWithAsteriskFootnoteAndStyles) {
  // A name holding %s and %n would be read as conversions if it ever served as a format; it has to
  // come out letter for letter.
  const AnalysisSession s = sessionWithNames({"a", "b%s%n", "c"});
  const int32_t vars[] = {1, 2, 3};
  // (0,0) (1,0) (1,1) (2,0) (2,1) (2,2)
  const double m[] = {1.0, 1e35, 12345.678, -0.25, 2e7, 0.5};
  // Under style 0, 12345.678 is raised to one decimal and 2e7 goes on to the %10g form; 1e35
  // becomes the asterisk that brings in the footnote.
  std::string text;
  const int n = printPackedMatrix(m, text, 3, vars, 0, 5, s);
  EXPECT_EQ(n, int(text.size()));
  EXPECT_EQ(text,
            "\n"
            "                    a     b%s%n         c\n"
            "          a    1.0000\n"
            "      b%s%n     *       12345.7\n"
            "          c   -0.2500     2e+07    0.5000\n"
            "\nAn asterisk indicates that the number of used cases is less than  5.\n");
  for (int minimum : {-1, 0}) {
    std::string plain;
    printPackedMatrix(m, plain, 3, vars, 0, minimum, s);
    EXPECT_EQ(plain.find("asterisk"), std::string::npos);
    EXPECT_NE(plain.find("     *    "), std::string::npos);
  }
  struct Style {
    int style;
    double v;
    const char* cell;
  };
  // The raise goes by absolute size, so -1e7 changes form as 1e7 would. The last value needs 11
  // characters in a field of 10 and gets a blank before it as well.
  const Style styles[] = {{0, 9999.5, " 9999.5000"}, {0, 10000, "   10000.0"},
                          {1, 5, "       5.0"},     {2, 0.5, "       0.5"},
                          {1, -1e7, "    -1e+07"},   {0, 123456789, " 1.23457e+08"}};
  for (const Style& c : styles) {
    std::string one;
    const double cell[] = {c.v};
    printPackedMatrix(cell, one, 1, vars, c.style, -1, s);
    EXPECT_EQ(one, std::string("\n                    a\n          a") + c.cell + "\n");
  }
}

TEST(PrintPackedMatrix, TwentyThreeVariablesInThreeBlocks) {
  std::vector<std::string> names;
  std::vector<int32_t> vars;
  for (int k = 1; k <= 23; ++k) {
    names.push_back("v" + std::to_string(k));
    vars.push_back(k);
  }
  // One variable with a name over nine characters widens the names' column
  // to its width and every figure's column to one more.
  names[21] = "a_name_of_twenty_two";
  const AnalysisSession s = sessionWithNames(names);
  std::vector<double> m(23 * 24 / 2, 1.0);
  std::string text;
  printPackedMatrix(m, text, 23, vars, 0, -1, s);
  // each block begins with an empty line
  EXPECT_EQ(text[0], '\n');
  // The first block opens with a single line end, so a pair of them stands before the second and
  // the third block, and the last pair marks where the third begins.
  EXPECT_EQ(occurrences(text, "\n\n"), 2);
  const std::size_t third = text.rfind("\n\n");
  const std::string block = text.substr(third);
  // The 20-character name sets the widths: a row label takes 22 characters, here 16 blanks and 6
  // more, and a cell 21, here 11 blanks and the usual 10.
  const std::string row(16, ' '), cell(11, ' ');
  EXPECT_EQ(block, "\n\n" + std::string(22, ' ') + std::string(18, ' ') + "v21" +
                       " a_name_of_twenty_two" + std::string(18, ' ') + "v23\n" +
                       row + "   v21" + cell + "    1.0000\n" +
                       "  a_name_of_twenty_two" + cell + "    1.0000" + cell + "    1.0000\n" +
                       row + "   v23" + cell + "    1.0000" + cell + "    1.0000" + cell +
                       "    1.0000\n");
  // The first block holds every row, the second rows 11 to 23.
  EXPECT_EQ(occurrences(text, "\n" + row + "   v20"), 2);
  EXPECT_EQ(occurrences(text, "\n" + row + "   v10"), 1);
  // Counts share the layout.
  std::vector<int32_t> counts(23 * 24 / 2, 7);
  std::string table;
  printCountTable(s, 23, vars, counts, table);
  EXPECT_EQ(table.substr(table.rfind("\n\n")),
            "\n\n" + std::string(22, ' ') + std::string(18, ' ') + "v21" +
                " a_name_of_twenty_two" + std::string(18, ' ') + "v23\n" + row + "   v21" +
                std::string(20, ' ') + "7\n" + "  a_name_of_twenty_two" + std::string(20, ' ') +
                "7" + std::string(20, ' ') + "7\n" + row + "   v23" + std::string(20, ' ') + "7" +
                std::string(20, ' ') + "7" + std::string(20, ' ') + "7\n");
  EXPECT_EQ(table.find('*'), std::string::npos);
}

TEST(PrintAnovaBanner, OneTwoAndThreeBoxes) {
  const AnalysisSession s = sessionWithNames({"group", "sex", "a&b<c"});
  struct Case {
    int second, third;
    const char* want;
  };
  // In the first case the third index is valid, yet the negative second one leaves it out too.
  const Case cases[] = {
      {-1, 2,
       "\n **************\n *  group     *\n **************\n"},
      {1, -1,
       "\n **************      **************\n"
       " *  group     *  by  *  sex       *\n"
       " **************      **************\n"},
      {1, 2,
       "\n **************      **************     **************\n"
       " *  group     *  by  *  sex       * and *  a&b<c     *\n"
       " **************      **************     **************\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    EXPECT_EQ(printAnovaBanner(text, s.header.names, 0, c.second, c.third),
              int(std::string(c.want).size()));
    EXPECT_EQ(text, c.want);
  }
}

TEST(PrintAnovaTable, TwoEffectsAndTheError) {
  const std::string sources[] = {"A", "B", "Error"};
  const double ss[] = {10, 4, 20};
  const int32_t df[] = {1, 2, 10};
  // The 999 given below as the error row's F must not reach the listing. The second p can be
  // checked by hand: x = 10 / (10 + 2 * 1) = 0.8333, and its fifth power is 0.402.
  const double ms[] = {10, 2, 2};
  // F(1, 10) = 4.964603 has p 0.05; F(2, 10) = 1 has p 1.2^-5 = 0.4019
  const double F[] = {4.964603, 1, 999};
  std::string text;
  // The total row is not passed in; the printer has to sum it: 10 + 4 + 20 = 34 and 1 + 2 + 10 =
  // 13.
  const int n = printAnovaTable(text, sources, ss, df, ms, F, 3);
  EXPECT_EQ(n, int(text.size()));
  const std::string rule(67, '_');
  EXPECT_EQ(text,
            "\n\n                       ANALYSIS OF VARIANCE\n"
            "                       ====================\n\n"
            "Source         SUM OF SQUARES    DF  MEAN SQUARES        F        p\n" +
                rule +
                "\n"
                "A                      10.000     1        10.000    4.965    0.050\n"
                "B                       4.000     2         2.000    1.000    0.402\n"
                "Error                  20.000    10         2.000\n"
                "TOTAL                  34.000    13\n" +
                rule + "\n");
}

TEST(PrintTTestDifference, HeadingRuleAndLine) {
  std::string text;
  // The arguments give t before the standard error, but the line prints the error first. The
  // values fit together: (5 - 4) / 0.5 = 2.
  printTTestDifference(text, 15, 5.0, 4.0, 2.0, 0.5, 0.064);
  EXPECT_EQ(text,
            "\n    DIFFERENCE       STD. ERR        t        DF         p\n" + std::string(60, '-') +
                "\n   5.000 -   4.000      0.500      2.000      15       0.064\n");
}

TEST(AppendFormat, GrowsBeyondItsScratchSpace) {
  std::string text = "x";
  const std::string wide(1000, 'w');
  // Two brackets and 1000 letters make 1002, and the field of 5 brings the count to 1007.
  EXPECT_EQ(appendFormat(text, "[%s]%5d", wide.c_str(), 42), 1007);
  EXPECT_EQ(text, "x[" + wide + "]   42");
}

// Every field of a listing keeps apart from what goes before it, whatever
// the size of its figure (values near 1e9, 1e15 and 1e20 fill or overflow
// their columns); what the formats join on purpose stays joined.
TEST(AppendFormat, FiguresNeverRunTogether) {
  // The last character of the text in front decides whether a filled field needs a blank: a
  // figure, a name, "=" or "," calls for one, ">" and "(" do not. A field with room to spare, or
  // one without a width, gets none.
  const struct {
    const char* before;
    const char* format;
    double value;
    const char* want;
  } figures[] = {
      {"         200", "%12.3f", 999999999.9522, "         200 999999999.952"},
      {"999999999.952", "%15.3f", 199999999990.3232, "999999999.952 199999999990.323"},
      {"1.0721", "%12.3f", 1000000000.0239, "1.0721 1000000000.024"},
      {"1e15", "%12.3f", 1e15, "1e15 1000000000000000.000"},
      {"x", "%12.3f", 1.5e20, "x 1.500000e+20"},
      {"x", "%12.3f", -2.5e307, "x -2.500000e+307"},
      {"          y2", "%10g", 2.46382e11, "          y2 2.46382e+11"},
      {"    9.99089e+07", "%10g", 9.99089e7, "    9.99089e+07 9.99089e+07"},
      {"F(  2,", "%6.0f", 999997.0, "F(  2, 999997"},
      {"F(  2,999997)      =", "%10.4f", 261380.4992, "F(  2,999997)      = 261380.4992"},
      {"=", "%13.4f", 12.5, "=      12.5000"},
      {"x", "%10.3f", -0.0004, "x     0.000"},
      {"x", "%.3f", -0.0004, "x0.000"},
      {"x", "%10.3f", std::nan(""), "x        NA"},
      {"x", "%10.3f", -std::numeric_limits<double>::infinity(), "x        NA"},
      {"F-RATIO >", "%5.2f", 12.0, "F-RATIO >12.00"},
      {"9(", "%7s", 0.0, "9(VARMISS"},
  };
  for (const auto& f : figures) {
    std::string text = f.before;
    // A double passed for %s would be undefined behaviour, so string formats get a text argument
    // of their own.
    if (f.format[std::strlen(f.format) - 1] == 's')
      appendFormat(text, f.format, "VARMISS");
    else
      appendFormat(text, f.format, f.value);
    EXPECT_EQ(text, f.want) << f.format << " " << f.value;
  }
  // integers and names alike: "and1000000 Cases", "gendereducation"
  std::string text;
  appendFormat(text, "Variables and%7d Cases", 1000000);
  EXPECT_EQ(text, "Variables and 1000000 Cases");
  text.clear();
  appendFormat(text, "%9s%9s", "gender", "education");
  EXPECT_EQ(text, "   gender education");
  text.clear();
  // Zero-filled, left-aligned and single-character fields stay joined to the text before them.
  appendFormat(text, "%02d:%02d %-4s|%c", 7, 5, "ab", 'z');
  EXPECT_EQ(text, "07:05 ab  |z");
}

}  // namespace
}  // namespace tabulon
