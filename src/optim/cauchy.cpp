// cauchy.cpp: generalized Cauchy point of the bound-constrained solver.
#include "optim/cauchy.h"

#include <algorithm>
#include <cmath>

#include "optim/fblas.h"
#include "optim/matupd.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using fblas::DAXPY;
using fblas::DCOPY;
using fblas::DDOT;
using fblas::DSCAL;

// Works in three stages: the loop over the variables sets their status, D, P and the breakpoints;
// the walk goes from one breakpoint to the next, updating the slope f1 and curvature f2 of the
// model; the end moves the variables still free and completes CW. The two early returns, for a
// zero PGNORM and for a zero direction, write neither NSEG nor CW.
void CAUCHY(int32_t N, std::span<const double> X, std::span<const double> L,
            std::span<const double> U, std::span<const int32_t> NBD, std::span<const double> G,
            std::span<int32_t> CHGIDX, std::span<int32_t> VARSTAT, std::span<double> T,
            std::span<double> D, std::span<double> XCAND, int32_t M, std::span<const double> YMAT,
            std::span<const double> SMAT, std::span<const double> SYMAT,
            std::span<const double> TMAT, double THETA, int32_t NPAIR, int32_t HEAD,
            std::span<double> P, std::span<double> CW, std::span<double> WBP, std::span<double> V,
            int32_t& NSEG, std::span<double> /*RES1*/, std::span<double> /*RES2*/, int32_t PRTLEV,
            double PGNORM, int32_t& INFO, double EPSMCH) {
  rt::View1<const double> x(X), l(L), u(U), g(G);
  rt::View1<const int32_t> nbd(NBD);
  rt::View1<int32_t> iorder(CHGIDX), iwhere(VARSTAT);
  rt::View1<double> t(T), d(D), xcp(XCAND), p(P), c(CW), wbp(WBP), v(V);
  rt::Mat1<const double> wy(YMAT, N), ws(SMAT, N);
  const int32_t col = NPAIR;
  const int32_t col2 = 2 * col;
  INFO = 0;

  // At a stationary point of the box the Cauchy point is X itself.
  if (PGNORM <= 0.0) {
    if (PRTLEV >= 0) rt::write_list(rt::CONSOLE, {"Subgnorm = 0.  GCP = X."});
    DCOPY(N, X.data(), 1, XCAND.data(), 1);
    return;
  }

  bool bnded = true;
  // CHGIDX is filled from both ends: nbreak counts up from the front, and nfree is the last slot
  // taken from the back, N + 1 meaning none. A variable takes at most one slot, so the two parts
  // cannot meet.
  int32_t nfree = N + 1;
  int32_t nbreak = 0;
  int32_t ibkmin = 0;
  double bkmin = 0.0;
  double f1 = 0.0;
  if (PRTLEV >= 99)
    rt::write(rt::CONSOLE, "(/,'---------------- CAUCHY entered-------------------')");

  // Breakpoints, direction and p = W'd (p is built up as d is found).
  for (int32_t i = 1; i <= col2; ++i) p(i) = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    double neggi = -g(i);
    double tl = 0.0, tu = 0.0;
    // Status 3 (fixed) and -1 (no bounds) are kept as given; other variables are classified
    // afresh. A variable with NBD 0 must arrive with -1, since the test NBD <= 2 below would
    // otherwise use its L.
    if (iwhere(i) != 3 && iwhere(i) != -1) {
      if (nbd(i) <= 2) tl = x(i) - l(i);
      if (nbd(i) >= 2) tu = u(i) - x(i);
      bool xlower = nbd(i) <= 2 && tl <= 0.0;
      bool xupper = nbd(i) >= 2 && tu <= 0.0;
      iwhere(i) = 0;
      if (xlower) {
        // On a bound, the variable is held only if the direction points outward or is zero; if it
        // points inward the status stays 0 and the variable moves.
        if (neggi <= 0.0) iwhere(i) = 1;
      } else if (xupper) {
        if (neggi >= 0.0) iwhere(i) = 2;
      } else {
        if (std::abs(neggi) <= 0.0) iwhere(i) = -3;
      }
    }
    if (iwhere(i) != 0 && iwhere(i) != -1) {
      d(i) = 0.0;
      continue;
    }
    d(i) = neggi;
    // The initial slope is G'D = -D'D, summed over the moving variables only.
    f1 -= neggi * neggi;
    int32_t pointr = HEAD;
    for (int32_t j = 1; j <= col; ++j) {
      p(j) += wy(i, pointr) * neggi;
      p(col + j) += ws(i, pointr) * neggi;
      // The pairs lie in a ring of M columns: with M = 5 and HEAD = 4 the columns are taken in the
      // order 4, 5, 1.
      pointr = pointr % M + 1;
    }
    if (nbd(i) <= 2 && nbd(i) != 0 && neggi < 0.0) {
      ++nbreak;
      iorder(nbreak) = i;
      // The breakpoint is the distance to the bound over the speed: x = 0, l = -0.5 and g = 1 give
      // 0.5.
      t(nbreak) = tl / (-neggi);
      // The least breakpoint is noted on the way, so a path that ends in its first segment needs
      // no heap.
      if (nbreak == 1 || t(nbreak) < bkmin) {
        bkmin = t(nbreak);
        ibkmin = nbreak;
      }
    } else if (nbd(i) >= 2 && neggi > 0.0) {
      ++nbreak;
      iorder(nbreak) = i;
      t(nbreak) = tu / neggi;
      if (nbreak == 1 || t(nbreak) < bkmin) {
        bkmin = t(nbreak);
        ibkmin = nbreak;
      }
    } else {
      --nfree;
      iorder(nfree) = i;
      // An unbounded variable with zero gradient does not move, so it does not make the path
      // endless.
      if (std::abs(neggi) > 0.0) bnded = false;
    }
  }

  // The second half of P belongs to the columns THETA*S of W = [Y, THETA*S]; the factor is applied
  // once here rather than in the loop.
  if (THETA != 1.0 && col > 0) DSCAL(col, THETA, &p(col + 1), 1);
  DCOPY(N, X.data(), 1, XCAND.data(), 1);

  if (nbreak == 0 && nfree == N + 1) {
    // d is zero: X is the Cauchy point.
    if (PRTLEV > 100)
      rt::write(rt::CONSOLE, "('Cauchy X =  ',/,(4X,1P,6(1X,D11.4)))",
                {std::span<const double>(XCAND)});
    return;
  }

  for (int32_t j = 1; j <= col2; ++j) c(j) = 0.0;

  // Derivatives of the model along the first segment of the path.
  double f2 = -THETA * f1;
  // Kept from before the memory correction, as the scale for the lower limit on f2 in the walk.
  const double f2_org = f2;
  if (col > 0) {
    BMV(M, SYMAT, TMAT, col, P, V, INFO);
    if (INFO != 0) return;
    // The curvature is THETA*D'D - P'V, where V is the middle matrix of the limited memory form
    // times P.
    f2 -= DDOT(col2, V.data(), 1, P.data(), 1);
  }
  // Distance from the start of the segment to the stationary point. For G = (1, 2), THETA = 1 and
  // no pairs, f1 = -5 and f2 = 5 give 1.
  double dtm = -f1 / f2;
  double tsum = 0.0;
  NSEG = 1;
  if (PRTLEV >= 99) rt::write_list(rt::CONSOLE, {"There are ", nbreak, "  breakpoints "});

  bool all_fixed = false;
  if (nbreak > 0) {
    int32_t nleft = nbreak;
    int32_t pass = 1;
    double tj = 0.0;
    for (;;) {
      // Next breakpoint: the least is known for the first segment; the others
      // come from the heap.
      double tj0 = tj;
      int32_t ibp;
      if (pass == 1) {
        tj = bkmin;
        ibp = iorder(ibkmin);
      } else {
        // The first breakpoint was used without the heap, leaving a hole at ibkmin. Filling it
        // from the end makes T(1..nleft) contiguous; if the hole is the last place, nothing has to
        // move.
        if (pass == 2 && ibkmin != nbreak) {
          // Put the last breakpoint into the place of the one used.
          t(ibkmin) = t(nbreak);
          iorder(ibkmin) = iorder(nbreak);
        }
        // The flag is 0 on the second pass, which builds the heap, and positive later. That relies
        // on nleft having dropped by one since the last call, which left T(1..nleft) a heap.
        HPSOLB(nleft, T, CHGIDX, pass - 2);
        tj = t(nleft);
        ibp = iorder(nleft);
      }
      // Zero when two variables reach their bounds together; the second is then fixed without
      // advancing along the path.
      double dt = tj - tj0;
      if (dt != 0.0 && PRTLEV >= 100) {
        rt::write(rt::CONSOLE, "(/,'Piece    ',I3,' --f1, f2 at start point ',1P,2(1X,D11.4))",
                  {NSEG, f1, f2});
        rt::write(rt::CONSOLE, "('Distance to the next break point =  ',1P,D11.4)", {dt});
        rt::write(rt::CONSOLE, "('Distance to the stationary point =  ',1P,D11.4)", {dtm});
      }

      // The minimiser lies in this segment.
      if (dtm < dt) break;

      // Fix the variable of this breakpoint at the bound it reached.
      tsum += dt;
      --nleft;
      ++pass;
      double dibp = d(ibp);
      // With its direction cleared, the variable stays exactly on the bound assigned below when
      // XCAND is moved at the end.
      d(ibp) = 0.0;
      double zibp;
      if (dibp > 0.0) {
        zibp = u(ibp) - x(ibp);
        xcp(ibp) = u(ibp);
        iwhere(ibp) = 2;
      } else {
        zibp = l(ibp) - x(ibp);
        xcp(ibp) = l(ibp);
        iwhere(ibp) = 1;
      }
      if (PRTLEV >= 100) rt::write_list(rt::CONSOLE, {"Variable  ", ibp, "  is fixed."});
      if (nleft == 0 && nbreak == N) {
        // Every variable is at a bound: XCAND is the Cauchy point.
        dtm = dt;
        // dtm was set to the whole segment because CW has not yet received it; the update after
        // the walk adds dt*P.
        all_fixed = true;
        break;
      }

      // Derivatives along the next segment.
      ++NSEG;
      double dibp2 = dibp * dibp;
      // Uses f2 of the segment just finished, so it must precede the next line. With f1 = -5, f2 =
      // 5, dt = 0.5, dibp = -1, zibp = -0.5 and THETA = 1, f1 becomes -2 and f2 becomes 4.
      f1 = f1 + dt * f2 + dibp2 - THETA * dibp * zibp;
      f2 = f2 - THETA * dibp2;
      if (col > 0) {
        // CW advances with the P of the finished segment, before P loses the fixed variable.
        DAXPY(col2, dt, P.data(), 1, CW.data(), 1);
        int32_t pointr = HEAD;
        for (int32_t j = 1; j <= col; ++j) {
          // WBP is the row of W that belongs to the fixed variable.
          wbp(j) = wy(ibp, pointr);
          wbp(col + j) = THETA * ws(ibp, pointr);
          pointr = pointr % M + 1;
        }
        BMV(M, SYMAT, TMAT, col, WBP, V, INFO);
        if (INFO != 0) return;
        double wmc = DDOT(col2, CW.data(), 1, V.data(), 1);
        double wmp = DDOT(col2, P.data(), 1, V.data(), 1);
        double wmw = DDOT(col2, WBP.data(), 1, V.data(), 1);
        // Takes the fixed variable's share out of P. wmp needs the old P, so it is formed first.
        DAXPY(col2, -dibp, WBP.data(), 1, P.data(), 1);
        f1 += dibp * wmc;
        f2 += 2.0 * dibp * wmp - dibp2 * wmw;
      }
      // Rounding in the updates could bring f2 down to zero or below; the limit keeps the division
      // for dtm usable.
      f2 = std::max(EPSMCH * f2_org, f2);
      if (nleft > 0) {
        dtm = -f1 / f2;
        continue;
      }
      // No breakpoint is left. If no variable moves without limit, the direction is now zero and
      // the path ends here; otherwise the last segment runs on to its stationary point.
      if (bnded) {
        f1 = 0.0;
        f2 = 0.0;
        dtm = 0.0;
      } else {
        dtm = -f1 / f2;
      }
      break;
    }
  }

  if (!all_fixed) {
    if (PRTLEV >= 99) {
      rt::write_list(rt::CONSOLE, {});
      rt::write_list(rt::CONSOLE, {"GCP found in this segment"});
      rt::write(rt::CONSOLE, "('Piece    ',I3,' --f1, f2 at start point ',1P,2(1X,D11.4))",
                {NSEG, f1, f2});
      rt::write(rt::CONSOLE, "('Distance to the stationary point =  ',1P,D11.4)", {dtm});
    }
    // A negative dtm means the slope was already positive at the start of the segment, so the
    // point stays at that breakpoint.
    if (dtm <= 0.0) dtm = 0.0;
    tsum += dtm;
    // Move the variables whose breakpoints were not reached.
    DAXPY(N, tsum, D.data(), 1, XCAND.data(), 1);
  }

  // CW = W'(XCAND - X), used for the reduced gradient.
  if (col > 0) DAXPY(col2, dtm, P.data(), 1, CW.data(), 1);
  if (PRTLEV > 100)
    rt::write(rt::CONSOLE, "('Cauchy X =  ',/,(4X,1P,6(1X,D11.4)))",
              {std::span<const double>(XCAND)});
  if (PRTLEV >= 99)
    rt::write(rt::CONSOLE, "(/,'---------------- exit CAUCHY----------------------',/)");
}

