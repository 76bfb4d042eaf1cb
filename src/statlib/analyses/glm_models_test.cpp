// The general linear model through its operation on R's data sets: a model
// of factors alone and a model with a covariate, against lm's Type III
// table, log L and AIC; the status and the console of a completed analysis.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "operations.h"
#include "zuv_builder.h"

namespace tabulon {
namespace {

using statlibtest::build;
using statlibtest::DataFile;
using statlibtest::readText;
using statlibtest::Variable;
using statlibtest::writeFile;

// R's warpbreaks (breaks, wool 1 A 2 B, tension 1 L 2 M 3 H) and mtcars
// (mpg, cyl, wt).
void writeFixtures() {
  DataFile warp;
  warp.columns.push_back(Variable{
      "breaks", {26, 30, 54, 25, 70, 52, 51, 26, 67, 18, 21, 29, 17, 12, 18, 35, 30, 36,
                 36, 21, 24, 18, 10, 43, 28, 15, 26, 27, 14, 29, 19, 29, 31, 41, 20, 44,
                 42, 26, 19, 16, 39, 28, 21, 39, 29, 20, 21, 24, 17, 13, 15, 15, 16, 28}});
  std::vector<double> wool, tension;
  for (int i = 0; i < 54; ++i) {
    wool.push_back(i < 27 ? 1 : 2);
    tension.push_back(1 + (i % 27) / 9);
  }
  warp.columns.push_back(Variable{"wool", wool});
  warp.columns.push_back(Variable{"tension", tension});
  writeFile("warp.kdf", build(warp));

  DataFile cars;
  cars.columns.push_back(Variable{
      "mpg", {21, 21, 22.8, 21.4, 18.7, 18.1, 14.3, 24.4, 22.8, 19.2, 17.8, 16.4, 17.3, 15.2, 10.4, 10.4,
              14.7, 32.4, 30.4, 33.9, 21.5, 15.5, 15.2, 13.3, 19.2, 27.3, 26, 30.4, 15.8, 19.7, 15, 21.4}});
  cars.columns.push_back(Variable{
      "cyl", {6, 6, 4, 6, 8, 6, 8, 4, 4, 6, 6, 8, 8, 8, 8, 8, 8, 4, 4, 4, 4, 8, 8, 8, 8, 4, 4, 4, 8, 6, 8, 4}});
  cars.columns.push_back(Variable{
      "wt", {2.62, 2.875, 2.32, 3.215, 3.44, 3.46, 3.57, 3.19, 3.15, 3.44, 3.44, 4.07, 3.73, 3.78, 5.25, 5.424,
             5.345, 2.2, 1.615, 1.835, 2.465, 3.52, 3.435, 3.84, 3.845, 1.935, 2.14, 1.513, 3.17, 2.77, 3.57,
             2.78}});
  writeFile("cars.kdf", build(cars));
}

// The figure after the first occurrence of a row's name at a line start,
// field `field` (0 the first figure after the name).
double figure(const std::string& listing, const std::string& name, int field) {
  const std::size_t at = listing.find("\n" + name);
  EXPECT_NE(at, std::string::npos) << name << "\n" << listing;
  if (at == std::string::npos) return 0.0;
  const char* p = listing.c_str() + at + 1 + name.size();
  double v = 0.0;
  for (int k = 0; k <= field; ++k) {
    char* end = nullptr;
    v = std::strtod(p, &end);
    p = end;
  }
  return v;
}

struct Row {
  const char* name;  // the listing's row name
  double df, ss, F, p;
};

struct Model {
  const char* tag;
  const char* file;
  int nCovariates;
  std::vector<int32_t> leftOut;  // cases (from 0) outside the selection
  std::vector<Row> rows;         // the effects and the error row (F, p 0)
  double logLik, aic;
};

// From tests/gen/statlib_glm_factors_ref.R (lm, drop1 with sum-to-zero
// contrasts): the factors enter with their interaction, the covariate alone.
const Model kModels[] = {
    {"warp", "warp.kdf", 0, {},
     {{"wool (w)", 1, 450.6667, 3.7653, 0.05821},
      {"tension (t)", 2, 2034.2593, 8.4980, 0.00069},
      {"w.t", 2, 1002.7778, 4.1891, 0.02104},
      {"Error", 48, 5745.1111, 0, 0}},
     -202.6349, 419.2699},
    {"warpless", "warp.kdf", 0, {0, 1, 29, 49},
     {{"wool (w)", 1, 632.9041, 5.5762, 0.02270},
      {"tension (t)", 2, 2344.7258, 10.3290, 0.00021},
      {"w.t", 2, 1383.2482, 6.0935, 0.00461},
      {"Error", 44, 4994.0813, 0, 0}},
     -186.0466, 386.0931},
    {"cars", "cars.kdf", 1, {},
     {{"cyl (c)", 2, 95.2633, 7.2856, 0.00284},
      {"wt", 1, 118.2039, 18.0801, 0.00021},
      {"Error", 28, 183.0586, 0, 0}},
     -73.3112, 156.6223},
};

TEST(GeneralLinearModel, FactorsAloneOrWithCovariatesAsR) {
  writeFixtures();
  for (const Model& m : kModels) {
    SCOPED_TRACE(m.tag);
    std::vector<int32_t> entries;
    CaseSelection selection;
    if (!m.leftOut.empty()) {
      entries.assign(54, 1);
      for (int32_t c : m.leftOut) entries[std::size_t(c)] = 0;
      selection = CaseSelection{54, entries.data()};
    }
    std::vector<int32_t> factors = m.nCovariates ? std::vector<int32_t>{2}
                                                 : std::vector<int32_t>{2, 3};
    std::vector<int32_t> covariates = m.nCovariates ? std::vector<int32_t>{3}
                                                    : std::vector<int32_t>{};
    testing::internal::CaptureStdout();
    const int status =
        anovaGlmOperation(m.file, m.tag, selection, 1, int(factors.size()), factors,
                          m.nCovariates, covariates);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 0);
    EXPECT_NE(console.find("\nDescriptive Operation Done\n"), std::string::npos) << console;
    EXPECT_EQ(console.find("Return Value"), std::string::npos) << console;
    // the table's row names are not printed on the console before the table
    EXPECT_EQ(console.find("\nIntercept\nError\n"), std::string::npos) << console;

    const std::string stem = std::string(m.file).substr(0, std::string(m.file).size() - 4);
    const std::string listing = readText(stem + "_" + m.tag + ".out");
    for (const Row& r : m.rows) {
      SCOPED_TRACE(r.name);
      const bool error = std::string(r.name) == "Error";
      EXPECT_NEAR(figure(listing, r.name, 0), r.ss, 5e-4 + 1e-6 * r.ss);
      EXPECT_EQ(figure(listing, r.name, 1), r.df);
      if (error) continue;
      // printed to 3 decimals, R's figures to 4 or 5
      EXPECT_NEAR(figure(listing, r.name, 3), r.F, 5.5e-4);
      EXPECT_NEAR(figure(listing, r.name, 4), r.p, 5.5e-4);
    }
    EXPECT_NEAR(figure(listing, " Maximized log likelihood ..................", 0), m.logLik,
                5e-4);
    EXPECT_NEAR(figure(listing, " Akaike information criterion ..............", 0), m.aic,
                5e-3);
  }
}

// A model needs a factor; a refusal is status 2, not a character count.
TEST(GeneralLinearModel, NoFactorIsARefusal) {
  writeFixtures();
  std::vector<int32_t> none, covariates{3};
  testing::internal::CaptureStdout();
  const int status = anovaGlmOperation("cars.kdf", "nofactor", CaseSelection{}, 1, 0, none, 1,
                                       covariates);
  const std::string console = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 2);
  EXPECT_NE(readText("cars_nofactor.log").find(" You must select at least one independent variable."),
            std::string::npos);
  EXPECT_NE(console.find("The Return Value ( 2 ) from Descriptive Operation"), std::string::npos)
      << console;
}

}  // namespace
}  // namespace tabulon
