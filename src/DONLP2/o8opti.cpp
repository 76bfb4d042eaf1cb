// o8opti.cpp: the SQP iteration of the DONLP2 solver.
#include "DONLP2/o8opti.h"

#include <algorithm>
#include <cmath>

#include "DONLP2/esf.h"
#include "DONLP2/o8bfgs.h"
#include "DONLP2/o8fin.h"
#include "DONLP2/o8qpdu.h"
#include "DONLP2/o8sce.h"
#include "DONLP2/o8unim.h"

namespace pellam {

namespace {

// Starting value of the minimum searches below, and the value subproblem_step puts into B2N when
// no Lagrangian norm exists, so that every later test for a small B2N fails.
constexpr double BIG = 1.0e292;

// Runs the solver as a loop over four stages: feasibility decides whether the objective takes
// part, head builds and decomposes the working set, regular_step or subproblem_step computes the
// direction D, and step_size and update move the point and prepare the next iteration. The state
// lives in the global O8; the object itself owns just scratch vectors and a copy of the working
// set. A stage that ends the run relies on OPTITE holding the reason.
class Iteration {
 public:
  void run();

 private:
  O8Storage& o = O8;
  // Scratch vectors with slot 0 unused, shared by the methods: multipliers overwrites w1_ and w2_,
  // lagrangian_norm overwrites w3_. No caller may keep a value in them across those calls.
  std::vector<double> w1_, w2_, w3_;
  // Working set as it stood on entry to head, before any widening; back_to_head restores it.
  std::vector<int32_t> head_actlist_, head_actflag_;
  int32_t nr_head_ = 0;
  bool retry_ = false;  // the subproblem is retried from the iteration head

  Vec1 v(std::vector<double>& a) { return Vec1(a.data() + 1, a.size() - 1); }
  Vec1 X() { return one1(o.X); }

  // Evaluates a gradient once per point: update clears GRADVALID after a move except for constant
  // gradients. The stored norm is floored at 1, so a norm of 0.2 is kept as 1 and 5 as 5, and
  // dividing by GRADRESN can neither fail nor enlarge a residual.
  void restriction_gradient(int32_t i) {
    if (o.GRADVALID[i]) return;
    Vec1 col = o.GRADRES.col(i);
    if (i <= o.NH)
      ESGRADH(i, X(), col);
    else
      ESGRADG(i - o.NH, X(), col);
    o.GRADVALID[i] = true;
    o.GRADRESN[i] = std::max(1.0, O8VECN(1, o.N, col));
  }
  // Appends without looking for duplicates. The caller must have seen ACTFLAG 0 or have emptied
  // ACTLIST first; ACTLIST[0] is the count.
  void activate(int32_t i) {
    o.ACTFLAG[i] = 1;
    o.ACTLIST[0] += 1;
    o.ACTLIST[o.ACTLIST[0]] = i;
    restriction_gradient(i);
  }
  double largest_weight() const {
    double w = 0.0;
    for (int32_t i = 1; i <= o.NRESTR; ++i) w = std::max(w, o.WEIGHT[i]);
    return w;
  }
  // An inequality contributes only if it is both clearly inactive and has a multiplier above SW.
  // With RESVAL 0.5, GRADRESN 2, DELMIN 0.01, U 3 and SW 0 the term is (0.25 - 0.01) * 3 / 2 =
  // 0.36.
  double complementarity() const {
    double s = 0.0;
    for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i)
      s += std::max(0.0, o.RESVAL[i] / o.GRADRESN[i] - o.DELMIN) * std::max(0.0, o.U[i] - o.SW) /
           o.GRADRESN[i];
    return s;
  }
  // Equalities count with either sign, inequalities only when negative: a residual of 0.3 adds to
  // the sum for an equality and nothing for an inequality.
  void infeasibility_scaled() {
    o.INFEASSCALED = 0.0;
    for (int32_t i = 1; i <= o.NRESTR; ++i)
      o.INFEASSCALED += i <= o.NH ? std::fabs(o.RESVAL[i]) / o.GRADRESN[i]
                                  : -std::min(0.0, o.RESVAL[i]) / o.GRADRESN[i];
  }
  // QGF from the transforms FIRST..GRADRANK (FIRST = 1: afresh).
  void transform_gradient(int32_t first) {
    const int32_t N = o.N;
    // With FIRST above 1, QGF already carries the earlier transforms and only the new ones are
    // applied, which saves rebuilding it when the working set grows. While SCF is 0 the objective
    // is left out and QGF is zero.
    if (first == 1) {
      if (o.SCF == 0.0) {
        for (int32_t i = 1; i <= N; ++i) o.QGF[i] = 0.0;
      } else {
        double yl = 0.0;
        O8LEFT(o.QNMAT, one1(o.GRADF), v(w1_), yl, N);
        for (int32_t i = 1; i <= N; ++i) o.QGF[i] = w1_[o.PERM[i]];
      }
    }
    if (o.GRADRANK >= first)
      O8HT(1, 0, first, o.GRADRANK, N, o.QRFACT, one1(o.HHBETA), one1(o.QGF), one1(o.QGF));
  }
  // Multipliers from the decomposition; UMIN and UMINSCALED.
  void multipliers() {
    // Only the first GRADRANK columns get a multiplier; those of dependent or inactive
    // restrictions stay zero. COLORDER leads from a column to its position in ACTLIST, and the two
    // minus signs cancel. UMIN and UMINSCALED start at 0 and look at inequalities alone, so they
    // are never positive.
    const int32_t rank = o.GRADRANK;
    for (int32_t i = 1; i <= rank; ++i) w1_[i] = -o.SCF * o.QGF[i];
    if (rank > 0) O8SOL(1, rank, v(w1_), v(w2_));
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.U[i] = 0.0;
    for (int32_t i = 1; i <= rank; ++i) o.U[o.ACTLIST[o.COLORDER[i]]] = -w2_[i];
    o.UMIN = 0.0;
    o.UMINSCALED = 0.0;
    for (int32_t p = 1; p <= o.ACTLIST[0]; ++p) {
      const int32_t k = o.ACTLIST[p];
      if (k <= o.NH) continue;
      o.UMIN = std::min(o.UMIN, o.U[k]);
      o.UMINSCALED = std::min(o.UMINSCALED, o.U[k] / o.GRADRESN[k]);
    }
  }
  // Returns -1 as the mark for "no value" while the objective is switched off; callers test for
  // exactly that. Otherwise the norm is divided by SCF to be comparable with GFN: for N = 1, SCF
  // 2, GRADF 3 and a restriction part of 4 give |6 - 4| / 2 = 1.
  double lagrangian_norm() {
    if (o.SCF == 0.0) return -1.0;
    for (int32_t l = 1; l <= o.N; ++l) w3_[l] = o.SCF * o.GRADF[l];
    for (int32_t i = 1; i <= o.NRESTR; ++i)
      if (o.U[i] != 0.0)
        for (int32_t l = 1; l <= o.N; ++l) w3_[l] -= o.U[i] * o.GRADRES(l, i);
    return O8VECN(1, o.N, v(w3_)) / o.SCF;
  }
  // Restores list and flags only. NR and the decomposition still belong to the widened set until
  // head rebuilds them.
  void back_to_head() {
    o.ACTLIST[0] = nr_head_;
    for (int32_t p = 1; p <= nr_head_; ++p) o.ACTLIST[p] = head_actlist_[p];
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.ACTFLAG[i] = head_actflag_[i];
  }
  // A cheap estimate from the diagonal of QNMAT alone, squared: diagonal entries between 2 and 10
  // give 25.
  double qn_condition() const {
    double mx = 0.0, mn = BIG;
    for (int32_t i = 1; i <= o.N; ++i) {
      mx = std::max(mx, std::fabs(o.QNMAT(i, i)));
      mn = std::min(mn, std::fabs(o.QNMAT(i, i)));
    }
    return (mx / mn) * (mx / mn);
  }
  void info(int32_t c) {
    if (!o.SILENT) O8INFO(c);
  }
  void message(int32_t m) {
    if (!o.SILENT) O8MSG(m);
  }

