// subsm.cpp: subspace minimisation of the bound-constrained solver.
#include "optim/subsm.h"

#include "numerics/dpofa.h"
#include "optim/dtrsl.h"
#include "optim/fblas.h"
#include "optim/matupd.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using fblas::DCOPY;
using fblas::DDOT;

// On entry FREEIDX still holds the previous partition, free variables in 1..NFREEVAR and active
// ones behind them. It is compared with VARSTAT, where a value above 0 means active, and then
// rebuilt. CHGIDX is filled from both ends, entering variables in 1..NENTER and leaving ones in
// LEAVEPOS..N; the two parts cannot meet, because a variable changes in one direction at most.
void FREEV(int32_t N, int32_t& NFREEVAR, std::span<int32_t> FREEIDX, int32_t& NENTER,
           int32_t& LEAVEPOS, std::span<int32_t> CHGIDX, std::span<const int32_t> VARSTAT,
           bool& REFORMK, bool UPDATED, bool HASBND, int32_t PRTLEV, int32_t ITER) {
  rt::View1<int32_t> index(FREEIDX), indx2(CHGIDX);
  rt::View1<const int32_t> iwhere(VARSTAT);

  NENTER = 0;
  LEAVEPOS = N + 1;
  // In iteration 0 there is no earlier partition to compare with, and without bounds the free set
  // does not change. Both lists then stay empty.
  if (ITER > 0 && HASBND) {
    // Variables that left or entered the free set since the last iteration.
    for (int32_t i = 1; i <= NFREEVAR; ++i) {
      int32_t k = index(i);
      if (iwhere(k) > 0) {
        --LEAVEPOS;
        indx2(LEAVEPOS) = k;
        if (PRTLEV >= 100)
          rt::write_list(rt::CONSOLE, {"Variable ", k, " leaves the set of free variables"});
      }
    }
    // Example with N = 5, three free variables and FREEIDX 1,2,4,5,3: if 2 becomes active and 3
    // free, CHGIDX(5) = 2 and CHGIDX(1) = 3, and FREEIDX is rebuilt as 1,3,4,5,2.
    for (int32_t i = 1 + NFREEVAR; i <= N; ++i) {
      int32_t k = index(i);
      if (iwhere(k) <= 0) {
        ++NENTER;
        indx2(NENTER) = k;
        if (PRTLEV >= 100)
          rt::write_list(rt::CONSOLE, {"Variable ", k, " enters the set of free variables"});
      }
    }
    if (PRTLEV >= 99)
      rt::write_list(rt::CONSOLE,
                     {N + 1 - LEAVEPOS, " variables leave; ", NENTER, " variables enter"});
  }
  // FORMK's matrix depends on the free set and on the stored pairs, so a change in either one
  // calls for a new factorisation.
  REFORMK = LEAVEPOS < N + 1 || NENTER > 0 || UPDATED;

  // Free variables from the front, active ones from the back.
  NFREEVAR = 0;
  int32_t iact = N + 1;
  for (int32_t i = 1; i <= N; ++i) {
    if (iwhere(i) <= 0) {
      ++NFREEVAR;
      index(NFREEVAR) = i;
    } else {
      --iact;
      index(iact) = i;
    }
  }
  if (PRTLEV >= 99)
    rt::write_list(rt::CONSOLE, {NFREEVAR, " variables are free at GCP ", ITER + 1});
}

