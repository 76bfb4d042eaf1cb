// o8qpdu.cpp: the dual QP solver of the full SQP step, its factor updates
// and the processing of its solution.
#include "DONLP2/o8qpdu.h"

#include <algorithm>
#include <cmath>

#include "DONLP2/o8bfgs.h"
#include "DONLP2/o8fin.h"
#include "DONLP2/o8unim.h"

namespace pellam {

namespace {

// A plane reflection of the pair (a, b) onto (value, 0); skip when a = b = 0.
struct Reflection {
  // skip stays true only for a pair of length zero. The other fields then describe no reflection,
  // so callers test skip before using them.
  bool skip = true;
  double value = 0.0, co = 0.0, si = 0.0, nu = 0.0;

  // Flipping the signs keeps co >= 0, so the divisor 1 + co is at least 1. Example: (-3, 4) has
  // length 5 and co = -0.6; after the flip value = -5, co = 0.6, si = -0.8 and nu = -0.5.
  Reflection(double a, double b) {
    double h = O8DSQ1(a, b);
    if (h == 0.0) return;
    skip = false;
    co = a / h;
    si = b / h;
    if (co < 0.0) {
      h = -h;
      co = -co;
      si = -si;
    }
    value = h;
    nu = si / (1.0 + co);
  }
  // Gives t1*co + t2*si and t1*si - t2*co, the second through nu with one multiplication less. n1
  // is held apart because t2 still needs the old t1. With the pair (-3, 4) above: n1 = -5, t2 =
  // -0.5 * (-3 - 5) - 4 = 0.
  void apply(double& t1, double& t2) const {
    const double n1 = t1 * co + t2 * si;
    t2 = nu * (t1 + n1) - t2;
    t1 = n1;
  }
};

// The ratio of the two extremes is the condition estimate QPCOND, and RDIAGMAX scales the zero
// tests. It must run again after every change of R's diagonal; an empty working set gives 1 and 1.
void diag_extremes() {
  O8QPStorage& q = O8QP;
  q.RDIAGMAX = q.RDIAGMIN = 1.0;
  if (q.WSLEN > 0) q.RDIAGMAX = q.RDIAGMIN = std::fabs(q.RMAT(1, 1));
  for (int32_t i = 2; i <= q.WSLEN; ++i) {
    const double a = std::fabs(q.RMAT(i, i));
    q.RDIAGMAX = std::max(q.RDIAGMAX, a);
    q.RDIAGMIN = std::min(q.RDIAGMIN, a);
  }
}

void rotate_columns(O8Mat& M, int32_t rows, int32_t j1, int32_t j2, const Reflection& r) {
  double* c1 = &M(1, j1);
  double* c2 = &M(1, j2);
  for (int32_t i = 0; i < rows; ++i) r.apply(c1[i], c2[i]);
}

// Drops the unused element 0, so that index 1 of the view is v[1]. The routines write their
// results through it into v, which must not be resized meanwhile.
Vec1 view(std::vector<double>& v) { return Vec1(v.data() + 1, v.size() - 1); }

// Weighted infeasibility of values V with weights W.
double weighted_infeasibility(const std::vector<double>& W, const std::vector<double>& V) {
  const O8Storage& o = O8;
  double s = 0.0;
  // Equalities count with either sign, inequalities only when negative. Example: NH = 1, W = (2,
  // 3), V = (-0.5, -1) gives 1 + 3 = 4; with V[2] = +1 it gives 1.
  for (int32_t i = 1; i <= o.NRESTR; ++i)
    s += i <= o.NH ? W[i] * std::fabs(V[i]) : -W[i] * std::min(V[i], 0.0);
  return s;
}

double largest_weight() {
  double w = 0.0;
  for (int32_t i = 1; i <= O8.NRESTR; ++i) w = std::max(w, O8.WEIGHT[i]);
  return w;
}

// The normal of QP inequality k into QPNORMAL (cleared over QPDIM); returns
// its constant.
double inequality_normal(int32_t k) {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  std::fill(q.QPNORMAL.begin(), q.QPNORMAL.end(), 0.0);
  if (k <= o.NR) {
    q.QPNORMAL[k] = 1.0;
    return 0.0;
  }
  // Inequalities 1..NR are the slack bounds, the later ones the active inequality restrictions,
  // which follow the NH equalities in ACTLIST. Example: NR = 5, NH = 2 maps k = 6 to position 3
  // and k = 8, the last, to position 5.
  const int32_t pos = o.NH + k - o.NR;
  const int32_t r = o.ACTLIST[pos];
  q.QPNORMAL[pos] = 1.0;
  for (int32_t i = 1; i <= o.N; ++i) q.QPNORMAL[o.NR + i] = o.GRADRES(i, r);
  return o.RESVAL[r];
}

// The slack of equality i enters against the sign of the residual, so a non-negative slack can
// always absorb it: with d = 0 the row is met by slack = |RESVAL[i]|.
double equality_normal(int32_t i) {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  std::fill(q.QPNORMAL.begin(), q.QPNORMAL.end(), 0.0);
  q.QPNORMAL[i] = o.RESVAL[i] > 0.0 ? -1.0 : 1.0;
  for (int32_t l = 1; l <= o.N; ++l) q.QPNORMAL[o.NR + l] = o.GRADRES(l, i);
  return o.RESVAL[i];
}

// b_k + n_k^T y of QP inequality k, without building the normal.
double inequality_value(int32_t k) {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  if (k <= o.NR) {
    q.CONCONST[k] = 0.0;
    return q.QPSOL[k];
  }
  const int32_t pos = o.NH + k - o.NR;
  const int32_t r = o.ACTLIST[pos];
  q.CONCONST[k] = o.RESVAL[r];
  double s = q.QPSOL[pos] + o.RESVAL[r];
  for (int32_t i = 1; i <= o.N; ++i) s += o.GRADRES(i, r) * q.QPSOL[o.NR + i];
  return s;
}

double dot_qp(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0.0;
  for (int32_t i = 1; i <= O8QP.QPDIM; ++i) s += a[i] * b[i];
  return s;
}

// A dual active-set method over the NR slacks followed by the N components of d. It starts at the
// unconstrained minimum and adds violated constraints one at a time. WSLIST(1..WSLEN) holds the
// working set, inequalities as positive numbers and equalities as negative ones, which keeps
// equalities from being dropped. J and R factor the working normals: J^T N has R on top and zeros
// below. Call setup() once, then start() before each iterate().
class DualSolver {
 public:
  // Step 1: once per call.
  void setup() {
    O8Storage& o = O8;
    O8QPStorage& q = O8QP;
    const int32_t NR = o.NR;
    q.QPDIM = NR + o.N;
    q.QPNEQ = o.NH;
    q.QPNINEQ = 2 * NR - o.NH;
    q.QPINF = 1.0e292;
    // Both branches grow with NR and share a floor: for NR = 10 analytic gradients give 4.6e-12,
    // and numerical ones give the same until EPDI exceeds 2.3e-13.
    q.QPTOL = o.ANAL ? (2.0 * NR * 2.3e-16) * 1000.0 : 2.0 * NR * std::max(o.EPDI, 2.3e-13);
    q.QPTERM = 0;
    // Also clears the work vectors and sets WSLEN to 0, so it has to precede anything that fills
    // them.
    o8qp_size(q.QPDIM, q.QPNINEQ + q.QPNEQ);
    // A zero gradient means no d can change that restriction to first order, so success_path()
    // leaves its slack out of the acceptance test through this factor 0.
    q.GRADNZ.assign(static_cast<std::size_t>(NR) + 1, 1.0);
    for (int32_t j = 1; j <= NR; ++j) {
      if (O8VECN(1, o.N, o.GRADRES.col(o.ACTLIST[j])) == 0.0) {
        q.GRADNZ[j] = 0.0;
        if (!o.SILENT) O8MSG(8);
      }
    }
    v_.assign(static_cast<std::size_t>(o.N) + 1, 0.0);
    w_.assign(static_cast<std::size_t>(o.N) + 1, 0.0);
    gsc_.assign(static_cast<std::size_t>(o.N) + 1, 0.0);
  }

