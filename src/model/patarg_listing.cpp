// patarg_listing.cpp: the model information lines of the PATTERN MATRIX
// construction.
#include "model/patarg_listing.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "model/conelm.h"
#include "model/patarg_constraints.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

int32_t maxcat() { return RUNOPT.MAXCAT; }
int32_t factors() { return FACINF.FACTORS; }

// Last slot of an item row of model code TYPE.
int32_t family_range(int32_t type) {
  // Slot 1 holds c, slots 2..M+2 hold b_0..b_M, the next D hold the slopes, and s_0 follows at
  // M+D+3. With M = 4 and D = 1 a binary or graded row ends at slot 7, a rating-scale row at 9
  // (its location s_1) and a nominal row at 12.
  const int32_t M = maxcat(), D = factors();
  if (type == 5) return 2 * M + D + 3;
  if (type == 3) return M + D + 4;
  return M + D + 2;
}

// An item number outside the table reads as type 0, which family_range gives the plain c, b, a
// layout and header_variant passes over.
int32_t item_type(int32_t j) {
  return (j >= 1 && j <= ItemCategoryTable::ITEMS) ? ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]
                                                   : 0;
}

// The clamp keeps the item loops below within the item category table even when IVB is negative or
// too large.
int32_t ivb() { return std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS); }

// A digit as an I1 edit descriptor writes it ("*" when it does not fit).
char i1(int32_t k) { return (k >= 0 && k <= 9) ? char('0' + k) : '*'; }

// The column header of a group table: ten blanks and the labels c_1,
// b_0 .. b_M, a_1 .. a_D, then s_0, s_1 (VARIANT 3, rating scale) or
// s_0 .. s_M (VARIANT 5, nominal). Every label is four columns wide, over
// the code below it.
std::string column_header(int32_t variant) {
  // The number of labels must equal family_range for the same variant, or the codes no longer
  // stand under their labels: 1 + (M+1) + D, plus 2 for variant 3 or M+1 for variant 5. The ten
  // blanks match the 2X,A8 that item_lines prints before its codes.
  const int32_t M = maxcat(), D = factors();
  std::string h(10, ' ');
  h += " c_1";
  for (int32_t k = 0; k <= M; ++k) (h += " b_") += i1(k);
  for (int32_t d = 1; d <= D; ++d) (h += " a_") += i1(d);
  const int32_t q = variant == 5 ? M + 1 : variant == 3 ? 2 : 0;
  for (int32_t k = 0; k < q; ++k) (h += " s_") += i1(k);
  return h;
}

// The widest family among the items: 5 when some item is nominal, else 3
// when some item is a rating-scale item, else 0.
int32_t header_variant() {
  int32_t v = 0;
  for (int32_t j = 1; j <= ivb(); ++j) {
    // A nominal row is the widest, so the search can end here; a rating-scale item is only
    // remembered, since a nominal one may still follow.
    if (item_type(j) == 5) return 5;
    if (item_type(j) == 3) v = 3;
  }
  return v;
}

