// esf.cpp: evaluation wrappers, numerical gradients and bloc mode.
#include "DONLP2/esf.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "DONLP2/problem.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The step of numerical differentiation for the scheme DIFFTYPE.
double diffstep(int32_t type) {
  // With EPSFCN = 1e-16 the results are 1e-9 for type 1, about 4.64e-7 for type 2 and about 5.2e-4
  // for the rest. The less accurate the function values, the larger the step, up to 0.01.
  const double p = type == 1 ? 0.5 : type == 2 ? 1.0 / 3.0 : 0.14285714285714285;
  return std::min(0.01, 0.1 * std::pow(O8.EPSFCN, p));
}

// Reads O8.DIFFSTEP, so the caller must store diffstep() there first. The sixth-order scheme
// reaches out to 4h, hence its quarter cap: no evaluation point lies further than TAUBND from t.
// For t = -5 and DIFFSTEP 1e-9 the step is 6e-9.
double step_of(double t, int32_t type) {
  const double cap = type == 1 || type == 2 ? O8.TAUBND : 0.25 * O8.TAUBND;
  return std::min({0.01, O8.DIFFSTEP * std::fabs(t) + O8.DIFFSTEP, cap});
}

void fill_xeval(Vec1 X) {
  for (int32_t j = 1; j <= O8.N; ++j) O8.XEVAL[j] = O8.XSC[j] * X(j);
}

// Gradient of the value hook F at XEVAL by the scheme DIFFTYPE, with respect
// to the user's variables; XEVAL is left as found.
void difference(const std::function<double()>& F, Vec1 GRAD) {
  // F takes no argument and must read XEVAL itself; the caller has to fill XEVAL beforehand, and
  // each component is moved and put back in turn.
  const int32_t type = O8.DIFFTYPE;
  O8.DIFFSTEP = diffstep(type);
  std::vector<double>& xe = O8.XEVAL;
  if (type == 1) {
    const double f0 = F();
    for (int32_t j = 1; j <= O8.N; ++j) {
      const double t = xe[j], h = step_of(t, type);
      // The step leads away from zero, so the moved component keeps its sign.
      xe[j] = t >= 0.0 ? t + h : t - h;
      const double f1 = F();
      // Divides by the difference really stored in xe[j], since rounding can make it differ from
      // h.
      GRAD(j) = (f1 - f0) / (xe[j] - t);
      xe[j] = t;
    }
  } else if (type == 2) {
    for (int32_t j = 1; j <= O8.N; ++j) {
      const double t = xe[j], h = step_of(t, type);
      xe[j] = t + h;
      const double fp = F();
      xe[j] = t - h;
      const double fm = F();
      GRAD(j) = (fp - fm) / (h + h);
      xe[j] = t;
    }
  } else {
    for (int32_t j = 1; j <= O8.N; ++j) {
      const double t = xe[j], h = step_of(t, type);
      double f[6];
      // Pairs of minus and plus points at distances h, 2h and 4h, so f[0], f[2], f[4] are the
      // minus sides.
      const double at[6] = {t - h, t + h, t - 2.0 * h, t + 2.0 * h, t - 4.0 * h, t + 4.0 * h};
      for (int m = 0; m < 6; ++m) {
        xe[j] = at[m];
        f[m] = F();
      }
      const double r1 = (f[1] - f[0]) / (h + h), r2 = (f[3] - f[2]) / (4.0 * h),
                   r3 = (f[5] - f[4]) / (8.0 * h);
      const double r12 = r1 - r2, r23 = r2 - r3, r123 = r12 - r23;
      // The weights cancel the h^2 and h^4 error terms. For F = t^3 at t = 0 the quotients are
      // h^2, 4h^2 and 16h^2, so the sum is h^2 - 1.2h^2 + 0.2h^2 = 0, the exact derivative.
      GRAD(j) = r1 + 0.4 * r12 + r123 / 45.0;
      xe[j] = t;
    }
  }
}

// Returns false with GRAD untouched when restriction k is not marked; the caller must then obtain
// the gradient itself.
bool unit_gradient(int32_t k, Vec1 GRAD) {
  if (O8.UNITGRAD(1, k) != 1) return false;
  for (int32_t j = 1; j <= O8.N; ++j) GRAD(j) = 0.0;
  const int32_t m = O8.UNITGRAD(2, k);
  // A variable number outside 1..N leaves the zero vector but still counts as served. Factor -1
  // with XSC(m) = 2 gives the entry -2.
  if (m >= 1 && m <= O8.N) GRAD(m) = O8.UNITGRAD(3, k) * O8.XSC[m];
  return true;
}

void bloc_gradient(int32_t k, Vec1 GRAD) {
  if (!O8.BLOCVALID) rt::stop(1, "DONLP2: BLOC CALL WITH FUNCTION INFO INVALID");
  // The buffer holds gradients for the user's variables and stays unscaled, so repeated requests
  // do not scale twice.
  for (int32_t j = 1; j <= O8.N; ++j) GRAD(j) = O8.XSC[j] * O8.BLOCGRAD(j, k);
}

