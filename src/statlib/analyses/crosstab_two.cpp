// Two-way cross-tabulation: the joint counts of the categories of a row and a
// column variable over the cases valid in both, with cell, row and column
// percentages and expected counts on request, the Pearson and likelihood-
// ratio chi-square tests of independence, and the CrossTab2 XML result.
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

// Turns two columns of case values into one row-major grid of counts and reports it twice, as a
// text listing and as XML. The run drops cases missing in either variable, reads both columns
// through the same mask, collects the distinct values of each, counts every case into its cell,
// then hands cells, totals and categories to the two writers. Each writer calls the same
// statistics routine on those inputs, so their figures agree. The figures of the last printed
// table also stay in the global below, and XML goes out only while the shared xmlFile pointer is
// set.
ChiSquareFigures crosstabFigures;

namespace {

// Writes nothing when xmlFile is null, so callers can emit tags without testing for an open
// result.
void xmlLine(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

// The shown texts of the categories.
std::vector<std::string> labels(const LabelRecord* record, std::span<const double> categories,
                                int count) {
  // The count is clamped to between 0 and the span's size, so a negative count yields an empty
  // list and a large one cannot run past the categories. The span is cut to that length first
  // because categories may hold more room than is filled: the run sizes it by cases, not by
  // categories.
  std::vector<std::string> texts;
  const std::span<const double> shown =
      categories.first(std::min(std::size_t(std::max(count, 0)), categories.size()));
  for (std::size_t k = 0; k < shown.size(); ++k) texts.push_back(crosstab::label(record, shown, k));
  return texts;
}

}  // namespace

namespace crosstab {

// One Chi2Tbl element of an XML result: the Pearson and likelihood-ratio
// lines.
void writeChiSquareXml(std::FILE* x, const ChiSquareFigures& s) {
  std::fprintf(x, "<Chi2Tbl>\n");
  // Both tests have the same degrees of freedom, so an entry holds only the name, the statistic
  // and its p, and s.df is printed for each. The file x must be open, as it is not checked here.
  const struct {
    const char* name;
    double statistic, p;
  } lines[] = {{"Pearson", s.pearson, s.pearsonP}, {"Likelihood", s.likelihood, s.likelihoodP}};
  for (const auto& line : lines)
    std::fprintf(x,
                 "<line>\n<name>%s</name><ChiSqre>%s</ChiSqre><df>%6ld</df>"
                 "<pValue>%s</pValue>\n</line>\n",
                 line.name, figureText("%10.3f", 10, line.statistic).c_str(), s.df,
                 figureText("%10.3f", 10, line.p).c_str());
  std::fprintf(x, "</Chi2Tbl>\n");
}

// Appends to t and leaves what is already there, so the caller can put the minimum expected value
// line in front and send everything in one message.
void appendChiSquareLines(std::string& t, const ChiSquareFigures& s) {
  t += "\nSTATISTICS        chi-square         DF        p\n";
  t += "--------------------------------------------------\n";
  appendFormat(t, "Pearson          %s      %6ld %s\n", figureText("%10.3f", 10, s.pearson).c_str(),
               s.df, figureText("%10.3f", 10, s.pearsonP).c_str());
  appendFormat(t, "Likelihood       %s      %6ld %s\n",
               figureText("%10.3f", 10, s.likelihood).c_str(), s.df,
               figureText("%10.3f", 10, s.likelihoodP).c_str());
}

// Works from cells stored row by row, with cell (i, j) at i * K + j, and from totals that must
// match them. N and all totals must be above zero, since a zero total makes E zero and the Pearson
// term 0/0. Example: rows 10 20 and 30 40 have totals 30, 70 and 40, 60 with N = 100. E is 12, 18,
// 28 and 42, Pearson comes to about 0.794, likelihood to about 0.804, df is 1, and the minimum is
// 12 at (1, 1).
ChiSquareFigures twoWayStatistics(std::span<const int32_t> cells, int N, int R, int K,
                                  std::span<const int32_t> rowTotals,
                                  std::span<const int32_t> columnTotals) {
  ChiSquareFigures s;
  bool first = true;
  for (int i = 0; i < R; ++i) {
    for (int j = 0; j < K; ++j) {
      // The totals become doubles before they are multiplied. As 32-bit integers, 50000 * 50000
      // would already overflow.
      const double E = double(rowTotals[std::size_t(i)]) * double(columnTotals[std::size_t(j)]) /
                       double(N);
      const double O = cells[std::size_t(i) * std::size_t(K) + std::size_t(j)];
      // The flag lets the first cell set the minimum whatever s.minimum starts as. The strict
      // comparison keeps the earliest cell, in row order, when several share the smallest value.
      // Positions are stored from 1 for printing, and the layer is 1 because a two-way table has
      // just one.
      if (first || E < s.minimum) {
        s.minimum = E;
        s.minimumRow = i + 1;
        s.minimumColumn = j + 1;
        s.minimumLayer = 1;
        first = false;
      }
      s.pearson += (O - E) * (O - E) / E;
      // An empty cell adds nothing, which is the limit of O * log(O / E) as O goes to 0. Computing
      // it directly would give 0 times minus infinity, a NaN that would spoil the whole sum.
      if (O > 0) s.likelihood += O * std::log(O / E);
    }
  }
  // The doubling has to come before the tail probability is taken, because only twice the sum
  // follows the chi-square distribution.
  s.likelihood *= 2.0;
  // A variable with a single category makes this 0, and there is then no independence to test. The
  // call at the end deals with that case, after both p-values have been filled in.
  s.df = long(R - 1) * long(K - 1);
  s.pearsonP = crosstab::chiSquareTail(s.df, s.pearson);
  s.likelihoodP = crosstab::chiSquareTail(s.df, s.likelihood);
  dropTestWithoutDegrees(s);
  return s;
}

}  // namespace crosstab

// Takes the row variable from list[0] and the column variable from list[1]. Returns 0 when the
// table was made, 2 when the data give no table (no valid cases, or too many categories), and -1
// when memory or reading a column fails.
int runCrosstabTwo(std::span<int32_t> list, int displayFlags, AnalysisSession& session) {
  xmlLine("<RESULT RTYPE=\"GENSTAT\">");
  std::string header = "\nCROSS TABULATIONS\n\n";
  // A list that is too short gives variable number 0 instead of a read past its end.
  const int32_t rowVar = list.size() > 0 ? list[0] : 0;
  const int32_t columnVar = list.size() > 1 ? list[1] : 0;
  const std::string rowName(variableName(session, rowVar));
  const std::string columnName(variableName(session, columnVar));
  const LabelRecord* rowLabels = findLabelRecord(session.header.labels, rowName.c_str());
  const LabelRecord* columnLabels = findLabelRecord(session.header.labels, columnName.c_str());

  std::vector<int32_t> mask;
  std::vector<double> rowValues;
  try {
    mask.reserve(std::size_t(std::max(session.header.numberOfCases, 0)));
    rowValues.reserve(std::size_t(std::max(session.header.numberOfCases, 0)));
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Do not have enough memory space");
    return -1;
  }
  // Both variables go into one mask, so a case missing in either is left out of both columns. That
  // is what makes the values at the same position in rowValues and columnValues belong to the same
  // case.
  const int32_t pair[2] = {rowVar, columnVar};
  if (!crosstab::markMissing(session, pair, mask)) {
    writeMessage(0, "%s\n", " not enough memory!");
    xmlLine("</RESULT>");
    return -1;
  }
  const int N = readValidValues(session, rowVar, rowValues, mask);
  std::string summary;
  formatCaseSummary(summary, 2, session.dataFileName, session.header.numberOfCases, N, -1);
  header += summary;

  xmlLine("<Analysis>CrossTab2</Analysis>");
  xmlLine("<DataInf>");
  if (xmlFile) {
    std::fprintf(xmlFile, "<nVar>%d</nVar>\n", 2);
    std::fprintf(xmlFile, "<nCase>%d</nCase>\n", N);
    std::fprintf(xmlFile, "<FileName>\"%s\"</FileName>\n",
                 escapeXmlFileName(session.dataFileName).c_str());
  }
  xmlLine("</DataInf>");
  if (N < 0) {
    writeMessage(0, "%s\n", " Not enough memory !");
    xmlLine("</RESULT>");
    return -1;
  }
  // Stops before any division: the percentages and expected counts all divide by N.
  if (N == 0) {
    writeMessage(0, "%s\n", " No used cases were found.");
    xmlLine("</RESULT>");
    return 2;
  }

  std::vector<double> columnValues, rowCategories, columnCategories;
  std::vector<int32_t> rowTotals, columnTotals, cells;
  int R = 0, K = 0;
  try {
    // N entries are enough for the worst case, in which every case has a different value. Only the
    // first R or K entries are used afterwards.
    rowCategories.resize(std::size_t(N));
    columnCategories.resize(std::size_t(N));
    rowTotals.resize(std::size_t(N));
    columnTotals.resize(std::size_t(N));
    // The second column must give exactly as many values as the first. With another count,
    // position c would no longer mean the same case in both, and the counting loop could read past
    // the end.
    if (readValidValues(session, columnVar, columnValues, mask) != N) {
      writeMessage(0, "%s\n", " Not enough memory !");
      xmlLine("</RESULT>");
      return -1;
    }
    R = collectCategories(rowValues, N, rowCategories, rowTotals);
    K = collectCategories(columnValues, N, columnCategories, columnTotals);
    // The limits are tested before the grid is allocated, because its size is the product R * K.
    // The column variable is not tested once the row variable has failed.
    if (!crosstab::withinCategoryLimit(rowName, R, crosstab::kMaxTwoWayCategories) ||
        !crosstab::withinCategoryLimit(columnName, K, crosstab::kMaxTwoWayCategories)) {
      xmlLine("</RESULT>");
      return 2;
    }
    // Swapping with an empty vector gives the mask's memory back before the grid is allocated;
    // clear() would keep the capacity.
    std::vector<int32_t>().swap(mask);
    cells.assign(std::size_t(R) * std::size_t(K), 0);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory !");
    return -1;
  }
  // Each index maps a case's value to its category's position. The row position picks the line of
  // the grid and the column position the place in it: with K = 3, row 1 and column 2 give cell 1 *
  // 3 + 2 = 5.
  crosstab::CategoryIndex rowIndex(rowCategories, R), columnIndex(columnCategories, K);
  for (int c = 0; c < N; ++c) {
    const std::size_t i = rowIndex(rowValues[std::size_t(c)]);
    const std::size_t j = columnIndex(columnValues[std::size_t(c)]);
    ++cells[i * std::size_t(K) + j];
  }

  printCrosstabTwoTable(cells, N, R, K, rowName, columnName, rowLabels, columnLabels,
                        rowCategories, columnCategories, rowTotals, columnTotals, header,
                        displayFlags);
  writeCrosstabTwoXml(cells, N, R, K, rowName, columnName, rowLabels, columnLabels, rowCategories,
                      columnCategories, rowTotals, columnTotals, displayFlags);
  xmlLine("</RESULT>");
  writeMessage(0, "%s\n", "CROSSTAB DONE !");
  return 0;
}

// Prints the table in blocks of at most five positions, then the test figures for the whole table.
// cells, the totals and the categories must share one order, as position i or p is used in all of
// them. In displayFlags, 0x1 asks for cell, 0x10 for row and 0x100 for column percentages, and
// 0x1000 for expected counts.
int printCrosstabTwoTable(std::span<const int32_t> cells, int N, int R, int K,
                          const std::string& rowName, const std::string& columnName,
                          const LabelRecord* rowLabels, const LabelRecord* columnLabels,
                          std::span<const double> rowCategories,
                          std::span<const double> columnCategories,
                          std::span<const int32_t> rowTotals, std::span<const int32_t> columnTotals,
                          const std::string& headerText, int displayFlags) {
  const std::vector<std::string> rowText = labels(rowLabels, rowCategories, R);
  const std::vector<std::string> columnText = labels(columnLabels, columnCategories, K);
  const double n = N;
  std::string t;
  formatBanner(t);
  t += headerText;
  appendFormat(t, "\n             %s*%s Crosstabulation\n", rowName.c_str(), columnName.c_str());
  const auto count = [&](int i, int j) {
    return cells[std::size_t(i) * std::size_t(K) + std::size_t(j)];
  };

  // The frame's columns: the row variable's name (8, or one wider than a
  // longer name) and its labels (at least 9) make the first; each cell is
  // as wide as the widest column label or the column variable's name with
  // two blanks before it (at least 11).
  const int nameWidth = rowName.size() <= 8 ? 8 : int(rowName.size()) + 1;
  int labelWidth = 9;
  for (const std::string& text : rowText) labelWidth = std::max(labelWidth, int(text.size()));
  const int stub = nameWidth + labelWidth;
  int cell = std::max(11, int(columnName.size()) + 2);
  for (const std::string& text : columnText) cell = std::max(cell, int(text.size()) + 2);
  const std::string stubBlank(std::size_t(stub), ' '), stubRule(std::size_t(stub), '_');
  const std::string cellBlank(std::size_t(cell), ' '), cellRule(std::size_t(cell), '_');
  // cell is at least 11, so this count is never negative. A 15-character column name makes cell 17
  // and the padding 8, and 8 + 9 fills the cell exactly.
  const std::string pad(std::size_t(cell - 9), ' ');  // before a figure's 9 characters

  // Positions 0 to K - 1 are the categories and position K is TOTAL, hence the <= in the
  // condition. With K = 7 the blocks are 0 to 4 and 5 to 7; with K = 5 the second block holds
  // TOTAL alone.
  for (int first = 0; first <= K; first += 5) {
    const int last = std::min(first + 4, K);
    const auto rule = [&] {
      t += "|" + stubRule;
      for (int p = first; p <= last; ++p) t += "|" + cellRule;
      t += "|\n";
    };
    // A line of cells, one per position: a category's by `cell`, the TOTAL
    // position's by `total` (null: blank).
    const auto cellsLine = [&](const auto& cell, const auto& total) {
      // The bounds come from the enclosing block, so each caller gives only the contents of a
      // position and all lines of a block get the same number of cells.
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
    // Two blanks are written by hand, so the name gets cell - 2 characters and the heading stays
    // as wide as the cells under it.
    appendFormat(t, "|  %*s", cell - 2, columnName.c_str());
    // Between categories a blank stands in place of the bar, so the column variable's name heads
    // them as one wide cell. The bar returns only in front of TOTAL.
    for (int p = first + 1; p <= last; ++p) t += p < K ? " " + cellBlank : "|" + cellBlank;
    t += "|\n";
    t += "|" + stubBlank + "|" + cellRule;
    for (int p = first + 1; p <= last; ++p) t += p < K ? "_" + cellRule : "|" + cellBlank;
    t += "|\n";
    t += "|" + stubBlank;
    cellsLine([&](int p) { appendFormat(t, "|  %*s", cell - 2, columnText[std::size_t(p)].c_str()); },
              [&] { appendFormat(t, "|%*s", cell, "TOTAL"); });
    rule();

    for (int i = 0; i < R; ++i) {
      // Held as a double so that the percentages are not cut to whole numbers and the expected
      // count's product is not formed in 32-bit integers.
      const double rowTotal = rowTotals[std::size_t(i)];
      // The variable's name appears beside its first category only, and again in each block, since
      // every block runs through all the rows.
      if (i == 0)
        appendFormat(t, "|%-*s", nameWidth, rowName.c_str());
      else
        t += "|" + std::string(std::size_t(nameWidth), ' ');
      appendFormat(t, "%*s", labelWidth, rowText[std::size_t(i)].c_str());
      cellsLine([&](int p) { appendFormat(t, "|%s%9d", pad.c_str(), count(i, p)); },
                [&] { appendFormat(t, "|%s%9d", pad.c_str(), rowTotals[std::size_t(i)]); });
      const auto subRow = [&](const char* what) {
        t += "|" + std::string(std::size_t(nameWidth), ' ');
        appendFormat(t, "%*s", labelWidth, what);
      };
      if (displayFlags & 0x1) {
        subRow("CELL %");
        cellsLine([&](int p) { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * count(i, p) / n); },
                  [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * rowTotal / n); });
      }
      if (displayFlags & 0x10) {
        subRow("ROW %");
        cellsLine(
            [&](int p) { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * count(i, p) / rowTotal); },
            [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0); });
      }
      if (displayFlags & 0x100) {
        subRow("COLUMN %");
        cellsLine(
            [&](int p) {
              appendFormat(t, "|%s%9.2f", pad.c_str(),
                           100.0 * count(i, p) / columnTotals[std::size_t(p)]);
            },
            blank);
      }
      if (displayFlags & 0x1000) {
        subRow("EXPECTED");
        cellsLine(
            [&](int p) {
              appendFormat(t, "|%s%9.2f", pad.c_str(),
                           rowTotal * columnTotals[std::size_t(p)] / n);
            },
            blank);
      }
      // With no extra figures the rows follow one another without rules. Any nonzero displayFlags
      // puts a rule after each row's group of lines.
      if (displayFlags != 0) rule();
    }

    appendFormat(t, "|%-*s", stub, "TOTAL");
    cellsLine([&](int p) { appendFormat(t, "|%s%9d", pad.c_str(), columnTotals[std::size_t(p)]); },
              [&] { appendFormat(t, "|%s%9d", pad.c_str(), N); });
    if (displayFlags & 0x1) {
      appendFormat(t, "|%-*s", stub, "TOTAL %");
      cellsLine(
          [&](int p) {
            appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0 * columnTotals[std::size_t(p)] / n);
          },
          [&] { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0); });
    }
    if (displayFlags & 0x100) {
      appendFormat(t, "|%-*s", stub, "COLUMN %");
      cellsLine([&](int) { appendFormat(t, "|%s%9.2f", pad.c_str(), 100.0); }, blank);
    }
    rule();
    // each block goes out as it is made: the text held stays one block long
    writeMessage(1, "%s", t.c_str());
    // Emptying the text also means that the banner and case summary, added before the loop, appear
    // in the first block only.
    t.clear();
  }

  // Computed once after the last block, from the full grid, so the way the columns are split into
  // blocks has no effect on the tests.
  const ChiSquareFigures s = crosstab::twoWayStatistics(cells, N, R, K, rowTotals, columnTotals);
  crosstabFigures = s;
  appendFormat(t, "\nMINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN (%3d,%3d)\n", s.minimum,
               s.minimumRow, s.minimumColumn);
  crosstab::appendChiSquareLines(t, s);
  writeMessage(1, "%s", t.c_str());
  return 0;
}

