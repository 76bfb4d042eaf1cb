// irthitemfit.cpp: the Item Fit tab of the outcome report (see irthitemfit.h).
#include "output/irthitemfit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/getcat.h"
#include "data/readiy.h"
#include "html/html_text.h"
#include "model/pscores.h"
#include "output/hgetparest.h"

namespace pellam {

namespace {

// Writes person and item fit results as HTML tables, one set per group. The entry point reads the
// pattern table and its covariate rows, then hands them to a routine that works on memory alone:
// it computes summed scores for all patterns at once, prints the pattern rows group by group, and
// then prints the item statistics. Small cell writers share one technique, appending a padded
// number to the current line and erasing the padding. Notes explaining dashes are gathered while
// the item tables are written and printed once after the last of them.
constexpr int kTitle = 8, kRow = 10, kCell = 12;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Reading past the end gives NaN, so a block that is too short shows dashes instead of being read
// out of bounds.
double at(std::span<const double> v, std::size_t i) { return i < v.size() ? v[i] : kNaN; }

// A cell of the number V written by Fw.2, left-adjusted; a value too wide
// for Fw.2 takes the width it needs (a cell has no column to keep), one
// that is not a number the dash.
void fixed_cell(HtmlLines& L, double v, int w) {
  // The length before the number is kept so that only the number's own padding is erased, not the
  // markup or indentation already on the line.
  L.start(kCell).add("<td>");
  std::string& t = L.text();
  const std::size_t from = t.size();
  // (Fw.2 holds a value below 10^(w-3) - 0.005, or above -10^(w-4) +
  // 0.005: "9999999.99" and "-999999.99" in F10.2.)
  const double limit = std::pow(10.0, w - 3) - 0.01;
  // The limit lies slightly inside what the width can hold, so values near the edge are measured
  // as well. With w = 5 it is 99.99: 123.456 needs six characters and widens the cell, while 99.99
  // still fits in five. A minus sign costs a digit, so the lower limit is a tenth of that, and -10
  // also takes six.
  if (std::isfinite(v) && (v >= limit || v <= -limit / 10.0)) {
    // The largest double has 309 digits before the point, so sign, decimals and terminator still
    // fit in this buffer.
    char text[400];
    const int need = std::snprintf(text, sizeof text, "%.2f", v);
    if (need > w && need < int(sizeof text)) w = need;
  }
  append_cell(t, v, w, 2);
  const std::size_t first = t.find_first_not_of(' ', from);
  t.erase(from, (first == std::string::npos ? t.size() : first) - from);
  L.add("</td>").end();
}

// A trait estimate at an end of the scoring range: its Fw.2 text after the
// listing's mark, "<" below (SIDE -1) or ">" above.
void bound_cell(HtmlLines& L, double v, int32_t side) {
  // The mark goes in before the start of the number is noted, so erasing the padding closes the
  // gap between them. It is written as an entity because a bare angle bracket could be read as
  // markup.
  L.start(kCell).add("<td>").add(side > 0 ? "&gt;" : "&lt;");
  std::string& t = L.text();
  const std::size_t from = t.size();
  append_cell(t, v, 10, 2);
  const std::size_t first = t.find_first_not_of(' ', from);
  t.erase(from, (first == std::string::npos ? t.size() : first) - from);
  L.add("</td>").end();
}

// A p value cell (F10.3, left-adjusted), a dash when P is not a number.
void p_cell(HtmlLines& L, double p) {
  if (!std::isfinite(p)) {
    L.line(kCell, "<td>-</td>");
    return;
  }
  L.start(kCell).add("<td>");
  std::string& t = L.text();
  const std::size_t from = t.size();
  append_cell(t, p, 10, 3);
  const std::size_t first = t.find_first_not_of(' ', from);
  t.erase(from, (first == std::string::npos ? t.size() : first) - from);
  L.add("</td>").end();
}

// OPEN + the Iw text of K, left-adjusted, + CLOSE, after INDENT blanks.
void int_cell(HtmlLines& L, int64_t k, int w, std::string_view open, std::string_view close,
              int indent = kCell) {
  // The opening text may itself end in a blank, as the captions do; trimming starts after it, so
  // that blank stays.
  L.start(indent).add(open);
  std::string& t = L.text();
  const std::size_t from = t.size();
  append_int(t, k, w);
  const std::size_t first = t.find_first_not_of(' ', from);
  t.erase(from, (first == std::string::npos ? t.size() : first) - from);
  L.add(close).end();
}

}  // namespace

void item_fit_tab(int unit, std::span<const int32_t> IY, int32_t NPAT, std::span<const double> x,
                  std::span<const int32_t> itemvar, std::span<const char> labels,
                  std::span<const double> THETA, std::span<const double> THSE,
                  std::span<const double> Q1, std::span<const double> BOCK,
                  std::span<const double> MILLS, std::span<const double> SX2,
                  std::span<const double> SG2, const ItemFitDegrees* DEGREES,
                  std::span<const double> COV) {
  HtmlLines L(unit);
  const int32_t method = RUNOPT.LTRAIT;
  // This test comes before any pattern or statistic is touched, so the caller may pass empty spans
  // when no scorer ran.
  if (method < 1 || method > 3) {
    L.line(kTitle, "<p class=\"irttitle\"> Results are not available. </p>");
    return;
  }
  const std::string_view scorer = method == 1 ? "ML" : method == 2 ? "EAP" : "MAP";
  const int32_t IVB = std::max(DATDES.IVB, 0), D = std::max(FACINF.FACTORS, 0);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 0, int32_t(GRPCOM.NPATG.size()));
  const std::size_t n = std::size_t(std::max(NPAT, 0));

