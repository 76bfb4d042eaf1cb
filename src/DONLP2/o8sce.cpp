// o8sce.cpp: penalty weights and objective scale.
#include "DONLP2/o8sce.h"

#include <algorithm>
#include <cmath>

#include "DONLP2/o8fin.h"

namespace pellam {

namespace {

// For the equalities, i up to NH, either sign of r counts; for the others only the part below
// zero, so r = -0.5 gives 0.5 and r = 2 gives 0.
double violation(int32_t i, double r) { return i <= O8.NH ? std::fabs(r) : -std::min(0.0, r); }

}  // namespace

void O8SCE() {
  O8Storage& o = O8;
  bool lowered = false;
  for (int32_t i = 1; i <= o.NRESTR; ++i) {
    // With WEIGHTFAC 2, TAU 0.1 and WEIGHT 1, U = 1 gives t = 2.1 and a raise to 2.2, while U = 0
    // gives t = 0.1 and, if ACTFLAG is 1, a cut to 0.55.
    const double t = o.WEIGHTFAC * std::fabs(o.U[i]) + o.TAU;
    if (t > o.WEIGHT[i]) {
      o.WEIGHTNEW[i] = t + o.TAU;
    } else {
      o.WEIGHTNEW[i] = o.WEIGHT[i];
      if (t < 0.5 * o.WEIGHT[i] && o.ACTFLAG[i] == 1) o.WEIGHTNEW[i] = (t + o.WEIGHT[i]) * 0.5;
    }
    if (o.WEIGHTNEW[i] < o.WEIGHT[i]) lowered = true;
  }
  auto sums = [&](const std::vector<double>& w, double& s1, double& s2) {
    s1 = s2 = 0.0;
    for (int32_t i = 1; i <= o.NRESTR; ++i) {
      s1 += w[i] * violation(i, o.RESREF[i]);
      s2 += w[i] * violation(i, o.RESVAL[i]);
    }
  };
  double s1 = 0.0, s2 = 0.0;
  sums(o.WEIGHTNEW, s1, s2);
  const double diff0 = (o.FXST - o.FX) * o.SCF + (s1 - s2);
  // Cuts are taken only if the weighted sum still falls enough from the reference point under the
  // new weights, and only after a wait of 5 to 20 iterations (10 for N = 100).
  if (lowered && diff0 >= o.ETA * o.CLOW &&
      o.ITERNO - o.LASTDECW > std::max(5, std::min(20, o.N / 10))) {
    if (o.CLOW > o.ITERNO / 10) {
      o.ETA = 1.3 * o.ETA;
      if (!o.SILENT) O8INFO(11);
    }
    o.LASTSCFCHG = o.LASTDECW = o.ITERNO;
    o.ETALEVEL = diff0 / o.ITERMA;
    o.PSIST = s1;
    o.PSI = s2;
    for (int32_t i = 1; i <= o.NRESTR; ++i) o.WEIGHT[i] = o.WEIGHTNEW[i];
    o.CLOW += 1;
  } else {
    // Here proposed cuts are dropped and only raises kept, so both penalty sums must be recomputed
    // from the weights actually in force.
    for (int32_t i = 1; i <= o.NRESTR; ++i) {
      if (o.WEIGHTNEW[i] > o.WEIGHT[i]) {
        o.LASTINCW = o.LASTSCFCHG = o.ITERNO;
        o.WEIGHT[i] = o.WEIGHTNEW[i];
      }
    }
    sums(o.WEIGHT, o.PSIST, o.PSI);
  }
  double wmax = 0.0;
  for (int32_t i = 1; i <= o.NRESTR; ++i) wmax = std::max(wmax, o.WEIGHT[i]);
  o.ITERINFO(o.ITERNO, 20) = wmax;
  o.ITERINFO(o.ITERNO, 19) = o.CLOW;
  if (!o.SILENT) O8INFO(12);
}

bool rescale_objective(double SCFCAND, bool FULL_QP) {
  O8Storage& o = O8;
  const double ratio = SCFCAND / o.SCF;
  if (!(ratio * o.ETA * o.CLOW <= (o.FXST - o.FX) * SCFCAND + ratio * (o.PSIST - o.PSI) &&
        o.LASTSCFCHG <= o.ITERNO - 4 && (SCFCAND < 0.1 * o.SCF || SCFCAND > 10.0 * o.SCF)))
    return false;
  o.CLOW += 1;
  o.PSI *= ratio;
  o.PSIST *= ratio;
  for (int32_t i = 1; i <= o.NRESTR; ++i) o.U[i] *= ratio;
  o.SCF = SCFCAND;
  o.LASTSCFCHG = o.ITERNO;
  const double root = std::sqrt(ratio);
  // B is QNMAT^T QNMAT, so the factor takes the square root: ratio 100 multiplies QNMAT by 10.
  for (int32_t j = 1; j <= o.N; ++j)
    for (int32_t i = 1; i <= o.N; ++i) o.QNMAT(i, j) *= root;
  o.QNSCALE *= root;
  if (FULL_QP) {
    o.SCF0 = ratio;
    o.ITERINFO(o.ITERNO, 15) = o.SCF;
  }
  if (!o.SILENT) O8MSG(2);
  return true;
}

}  // namespace pellam