void HPSOLB(int32_t N, std::span<double> T, std::span<int32_t> ORDER, int32_t FLAG) {
  rt::View1<double> t(T);
  rt::View1<int32_t> iorder(ORDER);

  if (FLAG == 0) {
    // Build the heap by inserting t(2), ..., t(n) in turn.
    for (int32_t k = 2; k <= N; ++k) {
      double ddum = t(k);
      int32_t indxin = iorder(k);
      int32_t i = k;
      while (i > 1) {
        int32_t j = i / 2;
        // Strict comparison: a value equal to its parent stays below it.
        if (!(ddum < t(j))) break;
        t(i) = t(j);
        iorder(i) = iorder(j);
        i = j;
      }
      t(i) = ddum;
      iorder(i) = indxin;
    }
  }

  // With N = 1 the only member is already in T(N).
  if (N > 1) {
    // Take out the least member and sift t(n) down from the root.
    int32_t i = 1;
    double out = t(1);
    int32_t indxou = iorder(1);
    double ddum = t(N);
    int32_t indxin = iorder(N);
    for (;;) {
      int32_t j = i + i;
      if (j > N - 1) break;
      // When j is N - 1 this reads T(N), which still holds ddum; if that is chosen, the next test
      // fails and the loop ends. T(N) may therefore be overwritten only after the loop. The heap
      // 1, 3, 2 becomes 2, 3, 1.
      if (t(j + 1) < t(j)) j = j + 1;
      if (!(t(j) < ddum)) break;
      t(i) = t(j);
      iorder(i) = iorder(j);
      i = j;
    }
    t(i) = ddum;
    iorder(i) = indxin;
    t(N) = out;
    iorder(N) = indxou;
  }
}

}  // namespace pellam