  std::vector<double> R(n, 0.0), E(n, 0.0);
  // Each pattern's expected score under its own item curves: those of its
  // covariate row where the model has covariates, as the listing's.
  const std::size_t ncov = n > 0 && !COV.empty() ? COV.size() / n : 0;
  // Scores are computed for the whole table here, so R and E are indexed by pattern number across
  // groups, not within a group.
  summed_scores(IY, NPAT, x, THETA, R, E, COV, ncov);

  const auto label = [&](int32_t j) {
    std::string_view l = item_label(labels, itemvar, j);
    return l;
  };

  // Latent-trait section.
  L.line(kTitle, "<p class=\"irttitle\"> Latent Trait: </p>");
  // Patterns of one group are contiguous. With group counts 40 and 35, the groups cover rows 1..40
  // and 41..75; the cap at NPAT keeps the indices into R and E in range when the counts add up to
  // more. A group without patterns gets its headings but no rows.
  int32_t last = 0;
  for (int32_t g = 1; g <= NGRP; ++g) {
    const int32_t first = last + 1;
    last = std::min(last + std::max(GRPCOM.NPATG[std::size_t(g - 1)], 0), NPAT);
    L.line(kTitle, "<table class=\"patternmatrix\">");
    int_cell(L, g, 5, "<caption>Latent Trait for Group ", "</caption>", kRow);
    L.line(kRow, "<tr>");
    int_cell(L, IVB, 5, "<th colspan=\"", "\">Pattern</th>");
    L.start(kCell).add("<th colspan=\"");
    {
      std::string& t = L.text();
      const std::size_t from = t.size();
      // Each trait has two columns, an estimate and a standard error, so two traits span 4.
      append_int(t, 2 * int64_t(D), 5);
      t.erase(from, t.find_first_not_of(' ', from) - from);
    }
    L.add("\">Trait(").add(scorer).add("[&#952;])</th>").end();
    L.line(kCell, "<th colspan=\"2\">Scores</th>");
    L.line(kRow, "</tr>");
    L.line(kRow, "<tr>");
    for (int32_t j = 1; j <= IVB; ++j)
      L.start(kCell).add("<td>").add_escaped(label(j)).add("</td>").end();
    for (int32_t k = 1; k <= D; ++k) int_cell(L, k, 5, "<td>&#952;<sub>", "</sub></td>");
    for (int32_t k = 1; k <= D; ++k) int_cell(L, k, 5, "<td>SE<sub>", "</sub></td>");
    L.line(kCell, "<td>Obs.</td>");
    L.line(kCell, "<td>Exp.</td>");
    L.line(kRow, "</tr>");
    for (int32_t p = first; p <= last; ++p) {
      L.line(kRow, "<tr>");
      // Responses as the data code them; one left out (998 and above in
      // the table) is marked so.
      for (int32_t j = 1; j <= IVB; ++j) {
        // The table is stored by columns: with 75 patterns, item 2 of pattern 3 is at offset 75 +
        // 2 = 77.
        const std::size_t c = std::size_t(j - 1) * n + std::size_t(p - 1);
        const int32_t response = c < IY.size() ? IY[c] : 0;
        if (response >= 998)
          L.line(kCell, "<td>omitted</td>");
        else
          int_cell(L, data_code(j, response), 5, "<td>", "</td>");
      }
      for (int32_t k = 1; k <= D; ++k) {
        const std::size_t c = std::size_t(k - 1) * n + std::size_t(p - 1);
        // Without a bound mark for this cell the side is 0, and the estimate is written plainly.
        const int32_t side =
            DEGREES != nullptr && c < DEGREES->BOUND.size() ? DEGREES->BOUND[c] : 0;
        if (side == 0)
          fixed_cell(L, at(THETA, c), 5);
        else
          bound_cell(L, at(THETA, c), side);
      }
      for (int32_t k = 1; k <= D; ++k)
        fixed_cell(L, at(THSE, std::size_t(k - 1) * n + std::size_t(p - 1)), 5);
      fixed_cell(L, R[std::size_t(p - 1)], 5);
      fixed_cell(L, E[std::size_t(p - 1)], 5);
      L.line(kRow, "</tr>");
    }
    L.line(kTitle, "</table>");
  }

