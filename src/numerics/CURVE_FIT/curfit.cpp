// curfit.cpp: see curfit.h. The routines keep the published structure,
// statement labels included where the control flow jumps between them.
#include "numerics/CURVE_FIT/curfit.h"

#include <algorithm>
#include <cmath>

#include "runtime/array1.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

void CURFIT(int32_t IOPT, int32_t M, std::span<float> X, std::span<const float> Y,
            std::span<float> W, float XB, float XE, int32_t K, float S, int32_t NEST, int32_t& N,
            std::span<float> T, std::span<float> C, float& FP, std::span<float> WRK, int32_t LWRK,
            std::span<int32_t> IWRK, int32_t& IER) {
  View1<float> x(X), w(W), t(T);
  // The data are fitted against their index with unit weights.
  for (int32_t i = 1; i <= M; ++i) {
    x(i) = static_cast<float>(i);
    w(i) = 1.0f;
  }
  constexpr int32_t maxit = 20;
  constexpr float tol = 0.1e-02f;
  IER = 10;
  if (K <= 0 || K > 5) return;
  const int32_t k1 = K + 1;
  const int32_t k2 = k1 + 1;
  if (IOPT < -1 || IOPT > 1) return;
  const int32_t nmin = 2 * k1;
  if (M < k1 || NEST < nmin) return;
  const int32_t lwest = M * k1 + NEST * (7 + 3 * K);
  if (LWRK < lwest) return;
  if (XB > x(1) || XE < x(M)) return;
  if (w(1) <= 0.0f) return;
  for (int32_t i = 2; i <= M; ++i) {
    if (w(i) <= 0.0f || x(i - 1) >= x(i)) return;
  }
  if (IOPT < 0) {
    if (N < nmin || N > NEST) return;
    int32_t j = N;
    for (int32_t i = 1; i <= k1; ++i) {
      t(i) = XB;
      t(j) = XE;
      j = j - 1;
    }
    FPCHEC(X, M, T, N, K, IER);
    if (IER != 0) return;
  } else {
    if (S < 0.0f) return;
    if (S == 0.0f && NEST < (M + k1)) return;
    IER = 0;
  }
  // Partition of the work array.
  const int32_t ifp = 1;
  const int32_t iz = ifp + NEST;
  const int32_t ia = iz + NEST;
  const int32_t ib = ia + NEST * k1;
  const int32_t ig = ib + NEST * k2;
  const int32_t iq = ig + NEST * k2;
  FPCURF(IOPT, X, Y, W, M, XB, XE, K, S, NEST, tol, maxit, k1, k2, N, T, C, FP,
         WRK.subspan(ifp - 1, NEST), WRK.subspan(iz - 1, NEST), WRK.subspan(ia - 1, NEST * k1),
         WRK.subspan(ib - 1, NEST * k2), WRK.subspan(ig - 1, NEST * k2),
         WRK.subspan(iq - 1, M * k1), IWRK, IER);
}

