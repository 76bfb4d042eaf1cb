// first_pass_test_support.h: fixture of the first-pass tests: fresh records,
// the listing and echo file in memory, a model file given as text.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

class FirstPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_readin_saved();
    reset_statement_store();
    reset_run_words();
    LINE_PARSERS = LineParsers{};
    rt::open_memory(UNIT_LISTING);
    rt::open_memory(UNIT_ECHO);
    READIN_SAVED.ECHOSW = true;
    READIN_SAVED.GRPNO = 1;
    DATDES.NGRDEF = 1;
  }
  void TearDown() override {
    LINE_PARSERS = LineParsers{};
    rt::close(UNIT_MODEL);
    rt::close(UNIT_ECHO);
  }
  // Gives the model file and reads its first record (a section header).
  static void section(std::string_view text) {
    rt::set_contents(UNIT_MODEL, text);
    READIN();
  }
  static std::string listing() { return rt::contents(UNIT_LISTING); }
  static bool listing_has(std::string_view text) {
    return listing().find(text) != std::string::npos;
  }
  static int count_in_listing(std::string_view text) {
    const std::string s = listing();
    int n = 0;
    for (std::size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    return n;
  }
};

}  // namespace pellam
