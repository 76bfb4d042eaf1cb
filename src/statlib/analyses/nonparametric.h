// nonparametric.h: the nonparametric analysis. One call runs the selected
// rank and distribution tests on a list of variables: the driver checks the
// request, decides which cases take part, reads the columns and calls the
// tests; each test fills its tables in the run's record, prints its listing
// section and writes its own XML result.
//
// The record of a run is created by runNonparametric and handed to every
// operation of the run; it owns every array of the run and is released on
// every path out of the run.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session.h"

namespace tabulon {

// Bits of the test-selection word.
inline constexpr int32_t kKruskalWallisTest = 1;
inline constexpr int32_t kSpearmanTest = 2;
inline constexpr int32_t kKendallTest = 4;
inline constexpr int32_t kSignTest = 8;
inline constexpr int32_t kWilcoxonTest = 16;
inline constexpr int32_t kKolmogorovSmirnovTest = 32;
inline constexpr int32_t kFriedmanTest = 64;
inline constexpr int32_t kMultipleComparisons = 128;
inline constexpr int32_t kPairTests =
    kSpearmanTest | kKendallTest | kSignTest | kWilcoxonTest | kKolmogorovSmirnovTest;

// Most groups a grouping variable may form.
inline constexpr int kMaxNonparametricGroups = 15;

// The state of one run. Pair tables hold one value per unordered pair of
// analysis variables, the diagonal included, packed as a lower triangle by
// rows: row variable i, column variable j <= i at i(i + 1)/2 + j (positions
// in the variable list).
struct NonparametricRecord {
  int32_t usedCases = 0;       // cases every column of the tests holds, in file order
  int32_t completeCases = 0;   // used cases without a missing analysis value
  int32_t listwise = 0;        // 1 listwise deletion, 0 pairwise
  int32_t tests = 0;           // the test-selection word as the driver left it
  int32_t layout = 0;          // 0 every column, 1 the row column, 2 row and column
  int32_t groupVariable = -1;  // from 1, or -1 for none
  int32_t groupCount = 0;      // distinct grouping values, 2..15 (0 without)
  int32_t variableCount = 0;
  std::vector<int32_t> variables;        // from 1, the caller's list
  std::vector<int32_t> exclusionMask;    // per case of the file, 1: left out
  std::vector<int32_t> caseGroup;        // per used case, group index or -1
  std::vector<double> groupValues;       // ascending; groupCount valid
  std::vector<std::string> groupLabels;  // per group, held whole
  std::vector<double> data;              // columns of usedCases values, 1e35 missing

  // Sign and Wilcoxon tests (pair tables).
  std::vector<int32_t> pairCounts;  // cases with both values of the pair
  std::vector<int32_t> nonzeroCounts;
  std::vector<int32_t> positiveCounts;
  std::vector<double> signP;
  std::vector<double> wilcoxonT;
  std::vector<double> wilcoxonP;
  // Rank correlations and Kolmogorov-Smirnov (pair tables).
  std::vector<double> kendallTau;
  std::vector<double> kendallP;
  std::vector<double> spearmanRho;
  std::vector<double> spearmanP;
  std::vector<double> kolmogorovD;
  std::vector<double> kolmogorovP;
  // Kruskal-Wallis: groupCount entries per variable, variable after
  // variable; H and the tie sum per variable.
  std::vector<int32_t> groupSizes;
  std::vector<double> groupRankSums;
  std::vector<double> kruskalH;
  std::vector<double> kruskalTies;
  // Friedman: the rank sum of each variable, and the tie sum (t^3 - t
  // over the runs of tied values within the cases) of its correction.
  std::vector<double> friedmanRankSums;
  double friedmanTies = 0.0;

  std::vector<int32_t> intWork;
  std::vector<double> doubleWork;

