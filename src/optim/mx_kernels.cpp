// mx_kernels.cpp: dense vector and matrix kernels of the SQP solver.
#include "optim/mx_kernels.h"

#include <algorithm>
#include <cmath>

#include "runtime/array1.h"

namespace pellam {

using rt::View1;
using cview = View1<const double>;
using view = View1<double>;

void MXVCOP(int32_t N, cdvec X, dvec Y) {
  cview x(X);
  view y(Y);
  for (int32_t i = 1; i <= N; ++i) y(i) = x(i);
}

void MXVDIF(int32_t N, cdvec X, cdvec Y, dvec Z) {
  cview x(X), y(Y);
  view z(Z);
  for (int32_t i = 1; i <= N; ++i) z(i) = x(i) - y(i);
}

// Each element is read before its own position is written, so Z may be the same vector as X or Y.
void MXVDIR(int32_t N, double A, cdvec X, cdvec Y, dvec Z) {
  cview x(X), y(Y);
  view z(Z);
  for (int32_t i = 1; i <= N; ++i) z(i) = y(i) + A * x(i);
}

double MXVDOT(int32_t N, cdvec X, cdvec Y) {
  cview x(X), y(Y);
  double t = 0.0;
  for (int32_t i = 1; i <= N; ++i) t += x(i) * y(i);
  return t;
}

double MXVMAX(int32_t N, cdvec X) {
  cview x(X);
  double t = 0.0;
  for (int32_t i = 1; i <= N; ++i) t = std::max(t, std::fabs(x(i)));
  return t;
}

void MXVNEG(int32_t N, cdvec X, dvec Y) {
  cview x(X);
  view y(Y);
  for (int32_t i = 1; i <= N; ++i) y(i) = -x(i);
}

// Saves and differences in one pass: X receives the old Y, and Y receives old X minus old Y. For x
// = 5, y = 3 the result is x = 3, y = 2; t holds the old y, which would otherwise be lost.
void MXVSAV(int32_t N, dvec X, dvec Y) {
  view x(X), y(Y);
  for (int32_t i = 1; i <= N; ++i) {
    double t = y(i);
    y(i) = x(i) - y(i);
    x(i) = t;
  }
}

void MXVSCL(int32_t N, double A, cdvec X, dvec Y) {
  cview x(X);
  view y(Y);
  for (int32_t i = 1; i <= N; ++i) y(i) = A * x(i);
}

void MXVSET(int32_t N, double A, dvec X) {
  view x(X);
  for (int32_t i = 1; i <= N; ++i) x(i) = A;
}

// Euclidean norm, scaled by the largest magnitude so that the squares cannot overflow. For (3e200,
// 4e200) the scaled sum is 0.5625 + 1 and the result 4e200 * 1.25 = 5e200. A zero vector skips the
// division and gives 0.
double MXVNOR(int32_t N, cdvec X) {
  cview x(X);
  double pom = 0.0;
  for (int32_t i = 1; i <= N; ++i) pom = std::max(pom, std::fabs(x(i)));
  double den = 0.0;
  if (pom > 0.0) {
    for (int32_t i = 1; i <= N; ++i) {
      double q = x(i) / pom;
      den += q * q;
    }
  }
  return pom * std::sqrt(den);
}

void MXVSUM(int32_t N, cdvec X, cdvec Y, dvec Z) {
  cview x(X), y(Y);
  view z(Z);
  for (int32_t i = 1; i <= N; ++i) z(i) = x(i) + y(i);
}

// Finds the plane transformation that turns (XK, XL) into (r, 0). CODE 2 means nothing to do and
// CODE 1 a plain exchange; C and S are left unset in both. Otherwise the smaller entry is divided
// by the larger, which keeps t * t <= 1. For (3, 4): C = 0.6, S = 0.8, XK = 5.
void MXVORT(double& XK, double& XL, double& C, double& S, int32_t& CODE) {
  if (XL == 0.0) {
    CODE = 2;
  } else if (XK == 0.0) {
    XK = XL;
    XL = 0.0;
    CODE = 1;
  } else {
    double t, w;
    if (std::fabs(XK) >= std::fabs(XL)) {
      t = XL / XK;
      w = std::sqrt(1.0 + t * t);
      C = 1.0 / w;
      S = t / w;
      XK = XK * w;
    } else {
      t = XK / XL;
      w = std::sqrt(1.0 + t * t);
      S = 1.0 / w;
      C = t / w;
      XK = XL * w;
    }
    XL = 0.0;
    CODE = 0;
  }
}

// Applies the result of MXVORT to another pair. C and S are read only for CODE 0, as MXVORT sets
// them only then. The pair (3, 4) with C = 0.6, S = 0.8 becomes (5, 0); applying it again restores
// the pair, apart from rounding.
void MXVROT(double& XK, double& XL, double C, double S, int32_t CODE) {
  if (CODE == 0) {
    double yk = XK, yl = XL;
    XK = C * yk + S * yl;
    XL = S * yk - C * yl;
  } else if (CODE == 1) {
    std::swap(XK, XL);
  }
}

// Undoes the marks put on the codes by MXVINV (sign) and MXVIND (offset 10): -3 becomes 3 and 13
// becomes 3, while 10 itself stays.
void MXVINA(int32_t N, ivec IX) {
  View1<int32_t> ix(IX);
  for (int32_t i = 1; i <= N; ++i) {
    ix(i) = std::abs(ix(i));
    if (ix(i) > 10) ix(i) -= 10;
  }
}

// Flips the sign of one code. Before that, a positive 3 or 5 moves to 4 or 6 when JOB < 0, and
// back when JOB > 0: 3 with JOB = -1 becomes -4. A negative code matches neither test and only
// changes sign.
void MXVINV(ivec IX, int32_t I, int32_t JOB) {
  View1<int32_t> ix(IX);
  if ((ix(I) == 3 || ix(I) == 5) && JOB < 0) {
    ix(I) += 1;
  } else if ((ix(I) == 4 || ix(I) == 6) && JOB > 0) {
    ix(I) -= 1;
  }
  ix(I) = -ix(I);
}

// The mapping is its own inverse: -3 becomes 13, and 13 becomes -3 again. A nonzero FLAG changes
// nothing.
void MXVIND(ivec IX, int32_t I, int32_t FLAG) {
  View1<int32_t> ix(IX);
  if (FLAG == 0) ix(I) = 10 - ix(I);
}

void MXVINS(int32_t N, int32_t VALUE, ivec IX) {
  View1<int32_t> ix(IX);
  for (int32_t i = 1; i <= N; ++i) ix(i) = VALUE;
}

// Packed symmetric: element (i, j) at i(i-1)/2 + j for i >= j.
static inline long ps(long i, long j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }

void MXDSMI(int32_t N, dvec A) {
  view a(A);
  for (long i = 1; i <= N; ++i)
    for (long j = 1; j <= i; ++j) a(ps(i, j)) = (i == j) ? 1.0 : 0.0;
}

// ps maps (i, j) and (j, i) to the same element, so the full rows are available from one triangle.
// Y must not overlap X, which is read again for each row.
void MXDSMM(int32_t N, cdvec A, cdvec X, dvec Y) {
  cview a(A), x(X);
  view y(Y);
  for (long i = 1; i <= N; ++i) {
    double t = 0.0;
    for (long j = 1; j <= N; ++j) t += a(ps(i, j)) * x(j);
    y(i) = t;
  }
}

void MXDSMV(int32_t N, cdvec A, dvec X, int32_t K) {
  cview a(A);
  view x(X);
  for (long j = 1; j <= N; ++j) x(j) = a(ps(K, j));
}

// This and the two routines below treat the packed triangle as a plain vector of N(N+1)/2
// elements.
void MXDSMC(int32_t N, cdvec A, dvec B) { MXVCOP(N * (N + 1) / 2, A, B); }

void MXDSMA(int32_t N, double ALF, cdvec A, cdvec B, dvec C) {
  MXVDIR(N * (N + 1) / 2, ALF, A, B, C);
}

void MXDSMS(int32_t N, dvec A, double ALF) { MXVSCL(N * (N + 1) / 2, ALF, A, A); }

void MXDSMU(int32_t N, dvec A, double ALF, cdvec X) {
  view a(A);
  cview x(X);
  for (long i = 1; i <= N; ++i)
    for (long j = 1; j <= i; ++j) a(ps(i, j)) += ALF * x(i) * x(j);
}

void MXDSDA(int32_t N, dvec A, double ALF) {
  view a(A);
  for (long i = 1; i <= N; ++i) a(ps(i, i)) += ALF;
}

// INDEX is the position in the packed array, not the row: a smallest element in row 3 gives 6. On
// ties the first one stands. N must be at least 1, since a(1) is read unconditionally.
double MXDSDL(int32_t N, cdvec A, int32_t& INDEX) {
  cview a(A);
  INDEX = 1;
  double t = a(1);
  for (long i = 2; i <= N; ++i) {
    if (a(ps(i, i)) < t) {
      t = a(ps(i, i));
      INDEX = static_cast<int32_t>(ps(i, i));
    }
  }
  return t;
}

double MXDSMQ(int32_t N, cdvec A, cdvec X, cdvec Y) {
  cview a(A), x(X), y(Y);
  double t = 0.0;
  for (long i = 1; i <= N; ++i)
    for (long j = 1; j <= N; ++j) t += x(i) * a(ps(i, j)) * y(j);
  return t;
}

// Gershgorin bounds: the eigenvalues lie between the smallest a(i,i) - r and the largest a(i,i) +
// r, with r the sum of the other magnitudes in the row. For [[2, 1], [1, 3]] this gives ALF = 1
// and BET = 4.
void MXDSMG(int32_t N, cdvec A, double& ALF, double& BET) {
  cview a(A);
  ALF = a(1);
  BET = a(1);
  for (long i = 1; i <= N; ++i) {
    double r = 0.0;
    for (long j = 1; j <= N; ++j)
      if (j != i) r += std::fabs(a(ps(i, j)));
    ALF = std::min(ALF, a(ps(i, i)) - r);
    BET = std::max(BET, a(ps(i, i)) + r);
  }
}

// Factors A + E = L*D*L' in place, where the diagonal E >= 0 is added as needed to keep the pivots
// positive. D replaces the diagonal and L, with its unit diagonal implied, the rest. ALF enters as
// a positive tolerance and leaves as the most negative pivot met, or 0; TAU is the largest
// addition.
void MXDPGF(int32_t N, dvec A, int32_t& INF, double& ALF, double& TAU) {
  view a(A);
  const double del0 = ALF;
  INF = 0;
  ALF = 0.0;
  TAU = 0.0;
  long l = 0;
  double bet = 0.0, gam = 0.0;
  for (long i = 1; i <= N; ++i) {
    bet = std::max(bet, std::fabs(a(ps(i, i))));
    for (long j = 1; j < i; ++j) gam = std::max(gam, std::fabs(a(ps(i, j))));
  }
  bet = std::max({del0, bet, gam / N});
  const double del = del0 * std::max(bet, 1.0);
  for (long i = 1; i <= N; ++i) {
    double p = a(ps(i, i));
    if (p < ALF) {
      ALF = p;
      l = i;
    }
    double gi = 0.0;
    for (long j = i + 1; j <= N; ++j) gi = std::max(gi, std::fabs(a(ps(j, i))));
    gi = gi * gi;
    // The term gi / bet keeps L(j,i)^2 * D(i) within bet. For [[1, 2], [2, 1]] bet is 1, so the
    // first pivot is raised from 1 to 4 and TAU becomes 3; the second, then 0, is raised to del.
    double rho = std::max({std::fabs(p), gi / bet, del});
    if (rho - p > TAU) {
      TAU = rho - p;
      INF = -1;
    }
    a(ps(i, i)) = rho;
    for (long j = i + 1; j <= N; ++j) {
      double t = a(ps(j, i));
      // t keeps the undivided entry for the update below. That update needs the entries of column
      // i already divided for rows up to j, hence the ascending j and the store before the inner
      // loop.
      a(ps(j, i)) = t / rho;
      for (long k = i + 1; k <= j; ++k) a(ps(j, k)) -= a(ps(k, i)) * t;
    }
  }
  // A clearly negative pivot is reported by its row number, which overrides the -1 of a mere
  // modification.
  if (l > 0 && std::fabs(ALF) > del) INF = static_cast<int32_t>(l);
}

// Solves with the factors of MXDPGF: JOB > 0 applies inv(L), JOB < 0 inv(L'), and JOB = 0 both
// with the division by D between them. The diagonal positions hold D, so the triangular sweeps
// leave them out.
void MXDPGB(int32_t N, cdvec A, dvec X, int32_t JOB) {
  cview a(A);
  view x(X);
  if (JOB >= 0) {
    for (long i = 1; i <= N; ++i) {
      double t = x(i);
      for (long j = 1; j < i; ++j) t -= a(ps(i, j)) * x(j);
      x(i) = t;
    }
  }
  if (JOB == 0) {
    for (long i = 1; i <= N; ++i) x(i) /= a(ps(i, i));
  }
  if (JOB <= 0) {
    for (long i = N - 1; i >= 1; --i) {
      double t = x(i);
      for (long j = i + 1; j <= N; ++j) t -= a(ps(j, i)) * x(j);
      x(i) = t;
    }
  }
}

// Updates the factors L and D to those of L*D*L' + ALF*x*x' without forming the matrix. Y is
// scratch and starts as sqrt(|ALF|) * x. With D = 4, ALF = 1 and x = 2, tp = 2 and b = 0.5, giving
// D = 8 = 4 + 4.
void MXDPGU(int32_t N, dvec A, double ALF, cdvec X, dvec Y) {
  view a(A), y(Y);
  if (ALF >= 0.0) {
    MXVSCL(N, std::sqrt(ALF), X, Y);
    double t = 1.0;
    for (long i = 1; i <= N; ++i) {
      const double d = a(ps(i, i)), v = y(i);
      const double tp = t + v * v / d;
      const double b = t / tp;
      a(ps(i, i)) = d / b;
      const double p = v / (d * tp);
      // Both branches give the same value in exact arithmetic, as b = 1 - p * v. When the pivot
      // grows more than fourfold, the first form avoids the cancellation in lam + p * (y - v *
      // lam); it must use y(j) before its update.
      if (a(ps(i, i)) > 4.0 * d) {
        for (long j = i + 1; j <= N; ++j) {
          const double lam = a(ps(j, i));
          a(ps(j, i)) = b * lam + p * y(j);
          y(j) -= v * lam;
        }
      } else {
        for (long j = i + 1; j <= N; ++j) {
          const double lam = a(ps(j, i));
          y(j) -= v * lam;
          a(ps(j, i)) = lam + p * y(j);
        }
      }
      t = tp;
    }
  } else {
    MXVSCL(N, std::sqrt(-ALF), X, Y);
    double t = 1.0;
    for (long i = 1; i <= N; ++i) {
      // Forward solve with L, needed first because t = 1 - y'inv(L*D*L')y decides whether the
      // reduced matrix stays positive definite.
      double s = y(i);
      for (long j = 1; j < i; ++j) s -= a(ps(i, j)) * y(j);
      y(i) = s;
      t -= s * s / a(ps(i, i));
    }
    // A t that is not positive would give zero or negative pivots; the small replacement keeps D
    // positive, at the cost of an inexact update.
    if (t <= 0.0) t = 1.0e-8;
    // Runs upwards from the last row, with t growing back. For D = 4, ALF = -1, x = 1: t = 0.75,
    // tp = 1 and D = 3.
    for (long i = N; i >= 1; --i) {
      const double d = a(ps(i, i)), v = y(i);
      const double tp = t + v * v / d;
      a(ps(i, i)) = d * t / tp;
      const double p = -v / (d * t);
      t = tp;
      for (long j = i + 1; j <= N; ++j) {
        const double lam = a(ps(j, i));
        a(ps(j, i)) = lam + p * y(j);
        y(j) += v * lam;
      }
    }
  }
}

void MXDPGS(int32_t N, dvec A, double ALF) {
  view a(A);
  for (long i = 1; i <= N; ++i) a(ps(i, i)) *= ALF;
}

double MXDPGP(int32_t N, cdvec A, cdvec X, cdvec Y) {
  cview a(A), x(X), y(Y);
  double t = 0.0;
  for (long i = 1; i <= N; ++i) t += x(i) * y(i) / a(ps(i, i));
  return t;
}

// Solves L'x = e(K) by back substitution, so the elements after K stay zero. K < 1, such as INF =
// 0 or -1 from MXDPGF, yields the zero vector.
void MXDPGD(int32_t N, cdvec A, dvec X, int32_t K) {
  cview a(A);
  view x(X);
  for (long i = 1; i <= N; ++i) x(i) = 0.0;
  if (K < 1) return;
  x(K) = 1.0;
  for (long i = K - 1; i >= 1; --i) {
    double t = 0.0;
    for (long j = i + 1; j <= K; ++j) t += a(ps(j, i)) * x(j);
    x(i) = -t;
  }
}

// Triangular R by columns: R(i, j), i <= j, at j(j-1)/2 + i.
static inline long pr(long i, long j) { return j * (j - 1) / 2 + i; }

// JOB > 0 solves with R', JOB < 0 with R, and JOB = 0 with R'R, the forward sweep coming first.
// The diagonal of R must be nonzero.
void MXDPRB(int32_t N, cdvec R, dvec X, int32_t JOB) {
  cview r(R);
  view x(X);
  if (JOB >= 0) {
    for (long i = 1; i <= N; ++i) {
      double t = x(i);
      for (long j = 1; j < i; ++j) t -= r(pr(j, i)) * x(j);
      x(i) = t / r(pr(i, i));
    }
  }
  if (JOB <= 0) {
    for (long i = N; i >= 1; --i) {
      double t = x(i);
      for (long j = i + 1; j <= N; ++j) t -= r(pr(i, j)) * x(j);
      x(i) = t / r(pr(i, i));
    }
  }
}

// Works in place, so the sweep directions matter: R*x goes upwards in i because row i needs only
// x(i) onwards, R'*x downwards because it needs only x(1) to x(i). JOB = 0 gives R'R*x.
void MXDPRM(int32_t N, cdvec R, dvec X, int32_t JOB) {
  cview r(R);
  view x(X);
  if (JOB >= 0) {  // x := R x
    for (long i = 1; i <= N; ++i) {
      double t = 0.0;
      for (long j = i; j <= N; ++j) t += r(pr(i, j)) * x(j);
      x(i) = t;
    }
  }
  if (JOB <= 0) {  // x := R' x
    for (long i = N; i >= 1; --i) {
      double t = 0.0;
      for (long j = 1; j <= i; ++j) t += r(pr(j, i)) * x(j);
      x(i) = t;
    }
  }
}

// A holds M vectors of length N one after another; y(k) is the product of the k-th with x. MXDCMM
// uses the same layout to combine these vectors with weights x(j).
void MXDRMM(int32_t N, int32_t M, cdvec A, cdvec X, dvec Y) {
  cview a(A), x(X);
  view y(Y);
  for (long k = 1; k <= M; ++k) {
    double t = 0.0;
    for (long i = 1; i <= N; ++i) t += a((k - 1) * N + i) * x(i);
    y(k) = t;
  }
}

void MXDRMI(int32_t N, int32_t M, dvec A) {
  view a(A);
  for (long k = 1; k <= M; ++k)
    for (long i = 1; i <= N; ++i) a((k - 1) * N + i) = (i == k) ? 1.0 : 0.0;
}

void MXDRMV(int32_t N, int32_t M, cdvec A, dvec X, int32_t I) {
  if (I < 1 || I > N) return;
  cview a(A);
  view x(X);
  for (long k = 1; k <= M; ++k) x(k) = a((k - 1) * N + I);
}

void MXDCMM(int32_t N, int32_t M, cdvec A, cdvec X, dvec Y) {
  cview a(A), x(X);
  view y(Y);
  for (long i = 1; i <= N; ++i) y(i) = 0.0;
  for (long j = 1; j <= M; ++j)
    for (long i = 1; i <= N; ++i) y(i) += x(j) * a((j - 1) * N + i);
}

// Computes y = x + DA * y, so it is DY that is scaled, unlike in DAXPY.
void DAYPX(int32_t N, double DA, cdvec DX, int32_t INCX, dvec DY, int32_t INCY) {
  if (N < 1) return;
  cview dx(DX);
  view dy(DY);
  if (INCX == 1 && INCY == 1) {
    // The N mod 4 leftover elements go first so that the unrolled loop gets whole groups: for N =
    // 10, elements 1 and 2, then groups from 3 and 7.
    const long m = N % 4;
    for (long i = 1; i <= m; ++i) dy(i) = dx(i) + DA * dy(i);
    for (long i = m + 1; i <= N; i += 4) {
      dy(i) = dx(i) + DA * dy(i);
      dy(i + 1) = dx(i + 1) + DA * dy(i + 1);
      dy(i + 2) = dx(i + 2) + DA * dy(i + 2);
      dy(i + 3) = dx(i + 3) + DA * dy(i + 3);
    }
  } else if (INCX == INCY && INCX > 1) {
    for (long i = 1; i <= static_cast<long>(N) * INCX; i += INCX) dy(i) = dx(i) + DA * dy(i);
  } else {
    long ix = 1, iy = 1;
    // A negative increment starts at the far end: N = 3 with INCX = -2 visits 5, 3, 1.
    if (INCX < 0) ix = (1 - N) * static_cast<long>(INCX) + 1;
    if (INCY < 0) iy = (1 - N) * static_cast<long>(INCY) + 1;
    for (long k = 1; k <= N; ++k) {
      dy(iy) = dx(ix) + DA * dy(iy);
      ix += INCX;
      iy += INCY;
    }
  }
}

}  // namespace pellam