// The item lines of group G: name, the codes of the item's family range and
// its item-covariate effect codes. A row longer than the line's 20 codes
// goes on in lines of 20 codes under the first.
void item_lines(int32_t g, std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t n = ivb();
  const int32_t nic = std::clamp(COVCOM.NICOVT, 0, 10);
  for (int32_t j = 1; j <= n; ++j) {
    // Groups are stacked in blocks of n rows: with 5 items, item 2 of group 2 is row 7. The n used
    // here must be the item count with which the matrix was laid out.
    const int32_t r = (g - 1) * n + j;
    if (r < 1 || r > PatternMatrixRecord::ROWS) break;
    std::vector<int32_t> codes;
    const int32_t last = std::min(family_range(item_type(j)), PatternMatrixRecord::SLOTS);
    for (int32_t s = 1; s <= last; ++s) codes.push_back(PATTERN_MATRIX.at(r, s));
    // The item-covariate effect codes of item j start at column 3 of its category table row. They
    // are taken by item and not by group, so each group's block repeats the same codes.
    for (int32_t c = 1; c <= nic; ++c) codes.push_back(ITEM_CATEGORY_TABLE.at(j, 2 + c));
    // An item past the end of INDX gets variable 0, which item_name turns into a blank name, so
    // the codes are still listed.
    const int32_t v = j <= int32_t(INDX.size()) ? INDX[std::size_t(j - 1)] : 0;
    const std::string name = item_name(LABELS, v);
    const std::size_t first = std::min<std::size_t>(codes.size(), 20);
    rt::write(UNIT_LISTING, "(2X,A8,20I4)",
              {std::string_view(name), std::span<const int32_t>(codes.data(), first)});
    // The 10X of these lines equals the 2X,A8 of the first, which keeps the columns aligned. A
    // nominal row with M = 14 and D = 1 has 2*14 + 1 + 3 = 32 codes: 20 on the first line and 12
    // here.
    for (std::size_t k = first; k < codes.size(); k += 20) {
      const std::size_t m = std::min<std::size_t>(codes.size() - k, 20);
      rt::write(UNIT_LISTING, "(10X,20I4)", {std::span<const int32_t>(codes.data() + k, m)});
    }
  }
}

// RPATMX(f(f-1)/2 + 1 .. f(f+1)/2), the codes of row f of the packed matrix.
std::span<const int32_t> rpatmx_row(int32_t f) {
  // Rows of the lower triangle are packed one after another, so row 3 starts at offset 3*2/2 = 3
  // and holds 3 codes. A row that would run past the array comes back as an empty span.
  const std::size_t a = std::size_t(f) * std::size_t(f - 1) / 2;
  const std::size_t len = std::size_t(f);
  if (a + len > PATTERN_MATRIX.RPATMX.size()) return {};
  return std::span<const int32_t>(PATTERN_MATRIX.RPATMX.data() + a, len);
}

// Levels of the last group covariate.
int32_t group_covariate_levels() {
  // GCOVT packs the level count above the thousands, so 3009 means 3 levels. Without a valid group
  // covariate the result is 0, and the callers' loops over levels 1..L-1 do not run.
  const int32_t ng = COVCOM.NGCOVT;
  if (ng < 1 || ng > 10) return 0;
  return COVCOM.GCOVT[std::size_t(ng - 1)] / 1000;
}

// GCEFF(l, 1..IVB), the effect codes of level l for every item.
std::vector<int32_t> gceff_codes(int32_t l) {
  // GCEFF is stored with the level running fastest and LD_GCEFF entries per item. The level l must
  // be at least 1 and within that leading dimension, which is why the callers cap L at 11.
  std::vector<int32_t> v;
  for (int32_t j = 1; j <= ivb(); ++j)
    v.push_back(COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(l - 1)]);
  return v;
}

// list_model_information and list_pattern_matrix share this test, so both blocks appear or neither
// does. The constraint list and the multilevel layout do not depend on it.
bool model_information_shown() { return FACINF.FACPRES == 0 || FACINF.JMTYPE == 2; }

}  // namespace

// The result has 8 characters whatever the input, because the listing columns rely on that width.
// A variable below 1 or a label past the end of the store leaves blanks, and a NUL character
// becomes a blank.
std::string item_name(std::span<const char> LABELS, int32_t V) {
  std::string name(8, ' ');
  if (V < 1) return name;
  const std::size_t at = std::size_t(V - 1) * 32;
  for (std::size_t k = 0; k < 8 && at + k < LABELS.size(); ++k) {
    const char c = LABELS[at + k];
    name[k] = c == '\0' ? ' ' : c;
  }
  return name;
}

void list_group_covariate_codes() {
  const int32_t L = std::min(group_covariate_levels(), 11);
  // A covariate with L levels has L-1 effects per item: 3 levels give two blocks of codes.
  for (int32_t l = 1; l <= L - 1; ++l) {
    const std::vector<int32_t> codes = gceff_codes(l);
    rt::write(UNIT_LISTING,
              "(/' GROUP COVARIATE EFFECT',I3,': PARAMETER NUMBERS OF ITEMS 1 TO',I4)",
              {l, int32_t(codes.size())});
    rt::write(UNIT_LISTING, "(5X,10I4)", {std::span<const int32_t>(codes)});
  }
}