void scale_gradient(Vec1 GRAD) {
  // Chain rule for XEVAL(j) = XSC(j) X(j): the derivative by X(j) is XSC(j) times the one by
  // XEVAL(j).
  for (int32_t j = 1; j <= O8.N; ++j) GRAD(j) *= O8.XSC[j];
}

}  // namespace

void ESF(Vec1 X, double& FX) {
  if (!O8.BLOC) {
    fill_xeval(X);
    EF(one1(O8.XEVAL), FX);
    return;
  }
  if (!O8.BLOCVALID) rt::stop(1, "DONLP2: BLOC-CALL, FUNCTION INFO INVALID");
  // X is not looked at in bloc mode. The caller must have run USER_EVAL for this point, as the
  // valid flag alone does not tell which point the buffer belongs to.
  FX = O8.BLOCVAL[0];
  O8.NFEVAL += 1;
}

void ESH(int32_t I, Vec1 X, double& HXI) {
  if (!O8.BLOC) {
    fill_xeval(X);
    EH(I, one1(O8.XEVAL), HXI);
    return;
  }
  if (!O8.BLOCVALID) rt::stop(1, "DONLP2: BLOC-CALL WITH FUNCTONINFORMATION INVALID");
  HXI = O8.BLOCVAL[I];
  if (O8.UNITGRAD(1, I) != 1) O8.NCEVAL[I] += 1;
}

void ESG(int32_t I, Vec1 X, double& GXI) {
  const int32_t k = O8.NH + I;
  if (!O8.BLOC) {
    fill_xeval(X);
    EG(I, one1(O8.XEVAL), GXI);
    return;
  }
  if (!O8.BLOCVALID) rt::stop(1, "DONLP2: BLOC CALL WITH FUNCTION INFO INVALID");
  GXI = O8.BLOCVAL[k];
  if (O8.UNITGRAD(1, k) != 1) O8.NCEVAL[k] += 1;
}

void ESGRADF(Vec1 X, Vec1 GRAD) {
  // Tested before bloc mode, so a marked gradient needs neither a valid buffer nor a count.
  if (unit_gradient(0, GRAD)) return;
  if (O8.BLOC) {
    bloc_gradient(0, GRAD);
    O8.NGFEVAL += 1;
    return;
  }
  fill_xeval(X);
  if (O8.ANAL) {
    EGRADF(one1(O8.XEVAL), GRAD);
  } else {
    difference(
        [] {
          double f = 0.0;
          EF(one1(O8.XEVAL), f);
          return f;
        },
        GRAD);
  }
  // Serves both the analytic and the differenced gradient; bloc_gradient has already scaled its
  // result and returned above.
  scale_gradient(GRAD);
}

void ESGRADH(int32_t I, Vec1 X, Vec1 GRAD) {
  if (unit_gradient(I, GRAD)) return;
  if (O8.BLOC) {
    bloc_gradient(I, GRAD);
    O8.NCGEVAL[I] += 1;
    return;
  }
  fill_xeval(X);
  if (O8.ANAL) {
    EGRADH(I, one1(O8.XEVAL), GRAD);
  } else {
    difference(
        [I] {
          double h = 0.0;
          EH(I, one1(O8.XEVAL), h);
          return h;
        },
        GRAD);
  }
  scale_gradient(GRAD);
}

void ESGRADG(int32_t I, Vec1 X, Vec1 GRAD) {
  const int32_t k = O8.NH + I;
  if (unit_gradient(k, GRAD)) return;
  if (O8.BLOC) {
    bloc_gradient(k, GRAD);
    O8.NCGEVAL[k] += 1;
    return;
  }
  fill_xeval(X);
  if (O8.ANAL) {
    EGRADG(I, one1(O8.XEVAL), GRAD);
  } else {
    difference(
        [I] {
          double g = 0.0;
          EG(I, one1(O8.XEVAL), g);
          return g;
        },
        GRAD);
  }
  scale_gradient(GRAD);
}

void EVAL_EXTERN(int32_t MODE) {
  O8Storage& o = O8;
  Vec1 x = one1(o.XEVAL);
  // The hooks count their calls; in bloc mode the wrappers that serve the
  // buffered values and gradients do the counting, so the counters are put
  // back after the hooks have run and the totals are those of a solve
  // without bloc mode.
  struct Counts {
    // Holds copies of the counters, not references, so the hooks can change the originals freely.
    int32_t nf, ngf;
    std::vector<int32_t> nc, ncg;
  } const before{o.NFEVAL, o.NGFEVAL, o.NCEVAL, o.NCGEVAL};
  auto restore = [&] {
    o.NFEVAL = before.nf;
    o.NGFEVAL = before.ngf;
    o.NCEVAL = before.nc;
    o.NCGEVAL = before.ncg;
  };
  if (MODE == 0) {
    for (int32_t i = 1; i <= o.NRESTR; ++i) {
      if (o.UNITGRAD(1, i) != 1) continue;
      if (i <= o.NH)
        EH(i, x, o.BLOCVAL[i]);
      else
        EG(i - o.NH, x, o.BLOCVAL[i]);
    }
    restore();
    return;
  }
  // Without ANAL, MODE 2 delivers values alone and USER_EVAL builds the gradients by differencing.
  const bool grads = MODE == 2 && o.ANAL;
  EF(x, o.BLOCVAL[0]);
  // Columns of unit gradients are left unfilled, because unit_gradient answers for them before the
  // buffer is consulted.
  if (grads && o.UNITGRAD(1, 0) != 1) EGRADF(x, o.BLOCGRAD.col(0));
  for (int32_t i = 1; i <= o.NH; ++i) {
    EH(i, x, o.BLOCVAL[i]);
    if (grads && o.UNITGRAD(1, i) != 1) EGRADH(i, x, o.BLOCGRAD.col(i));
  }
  for (int32_t i = 1; i <= o.NG; ++i) {
    const int32_t k = o.NH + i;
    EG(i, x, o.BLOCVAL[k]);
    if (grads && o.UNITGRAD(1, k) != 1) EGRADG(i, x, o.BLOCGRAD.col(k));
  }
  restore();
  o.BLOCVALID = true;
}

