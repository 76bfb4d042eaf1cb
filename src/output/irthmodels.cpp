// irthmodels.cpp: the IRT Model tab of the outcome report (see irthmodels.h).
#include "output/irthmodels.h"

#include <algorithm>
#include <string>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/mldata.h"
#include "html/html_text.h"
#include "output/hgetparest.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Shows how the model was specified: the control text, the quadrature grid, and the codes that say
// which parameters are free, fixed or shared. The entry point runs these three parts in page order
// on one unit, and each reads its settings from shared model records. The code tables use small
// cell writers and print the codes themselves, not estimates. For each group the item table is
// followed by either mean and deviation codes or the multilevel tables, and covariate effects come
// once after the last group.
constexpr int kTitle = 8, kRow = 10, kCell = 12;

// "<td>" + the code text of CODE + "</td>" (OPEN/CLOSE for other cells).
void code_cell(HtmlLines& L, int32_t code, std::string_view open = "<td>",
               std::string_view close = "</td>") {
  // The code is printed as a number, so one fixed at 1 appears as -1. Padding is erased from where
  // the number began, leaving the opening markup intact.
  L.start(kCell).add(open);
  std::string& t = L.text();
  const std::size_t at = t.size();
  append_int(t, code, 5);
  const std::size_t first = t.find_first_not_of(' ', at);
  t.erase(at, (first == std::string::npos ? t.size() : first) - at);
  L.add(close).end();
}

void sub_heading(HtmlLines& L, std::string_view head, int32_t k) {
  L.start(kCell).add("<th>").add(head).add("<sub>");
  L.text() += std::to_string(k);
  L.add("</sub></th>").end();
}

// The caller chooses the index shown; the multilevel tables pass l - 1, so their first coefficient
// is B0.
void indexed(HtmlLines& L, std::string_view open, std::string_view prefix, int32_t i,
             std::string_view close) {
  L.start(kCell).add(open).add(prefix);
  L.text() += std::to_string(i);
  L.add(close).end();
}

