// extreme_values_test.cpp: every numeric keyword of the model file with the
// extreme 32-bit values (and one beyond), run through the whole sequencer
// in this process. A value is either used or refused with a listed error:
// the sanitizer build fails on any overflow, out-of-bounds access or wild
// allocation on the way, and every run must end (normally or by a stop).
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "main/irt.h"
#include "main/records.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

void write_text(const std::string& name, const std::string& text) { std::ofstream(name) << text; }

// Runs the model text; false when the run could not start.
bool run_model(const std::string& text) {
  write_text("xv_model.txt", text);
  reset_records();
  if (rt::open(UNIT_MODEL, "xv_model.txt", rt::Status::Old) != 0) return false;
  if (rt::open(UNIT_LISTING, "xv_model.out", rt::Status::Replace) != 0) return false;
  std::vector<int32_t> iw(1000000, 0);
  std::vector<char> cw(200000, '\0');
  try {
    IRT(iw, cw, int32_t(iw.size()), int32_t(cw.size()));
  } catch (const rt::Stop&) {
  }
  rt::close_all();
  return true;
}

// The model with STATEMENT in SECTION (a section of its own, or added to
// the SPECIFICATION or MODEL section).
std::string model_with(const std::string& section, const std::string& statement) {
  std::string spec = "DATA='xv_items.dat'; VARIABLES=5; CASES=20; FORMAT='(5F1.0)';\nUSE=ITEM1-ITEM5;\n";
  std::string model = "ESTIMATE=MML;\nBI=ITEM1-ITEM5;\n";
  std::string extra;
  if (section == "SPECIFICATION")
    spec += statement + "\n";
  else if (section == "MODEL")
    model += statement + "\n";
  else
    extra = "/" + section + "\n" + statement + "\n";
  return "/TITLE\nExtreme values\n/SPECIFICATION\n" + spec + "/MODEL\n" + model + extra + "/END\n";
}

TEST(ExtremeValues, EveryNumericKeywordEndsCleanly) {
  {
    std::ofstream f("xv_items.dat");
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 5; ++j) f << ((i * 7 + j * 3 + i / 5) % 2);
      f << '\n';
    }
  }
  // Two-letter keys of the sections that take numbers; a key a section does
  // not know is a listed error, which is fine here.
  const std::vector<std::string> keys = {
      "AN", "BU", "CA", "CL", "CO", "CR", "CY", "DE", "DI", "EX", "FA", "FI", "GC", "GP",
      "GR", "IT", "KN", "LO", "MA", "ME", "MI", "NP", "NR", "OM", "PA", "PR", "QU", "RA",
      "RO", "SC", "SE", "ST", "SU", "TC", "TH", "TO", "TU", "TX", "VA", "WE", "WT"};
  // The SIMULATION section's replication counts (RE, BO, NO, MB) are left
  // out: two billion replications are a valid, endless run.
  const std::vector<std::string> sections = {"SPECIFICATION", "MODEL", "TECHNICAL", "FACTOR"};
  const std::vector<std::string> values = {"2147483647", "-2147483648", "99999999999"};
  int runs = 0;
  for (const auto& section : sections)
    for (const auto& key : keys)
      for (const auto& v : values) {
        SCOPED_TRACE("/" + section + " " + key + "=" + v);
        ASSERT_TRUE(run_model(model_with(section, key + "=" + v + ";")));
        ++runs;
      }
  // Value forms of the sections with their own syntax.
  const std::vector<std::pair<std::string, std::string>> forms = {
      {"VARIANCES", "U%=1.0;"},        {"VARIANCES", "F%=1.0;"},
      {"VARIANCES", "U%,U1=0.5;"},     {"VARIANCES", "F1,F%=0.5;"},
      {"TECHNICAL", "QUADRATURE=(%,21);"}, {"TECHNICAL", "QUADRATURE=(4,%);"},
      {"SIMULATION", "TY=GENERATE; CA=%; DI=1;"},
      {"SIMULATION", "TY=GENERATE; CA=2; DI=%;"},
      {"MODEL", "GR(%)=ITEM1;"},
  };
  for (const auto& [section, form] : forms)
    for (const auto& v : values) {
      std::string st = form;
      st.replace(st.find('%'), 1, v);
      SCOPED_TRACE("/" + section + " " + st);
      ASSERT_TRUE(run_model(model_with(section, st)));
      ++runs;
    }
  EXPECT_GT(runs, 400);
  std::remove("xv_items.dat");
  std::remove("xv_model.txt");
  std::remove("xv_model.out");
}

}  // namespace
}  // namespace pellam
