/*
 * Checks the XML writers by running them on a real file and comparing the bytes with literal
 * expected text, so field widths, line breaks, element order and escaping are all fixed by the
 * expectations. The helper written() points the global xmlFile at writers.xml, runs the callback
 * and returns what was written, while sessionWithNames() supplies the variable names that the
 * writers look up by number. Both helpers change globals and the file name is shared, so these
 * tests cannot run at the same time in one working folder.
 */
#include "xml_writers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "output.h"

namespace tabulon {
namespace {

// Packs the names into one block of 33-byte slots, with variable v at offset (v - 1) * 33, so a
// third name starts at byte 66. Copying at most 32 characters keeps a terminating NUL from the
// zero fill.
AnalysisSession sessionWithNames(const std::vector<std::string>& names) {
  // The global width has to match the stride of 33 used below; it stays set after the return.
  nameWidth = 33;
  AnalysisSession s;
  s.header.numberOfVariables = int32_t(names.size());
  s.header.names.assign(names.size() * 33, '\0');
  for (std::size_t k = 0; k < names.size(); ++k)
    names[k].copy(s.header.names.data() + k * 33, std::min<std::size_t>(names[k].size(), 32));
  return s;
}

// What the writers put into the XML stream.
std::string written(const std::function<void()>& write) {
  // Mode "w" empties the file, so a result never holds text from an earlier call.
  xmlFile = std::fopen("writers.xml", "w");
  write();
  // Closing flushes the buffered text; reading before this could return a cut-off result.
  std::fclose(xmlFile);
  xmlFile = nullptr;
  std::ifstream in("writers.xml", std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WriteDescriptiveXml, ItemsOfVariablesThreeAndFiveWithEscapedText) {
  // The "%s" in the last name would show up as a changed output if a name were ever used as a
  // format string.
  AnalysisSession s = sessionWithNames({"a", "b", "q&a", "d", "x<y>%s"});
  s.dataFileName = "data/R&D <1>.kdf";
  std::vector<DescriptiveRecord> records(2);
  records[0][0] = 3;
  records[1][0] = 5;
  // In the first record each slot holds its own index, so a swapped element shows: Mean comes from
  // slot 2 and prints 2.000. In the second, slot 1 is -0.0005, a count that rounds to 0, and slot
  // 3 is -0.0015, the sum printed as -0.002.
  for (std::size_t k = 1; k < 14; ++k) {
    records[0][k] = double(k);
    records[1][k] = -0.0005 * double(k);
  }
  records[0][1] = 4;
  const std::string xml = written([&] { writeDescriptiveXml(s, 2, records); });
  const std::string values3 =
      "<Cases>    4</Cases>\n<Mean>          2.000</Mean>\n<Sum>          3.000</Sum>\n"
      "<SSQRE>          4.000</SSQRE>\n<STD>          5.000</STD>\n"
      "<Median>          6.000</Median>\n<OneQRT>          7.000</OneQRT>\n"
      "<ThirdQRT>          8.000</ThirdQRT>\n<Min>          9.000</Min>\n"
      "<Max>         10.000</Max>\n<Range>         11.000</Range>\n"
      "<Skewness>         12.000</Skewness>\n<Kurtosis>         13.000</Kurtosis>\n";
  // The inner find stops at the end of the first item and the outer one at the start of the
  // second, so the prefix compared is the opening plus one whole item.
  EXPECT_EQ(xml.substr(0, xml.find("<Item>", xml.find("</Item>"))),
            "<RESULT RTYPE=\"GENSTAT\">\n<Analysis>Descriptive</Analysis>\n<DataInf>\n"
            "<nVar>2</nVar>\n<FileName>\"data/R&amp;D &lt;1&gt;.kdf\"</FileName>\n</DataInf>\n"
            "<DescTbl>\n<Item>\n<ID>    3</ID>\n<Name>q&amp;a</Name>\n" +
                values3 + "</Item>\n");
  // no case (the count rounds to 0): every figure but the sum is NA
  EXPECT_NE(xml.find("<Item>\n<ID>    5</ID>\n<Name>x&lt;y&gt;%s</Name>\n<Cases>    0</Cases>\n"
                     "<Mean>NA</Mean>\n<Sum>         -0.002</Sum>\n<SSQRE>NA</SSQRE>\n"),
            std::string::npos)
      << xml;
  EXPECT_TRUE(xml.ends_with("</Item>\n</DescTbl>\n</RESULT>\n"));
}

TEST(WriteFrequencyXml, MarksMissingAndOutOfRangeCategories) {
  LabelRecord labels;
  std::strcpy(labels.name, "sex");
  std::strcpy(labels.pairs[0].label, "m&f");
  std::strcpy(labels.pairs[0].valueText, "1");
  labels.labelCount = 1;
  // Values and counts pair by index, and the counts add up to the total of 10, so one case is 10
  // percent. Both 9 and 1e35 lie above the upper bound of 2 yet carry no mark, because missing
  // values are recognised first; -2 and 3 are what set IsOOR.
  const double values[] = {-2, 1, 3, 9, 1e35};
  const int32_t counts[] = {1, 4, 2, 2, 1};
  auto category = [](const char* name, const char* value, const char* mark, int count,
                     const char* cell, const char* cumulative) {
    // The mark is passed already escaped and padded, and the count is expected without leading
    // blanks, unlike TCount.
    return std::string("<CAT>\n<CatName>") + name + "</CatName>\n<CatVAL>" + value +
           "</CatVAL>\n<OutOfRange>" + mark + "</OutOfRange>\n<Count>" + std::to_string(count) +
           "</Count>\n<CellPercnt>" + cell + "</CellPercnt>\n<CumPercnt>" + cumulative +
           "</CumPercnt>\n</CAT>\n";
  };
  // missing code 9 (kind 1), upper bound 2, lower bound 0
  EXPECT_EQ(written([&] { writeFrequencyXml(&labels, values, 10, 5, counts, 9, 2, 0, 1); }),
            category("      -2", "  -2.00", " &lt;", 1, "  10.00", "  10.00") +
                category("m&amp;f", "   1.00", "  ", 4, "  40.00", "  50.00") +
                category("       3", "   3.00", " &gt;", 2, "  20.00", "  70.00") +
                category("       9", "VARMISS", "  ", 2, "  20.00", "  90.00") +
                category("   1e+35", "MISSING", "  ", 1, "  10.00", " 100.00") +
                "<TCount>   10</TCount>\n<TPercnt> 100.00</TPercnt>\n<IsOOR>1</IsOOR>\n");
  // Without labels the name is blank; in range: no flag; no total: the
  // percentages (0/0) NA, no NaN.
  const std::string plain =
      written([&] { writeFrequencyXml(nullptr, std::span(values).subspan(1), 0, 1, std::span(counts).subspan(1), 9, 2, 0, 1); });
  // The subspans drop -2, leaving value 1 with count 4. TCount is 4 although the total passed is
  // 0, so it is summed from the counts.
  EXPECT_EQ(plain, category("       ", "   1.00", "  ", 4, "NA", "NA") +
                       "<TCount>    4</TCount>\n<TPercnt>NA</TPercnt>\n<IsOOR>0</IsOOR>\n");
}

TEST(WriteTTestStatXml, ElementOrderDiffersFromTheArguments) {
  // The degrees of freedom are the first argument but come sixth in the output, after STD;
  // distinct values make any mix-up visible.
  EXPECT_EQ(written([] { writeTTestStatXml(15, 16, 5, 4, 2, 0.5, 0.0639); }),
            "<TTESTSTAT>\n<Cases>   16</Cases>\n<Mean>          5.000</Mean>\n"
            "<DMean>          4.000</DMean>\n<tStat>          2.000</tStat>\n"
            "<STD>          0.500</STD>\n<DF>15</DF>\n<pValue>          0.064</pValue>\n"
            "</TTESTSTAT>\n");
}

TEST(WriteAnovaLineXml, AbsentValuesAreEmptyAndAComputed999IsANumber) {
  EXPECT_EQ(written([] { writeAnovaLineXml("A&B", 2, 12.5, 999.0, 999.0, 0.25); }),
            "<line>\n<sName>A&amp;B</sName>\n<SS>         12.500</SS>\n<DF>2</DF>\n"
            "<MeanSqr>        999.000</MeanSqr>\n<fValue>        999.000</fValue>\n"
            "<pValue>          0.250</pValue>\n</line>\n");
  // An error row has a mean square but no F or p, so those two elements stay present and empty.
  EXPECT_EQ(written([] { writeAnovaLineXml("Error", 10, 20, 2.0, std::nullopt, std::nullopt); }),
            "<line>\n<sName>Error</sName>\n<SS>         20.000</SS>\n<DF>10</DF>\n"
            "<MeanSqr>          2.000</MeanSqr>\n<fValue></fValue>\n<pValue></pValue>\n"
            "</line>\n");
}

TEST(WriteMatrixXml, TwoVariables) {
  const AnalysisSession s = sessionWithNames({"a", "b<c", "z"});
  const int32_t vars[] = {2, 1};
  // The triangle is packed row by row: 1.0 is row 1, then 1e35 and 12345.0 are row 2. The variable
  // numbers count from 1, so {2, 1} puts "b<c" before "a".
  const double m[] = {1.0, 1e35, 12345.0};
  EXPECT_EQ(written([&] { writeMatrixXml(vars, 2, m, 0, s); }),
            "<line>\n<cell> </cell><cell>b&lt;c</cell><cell>a</cell></line>\n"
            "<line><cell>b&lt;c</cell><cell>    1.0000</cell><cell> </cell></line>\n"
            "<line><cell>a</cell><cell>*</cell><cell>   12345.0</cell></line>\n"
            "<text/>\n");
  // Same packing, with 5 in row 1 and 4, 6 in row 2. This layout differs from the matrix above: a
  // line break follows every opening line tag, the unused cell holds two blanks, and no text
  // element closes it.
  const int32_t counts[] = {5, 4, 6};
  EXPECT_EQ(written([&] { writeMatrixHeaderXml(s, 2, vars, counts); }),
            "<line>\n<cell>  </cell><cell>b&lt;c</cell><cell>a</cell></line>\n"
            "<line>\n<cell>b&lt;c</cell><cell>         5</cell><cell>  </cell></line>\n"
            "<line>\n<cell>a</cell><cell>         4</cell><cell>         6</cell></line>\n");
}

}  // namespace
}  // namespace tabulon
