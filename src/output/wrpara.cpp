// wrpara.cpp: the item parameter file (see wrpara.h).
#include "output/wrpara.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/kdf.h"
#include "data/mldata.h"
#include "data/zuvfile.h"
#include "likelihood/girthessian.h"
#include "model/item_terms.h"
#include "output/file_values.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Writes BYTES to the stream on UNIT; false when that failed.
bool put(int32_t unit, std::span<const std::byte> bytes) {
  if (!rt::is_open(unit)) return false;
  rt::write_bytes(unit, bytes);
  // Flushing after each record gives the caller an answer for that record, so the ZUV form can
  // stop at the first failure.
  return rt::flush(unit);
}

// The pattern matrix code at a 1-based row and slot, or 0 outside the table. The multilevel block
// takes its rows and slots from the model's sizes, so the bounds are tested here; code_value turns
// a 0 into 0.0.
int32_t pm(int32_t row, int32_t slot) {
  return row >= 1 && row <= PatternMatrixRecord::ROWS && slot >= 1 &&
                 slot <= PatternMatrixRecord::SLOTS
             ? PATTERN_MATRIX.at(row, slot)
             : 0;
}

// A value of the text form: F14.5 and a blank; NA for a value the item's
// model has not, a value too wide for F14.5 in full.
std::string text_value(double v) {
  // Text shorter than the field is right-aligned, so "NA" gets 12 blanks before it; longer text is
  // left whole and widens the line.
  std::string f = r_number(v, "(F14.5)");
  if (f.size() < 14) f.insert(0, 14 - f.size(), ' ');
  return f + " ";
}

// The text form; false when it could not be written completely.
bool text_form(int32_t unit, const FileItems& v, std::span<const double> X,
               std::span<const int32_t> INDX, std::span<const char> LABELS, double FVAL2,
               std::span<double> H, std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t IVB = v.IVB, NFRCE = PARVAL.NFRCE;
  rt::write(unit, "(3I6)", {IVB, FACINF.FACTORS, RUNOPT.MAXCAT});
  // The listing's figures: in double precision, as the listing takes them.
  const double AIC = FVAL2 + 2.0 * double(NFRCE);
  // With FVAL2 500, 20 free parameters and 100 cases, AIC is 540 and BIC is 500 + 4.60517 * 20 =
  // 592.10340.
  const double BIC = FVAL2 + std::log(fit_cases()) * double(NFRCE);
  rt::write(unit, "(3(F15.5,1X))", {FVAL2, AIC, BIC});
  std::vector<std::string> names;
  for (int32_t i = 1; i <= IVB; ++i) names.push_back(item_label(LABELS, INDX[std::size_t(i - 1)], 12));
  // The format starts again after 100 names, so 150 items give one line of 100 names and one of
  // 50.
  rt::write(unit, "(100(A12,1X))", {std::span<const std::string>(names)});
  for (int32_t i = 1; i <= IVB; ++i) {
    const FileItem& it = v.items[std::size_t(i - 1)];
    std::string line = rt::format("(2I6)", {ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i - 1)],
                                            ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)]});
    int32_t n = 0;
    // Appends one value to the item's line. The line is broken before the 31st value, not after
    // the 30th, so an item with exactly 30 values leaves no empty line behind. A continuation line
    // does not repeat the two integers.
    const auto add = [&](double x) {
      // 30 values to a line, as the F14.5 records always held them.
      if (n > 0 && n % 30 == 0) {
        rt::write(unit, "(A)", {std::string_view(line)});
        line.clear();
      }
      line += text_value(x);
      ++n;
    };
    // Runs to the item's own category count, not to MAXCAT: a 2-category item in a 4-category
    // model writes one value here. The fields after it therefore shift from item to item, and a
    // reader needs JITEMC to place them.
    for (int32_t k = 1; k <= it.K - 1; ++k) add(it.logit[std::size_t(k - 1)]);
    for (const double a : it.a) add(a);
    if (v.guessing) add(it.c);
    // it.type is not the JPTYPE at the head of the line: a rating scale item shows 3 there and is
    // type 6 here, a nominal item shows 5 and is type 8.
    if (it.type == 6) add(it.location);
    if (it.type == 8)
      for (int32_t k = 1; k <= it.K - 1; ++k) add(it.s[std::size_t(k - 1)]);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    rt::write(unit, "(A)", {std::string_view(line)});
  }
  if (MLRCOM.MLFLAG >= 1) {
    const int32_t NMLB = std::clamp(MLRCOM.MLSIZE1, 0, 99);
    const int32_t NMLG = std::clamp(MLRCOM.MLSIZE2, 0, PatternMatrixRecord::SLOTS);
    const int32_t NMLU = std::clamp(MLRCOM.MLNRAND, 0, 30);
    // The block's head gives the clamped sizes, the same ones the loops below run to, so the
    // announced counts match the coefficient lines written.
    rt::write(unit, "(3I6)", {1, NMLB, NMLG});
    std::vector<double> row;
    for (int32_t m = 1; m <= NMLB; ++m) row.push_back(code_value(pm(500, m), X));
    row.push_back(code_value(D1CODE, X));
    rt::write(unit, "(30(F12.5,1X))", {std::span<const double>(row)});
    for (int32_t j = 1; j <= NMLB; ++j) {
      row.clear();
      for (int32_t k = 1; k <= NMLG; ++k) row.push_back(code_value(pm(500 + j, k), X));
      rt::write(unit, "(30(F12.5,1X))", {std::span<const double>(row)});
    }
    for (int32_t r = 1; r <= NMLU; ++r) {
      row.clear();
      for (int32_t m = 1; m <= r; ++m) {
        // The lower triangle is packed row by row, 1-based: (1,1) is element 1, (2,1) element 2,
        // (2,2) element 3 and (3,1) element 4.
        const std::size_t at = std::size_t(r * (r - 1) / 2 + m);
        const int32_t code =
            at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0;
        // A code below 1 is written as 0.0 without asking code_value, which would read a negative
        // code as a fixed value: -1 would give 1.0 instead of 0.0.
        row.push_back(code >= 1 ? code_value(code, X) : 0.0);
      }
      rt::write(unit, "(30(F12.5,1X))", {std::span<const double>(row)});
    }
  }
  // H must have room for the full square matrix, or the block is left out. The sizes are widened
  // before multiplying so that the product cannot overflow 32 bits.
  if (SAVOPT.CONTENT == 3 && NFRCE >= 1 && H.size() >= std::size_t(NFRCE) * std::size_t(NFRCE)) {
    // The Hessian step perturbs the vector it is given: it gets a copy.
    std::vector<double> Xc(X.begin(), X.begin() + std::min<std::size_t>(X.size(), std::size_t(NFRCE)));
    GIRTNUMHESSIAN(NFRCE, Xc, H, IY, COV);
    rt::write(unit, "(3I6)", {2, NFRCE, NFRCE});
    std::vector<double> row(static_cast<std::size_t>(NFRCE));
    for (int32_t i = 1; i <= NFRCE; ++i) {
      // H is read by columns: with NFRCE 10, row 2 and column 3 are at index 2 * 10 + 1 = 21.
      for (int32_t j = 1; j <= NFRCE; ++j)
        row[std::size_t(j - 1)] = H[std::size_t(j - 1) * std::size_t(NFRCE) + std::size_t(i - 1)];
      rt::write(unit, "(400(E15.7,1X))", {std::span<const double>(row)});
    }
  }
  // A leading 0, where the optional blocks start with 1 or 2, tells a reader that no further block
  // follows.
  rt::write(unit, "(3I6)", {0, 0, 0});
  return true;
}

