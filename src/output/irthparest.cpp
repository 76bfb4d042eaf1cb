// irthparest.cpp: the Parameter Estimation tab of the outcome report (see
// irthparest.h).
#include "output/irthparest.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "html/html_text.h"
#include "likelihood/girtfcn.h"
#include "output/hgetparest.h"

namespace pellam {

ModelFit model_fit(double f) {
  const double p = double(PARVAL.NFRCE);
  const double lnN = std::log(fit_cases());
  return {2.0 * f, 2.0 * f + p + p, 2.0 * f + lnN * p, 2.0 * f + lnN * p + p};
}

namespace {

constexpr int kTitle = 8, kRow = 10, kCell = 12;

// The writer of one tab: the line writer and the work field of the cells.
struct ParestTab {
  HtmlLines L;
  std::string field;
  std::span<const double> x, se;

  void cell(std::string_view content) {
    L.start(kCell).add("<td>").add(content).add("</td>").end();
  }
  // A cell of the parameter (or, ERRORS, standard-error) text of CODE;
  // LEFT: left-adjusted, else with the field's leading blanks.
  void code_cell(int32_t code, bool errors, bool left = true) {
    if (errors)
      HGETPARSE(code, field, se);
    else
      HGETPAREST(code, field, x);
    cell(left ? left_adjusted(field) : std::string_view(field));
  }
  void number_cell(double v, int w) {
    field.clear();
    append_cell(field, v, w, 3);
    cell(left_adjusted(field));
  }
  // "<th>" + HEAD + "<sub>" + K + "</sub></th>"
  void sub_heading(std::string_view head, int32_t k) {
    L.start(kCell).add("<th>").add(head).add("<sub>");
    L.text() += std::to_string(k);
    L.add("</sub></th>").end();
  }
  // "<th>" or "<td>" + PREFIX + I + SUFFIX
  void indexed(std::string_view open, std::string_view prefix, int32_t i, std::string_view close) {
    L.start(kCell).add(open).add(prefix);
    L.text() += std::to_string(i);
    L.add(close).end();
  }
};

struct Layout {
  int32_t IVB, NGRP, M, D;
  bool se_rows;    // ROTATION 0 and ARBADF 1
  int32_t s_kind;  // 2 nominal items, 1 rating-scale items, 0 neither
  bool guessing;   // a guessing code in a row of group 1
};

Layout layout() {
  Layout y{};
  y.IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  y.NGRP = std::clamp(GRPCOM.NGRP, 0, int32_t(GRPCOM.MEANCD.size()));
  y.M = RUNOPT.MAXCAT;
  y.D = FACINF.FACTORS;
  y.se_rows = !rotation_applies() && TECOPT.ARBADF == 1;
  for (int32_t j = 1; j <= y.IVB; ++j) {
    const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    if (t == 5) y.s_kind = 2;
    if (t == 3 && y.s_kind == 0) y.s_kind = 1;
    if (report_code(j, 1) != 0) y.guessing = true;
  }
  return y;
}

void row_open(ParestTab& t, int32_t j) {
  t.L.line(kRow, j % 2 == 1 ? "<tr>" : "<tr class=\"alt\">");
}

// The item-covariate columns: NICOVT of them, as the listing's table has.
int32_t covariate_columns() { return std::clamp(COVCOM.NICOVT, 0, int32_t(RUNOPT.NIRTS.size())); }

// The item row (ERRORS false) or its standard-error row of row R, item J.
// A cell where the listing's table has no figure shows the dash: a
// threshold beyond the item's own categories, a slot fixed at 0 that is no
// threshold (the slope of a rating-scale or nominal item, the guessing of
// an item without one) and an item covariate's effect that is not
// estimated. Thresholds the layout fixes at 0 show their 0, as there.
void item_cells(ParestTab& t, const Layout& y, int32_t r, int32_t j, bool errors) {
  const int32_t K = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], y.M);
  const auto cell = [&](int32_t code, bool shown, bool left = true) {
    if (shown)
      t.code_cell(code, errors, left);
    else
      t.cell("-");
  };
  if (y.guessing) cell(report_code(r, 1), report_code(r, 1) != 0);
  for (int32_t k = 1; k <= y.M - 1; ++k) cell(report_code(r, k + 2), k <= K - 1);
  for (int32_t d = 1; d <= y.D; ++d) {
    const int32_t code = report_code(r, y.M + 2 + d);
    cell(code, code != 0);
  }
  if (y.s_kind == 2) {
    for (int32_t k = 1; k <= y.M - 1; ++k) {
      const int32_t code = report_code(r, y.M + y.D + 3 + k);
      cell(code, code != 0 && k <= K - 1);
    }
  } else if (y.s_kind == 1) {
    const int32_t code = report_code(r, y.M + y.D + 4);
    cell(code, code != 0, false);
  }
  for (int32_t c = 1; c <= covariate_columns(); ++c) {
    const int32_t code = ITEM_CATEGORY_TABLE.at(j, c + 2);
    cell(code, code >= 1);
  }
}