  // Step 2: the start, once per TAUQP.
  void start() {
    O8Storage& o = O8;
    O8QPStorage& q = O8QP;
    const int32_t NR = o.NR, N = o.N, DIM = q.QPDIM;
    q.NOINCR = 0;
    std::fill(q.JTNORMAL.begin(), q.JTNORMAL.end(), 0.0);
    std::fill(q.JMAT.a.begin(), q.JMAT.a.end(), 0.0);
    std::fill(q.RMAT.a.begin(), q.RMAT.a.end(), 0.0);
    q.RDIAGMAX = q.RDIAGMIN = 1.0;
    // take_solution() writes only the multipliers of restrictions in the working set; the others
    // must already be zero here.
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.U[i] = 0.0;
    o.ITERINFO(o.ITERNO, 19) = o.CLOW;
    o.ITERINFO(o.ITERNO, 20) = largest_weight();
    o.ITERINFO(o.ITERNO, 31) = o.TAUQP;
    std::fill(q.QPMULT.begin(), q.QPMULT.end(), 0.0);
    // Regularisation of the quasi-Newton factor, kept after the call.
    double big = 0.0;
    // O8RINV divides by this diagonal. Entries of either sign that are small against the largest
    // one are replaced by the positive floor; with RHO1 = 1e-16 and big = 4 the floor is 4e-7.
    for (int32_t i = 1; i <= N; ++i) big = std::max(big, std::fabs(o.QNMAT(i, i)));
    const double floor = std::sqrt(o.RHO1) * 10.0 * big;
    for (int32_t i = 1; i <= N; ++i)
      if (std::fabs(o.QNMAT(i, i)) < floor) o.QNMAT(i, i) = floor;
    // The inverse fills the lower right N by N block of J; the slack block is set below as a
    // multiple of the identity.
    O8RINV(MAXN, N, o.QNMAT, MAXN + MAXRESTR, DIM, q.JMAT);
    q.QNMAXDIAG = 0.0;
    q.JMAXDIAG = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
      q.QNMAXDIAG = std::max(q.QNMAXDIAG, std::fabs(o.QNMAT(i, i)));
      q.JMAXDIAG = std::max(q.JMAXDIAG, std::fabs(q.JMAT(NR + i, NR + i)));
    }
    double m = 0.0;
    for (int32_t j = 1; j <= N; ++j)
      for (int32_t i = 1; i <= j; ++i) m += o.QNMAT(i, j) * o.QNMAT(i, j);
    m /= N;
    q.SLACKWEIGHT = 1.0 / std::sqrt(m);
    for (int32_t j = 1; j <= NR; ++j) q.JMAT(j, j) = q.SLACKWEIGHT;
    // Every slack costs TAUQP per unit, so raising TAUQP pushes the solution towards smaller
    // slacks.
    for (int32_t j = 1; j <= NR; ++j) q.QPGRAD[j] = o.TAUQP;
    for (int32_t i = 1; i <= N; ++i) q.QPGRAD[NR + i] = o.SCF * o.GRADF[i];
    // The unconstrained minimum of the d part.
    for (int32_t i = 1; i <= N; ++i) gsc_[i] = o.SCF * o.GRADF[i];
    double yl = 0.0;
    O8LEFT(o.QNMAT, view(gsc_), view(v_), yl, N);
    O8RGHT(o.QNMAT, view(v_), view(w_), yl, N);
    for (int32_t j = 1; j <= NR; ++j) q.QPSOL[j] = 0.0;
    for (int32_t i = 1; i <= N; ++i) q.QPSOL[NR + i] = -w_[i];
    // At the minimum of a quadratic its value is half the linear term. Example: 2*d*d + 2*d has
    // its minimum at d = -0.5 with value -0.5 = 0.5 * 2 * (-0.5).
    q.QPOBJ = 0.5 * O8SC1(1, DIM, view(q.QPGRAD), view(q.QPSOL));
    q.QPOBJMAX = q.QPOBJ;
    // The slack bounds form the first working set. R's diagonal is that of
    // J1^T N, the slack scale, so that J and R describe one factorisation.
    q.WSLEN = NR;
    for (int32_t j = 1; j <= NR; ++j) {
      q.WSLIST[j] = j;
      q.RMAT(j, j) = q.SLACKWEIGHT;
      // With all slacks at zero the multiplier of each bound must balance the linear cost TAUQP of
      // its slack, so the start is stationary and dual feasible.
      q.QPMULT[j] = o.TAUQP;
    }
    diag_extremes();
  }

