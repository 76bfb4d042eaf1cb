// Tests of the chain summaries against R and coda (tests/gen/mcmc_coda.R).
#include "mcmc/dmatmean.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pellam {
namespace {

// The chains of the generator: x(k, j) = sin(0.37 k + j) + 0.5 cos(0.11 k j)
// + 0.001 k, stored K x 3 by columns.
std::vector<double> chains(int32_t K) {
  std::vector<double> X(std::size_t(3 * K));
  for (int32_t j = 1; j <= 3; ++j)
    for (int32_t k = 1; k <= K; ++k)
      X[std::size_t((j - 1) * K + k - 1)] =
          std::sin(0.37 * k + j) + 0.5 * std::cos(0.11 * k * j) + 0.001 * k;
  return X;
}

struct Ref {
  int32_t K, col;
  double mean, sd, se;
};

std::vector<Ref> references() {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/mcmc/summaries.txt");
  std::vector<Ref> refs;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    Ref r{};
    s >> r.K >> r.col >> r.mean >> r.sd >> r.se;
    refs.push_back(r);
  }
  return refs;
}

constexpr double kRel = 1e-12;

TEST(ChainSummaries, AgreeWithRAndCodaInBothDirections) {
  const std::vector<Ref> refs = references();
  ASSERT_EQ(refs.size(), 6u);
  for (const int32_t K : {100, 1005}) {
    const std::vector<double> X = chains(K);  // K x 3: draws down the rows
    std::vector<double> XT(X.size());        // 3 x K: draws along the columns
    for (int32_t j = 0; j < 3; ++j)
      for (int32_t k = 0; k < K; ++k) XT[std::size_t(k * 3 + j)] = X[std::size_t(j * K + k)];
    std::vector<double> m1(3), s1(3), e1(3), m2(3), s2(3), e2(3);
    DMATMEAN(X, K, 3, 1, 1, K, 3, m1, 1);
    DMATSTD(X, K, 3, 1, 1, K, 3, s1, 1);
    DMCSE(X, K, 3, 1, 1, K, 3, e1, 1, 10);
    DMATMEAN(XT, 3, K, 1, 1, 3, K, m2, 2);
    DMATSTD(XT, 3, K, 1, 1, 3, K, s2, 2);
    DMCSE(XT, 3, K, 1, 1, 3, K, e2, 2, 10);
    // The three-index forms, the chain along each index in turn.
    std::vector<double> m3(3), s3(3), e3(3);
    DMATMEA3(XT, 3, 1, K, 1, 1, 1, 3, 1, K, m3, 3, 3);
    DMATST3(XT, 3, 1, K, 1, 1, 1, 3, 1, K, s3, 3, 3);
    DMCSE3(XT, 3, 1, K, 1, 1, 1, 3, 1, K, e3, 3, 10);
    std::vector<double> ma(3), mb(3), sa(3), sb(3);
    DMATMEA3(X, K, 3, 1, 1, 1, 1, K, 3, 1, ma, 1, 1);   // along index 1
    DMATST3(X, 1, K, 3, 1, 1, 1, 1, K, 3, sb, 1, 2);    // along index 2
    DMATMEA3(X, 1, K, 3, 1, 1, 1, 1, K, 3, mb, 1, 2);
    DMATST3(X, K, 3, 1, 1, 1, 1, K, 3, 1, sa, 1, 1);
    for (const Ref& r : refs) {
      if (r.K != K) continue;
      const std::size_t c = std::size_t(r.col - 1);
      for (const double m : {m1[c], m2[c], m3[c], ma[c], mb[c]})
        EXPECT_NEAR(m, r.mean, kRel * std::fabs(r.mean) + 1e-15) << K << " " << r.col;
      for (const double s : {s1[c], s2[c], s3[c], sa[c], sb[c]})
        EXPECT_NEAR(s, r.sd, kRel * r.sd) << K << " " << r.col;
      for (const double e : {e1[c], e2[c], e3[c]})
        EXPECT_NEAR(e, r.se, kRel * r.se) << K << " " << r.col;
    }
  }
}

TEST(ChainSummaries, SubBlocksAndShortRuns) {
  // A sub-block starting inside the matrix: rows 2-3, columns 2-4 of 3 x 5.
  const std::vector<double> A = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  std::vector<double> out(3, -1);
  DMATMEAN(A, 3, 5, 2, 2, 2, 3, out, 2);
  EXPECT_EQ(out[0], (5 + 8 + 11) / 3.0);
  EXPECT_EQ(out[1], (6 + 9 + 12) / 3.0);
  DMATMEAN(A, 3, 5, 2, 2, 2, 3, out, 1);
  EXPECT_EQ(out, (std::vector<double>{5.5, 8.5, 11.5}));
  // A constant chain has SD 0, not a square root of a rounding residue.
  const std::vector<double> c(30, 0.1);
  DMATSTD(c, 30, 1, 1, 1, 30, 1, out, 1);
  EXPECT_EQ(out[0], 0.0);
  // Nine draws make no ten batches: the MCSE is left as it was.
  out[0] = -7;
  DMCSE(c, 30, 1, 1, 1, 9, 1, out, 1, 10);
  EXPECT_EQ(out[0], -7);
}

}  // namespace
}  // namespace pellam