  bool start();
  bool feasibility();
  // Outcome of head: regular for a working set of full rank, subproblem for a dependent one, done
  // when OPTITE has been set.
  enum class Step { regular, subproblem, done };
  Step head();
  bool regular_step();
  bool subproblem_step();
  // Where run goes on after a step. The value subproblem skips head and so keeps the current
  // iteration number and working set.
  enum class After { update, head, feasibility, subproblem, done };
  After step_size();
  After update();
};

// Fails only when a restriction cannot be evaluated at the starting point. The equalities enter
// ACTLIST before the inequalities, an order update keeps as well.
bool Iteration::start() {
  const int32_t N = o.N;
  w1_.assign(static_cast<std::size_t>(std::max(N, o.NRESTR)) + 1, 0.0);
  w2_ = w1_;
  w3_ = w1_;
  head_actlist_.assign(static_cast<std::size_t>(o.NRESTR) + 1, 0);
  head_actflag_ = head_actlist_;
  for (int32_t i = 1; i <= N; ++i) o.D[i] = o.DPREV[i] = 0.0;
  o.ITERNO = 0;
  o.ACTLIST[0] = 0;
  for (int32_t i = 1; i <= o.NH; ++i) {
    o.ACTLIST[++o.ACTLIST[0]] = i;
    o.ACTFLAG[i] = o.ACTFLAG0[i] = 1;
  }
  o.HITLIST[0] = 0;
  o.DROPLIST[0] = 0;
  o.UPSI = o.PSI = o.PSIPREV = o.SIGPREV = 0.0;
  o.DNPREV = o.DNORM = 1.0;
  o.DEL = o.DEL0;
  o.NOXCHG = o.NEARSTAT = o.NMODUPD = o.NSMALLSIG = o.NSMALLCHG = 0;
  o.TAUQP = 1.0;
  o.REPEATSTEP = false;
  o.ETASET = false;
  if (N > 100 || o.NRESTR > 100) o.MATRIXLOG = false;
  for (int32_t i = 1; i <= N; ++i) o.PERM[i] = o.PERMNEW[i] = i;
  // With numerical gradients the tolerances follow the difference accuracy: EPDI 1e-3 gives CHGTOL
  // 1e-3 and lifts EPSX to at least 1e-6, since smaller changes would not be meaningful.
  if (!o.ANAL) {
    o.CHGTOL = o.EPDI;
    o.EPSX = std::max(o.EPSX, o.EPDI * o.EPDI);
  } else {
    o.CHGTOL = std::min(o.EPSX, 1.51657508881031e-8);
  }
  o.CHGTOL = std::clamp(o.CHGTOL, 2.3e-13, 0.001);
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    if (i <= o.NH) {
      o.CERR[i] = false;
      ESH(i, X(), o.RESVAL[i]);
    } else {
      o.ACTFLAG[i] = 0;
      o.CERR[i] = false;
      ESG(i - o.NH, X(), o.RESVAL[i]);
    }
    if (o.CERR[i]) {
      message(23);
      o.OPTITE = -10.0f;
      return false;
    }
    // The residual is compared unscaled here because the gradient norms are computed only by the
    // loop that follows; update uses the scaled residual.
    if (i > o.NH && o.RESVAL[i] <= o.DELMIN) {
      o.ACTFLAG[i] = 1;
      o.ACTLIST[++o.ACTLIST[0]] = i;
    }
  }
  for (int32_t p = 1; p <= o.ACTLIST[0]; ++p) restriction_gradient(o.ACTLIST[p]);
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    const double t = i <= o.NH ? std::fabs(o.RESVAL[i]) : -std::min(0.0, o.RESVAL[i]);
    o.UPSI += t;
    o.PSI += o.WEIGHT[i] * t;
  }
  return true;
}

