// diagnostics_test_support.h: a model of dichotomous items in one or more
// groups, each group with its own item rows and its own latent mean and SD,
// for the tests of the person scorers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/units.h"
#include "data/casewords.h"
#include "likelihood/likelihood_test_support.h"
#include "runtime/rt.h"

namespace pellam::test {

struct Item3 {
  double a, b, c;
};
struct Group {
  double mu, sigma;
  std::vector<Item3> items;
};

class ScoreTest : public LikelihoodTest {
 protected:
  void SetUp() override {
    LikelihoodTest::SetUp();
    rt::open_memory(UNIT_LISTING);
    RUNOPT.THRANGE = 4.0;
  }
  void TearDown() override {
    rt::close(UNIT_LISTING);
    rt::close(UNIT_PATTERN);
    LikelihoodTest::TearDown();
  }
  // Dichotomous items, MAXCAT 2, one trait; every group's latent mean and
  // SD fixed through FXCE. The pattern rows (responses, frequency) are
  // set afterwards in ROWS and the table finished with finish(npatg).
  void model(const std::vector<Group>& groups) {
    const int32_t n = int32_t(groups[0].items.size());
    layout(2, 1, n, int32_t(groups.size()));
    for (int32_t j = 1; j <= n; ++j) item(j, 1, 2);
    int32_t fixed = 0;
    for (std::size_t g = 0; g < groups.size(); ++g) {
      for (int32_t j = 1; j <= n; ++j) {
        const int32_t r = int32_t(g) * n + j;
        const Item3& it = groups[g].items[std::size_t(j - 1)];
        if (it.c == 0.0)
          fix(r, 1, 0);
        else
          put(r, 1, it.c);
        put(r, 3, it.b);
        put(r, 5, it.a);
      }
      PARVAL.FXCE[std::size_t(fixed)] = groups[g].mu;
      GRPCOM.MEANCD[g] = -(fixed + 2);
      PARVAL.FXCE[std::size_t(fixed + 1)] = groups[g].sigma;
      GRPCOM.SDCD[g] = -(fixed + 3);
      fixed += 2;
    }
    PARVAL.NFXCE = fixed;
  }
  // The six five-category graded items of the mirt fixtures
  // (tests/gen/diagnostics_ml_bounds_ref.R, diagnostics_person_fit_graded.R),
  // MAXCAT 5, one trait, group 1 standard normal with its SD fixed.
  void graded_six_items() {
    const double a[6] = {1.342, 1.074, 1.412, 1.804, 1.746, 2.338};
    const double B[6][4] = {{2.145, 1.498, 1.117, 0.804},   {1.729, -1.621, -1.900, -2.344},
                            {0.508, 0.280, 0.150, -1.139},  {0.830, 0.368, -0.875, -1.521},
                            {2.814, 2.080, -0.429, -2.547}, {2.892, 0.811, -1.309, -1.401}};
    layout(5, 1, 6, 1);
    for (int32_t j = 1; j <= 6; ++j) {
      item(j, 4, 5);
      // The model's intercept slots hold -B: the logit is a theta - slot.
      for (int32_t k = 1; k <= 4; ++k) put(j, 2 + k, -B[j - 1][k - 1]);
      put(j, 8, a[j - 1]);
    }
    GRPCOM.SDCD[0] = -1;
  }
  // Two traits as a VARIANCES section leaves them, with the covariance
  // matrix [V1 C; C V2]: with unit variances the correlation alone is
  // free (VARFORM 1), else the variances too (VARFORM -1). Four 2PL items
  // with slopes on both traits, group 1 at mean 0 and SD 1.
  void correlated_pair(double V1, double C, double V2) {
    layout(2, 2, 4, 1);
    for (int32_t j = 1; j <= 4; ++j) {
      item(j, 1, 2);
      fix(j, 1, 0);
      put(j, 3, 0.4 * j - 1.0);
      put(j, 5, 0.6 + 0.3 * j);
      put(j, 6, 1.5 - 0.25 * j);
    }
    GRPCOM.SDCD[0] = -1;
    const bool unit = V1 == 1.0 && V2 == 1.0;
    FACINF.VARFORM = unit ? 1 : -1;
    const auto code = [&](double v) {
      X.push_back(v);
      return int32_t(X.size());
    };
    PATTERN_MATRIX.RPATMX[0] = unit ? -1 : code(V1);
    PATTERN_MATRIX.RPATMX[1] = code(C);
    PATTERN_MATRIX.RPATMX[2] = unit ? -1 : code(V2);
  }
  // The pattern table written to the pattern file (memory unit 15) as the
  // pattern builders write it.
  void write_pattern_file() {
    rt::open_memory(UNIT_PATTERN);
    const auto record = [](const std::vector<int32_t>& v) {
      std::vector<std::byte> b(v.size() * 4);
      std::memcpy(b.data(), v.data(), b.size());
      rt::write_record(UNIT_PATTERN, b);
    };
    record(std::vector<int32_t>(ITEM_CATEGORY_TABLE.JITEMC.begin(),
                                ITEM_CATEGORY_TABLE.JITEMC.begin() + DATDES.IVB));
    for (const auto& r : rows) record(r);
    rt::rewind(UNIT_PATTERN);
  }
  static std::vector<std::string> listing_lines() {
    std::istringstream in(rt::contents(UNIT_LISTING));
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
  }
};

// The lines of tests/data/diagnostics/<name> split into fields.
inline std::vector<std::vector<std::string>> reference_lines(const std::string& name) {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/diagnostics/" + name);
  std::vector<std::vector<std::string>> out;
  for (std::string l; std::getline(in, l);) {
    std::istringstream f(l);
    std::vector<std::string> fields;
    for (std::string w; f >> w;) fields.push_back(w);
    if (!fields.empty()) out.push_back(fields);
  }
  return out;
}

}  // namespace pellam::test
