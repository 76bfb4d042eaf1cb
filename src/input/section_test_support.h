// section_test_support.h: model text stored the way the first pass stores a
// section, handed over as a second-pass parser receives it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "input/option_blocks.h"
#include "input/readin.h"
#include "input/stogen.h"
#include "main/units.h"
#include "runtime/rt.h"

namespace pellam::test {

struct StoredText {
  int32_t count = 0;
  std::vector<int32_t> lens;
  std::vector<char> cw;
  std::span<const int32_t> L() const { return lens; }
  std::span<const char> T() const { return cw; }
};

// Stores the statements of BODY under the section header HEADER (such as
// "/CONSTRAINTS") through READIN and STOGEN; the listing is connected to
// memory afresh afterwards, so it holds only what the parser writes.
inline StoredText store_section(const std::string& header, const std::string& body) {
  rt::open_memory(UNIT_LISTING);
  READIN_SAVED.GRPNO = READIN_SAVED.GRPNO < 1 ? 1 : READIN_SAVED.GRPNO;
  rt::set_contents(UNIT_MODEL, header + "\n" + body + "\n/END\n");
  READIN();
  StoredText s;
  s.lens.assign(200, 0);
  std::vector<char> cw(20000, '\0');
  int32_t chars = 0, nstm = 0, charrem = int32_t(cw.size());
  STOGEN(chars, nstm, s.count, s.lens, cw, int32_t(s.lens.size()), charrem);
  s.lens.resize(std::size_t(s.count));
  std::size_t n = 0;
  for (int32_t l : s.lens) n += std::size_t(l);
  cw.resize(n);
  s.cw = cw;
  rt::close(UNIT_MODEL);
  rt::open_memory(UNIT_LISTING);
  return s;
}

}  // namespace pellam::test
