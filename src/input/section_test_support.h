// section_test_support.h: helpers of the section parser tests: model text
// stored the way the first pass stores a section, handed over as a parser
// receives it; label tables; the listing as lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "input/readin.h"
#include "input/scanners.h"
#include "input/stogen.h"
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
// memory afresh afterwards, so it holds only what the parser writes. The
// statements keep their records (the header is record 1), as the first
// pass leaves them.
inline StoredText store_section(const std::string& header, const std::string& body) {
  STATEMENT_RECORDS = StatementRecords{};
  CTLCOM.LINENO = 0;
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
  cw.resize(n);  // in place: the statements stay where the store put them
  s.cw = std::move(cw);
  rt::close(UNIT_MODEL);
  rt::open_memory(UNIT_LISTING);
  return s;
}

// The statements STMTS as given (no compression), back to back.
inline StoredText join_statements(const std::vector<std::string>& stmts) {
  StoredText s;
  s.count = int32_t(stmts.size());
  for (const std::string& t : stmts) {
    s.cw.insert(s.cw.end(), t.begin(), t.end());
    s.lens.push_back(int32_t(t.size()));
  }
  return s;
}

// A label table: one LABLEN-character entry a name, blank-filled.
inline std::vector<char> label_table(const std::vector<std::string>& names) {
  std::vector<char> lab;
  for (std::string t : names) {
    t.resize(std::size_t(LABLEN), ' ');
    lab.insert(lab.end(), t.begin(), t.end());
  }
  return lab;
}

// The label table of variables V1..VN.
inline std::vector<char> numbered_labels(int32_t n) {
  std::vector<std::string> names;
  for (int32_t v = 1; v <= n; ++v) names.push_back(std::string("V").append(std::to_string(v)));
  return label_table(names);
}

// N variables, all of them analysed items in their own order.
inline void analysed_items(int32_t n) {
  CTLCOM.NVAR = n;
  DATDES.IVB = n;
  VARCODE.VARCODE.fill(0);
  for (int32_t v = 1; v <= n; ++v) VARCODE.VARCODE[std::size_t(v - 1)] = v;
}

// TEXT cut into its lines ("\n" ends a line; a last line without one counts).
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : text) {
    if (c == '\n') {
      out.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) out.push_back(cur);
  return out;
}

}  // namespace pellam::test