// The ZUV form; false when a write failed.
bool zuv_form(int32_t unit, const FileItems& v, std::span<const int32_t> INDX,
              std::span<const char> LABELS) {
  const int32_t IVB = v.IVB;
  int32_t ierr = 0;
  // The columns beyond the common ones: one for the location, M - 1 for the category slopes.
  // PARHED adds them to the variable count.
  const int32_t further = (v.rating ? 1 : 0) + (v.nominal ? v.M - 1 : 0);
  PARHED(unit, IVB, ierr, v.guessing, 2, further);
  if (ierr == 0) PARLBL(unit, ierr, v.guessing, 3, LABELS, v.rating, v.nominal);
  if (ierr == 0) KDFCAT(unit, ierr);
  if (ierr == 0) KDFVAR(unit, 0, {}, LABELS, IVB, 2, INDX.first(std::size_t(IVB)), ierr);
  std::vector<double> col(static_cast<std::size_t>(IVB));
  // Gathers one value per item and writes them as one column. After a failure it does nothing, so
  // the calls below need no test of their own. Their order must be that of parameter_file_names,
  // since the names are written separately.
  const auto column = [&](auto&& value) {
    if (ierr != 0) return;
    for (int32_t i = 1; i <= IVB; ++i) col[std::size_t(i - 1)] = value(v.items[std::size_t(i - 1)]);
    KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr);
  };
  // Unlike the text form, this takes M - 1 values from each item, so logit must hold that many
  // even for an item with fewer categories; the surplus ones carry the missing value.
  for (int32_t k = 0; k < v.M - 1; ++k) column([&](const FileItem& it) { return it.logit[std::size_t(k)]; });
  for (int32_t d = 0; d < v.D; ++d) column([&](const FileItem& it) { return it.a[std::size_t(d)]; });
  if (v.guessing) column([&](const FileItem& it) { return it.c; });
  if (v.rating) column([&](const FileItem& it) { return it.location; });
  if (v.nominal)
    for (int32_t k = 0; k < v.M - 1; ++k) column([&](const FileItem& it) { return it.s[std::size_t(k)]; });
  // Counts along as column visits the items in order, because the lambda is given the item but not
  // its number.
  int32_t i = 0;
  column([&](const FileItem&) { return double(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i++)]); });
  return ierr == 0;
}

}  // namespace

