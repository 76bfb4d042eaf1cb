// infsyn.cpp: the OUTPUT section parser.
#include "input/infsyn.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// An error of the section: " *** ERROR *** " and the first line of WHY,
// its other lines ("\n" between them) under it.
void output_error(std::string_view WHY) {
  std::size_t cut = WHY.find('\n');
  rt::write(UNIT_LISTING, "(' *** ERROR *** ',A)", {WHY.substr(0, cut)});
  while (cut != std::string_view::npos) {
    WHY.remove_prefix(cut + 1);
    cut = WHY.find('\n');
    rt::write(UNIT_LISTING, "(15X,A)", {WHY.substr(0, cut)});
  }
  RUNOPT.ERRCODE = 1;
}

void not_ended_warning() {
  rt::write(UNIT_LISTING, R"x((' *** WARNING *** KEYWORD MAY NOT BE ENDED WITH',' A ";"'))x");
}

void scan_line(int32_t n) {
  int32_t q = 1;
  for (;;) {
    if (q > n) return;  // nothing left on the line
    if (n < q + 2) {
      not_ended_warning();
      return;
    }
    const int32_t s = q;
    int32_t number = 0, e = 0;
    line_keyword(q, n, OUTPUT_KEYWORDS, number, e);
    if (e == 0) {
      not_ended_warning();
      return;
    }
    auto& flags = STMBUF.output_flags;
    q = e + 1;
    if ((number == 0 || output_keyword_takes_no_value(number)) && line_char(e, n) == '=') {
      // A value after a keyword that takes none: KW=YES is KW, KW=NO as if
      // not written; any other value, and one after an unknown keyword, is
      // refused and passed over with its statement.
      int32_t end = 0;
      std::string written;
      const NoValueSwitch given = no_value_switch(e, n, end, written);
      q = end + 1;
      // A statement the record ends without its ";" draws the warning that
      // a keyword alone without one draws.
      if (line_char(end, n) != ';' && line_char(end, n) != ',') not_ended_warning();
      if (number != 0 && given == NoValueSwitch::no) continue;
      if (number != 0 && given == NoValueSwitch::other) {
        output_error(no_value_fault(line_text(s, e, n), written));
        continue;
      }
    }
    switch (number) {
      case 0:
        rt::write(UNIT_LISTING, "(' *** ERROR *** UNDEFINED KEYWORD FOUND')");
        rt::write(UNIT_LISTING, "(15X,' CONSULT YOUR MANUAL FOR CORRECT KEYWORD')");
        RUNOPT.ERRCODE = 1;
        break;
      case 18: {  // DA
        if (line_char(e, n) != '=') {
          // DATA without its "=": no name follows, and the next statement
          // is no file name.
          output_error(bare_keyword_fault(line_text(s, e, n), line_char(e, n)));
          break;
        }
        int32_t k = q;
        const bool quoted = line_char(k, n) == '\'';
        if (quoted) ++k;
        std::string name;
        for (; k <= n && line_char(k, n) != '\'' && line_char(k, n) != ';'; ++k)
          name.push_back(line_char(k, n));
        OUTDATFN = name;
        q = k + 1;
        if (line_char(k, n) == '\'' && line_char(q, n) == ';') ++q;
        break;
      }
      case 16:
        flags[15] = 1;
        break;
      case 17:
        for (int32_t k = 0; k < 12; ++k) flags[static_cast<std::size_t>(k)] = 1;
        break;
      case 14:
        flags[1] = 1;
        break;
      case 4:  // COD.. is the codebook, any other CO.. the covariances
        flags[line_char(s + 2, n) == 'D' ? 13 : 3] = 1;
        break;
      default:
        flags[static_cast<std::size_t>(number - 1)] = 1;
        break;
    }
  }
}

}  // namespace

void INFSYN() {
  const int32_t section = CTLCOM.section_code;
  for (int32_t k = 1; k <= 60; ++k) OUTDATFN(static_cast<std::size_t>(k)) = ' ';
  STMBUF.output_flags[15] = 0;
  for (;;) {
    READIN();
    if (CTLCOM.section_code != section || READIN_SAVED.at_end) break;
    const int32_t n = std::clamp<int32_t>(CTLCOM.STMLEN, 0, 80);
    if (n < 1) continue;
    scan_line(n);
  }
  if (OUTDATFN(1) == ' ' && OUTDATFN(2) == ' ' && OUTDATFN(3) == ' ') OUTDATFN = "KOVOUT.DAT";
}

}  // namespace pellam
