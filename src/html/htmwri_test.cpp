#include "html/htmwri.h"

#include <gtest/gtest.h>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

TEST(HTMWRI, StartMarksOnceAndFinishClosesTheListing) {
  for (bool started : {false, true}) {
    SCOPED_TRACE(started);
    reset_option_blocks();
    rt::open_memory(UNIT_LISTING);
    int32_t code = 0;
    if (started) {
      HTMWRI(code);
      HTMWRI(code);
      EXPECT_EQ(ECHOIO.html_state, 1);
    }
    EXPECT_TRUE(rt::is_open(UNIT_LISTING));
    code = -1;
    HTMWRI(code);
    EXPECT_FALSE(rt::is_open(UNIT_LISTING));
  }
}

}  // namespace
}  // namespace pellam