  // Item-fit section.
  L.line(kTitle, "<p class=\"irttitle\">Item Fit Statistics: </p>");
  // Both flags gather over all groups and items, which is why their notes follow the last table.
  bool dashed = false, not_finite = false;
  for (int32_t g = 1; g <= NGRP; ++g) {
    L.line(kTitle, "<table class=\"patternmatrix\">");
    int_cell(L, g, 5, "<caption>Item Fit Statistics for Group ", "</caption>", kRow);
    L.line(kRow, "<tr>");
    // The heading lists must match the order of the cells below: 7 columns without degrees of
    // freedom, 11 with them.
    if (DEGREES == nullptr) {
      for (std::string_view h :
           {"<th >Item</th>", "<th>Label</th>", "<th>YENQ1</th>", "<th>BOCK</th>",
            "<th>McKINLEY</th>", "<th>T:S-X^2</th>", "<th>T:S-G^2</th>"})
        L.line(kCell, h);
    } else {
      for (std::string_view h :
           {"<th >Item</th>", "<th>Label</th>", "<th>DFS</th>", "<th>YENQ1</th>", "<th>BOCK</th>",
            "<th>McKINLEY</th>", "<th>DF</th>", "<th>T:S-X^2</th>", "<th>P-VALUE</th>",
            "<th>T:S-G^2</th>", "<th>P-VALUE</th>"})
        L.line(kCell, h);
    }
    L.line(kRow, "</tr>");
    for (int32_t j = 1; j <= IVB; ++j) {
      // The group index runs fastest: with 2 groups, item 3 of group 2 is at offset 2 * 2 + 1 = 5.
      const std::size_t c = std::size_t(j - 1) * std::size_t(NGRP) + std::size_t(g - 1);
      for (std::span<const double> block : {Q1, BOCK, MILLS, SX2, SG2})
        not_finite = not_finite || !std::isfinite(at(block, c));
      L.line(kRow, "<tr>");
      int_cell(L, j, 3, "<td>", "</td>");
      L.start(kCell).add("<td>").add_escaped(left_adjusted(label(j))).add("</td>").end();
      if (DEGREES == nullptr) {
        for (std::span<const double> block : {Q1, BOCK, MILLS, SX2, SG2})
          fixed_cell(L, at(block, c), 10);
      } else {
        // An entry past the end counts as 0 degrees of freedom, which turns both p values into
        // dashes and sets the note.
        const int32_t dfs = c < DEGREES->DFS.size() ? DEGREES->DFS[c] : 0;
        const int32_t df = c < DEGREES->DF.size() ? DEGREES->DF[c] : 0;
        dashed = dashed || df < 1;
        int_cell(L, dfs, 6, "<td>", "</td>");
        for (std::span<const double> block : {Q1, BOCK, MILLS}) fixed_cell(L, at(block, c), 10);
        int_cell(L, df, 6, "<td>", "</td>");
        fixed_cell(L, at(SX2, c), 10);
        // The p value is replaced by NaN when df is below 1, whatever number is stored; the
        // statistic itself is still shown.
        p_cell(L, df < 1 ? kNaN : at(DEGREES->PX, c));
        fixed_cell(L, at(SG2, c), 10);
        p_cell(L, df < 1 ? kNaN : at(DEGREES->PG, c));
      }
      L.line(kRow, "</tr>");
    }
    L.line(kTitle, "</table>");
  }
  if (dashed)
    L.line(kTitle,
           "<p>P-VALUE -: DF BELOW 1, TOO FEW SCORE CLASSES WITH CASES FOR THE ITEM'S FREE "
           "PARAMETERS</p>");
  if (not_finite)
    L.line(kTitle,
           "<p>-: NOT A FINITE NUMBER: AN OBSERVED RESPONSE HAS AN EXPECTED PROPORTION TOO SMALL "
           "FOR DOUBLE PRECISION (PARAMETERS THAT ALL BUT RULE IT OUT); THE STATISTIC AND ITS "
           "P-VALUE ARE NOT GIVEN</p>");
}

void IRTHITEMFIT(int unit, std::span<const double> x, double, std::span<const double>,
                 std::span<const int32_t> itemvar, std::span<const char> labels,
                 std::span<const double> THETA, std::span<const double> THSE,
                 std::span<const double> Q1, std::span<const double> BOCK,
                 std::span<const double> MILLS, std::span<const double> SX2,
                 std::span<const double> SG2, const ItemFitDegrees* DEGREES) {
  // Tested here as well, so that the pattern file is not read when there is nothing to report.
  if (RUNOPT.LTRAIT < 1 || RUNOPT.LTRAIT > 3) {
    item_fit_tab(unit, {}, 0, x, itemvar, labels, THETA, THSE, Q1, BOCK, MILLS, SX2, SG2, DEGREES);
    return;
  }
  // The pattern table, read once (with room for its covariate values).
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  std::vector<double> DY;
  // This call must come first, since it fills DY, from which the covariate rows are then taken.
  const std::vector<int32_t> IY = read_pattern_table(&DY);
  const std::vector<double> cov = pattern_covariate_rows(DY, NPAT);
  item_fit_tab(unit, IY, NPAT, x, itemvar, labels, THETA, THSE, Q1, BOCK, MILLS, SX2, SG2,
               DEGREES, cov);
}

}  // namespace pellam