  // Steps 3 and 4: sets QPTERM to 1, -2 or -3.
  void iterate() {
    if (!equality_phase()) return;
    inequality_phase();
  }

 private:
  std::vector<double> v_, w_, gsc_;

  void fail(int32_t code, int32_t msg) {
    O8QP.QPTERM = code;
    if (!O8.SILENT) O8MSG(msg);
  }

  // Multipliers after a step of length t along the dual direction.
  void step_multipliers(double t) {
    O8QPStorage& q = O8QP;
    for (int32_t p = 1; p <= q.WSLEN; ++p) {
      q.QPMULTNEW[p] -= t * q.DUALSTEP[p];
      // Rounding can push a blocking inequality slightly below zero, and a negative multiplier
      // would spoil the next ratio test. Equality multipliers may have either sign and are left
      // alone.
      if (q.WSLIST[p] > 0 && q.QPMULTNEW[p] < 0.0) q.QPMULTNEW[p] = 0.0;
    }
    // The candidate sits one place behind the working set, and its multiplier grows by the step
    // length itself.
    q.QPMULTNEW[q.WSLEN + 1] += t;
  }

  // Rule 4.5: drops the inequalities whose multiplier fell to QPTOL; whether
  // any was dropped.
  bool remove_zero_multipliers() {
    O8QPStorage& q = O8QP;
    // The numbers are collected before any removal because O8DLCD shifts positions. Example: from
    // the list 1, 4, 7 dropping 1 moves 4 to the first place, so a stored position would be wrong.
    drop_.clear();
    for (int32_t p = 1; p <= q.WSLEN; ++p)
      if (q.WSLIST[p] > 0 && q.QPMULTNEW[p] <= q.QPTOL) drop_.push_back(q.WSLIST[p]);
    for (int32_t k : drop_) {
      // A dropped inequality becomes selectable again.
      if (k < static_cast<int32_t>(q.WSFREE.size())) q.WSFREE[k] = k;
      O8DLCD(q.WSLIST, k);
    }
    return !drop_.empty();
  }
  std::vector<int32_t> drop_;

  // The progress test; false when the solver stalls.
  bool progress() {
    // The objective of a dual method should rise from step to step. More than NRESTRQP successive
    // steps without a new maximum end the solve with -3, which bounds cycling.
    O8QPStorage& q = O8QP;
    if (q.QPOBJ > q.QPOBJMAX * 1.0000000000000002 + 2.3e-16) {
      q.NOINCR = 0;
    } else {
      q.NOINCR += 1;
      if (q.NOINCR > O8.NRESTRQP) {
        fail(-3, 21);
        return false;
      }
    }
    q.QPOBJMAX = std::max(q.QPOBJ, q.QPOBJMAX);
    return true;
  }

  // The order matters: O8ZUP forms J^T n from QPNORMAL in JTNORMAL, and O8RUP reads it from there.
  void directions() {
    O8QPStorage& q = O8QP;
    O8ZUP(view(q.PRIMSTEP));
    if (q.WSLEN > 0) O8RUP(view(q.DUALSTEP));
  }

  // An equality may be violated on either side, so unlike in add() the step t can be negative.
  // Each equality stays in the loop until it has entered the working set or the solve fails.
  bool equality_phase() {
    O8Storage& o = O8;
    O8QPStorage& q = O8QP;
    const double INF = q.QPINF;
    for (int32_t i = 1; i <= o.NH; ++i) {
      for (int32_t p = 1; p <= q.WSLEN; ++p) q.QPMULTNEW[p] = q.QPMULT[p];
      for (;;) {
        q.QPMULTNEW[q.WSLEN + 1] = 0.0;
        q.WSLIST[q.WSLEN + 1] = -(o.NR + i);
        equality_normal(i);
        directions();
        const double zz = O8VECN(1, q.QPDIM, view(q.PRIMSTEP));
        const double zn = dot_qp(q.PRIMSTEP, q.QPNORMAL);
        const double e = -dot_qp(q.QPNORMAL, q.QPSOL) - o.RESVAL[i];
        double t2;
        // With no usable primal direction the normal depends on the working set, and moving y
        // cannot reduce the residual. An infinite t2 with the sign of e then leaves only a step in
        // the multipliers.
        if (zz < q.QPTOL * q.RDIAGMAX || zn <= 0.0)
          t2 = e < 0.0 ? -INF : INF;
        else
          t2 = e / zn;
        double t1 = INF, t;
        if (t2 <= 0.0) {
          // For a negative t the multipliers that shrink are those with a negative DUALSTEP.
          // Example: multiplier 0.6 and DUALSTEP -0.2 allow t down to -3, where 0.6 - (-3) *
          // (-0.2) = 0. The limit nearer to zero wins.
          for (int32_t p = 1; p <= q.WSLEN; ++p)
            if (q.WSLIST[p] > 0 && q.DUALSTEP[p] < 0.0)
              t1 = std::min(t1, q.QPMULTNEW[p] / std::fabs(q.DUALSTEP[p]));
          t1 = -t1;
          t = t1 > t2 ? t1 : t2;
        } else {
          for (int32_t p = 1; p <= q.WSLEN; ++p)
            if (q.WSLIST[p] > 0 && q.DUALSTEP[p] > 0.0)
              t1 = std::min(t1, q.QPMULTNEW[p] / q.DUALSTEP[p]);
          t = t1 < t2 ? t1 : t2;
        }
        // Neither a primal step nor a blocking multiplier limits t, so the constraints contradict
        // each other.
        if (std::fabs(t) >= INF) {
          fail(-2, 20);
          return false;
        }
        if (std::fabs(t2) >= INF) {
          step_multipliers(t);
          remove_zero_multipliers();
          continue;
        }
        for (int32_t l = 1; l <= q.QPDIM; ++l) q.QPSOL[l] += t * q.PRIMSTEP[l];
        step_multipliers(t);
        q.QPOBJ += t * zn * (t / 2.0 + q.QPMULTNEW[q.WSLEN + 1]);
        if (!progress()) return false;
        // If t1 and t2 differ clearly, either the step was cut short and a blocking inequality
        // must go before another try, or the equality is met. If they agree within QPTOL both
        // happen at once: the blocking inequality leaves and the equality still enters.
        if (std::fabs(t2 - t1) > q.QPTOL) {
          if (t != t2) {
            remove_zero_multipliers();
            continue;
          }
        } else if (remove_zero_multipliers()) {
          // J changed: the equality's J^T n is taken anew.
          O8ZUP(view(q.PRIMSTEP));
        }
        // O8ADCD takes over the place WSLEN + 1, so the number has to stand there for the current
        // WSLEN, which a removal may have lowered.
        q.WSLIST[q.WSLEN + 1] = -(o.NR + i);
        O8ADCD();
        break;
      }
      for (int32_t p = 1; p <= q.WSLEN; ++p) q.QPMULT[p] = q.QPMULTNEW[p];
    }
    return true;
  }