void FPCURF(int32_t IOPT, std::span<const float> X, std::span<const float> Y,
            std::span<const float> W, int32_t M, float XB, float XE, int32_t K, float S,
            int32_t NEST, float TOL, int32_t MAXIT, int32_t K1, int32_t K2, int32_t& N,
            std::span<float> T, std::span<float> C, float& FP, std::span<float> FPINT,
            std::span<float> Z, std::span<float> A, std::span<float> B, std::span<float> G,
            std::span<float> Q, std::span<int32_t> NRDATA, int32_t& IER) {
  View1<const float> x(X), y(Y), w(W);
  View1<float> t(T), c(C), fpint(FPINT), z(Z);
  View1<int32_t> nrdata(NRDATA);
  Mat1<float> a(A, NEST), b(B, NEST), g(G, NEST), q(Q, M);
  constexpr float con1 = 0.1e0f, con9 = 0.9e0f, con4 = 0.4e-01f, half = 0.5e0f, one = 1.0e0f;

  float h[7];
  float acc = 0, cos = 0, fpart, fpms = 0, fpold = 0, fp0 = 0, f1, f2, f3, p, pinv, piv, p1, p2, p3,
        rn, sin = 0, store, term, wi, xi, yi;
  int32_t i, ich1, ich3, it, iter, i1, i2, i3, j, k3, l, l0, mk1, new_, nk1 = 0, nmax = 0, nmin,
                                                                        nplus = 0, npl1, nrint, n8;

  // Part 1: the number of knots and their position.
  nmin = 2 * K1;
  if (IOPT < 0) goto L60;
  // acc: the absolute tolerance for the root of f(p) = s.
  acc = TOL * S;
  // nmax: the number of knots of the interpolating spline.
  nmax = M + K1;
  if (S > 0.0f) goto L45;
  // s = 0: the interpolating spline.
  N = nmax;
  if (nmax > NEST) goto L420;
  // Interior knots of the interpolating spline.
L10:
  mk1 = M - K1;
  if (mk1 == 0) goto L60;
  k3 = K / 2;
  i = K2;
  j = k3 + 2;
  if (k3 * 2 == K) goto L40;
  for (l = 1; l <= mk1; ++l) {
    t(i) = x(j);
    i = i + 1;
    j = j + 1;
  }
  goto L60;
L40:
  for (l = 1; l <= mk1; ++l) {
    t(i) = (x(j) + x(j - 1)) * half;
    i = i + 1;
    j = j + 1;
  }
  goto L60;
  // s > 0: iopt 0, or iopt 1 with s >= fp0, starts from the least-squares
  // polynomial (no interior knots); iopt 1 with fp0 > s starts from the
  // knots of the previous call.
L45:
  if (IOPT == 0) goto L50;
  if (N == nmin) goto L50;
  fp0 = fpint(N);
  fpold = fpint(N - 1);
  nplus = nrdata(N);
  if (fp0 > S) goto L60;
L50:
  N = nmin;
  fpold = 0.0f;
  nplus = 0;
  nrdata(1) = M - 2;
  // Main loop over the sets of knots; m bounds the number of trials.
L60:
  for (iter = 1; iter <= M; ++iter) {
    if (N == nmin) IER = -2;
    // nrint: the number of knot intervals.
    nrint = N - nmin + 1;
    // The additional knots of the B-spline representation.
    nk1 = N - K1;
    i = N;
    for (j = 1; j <= K1; ++j) {
      t(j) = XB;
      t(i) = XE;
      i = i - 1;
    }
    // Least-squares spline sinf(x): the observation matrix is built row by
    // row and reduced to upper triangular form by Givens rotations, fp =
    // f(p = inf) being accumulated at the same time.
    FP = 0.0f;
    for (i = 1; i <= nk1; ++i) {
      z(i) = 0.0f;
      for (j = 1; j <= K1; ++j) a(i, j) = 0.0f;
    }
    l = K1;
    for (it = 1; it <= M; ++it) {
      xi = x(it);
      wi = w(it);
      yi = y(it) * wi;
      // Knot interval t(l) <= xi < t(l+1).
      while (!(xi < t(l + 1) || l == nk1)) l = l + 1;
      FPBSPL(T, N, K, xi, l, h);
      for (i = 1; i <= K1; ++i) {
        q(it, i) = h[i - 1];
        h[i - 1] = h[i - 1] * wi;
      }
      // Rotate the new row into the triangle.
      j = l - K1;
      for (i = 1; i <= K1; ++i) {
        j = j + 1;
        piv = h[i - 1];
        if (piv == 0.0f) continue;
        FPGIVS(piv, a(j, 1), cos, sin);
        FPROTA(cos, sin, yi, z(j));
        if (i == K1) break;
        i2 = 1;
        i3 = i + 1;
        for (i1 = i3; i1 <= K1; ++i1) {
          i2 = i2 + 1;
          FPROTA(cos, sin, h[i1 - 1], a(j, i2));
        }
      }
      // The residual right-hand side adds to the sum of squares.
      FP = FP + yi * yi;
    }
    if (IER == -2) fp0 = FP;
    fpint(N) = fp0;
    fpint(N - 1) = fpold;
    nrdata(N) = nplus;
    FPBACK(A, Z, nk1, K1, C, NEST);
    if (IOPT < 0) goto L440;
    fpms = FP - S;
    if (std::fabs(fpms) < acc) goto L440;
    // f(p = inf) < s: these knots will do.
    if (fpms < 0.0f) goto L250;
    if (N == nmax) goto L430;
    // More knots are needed; none can be added beyond NEST.
    if (N == NEST) goto L420;
    // nplus: the number of knots to add.
    if (IER == 0) goto L140;
    nplus = 1;
    IER = 0;
    goto L150;
  L140:
    npl1 = nplus * 2;
    rn = static_cast<float>(nplus);
    if (fpold - FP > acc) npl1 = static_cast<int32_t>(rn * fpms / (fpold - FP));
    nplus = std::min(nplus * 2, std::max(std::max(npl1, nplus / 2), 1));
  L150:
    fpold = FP;
    // fpint(j): the sum of squared weighted residuals of the points in
    // knot interval j, a point on a knot counting half to each side.
    fpart = 0.0f;
    i = 1;
    l = K2;
    new_ = 0;
    for (it = 1; it <= M; ++it) {
      if (!(x(it) < t(l) || l > nk1)) {
        new_ = 1;
        l = l + 1;
      }
      term = 0.0f;
      l0 = l - K2;
      for (j = 1; j <= K1; ++j) {
        l0 = l0 + 1;
        term = term + c(l0) * q(it, j);
      }
      term = (w(it) * (term - y(it))) * (w(it) * (term - y(it)));
      fpart = fpart + term;
      if (new_ == 0) continue;
      store = term * half;
      fpint(i) = fpart - store;
      i = i + 1;
      fpart = store;
      new_ = 0;
    }
    fpint(nrint) = fpart;
    for (l = 1; l <= nplus; ++l) {
      const int32_t nbefore = N;
      FPKNOT(X, M, T, N, FPINT, NRDATA, nrint, NEST, 1);
      // No interval with data points is left to split: stop adding.
      if (N == nbefore) break;
      // n = nmax: the knots are placed as for interpolation.
      if (N == nmax) goto L10;
      if (N == NEST) break;
    }
  }
  // Is the least-squares polynomial of degree k the answer?
L250:
  if (IER == -2) goto L440;
  // Part 2: the smoothing spline sp(x). Discontinuity jumps of the k-th
  // derivative of the B-splines at the interior knots into b.
  FPDISC(T, N, K2, B, NEST);
  // Initial value of p.
  p1 = 0.0f;
  f1 = fp0 - S;
  p3 = -one;
  f3 = fpms;
  p = 0.0f;
  for (i = 1; i <= nk1; ++i) p = p + a(i, 1);
  rn = static_cast<float>(nk1);
  p = rn / p;
  ich1 = 0;
  ich3 = 0;
  n8 = N - nmin;
  // Iteration for the root of f(p) = s.
  for (iter = 1; iter <= MAXIT; ++iter) {
    // The rows of b with weight 1/p are rotated into the triangularised
    // observation matrix a, the result going to g.
    pinv = one / p;
    for (i = 1; i <= nk1; ++i) {
      c(i) = z(i);
      g(i, K2) = 0.0f;
      for (j = 1; j <= K1; ++j) g(i, j) = a(i, j);
    }
    for (it = 1; it <= n8; ++it) {
      for (i = 1; i <= K2; ++i) h[i - 1] = b(it, i) * pinv;
      yi = 0.0f;
      for (j = it; j <= nk1; ++j) {
        piv = h[0];
        FPGIVS(piv, g(j, 1), cos, sin);
        FPROTA(cos, sin, yi, c(j));
        if (j == nk1) break;
        i2 = K1;
        if (j > n8) i2 = nk1 - j;
        for (i = 1; i <= i2; ++i) {
          i1 = i + 1;
          FPROTA(cos, sin, h[i1 - 1], g(j, i1));
          h[i - 1] = h[i1 - 1];
        }
        h[i2] = 0.0f;
      }
    }
    FPBACK(G, C, nk1, K2, C, NEST);
    // f(p).
    FP = 0.0f;
    l = K2;
    for (it = 1; it <= M; ++it) {
      if (!(x(it) < t(l) || l > nk1)) l = l + 1;
      l0 = l - K2;
      term = 0.0f;
      for (j = 1; j <= K1; ++j) {
        l0 = l0 + 1;
        term = term + c(l0) * q(it, j);
      }
      const float r = w(it) * (term - y(it));
      FP = FP + r * r;
    }
    fpms = FP - S;
    if (std::fabs(fpms) < acc) goto L440;
    if (iter == MAXIT) goto L400;
    // One more step.
    p2 = p;
    f2 = fpms;
    if (ich3 != 0) goto L340;
    if ((f2 - f3) > acc) goto L335;
    // The initial p was too large.
    p3 = p2;
    f3 = f2;
    p = p * con4;
    if (p <= p1) p = p1 * con9 + p2 * con1;
    continue;
  L335:
    if (f2 < 0.0f) ich3 = 1;
  L340:
    if (ich1 != 0) goto L350;
    if ((f1 - f2) > acc) goto L345;
    // The initial p was too small.
    p1 = p2;
    f1 = f2;
    p = p / con4;
    if (p3 < 0.0f) continue;
    if (p >= p3) p = p2 * con1 + p3 * con9;
    continue;
  L345:
    if (f2 > 0.0f) ich1 = 1;
    // Does the iteration proceed as theory says it must?
  L350:
    if (f2 >= f1 || f2 <= f3) goto L410;
    p = FPRATI(p1, f1, p2, f2, p3, f3);
  }
L400:
  IER = 3;
  goto L440;
L410:
  IER = 2;
  goto L440;
L420:
  IER = 1;
  goto L440;
L430:
  IER = -1;
L440:
  return;
}