void USER_EVAL(Vec1 XVAR, int32_t MODE) {
  O8Storage& o = O8;
  if (MODE < -1 || MODE > 2) rt::stop(1, "DONLP2: CALL OF USER_EVAL WITH UNDEFINED MODE");
  if (MODE == 0) {
    fill_xeval(XVAR);
    EVAL_EXTERN(0);
    o.BLOCVALID = true;
    return;
  }
  if (MODE == -1) {
    // The comparison is exact and stops at the first differing component; an invalid buffer forces
    // an evaluation even at the same point.
    bool same = o.BLOCVALID;
    for (int32_t i = 1; i <= o.N && same; ++i) same = o.XEVAL[i] == o.XSC[i] * XVAR(i);
    if (same) return;
    fill_xeval(XVAR);
    EVAL_EXTERN(1);
    o.BLOCVALID = true;
    return;
  }
  fill_xeval(XVAR);
  if (o.ANAL) {
    EVAL_EXTERN(2);
    o.BLOCVALID = true;
    return;
  }
  // MODE 1 fetches the values at the point itself. With MODE 2 the forward scheme needs them as
  // its base, whereas the other schemes take BLOCVAL as it stands, so it must already belong to
  // XVAR.
  if (MODE == 1) EVAL_EXTERN(1);
  const int32_t type = o.DIFFTYPE;
  o.DIFFSTEP = diffstep(type);
  if (type == 1 && MODE == 2) EVAL_EXTERN(1);
  const int32_t nres = o.NRESTR;
  // The differencing below overwrites BLOCVAL at each moved point. This copy of entries 0 to
  // NRESTR serves as the forward base and is put back at the end.
  const std::vector<double> saved(o.BLOCVAL.begin(), o.BLOCVAL.begin() + nres + 1);
  std::vector<double> fm(nres + 1), fp(nres + 1), f2m(nres + 1), f2p(nres + 1), f4m(nres + 1);
  // Leaves XEVAL[i] at the moved value; the loop resets it after the last use.
  auto values_at = [&](int32_t i, double xv, std::vector<double>& into) {
    o.XEVAL[i] = xv;
    EVAL_EXTERN(1);
    std::copy(o.BLOCVAL.begin(), o.BLOCVAL.begin() + nres + 1, into.begin());
  };
  for (int32_t i = 1; i <= o.N; ++i) {
    const double xi = o.XEVAL[i], h = step_of(xi, type);
    if (type == 1) {
      values_at(i, xi >= 0.0 ? xi + h : xi - h, fp);
      for (int32_t j = 0; j <= nres; ++j) o.BLOCGRAD(i, j) = (fp[j] - saved[j]) / (o.XEVAL[i] - xi);
    } else if (type == 2) {
      values_at(i, xi + h, fp);
      values_at(i, xi - h, fm);
      for (int32_t j = 0; j <= nres; ++j) o.BLOCGRAD(i, j) = (fp[j] - fm[j]) / (h + h);
    } else {
      values_at(i, xi - h, fm);
      values_at(i, xi + h, fp);
      values_at(i, xi - 2.0 * h, f2m);
      values_at(i, xi + 2.0 * h, f2p);
      values_at(i, xi - 4.0 * h, f4m);
      // The sixth point stays in BLOCVAL and is read from there in d3, so it needs no buffer of
      // its own.
      o.XEVAL[i] = xi + 4.0 * h;
      EVAL_EXTERN(1);
      for (int32_t j = 0; j <= nres; ++j) {
        const double d1 = (fp[j] - fm[j]) / (h + h), d2 = (f2p[j] - f2m[j]) / (4.0 * h),
                     d3 = (o.BLOCVAL[j] - f4m[j]) / (8.0 * h);
        // The same combination as in difference(), applied to all functions at once: one sweep of
        // 6N evaluations yields every gradient column.
        o.BLOCGRAD(i, j) = d1 + 0.4 * (d1 - d2) + ((d1 - d2) - (d2 - d3)) / 45.0;
      }
    }
    o.XEVAL[i] = xi;
  }
  std::copy(saved.begin(), saved.end(), o.BLOCVAL.begin());
  o.BLOCVALID = true;
}

}  // namespace pellam