// KINNER keeps the inner products of the stored pairs, split into sums over free and over active
// variables and without THETA. They are carried from one call to the next, so just the newest pair
// and the variables that changed sides cost work. KMAT is then assembled from them and factored
// for SUBSM. INFO is -1 or -2 when the first or second diagonal block is not positive definite.
void FORMK(int32_t N, int32_t NFREEVAR, std::span<const int32_t> FREEIDX, int32_t NENTER,
           int32_t LEAVEPOS, std::span<const int32_t> CHGIDX, int32_t NUPDATE, bool UPDATED,
           std::span<double> KMAT, std::span<double> KINNER, int32_t M,
           std::span<const double> SMAT, std::span<const double> YMAT,
           std::span<const double> SYMAT, double THETA, int32_t NPAIR, int32_t HEAD,
           int32_t& INFO) {
  rt::View1<const int32_t> ind(FREEIDX), indx2(CHGIDX);
  const int32_t m2 = 2 * M;
  rt::Mat1<double> wn(KMAT, m2), wn1(KINNER, m2);
  rt::Mat1<const double> ws(SMAT, N), wy(YMAT, N), sy(SYMAT, M);
  const int32_t col = NPAIR;
  const int32_t pbegin = 1, pend = NFREEVAR, dbegin = NFREEVAR + 1, dend = N;

  int32_t upcl;
  if (UPDATED) {
    if (NUPDATE > M) {
      // The oldest pair was dropped: move KINNER up by one pair.
      for (int32_t jy = 1; jy <= M - 1; ++jy) {
        int32_t js = M + jy;
        // Column jy + 1 is copied into column jy, so jy must rise: each source is read before it
        // is overwritten. The two diagonal blocks are stored as lower triangles and move M - jy
        // entries, while the (2,1) block is full and moves M - 1.
        DCOPY(M - jy, &wn1(jy + 1, jy + 1), 1, &wn1(jy, jy), 1);
        DCOPY(M - jy, &wn1(js + 1, js + 1), 1, &wn1(js, js), 1);
        DCOPY(M - 1, &wn1(M + 2, jy + 1), 1, &wn1(M + 1, jy), 1);
      }
    }

    // New rows of the blocks (1,1), (2,2) and (2,1) for the newest pair.
    int32_t ipntr = HEAD + col - 1;
    // The pairs lie in a ring of M columns that starts at HEAD. With M = 5, HEAD = 4 and five
    // pairs, the newest is in column 8 - 5 = 3.
    if (ipntr > M) ipntr -= M;
    int32_t iy = col;
    int32_t is = M + col;
    int32_t jpntr = HEAD;
    for (int32_t jy = 1; jy <= col; ++jy) {
      int32_t js = M + jy;
      double temp1 = 0.0, temp2 = 0.0, temp3 = 0.0;
      for (int32_t k = pbegin; k <= pend; ++k) {
        int32_t k1 = ind(k);
        temp1 += wy(k1, ipntr) * wy(k1, jpntr);
      }
      for (int32_t k = dbegin; k <= dend; ++k) {
        int32_t k1 = ind(k);
        // The products of S run over the active variables, those of Y over the free ones. The
        // mixed products of this row also run over the active variables.
        temp2 += ws(k1, ipntr) * ws(k1, jpntr);
        temp3 += ws(k1, ipntr) * wy(k1, jpntr);
      }
      wn1(iy, jy) = temp1;
      wn1(is, js) = temp2;
      wn1(is, jy) = temp3;
      jpntr = jpntr % M + 1;
    }

    // New column of the block (2,1).
    int32_t jy = col;
    jpntr = HEAD + col - 1;
    if (jpntr > M) jpntr -= M;
    ipntr = HEAD;
    for (int32_t i = 1; i <= col; ++i) {
      int32_t is2 = M + i;
      double temp3 = 0.0;
      for (int32_t k = pbegin; k <= pend; ++k) {
        int32_t k1 = ind(k);
        temp3 += ws(k1, ipntr) * wy(k1, jpntr);
      }
      ipntr = ipntr % M + 1;
      // The last pass, i = col, overwrites the diagonal entry that the row loop filled with a sum
      // over active variables. The diagonal and what lies above it in this block are sums over
      // free variables.
      wn1(is2, jy) = temp3;
    }
    // The newest row and column were summed with the current free set, so the corrections below
    // must skip them or the changed variables would count twice.
    upcl = col - 1;
  } else {
    upcl = col;
  }

  // Correct the older entries of the blocks (1,1) and (2,2) for the
  // variables that entered or left the free set.
  int32_t ipntr = HEAD;
  for (int32_t iy = 1; iy <= upcl; ++iy) {
    int32_t is = M + iy;
    int32_t jpntr = HEAD;
    for (int32_t jy = 1; jy <= iy; ++jy) {
      int32_t js = M + jy;
      double temp1 = 0.0, temp2 = 0.0, temp3 = 0.0, temp4 = 0.0;
      for (int32_t k = 1; k <= NENTER; ++k) {
        int32_t k1 = indx2(k);
        temp1 += wy(k1, ipntr) * wy(k1, jpntr);
        temp2 += ws(k1, ipntr) * ws(k1, jpntr);
      }
      for (int32_t k = LEAVEPOS; k <= N; ++k) {
        int32_t k1 = indx2(k);
        temp3 += wy(k1, ipntr) * wy(k1, jpntr);
        temp4 += ws(k1, ipntr) * ws(k1, jpntr);
      }
      wn1(iy, jy) = wn1(iy, jy) + temp1 - temp3;
      // The signs are opposite to the line above, because this block sums over the active
      // variables: an entering variable leaves that sum and a leaving one joins it.
      wn1(is, js) = wn1(is, js) - temp2 + temp4;
      jpntr = jpntr % M + 1;
    }
    ipntr = ipntr % M + 1;
  }

  // ... and of the block (2,1).
  ipntr = HEAD;
  for (int32_t is = M + 1; is <= M + upcl; ++is) {
    int32_t jpntr = HEAD;
    for (int32_t jy = 1; jy <= upcl; ++jy) {
      double temp1 = 0.0, temp3 = 0.0;
      for (int32_t k = 1; k <= NENTER; ++k) {
        int32_t k1 = indx2(k);
        temp1 += ws(k1, ipntr) * wy(k1, jpntr);
      }
      for (int32_t k = LEAVEPOS; k <= N; ++k) {
        int32_t k1 = indx2(k);
        temp3 += ws(k1, ipntr) * wy(k1, jpntr);
      }
      // The diagonal and the upper part sum over free variables, the strictly lower part over
      // active ones, so the same two corrections change sign between them.
      if (is <= jy + M) {
        wn1(is, jy) = wn1(is, jy) + temp1 - temp3;
      } else {
        wn1(is, jy) = wn1(is, jy) - temp1 + temp3;
      }
      jpntr = jpntr % M + 1;
    }
    ipntr = ipntr % M + 1;
  }

  // Upper triangle of K.
  for (int32_t iy = 1; iy <= col; ++iy) {
    // KINNER places its second half at a fixed offset M, KMAT at offset col, so that the part in
    // use is contiguous. With M = 5 and two pairs, rows 6 and 7 go to 3 and 4.
    int32_t is = col + iy;
    int32_t is1 = M + iy;
    for (int32_t jy = 1; jy <= iy; ++jy) {
      int32_t js = col + jy;
      int32_t js1 = M + jy;
      wn(jy, iy) = wn1(iy, jy) / THETA;
      wn(js, is) = wn1(is1, js1) * THETA;
    }
    // Sums over active variables enter with a minus sign and sums over free ones with a plus sign,
    // which is why this column is written in two parts.
    for (int32_t jy = 1; jy <= iy - 1; ++jy) wn(jy, is) = -wn1(is1, jy);
    for (int32_t jy = iy; jy <= col; ++jy) wn(jy, is) = wn1(is1, jy);
    wn(iy, iy) = wn(iy, iy) + sy(iy, iy);
  }

  // Factor the (1,1) block: L*L' with L' in the upper triangle.
  DPOFA(KMAT, m2, col, INFO);
  if (INFO != 0) {
    INFO = -1;
    return;
  }
  // (1,2) block: inv(L)*(-La' + Rz').
  const int32_t col2 = 2 * col;
  for (int32_t js = col + 1; js <= col2; ++js) {
    int32_t info2 = 0;
    // Each column of the (1,2) block is overwritten by its solution with the transposed upper
    // factor. The factorisation above succeeded, so the factor's diagonal is positive and the
    // solve cannot meet a zero pivot.
    DTRSL(KMAT, m2, col, KMAT.subspan(static_cast<std::size_t>(js - 1) * m2), 11, info2);
  }
  // (2,2) block: THETA*S'AA'S + the product of the (1,2) block with itself.
  for (int32_t is = col + 1; is <= col2; ++is) {
    for (int32_t js = is; js <= col2; ++js) {
      wn(is, js) = wn(is, js) + DDOT(col, &wn(1, is), 1, &wn(1, js), 1);
    }
  }
  // Factor the (2,2) block in place.
  DPOFA(KMAT.subspan(static_cast<std::size_t>(col) * m2 + col), m2, col, INFO);
  // The factored block starts at entry (col+1, col+1), at offset col * m2 + col; with M = 5 and
  // two pairs that is 22.
  if (INFO != 0) INFO = -2;
}

