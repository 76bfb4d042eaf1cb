// kdf.cpp: the ZUV file writers.
#include "data/kdf.h"

#include <algorithm>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "data/zuvfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Writes BYTES; false when the unit is not open or the write failed.
bool put(int32_t unit, std::span<const std::byte> bytes) {
  if (!rt::is_open(unit)) return false;
  rt::write_bytes(unit, bytes);
  // write_bytes gives no result that is looked at here, so a failed write shows up only through
  // what flush returns.
  return rt::flush(unit);
}

// Name k (1-based) of a 32-character name area; blanks outside it.
std::string_view name_of(std::span<const char> names, int64_t k) {
  // The test for k < 1 must come first, since a negative k turned into uint64_t would become a
  // huge number. An area of 96 characters holds names 1 to 3; k = 4 needs 128 and gives blanks.
  if (k < 1 || uint64_t(k) * 32 > names.size()) return std::string_view("                                ");
  return std::string_view(names.data() + (k - 1) * 32, 32);
}

// The span is taken after the resize because growing the vector may move its storage.
void append_name(std::vector<std::byte>& out, std::string_view name) {
  const std::size_t at = out.size();
  out.resize(at + ZUV_NAME_WIDTH);
  zuv_encode_name(name, std::span(out).subspan(at, ZUV_NAME_WIDTH));
}

}  // namespace

void KDFHED(int32_t unit, int32_t cases, int32_t& IERR, bool GUESSING, int32_t type,
            int32_t variables) {
  // Clearing here also drops the failure of an earlier call, so a caller has to look at IERR after
  // each writer.
  IERR = 0;
  int32_t nvar = variables;
  // RUN and ITEMNAME, FACTORS factor columns, MAXCAT - 1 intercepts and FACTORS slopes: two
  // factors and four categories give 2 + 2 + 3 + 2 = 9. This must equal the number of names KDFLBL
  // writes, so VARIABLES has to be the size of its EXTRA.
  if (type == 1)
    nvar = 2 * FACINF.FACTORS + RUNOPT.MAXCAT + 1 + (GUESSING ? 1 : 0) + std::max(variables, 0);
  else if (type == 2)
    nvar = 4;
  else if (type == 4)
    nvar = 7;
  DataFileHeader h;
  h.format_tag = std::string(ZUV_FORMAT_TAG);
  h.layout_tag = std::string(ZUV_LAYOUT_TAG);
  h.file_kind = type == 1 || type == 4 ? ZUV_KIND_PLOT : ZUV_KIND_RAW;
  h.variable_count = nvar;
  h.row_count = cases;
  h.case_count = cases;
  h.label_record_count = 0;
  std::array<std::byte, ZUV_HEADER_SIZE> b{};
  zuv_encode_header(h, b);
  if (!put(unit, b)) IERR = 1;
}

std::vector<std::string> kdf_plot_names(bool GUESSING, std::span<const std::string> extra) {
  std::vector<std::string> names{"RUN", "ITEMNAME"};
  auto numbered = [&](const std::string& stem, int32_t count) {
    for (int32_t k = 1; k <= count; ++k) names.push_back(stem + std::to_string(k));
  };
  // A single factor, intercept or slope column has no number; from two on they count from 1, so
  // MAXCAT = 4 gives INTRCPT1 to INTRCPT3.
  if (FACINF.FACTORS < 2)
    names.push_back("FACTOR");
  else
    numbered("FACTOR", FACINF.FACTORS);
  if (RUNOPT.MAXCAT == 2)
    names.push_back("INTRCPT");
  else
    numbered("INTRCPT", RUNOPT.MAXCAT - 1);
  if (FACINF.FACTORS < 2)
    names.push_back("SLOPE");
  else
    numbered("SLOPE", FACINF.FACTORS);
  if (GUESSING) names.push_back("GUESSING");
  names.insert(names.end(), extra.begin(), extra.end());
  return names;
}

void KDFLBL(int32_t unit, int32_t& IERR, bool GUESSING, int32_t type,
            std::span<const char> names, std::span<const std::string> extra) {
  IERR = 0;
  std::vector<std::byte> out;
  if (type == 1) {
    for (const std::string& s : kdf_plot_names(GUESSING, extra)) append_name(out, s);
  } else if (type == 2) {
    for (const char* s : {"X_AXIS", "Y_AXIS", "X_NORM", "Y_NORM"}) append_name(out, s);
  } else if (type == 3) {
    // The clamp keeps v inside the VARCODE array whatever NVAR holds.
    const int32_t n = std::clamp(CTLCOM.NVAR, 0, int32_t(VARCODE.VARCODE.size()));
    // Labels are looked up by variable number, so NAMES must also hold those of the variables left
    // out. The number selected here has to match the VARIABLES given to KDFHED.
    for (int32_t v = 1; v <= n; ++v)
      if (VARCODE.VARCODE[v - 1] >= 1) append_name(out, trim_right(name_of(names, v)));
  } else if (type == 4) {
    for (const char* s : {"ITEMNO", "ITEMNAME", "ITEMSTAT", "LOADING", "INTRCPT", "LOCATION",
                          "SLOPE"})
      append_name(out, s);
  }
  if (!put(unit, out)) IERR = 1;
}

void KDFCAT(int32_t unit, int32_t& IERR) {
  IERR = 0;
  std::array<std::byte, 8> m{};
  zuv_put_text(m, 0, 8, ZUV_MARKER, ' ');
  if (!put(unit, m)) IERR = 1;
}

void KDFVAR(int32_t unit, int32_t constant, std::span<const double> values,
            std::span<const char> names, int32_t cases, int32_t column_type,
            std::span<const int32_t> index, int32_t& IERR) {
  IERR = 0;
  // A negative case count is taken as 0 and leaves the descriptor alone.
  const std::size_t rows = std::size_t(std::max(cases, 0));
  std::vector<std::byte> out(ZUV_DESCRIPTOR_SIZE + rows * 8);
  VariableDescriptor d;
  d.word0 = 4;
  d.alphanumeric = column_type == 2 ? 1 : 0;
  d.extra_bytes = 0;
  d.value_width = 8;
  d.display_width = column_type == 2 ? 240 : 80;
  d.missing_code1 = d.missing_code2 = d.missing_code3 = TECOPT.MISSVAL;
  d.missing_kind = 1.0;
  zuv_encode_descriptor(d, std::span(out).first<ZUV_DESCRIPTOR_SIZE>());
  for (std::size_t i = 0; i < rows; ++i) {
    const std::size_t at = ZUV_DESCRIPTOR_SIZE + i * 8;
    if (column_type == 2) {
      // A row past the end of INDEX gets name number 0, which name_of turns into blanks.
      const int64_t k = i < index.size() ? index[i] : 0;
      zuv_put_text(out, at, 8, name_of(names, k).substr(0, 8), ' ');
    } else if (column_type == 3) {
      zuv_put_f64(out, at, double(constant));
    } else {
      // Filling a short VALUES keeps the column at the row count that the header states.
      zuv_put_f64(out, at, i < values.size() ? values[i] : TECOPT.MISSVAL);
    }
  }
  if (!put(unit, out)) IERR = 1;
}

}  // namespace pellam
