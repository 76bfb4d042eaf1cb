// readpar_test.cpp: the parameter CSV file, read and written.
#include "data/readpar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "../../tests/data/data/data_fixture.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class ReadparTest : public zuvtest::DataTest {
 protected:
  static std::string write_text(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
    return name;
  }
  static std::string file_text(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Reads TEXT as a parameter file with OFFSET columns in use.
  void read(const std::string& text, int32_t offset = 0) {
    const std::string name = write_text(file_name("p.csv"), text);
    count = offset;
    READPAR(parameters, names, name, count);
  }
  std::vector<double> parameters;
  std::vector<std::string> names;
  int32_t count = 0;
};

TEST_F(ReadparTest, HeaderOnlyGivesNoItems) {
  read("ITEMNAME,BETA(B),ALPHA\n");
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(parameters.empty());
  const std::string dsn = " DSN   =" + file_name("p.csv");
  EXPECT_EQ(listing(), " OUTFIL=\n" + dsn + std::string(256 + 8 - dsn.size(), ' ') + "\n");
}

TEST_F(ReadparTest, ItemLines) {
  struct Case {
    const char* line;
    const char* name;
    double beta, alpha;
  };
  const Case kCases[] = {
      {"ITEM7,-1.25,0.8", "ITEM7", -1.25, 0.8},
      {"A,1.0,2.0,0.1", "A", 1.0, 2.0},                           // fourth field ignored
      {"B,2,3", "B", 2.0, 3.0},                                   // no point: taken as written
      {"  LEAD ,1.5E-1,.5", "  LEAD", 0.15, 0.5},                 // leading blanks kept
      {"W,   -1.234567890123 ,1D1", "W", -1.234567890123, 10.0},  // whole field counts
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789,0.,+7", "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345", 0.0, 7.0},
      {"CR,1.5,2.5\r", "CR", 1.5, 2.5},
      {"\"APATH\",2.18,0.87", "APATH", 2.18, 0.87},           // R's write.csv quotes names
      {" \"Q\" , \"1.5\" ,\"2\"", "Q", 1.5, 2.0},              // and any field may be quoted
      {"\xEF\xBB\xBFMARKED,1,2", "MARKED", 1.0, 2.0},  // a byte-order mark of files joined
  };
  std::string text = "ITEMNAME,BETA(B),ALPHA\r\n";
  for (const Case& c : kCases) text += std::string(c.line) + "\n";
  read(text + "\n  \n");  // blank lines at the end are not items
  ASSERT_EQ(count, static_cast<int32_t>(std::size(kCases)));
  ASSERT_EQ(parameters.size(), 3 * std::size(kCases));
  for (std::size_t i = 0; i < std::size(kCases); ++i) {
    SCOPED_TRACE(kCases[i].line);
    EXPECT_EQ(names[i], kCases[i].name);
    EXPECT_EQ(parameters[3 * i], kCases[i].beta);
    EXPECT_EQ(parameters[3 * i + 1], kCases[i].alpha);
    EXPECT_EQ(parameters[3 * i + 2], 0.0);
  }
  EXPECT_TRUE(listed("\n   1       -1.2500      0.8000\n   2        1.0000      2.0000\n"));
  EXPECT_TRUE(listed("\n   7        1.5000      2.5000\n"));
}

// A header whose fourth field is GUESSING gives each item's guessing in
// row 3 (a blank field: no value); the same lines under the plain header
// leave row 3 alone.
TEST_F(ReadparTest, GuessingColumn) {
  const std::string lines = "A,1.0,2.0,0.2\nB,0.5,1.0,\nC,0,1, 0 \n";
  bool column = false;
  parameters.assign(9, -9.0);
  const std::string name =
      write_text(file_name("g.csv"), "\"ITEMNAME\",\"BETA(B)\",\"ALPHA\", \"guessing\" \n" + lines);
  count = 0;
  READPAR(parameters, names, name, count, &column);
  EXPECT_TRUE(column);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(parameters[2], 0.2);
  EXPECT_TRUE(std::isnan(parameters[5]));
  EXPECT_EQ(parameters[8], 0.0);
  const ParameterCsv quiet = read_parameter_csv(name);
  EXPECT_EQ(quiet.guessing.size(), 3u);
  EXPECT_EQ(quiet.names, names);

  parameters.assign(9, -9.0);
  write_text(name, "ITEMNAME,BETA(B),ALPHA\n" + lines);
  count = 0;
  READPAR(parameters, names, name, count, &column);
  EXPECT_FALSE(column);
  EXPECT_EQ(parameters[2], -9.0);
  EXPECT_TRUE(read_parameter_csv(name).guessing.empty());
}