// Chooses between minimising and merely reducing infeasibility. Below TAU0 the objective must be
// computable, SCF becomes 1 and the reference values are renewed; otherwise SCF 0 and PHASE -1
// keep the objective out, and update sends the run back here after each step.
bool Iteration::feasibility() {
  if (o.UPSI < o.TAU0) {
    o.FERR = false;
    ESF(X(), o.FX);
    if (o.FERR) {
      message(22);
      o.OPTITE = -9.0f;
      return false;
    }
    if (!o.GRADVALID[0]) ESGRADF(X(), one1(o.GRADF));
    o.SCF = 1.0;
    o.PHASE = 0;
    o.FXST = o.FX;
    o.PSIST = o.PSI;
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.RESREF[i] = o.RESVAL[i];
    o.ETA = 0.0;
  } else {
    o.SCF = 0.0;
    o.PHASE = -1;
  }
  return true;
}

// Widens the working set in two rounds, first by the tolerance DEL and then by a larger one
// derived from the current optimality measure, extending the decomposition each time instead of
// repeating it. The convergence test with OPTITE 0 lies between the rounds.
Iteration::Step Iteration::head() {
  const int32_t N = o.N;
  // A repeated step keeps its number and overwrites its own row of ITERINFO.
  if (!o.REPEATSTEP) o.ITERNO += 1;
  // The counter has passed the limit without a step, so it is set back and the norms are taken
  // from the last row.
  if (o.ITERNO > o.ITERMA) {
    o.B2N = o.ITERINFO(o.ITERMA, 8);
    o.B2N0 = o.ITERINFO(o.ITERMA, 7);
    o.ITERNO = o.ITERMA;
    o.OPTITE = -3.0f;
    return Step::done;
  }
  o.QPRESTARTED = false;
  O8QP.QPTERM = 0;
  o.DELPREV = o.DEL;
  o.DEL = 0.0;
  o.B2N0 = o.B2N = -1.0;
  o.FULLSQP = false;
  for (int32_t i = 1; i <= N; ++i) o.PERM[i] = o.PERMNEW[i];
  for (int32_t i = 1; i <= o.NRESTR; ++i) o.DIAG[i] = 0.0;
  o.NR = o.ACTLIST[0];
  // The copy must be taken before activate extends the list below, or a failed step could not be
  // undone.
  nr_head_ = o.NR;
  for (int32_t p = 1; p <= o.NR; ++p) head_actlist_[p] = o.ACTLIST[p];
  for (int32_t i = 1; i <= o.NRESTR; ++i) head_actflag_[i] = o.ACTFLAG[i];
  for (int32_t c = 1; c <= 32; ++c) o.ITERINFO(o.ITERNO, c) = 0.0;
  o.GFN = o.SCF == 0.0 ? 0.0 : O8VECN(1, N, one1(o.GRADF));
  // First candidate of an objective rescaling.
  if (o.NRESTR > 0 && o.PHASE >= 0 && !o.REPEATSTEP && o.ITERNO > 1 &&
      (o.ITERINFO(o.ITERNO - 1, 10) == 1.0 || o.ITERINFO(o.ITERNO - 1, 15) == 1.0)) {
    // Candidate factor: largest restriction gradient norm, unit gradients left out, over the
    // objective's. With g 50, GFN 2 and SCFM 1e4 it is 25; the clamp limits extreme ratios in both
    // directions.
    double g = 0.0;
    for (int32_t i = 1; i <= o.NRESTR; ++i)
      if (o.UNITGRAD(1, i) != 1) g = std::max(g, o.GRADRESN[i]);
    const double cand = std::clamp(g / std::max(1.0 / o.SCFM, o.GFN), 1.0 / o.SCFM, o.SCFM);
    rescale_objective(cand);
  }
  o.ITERINFO(o.ITERNO, 1) = o.ITERNO;
  o.ITERINFO(o.ITERNO, 2) = o.FX;
  o.ITERINFO(o.ITERNO, 3) = o.SCF;
  o.ITERINFO(o.ITERNO, 4) = o.PSI;
  o.ITERINFO(o.ITERNO, 5) = o.UPSI;
  info(1);
  o.GRADRANK = 0;
  if (o.NR > 0) O8DEC(1, o.NR);
  transform_gradient(1);
  if (o.GRADRANK < o.NR) message(1);
  o.B2N0 = O8VECN(o.GRADRANK + 1, N, one1(o.QGF));
  infeasibility_scaled();
  if (!o.ETASET && o.ITERNO > 1 && o.ITERINFO(o.ITERNO - 1, 8) >= 0.0 &&
      o.ITERINFO(o.ITERNO - 1, 18) >= 0.0) {
    // Set once, as soon as the previous row has a valid norm and a nonnegative phase. COMPLMEAS
    // and UMINSCALED still come from the previous iteration here. The divisor is the smaller of
    // ITERMA and 30 * N, so N = 5 spreads the sum over at most 150 steps.
    o.ETASET = true;
    o.ETA = (o.ITERINFO(o.ITERNO - 1, 8) / std::max(1.0, o.GFN) + o.INFEASSCALED +
             std::min(1.0, o.COMPLMEAS) + std::min(1.0, std::fabs(o.UMINSCALED))) /
            std::min(o.ITERMA, 30 * N);
    o.ETALEVEL = o.ETA;
  }
  // Activity tolerance.
  double cand = o.ITERNO == 1 ? o.DELFIRST : o.DELMIN;
  // The last decrease of the scaled merit function sets the scale of the tolerance: roughly its
  // square root, so t = 0.01 gives about 0.105. The logarithm needs t > 0.
  if (o.SCF != 0.0 && o.ITERNO > 1) {
    const double t = o.SCF * (o.FXPREV - o.FX) + o.PSIPREV - o.PSI;
    if (t > 0.0) cand = std::max(cand, std::exp(0.48999999999999994 * std::log(t)));
  }
  if (o.SCF == 0.0) cand = std::min(1e-4 * o.DEL0, std::max(cand, 0.01 * o.UPSI));
  // The factor 1.1 reaches just past a restriction hit in the last search so that it is activated,
  // but by at most 5 times the candidate: a scaled residual of 0.2 asks for 0.22 and gets it with
  // cand 0.1, while cand 0.01 allows 0.05.
  double h = o.DELMIN;
  for (int32_t p = 1; p <= o.HITLIST[0]; ++p) {
    const int32_t j = o.HITLIST[p];
    h = std::max(h, 1.1 * o.RESVAL[j] / o.GRADRESN[j] / o.ACTFAC[j]);
  }
  o.DEL = std::min(o.DEL0, std::max(cand, std::min(h, 5.0 * cand)));
  if (o.HITLIST[0] == 0) o.DEL = std::min(o.DEL, o.DELFIRST);
  if (o.PHASE == 2 && o.HITLIST[0] == 0)
    for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i)
      if (o.ACTFLAG0[i] == 1)
        o.DEL = std::min(o.DELFIRST, std::max(o.DEL, std::fabs(o.RESVAL[i]) / o.GRADRESN[i]));
  {
    // Restrictions just dropped must not return at once, so DEL is put slightly below their scaled
    // residual: DEL 0.1 and residual 0.05 give 0.0495. Residuals under about one percent of DEL
    // are ignored, as they would shrink it too far.
    double t = o.DEL;
    for (int32_t p = 1; p <= o.DROPLIST[0]; ++p) {
      const int32_t j = o.DROPLIST[p];
      const double vv = 0.99 * o.RESVAL[j] / o.GRADRESN[j] / o.ACTFAC[j];
      if (0.01 * o.DEL <= vv && vv <= t) t = vv;
    }
    o.DEL = t;
  }
  // Inequalities with a clearly positive multiplier although they are away from zero are likewise
  // kept just outside DEL, which never falls below DELMIN here.
  if (o.ITERNO > 1 && !o.REPEATSTEP && o.SCF != 0.0 && complementarity() > 0.0)
    for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i)
      if (o.U[i] > o.SW && o.RESVAL[i] / o.GRADRESN[i] > o.DELMIN)
        o.DEL =
            std::max(o.DELMIN, std::min(o.DEL, 0.99 * o.RESVAL[i] / o.GRADRESN[i] / o.ACTFAC[i]));
  // This replaces the value built up above instead of adjusting it.
  if (o.ITERNO > 1 && o.ITERINFO(o.ITERNO - 1, 30) < 0.0)
    o.DEL = std::min(o.DEL0, 10.0 * o.DELPREV);
  const int32_t nr0 = o.NR;
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i)
    if (o.ACTFLAG[i] == 0 && o.RESVAL[i] / o.GRADRESN[i] <= o.DEL * o.ACTFAC[i]) activate(i);
  // Decomposes only the columns from FROM on; the earlier ones must be unchanged. Starting QGF at
  // the old rank plus one applies each transform exactly once.
  auto extend = [&](int32_t from) {
    o.NR = o.ACTLIST[0];
    if (o.NR >= from) {
      const int32_t rank0 = o.GRADRANK;
      O8DEC(from, o.NR);
      if (o.GRADRANK < o.NR) message(3);
      if (o.SCF != 0.0) transform_gradient(rank0 + 1);
    }
  };
  extend(nr0 + 1);
  multipliers();
  o.B2N = lagrangian_norm();
  info(3);
  // The second tolerance grows with the distance from a solution: a measure of 1e-4 gives 1e-4 to
  // the power 0.7, about 1.6e-3, and a tenth of it, 1.6e-4, if DEL0 is larger. It never goes below
  // DEL at this point.
  double cand2 = o.DEL;
  if (o.B2N > 0.0) {
    const double t = std::pow(
        std::fabs(o.B2N) / (o.GFN + 1.0) + std::max(0.0, -o.UMINSCALED) + o.INFEASSCALED, 0.7);
    cand2 = std::max(o.DEL, 0.1 * std::min(o.DEL0, t));
  }
  for (int32_t p = 1; p <= o.DROPLIST[0]; ++p) {
    const int32_t j = o.DROPLIST[p];
    const double vv = 0.99 * o.RESVAL[j] / o.GRADRESN[j] / o.ACTFAC[j];
    if (vv >= 0.01 * cand2) cand2 = std::max(o.DELMIN, std::min(cand2, vv));
  }
  o.COMPLMEAS = complementarity();
  // All four conditions must hold: feasible, small Lagrangian norm, no multiplier below -SW, and
  // complementarity. The comparison with -1 is needed because the "no value" mark would pass as a
  // small norm.
  if (o.UPSI <= o.DELMIN && o.B2N != -1.0 && o.B2N <= o.EPSX * (o.GFN + 1.0) &&
      o.UMINSCALED >= -o.SW && o.COMPLMEAS <= o.DELMIN * o.SW * o.NRESTR) {
    o.OPTITE = 0.0f;
    return Step::done;
  }
  const int32_t nr1 = o.NR;
  for (int32_t i = o.NH + 1; i <= o.NRESTR; ++i) {
    const double q = o.RESVAL[i] / o.GRADRESN[i] / o.ACTFAC[i];
    if (o.ACTFLAG[i] == 0 && o.DEL < q && q <= cand2) activate(i);
  }
  o.DEL = cand2;
  o.ITERINFO(o.ITERNO, 6) = o.DEL;
  o.ITERINFO(o.ITERNO, 7) = o.B2N0;
  o.ITERINFO(o.ITERNO, 9) = o.ACTLIST[0];
  // Provisional mark for a regular step; subproblem_step changes it to 1.
  o.ITERINFO(o.ITERNO, 10) = -1.0;
  extend(nr1 + 1);
  info(2);
  if (o.GRADRANK == o.NR) return Step::regular;
  message(4);
  return Step::subproblem;
}

