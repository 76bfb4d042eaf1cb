// invsym.cpp: sweep-operator inverse with pivot choice.
#include "numerics/invsym.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "numerics/blas1.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Adding, rather than overwriting, keeps the old status: 1 becomes 10001, which no longer counts
// as a candidate, and the remainder by 10000 gives 1 back.
constexpr int32_t kRejected = 10000;  // added to the status of a rejected variable

// Sweep of the packed matrix A on variable KP; W receives column KP.
// Returns the pivot.
double sweep(int32_t N, rt::View1<double> a, rt::View1<double> w, int32_t KP) {
  // Column KP is moved to W and zeroed in A, so the one update loop below also fills the pivot row
  // and column.
  for (int32_t i = 1; i <= N; ++i) {
    const int32_t p = IDSYMM(i, KP);
    w(i) = a(p);
    a(p) = 0.0;
  }
  const double PIV = w(KP);
  // With -1 here the update leaves w(i)/PIV in column KP and -1/PIV on its diagonal. Packed
  // {4,2,3} swept on variable 1 gives {-0.25, 0.5, 2}.
  w(KP) = -1.0;
  for (int32_t i = 1; i <= N; ++i)
    blas::daxpy(i, -w(i) / PIV, &w(1), &a(i * (i - 1) / 2 + 1));
  return PIV;
}

}  // namespace

void PVTSYM(int32_t N, std::span<double> A, std::span<int32_t> IP, std::span<double> W,
            std::span<double> D, float TOL, int32_t& NLEFT, double& LOGDET, bool& NEG,
            bool& POSDEF) {
  rt::View1<double> a(A), w(W), d(D);
  rt::View1<int32_t> ip(IP);
  float TA = std::fabs(TOL);
  // The floor keeps RT finite and makes every accepted pivot nonzero, which the division in sweep
  // needs.
  if (TA < 1.0e-15f) TA = 1.0e-15f;
  const float RT = 1.0f / TA;
  POSDEF = true;
  NEG = false;
  LOGDET = 0.0;
  int32_t NPIV = 0;
  for (int32_t i = 1; i <= N; ++i) {
    if (TOL >= 0.0f) d(i) = a(i * (i + 1) / 2);
    if (ip(i) == 1) ++NPIV;
  }
  // With no candidate, A and IP stay as given and LOGDET, NEG and POSDEF keep the start values set
  // above.
  if (NPIV == 0) {
    NLEFT = -1;
    return;
  }
  while (NPIV > 0) {
    // choice of the pivot
    int32_t KP = 0;
    // Each pass takes the best candidate. A rejected one is marked and the search repeats, until
    // one is accepted or none passes, which leaves KP at 0.
    for (;;) {
      KP = 0;
      double RMAX = 0.0;
      for (int32_t i = 1; i <= N; ++i) {
        if (ip(i) != 1 || d(i) == 0.0) continue;
        const double R = std::fabs(a(i * (i + 1) / 2) / d(i));
        // The strict comparison gives ties to the lowest index.
        if (R >= TA && R > RMAX) {
          RMAX = R;
          KP = i;
        }
      }
      if (KP == 0) break;
      // collinearity with the variables already pivoted
      const double akk = a(KP * (KP + 1) / 2);
      bool reject = false;
      for (int32_t j = 1; j <= N && !reject; ++j) {
        if (ip(j) >= kRejected || d(j) == 0.0) continue;
        const double ajj = a(j * (j + 1) / 2);
        // A positive pivot leaves a negative diagonal, minus that of the inverse, and only such
        // variables have an inflation to check.
        if (!(ajj < 0.0)) continue;
        const double ajk = a(IDSYMM(j, KP));
        // The bracket is the diagonal of the inverse as it would stand after sweeping KP. For
        // {4,2,3} with variable 1 pivoted, ajj = -0.25, ajk = 0.5, akk = 2 and d = 4 give 4 *
        // (0.125 + 0.25) = 1.5.
        if (d(j) * (ajk * ajk / akk - ajj) > RT) reject = true;
      }
      if (!reject) break;
      ip(KP) += kRejected;
    }
    if (KP == 0) break;
    const double PIV = sweep(N, a, w, KP);
    if (PIV < 0.0) {
      POSDEF = false;
      NEG = !NEG;
    }
    LOGDET += std::log(std::fabs(PIV));
    ip(KP) = 0;
    NPIV = NPIV - 1;
  }
  for (int32_t i = 1; i <= N; ++i)
    if (ip(i) > kRejected) ip(i) %= kRejected;
  // NPIV fell only with actual sweeps, so rejected variables and those under the tolerance are
  // both counted here.
  NLEFT = NPIV;
}

