// Tests of the solver's entry, its standard initialisation and the SQP
// iteration on problems of the Hock-Schittkowski collection.
#include "DONLP2/donlp2.h"

#include <gtest/gtest.h>

#include <algorithm>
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
  // One-based index of the bounded variable, as UNITGRAD(2, k) and X(k) expect it.
  int32_t k;
  // The factor is also the gradient entry. {1, -1, 50.0} yields -1 * (x1 - 50), which is
  // non-negative exactly when x1 <= 50.
  int32_t factor;
  double value;
};
// The lists are paired by position: gh[i] must be the gradient of h[i], and gg[i] that of g[i].
// The vectors count from zero, while the callbacks read their Vec1 arguments from one. Bounds need
// no callbacks, since FormulaProblem derives value and gradient from the triple.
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

// Adapts a Formulas record to the solver's hooks. It holds its own copy, so a test may build it
// from a temporary. The members below are set by a test before the solve and are copied into O8 by
// SETUP0 and SETUP.
struct FormulaProblem : O8Problem {
  Formulas p;
  bool anal = true;
  int32_t difftype = 3;
  bool silent = false;
  bool bloc = false;
  // Zero leaves the solver's own iteration limit in force.
  int32_t iterma = 0;
  // Runs at the end of SETUP, which lets a test inspect or alter O8 at that moment; an empty
  // function is skipped.
  std::function<void()> setup_hook;
  explicit FormulaProblem(const Formulas& q) : p(q) {}

  // Bounds count as inequalities, so HS71 with one general inequality and eight bounds has NG = 9.
  int32_t ng() const { return static_cast<int32_t>(p.g.size() + p.bounds.size()); }
  void SETUP0() override {
    O8.N = static_cast<int32_t>(p.x0.size());
    O8.NH = static_cast<int32_t>(p.h.size());
    O8.NG = ng();
    // x0 counts from zero and O8.X from one.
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
    O8.BLOC = bloc;
    O8.job_name = std::string_view(p.name);
  }
  void SETUP() override {
    if (iterma > 0) O8.ITERMA = iterma;
    if (setup_hook) setup_hook();
  }
  void EF(Vec1 X, double& FX) override {
    // The hooks do their own counting; the tests read these counters, for instance to prove that a
    // refused problem was not evaluated.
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
      // I = ngen + 1 is the first bound. The subtraction of ngen and 1 turns it into position 0 of
      // the list.
      const Bound& b = p.bounds[I - ngen - 1];
      // For HS21's {2, -1, 50.0} at the start value x2 = -1 this gives -1 * (-1 - 50) = 51, a
      // satisfied upper bound.
      G = b.factor * (X(b.k) - b.value);
    }
  }
  void EGRADG(int32_t I, Vec1 X, Vec1 G) override {
    O8.NCGEVAL[O8.NH + I] += 1;
    const auto ngen = static_cast<int32_t>(p.g.size());
    if (I <= ngen) {
      p.gg[I - 1](X, G);
    } else {
      // G may still hold another gradient, so all components are cleared before the single
      // non-zero one is set.
      for (int32_t l = 1; l <= O8.N; ++l) G(l) = 0.0;
      G(p.bounds[I - ngen - 1].k) = p.bounds[I - ngen - 1].factor;
    }
  }
};