void FPCHEC(std::span<const float> X, int32_t M, std::span<const float> T, int32_t N, int32_t K,
            int32_t& IER) {
  View1<const float> x(X), t(T);
  const int32_t k1 = K + 1;
  const int32_t k2 = k1 + 1;
  const int32_t nk1 = N - k1;
  const int32_t nk2 = nk1 + 1;
  IER = 10;
  // 1: k+1 <= n-k-1 <= m
  if (nk1 < k1 || nk1 > M) return;
  // 2: t(1) <= ... <= t(k+1) and t(n-k) <= ... <= t(n)
  int32_t j = N;
  for (int32_t i = 1; i <= K; ++i) {
    if (t(i) > t(i + 1)) return;
    if (t(j) < t(j - 1)) return;
    j = j - 1;
  }
  // 3: t(k+1) < t(k+2) < ... < t(n-k)
  for (int32_t i = k2; i <= nk2; ++i) {
    if (t(i) <= t(i - 1)) return;
  }
  // 4: t(k+1) <= x(i) <= t(n-k)
  if (x(1) < t(k1) || x(M) > t(nk2)) return;
  // 5 (Schoenberg-Whitney): a subset of the data with t(j) < y(j) < t(j+k+1)
  if (x(1) >= t(k2) || x(M) <= t(nk1)) return;
  int32_t i = 1;
  int32_t l = k2;
  const int32_t nk3 = nk1 - 1;
  if (nk3 >= 2) {
    for (j = 2; j <= nk3; ++j) {
      const float tj = t(j);
      l = l + 1;
      const float tl = t(l);
      do {
        i = i + 1;
        if (i >= M) return;
      } while (x(i) <= tj);
      if (x(i) >= tl) return;
    }
  }
  IER = 0;
}

