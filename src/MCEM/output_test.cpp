// Tests of OUTPUT.
#include "MCEM/output.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/rt.h"

namespace pellam {
namespace {

// Compares the file OUTPUT writes with the expected text, byte by byte, and checks what happens
// when the file can't be opened. The helper reads in binary mode so that line ends are compared as
// stored.
std::string slurp(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OUTPUT, TwoByThirtyMatrix) {
  std::vector<double> x(60);
  for (int j = 0; j < 30; ++j) {
    // Two rows stored by columns put row 1 at the even positions and row 2 at the odd ones.
    x[std::size_t(j) * 2] = j + 0.25;         // row 1
    x[std::size_t(j) * 2 + 1] = -1000.5 * j;  // row 2
  }
  // The trailing blanks test the trimming: the file is read back below under the name without
  // them.
  OUTPUT(x, 2, 30, "mcem_results.txt      ", 50, 5, 3, 100, -1234.5678);
  std::string want =
      "Results for full information binary factor analysis\n"
      "\n"
      "initial number of random numbers:      50\n"
      "number of random number increased after each iteration:       5\n"
      "Inner iterations:       3\n"
      "Maximum number of iterations:     100\n"
      "Observed data log likelihood evaluated with initial values:    -1234.567800\n"
      "\n"
      "This is line 11 ----------------------Data Start at line 13 \n"
      "\n";
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 30; ++j) {
      char field[32];
      std::snprintf(field, sizeof field, "%20.4f", x[std::size_t(j) * 2 + std::size_t(i)]);
      want += field;
      // A line ends after 24 values and again after the row's last, the 30th.
      if (j == 23 || j == 29) want += "\n";
    }
  }
  EXPECT_EQ(slurp("mcem_results.txt"), want);
}

TEST(OUTPUT, UnopenableFile) {
  testing::internal::CaptureStdout();
  OUTPUT(std::vector<double>(4, 1.0), 2, 2, "no/such/folder/out.txt", 1, 1, 1, 1, 0.0);
  // The expected console line has a blank before the message text.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " Error opening file\n");
  EXPECT_FALSE(std::filesystem::exists("no/such/folder/out.txt"));
}

}  // namespace
}  // namespace pellam