// The order of the list is part of its contract: other tests pick HS6 as [0], HS21 as [2], HS35 as
// [3], HS71 as [4] and ROSENBROCK as back(). A new problem inserted before these would silently
// change what those tests solve.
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
      g(1) = 2 * (x(1) + x(2)), g(2) = 2 * (x(1) + x(2)) + 2 * (x(2) + x(3)),
      g(3) = 2 * (x(2) + x(3));
    };
    p.h = {[](Vec1 x) { return x(1) + 2 * x(2) + 3 * x(3) - 1; }};
    p.gh = {[](Vec1, Vec1 g) { g(1) = 1, g(2) = 2, g(3) = 3; }};
    p.fstar = 0.0;
    // The solution satisfies the equality, 0.5 - 1 + 1.5 - 1 = 0, and both squared sums vanish.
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
    // The start (-1, -1) breaks the lower bound 2 on x1 and also the general inequality, whose
    // value there is -10 + 1 - 10 = -19.
    p.bounds = {{1, 1, 2.0}, {1, -1, 50.0}, {2, 1, -50.0}, {2, -1, 50.0}};
    // At (2, 0) the objective is 0.01 * 4 + 0 - 100 = -99.96, with x1 held at its lower bound.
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
    // The general inequality is active here: 3 - 12/9 - 7/9 - 8/9 = 0. The test that gives it
    // twice depends on this, as the duplicate gradients then both belong to active restrictions.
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
    p.gh = {
        [](Vec1 x, Vec1 g) { g(1) = 2 * x(1), g(2) = 2 * x(2), g(3) = 2 * x(3), g(4) = 2 * x(4); }};
    p.g = {[](Vec1 x) { return x(1) * x(2) * x(3) * x(4) - 25; }};
    p.gg = {[](Vec1 x, Vec1 g) {
      g(1) = x(2) * x(3) * x(4), g(2) = x(1) * x(3) * x(4), g(3) = x(1) * x(2) * x(4),
      g(4) = x(1) * x(2) * x(3);
    }};
    // Adds lower and upper bounds in pairs, so variable k occupies positions 2k - 2 and 2k - 1 of
    // the list. At the start the product inequality is exactly 25 - 25 = 0, while the equality is
    // off by 52 - 40 = 12.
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
      return x(1) * x(1) + 0.5 * x(2) * x(2) + x(3) * x(3) + 0.5 * x(4) * x(4) - x(1) * x(3) +
             x(3) * x(4) - x(1) - 3 * x(2) + x(3) - x(4);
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
    // The first inequality and the bound x3 >= 0 are active at this point; the other two general
    // inequalities have slack, the third one 2.0909 - 1.5 = 0.59.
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
    // No equality, inequality or bound is given, so the problem is unrestricted.
    p.fstar = 0.0;
    p.xstar = {1.0, 1.0};
    v.push_back(p);
  }
  return v;
}

class DONLP2Test : public O8Test {
 protected:
  void TearDown() override {
    // A stop thrown inside solve() skips its reset of the pointer, which would then refer to a
    // problem already destroyed on the test's stack.
    O8.problem = nullptr;
    O8Test::TearDown();
  }
  // Runs the solver on P; returns XOUT.
  static std::vector<double> solve(FormulaProblem& P, double& fout) {
    // O8 keeps a bare pointer, so P must outlive the solve.
    O8.problem = &P;
    // One element more than there are variables: the view passed to DONLP2 begins at element 1, so
    // x[i] is variable i and x[0] stays 0.
    std::vector<double> xout(P.p.x0.size() + 1, 0.0);
    DONLP2(Vec1(xout.data() + 1, P.p.x0.size()), fout);
    O8.problem = nullptr;
    return xout;
  }
  // Sum of the absolute equality values and the negative parts of the inequalities. Values -2e-7
  // for an equality and -3e-7 and 4 for two inequalities add up to 5e-7, because the satisfied one
  // contributes nothing.
  static double violation() {
    double v = 0.0;
    for (int32_t i = 1; i <= O8.NRESTR; ++i)
      v += i <= O8.NH ? std::fabs(O8.RESVAL[i]) : std::max(0.0, -O8.RESVAL[i]);
    return v;
  }
  // Reads OPTITE and the restriction values from O8, so it has to run after the solve and before
  // the next reset or solve.
  static void check(const Formulas& p, const std::vector<double>& x, double fout, double xtol,
                    const std::string& what) {
    EXPECT_GE(O8.OPTITE, 0.0f) << what;
    // The tolerance is relative above magnitude 1 and absolute below it: about 1e-4 for HS21 with
    // -99.96, but 1e-6 for HS35 with 1/9.
    EXPECT_LE(std::fabs(fout - p.fstar), 1e-6 * std::max(1.0, std::fabs(p.fstar))) << what;
    EXPECT_LE(violation(), 1e-6) << what;
    for (std::size_t i = 0; i < p.xstar.size(); ++i)
      EXPECT_NEAR(x[i + 1], p.xstar[i], xtol) << what << i;
  }
};