void FPBSPL(std::span<const float> T, int32_t /*N*/, int32_t K, float X, int32_t L,
            std::span<float> H) {
  View1<const float> t(T);
  View1<float> h(H);
  float hh[19];
  h(1) = 1.0f;
  for (int32_t j = 1; j <= K; ++j) {
    for (int32_t i = 1; i <= j; ++i) hh[i - 1] = h(i);
    h(1) = 0.0f;
    for (int32_t i = 1; i <= j; ++i) {
      const int32_t li = L + i;
      const int32_t lj = li - j;
      // Coincident knots: the B-spline of this step vanishes.
      if (t(li) == t(lj)) {
        h(i + 1) = 0.0f;
        continue;
      }
      const float f = hh[i - 1] / (t(li) - t(lj));
      h(i) = h(i) + f * (t(li) - X);
      h(i + 1) = f * (X - t(lj));
    }
  }
}

void FPGIVS(float PIV, float& WW, float& COS, float& SIN) {
  const float one = 1.0f;
  const float store = std::fabs(PIV);
  float dd;
  if (store >= WW) {
    const float r = WW / PIV;
    dd = store * std::sqrt(one + r * r);
  } else {
    const float r = PIV / WW;
    dd = WW * std::sqrt(one + r * r);
  }
  COS = WW / dd;
  SIN = PIV / dd;
  WW = dd;
}

void FPROTA(float COS, float SIN, float& A, float& B) {
  const float stor1 = A;
  const float stor2 = B;
  B = COS * stor2 + SIN * stor1;
  A = COS * stor1 - SIN * stor2;
}

void FPBACK(std::span<const float> A, std::span<const float> Z, int32_t N, int32_t K,
            std::span<float> C, int32_t NEST) {
  Mat1<const float> a(A, NEST);
  View1<const float> z(Z);
  View1<float> c(C);
  const int32_t k1 = K - 1;
  c(N) = z(N) / a(N, 1);
  int32_t i = N - 1;
  if (i == 0) return;
  for (int32_t j = 2; j <= N; ++j) {
    float store = z(i);
    int32_t i1 = k1;
    if (j <= k1) i1 = j - 1;
    int32_t m = i;
    for (int32_t l = 1; l <= i1; ++l) {
      m = m + 1;
      store = store - c(m) * a(i, l + 1);
    }
    c(i) = store / a(i, 1);
    i = i - 1;
  }
}

