// refusals_window_test.cpp: the window's copy of the model file's refusals,
// driven by the reporters the section parsers call.
#include "main/refusals_window.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/run_state.h"
#include "core/units.h"
#include "input/errors.h"
#include "input/readin.h"
#include "input/section_test_support.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

std::span<const char> chars(const std::string& s) { return {s.data(), s.size()}; }

// A record of the model file's echo, as the reader lists it.
void echo(int32_t record, std::string_view text) {
  rt::write(UNIT_LISTING, "(I6,2X,A)", {record, text});
}

class RefusalsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_option_blocks();
    reset_readin_saved();
    IRTEND.shortfall = 0;
    rt::open_memory(UNIT_LISTING);
  }
  void TearDown() override { rt::watch_records({}); }

  // The window lines of a pass that runs PASS.
  static std::vector<std::string> window_of(const std::function<void()>& pass) {
    testing::internal::CaptureStdout();
    {
      RefusalsToWindow refusals;
      pass();
      refusals.show();
    }
    return test::split_lines(testing::internal::GetCapturedStdout());
  }
};

const std::string kStmt = "ITER=-3;";

// Each reporter's message reaches the window with its explanation, not the
// echo of the model file around it nor a note.
TEST_F(RefusalsWindowTest, EveryReporterShowsItsMessage) {
  struct Case {
    const char* name;
    std::function<void()> report;
    std::vector<std::string> want;
  };
  int32_t nerr = 0;
  const std::vector<Case> cases = {
      {"scanner, statement echoed above",
       [] { GLBERR(13, 0, chars(kStmt), int32_t(kStmt.size())); },
       {"          ITER=-3;",
        "               ERROR: A NON-NEGATIVE NUMBER WAS EXPECTED BUT NOT FOUND."}},
      {"scanner, message of two lines",
       [] { GLBERR(5, 0, chars(kStmt), int32_t(kStmt.size())); },
       {"          ITER=-3;", "               ERROR: A DEPENDENT VARIABLE MUST BE A USER-SPECIFIED",
        "                      LABEL, OR MUST CONSIST OF A NUMBER FOLLOWING V OR F."}},
      {"section heading, statement under it",
       [&] { SUBERR(2, nerr, chars(kStmt), int32_t(kStmt.size()), "SPECIFICATION"); },
       {" *** ERROR IN SPECIFICATION SECTION", "          ITER=-3;",
        "               ERROR: UNDEFINED KEYWORD, CHECK FIRST TWO CHARACTERS"}},
      {"statement refused with its reason",
       [] { STMERR("VARIANCES", chars(kStmt), "FIRST LINE OF WHY\nSECOND LINE OF WHY"); },
       {" *** ERROR *** VARIANCES SECTION: ITER=-3;", "               FIRST LINE OF WHY",
        "               SECOND LINE OF WHY"}},
      {"line parser's error of two lines",
       [&] { LINEERR("QQ= TAKES TWO NUMBERS\nSUCH AS (4,15).", nerr); },
       {"          ERROR: QQ= TAKES TWO NUMBERS", "                 SUCH AS (4,15)."}},
      {"a parser's own heading and lines",
       [] {
         rt::write(UNIT_LISTING, "(/' *** ERROR *** THE MODEL SECTION NAMES NO ITEM'/15X,A)",
                   {"NAME THEM IN A FAMILY LIST."});
         RUNOPT.ERRCODE += 1;
       },
       {" *** ERROR *** THE MODEL SECTION NAMES NO ITEM",
        "               NAME THEM IN A FAMILY LIST."}},
      {"a parser's own line under a statement heading",
       [] {
         STMHEAD("CONSTRAINTS", chars(kStmt));
         rt::write(UNIT_LISTING, "(' *** ERROR, ITEM',I4,' IS NOT AN ANALYSED VARIABLE')", {7});
         RUNOPT.ERRCODE += 1;
       },
       {" *** ERROR *** CONSTRAINTS SECTION: ITER=-3;",
        " *** ERROR, ITEM   7 IS NOT AN ANALYSED VARIABLE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RUNOPT.ERRCODE = 0;
    nerr = 0;
    const std::vector<std::string> got = window_of([&] {
      echo(8, "/TECHNICAL");
      echo(9, kStmt);
      STMNOTE("MODEL", chars(kStmt), "A NOTE, NO ERROR");
      LINENOTE("A NOTE OF A LINE PARSER");
      c.report();
      echo(10, "/END");
      rt::write(UNIT_LISTING, "(/I9,' RECORDS OF INPUT MODEL FILE WERE READ')", {10});
    });
    EXPECT_EQ(got, c.want);
  }
}

// Nothing reaches the window from a pass that counted no error, nor a
// message its writer put on the window itself, nor the listing's lines
// after a memory shortfall (whose advice is on the window already).
TEST_F(RefusalsWindowTest, OnlyCountedRefusalsNotShownYet) {
  EXPECT_TRUE(window_of([] {
                echo(9, kStmt);
                STMNOTE("MODEL", chars(kStmt), "A NOTE, NO ERROR");
                rt::write(UNIT_LISTING, "(/' *** ERROR *** NOT COUNTED'/15X,'ITS REASON')");
              }).empty());

  const std::vector<std::string> got = window_of([] {
    STMERR("MODEL", chars(kStmt), "ON THE LISTING ONLY");
    const std::string line = " *** ERROR *** THE WRITER SHOWS THIS ITSELF";
    rt::write(UNIT_LISTING, "(/A/15X,A)", {std::string_view(line), "AND ITS REASON"});
    rt::console(line);
    RUNOPT.ERRCODE += 1;
  });
  EXPECT_EQ(got, (std::vector<std::string>{" *** ERROR *** THE WRITER SHOWS THIS ITSELF",
                                           " *** ERROR *** MODEL SECTION: ITER=-3;",
                                           "               ON THE LISTING ONLY"}));

  EXPECT_TRUE(window_of([] {
                STMERR("MODEL", chars(kStmt), "A REFUSAL");
                IRTEND.shortfall = 1;
              }).empty());
}

// The listing keeps every line as the reporters wrote it.
TEST_F(RefusalsWindowTest, ListingUnchanged) {
  std::string plain;
  {
    STMERR("MODEL", chars(kStmt), "A REFUSAL");
    plain = rt::contents(UNIT_LISTING);
  }
  rt::open_memory(UNIT_LISTING);
  RUNOPT.ERRCODE = 0;
  window_of([] { STMERR("MODEL", chars(kStmt), "A REFUSAL"); });
  EXPECT_EQ(rt::contents(UNIT_LISTING), plain);
}

}  // namespace
}  // namespace pellam