// Computes the negative gradient of the quadratic model at XCAND, restricted to the free
// variables. R is indexed by position in FREEIDX, not by variable number. The caller must have put
// the product of W' with XCAND - X into SCRATCH from position 2M + 1 on; the first 2M places
// receive the result of BMV.
void CMPRLB(int32_t N, int32_t M, std::span<const double> X, std::span<const double> G,
            std::span<const double> SMAT, std::span<const double> YMAT,
            std::span<const double> SYMAT, std::span<const double> TMAT,
            std::span<const double> XCAND, std::span<double> R, std::span<double> SCRATCH,
            std::span<const int32_t> FREEIDX, double THETA, int32_t NPAIR, int32_t HEAD,
            int32_t NFREEVAR, bool HASBND, int32_t& INFO) {
  rt::View1<const double> x(X), g(G), z(XCAND);
  rt::View1<double> r(R), wa(SCRATCH);
  rt::View1<const int32_t> index(FREEIDX);
  rt::Mat1<const double> ws(SMAT, N), wy(YMAT, N);
  const int32_t col = NPAIR;
  INFO = 0;

  if (!HASBND && col > 0) {
    // No bounds: the Cauchy point is X and every variable is free.
    for (int32_t i = 1; i <= N; ++i) r(i) = -g(i);
    return;
  }
  for (int32_t i = 1; i <= NFREEVAR; ++i) {
    int32_t k = index(i);
    r(i) = -THETA * (z(k) - x(k)) - g(k);
  }
  BMV(M, SYMAT, TMAT, col, SCRATCH.subspan(2 * static_cast<std::size_t>(M)), SCRATCH, INFO);
  if (INFO != 0) {
    INFO = -8;
    return;
  }
  int32_t pointr = HEAD;
  for (int32_t j = 1; j <= col; ++j) {
    double a1 = wa(j);
    // The S half of W carries the factor THETA, applied here to the coefficient. The coefficients
    // of S follow those of Y at offset col, not M.
    double a2 = THETA * wa(col + j);
    for (int32_t i = 1; i <= NFREEVAR; ++i) {
      int32_t k = index(i);
      r(i) += wy(k, pointr) * a1 + ws(k, pointr) * a2;
    }
    pointr = pointr % M + 1;
  }
}