  // Column c of the data matrix.
  std::span<double> column(int c) {
    return std::span<double>(data).subspan(std::size_t(c) * std::size_t(usedCases),
                                           std::size_t(usedCases));
  }
};

// 0 when the analysis ran; -1 when memory ran out; 2 when the request was
// refused or the data admit no test (no used case, a constant grouping
// variable or one with more than 15 values).
int runNonparametric(int nVars, AnalysisSession& session, std::span<int32_t> vars, int32_t groupVar,
                     const char* missingMode, int tests);

// The run after the request's checks: cases, columns, tests, listing and XML
// results. 0, 2 or -1 as runNonparametric; failures are reported in the log.
int performNonparametricTests(NonparametricRecord& record, AnalysisSession& session);

// Fills the exclusion mask, usedCases and completeCases, and with a grouping
// variable the groups, their labels and each used case's group. 0; 2 after a
// data refusal; -1 when memory ran out or a column could not be read.
int selectNonparametricCases(NonparametricRecord& record, int64_t caseCountOfFile,
                             const LabelRecord* groupLabelRecord, AnalysisSession& session);

// The data matrix, the result tables and work arrays of the selected tests.
// 0, or -1 when an allocation failed.
int allocateNonparametricArrays(NonparametricRecord& record);

// Reads the columns and fills the result tables. 0, or -1 when a column
// could not be read.
int computeNonparametricTests(NonparametricRecord& record, AnalysisSession& session);

// Appends the selected tests' listing sections and writes their XML results;
// returns the number of characters appended.
int printNonparametricResults(NonparametricRecord& record, const AnalysisSession& session,
                              std::string& text);

// Frees every array of the record and leaves it as created.
void releaseNonparametricRecord(NonparametricRecord& record);

// The header lines of every XML result of the analysis, with its word
// ("Kruskal", ...), and the closing line.
void writeNonparametricResultHeader(const NonparametricRecord& record,
                                    const AnalysisSession& session, const char* analysisWord);
void writeNonparametricResultEnd();
// A pair table between its two tags, each on a line of its own: doubles in
// a matrix number style, or counts.
void writeNonparametricTableXml(const char* open, const char* close,
                                const NonparametricRecord& record, const AnalysisSession& session,
                                std::span<const double> table, int numberStyle);
void writeNonparametricCountsXml(const char* open, const char* close,
                                 const NonparametricRecord& record, const AnalysisSession& session,
                                 std::span<const int32_t> table);

// Tests of one pair of analysis variables: x the column variable's values,
// y the row variable's (the used cases, 1e35 missing), position the pair's
// place in the pair tables; the diagonal only sets the fixed entries.
// The pair's count of cases with both values (every used case listwise).
void countPairs(NonparametricRecord& record, std::span<const double> x, std::span<const double> y,
                std::size_t position);
void signTestPair(NonparametricRecord& record, std::span<const double> x, std::span<const double> y,
                  std::size_t position, bool diagonal);
void wilcoxonTestPair(NonparametricRecord& record, std::span<const double> x,
                      std::span<const double> y, std::size_t position, bool diagonal);
// Kendall's tau-b with the two-tailed normal p of S over the square root of
// its variance under independence, corrected for the ties of both variables
// (R's cor.test(method = "kendall", exact = FALSE)); no p below 11 cases.
void kendallTauPair(NonparametricRecord& record, std::span<const double> x,
                    std::span<const double> y, std::size_t position, bool diagonal);
void spearmanPair(NonparametricRecord& record, std::span<const double> x, std::span<const double> y,
                  std::size_t position, bool diagonal);
void kolmogorovSmirnovPair(NonparametricRecord& record, std::span<const double> x,
                           std::span<const double> y, std::size_t position, bool diagonal);
// The asymptotic Kolmogorov tail at lambda squared: 1 up to 0.0625.
double kolmogorovSmirnovTail(double lambdaSquared);
// The Friedman rank sums of the analysis variables over the complete cases
// (every column of the data matrix in memory), and their tie sum.
void friedmanRankSums(NonparametricRecord& record);
// The share of the rank variance that ties within the cases leave:
// 1 - T / (N k (k^2 - 1)), T the tie sum of the Friedman ranking, k the
// variables and N the complete cases; 1 without ties, 0 when every case ties
// all its values. The Friedman statistic is divided by it and the variance of
// a difference of mean ranks is multiplied by it.
double friedmanTieFactor(const NonparametricRecord& record);

int printSignTest(const NonparametricRecord& record, const AnalysisSession& session,
                  std::string& text);
int printWilcoxonTest(const NonparametricRecord& record, const AnalysisSession& session,
                      std::string& text);
int printKendallTau(const NonparametricRecord& record, const AnalysisSession& session,
                    std::string& text);
int printSpearman(const NonparametricRecord& record, const AnalysisSession& session,
                  std::string& text);
int printKolmogorovSmirnov(const NonparametricRecord& record, const AnalysisSession& session,
                           std::string& text);
int printFriedmanTest(const NonparametricRecord& record, const AnalysisSession& session,
                      std::string& text);
void writeSignTestXml(const NonparametricRecord& record, const AnalysisSession& session);
void writeWilcoxonXml(const NonparametricRecord& record, const AnalysisSession& session);
void writeKendallTauXml(const NonparametricRecord& record, const AnalysisSession& session);
void writeSpearmanXml(const NonparametricRecord& record, const AnalysisSession& session);
void writeKolmogorovSmirnovXml(const NonparametricRecord& record, const AnalysisSession& session);
void writeFriedmanXml(const NonparametricRecord& record, const AnalysisSession& session);

// Kruskal-Wallis for the analysis variable at position v with column x of
// the used cases: group sizes, rank sums, H and the tie sum.
void kruskalWallisVariable(NonparametricRecord& record, std::span<const double> x, int v);
int printKruskalWallis(const NonparametricRecord& record, const AnalysisSession& session,
                       std::string& text);
void writeKruskalWallisXml(const NonparametricRecord& record, const AnalysisSession& session);

// Multiple comparisons of mean ranks: mode >= 0 compares the groups for the
// analysis variable at that position, mode -1 the analysis variables after
// the Friedman test (sizes completeCases, rank sums friedmanRankSums).
int printMultipleComparisons(const NonparametricRecord& record, int mode,
                             const AnalysisSession& session, std::string& text);
void writeMultipleComparisonsXml(const NonparametricRecord& record, int mode,
                                 const AnalysisSession& session);

}  // namespace tabulon
