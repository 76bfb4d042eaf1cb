// Tests of the solver's entry, its standard initialisation and the SQP
// iteration on problems of the Hock-Schittkowski collection.
#include "DONLP2/donlp2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "DONLP2/o8_test_support.h"
#include "DONLP2/problem.h"

namespace pellam {
namespace {

using Fn = std::function<double(Vec1)>;
using Grad = std::function<void(Vec1, Vec1)>;

// A problem from formulas; bounds are unit-gradient inequalities
// (variable, factor +1 lower / -1 upper, bound value).
struct Bound {
  int32_t k;
  int32_t factor;
  double value;
};
struct Formulas {
  std::string name;
  std::vector<double> x0;
  Fn f;
  Grad gf;
  std::vector<Fn> h, g;
  std::vector<Grad> gh, gg;
  std::vector<Bound> bounds;
  double fstar = 0.0;
  std::vector<double> xstar;
};

struct FormulaProblem : O8Problem {
  const Formulas& p;
  bool anal = true;
  int32_t difftype = 3;
  bool silent = false;
  int32_t iterma = 0;
  std::function<void()> setup_hook;
  explicit FormulaProblem(const Formulas& q) : p(q) {}

  int32_t ng() const { return static_cast<int32_t>(p.g.size() + p.bounds.size()); }
  void SETUP0() override {
    O8.N = static_cast<int32_t>(p.x0.size());
    O8.NH = static_cast<int32_t>(p.h.size());
    O8.NG = ng();
    for (int32_t i = 1; i <= O8.N; ++i) O8.X[i] = p.x0[i - 1];
    for (std::size_t b = 0; b < p.bounds.size(); ++b) {
      const int32_t k = O8.NH + static_cast<int32_t>(p.g.size() + b) + 1;
      O8.UNITGRAD(1, k) = 1;
      O8.UNITGRAD(2, k) = p.bounds[b].k;
      O8.UNITGRAD(3, k) = p.bounds[b].factor;
    }
    O8.ANAL = anal;
    O8.DIFFTYPE = difftype;
    O8.SILENT = silent;
    O8.job_name = std::string_view(p.name);
  }
  void SETUP() override {
    if (iterma > 0) O8.ITERMA = iterma;
    if (setup_hook) setup_hook();
  }
  void EF(Vec1 X, double& FX) override {
    O8.NFEVAL += 1;
    FX = p.f(X);
  }
  void EGRADF(Vec1 X, Vec1 G) override {
    O8.NGFEVAL += 1;
    p.gf(X, G);
  }
  void EH(int32_t I, Vec1 X, double& H) override {
    O8.NCEVAL[I] += 1;
    H = p.h[I - 1](X);
  }
  void EGRADH(int32_t I, Vec1 X, Vec1 G) override {
    O8.NCGEVAL[I] += 1;
    p.gh[I - 1](X, G);
  }
  void EG(int32_t I, Vec1 X, double& G) override {
    O8.NCEVAL[O8.NH + I] += 1;
    const auto ngen = static_cast<int32_t>(p.g.size());
    if (I <= ngen) {
      G = p.g[I - 1](X);
    } else {
      const Bound& b = p.bounds[I - ngen - 1];
      G = b.factor * (X(b.k) - b.value);
    }
  }
  void EGRADG(int32_t I, Vec1 X, Vec1 G) override {
    O8.NCGEVAL[O8.NH + I] += 1;
    const auto ngen = static_cast<int32_t>(p.g.size());
    if (I <= ngen) {
      p.gg[I - 1](X, G);
    } else {
      for (int32_t l = 1; l <= O8.N; ++l) G(l) = 0.0;
      G(p.bounds[I - ngen - 1].k) = p.bounds[I - ngen - 1].factor;
    }
  }
};

std::vector<Formulas> hock_schittkowski() {
  std::vector<Formulas> v;
  {
    Formulas p;
    p.name = "HS6";
    p.x0 = {-1.2, 1.0};
    p.f = [](Vec1 x) { return (1 - x(1)) * (1 - x(1)); };
    p.gf = [](Vec1 x, Vec1 g) { g(1) = -2 * (1 - x(1)), g(2) = 0; };
    p.h = {[](Vec1 x) { return 10 * (x(2) - x(1) * x(1)); }};
    p.gh = {[](Vec1 x, Vec1 g) { g(1) = -20 * x(1), g(2) = 10; }};
    p.fstar = 0.0;
    p.xstar = {1.0, 1.0};
    v.push_back(p);
  }
  {
    Formulas p;
    p.name = "HS28";
    p.x0 = {-4.0, 1.0, 1.0};
    p.f = [](Vec1 x) { return (x(1) + x(2)) * (x(1) + x(2)) + (x(2) + x(3)) * (x(2) + x(3)); };
    p.gf = [](Vec1 x, Vec1 g) {
      g(1) = 2 * (x(1) + x(2)), g(2) = 2 * (x(1) + x(2)) + 2 * (x(2) + x(3)), g(3) = 2 * (x(2) + x(3));
    };
    p.h = {[](Vec1 x) { return x(1) + 2 * x(2) + 3 * x(3) - 1; }};
    p.gh = {[](Vec1, Vec1 g) { g(1) = 1, g(2) = 2, g(3) = 3; }};
    p.fstar = 0.0;
    p.xstar = {0.5, -0.5, 0.5};
    v.push_back(p);
  }
  {
    Formulas p;
    p.name = "HS21";
    p.x0 = {-1.0, -1.0};
    p.f = [](Vec1 x) { return 0.01 * x(1) * x(1) + x(2) * x(2) - 100; };
    p.gf = [](Vec1 x, Vec1 g) { g(1) = 0.02 * x(1), g(2) = 2 * x(2); };
    p.g = {[](Vec1 x) { return 10 * x(1) - x(2) - 10; }};
    p.gg = {[](Vec1, Vec1 g) { g(1) = 10, g(2) = -1; }};
    p.bounds = {{1, 1, 2.0}, {1, -1, 50.0}, {2, 1, -50.0}, {2, -1, 50.0}};
    p.fstar = -99.96;
    p.xstar = {2.0, 0.0};
    v.push_back(p);
  }
  {
    Formulas p;
    p.name = "HS35";
    p.x0 = {0.5, 0.5, 0.5};
    p.f = [](Vec1 x) {
      return 9 - 8 * x(1) - 6 * x(2) - 4 * x(3) + 2 * x(1) * x(1) + 2 * x(2) * x(2) + x(3) * x(3) +
             2 * x(1) * x(2) + 2 * x(1) * x(3);
    };
    p.gf = [](Vec1 x, Vec1 g) {
      g(1) = -8 + 4 * x(1) + 2 * x(2) + 2 * x(3);
      g(2) = -6 + 4 * x(2) + 2 * x(1);
      g(3) = -4 + 2 * x(3) + 2 * x(1);
    };
    p.g = {[](Vec1 x) { return 3 - x(1) - x(2) - 2 * x(3); }};
    p.gg = {[](Vec1, Vec1 g) { g(1) = -1, g(2) = -1, g(3) = -2; }};
    p.bounds = {{1, 1, 0.0}, {2, 1, 0.0}, {3, 1, 0.0}};
    p.fstar = 1.0 / 9.0;
    p.xstar = {4.0 / 3.0, 7.0 / 9.0, 4.0 / 9.0};
    v.push_back(p);
  }
  {
    Formulas p;
    p.name = "HS71";
    p.x0 = {1.0, 5.0, 5.0, 1.0};
    p.f = [](Vec1 x) { return x(1) * x(4) * (x(1) + x(2) + x(3)) + x(3); };
    p.gf = [](Vec1 x, Vec1 g) {
      g(1) = x(4) * (2 * x(1) + x(2) + x(3));
      g(2) = x(1) * x(4);
      g(3) = x(1) * x(4) + 1;
      g(4) = x(1) * (x(1) + x(2) + x(3));
    };
    p.h = {[](Vec1 x) { return x(1) * x(1) + x(2) * x(2) + x(3) * x(3) + x(4) * x(4) - 40; }};
    p.gh = {[](Vec1 x, Vec1 g) { g(1) = 2 * x(1), g(2) = 2 * x(2), g(3) = 2 * x(3), g(4) = 2 * x(4); }};
    p.g = {[](Vec1 x) { return x(1) * x(2) * x(3) * x(4) - 25; }};
    p.gg = {[](Vec1 x, Vec1 g) {
      g(1) = x(2) * x(3) * x(4), g(2) = x(1) * x(3) * x(4), g(3) = x(1) * x(2) * x(4), g(4) = x(1) * x(2) * x(3);
    }};
    for (int32_t k = 1; k <= 4; ++k) {
      p.bounds.push_back({k, 1, 1.0});
      p.bounds.push_back({k, -1, 5.0});
    }
    p.fstar = 17.0140173;
    p.xstar = {1.0, 4.7429994, 3.8211503, 1.3794082};
    v.push_back(p);
  }
  {
    Formulas p;
    p.name = "HS76";
    p.x0 = {0.5, 0.5, 0.5, 0.5};
    p.f = [](Vec1 x) {
      return x(1) * x(1) + 0.5 * x(2) * x(2) + x(3) * x(3) + 0.5 * x(4) * x(4) - x(1) * x(3) + x(3) * x(4) - x(1) -
             3 * x(2) + x(3) - x(4);
    };
    p.gf = [](Vec1 x, Vec1 g) {
      g(1) = 2 * x(1) - x(3) - 1;
      g(2) = x(2) - 3;
      g(3) = 2 * x(3) - x(1) + x(4) + 1;
      g(4) = x(4) + x(3) - 1;
    };
    p.g = {[](Vec1 x) { return 5 - x(1) - 2 * x(2) - x(3) - x(4); },
           [](Vec1 x) { return 4 - 3 * x(1) - x(2) - 2 * x(3) + x(4); },
           [](Vec1 x) { return x(2) + 4 * x(3) - 1.5; }};
    p.gg = {[](Vec1, Vec1 g) { g(1) = -1, g(2) = -2, g(3) = -1, g(4) = -1; },
            [](Vec1, Vec1 g) { g(1) = -3, g(2) = -1, g(3) = -2, g(4) = 1; },
            [](Vec1, Vec1 g) { g(1) = 0, g(2) = 1, g(3) = 4, g(4) = 0; }};
    p.bounds = {{1, 1, 0.0}, {2, 1, 0.0}, {3, 1, 0.0}, {4, 1, 0.0}};
    p.fstar = -4.6818182;
    p.xstar = {0.2727273, 2.0909091, 0.0, 0.5454545};
    v.push_back(p);
  }
  {
    Formulas p;
    p.name = "ROSENBROCK";
    p.x0 = {-1.2, 1.0};
    p.f = [](Vec1 x) { return 100 * std::pow(x(2) - x(1) * x(1), 2) + (1 - x(1)) * (1 - x(1)); };
    p.gf = [](Vec1 x, Vec1 g) {
      g(1) = -400 * x(1) * (x(2) - x(1) * x(1)) - 2 * (1 - x(1));
      g(2) = 200 * (x(2) - x(1) * x(1));
    };
    p.fstar = 0.0;
    p.xstar = {1.0, 1.0};
    v.push_back(p);
  }
  return v;
}

class DONLP2Test : public O8Test {
 protected:
  void TearDown() override {
    O8.problem = nullptr;
    O8Test::TearDown();
  }
  // Runs the solver on P; returns XOUT.
  static std::vector<double> solve(FormulaProblem& P, double& fout) {
    O8.problem = &P;
    std::vector<double> xout(P.p.x0.size() + 1, 0.0);
    DONLP2(Vec1(xout.data() + 1, P.p.x0.size()), fout);
    O8.problem = nullptr;
    return xout;
  }
  static double violation() {
    double v = 0.0;
    for (int32_t i = 1; i <= O8.NRESTR; ++i)
      v += i <= O8.NH ? std::fabs(O8.RESVAL[i]) : std::max(0.0, -O8.RESVAL[i]);
    return v;
  }
  static void check(const Formulas& p, const std::vector<double>& x, double fout, double xtol,
                    const std::string& what) {
    EXPECT_GE(O8.OPTITE, 0.0f) << what;
    EXPECT_LE(std::fabs(fout - p.fstar), 1e-6 * std::max(1.0, std::fabs(p.fstar))) << what;
    EXPECT_LE(violation(), 1e-6) << what;
    for (std::size_t i = 0; i < p.xstar.size(); ++i) EXPECT_NEAR(x[i + 1], p.xstar[i], xtol) << what << i;
  }
};

TEST_F(DONLP2Test, HockSchittkowskiAnalytic) {
  for (const Formulas& p : hock_schittkowski()) {
    reset_donlp2_records();
    FormulaProblem P(p);
    double f = 0.0;
    const auto x = solve(P, f);
    check(p, x, f, 1e-4, p.name);
    EXPECT_EQ(f, O8.FX);
  }
}

}  // namespace
}  // namespace pellam