TEST_F(ReadparTest, OffsetPlacesValuesNotNames) {
  parameters.assign(3 * 40, -9.0);
  read("H\nITEM1,0.25,1.5\nITEM2,-0.5,0.75\n", 40);
  EXPECT_EQ(count, 2);
  ASSERT_EQ(parameters.size(), 3u * 42);
  EXPECT_EQ(parameters[119], -9.0);
  EXPECT_EQ(parameters[120], 0.25);  // (1, 41)
  EXPECT_EQ(parameters[121], 1.5);   // (2, 41)
  EXPECT_EQ(parameters[122], 0.0);   // (3, 41) not written
  EXPECT_EQ(parameters[123], -0.5);
  EXPECT_EQ(names, (std::vector<std::string>{"ITEM1", "ITEM2"}));
}

TEST_F(ReadparTest, WrittenFileReadsBack) {
  const std::vector<double> p = {0.123456789, 1.5, 9.0, -2.000000004, 0.876543211, 9.0};
  const std::vector<std::string> n = {"FIRST   ", "SECOND"};
  const std::string name = file_name("w.csv");
  ASSERT_TRUE(write_parameter_file(UNIT_ZUVWRITE, name, p, n, 2));
  EXPECT_EQ(file_text(name),
            "ITEMNAME,BETA(B),ALPHA\nFIRST,  0.12345679,  1.50000000\nSECOND, -2.00000000,  "
            "0.87654321\n");
  EXPECT_EQ(parameter_line("X ", 123.5, -0.5), "X,123.50000000, -0.50000000");
  // A value F12.8 cannot hold is written so that it reads back: more than
  // F12.8's digits before the point, or a value other than 0 that F12.8
  // shows as 0.
  EXPECT_EQ(parameter_line("Y", 1234.5, 1.0), "Y,  1.23450000E+003,  1.00000000");
  EXPECT_EQ(parameter_line("Z", -150.0, 1e-310, 0.25),
            "Z, -1.50000000E+002,  1.00000000E-310,  0.25000000");
  // Nor is a value rounded onto or across 0 or 1, where the readers' rules
  // change: a lower asymptote below 1 stays below 1, with the digits it
  // needs; a negative slope stays negative.
  EXPECT_EQ(parameter_line("C", 0.5, -1.2, 0.9999999999),
            "C,  0.50000000, -1.20000000,  9.999999999E-001");
  EXPECT_EQ(parameter_line("D", 0.5, -3e-9, 1.0 - 1e-16),
            "D,  0.50000000, -3.00000000E-009,  9.999999999999999E-001");
  EXPECT_EQ(parameter_line("E", 0.5, 1.0, 0.999999994), "E,  0.50000000,  1.00000000,  0.99999999");
  count = 0;
  READPAR(parameters, names, name, count);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(names, (std::vector<std::string>{"FIRST", "SECOND"}));
  for (int k : {0, 1, 3, 4}) EXPECT_NEAR(parameters[k], p[k], 5e-9);
  // With an offset, item 1 is the source's column offset + 1.
  const std::string second = file_name("w2.csv");
  ASSERT_TRUE(
      write_parameter_file(UNIT_ZUVWRITE, second, p, std::vector<std::string>{"ONLY"}, 1, 1));
  EXPECT_EQ(file_text(second), "ITEMNAME,BETA(B),ALPHA\nONLY, -2.00000000,  0.87654321\n");
}

TEST_F(ReadparTest, NameIsTakenFromListingFolder) {
  std::filesystem::create_directories("readpar_run");
  ASSERT_EQ(rt::open(UNIT_LISTING, "readpar_run/run.out", rt::Status::Replace), 0);
  write_text("readpar_run/given.csv", "H\nIN,1,2\n");
  count = 0;
  READPAR(parameters, names, "given.csv", count);
  EXPECT_EQ(count, 1);
  const std::string absolute =
      std::filesystem::absolute(write_text("readpar_abs.csv", "H\nABS,3,4\n"));
  count = 0;
  READPAR(parameters, names, absolute, count);
  EXPECT_EQ(names, (std::vector<std::string>{"ABS"}));
  EXPECT_EQ(parameters[0], 3.0);
  rt::close(UNIT_LISTING);
  EXPECT_NE(file_text("readpar_run/run.out").find(" OUTFIL=readpar_run/\n DSN   =given.csv "),
            std::string::npos);
}