void list_model_information(std::span<const int32_t> INDX, std::span<const char> LABELS) {
  if (!model_information_shown()) return;
  const int32_t M = maxcat(), D = factors();
  const int32_t ngrp = GRPCOM.NGRP;
  rt::write(UNIT_LISTING, "(/' I R T    M O D E L   INFORMATION'/)");
  if (ngrp > 1) rt::write(UNIT_LISTING, "(' NUMBER OF GROUPS  ',I2)", {ngrp});
  rt::write(UNIT_LISTING, "(' CATEGORIES       ',I3)", {M});
  rt::write(UNIT_LISTING, "(' COLUMN OF GAMMA    1')");
  // The figures for beta and alpha are numbers of columns, M+1 for b_0..b_M and D for the slopes,
  // not positions in the row.
  rt::write(UNIT_LISTING, "(' COLUMN OF BETA   ',I3)", {M + 1});
  rt::write(UNIT_LISTING, "(' COLUMN OF ALPHA  ',I3)", {D});
  if (NCOVT >= 1) {
    // With item covariates present the subject covariates are not listed; otherwise their number
    // is what remains of NCOVT after the group covariates.
    if (COVCOM.NICOVT <= 0) {
      if (NCOVT - COVCOM.NGCOVT > 0)
        rt::write(UNIT_LISTING, "(' SUBJECT COVARIATES ',I2)", {NCOVT - COVCOM.NGCOVT});
    } else {
      rt::write(UNIT_LISTING, "(' ITEM COVARIATES  ',I2)", {COVCOM.NICOVT});
    }
    if (COVCOM.NGCOVT > 0) rt::write(UNIT_LISTING, "(' GROUP COVARIATES ',I3)", {COVCOM.NGCOVT});
  }
  // Higher print levels leave here too, not just level 0; the codes below are written at level 1
  // alone.
  if (CTLCOM.print_level != 1) return;
  rt::write(UNIT_LISTING, "(' NUMBER OF FREE PARAMETERS ',I5/)", {PARVAL.NFRCE});
  const std::string header = column_header(header_variant());
  const int32_t L = std::min(group_covariate_levels(), 11);
  for (int32_t g = 1; g <= std::max(ngrp, 1); ++g) {
    rt::write(UNIT_LISTING, "(A)", {std::string_view(header)});
    item_lines(g, INDX, LABELS);
    // Groups beyond 300 show the codes of entry 300, which keeps the index within the first 300
    // entries.
    const std::size_t gi = std::size_t(std::min(g, 300) - 1);
    rt::write(UNIT_LISTING, "(/2X,'GROUP MEAN = ',I4)", {GRPCOM.MEANCD[gi]});
    rt::write(UNIT_LISTING, "(2X,'GROUP S.D. = ',I4)", {GRPCOM.SDCD[gi]});
    for (int32_t l = 1; l <= L - 1; ++l) {
      rt::write(UNIT_LISTING, "(/' GROUP COVARIATES ',I3)", {l});
      const std::vector<int32_t> codes = gceff_codes(l);
      rt::write(UNIT_LISTING, "(18X,10I4)", {std::span<const int32_t>(codes)});
    }
    rt::write(UNIT_LISTING, "(/' FACTOR CORRELATION')");
    for (int32_t f = 1; f <= std::min(D, 30); ++f)
      rt::write(UNIT_LISTING, "(20I4)", {rpatmx_row(f)});
  }
}

