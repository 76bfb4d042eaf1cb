// cpxsl.cpp: the stylesheet copy (see cpxsl.h).
#include "output/cpxsl.h"

#include <filesystem>

#include "core/fildir.h"
#include "core/units.h"
#include "runtime/rt.h"

namespace pellam {

std::string stylesheet_name(const std::string& LISTING) {
  // The cut keeps the separator: "out/run.lst" has it at index 3, so four characters stay and the
  // result is "out/orvex.xsl".
  const std::size_t cut = LISTING.find_last_of("/\\");
  return (cut == std::string::npos ? std::string() : LISTING.substr(0, cut + 1)) + "orvex.xsl";
}

void CPXSL() {
  const std::string name = stylesheet_name(rt::name_of(UNIT_LISTING));
  // The template first, so that a missing one leaves the stylesheet alone.
  if (rt::open(UNIT_XSLTEMPLATE, "xsl.tpl", rt::Status::Old) != 0) {
    rt::console("CAN'T OPEN XSL TEMPLATE");
    return;
  }
  const auto failed = [&] {
    rt::console(" *** ERROR *** THE FILE " + name + " COULD NOT BE WRITTEN");
  };
  if (rt::open(UNIT_XSLFILE, name, rt::Status::Replace) != 0) {
    rt::close(UNIT_XSLTEMPLATE);
    failed();
    return;
  }
  std::string line;
  while (rt::read_line(UNIT_XSLTEMPLATE, line)) {
    rt::write(UNIT_XSLFILE, "(A)", {trim_right(line)});
  }
  // The loop ends the same way at the end of the file and at an overlong record, so this test
  // tells them apart. It does not return: the lines copied so far still become the stylesheet.
  if (rt::record_too_long(UNIT_XSLTEMPLATE)) rt::console("XSL TEMPLATE READ ERROR");
  rt::close(UNIT_XSLTEMPLATE);
  const bool written = rt::flush(UNIT_XSLFILE);
  if (written && rt::close(UNIT_XSLFILE, true)) return;
  if (written) {
    std::error_code ec;
    // With the error_code overload a failed removal throws no filesystem_error, so the message
    // below is still written.
    std::filesystem::remove(name, ec);
  } else {
    rt::close(UNIT_XSLFILE, false);
  }
  failed();
}

}  // namespace pellam
