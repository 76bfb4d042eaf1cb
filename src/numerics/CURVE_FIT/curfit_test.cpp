/*
 * Checks CURFIT against stored reference fits, against data with a known answer, and against
 * arguments it has to refuse. read_reference turns a keyed text file into RefCase records, and a
 * Fit owns the arrays that one problem needs. Fit::run hands those arrays to CURFIT, then
 * Fit::eval gives the resulting knots and coefficients to SPLEV, so the curve is judged as well as
 * its numbers. Knots, knot count and work space stay in the Fit between runs, and the continuation
 * and fixed-knot checks depend on that.
 */
#include "numerics/CURVE_FIT/curfit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "numerics/CURVE_FIT/splev.h"

namespace pellam {
namespace {

// The routines work in single precision; the reference ran in double.
constexpr float kKnotTol = 1e-5f;
constexpr float kCoefTol = 2e-4f;  // relative to the largest coefficient
constexpr float kFpRel = 1e-3f;    // the fit's own acceptance band

// Inputs and expected results of one fit. tin holds interior knots only and is used when iopt is
// -1, while t is the full expected knot vector.
struct RefCase {
  std::string name;
  int iopt = 0, k = 0, m = 0, n = 0, ier = 0;
  float s = 0, fp = 0;
  std::vector<float> y, tin, t, c;
};

// A "case" line opens a record and the keyed lines after it fill the latest one. A file that
// cannot be opened yields an empty vector, so callers must assert on the size before using it.
std::vector<RefCase> read_reference() {
  std::ifstream in(std::string(PELLAM_SOURCE_DIR) + "/tests/data/numerics/curfit_ref.txt");
  std::vector<RefCase> cases;
  std::string line;
  auto floats = [](std::istringstream& ls) {
    std::vector<float> v;
    double d;
    while (ls >> d) v.push_back(static_cast<float>(d));
    return v;
  };
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    if (key == "case") {
      cases.emplace_back();
      ls >> cases.back().name >> cases.back().iopt >> cases.back().k >> cases.back().s >>
          cases.back().m;
    } else if (cases.empty()) {
      // Data before the first "case" has no record to go to, and back() on an empty vector is
      // undefined.
      continue;
    } else if (key == "y") {
      cases.back().y = floats(ls);
    } else if (key == "tin") {
      cases.back().tin = floats(ls);
    } else if (key == "n") {
      ls >> cases.back().n;
    } else if (key == "t") {
      cases.back().t = floats(ls);
    } else if (key == "c") {
      cases.back().c = floats(ls);
    } else if (key == "fp") {
      ls >> cases.back().fp;
    } else if (key == "ier") {
      ls >> cases.back().ier;
    }
  }
  return cases;
}

// Work space for CURFIT with knot capacity nest.
struct Fit {
  // The start values of ier and fp match none of the literal results expected below, so a call
  // that fails to set them shows up.
  int32_t m, k, nest, n = 0, ier = -99;
  std::vector<float> x, w, t, c, wrk;
  std::vector<int32_t> iwrk;
  float fp = -1;
  // x and w start with junk on purpose, because CURFIT must replace them with the index and unit
  // weights. wrk gets exactly the minimum length: m = 12, k = 3, nest = 16 gives 48 + 256 = 304.
  Fit(int32_t m_, int32_t k_, int32_t nest_)
      : m(m_),
        k(k_),
        nest(nest_),
        x(m_, -5.0f),
        w(m_, 7.0f),
        t(nest_, 0.0f),
        c(nest_, 0.0f),
        wrk(m_ * (k_ + 1) + nest_ * (7 + 3 * k_)),
        iwrk(nest_) {}
  // n, t, fp, wrk and iwrk go in as the last run left them. iopt 1 resumes from that state, and
  // iopt -1 needs n and the interior knots set beforehand.
  void run(int32_t iopt, const std::vector<float>& y, float s, float xb, float xe) {
    CURFIT(iopt, m, x, y, w, xb, xe, k, s, nest, n, t, c, fp, wrk, static_cast<int32_t>(wrk.size()),
           iwrk, ier);
  }
  // The points must not decrease, otherwise SPLEV returns 10 and the expectation here fails.
  std::vector<float> eval(const std::vector<float>& at) const {
    std::vector<float> out(at.size());
    int32_t e = -1;
    SPLEV(t, n, c, k, at, out, static_cast<int32_t>(at.size()), e);
    EXPECT_EQ(e, 0);
    return out;
  }
};

TEST(Curfit, ReproducesIndependentFitpack) {
  const auto cases = read_reference();
  // Without this count a missing or shortened file would let the loop pass with little or nothing
  // checked.
  ASSERT_EQ(cases.size(), 8u);
  for (const auto& rc : cases) {
    SCOPED_TRACE(rc.name);
    // m + k + 1 is the knot count of an interpolating spline, so capacity cannot limit any case.
    Fit f(rc.m, rc.k, rc.m + rc.k + 1);
    if (rc.iopt == -1) {
      // Each end takes k + 1 boundary knots. With k = 3 and two interior knots, n is 10 and the
      // interior ones go to t[4] and t[5].
      f.n = static_cast<int32_t>(rc.tin.size()) + 2 * (rc.k + 1);
      for (size_t i = 0; i < rc.tin.size(); ++i) f.t[rc.k + 1 + i] = rc.tin[i];
    }
    f.run(rc.iopt, rc.y, rc.s, 1.0f, static_cast<float>(rc.m));
    EXPECT_EQ(f.ier, rc.ier);
    // This one is fatal because the loops below index both sides up to rc.n.
    ASSERT_EQ(f.n, rc.n);
    float cmax = 0;
    for (float v : rc.c) cmax = std::max(cmax, std::fabs(v));
    // Knots lie between 1 and m, so the tolerance grows with m: 2.5e-4 for m = 25.
    for (int i = 0; i < rc.n; ++i) EXPECT_NEAR(f.t[i], rc.t[i], kKnotTol * rc.m) << i;
    for (int i = 0; i < rc.n - rc.k - 1; ++i) EXPECT_NEAR(f.c[i], rc.c[i], kCoefTol * cmax) << i;
    // The floor keeps an absolute tolerance of 1e-6 when the expected fp is close to zero.
    EXPECT_NEAR(f.fp, rc.fp, kFpRel * std::max(rc.fp, 1e-3f));
    // CURFIT fits against the index with unit weights.
    for (int i = 0; i < rc.m; ++i) {
      EXPECT_EQ(f.x[i], i + 1.0f);
      EXPECT_EQ(f.w[i], 1.0f);
    }
    // fp is the residual sum of the returned spline.
    const auto sv = f.eval(f.x);
    double rss = 0;
    for (int i = 0; i < rc.m; ++i) rss += (sv[i] - rc.y[i]) * (sv[i] - rc.y[i]);
    EXPECT_NEAR(rss, f.fp, 1e-4 * std::max(1.0, rss));
    // Only a smoothing fit that ends with code 0 drives fp towards s. Fixed knots and the negative
    // codes leave fp unrelated to it.
    if (rc.ier == 0 && rc.iopt >= 0) {
      EXPECT_LT(std::fabs(f.fp - rc.s), 0.001f * rc.s);
    }
  }
}

TEST(Curfit, CubicPolynomialAndInterpolation) {
  // A cubic in the index is reproduced whatever s; s = 0 interpolates.
  constexpr int m = 12;
  std::vector<float> y(m);
  auto cubic = [](float x) { return 0.01f * x * x * x - 0.2f * x * x + x - 3.0f; };
  for (int i = 0; i < m; ++i) y[i] = cubic(i + 1.0f);
  for (float s : {0.0f, 0.5f}) {
    Fit f(m, 3, m + 4);
    f.run(0, y, s, 1.0f, m);
    EXPECT_EQ(f.ier, s == 0 ? -1 : -2) << s;
    std::vector<float> at;
    // Steps of 0.25 are exact in binary, so the last of the 45 points is exactly 12.
    for (float x = 1.0f; x <= m; x += 0.25f) at.push_back(x);
    const auto v = f.eval(at);
    for (size_t i = 0; i < at.size(); ++i) EXPECT_NEAR(v[i], cubic(at[i]), 2e-5f) << at[i];
  }
  // Interpolating rough data: the spline passes through every point.
  const std::vector<float> rough = {3, -1, 4, 1, -5, 9, 2, -6, 5, 3, -5, 8};
  Fit f(m, 3, m + 4);
  f.run(0, rough, 0.0f, 1.0f, m);
  EXPECT_EQ(f.ier, -1);
  EXPECT_EQ(f.n, m + 4);
  EXPECT_LT(f.fp, 1e-6f);
  const auto v = f.eval(f.x);
  for (int i = 0; i < m; ++i) EXPECT_NEAR(v[i], rough[i], 1e-4f) << i;
}

TEST(Curfit, ContinuationAndInputErrors) {
  const auto cases = read_reference();
  ASSERT_FALSE(cases.empty());
  const auto& y = cases[0].y;
  // The table below relies on this being 25: only then is xe = 24 below m, and nest = 28 one short
  // of m + k + 1 = 29.
  const int m = static_cast<int>(y.size());
  // IOPT 1 continues from the previous knots and reaches the same smaller-s
  // fit as a fresh start.
  Fit a(m, 3, m + 4), b(m, 3, m + 4);
  a.run(0, y, 2.0f, 1.0f, m);
  // This must run on the same Fit as the s = 2 call, since it starts from the knots and work space
  // left there.
  a.run(1, y, 0.5f, 1.0f, m);
  b.run(0, y, 0.5f, 1.0f, m);
  EXPECT_EQ(a.ier, 0);
  EXPECT_LT(std::fabs(a.fp - 0.5f), 0.0005f);
  EXPECT_EQ(b.ier, 0);

  struct Case {
    const char* what;
    int32_t iopt, k, nest, lwrk_less;
    float s, xb, xe;
  };
  const Case bad[] = {
      {"k = 6", 0, 6, 40, 0, 1.0f, 1.0f, 25.0f},
      {"k = 0", 0, 0, 40, 0, 1.0f, 1.0f, 25.0f},
      {"iopt 2", 2, 3, 40, 0, 1.0f, 1.0f, 25.0f},
      {"nest < 2k+2", 0, 3, 7, 0, 1.0f, 1.0f, 25.0f},
      {"short work", 0, 3, 40, 1, 1.0f, 1.0f, 25.0f},
      {"xb above 1", 0, 3, 40, 0, 1.0f, 1.5f, 25.0f},
      {"xe below m", 0, 3, 40, 0, 1.0f, 1.0f, 24.0f},
      {"s < 0", 0, 3, 40, 0, -1.0f, 1.0f, 25.0f},
      {"s = 0, nest < m+k+1", 0, 3, 28, 0, 0.0f, 1.0f, 25.0f},
  };
  for (const auto& c : bad) {
    const int32_t kk = std::max(c.k, 1);
    Fit f(m, kk, c.nest);
    f.k = c.k;
    // lwrk_less is taken off the minimum length, so 1 makes the work space just too short.
    f.wrk.resize(m * (c.k + 1) + c.nest * (7 + 3 * c.k) - c.lwrk_less);
    // Marker values in n, t, c and fp show that a refused call leaves them as they were.
    f.n = 3;
    std::fill(f.t.begin(), f.t.end(), 42.0f);
    std::fill(f.c.begin(), f.c.end(), 43.0f);
    f.fp = 44.0f;
    CURFIT(c.iopt, m, f.x, y, f.w, c.xb, c.xe, c.k, c.s, c.nest, f.n, f.t, f.c, f.fp, f.wrk,
           static_cast<int32_t>(f.wrk.size()), f.iwrk, f.ier);
    EXPECT_EQ(f.ier, 10) << c.what;
    EXPECT_EQ(f.n, 3) << c.what;
    EXPECT_EQ(f.fp, 44.0f) << c.what;
    EXPECT_EQ(f.t[0], 42.0f) << c.what;
    EXPECT_EQ(f.c[0], 43.0f) << c.what;
    EXPECT_EQ(f.x[m - 1], static_cast<float>(m)) << c.what;  // overwritten all the same
    EXPECT_EQ(f.w[0], 1.0f) << c.what;
  }
  // IOPT -1: a knot count out of range, and knots that break the
  // Schoenberg-Whitney conditions (a B-spline whose support (5.1, 5.5)
  // holds no data point), while the same count with spread knots is fine.
  Fit g(m, 3, 20);
  // One below the minimum of 2k + 2 = 8 for a cubic.
  g.n = 7;
  g.run(-1, y, 0.0f, 1.0f, m);
  EXPECT_EQ(g.ier, 10);
  // Eight boundary knots plus the five interior ones set next, which start at t[4]. The refused
  // call keeps n, so the third run reuses this count.
  g.n = 13;
  for (int i = 0; i < 5; ++i) g.t[4 + i] = 5.1f + 0.1f * i;
  g.run(-1, y, 0.0f, 1.0f, m);
  EXPECT_EQ(g.ier, 10);
  for (int i = 0; i < 5; ++i) g.t[4 + i] = 4.5f + 4.0f * i;
  g.run(-1, y, 0.0f, 1.0f, m);
  EXPECT_EQ(g.ier, 0);
  // Too few knots allowed for the s asked for.
  Fit h(m, 3, 9);
  h.run(0, y, 0.01f, 1.0f, m);
  EXPECT_EQ(h.ier, 1);
}

}  // namespace
}  // namespace pellam
