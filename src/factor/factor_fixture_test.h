// factor_fixture_test.h: a correlation matrix run through FACALC with
// arrays sized as the factor-analysis entry lays them out, and the shared
// record set-up of the extraction tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/facalc.h"
#include "factor/orthsim.h"
#include "factor/reftable_test.h"
#include "runtime/rt.h"

namespace pellam::testref {

// Records as at program start, the listing in memory.
inline void fresh_records() {
  RUNOPT = Runopt{};
  FACINF = Facinf{};
  TECOPT = Tecopt{};
  DATDES = Datdes{};
  reset_orthsim_saved();
  rt::open_memory(UNIT_LISTING);
}

inline std::vector<double> packed(const Mat& R) {
  std::vector<double> p;
  for (int i = 1; i <= R.rows; ++i)
    for (int j = 1; j <= i; ++j) p.push_back(R(i, j));
  return p;
}

// Labels "V1", "V2", ... in 32-character entries, item numbers 1..N.
struct Labels {
  std::string text;
  std::vector<int32_t> itemno;
  explicit Labels(int n) {
    for (int i = 1; i <= n; ++i) {
      std::string l(32, ' ');
      const std::string num = std::to_string(i);
      l[0] = 'V';
      l.replace(1, num.size(), num);
      text += l;
      itemno.push_back(i);
    }
    text.resize(text.size() + 64 * 32, ' ');  // room for factor labels
  }
};

struct Extraction {
  int n;
  std::vector<double> R, RS, CS, LOAD, V1, V2, CE, WM, EIG, COMM, V3, EV, SC, SAVED, FREE;
  Labels labels;
  int64_t count = 0;
  explicit Extraction(const Mat& Rm)
      : n(Rm.rows), R(packed(Rm)), RS(n), CS(n), LOAD(n * n), V1(n), V2(n), CE(n),
        WM(n * (n + 1) / 2), EIG(n), COMM(n), V3(n), EV(n * n), SC(n),
        SAVED((n + 1) * (n + 2) / 2), FREE(n), labels(n) {}
  // Runs FACALC with the records as set; returns the listing.
  std::string run(bool print = true) {
    DATDES.IVB = n;
    FACALC(R, RS, CS, LOAD, V1, V2, labels.text, CE, WM, EIG, COMM, V3, EV, SC, SAVED, FREE,
           print, labels.itemno, 2 * int64_t(FREE.size()), count);
    return rt::contents(UNIT_LISTING);
  }
  double load(int i, int k) const { return LOAD[(k - 1) * n + i - 1]; }
};

// Column k of A (n rows, by columns) equals column k of B up to its sign.
inline void expect_columns(const std::vector<double>& A, const Mat& B, int n, int F, double tol,
                           const std::string& what) {
  for (int k = 1; k <= F; ++k) {
    double dot = 0;
    for (int i = 1; i <= n; ++i) dot += A[(k - 1) * n + i - 1] * B(i, k);
    const double s = dot < 0 ? -1.0 : 1.0;
    for (int i = 1; i <= n; ++i)
      EXPECT_NEAR(A[(k - 1) * n + i - 1], s * B(i, k), tol) << what << " (" << i << "," << k << ")";
  }
}

inline int count_of(const std::string& text, const std::string& what) {
  int c = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++c;
  return c;
}

}  // namespace pellam::testref