  // After yes the constraint values are formed afresh; after degenerate the next candidate is
  // tried with the same values; after failed QPTERM is already set.
  enum class Added { yes, degenerate, failed };

  void inequality_phase() {
    O8QPStorage& q = O8QP;
    const int32_t NINEQ = q.QPNINEQ;
    // WSFREE[k] = k marks a selectable inequality, 0 one in the working set.
    for (int32_t k = 1; k <= NINEQ; ++k) q.WSFREE[k] = k;
    for (;;) {
      // Selection start.
      for (int32_t p = 1; p <= q.WSLEN; ++p)
        if (q.WSLIST[p] > 0) q.WSFREE[q.WSLIST[p]] = 0;
      q.VIOLSUM = 0.0;
      for (int32_t k = 1; k <= NINEQ; ++k) {
        q.ADDABLE[k] = 1;
        q.CONVAL[k] = inequality_value(k);
        q.VIOLSUM += std::min(q.CONVAL[k], 0.0);
      }
      for (int32_t p = 1; p <= q.WSLEN; ++p) {
        q.WSLISTSAVE[p] = q.WSLIST[p];
        q.QPMULTSAVE[p] = q.QPMULT[p];
      }
      for (int32_t l = 1; l <= q.QPDIM; ++l) q.QPSOLSAVE[l] = q.QPSOL[l];
      for (;;) {
        int32_t ip = 0;
        // Starting from 0 with a strict comparison admits only violated constraints, and a tie
        // goes to the lowest number. Values 0.2, -0.1, -0.4 select the third.
        double most = 0.0;
        for (int32_t k = 1; k <= NINEQ; ++k) {
          if (q.WSFREE[k] != 0 && q.ADDABLE[k] != 0 && q.CONVAL[k] < most) {
            most = q.CONVAL[k];
            ip = k;
          }
        }
        q.QPCOND = q.WSLEN < 2 ? 1.0 : q.RDIAGMAX / q.RDIAGMIN;
        // The tolerated violation grows with the conditioning of the quasi-Newton factor and of R,
        // since the values of the constraints cannot be more accurate than that.
        const double bound = q.QPTOL * (q.QNMAXDIAG * q.JMAXDIAG + q.QPCOND);
        if (!(std::fabs(q.VIOLSUM) > bound && ip != 0)) {
          if (std::fabs(q.VIOLSUM) > bound && !O8.SILENT) O8MSG(10);
          q.QPTERM = 1;
          return;
        }
        const Added a = add(ip, most);
        if (a == Added::failed) return;
        if (a == Added::yes) break;
      }
    }
  }