void INVSYM(int32_t N, std::span<double> A, std::span<int32_t> IP, std::span<double> W,
            std::span<double> D, float TOL, int32_t ITER, std::string_view NAME,
            double& LOGDET, double& DET, int32_t& IER) {
  rt::View1<int32_t> ip(IP);
  rt::View1<double> a(A);
  for (int32_t i = 1; i <= N; ++i) ip(i) = 1;
  int32_t NLEFT = 0;
  bool NEG = false, POSDEF = true;
  PVTSYM(N, A, IP, W, D, TOL, NLEFT, LOGDET, NEG, POSDEF);
  const int32_t n2 = N * (N + 1) / 2;
  // PVTSYM leaves minus the inverse. The flip covers the whole triangle, so the residual elements
  // of variables left out change sign too.
  for (int32_t k = 1; k <= n2; ++k) a(k) = -a(k);
  const double EXPLIM = MATHCN.EXPLIM;
  if (LOGDET > EXPLIM)
    DET = std::exp(EXPLIM);
  else if (LOGDET < -EXPLIM)
    DET = 0.0;
  else
    DET = std::exp(LOGDET);
  if (NEG) DET = -DET;

  // The name is cut or padded to the eight characters of the A8 field; name8 only points into nm,
  // which must outlive the writes.
  std::string nm(NAME.substr(0, 8));
  nm.resize(8, ' ');
  const std::string_view name8(nm);
  // Variables left out are tested first, so IER is 1 even when a pivot was also negative.
  if (NLEFT >= 1) {
    IER = 1;
    if (ITER >= 0)
      rt::write(UNIT_LISTING,
                "(/' IN ITERATION #',I3,', MATRIX ',A8,' MAY BE SINGULAR.  TOLERANCE =',D15.6)",
                {ITER, name8, double(TOL)});
    else
      rt::write(UNIT_LISTING, "(/' MATRIX ',A8,' MAY BE SINGULAR.  TOLERANCE =',D15.6)",
                {name8, double(TOL)});
  } else if (!POSDEF) {
    IER = 2;
    if (ITER >= 0)
      rt::write(UNIT_LISTING,
                "(/' IN ITERATION #',I3,', MATRIX ',A8,' MAY NOT BE POSITIVE DEFINITE.')",
                {ITER, name8});
    else
      rt::write(UNIT_LISTING, "(/' MATRIX ',A8,' MAY NOT BE POSITIVE DEFINITE.')", {name8});
  } else {
    IER = 0;
  }
}

void DPVTLM(int32_t N, std::span<double> A, std::span<double> STAT, std::span<double> OUT,
            std::span<double> WK, float TOL) {
  rt::View1<double> a(A), w(OUT), d(WK), ip(STAT);
  float TA = std::fabs(TOL);
  // Only an exact zero is replaced; unlike in PVTSYM, a tiny nonzero tolerance is used as given.
  if (TA == 0.0f) TA = 1.0e-5f;
  const float RT = 1.0f / TA;
  bool notpd = false;
  double LOGDET = 0.0;
  int32_t NPIV = 0;
  for (int32_t i = 1; i <= N; ++i) {
    if (TOL >= 0.0f) d(i) = a(i * (i + 1) / 2);
    if (ip(i) == 1.0 || ip(i) < 0.0) ++NPIV;
  }
  double left = NPIV;
  if (NPIV > 0) {
    std::vector<double> col(static_cast<std::size_t>(N));
    rt::View1<double> c(col);
    while (NPIV > 0) {
      int32_t KP = 0;
      // forced variables first, in order, without the tolerance tests
      for (int32_t i = 1; i <= N && KP == 0; ++i)
        if (ip(i) < 0.0) KP = i;
      while (KP == 0) {
        double RMAX = 0.0;
        int32_t best = 0;
        for (int32_t i = 1; i <= N; ++i) {
          if (ip(i) != 1.0 || d(i) == 0.0) continue;
          const double R = std::fabs(a(i * (i + 1) / 2) / d(i));
          if (R >= TA && R > RMAX) {
            RMAX = R;
            best = i;
          }
        }
        if (best == 0) break;
        const double akk = a(best * (best + 1) / 2);
        bool reject = false;
        for (int32_t j = 1; j <= N && !reject; ++j) {
          if (ip(j) != 0.0 || d(j) == 0.0) continue;
          const double ajj = a(j * (j + 1) / 2);
          if (!(ajj < 0.0)) continue;
          const double ajk = a(IDSYMM(j, best));
          if (d(j) * (ajk * ajk / akk - ajj) > RT) reject = true;
        }
        // Status 3 removes the variable from all later searches of this call.
        if (reject)
          ip(best) = 3.0;
        else
          KP = best;
      }
      if (KP == 0) break;
      // signs of the diagonals before the sweep
      for (int32_t i = 1; i <= N; ++i) c(i) = a(i * (i + 1) / 2);
      // The old diagonals must already be in c, because the sweep overwrites them and the sign
      // repair below compares both.
      const double PIV = sweep(N, a, w, KP);
      if (PIV < 0.0) notpd = true;
      LOGDET += std::log(std::fabs(PIV));
      ip(KP) = 0.0;
      for (int32_t i = 1; i <= N; ++i) {
        if (i == KP || ip(i) == 0.0) continue;
        // Reaching exactly 0 also counts as a sign change: a diagonal going from 9 to 0 with d = 9
        // and TA = 0.01 becomes 0.045.
        const int32_t p = i * (i + 1) / 2;
        if ((c(i) > 0.0 && a(p) <= 0.0) || (c(i) < 0.0 && a(p) >= 0.0))
          a(p) = (c(i) > 0.0 ? 1.0 : -1.0) * d(i) * TA / 2.0;
      }
      --NPIV;
    }
    left = NPIV;
  } else {
    left = -1;
  }
  for (int32_t i = 1; i <= N; ++i)
    if (ip(i) == 3.0) ip(i) = 1.0;
  // W is the caller's OUT, which each sweep fills with its pivot column, so the three results can
  // be stored only after the last sweep.
  w(1) = left;
  w(2) = notpd ? 1.0 : 0.0;
  w(3) = LOGDET;
}

}  // namespace pellam
