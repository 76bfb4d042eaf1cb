// htmwri.cpp: the HTML form of the listing.
#include "html/htmwri.h"

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

void HTMWRI(int32_t& CODE) {
  if (CODE == 0) {
    if (ECHOIO.html_state == 0) ECHOIO.html_state = 1;
    return;
  }
  if (CODE == -1) {
    // The head and closing lines of FILE.HTM and the HTML copy of the listing
    // are not produced yet; the listing is closed either way.
    rt::close(UNIT_LISTING, true);
  }
}

}  // namespace pellam