TEST_F(DONLP2Test, HockSchittkowskiAnalytic) {
  for (const Formulas& p : hock_schittkowski()) {
    reset_donlp2_records();
    FormulaProblem P(p);
    double f = 0.0;
    const auto x = solve(P, f);
    check(p, x, f, 1e-4, p.name);
    // Exact equality is intended: the returned value must be the stored one, with no recomputation
    // that could differ in the last bit.
    EXPECT_EQ(f, O8.FX);
  }
}

TEST_F(DONLP2Test, HockSchittkowskiNumericalAndBloc) {
  struct Mode {
    bool anal;
    int32_t difftype;
    bool bloc;
    // Applies to the objective; the solution components below are held to 1e-4 in all modes.
    double tol;
  };
  // The first three modes difference the value hooks by each scheme. The last two run in bloc
  // mode, once with analytic gradients and once with sixth-order differences.
  for (const Mode m :
       {Mode{false, 1, false, 1e-4}, Mode{false, 2, false, 1e-5}, Mode{false, 3, false, 1e-5},
        Mode{true, 3, true, 1e-4}, Mode{false, 3, true, 1e-5}}) {
    for (const Formulas& p : hock_schittkowski()) {
      reset_donlp2_records();
      FormulaProblem P(p);
      P.anal = m.anal;
      P.difftype = m.difftype;
      P.bloc = m.bloc;
      double f = 0.0;
      std::vector<double> x;
      // A stop is caught here so that the failure names the problem. FAIL returns from the test,
      // so the remaining combinations are then not run.
      try {
        x = solve(P, f);
      } catch (const rt::Stop& s) {
        FAIL() << p.name << " stop " << s.text;
      }
      const std::string what =
          p.name + " type " + std::to_string(m.difftype) + (m.bloc ? " bloc" : "");
      EXPECT_GE(O8.OPTITE, 0.0f) << what;
      EXPECT_LE(std::fabs(f - p.fstar), m.tol * std::max(1.0, std::fabs(p.fstar))) << what;
      EXPECT_LE(violation(), 1e-6) << what;
      for (std::size_t i = 0; i < p.xstar.size(); ++i)
        EXPECT_NEAR(x[i + 1], p.xstar[i], 1e-4) << what << i;
    }
  }
}

// Without restrictions every step is regular and D = -B^-1 GRADF.
TEST_F(DONLP2Test, RosenbrockTakesRegularSteps) {
  const Formulas p = hock_schittkowski().back();
  FormulaProblem P(p);
  double f = 0.0;
  solve(P, f);
  for (int32_t k = 1; k <= O8.ITERNO; ++k) EXPECT_EQ(O8.ITERINFO(k, 10), -1.0) << k;
}

// HS21 starts outside its bounds: the start is moved (message 13 at print
// level 2). HS6 starts with UPSI >= TAU0: SCF 0 until the infeasibility
// falls below TAU0, then the objective is taken in.
TEST_F(DONLP2Test, StartCorrectionAndInfeasibleStart) {
  CTLCOM.print_level = 2;
  const auto all = hock_schittkowski();
  FormulaProblem P21(all[2]);
  double f = 0.0;
  solve(P21, f);
  EXPECT_NE(msg().find("STARTVALUE CORRECTED IN ORDER TO FIT BOUNDS"), std::string::npos);
  // Clears the state of the HS21 solve before HS6 is started.
  reset_donlp2_records();
  FormulaProblem P6(all[0]);
  solve(P6, f);
  // At HS6's start (-1.2, 1) the equality is 10 * (1 - 1.44) = -4.4, far from feasible, so the
  // first record must show the objective switched off.
  EXPECT_EQ(O8.ITERINFO(1, 3), 0.0);
  EXPECT_EQ(O8.ITERINFO(1, 18), -1.0);
  EXPECT_GE(O8.ITERINFO(1, 5), 1.0);
  // Zero stands for "not found". The ASSERT below then ends the test before the record is read at
  // index 0, and it also rejects a switch in the very first iteration.
  int32_t first = 0;
  for (int32_t k = 1; k <= O8.ITERNO && first == 0; ++k)
    if (O8.ITERINFO(k, 3) == 1.0) first = k;
  ASSERT_GT(first, 1);
  EXPECT_LT(O8.ITERINFO(first, 5), 1.0);
  // Together with the search above, this pins a single switch point: zero in all iterations before
  // it.
  for (int32_t k = 1; k < first; ++k) EXPECT_EQ(O8.ITERINFO(k, 3), 0.0);
}

