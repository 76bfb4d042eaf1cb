/*
 * Extracts factors from a packed correlation matrix and passes the loadings on for listing. FACALC
 * rebuilds R in WM from RCOR, has FACPRP invert it for the squared multiple correlations in CE,
 * and takes the eigenvalues, which HISTEIG draws and which fix the number of factors. One loop
 * then holds the methods: least squares goes round it, while the others leave it in the first
 * pass. WM, SAVED and CE change their meaning from step to step, so the order of the steps
 * matters.
 */
#include "factor/facalc.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "core/run_state.h"
#include "factor/efac.h"
#include "factor/facml.h"
#include "factor/facout.h"
#include "numerics/eigsym.h"
#include "numerics/invsym.h"
#include "numerics/packsym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {
// The stop of the principal-axis iteration of ME=LS (see FACALC).
constexpr double kLeastSquaresStop = 1.0e-9;
constexpr int32_t kLeastSquaresSteps = 20000;
}  // namespace

using rt::Mat1;
using rt::View1;

namespace {
// Maps a 1-based pair to its 1-based place in the lower triangle packed by rows, with the indices
// in either order: (3,2) and (2,3) both give 3*2/2 + 2 = 5.
inline long pk(long i, long j) { return i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i; }

void copy_packed(std::span<const double> from, std::span<double> to, int32_t NPACK) {
  std::copy_n(from.begin(), NPACK, to.begin());
}

void eigen_failure(int32_t e) {
  rt::write(UNIT_LISTING,
            "(/' *** ERROR   *** UNABLE TO DETERMINE',I5,'-TH EIGENVALUE'/16X,' AFTER 30 "
            "ITERATIONS.      ')",
            {e});
  RUNOPT.ERRCODE += 1;
}
}  // namespace

void HISTEIG(std::span<const double> EIG, int32_t N, int32_t UNIT) {
  View1<const double> eig(EIG);
  rt::write(UNIT, "(/'   EIGENVALUE     HISTOGRAM'/)");
  if (N < 1) return;
  // A first eigenvalue of zero or less cannot serve as the scale, since it would divide by zero or
  // turn the signs round; 1 takes its place.
  const double scale = eig(1) > 0.0 ? eig(1) : 1.0;
  for (int32_t i = 1; i <= N; ++i) {
    // Adding 0.5 rounds the length: with a first eigenvalue of 2, an eigenvalue of 0.5 gives 15.5
    // and so 15 asterisks. The cap holds the first bar at 60, and a negative eigenvalue gets no
    // bar.
    const double len = std::min(60.0 * eig(i) / scale + 0.5, 60.0);
    const int32_t L = len >= 1.0 ? int32_t(len) : 0;
    if (L >= 1) {
      const std::string bar(std::size_t(L), '*');
      rt::write(UNIT, "(1X,I3,G13.6,1X,100A1)", {i, eig(i), rt::Chars{bar}});
    } else {
      rt::write(UNIT, "(/' REMAINING EIGENVALUES ARE TOO SMALL TO APPEAR.  THEY ARE--')");
      rt::write(UNIT, "(1X,6G13.6)", {EIG.subspan(std::size_t(i - 1), std::size_t(N - i + 1))});
      break;
    }
  }
  if (eig(N) > 0.0) rt::write(UNIT, "(/' CONDITION NUMBER =',G13.4)", {eig(1) / eig(N)});
}