void list_constraints(std::span<const int32_t> INDX, std::span<const char> LABELS,
                      std::span<const int32_t> CONSTR, std::span<const char> FIXED) {
  if (!has_constraints(CONSTR)) return;
  const int32_t C = CONSTR[0];
  const int32_t E = CONSTR.size() >= 2 ? CONSTR[1] : 0;
  rt::write(UNIT_LISTING, "(A)", {std::string_view("")});
  for (int32_t c = 1; c <= C; ++c) {
    bool first = true;
    // Elements count from 3, and element e occupies words 2e-2 and 2e-1, so the first one is at
    // words 4 and 5. The whole store is scanned for each constraint, so the elements of one
    // constraint need not be adjacent.
    for (int32_t e = 3; e <= E + 2; ++e) {
      const std::size_t w = std::size_t(2 * e - 2);
      if (w + 1 >= CONSTR.size()) break;
      int32_t cons = 0, group = 0, item = 0, kind = 0, index = 0;
      bool equality = false;
      CONELM(CONSTR.subspan(w, 2), cons, group, item, kind, index, equality, INDX);
      if (cons != c) continue;
      // Parameter label, 12 characters.
      const int32_t k = std::clamp(kind, 1, 4);
      const std::string_view letters(CONSTRAINT_KIND_LETTERS + 2 * (k - 1), 2);
      // FIXED where the parameter ended fixed: by this constraint, by a
      // later fixed value, or by an equality with a fixed parameter.
      const std::size_t at = std::size_t(e - 3);
      // Without an entry in FIXED the stored form decides: an element written as a fixed value is
      // marked and one of an equality is not.
      const bool fixed = at < FIXED.size() ? FIXED[at] != 0 : !equality;
      const std::string_view tail = fixed ? "FIXED" : "     ";
      std::string label = index < 10    ? rt::format("(A2,I1,1X,A)", {letters, index, tail})
                          : index < 100 ? rt::format("(A2,I2,1X,A)", {letters, index, tail})
                                        : rt::format("(A2,I3,1X,A)", {letters, index, tail});
      label.resize(12, ' ');
      const int32_t v =
          (item >= 1 && item <= int32_t(INDX.size())) ? INDX[std::size_t(item - 1)] : 0;
      const std::string name = item_name(LABELS, v);
      std::string text =
          first ? rt::format("(' CONSTRAINT ',I3,' GROUP ',I2,1X,A,1X,A)",
                             {c, group, std::string_view(name), std::string_view(label)})
                : rt::format("(15X,' GROUP ',I2,1X,A,1X,A)",
                             {group, std::string_view(name), std::string_view(label)});
      // Both line forms are 46 characters long up to the end of the label, so 18 blanks are added.
      // The tests compare these trailing blanks.
      text.resize(64, ' ');
      rt::write(UNIT_LISTING, "(1X,A)", {std::string_view(text)});
      first = false;
    }
  }
}

void list_pattern_matrix(std::span<const int32_t> INDX, std::span<const char> LABELS,
                         bool CONSTRAINED) {
  if (!model_information_shown()) return;
  const int32_t D = factors();
  const int32_t ngrp = GRPCOM.NGRP;
  if (CONSTRAINED)
    rt::write(UNIT_LISTING, "(//' PATTERN MATRIX WITH CONSTRAINTS')");
  else
    rt::write(UNIT_LISTING, "(//' PATTERN MATRIX')");
  rt::write(UNIT_LISTING, "(' NUMBER OF FREE PARAMETERS ',I5/)", {PARVAL.NFRCE});
  const std::string header = column_header(header_variant());
  for (int32_t g = 1; g <= std::max(ngrp, 1); ++g) {
    if (ngrp > 1) rt::write(UNIT_LISTING, "(/' PATTERN MATRIX FOR GROUP ',I2/)", {g});
    rt::write(UNIT_LISTING, "(A)", {std::string_view(header)});
    item_lines(g, INDX, LABELS);
    const std::size_t gi = std::size_t(std::min(g, 300) - 1);
    if (ngrp > 1) {
      rt::write(UNIT_LISTING, "(/2X,'GROUP MEAN = ',I4)", {GRPCOM.MEANCD[gi]});
      rt::write(UNIT_LISTING, "(2X,'GROUP S.D. = ',I4)", {GRPCOM.SDCD[gi]});
    } else {
      rt::write(UNIT_LISTING, "(/2X,'MEAN = ',I4)", {GRPCOM.MEANCD[gi]});
      rt::write(UNIT_LISTING, "(2X,'S.D. = ',I4)", {GRPCOM.SDCD[gi]});
    }
    // With one dimension there is no correlation to show, so the table is left out.
    if (D > 1) {
      rt::write(UNIT_LISTING, "(/2X,'FACTOR CORRELATION')");
      for (int32_t f = 1; f <= std::min(D, 30); ++f)
        rt::write(UNIT_LISTING, "(2X,20I4)", {rpatmx_row(f)});
    }
  }
}

