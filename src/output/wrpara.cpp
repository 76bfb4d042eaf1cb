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
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Writes BYTES to the stream on UNIT; false when that failed.
bool put(int32_t unit, std::span<const std::byte> bytes) {
  if (!rt::is_open(unit)) return false;
  rt::write_bytes(unit, bytes);
  return rt::flush(unit);
}

int32_t pm(int32_t row, int32_t slot) {
  return row >= 1 && row <= PatternMatrixRecord::ROWS && slot >= 1 &&
                 slot <= PatternMatrixRecord::SLOTS
             ? PATTERN_MATRIX.at(row, slot)
             : 0;
}

// The items' values: B(i, k) by rows of MAXCAT - 1, SLOPETAB(i, d) by rows
// of FACTORS, c(i).
struct ItemValues {
  int32_t IVB = 0, D = 0, K1 = 0;
  bool HASGUESS = false;
  std::vector<double> B, SLOPETAB, c;
  double b(int32_t i, int32_t k) const { return B[std::size_t((i - 1) * K1 + k - 1)]; }
  double a(int32_t i, int32_t d) const { return SLOPETAB[std::size_t((i - 1) * D + d - 1)]; }
};

ItemValues item_values(std::span<const double> X, int32_t IVB) {
  ItemValues v;
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  v.IVB = IVB;
  v.D = D;
  v.K1 = M - 1;
  v.B.assign(std::size_t(IVB * v.K1), MISSING_MARK);
  v.SLOPETAB.assign(std::size_t(IVB * D), MISSING_MARK);
  v.c.assign(std::size_t(IVB), MISSING_MARK);
  for (int32_t i = 1; i <= IVB; ++i) {
    v.c[std::size_t(i - 1)] = file_value(pm(i, 1), X);
    if (pm(i, 1) != 0) v.HASGUESS = true;
    for (int32_t d = 1; d <= D; ++d)
      v.SLOPETAB[std::size_t((i - 1) * D + d - 1)] = file_value(pm(i, M + 2 + d), X);
    const double a1 = v.a(i, 1);
    const bool pc = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i - 1)] == 2;
    for (int32_t k = 1; k <= v.K1; ++k) {
      const int32_t code = pm(i, k + 2);
      double value = file_value(code, X);
      if (code >= 1 && pc) value = (k == 1 ? value : value - file_value(pm(i, k + 1), X)) / a1;
      v.B[std::size_t((i - 1) * v.K1 + k - 1)] = value;
    }
  }
  return v;
}

// The text form; false when it could not be written completely.
bool text_form(int32_t unit, const ItemValues& v, std::span<const double> X,
               std::span<const int32_t> INDX, std::span<const char> LABELS, double FVAL2,
               std::span<double> H, std::span<const int32_t> IY, std::span<const double> COV) {
  const int32_t IVB = v.IVB, NFRCE = PARVAL.NFRCE;
  rt::write(unit, "(3I6)", {IVB, FACINF.FACTORS, RUNOPT.MAXCAT});
  // The listing's figures: in double precision, as the listing takes them.
  const double AIC = FVAL2 + 2.0 * double(NFRCE);
  const double BIC = FVAL2 + std::log(fit_cases()) * double(NFRCE);
  rt::write(unit, "(3(F15.5,1X))", {FVAL2, AIC, BIC});
  std::vector<std::string> names;
  for (int32_t i = 1; i <= IVB; ++i) names.push_back(item_label(LABELS, INDX[std::size_t(i - 1)], 12));
  rt::write(unit, "(100(A12,1X))", {std::span<const std::string>(names)});
  std::vector<rt::Item> line;
  for (int32_t i = 1; i <= IVB; ++i) {
    const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)];
    line.clear();
    line.emplace_back(ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i - 1)]);
    line.emplace_back(K);
    for (int32_t k = 1; k <= std::min(K - 1, v.K1); ++k) line.emplace_back(v.b(i, k));
    for (int32_t d = 1; d <= v.D; ++d) line.emplace_back(v.a(i, d));
    if (v.HASGUESS) line.emplace_back(v.c[std::size_t(i - 1)]);
    rt::write(unit, "(2I6,30(F14.5,1X))", std::span<const rt::Item>(line));
  }
  if (MLRCOM.MLFLAG >= 1) {
    const int32_t NMLB = std::clamp(MLRCOM.MLSIZE1, 0, 99);
    const int32_t NMLG = std::clamp(MLRCOM.MLSIZE2, 0, PatternMatrixRecord::SLOTS);
    const int32_t NMLU = std::clamp(MLRCOM.MLNRAND, 0, 30);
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
        const std::size_t at = std::size_t(r * (r - 1) / 2 + m);
        const int32_t code =
            at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0;
        row.push_back(code >= 1 ? code_value(code, X) : 0.0);
      }
      rt::write(unit, "(30(F12.5,1X))", {std::span<const double>(row)});
    }
  }
  if (SAVOPT.CONTENT == 3 && NFRCE >= 1 && H.size() >= std::size_t(NFRCE) * std::size_t(NFRCE)) {
    // The Hessian step perturbs the vector it is given: it gets a copy.
    std::vector<double> Xc(X.begin(), X.begin() + std::min<std::size_t>(X.size(), std::size_t(NFRCE)));
    GIRTNUMHESSIAN(NFRCE, Xc, H, IY, COV);
    rt::write(unit, "(3I6)", {2, NFRCE, NFRCE});
    std::vector<double> row(static_cast<std::size_t>(NFRCE));
    for (int32_t i = 1; i <= NFRCE; ++i) {
      for (int32_t j = 1; j <= NFRCE; ++j)
        row[std::size_t(j - 1)] = H[std::size_t(j - 1) * std::size_t(NFRCE) + std::size_t(i - 1)];
      rt::write(unit, "(400(E15.7,1X))", {std::span<const double>(row)});
    }
  }
  rt::write(unit, "(3I6)", {0, 0, 0});
  return true;
}

