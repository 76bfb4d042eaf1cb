// ttest_shared.h: what the four t-tests of the library share: the XML
// envelope of their result (analysis codes TTEST1 to TTEST4, the test's name,
// its table element), the case marking over the test's variables, the t of a
// mean against a value with its p, and the small listing and XML pieces that
// more than one test writes.
//
// The p value of a t with df degrees of freedom is the upper tail of F(1, df)
// at t squared, the two-sided p of t; it is 1 when t is 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "moments.h"
#include "session.h"

namespace tabulon {

// The four tests, numbered as their analysis codes.
enum TTestNumber : int {
  kOneSampleTTest = 1,    // "TTEST1", "One-Sample T Test", TTest1Tbl
  kPairedTTest = 2,       // "TTEST2", "Paired T Test", TTest2Tbl
  kMatchedTTest = 3,      // "TTEST3", "Matched T Test", TTest3Tbl
  kIndependentTTest = 4,  // "TTEST4", "Independent T Test", TTest4Tbl
};

// Opens the test's RESULT: the RESULT line, the Analysis element, the
// DataInf block (anaName, nVar, FileName) and the table element's opening.
void openTTestResult(const AnalysisSession& session, TTestNumber test, int nVar);

// Closes the table element and the RESULT.
void closeTTestResult(TTestNumber test);

// The listing's heading: the title line of the test and the summary of the
// file's cases for its number of variables (the used cases not yet known).
void appendTTestHeading(std::string& text, const char* title, int variables,
                        const AnalysisSession& session);

// Sizes the mask to the file's cases, clears it and excludes every case whose
// value is missing in any of the listed variables under that variable's own
// rules. Returns 1 when every column was read; otherwise logs
// " not enough memory!" and returns 0, and the mask must not be used.
int markTTestCases(AnalysisSession& session, std::span<const int32_t> variables,
                   std::vector<int32_t>& mask);

// The two-sided p value of t with df degrees of freedom.
double tTestProbability(double t, int degreesOfFreedom);

// The t of a mean against a value.
struct MeanTest {
  double t = 0.0;
  int degreesOfFreedom = 0;  // n - 1
  double standardError = 0.0;
  double p = 1.0;
};

// From the record of n values (mean in slot 2, standard deviation in slot 5):
// standard error s / sqrt(n) (0 for no values), df = n - 1, t = (mean -
// value) / standard error when df > 0 and the variance is positive, else 0.
MeanTest testMean(const DescriptiveRecord& record, int n, double value);

// Why the t of a mean over the record of n values is not defined, as R's
// t.test refuses it, or null when it is: fewer than two cases, values too
// large for their mean or standard deviation, or no variation (a standard
// error below 10 machine epsilons of the mean's size, R's "data are
// essentially constant"). The test is then refused with this cause.
const char* undefinedMeanTest(const DescriptiveRecord& record, int n);

// Fills the record from the values and appends its summary block to the
// listing text. 0, or -1 when the record could not be formed.
int describeForTTest(std::span<const double> values, int n, DescriptiveRecord& record,
                     std::string& text);

// The DIFFERENCE block of a mean against the compared value.
int printTTestDifferenceBlock(std::string& text, const DescriptiveRecord& record,
                              double comparedValue, const MeanTest& result);

// The ID line ("<ID>" with the number in at least idWidth places) and the
// Name line (the name escaped).
void writeTTestIdNameXml(int32_t id, int idWidth, const std::string& name);

// An Item element: "<Item>", the ID and Name lines, the record's descriptive
// values and "</Item>".
void writeTTestItemXml(int32_t id, int idWidth, const std::string& name,
                       const DescriptiveRecord& record);

}  // namespace tabulon