void FPDISC(std::span<const float> T, int32_t N, int32_t K2, std::span<float> B, int32_t NEST) {
  View1<const float> t(T);
  Mat1<float> b(B, NEST);
  float h[12];
  const int32_t k1 = K2 - 1;
  const int32_t k = k1 - 1;
  const int32_t nk1 = N - k1;
  const int32_t nrint = nk1 - k;
  const float an = static_cast<float>(nrint);
  const float fac = an / (t(nk1 + 1) - t(k1));
  for (int32_t l = K2; l <= nk1; ++l) {
    const int32_t lmk = l - k1;
    for (int32_t j = 1; j <= k1; ++j) {
      const int32_t ik = j + k1;
      const int32_t lj = l + j;
      const int32_t lk = lj - K2;
      h[j - 1] = t(l) - t(lk);
      h[ik - 1] = t(l) - t(lj);
    }
    int32_t lp = lmk;
    for (int32_t j = 1; j <= K2; ++j) {
      int32_t jk = j;
      float prod = h[j - 1];
      for (int32_t i = 1; i <= k; ++i) {
        jk = jk + 1;
        prod = prod * h[jk - 1] * fac;
      }
      const int32_t lk = lp + k1;
      b(lmk, j) = (t(lk) - t(lp)) / prod;
      lp = lp + 1;
    }
  }
}

void FPKNOT(std::span<const float> X, int32_t /*M*/, std::span<float> T, int32_t& N,
            std::span<float> FPINT, std::span<int32_t> NRDATA, int32_t& NRINT, int32_t /*NEST*/,
            int32_t ISTART) {
  View1<const float> x(X);
  View1<float> t(T), fpint(FPINT);
  View1<int32_t> nrdata(NRDATA);
  const int32_t k = (N - NRINT - 1) / 2;
  // The interval t(number+k) <= x <= t(number+k+1) with the largest fpint
  // among those holding data points.
  float fpmax = 0.0f;
  int32_t number = 0, maxpt = 0, maxbeg = 0;
  int32_t jbegin = ISTART;
  for (int32_t j = 1; j <= NRINT; ++j) {
    const int32_t jpoint = nrdata(j);
    if (!(fpmax >= fpint(j) || jpoint == 0)) {
      fpmax = fpint(j);
      number = j;
      maxpt = jpoint;
      maxbeg = jbegin;
    }
    jbegin = jbegin + jpoint + 1;
  }
  // No interval holds data points with a positive residual sum: there is
  // nowhere to put a knot, and the knots stay as they are.
  if (number == 0) return;
  // The new knot t(number+k+1) is the middle data point x(nrx) of that
  // interval.
  const int32_t ihalf = maxpt / 2 + 1;
  const int32_t nrx = maxbeg + ihalf;
  const int32_t next = number + 1;
  if (next <= NRINT) {
    for (int32_t j = next; j <= NRINT; ++j) {
      const int32_t jj = next + NRINT - j;
      fpint(jj + 1) = fpint(jj);
      nrdata(jj + 1) = nrdata(jj);
      const int32_t jk = jj + k;
      t(jk + 1) = t(jk);
    }
  }
  nrdata(number) = ihalf - 1;
  nrdata(next) = maxpt - ihalf;
  const float am = static_cast<float>(maxpt);
  float an = static_cast<float>(nrdata(number));
  fpint(number) = fpmax * an / am;
  an = static_cast<float>(nrdata(next));
  fpint(next) = fpmax * an / am;
  const int32_t jk = next + k;
  t(jk) = x(nrx);
  N = N + 1;
  NRINT = NRINT + 1;
}

float FPRATI(float& P1, float& F1, float P2, float F2, float& P3, float& F3) {
  float p;
  if (P3 > 0.0f) {
    const float h1 = F1 * (F2 - F3);
    const float h2 = F2 * (F3 - F1);
    const float h3 = F3 * (F1 - F2);
    p = -(P1 * P2 * h3 + P2 * P3 * h1 + P3 * P1 * h2) / (P1 * h1 + P2 * h2 + P3 * h3);
  } else {
    // p3 = infinity
    p = (P1 * (F1 - F3) * F2 - P2 * (F2 - F3) * F1) / ((F1 - F2) * F3);
  }
  // Keep f1 > 0 and f3 < 0.
  if (F2 < 0.0f) {
    P3 = P2;
    F3 = F2;
  } else {
    P1 = P2;
    F1 = F2;
  }
  return p;
}

}  // namespace pellam
