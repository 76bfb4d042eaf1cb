// htmwri.h: the HTML form of the listing.
#pragma once

#include <cstdint>

namespace pellam {

// CODE 0: marks the HTML listing as started in this run (ECHOIO.html_state 1);
//         a second call does nothing.
// CODE -1: finishes the run's listing. When no HTML listing was started, the
//          listing (unit 3) is closed and kept.
// The HTML files themselves (FILE.HTM, the HTML copy of the listing) are not
// written yet: a started HTML listing is finished like a plain one, by closing
// the listing.
void HTMWRI(int32_t& CODE);

}  // namespace pellam