TEST_F(DONLP2Test, IterationLimit) {
  CTLCOM.print_level = 0;
  FormulaProblem P(hock_schittkowski()[4]);
  // HS71 is cut off after three iterations, well short of a normal finish, so the limit itself
  // must end the solve.
  P.iterma = 3;
  double f = 0.0;
  solve(P, f);
  EXPECT_EQ(O8.OPTITE, -3.0f);
  EXPECT_EQ(O8.ITERNO, 3);
  // The protocol must contain the third iteration's line and no fourth one, which ties the printed
  // output to ITERNO.
  EXPECT_NE(prot().find("   3  FX="), std::string::npos);
  EXPECT_EQ(prot().find("   4  FX="), std::string::npos);
  // A limit above MAXIT is lowered with a message.
  reset_donlp2_records();
  rt::close(20);
  rt::open_memory(20);
  FormulaProblem Q(hock_schittkowski()[3]);
  Q.iterma = 5000;
  solve(Q, f);
  EXPECT_EQ(O8.ITERMA, 4000);
  EXPECT_NE(msg().find("ITERMA RESET TO MAXIT="), std::string::npos);
  EXPECT_NE(msg().find("OTHERWISE INCREASE MAXIT AND RECOMPILE"), std::string::npos);
  // The iteration record follows the lowered limit, 4000 + 1, and not the requested 5000.
  EXPECT_EQ(O8.ITERINFO.ld, 4001);
}

// A second call whose SETUP0 sets COLD false starts from the first call's
// quasi-Newton factor and weights.
TEST_F(DONLP2Test, WarmStart) {
  const Formulas p = hock_schittkowski()[4];
  FormulaProblem P(p);
  double f = 0.0;
  solve(P, f);
  // Copies are needed because the second solve works in the same O8 storage and overwrites both
  // arrays.
  const rt::LargeVector<double> qn = O8.QNMAT.a;
  // Takes elements 0 to NRESTR; the comparison below starts at 1, since restrictions count from
  // one.
  const std::vector<double> w(O8.WEIGHT.begin(), O8.WEIGHT.begin() + O8.NRESTR + 1);
  bool same_qn = false, same_w = false;
  // The comparison has to happen in SETUP, before the iteration updates the factor and the
  // weights. The hook is set after P has been solved, so it first runs in the warm solve.
  P.setup_hook = [&] {
    same_qn = O8.QNMAT.a == qn;
    same_w = std::equal(w.begin() + 1, w.end(), O8.WEIGHT.begin() + 1);
  };
  struct Warm : FormulaProblem {
    using FormulaProblem::FormulaProblem;
    void SETUP0() override {
      FormulaProblem::SETUP0();
      // Set after the base SETUP0, so that nothing there can override it.
      O8.COLD = false;
    }
  } W(p);
  W.setup_hook = P.setup_hook;
  solve(W, f);
  EXPECT_TRUE(same_qn);
  EXPECT_TRUE(same_w);
  // Guards the weight comparison: if all saved weights were 1.0, equality would say little about
  // whether they were carried over.
  bool weights_moved = false;
  for (std::size_t i = 1; i < w.size(); ++i) weights_moved |= w[i] != 1.0;
  EXPECT_TRUE(weights_moved);
  EXPECT_LE(std::fabs(f - p.fstar), 1e-6 * p.fstar);
}

