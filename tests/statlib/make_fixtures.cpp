// make_fixtures.cpp: writes the ZUV files that the Java host test reads into
// the current folder: survey.data (version 7, 13 variables, 4 cases, value
// labels of sex), badmarker.kdf (its section marker altered) and
// truncated.kdf (cut inside its names), and the reference fixture in both
// layouts: survey7.kdf (33-byte names) and survey6.kdf (9-byte names), and
// hand.kdf, the file of the hand-written descriptive listing; then the
// fixtures of the analyses (below).
#include "csv_columns.h"
#include "design_fixture.h"
#include "em_fixture.h"
#include "frequency_fixture.h"
#include "glm_fixture.h"
#include "missing_fixture.h"
#include "pairs_fixture.h"
#include "regression_fixture.h"
#include "survey_fixture.h"
#include "zuv_builder.h"

using namespace statlibtest;

int main() {
  DataFile survey;
  const char* names[] = {"id", "age", "sex", "q1", "q2", "q3", "q4",
                         "q5", "q6", "q7", "q8", "q9", "q10"};
  for (int v = 0; v < 13; ++v) {
    Variable column{names[v], {}};
    for (int c = 0; c < 4; ++c) column.values.push_back(v * 10 + c);
    survey.columns.push_back(column);
  }
  survey.columns[1].values[2] = 1e35;  // a missing age
  Label sex;
  sex.variable = "sex";
  sex.pairs = {{"male", "1"}, {"female", "2"}};
  survey.labels.push_back(sex);
  writeFile("survey.data", build(survey));

  // The same data with names and labels in Latin-1 bytes, in a file whose
  // name the host passes in UTF-8.
  DataFile latin = survey;
  latin.columns[1].name = "\xE9t\xE9";
  latin.columns[3].name = "q&\xB5<";
  latin.labels[0].pairs = {{"gar\xE7on", "20"}, {"fille\xA0\xFF", "21"}};
  writeFile("donn\xC3\xA9" "es.kdf", build(latin));

  DataFile bad = survey;
  bad.marker = "$$&&$$&-";
  writeFile("badmarker.kdf", build(bad));

  Bytes cut = build(survey);
  cut.resize(176 + 40);
  writeFile("truncated.kdf", cut);

  const std::string folder = PELLAM_SOURCE_DIR "/tests/data/statlib";
  writeFile("survey7.kdf", build(surveyFixture(folder, false)));
  writeFile("survey6.kdf", build(surveyFixture(folder, true)));
  writeFile("hand.kdf", build(handFixture()));
  // the file of the hand-written frequency listing
  writeFile("freqhand.kdf", build(frequencyHandFixture()));
  // the balanced design of the grouped analyses, and the file of the
  // hand-written analysis-of-variance listings
  writeFile("design.kdf", build(designFixture(folder)));
  writeFile("anovahand.kdf", build(anovaHandFixture()));
  // the nonparametric tests' fixture of variable pairs
  writeFile("pairs.kdf", build(pairsFixture(folder)));
  // ratings tied within cases for the Friedman test
  writeFile("friedman_ties.kdf", build(csvColumns(folder + "/friedman_ties.csv")));
  // light to heavy ties for Kendall's p
  writeFile("kendall_ties.kdf", build(csvColumns(folder + "/kendall_ties.csv")));
  writeFile("regression.kdf", build(regressionFixture(folder)));
  // predictors of large means, a factor with missing values (the marker and
  // the declared code -9)
  {
    DataFile kept = csvColumns(folder + "/kept.csv");
    declareMissingCode(kept, "type", -9);
    // a copy of service: a covariance matrix that cannot be inverted
    Variable twin = kept.columns[1];
    twin.name = "twin";
    kept.columns.push_back(twin);
    // comb = 11 phdyear + 4 service: y's best single predictor, and the
    // last of a collinear three
    Variable comb = kept.columns[1];
    comb.name = "comb";
    for (std::size_t i = 0; i < comb.values.size(); ++i)
      comb.values[i] = 11 * kept.columns[2].values[i] + 4 * kept.columns[1].values[i];
    kept.columns.push_back(comb);
    writeFile("kept.kdf", build(kept));
  }
  writeFile("missing.kdf", build(missingFixture(folder)));
  writeFile("em.kdf", build(emFixture(folder)));
  writeFile("glmjava.kdf", build(glmFixture(folder)));
  writeFile("glmaliased.kdf", build(glmAliasedFixture(folder)));
  // degenerate calls: x; y without a valid value; two balanced factors g
  // and h; a and b with values in disjoint cases; an unbalanced factor u
  const double M = 1e35;
  DataFile degenerate;
  degenerate.columns = {{"x", {1, 2, 3, 4, 5, 6, 7, 8}},
                        {"y", {M, M, M, M, M, M, M, M}},
                        {"g", {1, 1, 1, 1, 2, 2, 2, 2}},
                        {"h", {1, 2, 1, 2, 1, 2, 1, 2}},
                        {"a", {3, 1, 4, 2, M, M, M, M}},
                        {"b", {M, M, M, M, 5, 9, 2, 6}},
                        {"u", {1, 1, 1, 2, 2, 2, 2, 2}}};
  writeFile("degenerate.kdf", build(degenerate));
  // degenerate data for every entry (tests/gen/statlib_degenerate_ref.R)
  for (const char* name : {"const", "perfect", "big", "bigm", "two", "zerodf", "tied", "near",
                           "pair1", "pair2", "tiny", "wide", "year", "fine", "twin", "xt",
                           "mall", "mconst", "mone", "mtwin", "mnear"})
    writeFile(std::string("degenerate_") + name + ".kdf",
              build(csvColumns(folder + "/degenerate_" + name + ".csv")));
  // the cases table's fixtures (tests/gen/statlib_cases_ref.R)
  for (const char* name : {"full", "one", "both", "same", "three", "gap", "labels", "lone", "xlab",
                           "zero", "tol", "small"})
    writeFile(std::string("cases_") + name + ".kdf",
              build(csvColumns(folder + "/cases_" + name + ".csv")));
  // the degenerate variables without a case: every count a divisor is 0
  DataFile none;
  for (const char* name : {"y", "x1", "x2", "g2", "g3", "c1", "c2"}) none.columns.push_back({name, {}});
  writeFile("degenerate_none.kdf", build(none));
  // figures that are not defined (tests/gen/statlib_undefined_ref.R): y;
  // a constant c; g with a group of one case among the first four; w; big
  // with values near the double range
  DataFile undefined;
  undefined.columns = {{"y", {1, 2, 3, 4, 5, 6, 7, 8}},
                       {"c", {5, 5, 5, 5, 5, 5, 5, 5}},
                       {"g", {1, 1, 1, 2, 1, 1, 1, 2}},
                       {"w", {2, 5, 3, 9, 4, 1, 7, 6}},
                       {"big", {1e308, -1e308, 1e308, 5, 1, 2, 3, 4}}};
  writeFile("undefined.kdf", build(undefined));
  // the Wilcoxon test's p at 8 and 9 nonzero differences of x: b (9, all
  // of one sign), c (9, two negative), e (8, two negative)
  DataFile wilcoxon;
  wilcoxon.columns = {{"x", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
                      {"b", {0, 0, 0, 0, 0, 0, 0, 0, 0, 10}},
                      {"c", {0, 4, 0, 0, 10, 0, 0, 0, 0, 10}},
                      {"e", {0, 4, 0, 0, 10, 0, 0, 0, 9, 10}}};
  writeFile("wilcoxon.kdf", build(wilcoxon));
  // long names and wide labels for every entry (LongNamesDriver): names of
  // 32 characters, the widest a name field holds, and value labels of up to
  // 32; the text of q2's labels as wide as a name
  {
    DataFile wide;
    const double M = 1e35;
    wide.columns = {
        {"satisfaction_with_the_supervisor", {5.1, 6.3, 4.2, 7.8, 6.6, 5.9, 3.8, 7.1, 6.0, 4.9, 5.5, 8.2, 6.8, 4.4, 7.4, 5.2}},
        {"complaints_handled_personally_01", {3.0, 4.5, 2.2, 5.1, 4.0, 3.9, 1.8, 5.5, 4.2, 2.9, 3.1, 6.0, 4.8, 2.5, 5.0, 3.3}},
        {"privileges_granted_to_employees", {2.2, 3.1, 2.9, 4.4, 3.3, M, 1.9, 3.8, 2.6, 2.4, 3.5, 4.9, M, 2.0, 4.1, 2.8}},
        {"passengerClassOfTheTraveller", {1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"departmentOfTheEmployeeAtSurvey", {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1}},
        {"responseToTheFirstQuestion", {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 1, 2}},
        {"responseToTheSecondQuestion", {1, 1, 2, 2, 3, 3, 1, 1, 2, 2, 3, 3, 1, 2, 3, 1}}};
    const auto label = [](const char* variable,
                          std::vector<std::pair<std::string, std::string>> pairs) {
      Label l;
      l.variable = variable;
      l.pairs = std::move(pairs);
      return l;
    };
    const Label travel = label("passengerClassOfTheTraveller",
                               {{"first class with a long label", "1"}, {"second", "2"}});
    const Label department =
        label("departmentOfTheEmployeeAtSurvey",
              {{"administration and finance", "1"}, {"research and development", "2"}, {"sales", "3"}});
    const Label first =
        label("responseToTheFirstQuestion", {{"strongly agree with it", "1"}, {"disagree", "2"}});
    const Label second = label("responseToTheSecondQuestion", {{"not at all", "1"},
                                                               {"now and then, but rarely so", "2"},
                                                               {"a text as wide as a name field", "3"}});
    wide.labels = {travel, department, first, second};
    writeFile("longnames.kdf", build(wide));
  }
  return 0;
}
