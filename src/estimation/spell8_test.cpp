// Tests of the built-in EM example against the listing of an independent
// single-precision implementation (tests/gen/spell8_ref.f90): the first and
// the last cycle and the final fit of two calls in a row.
#include "estimation/spell8.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/units.h"
#include "runtime/rt.h"

namespace pellam::test {
namespace {

// The lines of cycle 1 (up to the heading of cycle 2) and from cycle 25 to
// the end of each call, as the reference keeps them.
std::string kept_cycles(const std::string& text) {
  std::istringstream in(text);
  std::string out;
  int cycle = 0;
  for (std::string l; std::getline(in, l);) {
    if (l.rfind("=== SECOND CALL", 0) == 0) {
      out += l + "\n";
      cycle = 0;
      continue;
    }
    if (l.rfind(" CYCLE=", 0) == 0) cycle = std::stoi(l.substr(7));
    if (cycle == 1 || cycle == 25) out += l + "\n";
  }
  return out;
}

std::string one_call() {
  rt::open_memory(UNIT_LISTING);
  SPELL8();
  std::string text = rt::contents(UNIT_LISTING);
  rt::close(UNIT_LISTING);
  return text;
}

TEST(Spell8Test, MatchesTheSinglePrecisionReference) {
  reset_spell8_saved();
  const std::string first = one_call();
  const std::string second = one_call();
  std::ifstream ref(std::string(PELLAM_SOURCE_DIR) + "/tests/data/estimation/spell8_listing.txt");
  ASSERT_TRUE(ref) << "reference listing missing";
  std::stringstream want;
  want << ref.rdbuf();
  const std::string got = kept_cycles(first + "=== SECOND CALL ===\n" + second);
  EXPECT_EQ(got, want.str());
  // 25 cycles per call; the total fit closes each call.
  std::size_t cycles = 0;
  for (std::size_t at = 0; (at = first.find(" CYCLE=", at)) != std::string::npos; ++at) ++cycles;
  EXPECT_EQ(cycles, 25u);
  EXPECT_EQ(
      first.rfind("\n LIKELIHOOD-RATIO GOODNESS-OF-FIT= "),
      first.size() - std::string(" LIKELIHOOD-RATIO GOODNESS-OF-FIT=   41.11966\n").size() - 1);
  // A fresh start repeats the first call exactly.
  reset_spell8_saved();
  EXPECT_EQ(one_call(), first);
}

}  // namespace
}  // namespace pellam::test