  // Works on the trial multipliers QPMULTNEW and copies them to QPMULT only once the constraint
  // has entered. Partial steps repeat the loop with a smaller working set until the constraint is
  // met.
  Added add(int32_t ip, double viol) {
    O8QPStorage& q = O8QP;
    const double INF = q.QPINF;
    q.CONCONST[ip] = inequality_normal(ip);
    for (int32_t p = 1; p <= q.WSLEN; ++p) q.QPMULTNEW[p] = q.QPMULT[p];
    q.QPMULTNEW[q.WSLEN + 1] = 0.0;
    q.WSLIST[q.WSLEN + 1] = ip;
    for (;;) {
      directions();
      double t1 = INF;
      // The first multiplier to reach zero limits the dual step. Multipliers 0.6 and 1.0 with
      // DUALSTEP 0.2 and 0.5 give the ratios 3 and 2, so t1 = 2 and the second one blocks.
      for (int32_t p = 1; p <= q.WSLEN; ++p)
        if (q.WSLIST[p] > 0 && q.DUALSTEP[p] > 0.0)
          t1 = std::min(t1, q.QPMULTNEW[p] / q.DUALSTEP[p]);
      const double zz = O8VECN(1, q.QPDIM, view(q.PRIMSTEP));
      const double zn = dot_qp(q.PRIMSTEP, q.QPNORMAL);
      // A step t raises the constraint value by t * zn. Example: CONVAL = -0.5 and zn = 0.25 need
      // t2 = 2 to reach zero.
      const double t2 = (zz < q.QPTOL * q.RDIAGMAX || zn <= 0.0) ? INF : -q.CONVAL[ip] / zn;
      const double t = t1 < t2 ? t1 : t2;
      if (t >= INF) {
        fail(-2, 20);
        return Added::failed;
      }
      // Only the multipliers move here; y is unchanged, so CONVAL[ip] remains valid for the next
      // pass.
      if (t2 >= INF) {
        step_multipliers(t);
        remove_zero_multipliers();
        continue;
      }
      for (int32_t l = 1; l <= q.QPDIM; ++l) q.QPSOL[l] += t * q.PRIMSTEP[l];
      step_multipliers(t);
      q.QPOBJ += t * zn * (t / 2.0 + q.QPMULTNEW[q.WSLEN + 1]);
      if (!progress()) return Added::failed;
      if (t2 <= t1 - q.QPTOL) break;
      // The point has moved, and after a partial step the next t2 must start from the remaining
      // violation.
      q.CONVAL[ip] = ip > O8.NR ? dot_qp(q.QPNORMAL, q.QPSOL) + q.CONCONST[ip] : q.QPSOL[ip];
      const bool dropped = remove_zero_multipliers();
      if (t2 <= t1 + q.QPTOL) {
        // J changed: the constraint's J^T n is taken anew.
        if (dropped) O8ZUP(view(q.PRIMSTEP));
        break;
      }
    }
    // This is the length of the part of J^T n outside the working set, which O8ADCD would turn
    // into R's next diagonal element. If it is negligible the normal is numerically dependent, and
    // O8RUP would later divide by almost zero.
    const double rii = O8VECN(q.WSLEN + 1, q.QPDIM, view(q.JTNORMAL));
    if (rii < q.RDIAGMAX * 2.3e-16) {
      q.DEGRESTR = ip;
      q.DEGWSLEN = q.WSLEN;
      for (int32_t p = 1; p <= q.WSLEN; ++p) q.DEGWSLIST[p] = q.WSLIST[p];
      q.DEGVIOL = viol;
      q.DEGRII = rii;
      if (!O8.SILENT) O8MSG(19);
      // Bars the constraint until another one has been added; otherwise the selection would pick
      // it again at once.
      q.ADDABLE[ip] = 0;
      for (int32_t k = 1; k <= q.QPNINEQ; ++k) q.WSFREE[k] = k;
      for (int32_t p = 1; p <= q.WSLEN; ++p) {
        q.WSLIST[p] = q.WSLISTSAVE[p];
        if (q.WSLIST[p] > 0) q.WSFREE[q.WSLIST[p]] = 0;
        q.QPMULTNEW[p] = q.QPMULTSAVE[p];
      }
      for (int32_t l = 1; l <= q.QPDIM; ++l) q.QPSOL[l] = q.QPSOLSAVE[l];
      return Added::degenerate;
    }
    O8ADCD();
    q.WSFREE[ip] = 0;
    for (int32_t p = 1; p <= q.WSLEN; ++p) q.QPMULT[p] = q.QPMULTNEW[p];
    return Added::yes;
  }
};

// D, DNORM, SLACKSUM, column 32 and U from the QP's iterate.
void take_solution() {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  for (int32_t i = 1; i <= o.N; ++i) o.D[i] = q.QPSOL[o.NR + i];
  o.DNORM = O8VECN(1, o.N, one1(o.D));
  o.SLACKSUM = 0.0;
  for (int32_t j = 1; j <= o.NR; ++j) o.SLACKSUM += std::fabs(q.QPSOL[j]);
  o.ITERINFO(o.ITERNO, 32) = o.SLACKSUM;
  for (int32_t p = 1; p <= q.WSLEN; ++p) {
    // Undoes the numbering of WSLIST. Example with NR = 5, NH = 2: -7 is equality 2 and 8 is the
    // restriction ACTLIST[5]. The numbers 1..NR are slack bounds, whose multipliers belong to no
    // restriction.
    const int32_t w = q.WSLIST[p];
    if (w < 0)
      o.U[-w - o.NR] = q.QPMULT[p];
    else if (w > o.NR)
      o.U[o.ACTLIST[o.NH + w - o.NR]] = q.QPMULT[p];
  }
}

// Leaves its result in QPNORMAL(1..N), overwriting the last constraint normal, so B2N has to be
// taken from it before that vector is used again.
void lagrangian_gradient() {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  for (int32_t l = 1; l <= o.N; ++l) q.QPNORMAL[l] = o.SCF * o.GRADF[l];
  for (int32_t i = 1; i <= o.NRESTR; ++i)
    if (o.U[i] != 0.0)
      for (int32_t l = 1; l <= o.N; ++l) q.QPNORMAL[l] -= o.GRADRES(l, i) * o.U[i];
}

}  // namespace

// Needs U, RESSLACK, ACTFLAG and RESVAL of the current iterate. A slack larger than the violation
// itself sets the weight to the bare multiplier, which is the way a weight can fall here.
double o8_standard_weight(int32_t i) {
  const O8Storage& o = O8;
  const double u = o.U[i], au = std::fabs(u), w = o.WEIGHT[i];
  const double m = o.WEIGHTFAC * au + o.TAU;
  const double slack = O8QP.RESSLACK[i];
  if (i > o.NH) {
    if (o.ACTFLAG[i] != 1) return w;
    if (slack > std::max(-o.RESVAL[i], O8QP.QPTOL)) return au;
    if (u <= w + o.TAU && u <= w) return w + 2.0 * o.TAU;
    return std::max(w, m);
  }
  if (slack > std::fabs(o.RESVAL[i])) return au;
  // A multiplier just above the weight lifts it clear by 2*TAU. Example: w = 1, au = 1.05, TAU =
  // 0.1 gives 1.2.
  if (w <= au && au <= w + o.TAU) return w + 2.0 * o.TAU;
  return std::max(w, m);
}

