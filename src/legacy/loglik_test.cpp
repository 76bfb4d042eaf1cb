// Tests of the older one-dimensional likelihood, its gradient and the
// reported stepping call.
#include "legacy/loglik.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "legacy/legacy_test_support.h"
#include "likelihood/girtfcn.h"

namespace pellam::test {
namespace {

using LoglikTest = LegacyTest;

// Four items on 7 nodes of -3..3; slots c 1, b 3, a 5 (MAXCAT 2).
constexpr double kB[4] = {-0.5, 0.2, 0.8, -1.1};
constexpr double kA[4] = {1.2, 0.8, 1.5, 0.6};
constexpr double kCg[4] = {0.15, 0.2, 0.1, 0.25};

// Reads "name value" pairs, passing over blank lines and lines that begin with #. A file that
// cannot be opened gives an empty map rather than an error, so the caller checks the size before
// it looks a kind up.
std::map<std::string, double> reference() {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/legacy/loglik_ref.txt");
  std::map<std::string, double> ref;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream l(line);
    std::string name;
    double v = 0.0;
    l >> name >> v;
    ref[name] = v;
  }
  return ref;
}

class LoglikModel : public LoglikTest {
 protected:
  // The reference tables (tests/gen/legacy_loglik_ref.R): responses 2 and
  // the missing 999 count as incorrect.
  void four_items(const std::string& kind) {
    dichotomous(4);
    grid(7, 3.0);
    for (int32_t j = 1; j <= 4; ++j) {
      put(j, 3, kB[j - 1]);
      // A code of -K reads FXCE(K - 1): the -3 here takes the slope 1.3 from FXCE[1], and the -2
      // given to item 1's asymptote below takes 0.2 from FXCE[0].
      if (kind == "fixed" && j == 2) {
        fix(j, 5, -3);
        PARVAL.FXCE[1] = 1.3;
      } else {
        put(j, 5, kA[j - 1]);
      }
      if (kind == "3pl") put(j, 1, kCg[j - 1]);
    }
    if (kind == "fixed") {
      fix(1, 1, -2);
      PARVAL.FXCE[0] = 0.2;
    }
    // The last number of a row is the frequency of the pattern, so these six patterns stand for 3
    // + 5 + 2 + 4 + 1 + 2 = 17 cases.
    rows = {{1, 1, 0, 1, 3}, {0, 0, 0, 0, 5}, {1, 2, 1, 999, 2},
            {0, 1, 1, 1, 4}, {1, 1, 1, 1, 1}, {0, 999, 0, 1, 2}};
    write_patterns();
  }
};

TEST_F(LoglikModel, LikelihoodMatchesIndependentComputation) {
  const auto ref = reference();
  ASSERT_EQ(ref.size(), 3u);
  for (const std::string kind : {"2pl", "3pl", "fixed"}) {
    // Each kind needs fresh tables, so the fixture is rebuilt inside the loop. The test framework
    // also calls SetUp before the body and TearDown after it, so both must bear being called twice
    // in a row.
    SetUp();
    four_items(kind);
    double F = 0.0;
    LOGLIK(PARVAL.NFRCE, X, F);
    EXPECT_NEAR(F, ref.at(kind), 1e-12 * std::fabs(ref.at(kind))) << kind;
    TearDown();
  }
}

// With only 0/1 responses and no probability near the floor, the likelihood
// of the L-BFGS-B path at the intercepts B = -a b is the same function.
TEST_F(LoglikModel, AgreesWithTheMainLikelihoodInInterceptForm) {
  four_items("2pl");
  // Only the patterns are replaced; the item tables and X set by four_items stay as they are.
  rows = {{1, 1, 0, 1, 3}, {0, 0, 0, 0, 5}, {1, 0, 1, 0, 2}, {0, 1, 1, 1, 4}, {1, 1, 1, 1, 1}};
  write_patterns();
  double F = 0.0, Fmain = 0.0;
  LOGLIK(PARVAL.NFRCE, X, F);
  std::vector<double> Xi = X;
  for (int32_t j = 1; j <= 4; ++j) {
    const int32_t kb = PATTERN_MATRIX.at(j, 3), ka = PATTERN_MATRIX.at(j, 5);
    Xi[std::size_t(kb - 1)] = X[std::size_t(ka - 1)] * X[std::size_t(kb - 1)];
  }
  GIRTFCN1(PARVAL.NFRCE, Xi, Fmain, IY);
  EXPECT_NEAR(F, Fmain, 1e-11 * F);
}

struct GradCase {
  const char* name;
  int32_t JNPARA;
};

TEST_F(LoglikTest, GradientMatchesCentralDifferences) {
  const GradCase cases[] = {{"1PL", 1}, {"2PL", 2}, {"3PL", 3}, {"3PL c fixed 0.2", 3},
                            {"2PL shared location", 2}};
  for (const GradCase& gc : cases) {
    SetUp();
    const std::string name = gc.name;
    RUNOPT.JNPARA = gc.JNPARA;
    dichotomous(5);
    grid(9, 4.0);
    int32_t slope = 0, location = 0;
    for (int32_t j = 1; j <= 5; ++j) {
      // Item 3 reuses the code that put returned for item 2, so one gradient entry has to collect
      // the location terms of both items.
      if (name == "2PL shared location" && j == 3)
        fix(j, 3, location);
      else
        location = put(j, 3, -1.0 + 0.45 * j);
      // Only item 1 creates a slope, 0.7 + 0.15 = 0.85. The other four items point at its code, so
      // the common entry is compared with a difference that moves all five slopes at once.
      if (name == "1PL" && j > 1)
        fix(j, 5, slope);
      else
        slope = put(j, 5, 0.7 + 0.15 * j);
      if (name == "3PL") put(j, 1, 0.1 + 0.03 * j);
      if (name == "3PL c fixed 0.2") fix(j, 1, -2);
    }
    // Set in every case, but read only where a code of -2 was placed, which is the case with the
    // fixed asymptote.
    PARVAL.FXCE[0] = 0.2;
    rows = {{1, 1, 0, 1, 0, 3}, {0, 0, 0, 0, 1, 5}, {1, 2, 1, 999, 1, 2},
            {0, 1, 1, 1, 1, 4}, {1, 1, 1, 1, 1, 1}, {0, 999, 0, 1, 0, 2}};
    write_patterns();
    std::vector<double> G(X.size());
    LGRADN(PARVAL.NFRCE, X, G);
    // Takes no argument and reads the fixture's X at each call, so a finite difference has to move
    // the entry of X itself and put it back.
    const auto f = [&] {
      double F = 0.0;
      LOGLIK(PARVAL.NFRCE, X, F);
      return F;
    };
    for (std::size_t i = 0; i < X.size(); ++i)
      EXPECT_TRUE(close_rel(G[i], difference(f, i))) << name << " entry " << i + 1 << ": " << G[i]
                                                     << " vs " << difference(f, i);
    TearDown();
  }
}

TEST_F(LoglikModel, DebugLinesFollowThePrintLevel) {
  four_items("3pl");
  double F = 0.0;
  std::vector<double> G(X.size());
  // Level 3 lies above every print threshold of both routines, so all their debug lines are
  // written.
  CTLCOM.print_level = 3;
  LOGLIK(PARVAL.NFRCE, X, F);
  LGRADN(PARVAL.NFRCE, X, G);
  const std::string out = listing();
  EXPECT_NE(out.find(" IS 3PL MODEL -  T\n"), std::string::npos) << out;
  EXPECT_EQ(count(out, " DATA in LOGLIK "), 6);
  EXPECT_NE(out.find(rt::format("(/' LOGLIK log likelihood=',F15.5)", {F})), std::string::npos);
  EXPECT_NE(out.find(" GRADIENT ROUTINE LGRADN\n NNN=     6 IVB=   4\n K QUADRATURES=   7\n"),
            std::string::npos);
  // the first ten and the last eleven patterns, only those that exist
  EXPECT_EQ(count(out, "\n 1 1 0 1 3\n"), 2);
  EXPECT_NE(out.find("LGRADN VECTORIZED GRADIENTS"), std::string::npos);

  // Reopening the unit drops the lines written so far; the empty listing checked below then shows
  // that level 0 prints nothing.
  rt::open_memory(UNIT_LISTING);
  CTLCOM.print_level = 0;
  LOGLIK(PARVAL.NFRCE, X, F);
  LGRADN(PARVAL.NFRCE, X, G);
  EXPECT_EQ(listing(), "");
}

TEST_F(LoglikModel, HeldPatternsReadNoFile) {
  four_items("2pl");
  double F = 0.0, Fheld = 0.0;
  LOGLIK(PARVAL.NFRCE, X, F);
  hold_legacy_patterns();
  // With the file closed the second value can come only from the held copy, and it must equal the
  // first exactly, not within a tolerance.
  rt::close(UNIT_PATTERN, false);
  LOGLIK(PARVAL.NFRCE, X, Fheld);
  EXPECT_EQ(F, Fheld);
}

TEST_F(LoglikModel, MissingOrShortPatternFileEndsTheRun) {
  four_items("2pl");
  double F = 0.0;
  DATDES.NNN = 7;  // one record more than the file holds
  // The exception is caught by hand because its status is checked too. FAIL leaves the test at
  // once, so the listing is examined only after a stop.
  try {
    LOGLIK(PARVAL.NFRCE, X, F);
    FAIL() << "no stop";
  } catch (const rt::Stop& s) {
    EXPECT_EQ(s.status, 1);
  }
  EXPECT_NE(listing().find("PATTERN FILE READ ERROR, RECORD       8"), std::string::npos);
  rt::close(UNIT_PATTERN, false);
  std::vector<double> G(X.size());
  EXPECT_THROW(LGRADN(PARVAL.NFRCE, X, G), rt::Stop);
}

TEST_F(LoglikTest, UnderflowGivesNonFiniteValueWithoutCrash) {
  dichotomous(60);
  grid(5, 2.0);
  for (int32_t j = 1; j <= 60; ++j) {
    // The highest node is 2, so the largest exponent is 40 * (2 - 30) = -1120, whose exponential
    // is 0 in double precision. Every P is then 0, the all-correct pattern has L = 0, and its
    // logarithm makes F infinite.
    put(j, 3, 30.0);
    put(j, 5, 40.0);
  }
  rows = {std::vector<int32_t>(61, 1)};
  write_patterns();
  double F = 0.0;
  std::vector<double> G(X.size());
  LOGLIK(PARVAL.NFRCE, X, F);
  LGRADN(PARVAL.NFRCE, X, G);
  EXPECT_FALSE(std::isfinite(F));
}

TEST_F(LoglikModel, SteppingCallReportsTheStepAndTheLikelihood) {
  dichotomous(1);
  grid(7, 3.0);
  put(1, 3, 0.3);
  put(1, 5, 1.1);
  rows = {{1, 3}, {0, 2}};
  write_patterns();
  const int32_t NP = 2, NG = 3;
  // The first three entries are the packed matrix with diagonal 2, 1 and off-diagonal 0.5. Its
  // determinant is 1.75, which gives the steps 0.75/1.75 = 0.4286 and 0.5/1.75 = 0.2857.
  std::vector<double> A = {2.0, 0.5, 1.0, 0.0, 0.0, 0.0}, G = {1.0, 0.5};
  std::vector<float> BL(3), BU(3);
  std::vector<int32_t> INN(3), IOFF(3);
  std::vector<double> DX(3), D(3), E(3), W(3 * 8);
  double F0 = 0.0;
  int32_t ICONS = 0, PROC = 0;
  // Starts as true so that the check after the call can show that STEPP clears it.
  bool MASKON = true;
  STEPP(A, {}, {}, X, G, BL, BU, INN, DX, D, E, W, IOFF, NP, 0, NP, NG, 6, F0, 1.0e-6f, ICONS, 0,
        NP, {}, PROC, 0.05f, 5.0f, 0, {}, MASKON, {}, 0, 0, 7);
  EXPECT_FALSE(MASKON);
  EXPECT_EQ(IOFF, (std::vector<int32_t>{0, 1, 3}));
  EXPECT_EQ(BL[0], -1.0e30f);
  EXPECT_EQ(BU[1], 1.0e30f);
  // the Newton step M^-1 g
  EXPECT_NEAR(DX[0], (1.0 * 1.0 - 0.5 * 0.5) / (2.0 - 0.25), 1e-12);
  EXPECT_NEAR(DX[1], (2.0 * 0.5 - 0.5 * 1.0) / (2.0 - 0.25), 1e-12);
  double F = 0.0;
  // X still holds the estimates from before the step: STEPP reports DX but does not add it.
  LOGLIK(NP, X, F);
  const std::string want =
      "\n parameter estimates\n" + rt::format("(10E12.4)", {X[0], X[1]}) + "\n\n delta P\n" +
      rt::format("(10E12.4)", {DX[0], DX[1]}) + "\n\n diag H\n" +
      rt::format("(10E12.4)", {A[0], A[2]}) + "\n\n inn\n" +
      rt::format("(10I4)", {INN[0], INN[1]}) + "\n" +
      rt::format("(' ITERATION ',I4,' LOG LIKELIHOOD = ',F15.4)", {7, F}) + "\n";
  EXPECT_EQ(listing(), want);
}

}  // namespace
}  // namespace pellam::test