void list_multilevel_layout(std::span<const char> LABELS) {
  if (MLRCOM.MLFLAG <= 0) return;
  const int32_t ndim = std::clamp(MLRCOM.MLSIZE1, 0, PatternMatrixRecord::SLOTS);
  const int32_t ngam = std::clamp(MLRCOM.MLSIZE2, 0, PatternMatrixRecord::SLOTS);
  const int32_t nu = std::clamp(MLRCOM.MLNRAND, 0, 30);
  // The row of variable names lies past the ndim coefficient rows that start at 501: MLFLAG = 1
  // and ndim = 2 give row 503.
  const int32_t namerow = 500 + MLRCOM.MLFLAG + ndim;
  rt::write(UNIT_LISTING, "(//2X,'MULTILEVEL MODEL')");
  std::string h(14, ' ');
  for (int32_t m = 0; m < ndim; ++m) (h += " B") += i1(m);
  h += " D1";
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(h)});
  std::vector<int32_t> l1;
  for (int32_t m = 1; m <= ndim; ++m) l1.push_back(PATTERN_MATRIX.at(500, m));
  // D1CODE is kept outside the matrix and is appended last, to stand under the D1 label that
  // closes the header.
  l1.push_back(D1CODE);
  rt::write(UNIT_LISTING, "(4X,'L1: THETA ',10I3)", {std::span<const int32_t>(l1)});
  h.assign(14, ' ');
  for (int32_t k = 0; k < ngam; ++k) (h += " G") += i1(k);
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(h)});
  for (int32_t m = 1; m <= ndim && 500 + m <= PatternMatrixRecord::ROWS; ++m) {
    // B0 is the intercept and has no variable to name, so its codes are printed bare, under the G
    // labels.
    if (m == 1) {
      std::vector<int32_t> codes;
      for (int32_t k = 1; k <= ngam; ++k) codes.push_back(PATTERN_MATRIX.at(501, k));
      rt::write(UNIT_LISTING, "(4X,'L2:',4X,'B',I1,1X,10I3)",
                {int32_t(0), std::span<const int32_t>(codes)});
    } else {
      const int32_t var =
          namerow >= 1 && namerow <= PatternMatrixRecord::ROWS ? PATTERN_MATRIX.at(namerow, m) : 0;
      const std::string name = item_name(LABELS, var);
      // Each code is followed by the coefficient's variable name.
      std::string line = rt::format("(4X,'L2:',4X,'B',I1)", {m - 1}) + " ";
      for (int32_t k = 1; k <= ngam; ++k) {
        // A new line starts before the 11th, 21st, ... code and repeats the row label.
        if (k > 1 && (k - 1) % 10 == 0) {
          rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
          line = rt::format("(4X,'L2:',4X,'B',I1)", {m - 1}) + " ";
        }
        line += rt::format("(I3,1X,A8)", {PATTERN_MATRIX.at(500 + m, k), std::string_view(name)});
      }
      rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
    }
  }
  h = "    L2:       ";
  for (int32_t f = 0; f < nu; ++f) (h += " U") += i1(f);
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(h)});
  // The random effects use the same packed triangle as the latent correlations, so row f shows f
  // codes.
  for (int32_t f = 1; f <= nu; ++f)
    rt::write(UNIT_LISTING, "(11X,'U',I1,1X,15I3)", {f - 1, rpatmx_row(f)});
}

}  // namespace pellam