// Reads the SMC from the diagonal of the inverse. The steps share WM: S needs the diagonal before
// INVSYM overwrites it, SAVED needs the inverse before the rows of left-out variables are zeroed,
// and COVCOR rebuilds R last. The two refusals return before that, so a caller has to check
// ERRCODE before it uses WM.
void FACPRP(std::span<double> WM, std::span<double> COMM, std::span<double> V3,
            std::span<const double> RCOR, std::span<double> SC, std::span<double> CS,
            std::span<const char> LABELS, std::span<double> CE, double& S, int32_t NPACK,
            std::span<double> SAVED, std::span<int32_t> IWORK, bool PRINT,
            std::span<const int32_t> ITEMNO) {
  (void)SC;
  (void)CS;
  const int32_t N = DATDES.IVB;
  const int32_t method = FACINF.METHOD;
  View1<double> wm(WM), ce(CE);
  constexpr int U = UNIT_LISTING;

  S = 0.0;
  for (long i = 1; i <= N; ++i)
    if (wm(pk(i, i)) != 0.0) S += 1.0;

  double logdet = 0.0, det = 0.0;
  int32_t ier = 0;
  INVSYM(N, WM, IWORK, COMM, V3, TECOPT.TOL, -1, "CORRMAT_", logdet, det, ier);
  if (method == 3 || method == 5) copy_packed(WM, SAVED, NPACK);

  int32_t NGOOD = N;
  for (long i = 1; i <= N; ++i) {
    // A non-zero IWORK entry marks a variable that the inversion left out. pk is symmetric, so one
    // loop over j clears both its row and its column.
    if (IWORK[std::size_t(i - 1)] == 0) continue;
    NGOOD -= 1;
    for (long j = 1; j <= N; ++j) wm(pk(i, j)) = 0.0;
  }
  if (NGOOD < N) {
    rt::write(U,
              "(/' CORRELATION MATRIX IS SINGULAR.  RANK =',I5,'.  A GENERALIZED INVERSE IS "
              "COMPUTED.')",
              {NGOOD});
    rt::write(U,
              "(/' SINCE THE CORRELATION MATRIX IS SINGULAR, YOU MAY WANT TO'/' REPEAT THE "
              "ANALYSIS ELIMINATING THE FOLLOWING VARIABLES.'/)");
    for (int32_t i = 1; i <= N; ++i)
      if (IWORK[std::size_t(i - 1)] != 0)
        rt::write(U, "(1X,I5,5X,A8)", {i, factor_label(LABELS, ITEMNO, i)});
  }
  for (long i = 1; i <= N; ++i) {
    const double d = wm(pk(i, i));
    // An inverse diagonal of 4 gives 1 - 1/4 = 0.75. The floor of 0 catches a diagonal slightly
    // under 1, and a zeroed variable has d = 0 and so an SMC of 1.
    ce(i) = d > 0.0 ? std::max(1.0 - 1.0 / d, 0.0) : 1.0;
  }
  if (PRINT) {
    rt::write(U,
              "(/' SQUARED MULTIPLE CORRELATIONS (SMC) OF'/' EACH VARIABLE WITH ALL OTHER "
              "VARIABLES'/1X,38('-')/1X)");
    for (int32_t i = 1; i <= N; ++i)
      rt::write(U, "(1X,I4,1X,A8,F10.5,F9.4)", {i, factor_label(LABELS, ITEMNO, i), ce(i)});
  }
  if (ier == 2) rt::write(U, "(/' MATRIX TO BE FACTORED IS NOT POSITIVE SEMI-DEFINITE.')");
  if (NGOOD < N && method == 3) {
    rt::write(U,
              "(/'  *** ERROR ***  MAXIMUM LIKELIHOOD FACTOR ANALYSIS MAY'/17X,'NOT BE USED WHEN "
              "CORRELATION MATRIX IS SINGULAR./')");
    RUNOPT.ERRCODE += 1;
    return;
  }
  if (NGOOD < N && method == 1) {
    rt::write(U,
              "(/'  *** ERROR ***  KAISERS LITTLE JIFFY MAY'/17X,'NOT BE USED WHEN CORRELATION "
              "MATRIX IS SINGULAR./')");
    RUNOPT.ERRCODE += 1;
    return;
  }
  std::vector<int32_t> kd(std::size_t(std::max(N, 0)));
  COVCOR(WM, N, kd, RCOR);
}