// Returns false when the run ends (termination 1 or 4).
bool Iteration::regular_step() {
  const int32_t N = o.N, NR = o.NR;
  // Needed again because the second widening in head may have added columns. With SCF 0, B2N keeps
  // the -1 it got there.
  multipliers();
  if (o.SCF != 0.0) o.B2N = lagrangian_norm();
  o.ITERINFO(o.ITERNO, 8) = o.B2N;
  o.ITERINFO(o.ITERNO, 11) = o.UMIN;
  if (!o.SILENT) O8SHMS();
  info(4);
  o.DROPLIST[0] = 0;
  // Restrictions are dropped only when the most negative multiplier outweighs the remaining
  // Lagrangian norm; otherwise its sign is not yet reliable.
  if (o.PHASE >= 0 && o.B2N != -1.0 &&
      std::fabs(o.UMINSCALED) >= std::max(o.SW, o.C1D * std::fabs(o.B2N) / (o.GFN + 1.0)))
    for (int32_t i = o.NH + 1; i <= NR; ++i) {
      const int32_t k = o.ACTLIST[o.COLORDER[i]];
      if (o.U[k] / o.GRADRESN[k] <= -o.SW) o.DROPLIST[++o.DROPLIST[0]] = k;
    }
  o.SAMEACT = true;
  for (int32_t i = 1; i <= o.NRESTR; ++i)
    if (o.ACTFLAG[i] != o.ACTFLAG0[i]) o.SAMEACT = false;
  // The smallest diagonal is capped at 1, so entries 8 and 0.5 give 16 but 8 and 4 give 8. A
  // single restriction counts as 1, none as -1. step_size turns to the subproblem when this value
  // exceeds 10000.
  if (NR >= 2) {
    double mx = 0.0, mn = BIG;
    for (int32_t i = 1; i <= NR; ++i) {
      mx = std::max(mx, std::fabs(o.DIAG[i]));
      mn = std::min(mn, std::fabs(o.DIAG[i]));
    }
    o.ITERINFO(o.ITERNO, 13) = mx / std::min(1.0, mn);
  } else {
    o.ITERINFO(o.ITERNO, 13) = NR == 1 ? 1.0 : -1.0;
  }
  o.ITERINFO(o.ITERNO, 14) = qn_condition();
  info(5);
  o.COMPLMEAS = complementarity();
  // NEARSTAT counts consecutive nearly stationary iterations; one failed condition resets it. More
  // than N in a row end the run, but only if the quasi-Newton matrix is badly conditioned or the
  // gradients are numerical.
  const double rd = o.NRESTR * o.DELMIN;
  if (o.UMIN < -o.SW || o.COMPLMEAS > o.DELMIN * o.SW * o.NRESTR || o.UPSI > rd ||
      o.UPSIPREV > rd || std::fabs(o.FX - o.FXPREV) > o.CHGTOL * (std::fabs(o.FX) + 1.0) ||
      o.B2N == -1.0 || o.B2N > 100.0 * o.EPSX * (o.GFN + 1.0))
    o.NEARSTAT = 0;
  else
    o.NEARSTAT += 1;
  if (o.PHASE >= 0 && (o.ITERINFO(o.ITERNO, 14) > 1000.0 || !o.ANAL) && o.NEARSTAT > N) {
    o.OPTITE = 4.0f;
    return false;
  }
  // Damps the objective's share of the direction while infeasibility is above half of TAU0: with
  // TAU0 1, UPSI 0.75, SCF 1 and GFN at most 1 the factor is 2 * 0.25 * 0.75 * 0.1 = 0.0375, if
  // 1/SCFM is smaller.
  o.SCF0 = 1.0;
  if (o.PHASE >= 0 && o.UPSI > 0.5 * o.TAU0)
    o.SCF0 = std::max(1.0 / o.SCFM,
                      2.0 * (o.TAU0 - o.UPSI) / o.TAU0 * o.UPSI * 0.1 / std::max(1.0, o.GFN)) /
             o.SCF;
  o.ITERINFO(o.ITERNO, 15) = o.SCF0;
  // The direction.
  std::vector<double>& y = w1_;
  // y and rhs are the shared vectors w1_ and w2_, so multipliers must not be called again until D
  // is finished.
  std::vector<double>& rhs = w2_;
  for (int32_t i = 1; i <= N; ++i) y[i] = 0.0;
  for (int32_t i = o.GRADRANK + 1; i <= N; ++i) y[i] = o.SCF0 * (-o.SCF * o.QGF[i]);
  // F decides how strongly negative multipliers push off their restriction. With RESVAL 0.01, U -2
  // and F 0.01 the right side becomes +0.03 instead of -0.01, which lets the residual grow rather
  // than go to zero.
  double F = 1.0;
  if (o.UPSI > 0.5 * o.TAU0)
    F = 0.0;
  else if (o.B2N != -1.0 && o.B2N + o.UPSI < -o.C1D * o.UMIN)
    F = o.C1D;
  for (int32_t i = 1; i <= NR; ++i) {
    const int32_t k = o.ACTLIST[o.COLORDER[i]];
    double t = o.RESVAL[k];
    if (k > o.NH && o.U[k] < 0.0) t = -std::fabs(o.RESVAL[k]) + o.U[k] * F;
    rhs[i] = -t;
  }
  if (NR > 0) O8SOLT(1, NR, v(rhs), v(w3_));
  for (int32_t i = 1; i <= NR; ++i) y[i] = w3_[i];
  if (NR > 0) {
    O8HT(-1, 0, 1, NR, N, o.QRFACT, one1(o.HHBETA), v(y), v(w3_));
  } else {
    for (int32_t i = 1; i <= N; ++i) w3_[i] = y[i];
  }
  // Undoes the permutation that transform_gradient applied to QGF, before QNMAT is used on the
  // other side.
  for (int32_t i = 1; i <= N; ++i) rhs[o.PERM[i]] = w3_[i];
  double yl = 0.0;
  O8RGHT(o.QNMAT, v(rhs), one1(o.D), yl, N);
  if (o.PHASE >= 0) {
    const int32_t clow = o.CLOW;
    O8SCE();
    if (o.CLOW > clow) o.TAUQP = std::max(1.0, std::min(o.TAUQP, largest_weight()));
  }
  // The order matters: negative multipliers allow at most phase 1, a changed working set at most
  // 0, and only then may an unchanged set near feasibility be raised to 1. Phase 2 is granted in
  // step_size alone.
  if (o.UMINSCALED < -o.SW) o.PHASE = std::min(o.PHASE, 1);
  if (!o.SAMEACT) o.PHASE = std::min(o.PHASE, 0);
  if (o.SAMEACT && o.UPSI < o.TAU0 && o.PHASE != 2) o.PHASE = 1;
  O8CUTD();
  O8DIRD();
  if (o.DNORM <= o.EPSX * (o.XN + o.EPSX) && o.UPSI <= o.DELMIN && o.B2N != -1.0 &&
      o.UMINSCALED >= -o.SW && o.B2N <= o.EPSX * (o.GFN + 1.0)) {
    o.OPTITE = 1.0f;
    return false;
  }
  return true;
}