// HS35 with its inequality given twice: the active gradients are rank
// deficient, the steps come from the subproblem, the same optimum is
// reached; the rank messages appear at print level 2 only.
TEST_F(DONLP2Test, DuplicateRestrictionUsesTheSubproblem) {
  for (int32_t level : {1, 2}) {
    reset_donlp2_records();
    rt::close(20);
    rt::open_memory(20);
    CTLCOM.print_level = level;
    Formulas p = hock_schittkowski()[3];
    // The value and its gradient are duplicated together to keep g and gg paired. NG grows from 4
    // to 5, and the bounds move up by one to k = 3 to 5.
    p.g.push_back(p.g[0]);
    p.gg.push_back(p.gg[0]);
    FormulaProblem P(p);
    double f = 0.0;
    const auto x = solve(P, f);
    // The subproblem's optimality exit accepts a Lagrangian gradient of up
    // to 100 EPSX (GFN + 1): the point is within a few 1e-4 of the optimum.
    check(p, x, f, 3e-4, "HS35 twice");
    int32_t qp = 0;
    // Adds 1 for each iteration whose record marks a subproblem step; at least one is required.
    for (int32_t k = 1; k <= O8.ITERNO; ++k) qp += O8.ITERINFO(k, 10) == 1.0;
    EXPECT_GT(qp, 0);
    const bool rank =
        msg().find("RANKDEFICIENCY OF GRAD'S OF ACTIVE CONSTR.!") != std::string::npos;
    // Checks both directions: the message must appear at level 2 and must be absent at level 1.
    EXPECT_EQ(rank, level == 2);
  }
}

// Refusals of the entry stop the program with their texts before any
// evaluation.
TEST_F(DONLP2Test, MalformedProblemsStop) {
  Formulas p = hock_schittkowski()[3];
  // Each case spoils an otherwise valid HS35 at one of two moments: setup0 after the base SETUP0
  // has filled the sizes, setup during SETUP. A null entry leaves that moment untouched.
  struct Case {
    std::function<void()> setup0, setup;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[] { O8.N = 801; }, nullptr, "DONLP2: N TOO LARGE/RECOMPILE"},
      {[] { O8.NG = 2001 - O8.NH; }, nullptr, "DONLP2:NH OR NG TOO LARGE/RECOMPILE"},
      {nullptr, [] { O8.XSC[2] = 2.0; }, "CHANGE OF XSC IN SETUP NOT ALLOWED"},
      {nullptr, [] { O8.TAUBND = 0.0; }, "TAUBND MAY NOT BE ZERO"},
      {[] { O8.XSC[3] = 0.0; }, nullptr, ""},
  };
  for (const Case& c : cases) {
    reset_donlp2_records();
    struct Bad : FormulaProblem {
      using FormulaProblem::FormulaProblem;
      std::function<void()> extra;
      void SETUP0() override {
        FormulaProblem::SETUP0();
        // Runs last, so its values replace those the base class has just written.
        if (extra) extra();
      }
    } P(p);
    P.extra = c.setup0;
    P.setup_hook = c.setup;
    double f = 0.0;
    try {
      solve(P, f);
      ADD_FAILURE() << "no stop: " << c.text;
    } catch (const rt::Stop& s) {
      EXPECT_EQ(s.text, c.text);
    }
    // solve() leaves the pointer set when it ends by an exception, and P is destroyed at the end
    // of this pass.
    O8.problem = nullptr;
    EXPECT_EQ(O8.NFEVAL, 0) << c.text;
    EXPECT_EQ(O8.NGFEVAL, 0) << c.text;
  }
}