// Inactive inequalities lose a fifth of their weight, down to TAU. Active ones with a small slack
// fall at most halfway to the multiplier: w = 10, au = 2, WEIGHTFAC = 1, TAU = 0.1 gives max(2.1,
// 6) = 6. Equalities go straight to m.
double o8_decrease_weight(int32_t i) {
  const O8Storage& o = O8;
  const double au = std::fabs(o.U[i]), w = o.WEIGHT[i];
  const double m = o.WEIGHTFAC * au + o.TAU, a = (au + w) / 2.0;
  const double slack = O8QP.RESSLACK[i], tol = O8QP.QPTOL, r = o.RESVAL[i];
  if (i > o.NH) {
    if (o.ACTFLAG[i] == 0) return std::max(0.8 * w, o.TAU);
    const bool small = r >= 0.0 ? slack <= tol : slack <= -r + tol;
    return small ? std::max(m, a) : au;
  }
  return std::fabs(slack) <= std::fabs(r) + tol ? m : au;
}

namespace {

void standard_update() {
  O8Storage& o = O8;
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    o.WEIGHTNEW[i] = o8_standard_weight(i);
    if (o.WEIGHTNEW[i] != o.WEIGHT[i]) o.LASTSCFCHG = o.ITERNO;
    if (o.WEIGHTNEW[i] > o.WEIGHT[i]) o.LASTINCW = o.ITERNO;
    if (o.WEIGHTNEW[i] < o.WEIGHT[i]) o.LASTDECW = o.ITERNO;
    o.WEIGHT[i] = o.WEIGHTNEW[i];
  }
  // Both sums are formed again with the new weights, so that the reference point and the current
  // point stay comparable.
  o.PSIST = weighted_infeasibility(o.WEIGHT, o.RESREF);
  o.PSI = weighted_infeasibility(o.WEIGHT, o.RESVAL);
  if (!o.SILENT) O8INFO(12);
  o.ITERINFO(o.ITERNO, 20) = largest_weight();
  o.ITERINFO(o.ITERNO, 19) = o.CLOW;
}

// done leaves O8QPDU, restart solves again with the raised TAUQP, and descent goes on to the check
// of the directional derivative.
enum class Next { done, restart, descent };

// The end with no usable direction.
void no_direction(bool clear_dirder) {
  O8Storage& o = O8;
  if (!o.SILENT) O8MSG(5);
  O8QP.QPTERM = -1;
  o.ITERINFO(o.ITERNO, 30) = -1.0;
  o.ITERINFO(o.ITERNO, 31) = o.TAUQP;
  o.ITERINFO(o.ITERNO, 32) = o.SLACKSUM;
  for (int32_t i = 1; i <= o.N; ++i) o.D[i] = 0.0;
  o.DNORM = 0.0;
  if (clear_dirder) o.DIRDER = 0.0;
}

Next success_path() {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  o.ITERINFO(o.ITERNO, 30) = 1.0;
  o.ITERINFO(o.ITERNO, 13) = q.QPCOND;
  o.ITERINFO(o.ITERNO, 14) = q.QNMAXDIAG * q.JMAXDIAG;
  take_solution();
  o.ITERINFO(o.ITERNO, 31) = o.TAUQP;
  lagrangian_gradient();
  o.B2N = O8VECN(1, o.N, view(q.QPNORMAL));
  // U belongs to the scaled objective; the division brings the norm back to the scale of GFN, with
  // which it is compared. With SCF = 0 there is no such scale.
  if (o.SCF != 0.0) o.B2N /= o.SCF;
  double s = 0.0;
  for (int32_t j = 1; j <= o.NR; ++j) s += std::fabs(q.QPSOL[j]) * q.GRADNZ[j];
  const double feas = o.DELMIN * o.NRESTR;
  // The point is feasible, the slacks are negligible and the gradient of the Lagrangian is small
  // against GFN + 1, so the iteration ends here with a zero step.
  if (o.UPSI <= feas && o.B2N <= (o.GFN + 1.0) * o.EPSX * 100.0 && o.PHASE >= 0 &&
      o.SLACKSUM <= feas) {
    for (int32_t i = 1; i <= o.N; ++i) o.D[i] = 0.0;
    o.DNORM = 0.0;
    q.QPTERM = 1;
    o.DIRDER = 0.0;
    o.OPTITE = 3.0f;
    return Next::done;
  }
  // The slacks must undercut the present infeasibility: DESCFAC1 = 0.5, TAUQP = 10, UPSI = 2 allow
  // s up to 1.9. Near feasibility a step that is long against the slacks also passes; s = 0.1
  // needs DNORM > 0.1.
  const bool accepted = s <= (1.0 - o.DESCFAC1 / o.TAUQP) * o.UPSI ||
                        (o.DNORM > 10.0 * std::min(s, s * s) && o.UPSI <= o.TAU0 / 2.0);
  if (!accepted) {
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.U[i] = q.RESSLACK[i] = 0.0;
    if (!o.SILENT) O8MSG(17);
    if (o.TAUQP * o.TAUQPFAC > o.TAU_MAX) {
      no_direction(false);
      return Next::done;
    }
    o.TAUQP *= o.TAUQPFAC;
    return Next::restart;
  }
  for (int32_t i = 1; i <= o.NRESTR; ++i) q.RESSLACK[i] = 0.0;
  // QPSOL counts slacks by position in the active list, RESSLACK by restriction. It must be filled
  // before o8_decrease_weight() reads it.
  for (int32_t j = 1; j <= o.NR; ++j) q.RESSLACK[o.ACTLIST[j]] = q.QPSOL[j];
  bool lower = false;
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    o.WEIGHTNEW[i] = o8_decrease_weight(i);
    if (o.WEIGHTNEW[i] < o.WEIGHT[i]) lower = true;
  }
  if (lower) {
    const double p0 = weighted_infeasibility(o.WEIGHTNEW, o.RESREF);
    const double p1 = weighted_infeasibility(o.WEIGHTNEW, o.RESVAL);
    // The decrease of the penalty function from the reference point to the current one, measured
    // with the proposed weights.
    const double delta = (o.FXST - o.FX) * o.SCF + (p0 - p1);
    // One tenth of N, kept within 5..20: N = 30 gives 5, N = 100 gives 10, N = 500 gives 20.
    const int32_t spacing = std::max(5, std::min(20, o.N / 10));
    // CLOW counts the reductions made so far, so each one raises the decrease demanded for the
    // next. A refused reduction falls through to standard_update().
    if (!(delta < o.ETA * o.CLOW || o.ITERNO - o.LASTDECW < spacing)) {
      o.LASTDECW = o.LASTSCFCHG = o.ITERNO;
      o.ETALEVEL = delta / o.ITERMA;
      o.PSIST = p0;
      o.PSI = p1;
      for (int32_t i = 1; i <= o.NRESTR; ++i) o.WEIGHT[i] = o.WEIGHTNEW[i];
      o.CLOW += 1;
      // Reductions in more than about one iteration in ten make the demand itself stricter.
      if (o.CLOW > o.ITERNO / 10) {
        o.ETA *= 1.3;
        if (!o.SILENT) O8INFO(11);
      }
      if (!o.SILENT) O8INFO(12);
      return Next::descent;
    }
  }
  standard_update();
  return Next::descent;
}