// Returns false when the run ends; REPEATSTEP with the restart handled by
// the caller through the return of step_size.
bool Iteration::subproblem_step() {
  const int32_t N = o.N;
  o.FULLSQP = true;
  o.PHASE = std::min(o.PHASE, 0);
  o.ITERINFO(o.ITERNO, 10) = 1.0;
  o.SCF0 = 1.0;
  if (o.PHASE >= 0 && o.UPSI > 0.5 * o.TAU0) {
    const double cand =
        std::clamp(2.0 * (o.TAU0 - o.UPSI) / o.TAU0 * o.UPSI * o.TAU / std::max(1.0, o.GFN),
                   1.0 / o.SCFM, o.SCFM);
    rescale_objective(cand, true);
  }
  o.ITERINFO(o.ITERNO, 32) = o.UPSI;
  info(15);
  o.ITERINFO(o.ITERNO, 13) = -1.0;
  o.ITERINFO(o.ITERNO, 14) = qn_condition();
  info(5);
  // Values from before the QP, against which the growth of CLOW and TAUQP is measured afterwards.
  const int32_t clow = o.CLOW;
  const double tauqp = o.TAUQP;
  for (int32_t i = 1; i <= o.NRESTR; ++i) o.U[i] = 0.0;
  for (int32_t i = 1; i <= N; ++i) o.DD[i] = 0.0;
  O8QPDU();
  const int32_t QPTERM = O8QP.QPTERM;
  if (o.DNORM == 0.0 && QPTERM == 1 && o.OPTITE == 3.0f) return false;
  if (o.DNORM <= o.EPSX * (std::min(o.XN, 1.0) + o.EPSX) && QPTERM < 0) {
    if (o.QPRESTARTED) {
      o.OPTITE = o.UPSI >= o.NRESTR * o.DELMIN ? -1.0f : static_cast<float>(QPTERM - 5);
      info(18);
      return false;
    }
    o.QPRESTARTED = true;
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.WEIGHT[i] = 1.0;
    o.LASTSCFCHG = o.ITERNO;
    O8INIM();
    o.REPEATSTEP = true;
    o.TAUQP = 1.0;
    back_to_head();
    // Tells run to start again from the head; the return value true alone would mean that a
    // direction is ready.
    retry_ = true;
    return true;
  }
  o.ITERINFO(o.ITERNO, 11) = 0.0;
  o.DROPLIST[0] = 0;
  o.UMIN = 0.0;
  if (!o.SILENT) O8SHMS();
  o.B2N = ((QPTERM < 0 && QPTERM != -3) || o.SCF == 0.0) ? -1.0 : lagrangian_norm();
  info(2);
  info(16);
  // Replaced only after both outputs, which still see the -1. From here on a missing norm has to
  // count as large.
  if (o.B2N == -1.0) o.B2N = BIG;
  // The QP succeeded but proposes practically no correction: 6 at a feasible point, -5 at an
  // infeasible one.
  if (QPTERM >= 0 && o.DNORM <= 0.01 * o.EPSX * (o.EPSX + std::min(o.XN, 1.0))) {
    o.OPTITE = o.UPSI <= o.NRESTR * o.DELMIN ? 6.0f : -5.0f;
    return false;
  }
  if (QPTERM < 0) {
    message(10);
    if (o.CLOW > clow) o.TAUQP = std::max(1.0, largest_weight());
    // Limits the growth within one iteration to the cube of TAUQPFAC: with a factor of 10, a TAUQP
    // of 1 ends at 1000 at most.
    o.TAUQP = std::min(o.TAUQP, o.TAUQPFAC * o.TAUQPFAC * o.TAUQPFAC * tauqp);
  }
  o.B2N0 = o.B2N;
  o.UMIN = 0.0;
  o.UMINSCALED = 0.0;
  o.COMPLMEAS = QPTERM < 1 ? 1.0 : complementarity();
  return true;
}