// Bounds 0.05 and 0.95 on a variable; a unit-gradient equality x3 - 2 = 0.
TEST_F(DONLP2Test, BoundsAndFixedVariables) {
  // fstar and xstar stay unset because this problem is not passed to check().
  Formulas p;
  p.name = "BOXED";
  p.x0 = {0.0, 0.5, 7.0};
  p.f = [](Vec1 x) {
    return (x(1) - 0.3) * (x(1) - 0.3) + (x(2) - 0.2) * (x(2) - 0.2) + x(3) * x(3);
  };
  p.gf = [](Vec1 x, Vec1 g) { g(1) = 2 * (x(1) - 0.3), g(2) = 2 * (x(2) - 0.2), g(3) = 2 * x(3); };
  p.h = {[](Vec1 x) { return x(3) - 2.0; }};
  p.gh = {[](Vec1, Vec1 g) { g(1) = 0, g(2) = 0, g(3) = 1; }};
  p.bounds = {{1, 1, 0.05}, {1, -1, 0.95}, {2, 1, 0.05}, {2, -1, 0.95}};
  struct Fixed : FormulaProblem {
    using FormulaProblem::FormulaProblem;
    void SETUP0() override {
      FormulaProblem::SETUP0();
      // NH is 1, so k = 1 is the equality and the four bounds take k = 2 to 5. The entries state
      // that the equality's gradient is 1 in variable 3, matching gh.
      O8.UNITGRAD(1, 1) = 1, O8.UNITGRAD(2, 1) = 3, O8.UNITGRAD(3, 1) = 1;
    }
  } P(p);
  double x1_start = 0.0, x2_start = 0.0, x3_start = 0.0;
  // Records the start point as SETUP sees it, after the solver's corrections and before the
  // iteration moves it.
  P.setup_hook = [&] { x1_start = O8.X[1], x2_start = O8.X[2], x3_start = O8.X[3]; };
  CTLCOM.print_level = 2;
  double f = 0.0;
  const auto x = solve(P, f);
  EXPECT_DOUBLE_EQ(O8.XLOW[1], 0.05);
  EXPECT_DOUBLE_EQ(O8.XUP[1], 0.95);
  // 0.09 is a tenth of the box width 0.95 - 0.05; the added 1e-15 allows for rounding.
  EXPECT_LE(O8.DEL0, 0.09 + 1e-15);
  // x1 started at 0, below its bound, and is placed slightly inside the box instead of on its
  // edge. x2 was already inside and must be unchanged, while x3 goes from 7 to the value the
  // equality fixes.
  EXPECT_DOUBLE_EQ(x1_start, 0.05 + 2 * O8.DELMIN);
  EXPECT_EQ(x2_start, 0.5);
  EXPECT_EQ(x3_start, 2.0);
  EXPECT_EQ(O8.GRADRES(3, 1), 1.0);
  EXPECT_NE(msg().find("STARTVALUE CORRECTED IN ORDER TO FIT BOUNDS"), std::string::npos);
  EXPECT_GE(O8.OPTITE, 0.0f);
  EXPECT_NEAR(x[1], 0.3, 1e-5);
  EXPECT_NEAR(x[2], 0.2, 1e-5);
  EXPECT_NEAR(x[3], 2.0, 1e-12);
}

// Evaluation errors at the start: a restriction gives OPTITE -10, the
// objective -9.
TEST_F(DONLP2Test, EvaluationErrorsAtTheStart) {
  for (bool restriction : {true, false}) {
    reset_donlp2_records();
    struct Failing : FormulaProblem {
      using FormulaProblem::FormulaProblem;
      bool in_restriction = true;
      void EF(Vec1 X, double& FX) override {
        // The base hook runs first, so the value is delivered and counted before the error flag is
        // raised.
        FormulaProblem::EF(X, FX);
        if (!in_restriction) O8.FERR = true;
      }
      void EG(int32_t I, Vec1 X, double& G) override {
        FormulaProblem::EG(I, X, G);
        // The flag uses the overall restriction number. HS35 has no equalities, so its general
        // inequality is CERR[1].
        if (in_restriction && I == 1) O8.CERR[O8.NH + I] = true;
      }
    } P(hock_schittkowski()[3]);
    P.in_restriction = restriction;
    double f = 0.0;
    solve(P, f);
    EXPECT_EQ(O8.OPTITE, restriction ? -10.0f : -9.0f);
  }
}

// The last field is 89 milliseconds, which the date line must pad to three digits as .089.
rt::DateTime fixed_clock() { return {2026, 3, 4, 5, 6, 7, 89}; }

TEST_F(DONLP2Test, DateLine) {
  set_o8_clock(fixed_clock);
  O8TIDA(10);
  set_o8_clock(nullptr);
  EXPECT_EQ(prot(), "2026/03/04 05:06:07.089       \n");
  EXPECT_GE(O8CPU(), 0.0f);
}

}  // namespace
}  // namespace pellam