// On entry XCAND is the Cauchy point and D the reduced gradient from CMPRLB; on return D holds the
// subspace step and XCAND the point reached inside the box. KMAT must hold the factors left by
// FORMK for the same free set and pairs.
void SUBSM(int32_t N, int32_t M, int32_t NFREEVAR, std::span<const int32_t> FREEIDX,
           std::span<const double> L, std::span<const double> U, std::span<const int32_t> NBD,
           std::span<double> XCAND, std::span<double> D, std::span<const double> SMAT,
           std::span<const double> YMAT, double THETA, int32_t NPAIR, int32_t HEAD,
           int32_t& SUBEXIT, std::span<double> WV, std::span<const double> KMAT, int32_t PRTLEV,
           int32_t& INFO) {
  const int32_t nsub = NFREEVAR;
  INFO = 0;
  // With no free variable XCAND stays at the Cauchy point, and SUBEXIT keeps the value the caller
  // gave it.
  if (nsub <= 0) return;
  rt::View1<const int32_t> ind(FREEIDX), nbd(NBD);
  rt::View1<const double> l(L), u(U);
  rt::View1<double> x(XCAND), d(D), wv(WV);
  rt::Mat1<const double> ws(SMAT, N), wy(YMAT, N);
  const int32_t col = NPAIR;
  if (PRTLEV >= 99)
    rt::write(rt::CONSOLE, "(/,'----------------SUBSM entered-----------------',/)");

  // wv = W'Zd.
  int32_t pointr = HEAD;
  for (int32_t i = 1; i <= col; ++i) {
    double temp1 = 0.0, temp2 = 0.0;
    for (int32_t j = 1; j <= nsub; ++j) {
      int32_t k = ind(j);
      temp1 += wy(k, pointr) * d(j);
      temp2 += ws(k, pointr) * d(j);
    }
    wv(i) = temp1;
    wv(col + i) = THETA * temp2;
    pointr = pointr % M + 1;
  }

  // wv = inv(K)*wv from the two triangular factors.
  const int32_t m2 = 2 * M;
  const int32_t col2 = 2 * col;
  DTRSL(KMAT, m2, col2, WV, 11, INFO);
  if (INFO != 0) return;
  // The matrix is indefinite and is factored as L E L', where E has -1 in the first col places and
  // 1 in the rest. This sign change between the two triangular solves applies the inverse of E.
  for (int32_t i = 1; i <= col; ++i) wv(i) = -wv(i);
  DTRSL(KMAT, m2, col2, WV, 1, INFO);
  if (INFO != 0) return;

  // d = d/THETA + Z'W*wv/THETA^2.
  pointr = HEAD;
  for (int32_t jy = 1; jy <= col; ++jy) {
    int32_t js = col + jy;
    for (int32_t i = 1; i <= nsub; ++i) {
      int32_t k = ind(i);
      // The S term has no division because its factor THETA cancels one of the two in THETA^2; the
      // loop after this one supplies the remaining division for both terms.
      d(i) += wy(k, pointr) * wv(jy) / THETA + ws(k, pointr) * wv(js);
    }
    pointr = pointr % M + 1;
  }
  for (int32_t i = 1; i <= nsub; ++i) d(i) = d(i) / THETA;

  // Cut the step back into the box.
  double alpha = 1.0;
  double temp1 = alpha;
  int32_t ibd = 0;
  for (int32_t i = 1; i <= nsub; ++i) {
    int32_t k = ind(i);
    double dk = d(i);
    if (nbd(k) == 0) continue;
    if (dk < 0.0 && nbd(k) <= 2) {
      // Distance to the bound, negative while there is room. With x = 0.5, l = 0 and a step of -2
      // it is -0.5, so the step is cut to -0.5 / -2 = 0.25. A variable already on its bound and
      // heading outwards gives 0.
      double temp2 = l(k) - x(k);
      if (temp2 >= 0.0) {
        temp1 = 0.0;
      } else if (dk * alpha < temp2) {
        temp1 = temp2 / dk;
      }
    } else if (dk > 0.0 && nbd(k) >= 2) {
      double temp2 = u(k) - x(k);
      if (temp2 <= 0.0) {
        temp1 = 0.0;
      } else if (dk * alpha > temp2) {
        temp1 = temp2 / dk;
      }
    }
    // The strict comparison keeps the first variable when several reach their bounds at the same
    // fraction of the step.
    if (temp1 < alpha) {
      alpha = temp1;
      ibd = i;
    }
  }
  if (alpha < 1.0) {
    // The limiting variable goes exactly onto its bound.
    double dk = d(ibd);
    int32_t k = ind(ibd);
    if (dk > 0.0) {
      // The bound is assigned directly because x + alpha * d could miss it by rounding. Zeroing
      // the step entry keeps the loop below from moving the variable again.
      x(k) = u(k);
      d(ibd) = 0.0;
    } else if (dk < 0.0) {
      x(k) = l(k);
      d(ibd) = 0.0;
    }
  }
  for (int32_t i = 1; i <= nsub; ++i) {
    int32_t k = ind(i);
    // One common factor shortens the whole step, so its direction is kept for the variables that
    // did not reach a bound.
    x(k) = x(k) + alpha * d(i);
  }
  SUBEXIT = alpha < 1.0 ? 1 : 0;

  if (PRTLEV >= 99) {
    if (alpha < 1.0) {
      rt::write(rt::CONSOLE, "('ALPHA = ',F7.5,' backtrack to the BOX')", {alpha});
    } else {
      rt::write_list(rt::CONSOLE, {"SM solution inside the box"});
    }
    if (PRTLEV > 100)
      rt::write(rt::CONSOLE, "('Subspace solution X =  ',/,(4X,1P,6(1X,D11.4)))",
                {std::span<const double>(XCAND)});
    rt::write(rt::CONSOLE, "(/,'----------------exit SUBSM --------------------',/)");
  }
}

}  // namespace pellam
