// infsyn_test.cpp: the OUTPUT section.
#include "input/infsyn.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/first_pass_test_support.h"

namespace pellam {
namespace {

// Each test wraps OUTPUT records in a section, runs INFSYN and checks the shared state it leaves:
// flags, file name, error code and listing. SetUp runs again before each further section, since
// INFSYN itself clears only flag 16 and earlier flags would otherwise remain.
class InfsynTest : public FirstPassTest {
 protected:
  static void run(const std::string& lines) {
    section("/OUTPUT\n" + lines + "/END\n");
    INFSYN();
  }
  static std::vector<int> set_flags() {
    std::vector<int> out;
    // Flags are reported by number, one above their index: COD sets output_flags[13], reported as
    // 14.
    for (int k = 1; k <= 16; ++k)
      if (STMBUF.output_flags[static_cast<std::size_t>(k - 1)] == 1) out.push_back(k);
    return out;
  }
};

TEST_F(InfsynTest, Flags) {
  // PA without its ";" draws only a warning, so it expects no flag and error code 0.
  const struct {
    const char* line;
    std::vector<int> flags;
    int errcode;
  } kCases[] = {
      {"PA;ST;DA='RES.DAT';", {1, 2}, 0},
      {"CODEBOOK;", {14}, 0},
      {"COVARIANCE;", {4}, 0},
      {"SE;", {2}, 0},
      {"ALL;", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 0},
      {"LIST;", {16}, 0},
      {"PA=YES;", {1}, 0},
      {"PA=NO;ST;", {2}, 0},
      {"XX;", {}, 1},
      {"PA", {}, 0},
  };
  for (const auto& c : kCases) {
    SetUp();
    run(std::string(c.line) + "\n");
    EXPECT_EQ(set_flags(), c.flags) << c.line;
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.line;
  }
}

TEST_F(InfsynTest, FileNameAndMessages) {
  run("PA;ST;DA='RES.DAT';\n");
  EXPECT_EQ(OUTDATFN.str(), "RES.DAT");
  SetUp();
  // Without DA the name stays blank, so INFSYN fills in the default.
  run("PA;\n");
  EXPECT_EQ(OUTDATFN.str(), "KOVOUT.DAT");
  SetUp();
  run("XX;\n");
  EXPECT_TRUE(listing_has(" *** ERROR *** UNDEFINED KEYWORD FOUND\n"
                          "                CONSULT YOUR MANUAL FOR CORRECT KEYWORD\n"));
  SetUp();
  run("PA\n");
  EXPECT_TRUE(listing_has(" *** WARNING *** KEYWORD MAY NOT BE ENDED WITH A \";\"\n"));
}

}  // namespace
}  // namespace pellam