void intercept_table(ParestTab& t, const Layout& y, int32_t g, std::string_view formula1,
                     std::span<const int32_t> itemvar, std::span<const char> labels) {
  HtmlLines& L = t.L;
  L.line(kTitle, "<table class=\"parestimation\">");
  if (MLRCOM.MLFLAG == 0) {
    L.start(kRow).add("<caption>PARAMETERS FOR GROUP ");
    append_int(L.text(), g, 2);
    L.add(": ").add(formula1).add("</caption>").end();
  } else {
    L.start(kRow).add("<caption>PARAMETER Estimation: ").add(formula1).add("</caption>").end();
  }
  L.line(kRow, "<tr>");
  L.line(kCell, "<th>&#160;</th>");
  if (y.guessing) L.line(kCell, "<th>&#947;</th>");
  for (int32_t k = 1; k <= y.M - 1; ++k) t.sub_heading("B", k);
  for (int32_t d = 1; d <= y.D; ++d) t.sub_heading("&#945;", d);
  if (y.s_kind == 2)
    for (int32_t k = 1; k <= y.M - 1; ++k) t.sub_heading("S", k);
  else if (y.s_kind == 1)
    L.line(kCell, "<th>S<sub>S</sub></th>");
  for (int32_t c = 1; c <= covariate_columns(); ++c) {
    const int32_t v = RUNOPT.NIRTS[std::size_t(c - 1)];
    const std::string_view name = item_label(labels, std::span(&v, 1), 1);
    L.start(kCell).add("<th>").add_escaped(name).add("</th>").end();
  }
  L.line(kRow, "</tr>");
  for (int32_t j = 1; j <= y.IVB; ++j) {
    const int32_t r = (g - 1) * y.IVB + j;
    row_open(t, j);
    L.start(kCell).add("<td>").add_escaped(item_label(labels, itemvar, j)).add("</td>").end();
    item_cells(t, y, r, j, false);
    L.line(kRow, "</tr>");
    if (y.se_rows) {
      row_open(t, j);
      L.line(kCell, "<td>s.e.</td>");
      item_cells(t, y, r, j, true);
      L.line(kRow, "</tr>");
    }
  }
  L.line(kTitle, "</table>");
}