// g is used as an index without a check here; the caller limits the group count to the size of the
// mean code array.
void mean_sd_codes(HtmlLines& L, int32_t g) {
  L.line(kTitle, "<table class=\"meansd\">");
  const struct {
    std::string_view name;
    int32_t code;
  } rows[] = {{"<td>Group Mean</td>", GRPCOM.MEANCD[std::size_t(g - 1)]},
              {"<td>Group S.D.</td>", GRPCOM.SDCD[std::size_t(g - 1)]}};
  for (const auto& row : rows) {
    L.line(kRow, "<tr>");
    L.line(kCell, row.name);
    L.line(kCell, "<td>:</td>");
    code_cell(L, row.code);
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

void multilevel_codes(HtmlLines& L) {
  // Coefficient l has its codes in row 500 + l, one slot per level-2 predictor. The predictor
  // count is limited to the slots of a row, and a row outside the matrix reads as 0.
  const int32_t NB = std::clamp(MLRCOM.MLSIZE1, 0, 99);
  const int32_t NG = std::clamp(MLRCOM.MLSIZE2, 0, PatternMatrixRecord::SLOTS);
  L.line(kTitle, "<table class=\"multilevel\">");
  L.line(kRow, "<caption>MULTILEVEL</caption>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<th> </th>");
  L.line(kCell, "<th> </th>");
  for (int32_t l = 1; l <= NB; ++l) indexed(L, "<th>", "B", l - 1, "</th>");
  L.line(kCell, "<th>D1</th>");
  L.line(kRow, "</tr>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<td>L1: </td>");
  L.line(kCell, "<td>&#952;</td>");
  // The level-1 line takes slot 1 of each coefficient's row, the same code that stands in column
  // G0 of the level-2 rows below.
  for (int32_t l = 1; l <= NB; ++l) code_cell(L, report_code(500 + l, 1));
  code_cell(L, D1CODE);
  L.line(kRow, "</tr>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<th> </th>");
  L.line(kCell, "<th> </th>");
  for (int32_t m = 1; m <= NG; ++m) indexed(L, "<th>", "G", m - 1, "</th>");
  L.line(kRow, "</tr>");
  for (int32_t l = 1; l <= NB; ++l) {
    L.line(kRow, "<tr>");
    L.line(kCell, "<td>L2: </td>");
    indexed(L, "<td>", "B", l - 1, "</td>");
    for (int32_t m = 1; m <= NG; ++m) code_cell(L, report_code(500 + l, m));
    L.line(kRow, "</tr>");
  }
  // The level-2 covariance: a row and column for each random coefficient
  // the model has, as the listing's table.
  const int32_t NU = std::clamp(MLRCOM.MLNRAND, 0, 30);
  L.line(kRow, "<tr>");
  L.line(kCell, "<td>L2: </td>");
  L.line(kCell, "<th> </th>");
  for (int32_t m = 1; m <= NU; ++m) indexed(L, "<th>", "U", m - 1, "</th>");
  L.line(kRow, "</tr>");
  for (int32_t l = 1; l <= NU; ++l) {
    L.line(kRow, "<tr>");
    L.line(kCell, "<td> </td>");
    indexed(L, "<td>", "U", l - 1, "</td>");
    for (int32_t m = 1; m <= l; ++m) {
      // The symmetric matrix is stored as its lower triangle, row after row, so row 3, column 2 is
      // entry 3 * 2 / 2 + 2 = 5. An entry past the end shows 0.
      const std::size_t at = std::size_t(l * (l - 1) / 2 + m);
      code_cell(L, at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0);
    }
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

// The codes of the subject covariates' effects and of the first group
// covariate's DIF effects, as the Parameter Estimation tab lists their
// values; nothing for a model without them.
void covariate_codes(HtmlLines& L, std::span<const char> labels, std::span<const int32_t> itemvar,
                     int32_t IVB) {
  // The clamp keeps the index within the covariate list; a count of zero or less skips the table
  // but not the group covariate below.
  const int32_t nsc = std::clamp(COVCOM.NSCOVT, 0, int32_t(COVCOM.JCOVT.size()));
  if (nsc >= 1) {
    L.line(kTitle, "<table class=\"patternmatrix\">");
    L.line(kRow, "<caption>SUBJECT COVARIATES</caption>");
    L.line(kRow, "<tr>");
    L.line(kCell, "<th>&#160;</th>");
    L.line(kCell, "<th>Effect</th>");
    L.line(kRow, "</tr>");
    for (int32_t i = 1; i <= nsc; ++i) {
      const int32_t v = COVCOM.JCOVT[std::size_t(i - 1)];
      L.line(kRow, i % 2 == 1 ? "<tr>" : "<tr class=\"alt\">");
      // The label lookup expects a list of variable numbers and a position in it, so the single
      // number v is passed as a list of one with position 1.
      L.start(kCell).add("<td>").add_escaped(item_label(labels, std::span(&v, 1), 1)).add("</td>").end();
      code_cell(L, COVCOM.SCCODE[std::size_t(i - 1)]);
      L.line(kRow, "</tr>");
    }
    L.line(kTitle, "</table>");
  }
  if (COVCOM.NGCOVT < 1) return;
  // One number packs both facts: 3012 means 3 levels and variable 12. One level has no effect of
  // its own, so 3 levels give 2 columns. The upper clamp keeps the columns within the LD_GCEFF
  // codes held per item, so a row cannot run into the next item's.
  const int32_t levels = std::clamp(COVCOM.GCOVT[0] / 1000, 1, Covcom::LD_GCEFF + 1);
  const int32_t v = COVCOM.GCOVT[0] % 1000;
  L.line(kTitle, "<table class=\"patternmatrix\">");
  L.start(kRow)
      .add("<caption>DIF FOCAL GROUP (")
      .add_escaped(item_label(labels, std::span(&v, 1), 1))
      .add(")</caption>")
      .end();
  L.line(kRow, "<tr>");
  L.line(kCell, "<th>&#160;</th>");
  for (int32_t k = 1; k <= levels - 1; ++k) sub_heading(L, "DIF_B", k);
  L.line(kRow, "</tr>");
  for (int32_t j = 1; j <= std::min(IVB, 200); ++j) {
    L.line(kRow, j % 2 == 1 ? "<tr>" : "<tr class=\"alt\">");
    L.start(kCell).add("<td>").add_escaped(item_label(labels, itemvar, j)).add("</td>").end();
    for (int32_t k = 1; k <= levels - 1; ++k)
      code_cell(L, COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(k - 1)]);
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

}  // namespace

void IRTHCOMMANDLANGUAGE(int unit) {
  const std::string name(trim_right(MODELFN.view()));
  // A blank model file name means there is nothing to show, and the section is left out without a
  // note.
  if (name.empty()) return;
  // Failing to open the file does not stop the run: a note goes to the listing and the rest of the
  // report can still be written.
  if (rt::open(UNIT_MODELREREAD, name, rt::Status::Old) != 0) {
    rt::close(UNIT_MODELREREAD);
    rt::write(UNIT_LISTING,
              "(/' *** NOTE *** THE MODEL FILE COULD NOT BE READ AGAIN FOR THE OUTCOME "
              "REPORT:'/15X,A)",
              {std::string_view(name)});
    return;
  }
  // The model file is already open at this point, so it has to be closed before leaving.
  if (!rt::is_open(unit)) {
    rt::close(UNIT_MODELREREAD);
    return;
  }
  HtmlLines L(unit);
  L.line(kTitle, "<p class=\"irttitle\">PROGRAM CONTROL INFORMATION:</p>");
  L.line(kTitle, "<pre class=\"ers\">");
  std::string line;
  while (rt::read_line(UNIT_MODELREREAD, line)) {
    // The first 100 characters, cut at the last non-blank.
    std::string_view text(line);
    text = text.substr(0, std::min<std::size_t>(text.size(), 100));
    const std::size_t last = text.find_last_not_of(' ');
    // A line that is blank within its first 100 characters is dropped, so the text shown can have
    // fewer lines than the file.
    if (last == std::string_view::npos) continue;
    // Escaping is needed even inside the preformatted block, because characters such as < and &
    // would still be read as markup there.
    L.start(2).add_escaped(text.substr(0, last + 1)).end();
  }
  L.line(kTitle, "</pre>");
  rt::close(UNIT_MODELREREAD);
}

void IRTHQUADRATURES(int unit) {
  HtmlLines L(unit);
  // The count is limited to the size of the node array, since the same n drives both grids.
  const int32_t n = std::clamp(RUNOPT.NQUAD, 0, int32_t(QUADGR.QNODE.size()));
  const auto grid = [&](std::string_view title, const std::array<double, 150>& v) {
    L.line(kTitle, title);
    L.line(kTitle, "<div class=\"quadrature\">");
    for (int32_t i = 1; i <= n; ++i) {
      L.start(kRow).add("<span>");
      append_fixed(L.text(), v[std::size_t(i - 1)], 8, 4, true);
      L.add("</span>").end();
      // A break follows every fifth value, so 12 nodes are set as rows of 5, 5 and 2.
      if (i % 5 == 0) L.line(kRow, "<br/>");
    }
    L.line(kTitle, "</div>");
  };
  grid("<p class=\"irttitle\">QUADRATURES ARE:</p>", QUADGR.QNODE);
  grid("<p class=\"irttitle\">QUADRATURE WEIGHTS ARE:</p>", QUADGR.QWGT);
}

void IRTHPATTERNMATRIX(int unit, std::span<const char> labels, std::span<const int32_t> itemvar) {
  HtmlLines L(unit);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, int32_t(GRPCOM.MEANCD.size()));
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  int32_t s_kind = 0;
  bool guessing = false;
  // One heading row serves all items, so a column appears as soon as one item needs it. Type 5
  // needs a slope column per category and outranks type 3, which needs just one; the test on
  // s_kind keeps a later type 3 item from undoing that. The lower asymptote column depends on slot
  // 1 of the first group's rows.
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    if (t == 5) s_kind = 2;
    if (t == 3 && s_kind == 0) s_kind = 1;
    if (report_code(j, 1) != 0) guessing = true;
  }
  const int32_t covariates = std::clamp(COVCOM.NICOVT, 0, int32_t(RUNOPT.NIRTS.size()));
  int32_t icom = 0;
  std::string formula1, formula2;
  HGETSPATTERN(icom, formula1, formula2);

  L.line(kTitle, "<p class=\"irttitle\">PATTERN MATRIX INFORMATION:</p>");
  L.start(kTitle).add("<p class=\"patternmatrix\">(NUMBER OF FREE PARAMETERS:");
  append_int(L.text(), PARVAL.NFRCE, 3);
  L.add(")</p>").end();
  for (int32_t g = 1; g <= NGRP; ++g) {
    L.line(kTitle, "<table class=\"patternmatrix\">");
    // The group number is left out of the caption for a multilevel model.
    if (MLRCOM.MLFLAG == 0) {
      L.start(kRow).add("<caption>PATTERN MATRIX FOR GROUP ");
      append_int(L.text(), g, 2);
      L.add(": ").add(formula1).add("</caption>").end();
    } else {
      L.start(kRow).add("<caption>PATTERN MATRIX : ").add(formula1).add("</caption>").end();
    }
    L.line(kRow, "<tr>");
    L.line(kCell, "<th>&#160;</th>");
    if (guessing) L.line(kCell, "<th>&#947;</th>");
    for (int32_t k = 1; k <= M - 1; ++k) sub_heading(L, "B", k);
    for (int32_t d = 1; d <= D; ++d) sub_heading(L, "&#945;", d);
    if (s_kind == 2)
      for (int32_t k = 1; k <= M - 1; ++k) sub_heading(L, "S", k);
    else if (s_kind == 1)
      L.line(kCell, "<th>S<sub>S</sub></th>");
    // The item covariates' effects, one column each headed by its label.
    for (int32_t c = 1; c <= covariates; ++c) {
      // As with the covariate tables, the variable number is wrapped as a list of one for the
      // label lookup.
      const int32_t v = RUNOPT.NIRTS[std::size_t(c - 1)];
      const std::string_view name = item_label(labels, std::span(&v, 1), 1);
      L.start(kCell).add("<th>").add_escaped(name).add("</th>").end();
    }
    L.line(kRow, "</tr>");
    for (int32_t i = 1; i <= IVB; ++i) {
      // Groups follow one another in blocks of IVB rows: with 10 items, item 3 of group 2 is row
      // 13.
      const int32_t r = (g - 1) * IVB + i;
      L.line(kRow, i % 2 == 1 ? "<tr>" : "<tr class=\"alt\">");
      L.start(kCell).add("<td>").add_escaped(item_label(labels, itemvar, i)).add("</td>").end();
      if (guessing) code_cell(L, report_code(r, 1));
      // Slots are read in the order of the headings. With M = 4 and D = 2, the thresholds are
      // slots 3 to 5, the slopes 7 and 8, and the S codes 10 to 12, or slot 10 alone when there is
      // one S column. Changing this order means changing the headings too.
      for (int32_t k = 1; k <= M - 1; ++k) code_cell(L, report_code(r, k + 2));
      for (int32_t d = 1; d <= D; ++d) code_cell(L, report_code(r, M + d + 2));
      if (s_kind == 2)
        for (int32_t k = 1; k <= M - 1; ++k) code_cell(L, report_code(r, M + D + k + 3));
      else if (s_kind == 1)
        code_cell(L, report_code(r, M + D + 4));
      // These codes come from the item table by item number, not by group row, so they repeat
      // unchanged in each group's table.
      for (int32_t c = 1; c <= covariates; ++c) code_cell(L, ITEM_CATEGORY_TABLE.at(i, c + 2));
      L.line(kRow, "</tr>");
    }
    L.line(kTitle, "</table>");
    if (MLRCOM.MLFLAG == 0)
      mean_sd_codes(L, g);
    else
      multilevel_codes(L);
  }
  covariate_codes(L, labels, itemvar, IVB);
}

// The three parts are independent: when the model file cannot be shown, the grids and code tables
// are still attempted.
void IRTHMODELS(int unit, std::span<const char> labels, std::span<const int32_t> itemvar) {
  IRTHCOMMANDLANGUAGE(unit);
  IRTHQUADRATURES(unit);
  IRTHPATTERNMATRIX(unit, labels, itemvar);
}

}  // namespace pellam