// The solver stopped early, but its last iterate still supplies a step and multipliers; the
// descent check that follows decides whether they are usable. B2N = -1 marks a value that cannot
// be formed because SCF is 0.
void failure_path() {
  O8Storage& o = O8;
  O8QPStorage& q = O8QP;
  o.ITERINFO(o.ITERNO, 30) = -2.0;
  o.ITERINFO(o.ITERNO, 13) = q.QPCOND;
  o.ITERINFO(o.ITERNO, 14) = q.QNMAXDIAG * q.JMAXDIAG;
  take_solution();
  lagrangian_gradient();
  double p0 = 0.0, p1 = 0.0;
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    o.WEIGHTNEW[i] = o8_standard_weight(i);
    if (i <= o.NH) {
      p0 += o.WEIGHTNEW[i] * std::fabs(o.RESREF[i]);
      p1 += o.WEIGHTNEW[i] * std::fabs(o.RESVAL[i]);
    } else {
      p0 -= o.WEIGHTNEW[i] * std::min(o.RESREF[i], 0.0);
      p1 -= o.WEIGHTNEW[i] * std::min(o.RESVAL[i], 0.0);
    }
    if (o.WEIGHTNEW[i] != o.WEIGHT[i]) o.LASTSCFCHG = o.ITERNO;
    o.WEIGHT[i] = o.WEIGHTNEW[i];
  }
  o.PSIST = p0;
  o.PSI = p1;
  o.B2N =
      o.SCF == 0.0 ? -1.0 : std::sqrt(O8SC1(1, o.N, view(q.QPNORMAL), view(q.QPNORMAL))) / o.SCF;
  if (!o.SILENT) O8INFO(12);
  o.ITERINFO(o.ITERNO, 19) = o.CLOW;
  o.ITERINFO(o.ITERNO, 20) = largest_weight();
  o.ITERINFO(o.ITERNO, 31) = o.TAUQP;
}

// The descent check; whether the QP must be solved again.
bool descent_fails() {
  O8Storage& o = O8;
  O8CUTD();
  O8DIRD();
  // The derivative must be negative, and either larger than rounding in the penalty function
  // (2.3e-12 when the bracket is 100) or backed by slacks no larger than the present
  // infeasibility.
  if (o.DIRDER < 0.0 && (-o.DIRDER > 2.3e-14 * (o.SCF * std::fabs(o.FX) + o.PSI + 1.0) ||
                         o.SLACKSUM <= std::max(o.UPSI, o.NRESTR * o.DELMIN)))
    return false;
  if (!o.SILENT) O8MSG(18);
  // False only means that no further solve follows: here TAUQP has no room left, and the call ends
  // with a zero direction and QPTERM -1.
  if (o.TAUQP > o.TAU_MAX / o.TAUQPFAC) {
    no_direction(true);
    return false;
  }
  o.TAUQP *= o.TAUQPFAC;
  return true;
}

}  // namespace

void o8qp_size(int32_t QPDIM, int32_t NQPC) {
  O8QPStorage& q = O8QP;
  const auto dim = static_cast<std::size_t>(std::max(QPDIM, 0)) + 2;
  const auto nc = static_cast<std::size_t>(std::max(NQPC, 0)) + 2;
  q.QPDIM = QPDIM;
  // Matrices of unchanged shape keep their old contents, so start() clears them itself. R has one
  // column more than J.
  if (q.JMAT.ld != QPDIM || q.JMAT.cols != QPDIM) q.JMAT.shape(QPDIM, QPDIM);
  if (q.RMAT.ld != QPDIM || q.RMAT.cols != QPDIM + 1) q.RMAT.shape(QPDIM, QPDIM + 1);
  for (auto* v : {&q.JTNORMAL, &q.QPNORMAL, &q.QPSOL, &q.QPGRAD, &q.PRIMSTEP, &q.QPSOLSAVE})
    v->assign(dim, 0.0);
  // Working-set vectors are indexed by position as well as by constraint number, hence the larger
  // of both sizes. The two extra elements cover the unused index 0 and the candidate behind the
  // last place.
  const std::size_t nw = std::max(nc, dim);
  for (auto* v : {&q.QPMULT, &q.QPMULTNEW, &q.DUALSTEP, &q.CONVAL, &q.CONCONST, &q.QPMULTSAVE})
    v->assign(nw, 0.0);
  for (auto* v : {&q.WSLIST, &q.WSFREE, &q.ADDABLE, &q.WSLISTSAVE}) v->assign(nw, 0);
  if (q.DEGWSLIST.size() < nw) q.DEGWSLIST.assign(nw, 0);
  q.WSLEN = 0;
  q.RDIAGMAX = q.RDIAGMIN = 1.0;
}

