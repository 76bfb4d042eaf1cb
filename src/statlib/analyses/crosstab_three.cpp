// Three-way cross-tabulation: one table of rows by columns for each category
// of the layer variable over the cases valid in all three variables, with the
// same optional lines as the two-way table and, under each, the two-way
// Pearson and likelihood-ratio chi-square tests of that layer (the test of
// the two-way table of the layer's cases: its rows and columns with cases).
// After the last layer the tests of mutual independence of the three
// variables. The CrossTab3 XML result holds each layer's counts, expected
// counts and test, and the test of mutual independence.
#include <cmath>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "analyses.h"
#include "analyses/crosstab.h"
#include "columns.h"
#include "figures.h"
#include "moments.h"
#include "output.h"
#include "printers.h"

namespace tabulon {

namespace {

// The two-way test of layer l: the table of the layer's rows and columns
// that hold cases, as the two-way cross-tabulation of those cases gives it
// (R's chisq.test(correct = FALSE) of the layer's table); its smallest
// expected count is named by the row and column numbers (from 1) of the
// three-way table.
struct LayerTest {
  // Its minimumRow and minimumColumn count only the rows and columns that were kept, so they can
  // differ from the numbers of the three-way table; row and column below hold the translated ones.
  ChiSquareFigures figures;
  // Both stay 0 when the figures name no cell of the kept table.
  int row = 0, column = 0;
};

// Rows and columns without a case in the layer are left out first, because their expected counts
// would be 0 and they would wrongly add degrees of freedom. A layer of 1 2 / 0 0 becomes the
// one-row table {1, 2}: df 0, printed as NA.
LayerTest layerTest(std::span<const int32_t> cells, int l, int R, int K,
                    std::span<const int32_t> layerRowTotals,
                    std::span<const int32_t> layerColumnTotals) {
  std::vector<int> rows, columns;
  std::vector<int32_t> rowTotals, columnTotals;
  // Summed from the kept row totals, which gives the layer's own number of cases, not the N of the
  // whole table.
  int n = 0;
  for (int i = 0; i < R; ++i) {
    const int32_t total = layerRowTotals[std::size_t(l) * std::size_t(R) + std::size_t(i)];
    if (total > 0) {
      rows.push_back(i);
      rowTotals.push_back(total);
      n += total;
    }
  }
  for (int j = 0; j < K; ++j) {
    const int32_t total = layerColumnTotals[std::size_t(l) * std::size_t(K) + std::size_t(j)];
    if (total > 0) {
      columns.push_back(j);
      columnTotals.push_back(total);
    }
  }
  std::vector<int32_t> table;
  table.reserve(rows.size() * columns.size());
  // The kept cells are copied row by row, in the same order as rowTotals and columnTotals, so the
  // three stay in step.
  for (const int i : rows)
    for (const int j : columns)
      table.push_back(cells[(std::size_t(l) * std::size_t(R) + std::size_t(i)) * std::size_t(K) +
                            std::size_t(j)]);
  LayerTest test;
  test.figures = crosstab::twoWayStatistics(table, n, int(rows.size()), int(columns.size()),
                                            rowTotals, columnTotals);
  // Turns a number from 1 in the kept table into one of the full table: with rows 0 and 2 kept, 2
  // becomes 3. Anything outside the kept range gives 0.
  const auto number = [](const std::vector<int>& kept, int k) {
    return k >= 1 && std::size_t(k) <= kept.size() ? kept[std::size_t(k - 1)] + 1 : 0;
  };
  test.row = number(rows, test.figures.minimumRow);
  test.column = number(columns, test.figures.minimumColumn);
  return test;
}

// Only appends to t; the caller writes it out. The position printed is test.row and test.column,
// not the pair inside the figures.
void appendLayerTest(std::string& t, const LayerTest& test, const std::string& layerName,
                     const std::string& layerText) {
  const ChiSquareFigures& s = test.figures;
  appendFormat(t, "\nTEST OF INDEPENDENCE WHERE %s = %s\n", layerName.c_str(),
               crosstab::trimmed(layerText).c_str());
  appendFormat(t, "\nMINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN (%3d,%3d)\n", s.minimum,
               test.row, test.column);
  crosstab::appendChiSquareLines(t, s);
}

// The test of mutual independence of the three variables over all cells:
// expected counts row count x column count x layer count / N^2 from the
// marginal counts (R's loglin(t, list(1, 2, 3))), df RKL - R - K - L + 2.
ChiSquareFigures mutualIndependence(std::span<const int32_t> cells, int N, int R, int K, int L,
                                    std::span<const int32_t> rowCounts,
                                    std::span<const int32_t> columnCounts,
                                    std::span<const int32_t> layerCounts) {
  // The square is taken in double, since N * N as an int would overflow from 46341 cases on.
  const double n = N;
  ChiSquareFigures s;
  // Lets the first cell set the minimum whatever value it starts with. The strict comparison below
  // then keeps the first of several equal minima in layer, row, column order.
  bool first = true;
  for (int l = 0; l < L; ++l) {
    for (int i = 0; i < R; ++i) {
      for (int j = 0; j < K; ++j) {
        // With row count 3, column count 4, layer count 3 and N = 9 this is 36 / 81 = 0.444. The
        // categories are collected from the used cases, so the marginal counts are at least 1 and
        // E is above 0 even for an empty cell.
        const double E = double(rowCounts[std::size_t(i)]) *
                         double(columnCounts[std::size_t(j)]) *
                         double(layerCounts[std::size_t(l)]) / (n * n);
        const double O =
            cells[(std::size_t(l) * std::size_t(R) + std::size_t(i)) * std::size_t(K) +
                  std::size_t(j)];
        if (first || E < s.minimum) {
          s.minimum = E;
          s.minimumRow = i + 1;
          s.minimumColumn = j + 1;
          s.minimumLayer = l + 1;
          first = false;
        }
        // An empty cell still counts here: with O = 0 the term is E itself.
        s.pearson += (O - E) * (O - E) / E;
        // An empty cell adds nothing, which is the limit of O log(O / E). Computed directly, it
        // would be 0 times minus infinity and turn the whole sum into NaN.
        if (O > 0) s.likelihood += O * std::log(O / E);
      }
    }
  }
  s.likelihood *= 2.0;
  // A 2 x 2 x 2 table gives 8 - 6 + 2 = 4, and 2 x 2 x 3 gives 12 - 7 + 2 = 7. A table of 1 x 5 x
  // 1 gives 0.
  s.df = long(R) * long(K) * long(L) - R - K - L + 2;
  s.pearsonP = crosstab::chiSquareTail(s.df, s.pearson);
  s.likelihoodP = crosstab::chiSquareTail(s.df, s.likelihood);
  // Comes after the p values are set, so that with df 0 they too end up undefined.
  crosstab::dropTestWithoutDegrees(s);
  return s;
}

}  // namespace

// The list names the row, column and layer variable in that order. Returns 0 when the table was
// made, 2 when the data allow none (no used case, too many categories) and -1 when memory or a
// read fails. The listing and the XML are begun only after all these checks.
int runCrosstabThree(std::span<int32_t> list, int displayFlags, AnalysisSession& session) {
  int32_t vars[3] = {0, 0, 0};
  // Entries past the third are ignored, and a shorter list leaves the remaining numbers at 0.
  for (std::size_t k = 0; k < 3 && k < list.size(); ++k) vars[k] = list[k];
  std::string names[3];
  const LabelRecord* records[3];
  for (int k = 0; k < 3; ++k) {
    names[k] = std::string(variableName(session, vars[k]));
    records[k] = findLabelRecord(session.header.labels, names[k].c_str());
  }

  // One mask serves all three reads, so values[0][c], values[1][c] and values[2][c] belong to the
  // same case.
  std::vector<int32_t> mask;
  std::vector<double> values[3];
  try {
    // A negative case count converted to size_t would be huge, and reserve would then throw
    // length_error, which the handler below does not catch.
    mask.reserve(std::size_t(std::max(session.header.numberOfCases, 0)));
    values[0].reserve(std::size_t(std::max(session.header.numberOfCases, 0)));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
  // Has to run over all three variables before the first read: a case missing in any one of them
  // must drop out of every column.
  if (!crosstab::markMissing(session, vars, mask)) {
    writeMessage(0, "%s\n", " not enough memory!");
    return -1;
  }
  const int N = readValidValues(session, vars[0], values[0], mask);
  std::string header;
  // Only builds the text. It reaches the listing with the first block of the table, so a run that
  // stops below leaves no half listing.
  formatCaseSummary(header, 3, session.dataFileName, session.header.numberOfCases, N, -1);
  if (N < 0) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
  // Leaves before any division by the number of cases or by a layer's count.
  if (N == 0) {
    writeMessage(0, "%s\n", " No used cases were found.");
    return 2;
  }

  std::vector<double> categories[3];
  std::vector<int32_t> counts[3];
  int size[3] = {0, 0, 0};
  std::vector<int32_t> cells, layerRowTotals, layerColumnTotals;
  try {
    for (int k = 0; k < 3; ++k) {
      // The first variable was read above to learn N. Any other count here means the read failed,
      // and the case index c would no longer line up across the columns.
      if (k > 0 && readValidValues(session, vars[k], values[k], mask) != N) {
        writeMessage(0, "%s\n", " Not enough memory !");
        return -1;
      }
      // N is the most categories there can be, reached when every case has its own value. Only the
      // first size[k] entries are used afterwards.
      categories[k].resize(std::size_t(N));
      counts[k].resize(std::size_t(N));
      size[k] = collectCategories(values[k], N, categories[k], counts[k]);
      // Tested for each variable before the cells are allocated, which bounds the table at the
      // limit cubed: 1,000,000 cells for 100 categories each.
      if (!crosstab::withinCategoryLimit(names[k], size[k], crosstab::kMaxThreeWayCategories))
        return 2;
    }
    // The swap really gives the memory back before the tables are allocated; clear() would keep
    // the capacity. No read follows that needs the mask.
    std::vector<int32_t>().swap(mask);
    const std::size_t R = std::size_t(size[0]), K = std::size_t(size[1]), L = std::size_t(size[2]);
    // The layout is layer, then row, then column: cell (l, i, j) is at (l * R + i) * K + j. The
    // printing and test functions compute the same index, so a change here must be made there too.
    cells.assign(L * R * K, 0);
    layerRowTotals.assign(L * R, 0);
    layerColumnTotals.assign(L * K, 0);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
  const std::size_t R = std::size_t(size[0]), K = std::size_t(size[1]);
  // Each index turns a value into its position from 0 among the categories collected from the same
  // cases.
  crosstab::CategoryIndex rowIndex(categories[0], size[0]), columnIndex(categories[1], size[1]),
      layerIndex(categories[2], size[2]);
  for (int c = 0; c < N; ++c) {
    const std::size_t i = rowIndex(values[0][std::size_t(c)]);
    const std::size_t j = columnIndex(values[1][std::size_t(c)]);
    const std::size_t l = layerIndex(values[2][std::size_t(c)]);
    // With R = K = 2, a case in layer 1, row 0, column 1 goes to (1 * 2 + 0) * 2 + 1 = 5. Cells
    // and both sets of totals grow in the same pass, so they agree by construction.
    ++cells[(l * R + i) * K + j];
    ++layerRowTotals[l * R + i];
    ++layerColumnTotals[l * K + j];
  }

  // The category vectors are still N long, so each is cut to its size[k] used entries.
  const CrosstabThree table{.cells = cells,
                            .N = N,
                            .R = size[0],
                            .K = size[1],
                            .L = size[2],
                            .rowName = names[0],
                            .columnName = names[1],
                            .layerName = names[2],
                            .rowLabels = records[0],
                            .columnLabels = records[1],
                            .layerLabels = records[2],
                            .rowCategories = std::span<const double>(categories[0]).first(
                                std::size_t(size[0])),
                            .columnCategories = std::span<const double>(categories[1]).first(
                                std::size_t(size[1])),
                            .layerCategories = std::span<const double>(categories[2]).first(
                                std::size_t(size[2])),
                            .rowCounts = counts[0],
                            .columnCounts = counts[1],
                            .layerCounts = counts[2],
                            .layerRowTotals = layerRowTotals,
                            .layerColumnTotals = layerColumnTotals};
  // The listing and the XML each compute the tests from the same table, so neither depends on the
  // other's results.
  printCrosstabThreeTable(table, header, displayFlags);
  writeCrosstabThreeXml(table, displayFlags, session);
  writeMessage(0, "%s", "\nCROSSTAB DONE !\n");
  return 0;
}

// Builds the text in t and sends it out block by block, the first one headed by headerText. It
// leaves the figures of mutual independence, not those of a layer, in crosstabFigures.
int printCrosstabThreeTable(const CrosstabThree& table, const std::string& headerText,
                            int displayFlags) {
  const std::span<const int32_t> cells = table.cells;
  const int N = table.N, R = table.R, K = table.K, L = table.L;
  const auto count = [&](int l, int i, int j) {
    return cells[(std::size_t(l) * std::size_t(R) + std::size_t(i)) * std::size_t(K) +
                 std::size_t(j)];
  };
  // Within the layer, as its own two-way table: the EXPECTED lines.
  const auto layerExpected = [&](int l, int i, int j) {
    // Held as a double so the quotient keeps its fraction: row total 3 and column total 3 in a
    // layer of 6 give 1.50. A row or column without cases gives 0.00, as the layer itself has at
    // least one case.
    const double layerCount = table.layerCounts[std::size_t(l)];
    return double(table.layerRowTotals[std::size_t(l) * std::size_t(R) + std::size_t(i)]) *
           double(table.layerColumnTotals[std::size_t(l) * std::size_t(K) + std::size_t(j)]) /
           layerCount;
  };
  std::string t = headerText;
  appendFormat(t, "\n            %s*%s*%s Crosstabulation\n", table.rowName.c_str(),
               table.columnName.c_str(), table.layerName.c_str());

  // The frame's columns: the layers' names and texts (at least 9, one wider
  // than a longer layer variable's name), a blank and the rows' texts with
  // the names of the row and column variables (at least 9) make the first;
  // each cell is as wide as the widest column label or the column variable's
  // name (at least 9).
  int layerWidth = std::max(9, table.layerName.size() > 9 ? int(table.layerName.size()) + 1 : 0);
  for (int l = 0; l < L; ++l)
    layerWidth = std::max(
        layerWidth,
        int(crosstab::label(table.layerLabels, table.layerCategories, std::size_t(l)).size()));
  int labelWidth = std::max({9, int(table.rowName.size()), int(table.columnName.size())});
  for (int i = 0; i < R; ++i)
    labelWidth = std::max(
        labelWidth,
        int(crosstab::label(table.rowLabels, table.rowCategories, std::size_t(i)).size()));
  // The first column of every line must add up to this width, or the bars no longer stand under
  // each other: 9 + 1 + 9 = 19 at the least.
  const int stub = layerWidth + 1 + labelWidth;
  int cell = std::max(9, int(table.columnName.size()));
  for (int p = 0; p < K; ++p)
    cell = std::max(
        cell,
        int(crosstab::label(table.columnLabels, table.columnCategories, std::size_t(p)).size()));
  const std::string stubBlank(std::size_t(stub), ' '), stubRule(std::size_t(stub), '_');
  const std::string cellBlank(std::size_t(cell), ' '), cellRule(std::size_t(cell), '_');
  // The cell width is at least 9, so the length cannot go below 0 and wrap. A column name of 12
  // characters gives 3 blanks before each figure.
  const std::string pad(std::size_t(cell - 9), ' ');  // before a figure's 9 characters

  for (int l = 0; l < L; ++l) {
    const std::string layerText =
        crosstab::label(table.layerLabels, table.layerCategories, std::size_t(l));
    const double layerCount = table.layerCounts[std::size_t(l)];
    // Position K is the TOTAL column, hence <= K. Twelve categories give the blocks 0-4, 5-9 and
    // 10-12; five give 0-4 and then a block of TOTAL alone.
    for (int first = 0; first <= K; first += 5) {
      const int last = std::min(first + 4, K);
      const auto rule = [&] {
        t += "|" + stubRule;
        for (int p = first; p <= last; ++p) t += "|" + cellRule;
        t += "|\n";
      };
      // Calls cell for a category and total for position K, then ends the line. The parameter cell
      // hides the width of the same name inside this lambda; the functions passed in still see the
      // width.
      const auto cellsLine = [&](const auto& cell, const auto& total) {
        for (int p = first; p <= last; ++p) {
          if (p < K)
            cell(p);
          else
            total();
        }
        t += "|\n";
      };
      const auto blank = [&] { t += "|" + cellBlank; };

      t += "_" + stubRule;
      for (int p = first; p <= last; ++p) t += "_" + cellRule;
      t += "_\n";
      t += "|" + stubBlank;
      appendFormat(t, "|%*s", cell, table.columnName.c_str());
      // The cells between the first and the last are joined by blanks instead of bars, so the
      // column variable's name heads them as one wide cell. The last is handled apart: a category
      // joins them, TOTAL gets its own bar, and a block of one position just closes the line.
      for (int p = first + 1; p < last; ++p) t += " " + cellBlank;
      if (last > first)
        t += last < K ? " " + cellBlank + "|\n" : "|" + cellBlank + "|\n";
      else
        t += "|\n";
      t += "|" + stubBlank + "|" + cellRule;
      // Follows the same cases as the line above, but draws the rule under the name only; the
      // TOTAL cell stays blank.
      for (int p = first + 1; p < last; ++p) t += "_" + cellRule;
      if (last > first)
        t += last < K ? "_" + cellRule + "|\n" : "|" + cellBlank + "|\n";
      else
        t += "|\n";
      // The widths add up to the stub. The row variable's name begins in the blank between the two
      // parts, one place to the left of the rows' texts.
      appendFormat(t, "|%-*s%-*s", layerWidth, table.layerName.c_str(), labelWidth + 1,
                   table.rowName.c_str());
      cellsLine(
          [&](int p) {
            appendFormat(t, "|%*s", cell,
                         crosstab::label(table.columnLabels, table.columnCategories, std::size_t(p))
                             .c_str());
          },
          [&] { appendFormat(t, "|%*s", cell, "TOTAL"); });
      rule();

      for (int i = 0; i < R; ++i) {
        // Kept as a double for the percents and converted back to int for the count line.
        const double rowTotal =
            table.layerRowTotals[std::size_t(l) * std::size_t(R) + std::size_t(i)];
        // Only the first row carries the layer's text, and each block of columns repeats it.
        if (i == 0)
          appendFormat(t, "|%-*s", layerWidth, layerText.c_str());
        else
          t += "|" + std::string(std::size_t(layerWidth), ' ');
        appendFormat(t, " %-*s", labelWidth,
                     crosstab::label(table.rowLabels, table.rowCategories, std::size_t(i)).c_str());
        cellsLine([&](int p) { appendFormat(t, "|%s%9d", pad.c_str(), count(l, i, p)); },
                  [&] { appendFormat(t, "|%s%9d", pad.c_str(), int(rowTotal)); });
        // Each optional line has its own hexadecimal digit in the flags: 0x1011 asks for cell
        // percents, row percents and expected counts.
        if (displayFlags & 0x1) {
          appendFormat(t, "|%*s%*s", layerWidth + 1, "", labelWidth, "CELL %");
          // of the layer's cases, as its ROW % and COLUMN % are
          cellsLine([&](int p) { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * count(l, i, p) / layerCount); },
                    [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * rowTotal / layerCount); });
        }
        if (displayFlags & 0x10) {
          appendFormat(t, "|%*s%*s", layerWidth + 1, "", labelWidth, "ROW %");
          // A row can be empty in this layer and still be listed, because its category occurs in
          // another one. The TOTAL cell is 100.00 for a row with cases and undefined otherwise.
          cellsLine(
              [&](int p) {
                // a row without a case in the layer: 0/0, not defined
                t += "|" + pad + figureText("%9.2f", 9, definedRatio(100.0 * count(l, i, p), rowTotal));
              },
              [&] { t += "|" + pad + figureText("%9.2f", 9, definedRatio(100.0 * rowTotal, rowTotal)); });
        }
        if (displayFlags & 0x100) {
          appendFormat(t, "|%*s%*s", layerWidth + 1, "", labelWidth, "COLUMN %");
          // Under TOTAL stands the row's share of the whole layer, the counterpart of a column
          // percent for all columns together.
          cellsLine(
              [&](int p) {
                const int32_t c = count(l, i, p);
                const double columnTotal =
                    table.layerColumnTotals[std::size_t(l) * std::size_t(K) + std::size_t(p)];
                // a column without a case in the layer: 0/0, not defined
                t += "|" + pad + figureText("%9.2f", 9, definedRatio(100.0 * c, columnTotal));
              },
              [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * rowTotal / layerCount); });
        }
        if (displayFlags & 0x1000) {
          appendFormat(t, "|%*s%*s", layerWidth + 1, "", labelWidth, "EXPECTED");
          // TOTAL is left blank: the expected counts of a row add up to its row total, which the
          // count line already shows.
          cellsLine([&](int p) { appendFormat(t, "|%s%9.2f", pad.c_str(), layerExpected(l, i, p)); }, blank);
        }
        // With flags 0 each row is a single count line and no rules are drawn between them; the
        // one after the totals still closes the block.
        if (displayFlags != 0) rule();
      }

      const auto columnTotal = [&](int p) {
        return table.layerColumnTotals[std::size_t(l) * std::size_t(K) + std::size_t(p)];
      };
      appendFormat(t, "|%-*s%-*s", layerWidth + 1, "Total", labelWidth, "Count");
      // The corner under TOTAL is the number of cases in the layer.
      cellsLine([&](int p) { appendFormat(t, "|%s%9d", pad.c_str(), columnTotal(p)); },
                [&] { appendFormat(t, "|%s%9d", pad.c_str(), int(layerCount)); });
      if (displayFlags & 0x1) {
        appendFormat(t, "|%*s%-*s", layerWidth + 1, "%of ", labelWidth, "Total");
        cellsLine([&](int p) { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * columnTotal(p) / layerCount); },
                  [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0); });
      }
      if (displayFlags & 0x10) {
        appendFormat(t, "|%*s%-*s", layerWidth + 1, "%within ", labelWidth, table.rowName.c_str());
        // These are the row percents of the totals row: 2 cases of 4 in the layer give 50.00. An
        // empty column is a plain 0.00 here, since the divisor is the layer's count and not the
        // column's.
        cellsLine(
            [&](int p) {
              const int32_t c = columnTotal(p);
              appendFormat(t, "|%s%9.2f", pad.c_str(), c == 0 ? 0.0 : 100.0 * c / layerCount);
            },
            [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0); });
      }
      if (displayFlags & 0x100) {
        appendFormat(t, "|%*s%-*s", layerWidth + 1, "%within ", labelWidth,
                     table.columnName.c_str());
        // a column without a case in the layer: 0/0, not defined
        cellsLine(
            [&](int p) {
              t += "|" + pad +
                   figureText("%9.2f", 9, definedRatio(100.0 * columnTotal(p), columnTotal(p)));
            },
            blank);
      }
      rule();
      // each block goes out as it is made: the text held stays one block long
      writeMessage(1, "%s", t.c_str());
      // Must follow every write, or the next one would repeat this text.
      t.clear();
    }
    // Added once, after the layer's last block, when t is empty again.
    appendLayerTest(t, layerTest(cells, l, R, K, table.layerRowTotals, table.layerColumnTotals),
                    table.layerName, layerText);
    writeMessage(1, "%s", t.c_str());
    t.clear();
  }

  const ChiSquareFigures s =
      mutualIndependence(cells, N, R, K, L, table.rowCounts, table.columnCounts, table.layerCounts);
  // The global is set once per table, after all layers, so a reader gets the mutual independence
  // test even when there is only one layer.
  crosstabFigures = s;
  appendFormat(t, "\nMUTUAL INDEPENDENCE OF %s, %s AND %s\n", table.rowName.c_str(),
               table.columnName.c_str(), table.layerName.c_str());
  // The subtable is the layer's position from 1, not the value of its category.
  appendFormat(t, "\nMINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN (%3d,%3d) of subtable%3d\n",
               s.minimum, s.minimumRow, s.minimumColumn, s.minimumLayer);
  crosstab::appendChiSquareLines(t, s);
  writeMessage(1, "%s", t.c_str());
  return 0;
}