void difficulty_table(ParestTab& t, const Layout& y, int32_t g, int32_t icom,
                      std::string_view formula2, std::span<const int32_t> itemvar,
                      std::span<const char> labels) {
  HtmlLines& L = t.L;
  L.line(kTitle, "<table class=\"parestimation\">");
  L.start(kRow).add("<caption>").add(formula2).add("</caption>").end();
  L.line(kRow, "<tr>");
  L.line(kCell, "<th>&#160;</th>");
  if (y.guessing) L.line(kCell, "<th>&#947;</th>");
  for (int32_t k = 1; k <= y.M - 1; ++k) t.sub_heading("b", k);
  t.sub_heading("&#945;", 1);
  L.line(kRow, "</tr>");
  for (int32_t j = 1; j <= y.IVB; ++j) {
    const int32_t r = (g - 1) * y.IVB + j;
    const double a = FGETPAREST(report_code(r, y.M + 3), t.x);
    row_open(t, j);
    L.start(kCell).add("<td>").add_escaped(item_label(labels, itemvar, j)).add("</td>").end();
    if (y.guessing) {
      // An item without a guessing value has no figure there, as in the
      // intercept table.
      if (report_code(r, 1) != 0)
        t.code_cell(report_code(r, 1), false);
      else
        t.cell("-");
    }
    double previous = 0.0;
    for (int32_t k = 1; k <= y.M - 1; ++k) {
      const double B = FGETPAREST(report_code(r, k + 2), t.x);
      double b = B;
      if (icom == 1 || icom == 4)
        b = B / a;
      else if (icom == 2)
        b = (k == 1 ? B : B - previous) / a;
      previous = B;
      t.number_cell(b, 8);
    }
    t.code_cell(report_code(r, y.M + 3), false);
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

void mean_sd_table(ParestTab& t, const Layout& y, int32_t g) {
  HtmlLines& L = t.L;
  double mean = 0.0, sd = 0.0;
  GETMEANSD(t.x, g, mean, sd);
  L.line(kTitle, "<table class=\"meansd\">");
  const struct {
    std::string_view name, open;
    double value;
    int32_t code;
  } rows[] = {{"<td>Group Mean</td>", "<td>(s.e.</td>", mean, GRPCOM.MEANCD[std::size_t(g - 1)]},
              {"<td>Group S.D.</td>", "<td>(s.e.</td>", sd, GRPCOM.SDCD[std::size_t(g - 1)]}};
  for (const auto& row : rows) {
    L.line(kRow, "<tr>");
    L.line(kCell, row.name);
    L.line(kCell, "<td>=</td>");
    t.number_cell(row.value, 8);
    if (y.se_rows) {
      L.line(kCell, row.open);
      L.line(kCell, "<td>=</td>");
      HGETPARSE(row.code, t.field, t.se);
      L.start(kCell).add("<td>").add(left_adjusted(t.field)).add(")</td>").end();
    }
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
  L.line(kTitle, "<br/>");
}

// The latent variances and covariances of a model of several traits, as
// the listing's FACTOR VARIANCE/COVARIANCE table has them: the lower
// triangle, a 1 where the entry is fixed at 1, and under each row the
// standard errors of its free entries (the dash under the others).
void factor_table(ParestTab& t, const Layout& y) {
  HtmlLines& L = t.L;
  const auto code_of = [](int32_t i, int32_t m) {
    const std::size_t at = std::size_t(i * (i - 1) / 2 + m);
    return at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0;
  };
  L.line(kTitle, "<table class=\"parestimation\">");
  L.line(kRow, "<caption>FACTOR VARIANCE/COVARIANCE</caption>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<th>&#160;</th>");
  for (int32_t i = 1; i <= y.D; ++i) t.indexed("<th>", "F", i, "</th>");
  L.line(kRow, "</tr>");
  for (int32_t i = 1; i <= y.D; ++i) {
    row_open(t, i);
    t.indexed("<td>", "F", i, "</td>");
    bool free = false;
    for (int32_t m = 1; m <= y.D; ++m) {
      const int32_t code = code_of(i, m);
      free = free || (m <= i && code >= 1);
      if (m > i)
        t.cell("&#160;");
      else if (code == 0 && m == i)
        t.number_cell(1.0, 8);  // a variance that is not free: the standard trait's 1
      else if (code == 0)
        t.cell("-");  // not in the model (uncorrelated traits), as the listing shows it
      else
        t.number_cell(FGETPAREST(code, t.x), 8);
    }
    L.line(kRow, "</tr>");
    if (!y.se_rows || !free) continue;
    row_open(t, i);
    L.line(kCell, "<td>s.e.</td>");
    for (int32_t m = 1; m <= y.D; ++m) {
      if (m > i)
        t.cell("&#160;");
      else
        t.code_cell(code_of(i, m), true);
    }
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

void multilevel_table(ParestTab& t) {
  HtmlLines& L = t.L;
  const int32_t NB = std::clamp(MLRCOM.MLSIZE1, 0, 99);
  const int32_t NG = std::clamp(MLRCOM.MLSIZE2, 0, PatternMatrixRecord::SLOTS);
  // A slot without an estimate (fixed, or not in the model) shows the dash,
  // as the listing's multilevel table has it.
  const auto value_cell = [&](int32_t code) {
    if (code >= 1)
      t.number_cell(FGETPAREST(code, t.x), 8);
    else
      t.cell("-");
  };
  L.line(kTitle, "<table class=\"multilevel\">");
  L.line(kRow, "<caption>MULTILEVEL</caption>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<th> </th>");
  L.line(kCell, "<th> </th>");
  for (int32_t i = 0; i < NB; ++i) t.indexed("<th>", "B", i, "</th>");
  L.line(kCell, "<th>D1</th>");
  L.line(kRow, "</tr>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<td>L1: </td>");
  L.line(kCell, "<td>&#952;</td>");
  for (int32_t k = 1; k <= NB; ++k) value_cell(report_code(500 + k, 1));
  value_cell(D1CODE);
  L.line(kRow, "</tr>");
  L.line(kRow, "<tr>");
  L.line(kCell, "<th> </th>");
  L.line(kCell, "<th> </th>");
  for (int32_t i = 0; i < NG; ++i) t.indexed("<th>", "G", i, "</th>");
  L.line(kRow, "</tr>");
  for (int32_t k = 1; k <= NB; ++k) {
    L.line(kRow, "<tr>");
    L.line(kCell, "<td>L2: </td>");
    t.indexed("<td>", "B", k - 1, "</td>");
    for (int32_t l = 1; l <= NG; ++l) value_cell(report_code(500 + k, l));
    L.line(kRow, "</tr>");
  }
  // The level-2 covariance: a row and column for each random coefficient
  // the model has, as the listing's table.
  const int32_t NU = std::clamp(MLRCOM.MLNRAND, 0, 30);
  L.line(kRow, "<tr>");
  L.line(kCell, "<td>L2: </td>");
  L.line(kCell, "<th> </th>");
  for (int32_t i = 0; i < NU; ++i) t.indexed("<th>", "U", i, "</th>");
  L.line(kRow, "</tr>");
  for (int32_t k = 1; k <= NU; ++k) {
    L.line(kRow, "<tr>");
    L.line(kCell, "<td> </td>");
    t.indexed("<td>", "U", k - 1, "</td>");
    for (int32_t l = 1; l <= k; ++l) {
      const std::size_t at = std::size_t(k * (k - 1) / 2 + l);
      value_cell(at <= PATTERN_MATRIX.RPATMX.size() ? PATTERN_MATRIX.RPATMX[at - 1] : 0);
    }
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

// The effects of the subject covariates (one row each: its label, the
// effect and, with standard-error rows, its s.e. below) and of the first
// group covariate (the DIF effects DIF_B1 .. of every item, and their
// s.e.), as the listing's covariate sections have them; nothing for a model
// without them. They are common to the groups: written once, after them.
void covariate_tables(ParestTab& t, const Layout& y, std::span<const int32_t> itemvar,
                      std::span<const char> labels) {
  HtmlLines& L = t.L;
  const int32_t nsc = std::clamp(COVCOM.NSCOVT, 0, int32_t(COVCOM.JCOVT.size()));
  if (nsc >= 1) {
    L.line(kTitle, "<table class=\"parestimation\">");
    L.line(kRow, "<caption>SUBJECT COVARIATES</caption>");
    L.line(kRow, "<tr>");
    L.line(kCell, "<th>&#160;</th>");
    L.line(kCell, "<th>Effect</th>");
    L.line(kRow, "</tr>");
    for (int32_t i = 1; i <= nsc; ++i) {
      const int32_t v = COVCOM.JCOVT[std::size_t(i - 1)];
      const int32_t code = COVCOM.SCCODE[std::size_t(i - 1)];
      row_open(t, i);
      L.start(kCell).add("<td>").add_escaped(item_label(labels, std::span(&v, 1), 1)).add("</td>").end();
      t.code_cell(code, false);
      L.line(kRow, "</tr>");
      if (!y.se_rows) continue;
      row_open(t, i);
      L.line(kCell, "<td>s.e.</td>");
      t.code_cell(code, true);
      L.line(kRow, "</tr>");
    }
    L.line(kTitle, "</table>");
  }
  if (COVCOM.NGCOVT < 1) return;
  const int32_t levels = std::clamp(COVCOM.GCOVT[0] / 1000, 1, Covcom::LD_GCEFF + 1);
  const int32_t v = COVCOM.GCOVT[0] % 1000;
  L.line(kTitle, "<table class=\"parestimation\">");
  L.start(kRow)
      .add("<caption>DIF FOCAL GROUP (")
      .add_escaped(item_label(labels, std::span(&v, 1), 1))
      .add(")</caption>")
      .end();
  L.line(kRow, "<tr>");
  L.line(kCell, "<th>&#160;</th>");
  for (int32_t k = 1; k <= levels - 1; ++k) t.sub_heading("DIF_B", k);
  L.line(kRow, "</tr>");
  for (int32_t j = 1; j <= std::min(y.IVB, 200); ++j) {
    const auto code = [&](int32_t k) {
      return COVCOM.GCEFF[std::size_t(j - 1) * Covcom::LD_GCEFF + std::size_t(k - 1)];
    };
    row_open(t, j);
    L.start(kCell).add("<td>").add_escaped(item_label(labels, itemvar, j)).add("</td>").end();
    for (int32_t k = 1; k <= levels - 1; ++k) t.code_cell(code(k), false);
    L.line(kRow, "</tr>");
    if (!y.se_rows) continue;
    row_open(t, j);
    L.line(kCell, "<td>s.e.</td>");
    for (int32_t k = 1; k <= levels - 1; ++k) t.code_cell(code(k), true);
    L.line(kRow, "</tr>");
  }
  L.line(kTitle, "</table>");
}

}  // namespace

void IRTHPAREST(int unit, std::span<const double> x, double f, std::span<const double> se,
                std::span<const int32_t> itemvar, std::span<const char> labels) {
  ParestTab t{HtmlLines(unit), std::string(), x, se};
  t.field.reserve(32);
  HtmlLines& L = t.L;

  // 1. Values and flags of the call.
  const Layout y = layout();
  const ModelFit fit = model_fit(f);
  int32_t icom = 0;
  std::string formula1, formula2;
  HGETSPATTERN(icom, formula1, formula2);

  // 2. Model fit.
  L.line(kTitle, "<p class=\"irttitle\">MODEL FIT:</p>");
  L.line(kTitle, "<table class=\"parestimation\">");
  L.line(kRow, "<tr>");
  for (std::string_view h : {"<th>-2LOG</th>", "<th>AIC</th>", "<th>BIC</th>", "<th>CAIC</th>"})
    L.line(kCell, h);
  L.line(kRow, "</tr>");
  L.line(kRow, "<tr>");
  for (double v : {fit.minus2log, fit.AIC, fit.BIC, fit.CAIC}) t.number_cell(v, 16);
  L.line(kRow, "</tr>");
  L.line(kTitle, "</table>");
  L.line(kTitle, "<p class=\"irttitle\">PARAMETER ESTIMATES:</p>");

  // 3. to 7. The tables of every group.
  for (int32_t g = 1; g <= y.NGRP; ++g) {
    intercept_table(t, y, g, formula1, itemvar, labels);
    if (icom == 3 || icom == 5) icom = 0;
    if (y.D == 1 && icom > 0) difficulty_table(t, y, g, icom, formula2, itemvar, labels);
    if (MLRCOM.MLFLAG == 0) {
      if (y.D >= 2) factor_table(t, y);
      mean_sd_table(t, y, g);
    } else {
      multilevel_table(t);
    }
  }
  covariate_tables(t, y, itemvar, labels);
}

}  // namespace pellam