// Every error return comes before FACOUT, so no loadings are listed then. A solution that merely
// failed to converge is still listed, with status false.
void FACALC(std::span<const double> RCOR, std::span<double> RS, std::span<double> CS,
            std::span<double> LOAD, std::span<double> V1, std::span<double> V2,
            std::span<const char> LABELS, std::span<double> CE, std::span<double> WM,
            std::span<double> EIG, std::span<double> COMM, std::span<double> V3,
            std::span<double> EV, std::span<double> SC, std::span<double> SAVED,
            std::span<double> FREE, bool PRINT, std::span<const int32_t> ITEMNO, int64_t LIMIT,
            int64_t& COUNT) {
  const int32_t N = DATDES.IVB;
  constexpr int U = UNIT_LISTING;
  COUNT = N;
  if (N > LIMIT) return;

  // Only a printing run settles the method against the rotation. A silent call must bring a method
  // from 1 to 5, since 0 is not replaced and ends in the error below.
  if (PRINT) {
    int32_t& method = FACINF.METHOD;
    int32_t& rotation = FACINF.ROTATION;
    if (method == 0) {
      method = rotation == 4 ? 1 : 2;
    } else if (method == 1 && rotation != 0 && rotation != 4) {
      rotation = 4;
      rt::write(U,
                "(/' *** NOTE *** LITTLE JIFFY FACTOR METHOD FORCES ORTHOBLIQUE',' ROTATION.')");
    } else if (method >= 2 && method <= 5 && rotation == 4) {
      method = 1;
      rt::write(U,
                "(/' *** NOTE *** ORTHOBLIQUE ROTATION FORCES LITTLE JIFFY',' FACTOR METHOD.')");
    }
  }
  const int32_t method = FACINF.METHOD;
  if (method < 1 || method > 5) {
    rt::write(U, "(/' *** ERROR   *** FACTOR METHOD',I3,' IS NOT AVAILABLE.')", {method});
    RUNOPT.ERRCODE += 1;
    return;
  }
  const int32_t NPACK = N * (N + 1) / 2;
  const int32_t unit = PRINT ? U : -U;
  bool status = true;
  // ERRCODE may already be above 0 on entry, so a refusal by FACPRP is seen as a rise, not as a
  // non-zero value.
  const int32_t errors = RUNOPT.ERRCODE;

  std::vector<int32_t> iwork(std::size_t(std::max(N, 0)));
  COVCOR(WM, N, iwork, RCOR);
  double S = 0.0;
  FACPRP(WM, COMM, V3, RCOR, SC, CS, LABELS, CE, S, NPACK, SAVED, iwork, PRINT, ITEMNO);
  if (RUNOPT.ERRCODE > errors) return;

  const int32_t asked = FACINF.FACTORS;
  // NF is only an upper bound: FACTORS=10 with 6 variables gives 6, and FACTORS=0 gives N. EIGEN
  // may lower it further.
  const int32_t NF = asked > 0 ? std::min(N, asked) : N;
  // Methods 1 and 3 need only the eigenvalues here: LJ decomposes its rescaled matrix again later,
  // and ML gets its loadings from FACML.
  const int32_t matz = (method == 1 || method == 3) ? 0 : 1;
  View1<double> ce(CE), eig(EIG), comm(COMM), wm(WM), rs(RS), cs(CS);
  Mat1<double> load(LOAD, N);
  int32_t iter = 0;

  for (int32_t it = 1;; ++it) {
    iter = it;
    if (method == 4)
      for (long i = 1; i <= N; ++i) wm(pk(i, i)) = ce(i);
    // SAVED keeps the matrix while EIGSYM works in WM. For ML it already holds the inverse from
    // FACPRP, which must not be overwritten, because it goes to FACML through WM.
    if (method != 3) copy_packed(WM, SAVED, NPACK);
    int32_t e = 0;
    EIGSYM(N, N, NPACK, WM, EIG, matz, LOAD, V1, V3, e);
    if (e != 0) return eigen_failure(e);
    if (it == 1) {
      if (PRINT) {
        if (method == 4)
          rt::write(U,
                    "(//' HISTOGRAM OF INITIAL EIGENVALUES, AFTER REPLACING'/' DIAGONAL OF "
                    "CORRELATION MATRIX BY SQUARED MULTIPLE CORRELATIONS')");
        else
          rt::write(U, "(//' HISTOGRAM OF EIGENVALUES OF UNALTERED CORRELATION MATRIX')");
        HISTEIG(EIG, N, U);
        if (method == 4)
          rt::write(U,
                    "(//' ITERATION FOR INITIAL FACTORS'/1X,29('-')//' ITERATION    MAXIMUM "
                    "CHANGE IN COMMUNALITY')");
      }
      // Only leading eigenvalues strictly above EIGEN count, compared after rounding to single
      // precision: with EIGEN 1 and eigenvalues 3, 1.2, 1 and 0.4, F becomes 2. Later passes keep
      // this F, so the number of factors cannot change during the iteration.
      int32_t F = 0;
      while (F < NF && float(eig(F + 1)) > FACINF.EIGEN) F += 1;
      FACINF.FACTORS = F;
      if (F == 0) {
        rt::write(U, "(/' *** ERROR   *** EIGENVALUES ARE ALL TOO SMALL.')");
        RUNOPT.ERRCODE += 1;
        return;
      }
      // Fewer factors than FACTORS asked for: the listing says how many run
      // and why (the leading eigenvalues above EIGEN, or the variables).
      if (asked > F) {
        const std::string_view matrix =
            method == 4 ? "CORRELATION MATRIX WITH SQUARED MULTIPLE CORRELATIONS ON ITS DIAGONAL"
                        : "CORRELATION MATRIX";
        if (F == NF && NF < asked)
          rt::write(U,
                    "(/' *** NOTE *** FACTORS=',I0,' ASKS FOR MORE FACTORS THAN THE',I4,"
                    "' VARIABLES:',I4,' FACTORS ARE EXTRACTED.')",
                    {asked, N, F});
        else
          rt::write(U,
                    "(/' *** NOTE *** FACTORS=',I0,' IS ASKED FOR, BUT ONLY',I4,' LEADING ',"
                    "'EIGENVALUES OF THE'/14X,A/14X,'EXCEED EIGEN =',F8.3,':',I4,"
                    "' FACTORS ARE EXTRACTED.')",
                    {asked, F, matrix, double(FACINF.EIGEN), F});
      }
    }
    const int32_t F = FACINF.FACTORS;
    copy_packed(SAVED, WM, NPACK);

    if (method == 3) {
      // CE turns from the SMC into the square root of the unique variance, the form in which FACML
      // gets it: 0.75 becomes 0.5.
      for (long i = 1; i <= N; ++i) ce(i) = std::sqrt(1.0 - ce(i));
      EV[0] = double(DATDES.NNN);
      int32_t err = 0;
      FACML(WM, N, F, CE, LOAD, 25, err, SAVED, EIG, COMM, V3, V1, V2, EV, iter, 1.0e-4f, unit);
      status = err == 0;
      if (err >= 2) {
        rt::write(U, "(/' *** ERROR   *** MAXIMUM LIKELIHOOD SOLUTION FAILED.')");
        RUNOPT.ERRCODE += 1;
        return;
      }
      break;
    }
    if (method == 1) {
      COVCOR(WM, N, iwork, RCOR);
      for (long i = 1; i <= N; ++i) {
        // A variable that the others predict without error (SMC 1) would
        // get an infinite weight: it keeps weight 1.
        const double u2 = wm(pk(i, i)) - ce(i);
        ce(i) = u2 > 0.0 ? 1.0 / std::sqrt(u2) : 1.0;
      }
      for (long i = 1; i <= N; ++i)
        for (long j = 1; j <= i; ++j) wm(pk(i, j)) *= ce(i) * ce(j);
      EIGSYM(N, N, NPACK, WM, EIG, 1, LOAD, V1, V3, e);
      if (e != 0) return eigen_failure(e);
      if (PRINT) rt::write(U, "(//' HARRIS EIGENVALUES   IMAGE EIGENVALUES'/1X,38('-'))");
      for (long k = 1; k <= N; ++k) {
        const double l = eig(k);
        // An eigenvalue of 4 gives 9/4 = 2.25, but so does 0.25, so the image eigenvalues need not
        // be descending. Zero is kept out of the division, and a negative l gives a negative g,
        // whose root in CS is set to 0.
        const double g = l != 0.0 ? (l - 1.0) * (l - 1.0) / l : 0.0;
        eig(k) = g;
        if (PRINT) rt::write(U, "(1X,F18.3,F20.3)", {l, g});
        cs(k) = std::sqrt(std::max(g, 0.0));
      }
      for (long i = 1; i <= N; ++i) {
        rs(i) = ce(i);
        double c = 0.0;
        for (long k = 1; k <= F; ++k) {
          // Dividing by the weight takes the loading back from the rescaled matrix to the scale of
          // R.
          load(i, k) = cs(k) * load(i, k) / ce(i);
          c += load(i, k) * load(i, k);
        }
        comm(i) = c;
      }
      break;
    }
    for (long i = 1; i <= N; ++i) {
      double c = 0.0;
      for (long k = 1; k <= F; ++k) {
        load(i, k) *= std::sqrt(std::fabs(eig(k)));
        c += load(i, k) * load(i, k);
      }
      comm(i) = c;
    }
    if (method == 2) break;
    COVCOR(WM, N, iwork, RCOR);
    if (method == 5) {
      // EFAC's arrays in the free work space: seven N x M, one N x N, then
      // its own work space; all checked against the words really free.
      const int64_t M = int64_t(N) + F, NM = int64_t(N) * M;
      const int64_t arrays = 7 * NM + int64_t(N) * N;
      const int64_t wk = efac_work_doubles(N, F);
      // Sizes are in doubles, COUNT and LIMIT in words, two to a double. For N = 6 and F = 2, NM
      // is 48 and arrays 7 * 48 + 36 = 372, so COUNT is 744 plus twice wk.
      COUNT = 2 * (arrays + wk);
      const int64_t avail = std::min<int64_t>(LIMIT, 2 * int64_t(FREE.size()));
      if (COUNT > avail) {
        memory_message(RUN_LEN, int64_t(RUN_LEN) + (COUNT - avail), PHASE_POLY);
        // COUNT must exceed LIMIT even when FREE, not LIMIT, was the tighter bound, so that a
        // caller comparing the two sees the shortfall.
        COUNT = std::max(COUNT, LIMIT + 1);
        return;
      }
      std::array<std::span<double>, 7> a{};
      for (std::size_t k = 0; k < 7; ++k) a[k] = FREE.subspan(std::size_t(k * NM), std::size_t(NM));
      auto V = FREE.subspan(std::size_t(7 * NM), std::size_t(N) * std::size_t(N));
      auto WK = FREE.subspan(std::size_t(arrays), std::size_t(avail / 2 - arrays));
      int32_t err = 0;
      int64_t need = 0;
      // EFAC writes its N x M loadings into LOAD, which therefore needs N * (N + F) doubles here,
      // more than N x N.
      EFAC(SAVED, WM, N, F, int32_t(M), EV, LOAD, a[0], a[1], a[2], a[3], a[4], a[5], a[6], V,
           COMM, WK, err, iter, -U, int64_t(WK.size()), need);
      status = err == 0;
      break;
    }
    // Iterated principal axes: the communalities go back on the diagonal
    // until they stand still. Their fixed point is the least-squares fit of
    // the off-diagonal correlations, which the iteration approaches only
    // linearly, slowly where a communality nears 1: a change of 0.001 can
    // stop it 0.004 short of it. The iteration goes on until no communality
    // moves by more than 1.0E-9, at most 20000 steps; the listing shows the
    // first 25 steps and the last.
    double change = 0.0;
    for (long i = 1; i <= N; ++i) change = std::max(change, std::fabs(comm(i) - ce(i)));
    const bool converged = change < kLeastSquaresStop;
    // Reaching the step limit ends the loop too, but status is then false.
    const bool last = converged || it == kLeastSquaresSteps;
    if (PRINT && (it <= 25 || last)) rt::write(U, "(1X,I9,F20.5)", {it, change});
    status = converged;
    if (last) break;
    // COMM becomes the next pass's diagonal. The last step breaks off before this, so CE still
    // holds the diagonal from which the final loadings came.
    for (long i = 1; i <= N; ++i) ce(i) = comm(i);
  }
  FACOUT(EIG, LOAD, N, V2, LABELS, S, COMM, iter, status, PRINT, ITEMNO);
}

}  // namespace pellam