// Inverts an upper triangular matrix column by column, from the diagonal upwards, because each
// element needs those below it. Only the upper triangle of the block is written; the rest must
// already be zero. Example: rows (2, 1) and (0, 4) give (0.5, -0.125) and (0, 0.25).
void O8RINV(int32_t /*NM*/, int32_t N, const O8Mat& A, int32_t /*NDM*/, int32_t NDUAL, O8Mat& X) {
  const int32_t k0 = NDUAL - N;
  for (int32_t j = N; j >= 1; --j) {
    X(k0 + j, k0 + j) = 1.0 / A(j, j);
    for (int32_t i = j - 1; i >= 1; --i) {
      double s = 0.0;
      for (int32_t l = i + 1; l <= j; ++l) s += A(i, l) * X(k0 + l, k0 + j);
      X(k0 + i, k0 + j) = -s / A(i, i);
    }
  }
}

// Z is built only from the columns of J behind the working set, so a step along it leaves the
// working constraints unchanged. With WSLEN = QPDIM no column is left and Z is zero.
void O8ZUP(Vec1 Z) {
  O8QPStorage& q = O8QP;
  const int32_t DIM = q.QPDIM;
  for (int32_t i = 1; i <= DIM; ++i) {
    const double* c = &q.JMAT(1, i);
    double s = 0.0;
    for (int32_t k = 0; k < DIM; ++k) s += c[k] * q.QPNORMAL[k + 1];
    q.JTNORMAL[i] = s;
  }
  for (int32_t i = 1; i <= DIM; ++i) Z(i) = 0.0;
  for (int32_t k = q.WSLEN + 1; k <= DIM; ++k) {
    const double* c = &q.JMAT(1, k);
    const double d = q.JTNORMAL[k];
    for (int32_t i = 0; i < DIM; ++i) Z(i + 1) += c[i] * d;
  }
}

// Back substitution with R on the first WSLEN elements of JTNORMAL; elements of RV beyond WSLEN
// keep their old values.
void O8RUP(Vec1 RV) {
  O8QPStorage& q = O8QP;
  for (int32_t i = q.WSLEN; i >= 1; --i) {
    double s = 0.0;
    for (int32_t k = i + 1; k <= q.WSLEN; ++k) s += q.RMAT(i, k) * RV(k);
    RV(i) = (q.JTNORMAL[i] - s) / q.RMAT(i, i);
  }
}

// Reflects the tail of J^T n from the bottom up into place WSLEN + 1, which becomes R's new
// diagonal element: a tail of (3, 4) turns into (5, 0). Only columns of J behind the working set
// change, so the existing part of R remains valid. JTNORMAL must belong to the current J.
void O8ADCD() {
  O8QPStorage& q = O8QP;
  const int32_t DIM = q.QPDIM;
  for (int32_t j = DIM; j >= q.WSLEN + 2; --j) {
    const Reflection r(q.JTNORMAL[j - 1], q.JTNORMAL[j]);
    if (r.skip) continue;
    q.JTNORMAL[j - 1] = r.value;
    q.JTNORMAL[j] = 0.0;
    rotate_columns(q.JMAT, DIM, j - 1, j, r);
  }
  q.WSLEN += 1;
  for (int32_t i = 1; i <= q.WSLEN; ++i) q.RMAT(i, q.WSLEN) = q.JTNORMAL[i];
  diag_extremes();
}

void O8DLCD(std::vector<int32_t>& WSLIST, int32_t L) {
  O8QPStorage& q = O8QP;
  const int32_t DIM = q.QPDIM;
  int32_t pos = 0;
  for (int32_t p = 1; p <= q.WSLEN; ++p) {
    if (WSLIST[p] == L) {
      pos = p;
      break;
    }
  }
  if (pos == 0) return;
  const int32_t len = q.WSLEN;
  // The loop runs through len so that the candidate waiting at len + 1 moves down with its
  // multiplier. Example: the list 2, 5, 9 with candidate 7 becomes 2, 9, 7 after dropping 5, and
  // WSLEN falls from 3 to 2.
  for (int32_t p = pos; p <= len; ++p) {
    WSLIST[p] = WSLIST[p + 1];
    q.QPMULTNEW[p] = q.QPMULTNEW[p + 1];
  }
  for (int32_t p = pos; p < len; ++p) std::copy_n(&q.RMAT(1, p + 1), DIM, &q.RMAT(1, p));
  WSLIST[len + 1] = 0;
  q.QPMULTNEW[len + 1] = 0.0;
  for (int32_t i = 1; i <= len; ++i) q.RMAT(i, len) = 0.0;
  q.WSLEN = len - 1;
  // The shifted columns each carry one element below the diagonal. Reflecting rows j and j + 1 of
  // R clears it, and the same reflection on the columns of J keeps the factorisation intact.
  for (int32_t j = pos; j <= q.WSLEN; ++j) {
    const Reflection r(q.RMAT(j, j), q.RMAT(j + 1, j));
    if (r.skip) continue;
    q.RMAT(j, j) = r.value;
    q.RMAT(j + 1, j) = 0.0;
    for (int32_t k = j + 1; k <= q.WSLEN; ++k) r.apply(q.RMAT(j, k), q.RMAT(j + 1, k));
    rotate_columns(q.JMAT, DIM, j, j + 1, r);
  }
  diag_extremes();
}

// The dimensions and tolerances do not depend on TAUQP, so setup() runs once, while every new
// TAUQP begins again from start(). The retries end when TAUQP would pass TAU_MAX.
void O8QPDU() {
  DualSolver solver;
  solver.setup();
  for (;;) {
    solver.start();
    solver.iterate();
    if (O8QP.QPTERM == 1) {
      const Next n = success_path();
      if (n == Next::done) return;
      if (n == Next::restart) continue;
    } else {
      failure_path();
    }
    if (!descent_fails()) return;
  }
}

}  // namespace pellam