// Builds the column names in the order in which zuv_form writes the columns; a change to one needs
// the same change to the other. Numbers are left off where one column suffices: two categories
// give "BETA(B)", three give "BETA(B1)" and "BETA(B2)".
std::vector<std::string> parameter_file_names(bool HASGUESS, bool rating, bool nominal) {
  std::vector<std::string> names{"ITEMNAME"};
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  for (int32_t k = 1; k <= M - 1; ++k)
    names.push_back(M == 2 ? std::string("BETA(B)") : "BETA(B" + std::to_string(k) + ")");
  for (int32_t d = 1; d <= D; ++d)
    names.push_back(D == 1 ? std::string("ALPHA") : "ALPHA" + std::to_string(d));
  if (HASGUESS) names.push_back("GUESSING");
  if (rating) names.push_back("LOCATION");
  if (nominal)
    for (int32_t k = 1; k <= M - 1; ++k) names.push_back("CSLOPE" + std::to_string(k));
  names.push_back("ITEMTYPE");
  return names;
}

void PARHED(int32_t unit, int32_t n, int32_t& IERR, bool HASGUESS, int32_t kind, int32_t further) {
  IERR = 0;
  DataFileHeader h;
  h.format_tag = std::string(ZUV_FORMAT_TAG);
  h.layout_tag = std::string(ZUV_LAYOUT_TAG);
  h.file_kind = kind == 1 ? ZUV_KIND_PLOT : ZUV_KIND_RAW;
  // Must equal the number of names. MAXCAT covers the M - 1 category values and ITEMNAME, the lone
  // 1 is ITEMTYPE: 2 factors, 3 categories and guessing give 2 + 3 + 1 + 1 = 7.
  h.variable_count = FACINF.FACTORS + RUNOPT.MAXCAT + (HASGUESS ? 1 : 0) + 1 + std::max(further, 0);
  h.row_count = n;
  h.case_count = n;
  std::array<std::byte, ZUV_HEADER_SIZE> b{};
  zuv_encode_header(h, b);
  if (!put(unit, b)) IERR = 1;
}

// Writes one fixed-width field per column name and stops at the first that fails. The items' own
// labels follow later, through KDFVAR in zuv_form.
void PARLBL(int32_t unit, int32_t& IERR, bool HASGUESS, int32_t kind, std::span<const char>,
            bool rating, bool nominal) {
  IERR = 0;
  if (kind != 3) return;
  for (const std::string& name : parameter_file_names(HASGUESS, rating, nominal)) {
    std::array<std::byte, ZUV_NAME_WIDTH> field{};
    zuv_encode_name(name, field);
    if (!put(unit, field)) {
      rt::write(UNIT_LISTING, "(//' PARAMETER FILE WRITE ERROR')");
      IERR = 1;
      return;
    }
  }
}

void WRPARA(std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, double FVAL2, std::span<double> H,
            std::span<const int32_t> IY, std::span<const double> COV) {
  // Both forms look up an INDX entry for each item written, so the count may not exceed its
  // length.
  const int32_t IVB = std::clamp(DATDES.IVB, 0, int32_t(INDX.size()));
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  // The slopes stand in slots M + 3 to M + 2 + D of an item's row, so the last must lie within the
  // table. A model outside these limits gets no file and no message.
  if (IVB < 1 || D < 1 || M < 2 || M + 2 + D > PatternMatrixRecord::SLOTS) return;

  // The name as the SAVE section resolved it (beside the model file).
  const std::string name(SAVEFN[0].trimmed());
  FileItems v = file_item_values(1, X);
  // The count and the vector are cut together, as the loops run to the count and index the vector.
  if (v.IVB > IVB) {
    v.IVB = IVB;
    v.items.resize(std::size_t(IVB));
  }
  const int32_t unit = CTLCOM.file_writing_unit;
  // The ZUV form is raw bytes and needs a stream unit; the text form goes through formatted
  // records.
  const bool text = SAVOPT.TYPE == 1;
  if (!open_output(unit, name, text ? rt::Form::Formatted : rt::Form::Stream)) return;
  const bool ok = text ? text_form(unit, v, X, INDX, LABELS, FVAL2, H, IY, COV)
                       : zuv_form(unit, v, INDX, LABELS);
  // Called after a failed write too, since close_output decides from ok whether the file takes its
  // name. The listing therefore announces only a file that was completed.
  if (!close_output(unit, name, ok)) return;
  rt::write(UNIT_LISTING, "(/' ITEM PARAMETER FILE WRITTEN IN ',A)", {std::string_view(name)});
  // A file of one row per item holds the first group's values only.
  if (const int32_t n = items_differing_by_group(IVB); n > 0)
    rt::write(UNIT_LISTING,
              "(' *** NOTE *** THE FILE HOLDS THE VALUES OF THE FIRST GROUP;',I4,' ITEMS HAVE "
              "PARAMETERS OF THEIR OWN IN OTHER GROUPS, WHICH IT DOES NOT HOLD (MODEL PF= "
              "REFUSES IT FOR THIS MODEL)')",
              {n});
}

}  // namespace pellam