TEST_F(ReadparTest, BadInputStopsAndChangesNothing) {
  struct Case {
    std::string_view text;  // no data: no file
    const char* line;       // listing text expected after the file name
  };
  using namespace std::string_view_literals;
  const std::string wide = "H\nLONG," + std::string(250, ' ') + "1.0,2.0\n";
  const Case kCases[] = {
      {{}, " CANNOT BE OPENED"},
      // Another encoding is named, not the first line that does not read.
      {"\xFF\xFEH\0\n\0I\0,\0001\0,\0001\0\n\0"sv,
       ": THE FILE IS NOT UTF-8 OR ASCII TEXT: A UTF-16 BYTE-ORDER MARK; SAVE IT AS UTF-8 OR "
       "ASCII TEXT"},
      {"H\0\n\0I\0,\0001\0,\0001\0\n\0"sv,
       ": THE FILE IS NOT UTF-8 OR ASCII TEXT: A NUL BYTE (X'00') IN LINE 1; SAVE IT AS UTF-8 OR "
       "ASCII TEXT"},
      // A refused last line without its line end: the file is cut short.
      {"H\nI1,1,1\nI2,0.5",
       " LINE    3: ALPHA IS NOT A NUMBER (THE FILE ENDS WITHIN THIS LINE: "
       "IT IS CUT SHORT)"},
      {"H\nI1,0.5\nI2,1,1", " LINE    2: ALPHA IS NOT A NUMBER\n"},
      {"H,BETA,ALPHA,GUESSING\nI1,1,1,x\n", " LINE    2: GUESSING IS NOT A NUMBER"},
      {"H\nOK,1,1\nI2,abc,1\n", " LINE    3: BETA IS NOT A NUMBER"},
      {"H\nI1,1.0\n", " LINE    2: ALPHA IS NOT A NUMBER"},
      {"H\nI1,nan,1\n", " LINE    2: BETA IS NOT A NUMBER"},
      {"H\nI1,1.0x,1\n", " LINE    2: BETA IS NOT A NUMBER"},
      {"H\nI1,1,inf\n", " LINE    2: ALPHA IS NOT A NUMBER"},
      {"H\nI1,1,1e999\n", " LINE    2: ALPHA IS NOT A NUMBER"},
      {"H\n\nI2,1,1\n", " LINE    2: BETA IS NOT A NUMBER"},
      {wide.c_str(), " LINE    2: LINE LONGER THAN 256 CHARACTERS"},
      {"I1, 0.5, 1.2\nI2,1,1\n", " LINE    1: AN ITEM LINE WHERE THE HEADER LINE BELONGS"},
      // The text form of SAVE (items, traits, categories on its first line).
      {"    10     1     2\n  4506.30  4546.30  4632.00\nI1 I2\n",
       " LINE    1: THE FILE IS THE TEXT FORM OF AN ITEM PARAMETER FILE (SAVE TYPE=TEXT), NOT A "
       "PARAMETER CSV FILE: READ BACK THE ZUV FORM (SAVE WITHOUT TYPE=TEXT) OR A CSV FILE OF "
       "ITEMNAME, BETA(B) AND ALPHA"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.line);
    rt::open_memory(UNIT_LISTING);
    const std::string name = file_name("bad.csv");
    std::filesystem::remove(name);
    if (c.text.data() != nullptr) write_text(name, std::string(c.text));
    parameters.assign(6, 5.0);
    names.assign(1, "KEEP");
    count = 1;
    try {
      READPAR(parameters, names, name, count);
      ADD_FAILURE() << "no stop";
    } catch (const rt::Stop& stop) {
      EXPECT_EQ(stop.status, 1);
      EXPECT_NE(stop.text.find(name), std::string::npos);
    }
    const std::string line = c.line;
    EXPECT_TRUE(
        listed(" *** ERROR *** PARAMETER FILE " + name + line + (line.ends_with("\n") ? "" : "\n")))
        << listing();
    EXPECT_EQ(parameters, std::vector<double>(6, 5.0));
    EXPECT_EQ(names, std::vector<std::string>{"KEEP"});
    EXPECT_EQ(count, 1);
  }
}

TEST_F(ReadparTest, WriterRefusesWithoutReportingSuccess) {
  const std::vector<double> p = {1.0, 2.0, 0.0};
  const std::vector<std::string> n = {"I1"};
  EXPECT_FALSE(write_parameter_file(UNIT_ZUVWRITE, "no-such-folder/x.csv", p, n, 1));
  EXPECT_TRUE(listed(" *** ERROR *** PARAMETER FILE no-such-folder/x.csv COULD NOT BE CREATED\n"));
  EXPECT_FALSE(write_parameter_file(UNIT_ZUVWRITE, file_name("short.csv"), p, n, 2));
  EXPECT_FALSE(std::filesystem::exists(file_name("short.csv")));
  // A file the run has read is never written over.
  const std::string given = write_text(file_name("given.csv"), "H\nI1,1,1\n");
  count = 0;
  READPAR(parameters, names, given, count);
  EXPECT_FALSE(write_parameter_file(UNIT_ZUVWRITE, given, p, n, 1));
  EXPECT_EQ(file_text(given), "H\nI1,1,1\n");
}

}  // namespace
}  // namespace pellam
