// listing_page: writes a small listing with its HTML form (the head file
// FILE.HTM in the current folder and the copy beside the listing), for the
// browser checks of the copy.
//   listing_page <listing name>
#include <cstdint>
#include <string>

#include "core/option_blocks.h"
#include "core/units.h"
#include "html/htmwri.h"
#include "runtime/rt.h"

using namespace pellam;

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  reset_option_blocks();
  reset_htmwri_saved();
  GRPTITLE[0] = "A run <b>title</b>";
  if (rt::open(UNIT_LISTING, argv[1], rt::Status::Replace) != 0) return 1;
  int32_t code = 0;
  HTMWRI(code);
  const std::string lines[] = {
      "<b>x</b> & \"y\"",
      "  ITEM  NAMES   TYPE     B_1     a_1",
      "",
      "     1  <i>q</i>  2PL   -0.123   1.042",
      "   ",
      "  A line of 150 characters: " + std::string(122, '='),
      "  CPU time =           0.002 seconds ",
  };
  for (const std::string& l : lines) rt::write(UNIT_LISTING, "(A)", {std::string_view(l)});
  code = -1;
  HTMWRI(code);
  return rt::close(UNIT_LISTING) ? 0 : 1;
}