// Does nothing without an open XML result. The column variable goes out as y and the row variable
// as x. The percentage and expected tables are written whatever displayFlags holds; the flags are
// only recorded in the Display element.
void writeCrosstabTwoXml(std::span<const int32_t> cells, int N, int R, int K,
                         const std::string& rowName, const std::string& columnName,
                         const LabelRecord* rowLabels, const LabelRecord* columnLabels,
                         std::span<const double> rowCategories,
                         std::span<const double> columnCategories,
                         std::span<const int32_t> rowTotals,
                         std::span<const int32_t> columnTotals, int displayFlags) {
  if (!xmlFile) return;
  std::FILE* x = xmlFile;
  const auto padded = crosstab::paddedXml;
  std::fprintf(x, "<VarName>\n<namey>%s</namey>\n<namex>%s</namex>\n</VarName>\n",
               padded(columnName).c_str(), padded(rowName).c_str());
  std::fprintf(x, "<YcatName>\n");
  for (const std::string& text : labels(columnLabels, columnCategories, K))
    std::fprintf(x, "<catname>%s</catname>\n", padded(text).c_str());
  std::fprintf(x, "</YcatName>\n<XcatName>\n");
  for (const std::string& text : labels(rowLabels, rowCategories, R))
    std::fprintf(x, "<catname>%s</catname>\n", padded(text).c_str());
  std::fprintf(x, "</XcatName>\n");
  // Each flag is reduced to 1 or 0, since the masked value itself would print as 16, 256 or 4096.
  std::fprintf(x,
               "<Display>\n<Totcent>%1d</Totcent><Rowcent>%1d</Rowcent><Colcent>%1d</Colcent>"
               "<Expected>%1d</Expected></Display>\n",
               (displayFlags & 0x1) ? 1 : 0, (displayFlags & 0x10) ? 1 : 0,
               (displayFlags & 0x100) ? 1 : 0, (displayFlags & 0x1000) ? 1 : 0);

  const double n = N;
  // These helpers return doubles so that every return in the table lambdas below has the same
  // type, which a lambda with a deduced return type requires.
  const auto rowTotal = [&](int i) { return double(rowTotals[std::size_t(i)]); };
  const auto columnTotal = [&](int j) { return double(columnTotals[std::size_t(j)]); };
  const auto count = [&](int i, int j) {
    return double(cells[std::size_t(i) * std::size_t(K) + std::size_t(j)]);
  };
  // One table of `lines` lines of `columns` cells: value(i, j) with i = R
  // the totals line and j = K the TOTAL column. Each table holds the cells
  // the listing prints, no more: its blank cells and missing lines are left
  // out, not filled with a figure.
  const auto table = [&](const char* tag, const char* format, int lines, int columns,
                         const auto& value) {
    std::fprintf(x, "<%s>\n", tag);
    for (int i = 0; i < lines; ++i) {
      std::fprintf(x, "<line>\n");
      for (int j = 0; j < columns; ++j) {
        std::fprintf(x, "<cell>");
        // value gives a double, but %9d needs an int, and a mismatched argument is undefined
        // behaviour in fprintf. The third character tells the formats apart: 'd' in "%9d", '.' in
        // "%9.2f".
        if (format[1] == '9' && format[2] == 'd')
          std::fprintf(x, format, int(value(i, j)));
        else
          std::fprintf(x, format, value(i, j));
        std::fprintf(x, "</cell>");
      }
      std::fprintf(x, "\n</line>\n");
    }
    std::fprintf(x, "</%s>\n", tag);
  };
  // One rule covers four areas: inner cells, the TOTAL column, the totals line, and the corner
  // where both indexes are past the categories, which holds N.
  table("Tab2CellTbl", "%9d", R + 1, K + 1, [&](int i, int j) {
    if (i < R && j < K) return count(i, j);
    if (i < R) return rowTotal(i);
    if (j < K) return columnTotal(j);
    return n;
  });
  table("Tab2TotcentTbl", "%9.2f", R + 1, K + 1, [&](int i, int j) {
    if (i < R && j < K) return 100.0 * count(i, j) / n;
    if (i < R) return 100.0 * rowTotal(i) / n;
    if (j < K) return 100.0 * columnTotal(j) / n;
    return 100.0;
  });
  // the listing's ROW % lines: each row's cells and its total, 100; no
  // totals line
  table("Tab2RowcentTbl", "%9.2f", R, K + 1, [&](int i, int j) {
    return j < K ? 100.0 * count(i, j) / rowTotal(i) : 100.0;
  });
  // the listing's COLUMN % lines: each row's cells, then the totals line of
  // 100s; the TOTAL column is blank
  table("Tab2ColcentTbl", "%9.2f", R + 1, K, [&](int i, int j) {
    return i < R ? 100.0 * count(i, j) / columnTotal(j) : 100.0;
  });
  // the expected counts as the listing's EXPECTED lines hold them: the
  // cells of each row, no totals (as the three-way table's layers)
  std::fprintf(x, "<Tab2ExpectTbl>\n");
  // The row total is multiplied by the column total before dividing by n, as in the listing.
  // Totals of 30 and 40 out of 100 cases give 12.00.
  for (int i = 0; i < R; ++i) {
    std::fprintf(x, "<line>\n");
    for (int j = 0; j < K; ++j)
      std::fprintf(x, "<cell>%9.2f</cell>", rowTotal(i) * columnTotal(j) / n);
    std::fprintf(x, "\n</line>\n");
  }
  std::fprintf(x, "</Tab2ExpectTbl>\n");

  const ChiSquareFigures s = crosstab::twoWayStatistics(cells, N, R, K, rowTotals, columnTotals);
  std::fprintf(x, "<text>MINIMUM ESTIMATED EXPECTED VALUE IS %9.3f IN (%3d,%3d)</text>\n",
               s.minimum, s.minimumRow, s.minimumColumn);
  crosstab::writeChiSquareXml(x, s);
}

}  // namespace tabulon
