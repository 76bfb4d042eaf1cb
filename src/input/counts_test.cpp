// counts_test.cpp: read_factors and read_burn_in.
#include "input/counts.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

class CountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::close(UNIT_LISTING); }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
};

// The value of TEXT after its "=" (a whole number, its ";" the last
// position), with the count of errors before the call at 3: a refusal adds
// one (GETVAL's own error keeps the count, the run ending after its pass).
TEST_F(CountsTest, Factors) {
  const struct {
    const char* text;
    std::optional<int32_t> want;
    int32_t errcode;
    const char* line;  // a part of the listing
  } cases[] = {
      {"FA=2;", 2, 3, ""},
      {"FA=26;", 26, 3, ""},
      {"FA=2.5;", 2, 3, "FRACTIONAL PART"},
      {"FA=0;", std::nullopt, 4, " *** ERROR *** FACTOR SECTION: FA=0;\n               FACTORS= 0 IS OUTSIDE 1 TO 26.\n"},
      {"FA=-0;", std::nullopt, 4, "FACTORS= 0 IS OUTSIDE 1 TO 26."},
      {"FA=27;", std::nullopt, 4, "FACTORS= 27 IS OUTSIDE 1 TO 26."},
      {"FA=-2;", std::nullopt, 4, "FACTORS= -2 IS OUTSIDE"},
      {"FA=1E10;", std::nullopt, 3, "A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS"},
      {"FA=2147483648;", std::nullopt, 3, "A WHOLE NUMBER WAS EXPECTED; 2147483648 EXCEEDS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    RUNOPT.ERRCODE = 3;
    const std::string s = c.text;
    int32_t pos = 4;
    EXPECT_EQ(read_factors(s, pos, "FACTOR"), c.want);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode);
    EXPECT_NE(listing().find(c.line), std::string::npos) << listing();
    EXPECT_EQ(pos, static_cast<int32_t>(s.size()));  // on the ";"
  }
}

TEST_F(CountsTest, BurnIn) {
  const struct {
    const char* text;
    std::optional<int32_t> want;
    const char* fault;  // the start of FAULT
    const char* line;   // a part of the listing
  } cases[] = {
      {"BU=500;", 500, "", ""},
      {"BU=0;", 0, "", ""},  // the sampler refuses below 10, not the reader
      {"BU=2147482647;", 2147482647, "", ""},
      {"BU=2147482648;", std::nullopt, "THE BURN-IN 2147482648 IS ABOVE 2147482647: THE CHAIN", ""},
      {"BU=2147483647;", std::nullopt, "THE BURN-IN 2147483647 IS ABOVE", ""},
      {"BU=-5;", std::nullopt, "", "A NON-NEGATIVE NUMBER WAS EXPECTED"},
      {"BU=1E10;", std::nullopt, "", "A WHOLE NUMBER WAS EXPECTED; 1E10 EXCEEDS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SetUp();
    const std::string s = c.text;
    int32_t pos = 4;
    std::string fault = "left over";
    EXPECT_EQ(read_burn_in(s, pos, fault), c.want);
    EXPECT_EQ(fault.rfind(c.fault, 0), 0u) << fault;
    if (*c.fault == '\0') {
      EXPECT_EQ(fault, "");
    }
    EXPECT_NE(listing().find(c.line), std::string::npos) << listing();
    for (std::size_t at = 0, next; at < fault.size(); at = next + 1) {
      next = std::min(fault.find('\n', at), fault.size());
      EXPECT_LE(next - at, 65u);  // lines for the messages under a statement
    }
  }
}

}  // namespace
}  // namespace pellam