// Searches along D, or skips the search when D promises no decrease, and then sorts the result:
// end the run, repeat from the head, switch to the subproblem, or accept. REPEATSTEP tells a first
// failure from a second.
Iteration::After Iteration::step_size() {
  const int32_t N = o.N;
  o.ITERINFO(o.ITERNO, 16) = o.XN;
  o.ITERINFO(o.ITERNO, 17) = o.DNORM;
  o.ITERINFO(o.ITERNO, 18) = o.PHASE;
  // Holds the evaluation count at the start until it is turned into a difference after the search.
  o.NFSEARCH = o.NFEVAL;
  if (o.DIRDER >= 0.0) {
    message(11);
    o.STEPRESULT = -2;
    o.SIG = 0.0;
  } else if (-o.DIRDER <= 2.3e-14 * (o.SCF * std::fabs(o.FX) + o.PSI + 1.0)) {
    o.SIG = 0.0;
    if (o.UPSI <= o.DELMIN * o.NRESTR) {
      o.OPTITE = 2.0f;
      o.STEPRESULT = 1;
    } else {
      // Not final yet: a first failure is repeated after a reset, and only a second one leaves
      // with this OPTITE.
      o.OPTITE = -1.0f;
      o.STEPRESULT = -1;
    }
  } else {
    if (o.PHASE > 0 && o.DNORM <= o.SD * (o.XN + o.SD) && o.SCF0 == 1.0 && o.UMINSCALED >= -o.SW &&
        !o.FULLSQP)
      o.PHASE = 2;
    if (o.PHASE == 2 && o.DNORM > o.XN + o.SD) o.PHASE = 1;
    O8SMAX();
    for (int32_t i = 1; i <= N; ++i) {
      o.DD[i] = 0.0;
      o.XTRIAL[i] = o.X[i] + o.D[i];
    }
    // The extra evaluations for the correction are made only if the full step stays within the
    // bounds, up to TAUBND.
    bool inside = true;
    for (int32_t i = 1; i <= N; ++i) {
      if (o.HASLOW[i] && o.XTRIAL[i] < o.XLOW[i] - o.TAUBND) inside = false;
      if (o.HASUP[i] && o.XTRIAL[i] > o.XUP[i] + o.TAUBND) inside = false;
    }
    if (o.PHASE == 2 && o.DNORM > 1.51657508881031e-8 * o.XN && !o.FULLSQP && inside) {
      if (o.BLOC) USER_EVAL(one1(o.XTRIAL), -1);
      bool err = false;
      for (int32_t i = 1; i <= o.NR; ++i) {
        const int32_t k = o.ACTLIST[o.COLORDER[i]];
        double val = 0.0;
        // For a constant gradient the linear model is exact, so the full step leaves no residual
        // to correct and val stays 0.
        if (!o.CONSTGRAD[k]) {
          o.CERR[k] = false;
          if (k <= o.NH)
            ESH(k, one1(o.XTRIAL), val);
          else
            ESG(k - o.NH, one1(o.XTRIAL), val);
          if (o.CERR[k]) err = true;
        }
        w2_[i] = -val;
      }
      // Solves for a correction DD that cancels the curvature error of the active restrictions at
      // the full step. A failed evaluation merely leaves it out, and a correction longer than half
      // of D is discarded.
      if (!err && o.NR > 0) {
        O8SOLT(1, o.NR, v(w2_), v(w3_));
        for (int32_t i = o.NR + 1; i <= N; ++i) w3_[i] = 0.0;
        O8HT(-1, 0, 1, o.NR, N, o.QRFACT, one1(o.HHBETA), v(w3_), v(w1_));
        for (int32_t i = 1; i <= N; ++i) w2_[o.PERM[i]] = w1_[i];
        double yl = 0.0;
        O8RGHT(o.QNMAT, v(w2_), one1(o.DD), yl, N);
        if (O8VECN(1, N, one1(o.DD)) > 0.5 * o.DNORM) {
          for (int32_t i = 1; i <= N; ++i) o.DD[i] = 0.0;
          message(6);
        }
      }
    }
    info(7);
    O8UNIM(std::min(1.0, o.STEPMAX));
  }
  o.NFSEARCH = o.NFEVAL - o.NFSEARCH;
  info(10);
  if (std::fabs(o.SCF * (o.FXPREV - o.FX) + o.PSIPREV - o.PSI) >
      o.EPSCHG * (o.SCF * std::fabs(o.FX) + o.PSI))
    o.NSMALLCHG = 0;
  else
    o.NSMALLCHG += 1;
  if (o.NSMALLCHG > o.NUMSM) {
    o.OPTITE = 7.0f;
    return After::done;
  }
  // Counts small steps only when SIGPREV was small too, so a single one leaves the counter
  // unchanged.
  if (o.SIG > 0.05)
    o.NSMALLSIG = 0;
  else if (o.SIGPREV <= 0.05)
    o.NSMALLSIG += 1;
  o.ITERINFO(o.ITERNO, 21) = o.SIG;
  o.ITERINFO(o.ITERNO, 22) = o.NFSEARCH;
  o.ITERINFO(o.ITERNO, 23) = o.DIRDER;
  o.ITERINFO(o.ITERNO, 24) = o.DSCAL;
  o.ITERINFO(o.ITERNO, 25) = o.COSDIR;
  o.ITERINFO(o.ITERNO, 26) = o.HITLIST[0];
  if (o.SIG == 0.0 && o.STEPRESULT == 1 && o.OPTITE == 2.0f) {
    info(17);
    return After::done;
  }
  // A tiny accepted step with a nearly dependent working set: the full subproblem is solved within
  // the same iteration instead of going on.
  if (o.STEPRESULT == 1 && o.SIG <= 1e-4 && o.ITERINFO(o.ITERNO, 13) > 10000.0 && !o.FULLSQP &&
      o.NRESTR > 0) {
    if (o.ITERINFO(o.ITERNO, 14) > 10000.0) O8INIM();
    o.REPEATSTEP = true;
    return After::subproblem;
  }
  if (o.STEPRESULT < 0) {
    // Second failure of this iteration. A badly conditioned regular step still gets a try with the
    // subproblem; otherwise the reason is fixed, with -1 from above kept.
    if (o.REPEATSTEP) {
      if (!o.FULLSQP && o.ITERINFO(o.ITERNO, 13) > 10000.0 && o.NRESTR > 0)
        return After::subproblem;
      if (o.STEPRESULT == -2)
        o.OPTITE = -4.0f;
      else if (!(o.SIG == 0.0 && o.OPTITE == -1.0f))
        o.OPTITE = -2.0f;
      return After::done;
    }
    // First failure: forget hit and dropped restrictions, reset the quasi-Newton matrix, undo the
    // widening and try the iteration again.
    message(7);
    o.REPEATSTEP = true;
    o.HITLIST[0] = 0;
    o.DROPLIST[0] = 0;
    o.NSMALLSIG = o.NMODUPD = 0;
    O8INIM();
    back_to_head();
    return o.UPSI >= o.TAU0 ? After::feasibility : After::head;
  }
  const double rd = o.NRESTR * o.DELMIN;
  if (o.FULLSQP && o.ITERNO > N &&
      std::fabs(o.FX - o.FXPREV) <= o.CHGTOL * (std::fabs(o.FX) + 1.0) && o.PHASE >= 0 &&
      o.UPSI <= rd && o.UPSIPREV <= rd && o.COMPLMEAS <= o.DELMIN * o.SW * o.NRESTR &&
      o.SLACKSUM <= o.UPSI && !o.REPEATSTEP) {
    o.OPTITE = 4.0f;
    return After::done;
  }
  if (o.FULLSQP && o.UPSI <= rd && o.UPSIPREV <= rd && o.B2N != -1.0 &&
      o.B2N <= 100.0 * o.EPSX * (o.GFN + 1.0) && o.PHASE >= 0 &&
      o.COMPLMEAS <= o.DELMIN * o.SW * o.NRESTR && o.SLACKSUM <= o.UPSI) {
    o.OPTITE = 3.0f;
    return After::done;
  }
  // A component has moved if its step reaches EPSX * (|x| + 0.01), for example 2.01e-5 for x = 2
  // and EPSX 1e-5. The 0.01 keeps the test usable near zero.
  bool moved = false;
  for (int32_t i = 1; i <= N; ++i)
    if (std::fabs(o.STEPX[i]) >= o.EPSX * (std::fabs(o.X[i]) + 0.01)) moved = true;
  o.NOXCHG = moved ? 0 : o.NOXCHG + 1;
  if (o.NOXCHG > o.NRE && o.FULLSQP) {
    o.OPTITE = 5.0f;
    return After::done;
  }
  return After::update;
}

