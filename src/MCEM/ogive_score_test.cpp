// Tests of the normal-ogive likelihood and score of the MCEM stop rule,
// against tests/gen/mcem_ogive_score.R (the same sum over the grid in R,
// its derivatives by central differences).
#include "MCEM/ogive_score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellam {
namespace {

// Checks OgiveScore against stored reference values and on input it must refuse. The reference
// reader supplies both the parameters and the expected results, so one list of Param records first
// fills the column-ordered arrays and is then walked again to compare gradient and information.
// The second test uses small hand-made data to show that a failing evaluation returns false.
constexpr int32_t kMissingCode = 998;

// One reference case: its dimensions, its log-likelihood, and one Param for each parameter with
// its value, gradient and information. The indices i and k count from 1.
struct ScoreReference {
  std::string name;
  int32_t rows = 0, n = 0, q = 0, K = 0;
  double loglik = 0;
  struct Param {
    std::string kind;
    int32_t i = 0, k = 0;
    double value = 0, g = 0, info = 0;
  };
  std::vector<Param> params;
};

std::vector<ScoreReference> read_score_reference() {
  std::ifstream in(PELLAM_SOURCE_DIR "/tests/data/MCEM/ogive_score.txt");
  std::vector<ScoreReference> out;
  for (std::string line; std::getline(in, line);) {
    std::istringstream s(line);
    std::string kind;
    s >> kind;
    // A case line opens a new record that the following lines fill, so it has to come before any
    // of them.
    if (kind == "case") {
      out.emplace_back();
      s >> out.back().name >> out.back().rows >> out.back().n >> out.back().q >> out.back().K;
    } else if (kind == "loglik") {
      s >> out.back().loglik;
    } else {
      ScoreReference::Param p;
      p.kind = kind;
      s >> p.i >> p.k >> p.value >> p.g >> p.info;
      out.back().params.push_back(p);
    }
  }
  return out;
}

TEST(OgiveScore, AgainstDifferencesOfTheGridLikelihood) {
  const std::vector<ScoreReference> refs = read_score_reference();
  // Without this check a missing file would give an empty list, and the loop below would pass
  // without testing anything.
  ASSERT_EQ(refs.size(), 2u);
  std::vector<double> nodes(15), weights(15);
  // Fifteen equally spaced nodes from -4 to 4 lie 8/14 apart; each weight is the normal density at
  // the node times that spacing.
  const double h = 8.0 / 14.0;
  for (int i = 0; i < 15; ++i) {
    nodes[std::size_t(i)] = -4.0 + h * i;
    weights[std::size_t(i)] =
        std::exp(-nodes[std::size_t(i)] * nodes[std::size_t(i)] / 2.0) / std::sqrt(2.0 * M_PI) * h;
  }
  for (const ScoreReference& ref : refs) {
    SCOPED_TRACE(ref.name);
    const std::size_t n = std::size_t(ref.n), q = std::size_t(ref.q), np = std::size_t(ref.rows);
    // one row a case, frequency 1; the one-factor case with item 3 of every
    // seventh case missing, as the generator has it
    std::ifstream in(std::string(PELLAM_SOURCE_DIR "/tests/data/MCEM/") + ref.name + ".dat");
    // Filling with 1 also sets the last column, the frequencies, which the loop below leaves
    // alone.
    std::vector<int32_t> iy(np * (n + 1), 1);
    std::string line;
    for (std::size_t p = 0; p < np && std::getline(in, line); ++p)
      for (std::size_t j = 0; j < n; ++j) {
        // p counts from 0, so the missing responses fall on p = 6, 13, 20 and so on.
        const bool missing = ref.name == "onefactor" && j == 2 && (p + 1) % 7 == 0;
        iy[j * np + p] = missing ? kMissingCode : line[j] - '0';
      }
    std::vector<double> ncat(n, ref.K), tau(n * std::size_t(ref.K - 1)), lam(n * q), psi(n, 1.0),
        R(q * q, 0.0);
    for (std::size_t a = 0; a < q; ++a) R[a * q + a] = 1.0;
    for (const auto& p : ref.params) {
      const std::size_t j = std::size_t(p.i - 1), k = std::size_t(p.k - 1);
      if (p.kind == "tau") tau[k * n + j] = p.value;
      if (p.kind == "lam") lam[k * n + j] = p.value;
      // Both triangles are set, since R is passed as a full matrix.
      if (p.kind == "rho") R[k * q + j] = R[j * q + k] = p.value;
    }
    OgiveScore S(nodes, weights, ref.rows, ref.n, ref.q, ref.K, iy, ncat);
    ASSERT_TRUE(S.evaluate(tau, lam, psi, R, true));
    EXPECT_NEAR(S.loglik, ref.loglik, 1e-9 * std::fabs(ref.loglik));
    for (const auto& p : ref.params) {
      SCOPED_TRACE(p.kind + " " + std::to_string(p.i) + " " + std::to_string(p.k));
      const std::size_t j = std::size_t(p.i - 1), k = std::size_t(p.k - 1);
      const double g = p.kind == "tau"   ? S.gtau[k * n + j]
                       : p.kind == "lam" ? S.glam[k * n + j]
                                         : S.gr[k * q + j];
      const double info = p.kind == "tau"   ? S.itau[k * n + j]
                          : p.kind == "lam" ? S.ilam[k * n + j]
                                            : S.ir[k * q + j];
      // The tolerance is relative for gradients above 1 in size and absolute below, so that one
      // near 0 isn't held to an impossibly small error.
      EXPECT_NEAR(g, p.g, 1e-5 * std::max(1.0, std::fabs(p.g)));
      EXPECT_NEAR(info, p.info, 1e-5 * p.info);
    }
    // without the correlation: its entries stay 0, the rest as before
    if (q == 2) {
      const std::vector<double> glam = S.glam;
      // Evaluating the same object again also shows that the gradients are cleared between calls:
      // leftover sums would double glam.
      ASSERT_TRUE(S.evaluate(tau, lam, psi, R, false));
      EXPECT_EQ(S.gr, std::vector<double>(4, 0.0));
      EXPECT_EQ(S.glam, glam);
    }
  }
}

TEST(OgiveScore, FailsWithoutAFactorableR) {
  // two factors with a correlation of 1.5 and an empty grid
  const std::vector<int32_t> iy = {0, 1, 1, 0, 3, 4};  // 2 patterns, 2 items
  // Both items load on the first factor only. In iy above, the columns are item 1 (0, 1), item 2
  // (1, 0) and the frequencies (3, 4).
  const std::vector<double> ncat = {2, 2}, tau = {0, 0}, lam = {1, 1, 0, 0}, psi = {1, 1};
  const std::vector<double> nodes = {-1, 0, 1}, weights = {0.25, 0.5, 0.25};
  OgiveScore S(nodes, weights, 2, 2, 2, 2, iy, ncat);
  // The same data with a valid R must succeed, so the failure below comes from the correlation
  // alone.
  EXPECT_TRUE(S.evaluate(tau, lam, psi, std::vector<double>{1, 0.2, 0.2, 1}, true));
  // The second pivot would be 1 - 1.5 * 1.5 = -1.25, so no real factor exists.
  EXPECT_FALSE(S.evaluate(tau, lam, psi, std::vector<double>{1, 1.5, 1.5, 1}, true));
  OgiveScore empty({}, {}, 2, 2, 2, 2, iy, ncat);
  EXPECT_FALSE(empty.evaluate(tau, lam, psi, std::vector<double>{1, 0, 0, 1}, true));
}

}  // namespace
}  // namespace pellam