// Writes one RESULT element, or nothing when no XML file is open. Percents are not written; they
// can be derived from the counts and totals.
void writeCrosstabThreeXml(const CrosstabThree& table, int displayFlags,
                           const AnalysisSession& session) {
  const std::span<const int32_t> cells = table.cells;
  const int N = table.N, R = table.R, K = table.K, L = table.L;
  if (!xmlFile) return;
  std::FILE* x = xmlFile;
  const auto padded = crosstab::paddedXml;
  const auto categoryNames = [&](const char* tag, const LabelRecord* labels,
                                 std::span<const double> categories, int count) {
    std::fprintf(x, "<%s>\n", tag);
    for (int k = 0; k < count; ++k)
      std::fprintf(x, "<catname>%s</catname>\n",
                   padded(crosstab::label(labels, categories, std::size_t(k))).c_str());
    std::fprintf(x, "</%s>\n", tag);
  };
  std::fprintf(x, "%s\n", "<RESULT RTYPE=\"GENSTAT\">");
  std::fprintf(x, "%s\n", "<Analysis>CrossTab3</Analysis>");
  // nCase is the number of used cases, not the number of cases in the data file.
  std::fprintf(x, "<DataInf>\n<nVar>%d</nVar>\n<nCase>%d</nCase>\n", 3, N);
  std::fprintf(x, "<FileName>\"%s\"</FileName>\n</DataInf>\n",
               escapeXmlFileName(session.dataFileName).c_str());
  // y is the column variable and x the row variable; the category lists that follow keep the same
  // assignment.
  std::fprintf(x, "<VarName>\n<namey>%s</namey>\n<namex>%s</namex>\n<namez>%s</namez>\n",
               padded(table.columnName).c_str(), padded(table.rowName).c_str(),
               padded(table.layerName).c_str());
  std::fprintf(x, "</VarName>\n");
  categoryNames("YcatName", table.columnLabels, table.columnCategories, K);
  categoryNames("XcatName", table.rowLabels, table.rowCategories, R);
  categoryNames("ZcatName", table.layerLabels, table.layerCategories, L);
  // The flags are only reported here as 0 or 1. Counts and expected counts are written below
  // whatever they say.
  std::fprintf(x,
               "<Display>\n<Totcent>%1d</Totcent><Rowcent>%1d</Rowcent><Colcent>%1d</Colcent>"
               "<Expected>%1d</Expected></Display>\n",
               (displayFlags & 0x1) ? 1 : 0, (displayFlags & 0x10) ? 1 : 0,
               (displayFlags & 0x100) ? 1 : 0, (displayFlags & 0x1000) ? 1 : 0);
  // Per layer: its counts with the row totals (last column) and the column
  // totals (last line), its expected counts as its own two-way table, and its
  // test of independence.
  for (int l = 0; l < L; ++l) {
    // Gives the row's place among the L * R stacked rows. It indexes the row totals directly and,
    // multiplied by K, the start of the row's cells.
    const auto rowAt = [&](int i) { return std::size_t(l) * std::size_t(R) + std::size_t(i); };
    const auto columnAt = [&](int j) { return std::size_t(l) * std::size_t(K) + std::size_t(j); };
    const double layerCount = table.layerCounts[std::size_t(l)];
    std::fprintf(
        x, "<Layer>\n<catname>%s</catname>\n",
        padded(crosstab::label(table.layerLabels, table.layerCategories, std::size_t(l))).c_str());
    std::fprintf(x, "<Tab3CellTbl>\n");
    for (int i = 0; i <= R; ++i) {
      std::fprintf(x, "<line>\n");
      for (int j = 0; j <= K; ++j) {
        int32_t value;
        if (i < R && j < K)
          value = cells[rowAt(i) * std::size_t(K) + std::size_t(j)];
        else if (i < R)
          value = table.layerRowTotals[rowAt(i)];
        else if (j < K)
          value = table.layerColumnTotals[columnAt(j)];
        else
          value = table.layerCounts[std::size_t(l)];
        std::fprintf(x, "<cell>%9d</cell>", value);
      }
      std::fprintf(x, "\n</line>\n");
    }
    std::fprintf(x, "</Tab3CellTbl>\n<Tab3ExpectTbl>\n");
    // Runs over all R rows and K columns without totals, so rows or columns empty in the layer
    // appear as 0.00, although the test below leaves them out.
    for (int i = 0; i < R; ++i) {
      std::fprintf(x, "<line>\n");
      for (int j = 0; j < K; ++j)
        std::fprintf(x, "<cell>%9.2f</cell>",
                     double(table.layerRowTotals[rowAt(i)]) *
                         double(table.layerColumnTotals[columnAt(j)]) / layerCount);
      std::fprintf(x, "\n</line>\n");
    }
    std::fprintf(x, "</Tab3ExpectTbl>\n");
    // The same function on the same counts as for the listing, so the two outputs cannot disagree.
    const LayerTest test = layerTest(cells, l, R, K, table.layerRowTotals, table.layerColumnTotals);
    std::fprintf(x, "<text>MINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN (%3d,%3d)</text>\n",
                 test.figures.minimum, test.row, test.column);
    crosstab::writeChiSquareXml(x, test.figures);
    std::fprintf(x, "</Layer>\n");
  }
  // Computed again from the table rather than taken from crosstabFigures, so this function does
  // not need the listing to have run first.
  const ChiSquareFigures s =
      mutualIndependence(cells, N, R, K, L, table.rowCounts, table.columnCounts, table.layerCounts);
  std::fprintf(x, "<MutualInd>\n");
  std::fprintf(x,
               "<text>MINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN (%3d,%3d) of subtable%3d"
               "</text>\n",
               s.minimum, s.minimumRow, s.minimumColumn, s.minimumLayer);
  crosstab::writeChiSquareXml(x, s);
  std::fprintf(x, "</MutualInd>\n");
  // Closes RESULT only; the enclosing RESULTS element is left open here.
  std::fprintf(x, "%s\n", "</RESULT>");
}

}  // namespace tabulon