// The ZUV form; false when a write failed.
bool zuv_form(int32_t unit, const ItemValues& v, std::span<const int32_t> INDX,
              std::span<const char> LABELS) {
  const int32_t IVB = v.IVB;
  int32_t ierr = 0;
  PARHED(unit, IVB, ierr, v.HASGUESS, 2, 0);
  if (ierr == 0) PARLBL(unit, ierr, v.HASGUESS, 3, LABELS);
  if (ierr == 0) KDFCAT(unit, ierr);
  if (ierr == 0) KDFVAR(unit, 0, {}, LABELS, IVB, 2, INDX.first(std::size_t(IVB)), ierr);
  std::vector<double> col(static_cast<std::size_t>(IVB));
  for (int32_t k = 1; k <= v.K1 && ierr == 0; ++k) {
    for (int32_t i = 1; i <= IVB; ++i) col[std::size_t(i - 1)] = v.b(i, k);
    KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr);
  }
  for (int32_t d = 1; d <= v.D && ierr == 0; ++d) {
    for (int32_t i = 1; i <= IVB; ++i) col[std::size_t(i - 1)] = v.a(i, d);
    KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr);
  }
  if (v.HASGUESS && ierr == 0) KDFVAR(unit, 0, v.c, {}, IVB, 1, {}, ierr);
  return ierr == 0;
}

}  // namespace

std::vector<std::string> parameter_file_names(bool HASGUESS) {
  std::vector<std::string> names{"ITEMNAME"};
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  for (int32_t k = 1; k <= M - 1; ++k)
    names.push_back(M == 2 ? std::string("BETA(B)") : "BETA(B" + std::to_string(k) + ")");
  for (int32_t d = 1; d <= D; ++d)
    names.push_back(D == 1 ? std::string("ALPHA") : "ALPHA" + std::to_string(d));
  if (HASGUESS) names.push_back("GUESSING");
  return names;
}

void PARHED(int32_t unit, int32_t n, int32_t& IERR, bool HASGUESS, int32_t kind, int32_t) {
  IERR = 0;
  DataFileHeader h;
  h.format_tag = std::string(ZUV_FORMAT_TAG);
  h.layout_tag = std::string(ZUV_LAYOUT_TAG);
  h.file_kind = kind == 1 ? ZUV_KIND_PLOT : ZUV_KIND_RAW;
  h.variable_count = FACINF.FACTORS + RUNOPT.MAXCAT + (HASGUESS ? 1 : 0);
  h.row_count = n;
  h.case_count = n;
  std::array<std::byte, ZUV_HEADER_SIZE> b{};
  zuv_encode_header(h, b);
  if (!put(unit, b)) IERR = 1;
}

void PARLBL(int32_t unit, int32_t& IERR, bool HASGUESS, int32_t kind, std::span<const char>) {
  IERR = 0;
  if (kind != 3) return;
  for (const std::string& name : parameter_file_names(HASGUESS)) {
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
  const int32_t IVB = std::clamp(DATDES.IVB, 0, int32_t(INDX.size()));
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  if (IVB < 1 || D < 1 || M < 2 || M + 2 + D > PatternMatrixRecord::SLOTS) return;

  // The name as the SAVE section resolved it (beside the model file).
  const std::string name(SAVEFN[0].trimmed());
  const ItemValues v = item_values(X, IVB);
  const int32_t unit = CTLCOM.file_writing_unit;
  const bool text = SAVOPT.TYPE == 1;
  if (!open_output(unit, name, text ? rt::Form::Formatted : rt::Form::Stream)) return;
  const bool ok = text ? text_form(unit, v, X, INDX, LABELS, FVAL2, H, IY, COV)
                       : zuv_form(unit, v, INDX, LABELS);
  if (close_output(unit, name, ok))
    rt::write(UNIT_LISTING, "(/' ITEM PARAMETER FILE WRITTEN IN ',A)", {std::string_view(name)});
}

}  // namespace pellam