Iteration::After Iteration::update() {
  const int32_t N = o.N;
  o.XN = O8VECN(1, N, X());
  o.REPEATSTEP = false;
  // Must run before the gradients are renewed, as it needs those of the previous point; the second
  // call then differs through the gradients alone, with the same multipliers.
  O8EGPH(one1(o.GRADLAGOLD));
  for (int32_t i = 1; i <= o.NRESTR; ++i)
    if (!o.CONSTGRAD[i]) o.GRADVALID[i] = false;
  if (!o.CONSTGRAD[0]) o.GRADVALID[0] = false;
  if (o.BLOC) USER_EVAL(X(), 2);
  // In phase -1 the gradient stays marked invalid, and feasibility computes it if the objective
  // comes in.
  if (o.PHASE >= 0 && !o.CONSTGRAD[0]) {
    ESGRADF(X(), one1(o.GRADF));
    o.GRADVALID[0] = true;
  }
  for (int32_t p = 1; p <= o.ACTLIST[0]; ++p) restriction_gradient(o.ACTLIST[p]);
  O8EGPH(one1(o.GRADLAGNEW));
  double sn = 0.0, yn = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    sn += (o.X[i] - o.XPREV[i]) * (o.X[i] - o.XPREV[i]);
    yn += (o.GRADLAGNEW[i] - o.GRADLAGOLD[i]) * (o.GRADLAGNEW[i] - o.GRADLAGOLD[i]);
  }
  // Half the root of the ratio of gradient change to step length: lengths 4 and 1 give 0.5 * 2 =
  // 1. Without a step or a change the old value stays.
  if (sn > 0.0) {
    const double r = std::sqrt(std::sqrt(yn) / std::sqrt(sn));
    if (r != 0.0 && o.PHASE >= 0) o.QNSCALE = std::max(1.0 / o.SCFM, std::min(o.SCFM, 0.5 * r));
  }
  // Rebuilds the working set at the new point. The old flags go to ACTFLAG0 first, because the
  // next regular_step compares against them.
  o.ACTLIST[0] = 0;
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    o.UOLD[i] = o.U[i];
    o.ACTFLAG0[i] = o.ACTFLAG[i];
    o.RESPREV[i] = o.RESVAL[i];
    bool act = i <= o.NH;
    if (!act && o.RESVAL[i] / o.GRADRESN[i] <= o.DELMIN) act = true;
    o.ACTFLAG[i] = act ? 1 : 0;
    if (act) activate(i);
  }
  if (o.SCF != 0.0) {
    // After more than NRE modified updates or small steps the matrix is started afresh instead of
    // updated.
    if (o.NMODUPD > o.NRE || o.NSMALLSIG > o.NRE) {
      o.NMODUPD = o.NSMALLSIG = 0;
      O8INIM();
    } else {
      O8BFGS();
      info(14);
    }
  }
  if (o.ITERINFO(o.ITERNO, 27) == 1.0) {
    // The test of ITERNO comes first so that row 0 is never read. Only modifications in two
    // successive rows are counted.
    if (o.ITERNO < 2 || o.ITERINFO(o.ITERNO, 29) == 0.0 || o.ITERINFO(o.ITERNO - 1, 29) == 0.0)
      o.NMODUPD = 0;
    else
      o.NMODUPD += 1;
  }
  return o.PHASE == -1 ? After::feasibility : After::head;
}

// Each pass starts at the stage in at. Feasibility falls through to head, while a start at the
// subproblem skips both and reuses the present working set.
void Iteration::run() {
  if (!start()) return;
  enum class At { feasibility, head, subproblem } at = At::feasibility;
  for (;;) {
    if (at == At::feasibility) {
      if (!feasibility()) return;
      at = At::head;
    }
    Step s = Step::subproblem;
    if (at == At::head) {
      s = head();
      if (s == Step::done) return;
    }
    if (s == Step::regular) {
      if (!regular_step()) return;
    } else {
      retry_ = false;
      if (!subproblem_step()) return;
      if (retry_) {
        at = o.SCF == 0.0 ? At::feasibility : At::head;
        continue;
      }
    }
    After a = step_size();
    if (a == After::done) return;
    if (a == After::update) a = update();
    at = a == After::feasibility  ? At::feasibility
         : a == After::subproblem ? At::subproblem
                                  : At::head;
  }
}

}  // namespace

void O8OPTI() {
  Iteration it;
  it.run();
}

}  // namespace pellam
