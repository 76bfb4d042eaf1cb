/*
 * Rotates a factor loading matrix by the method that FACINF.ROTATION selects and lists the result.
 * FACROT first measures its arrays, then dispatches to a rotation that leaves its loadings in
 * LOAD, directly or by a copy from A4, and passes them to rotout_as. A case that cannot be rotated
 * is listed under code 0 instead. The Q arrays are shared work space whose roles differ between
 * the branches, so a change in one call must be checked against what rotout_as and the target
 * rotation read afterwards. With a target, a second rotation starts from the loadings saved before
 * the first.
 */
#include "factor/facrot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "factor/doblim.h"
#include "factor/mlprod.h"
#include "factor/oblisim.h"
#include "factor/orthog.h"
#include "factor/orthsim.h"
#include "factor/random_start.h"
#include "factor/rotout.h"
#include "numerics/dqrdc.h"
#include "numerics/invsqm.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// Convergence fraction and sweep limit of the classic rotations.
constexpr float kEps = 1.0E-5f;
constexpr int32_t kMaxit = 50;

// Shortfall of an array of HAVE elements that must hold NEED.
int64_t lack(std::size_t have, int64_t need) {
  // The size is made signed before subtracting, since an unsigned difference would wrap; 3
  // elements where 4 are needed give 1.
  return need > int64_t(have) ? need - int64_t(have) : 0;
}

}  // namespace

void orthoblique(int32_t N, int32_t F, std::span<const double> RS, std::span<double> CS,
                 std::span<double> LOAD, std::span<double> A4, std::span<double> C,
                 std::span<double> PHI, float EPS, int32_t MAXIT, std::span<double> H,
                 std::span<double> VP, std::span<double> W, std::span<double> HN, int32_t UNIT) {
  rt::Mat1<double> a(LOAD, N), a4(A4, N), phi(PHI, F);
  rt::View1<const double> d(RS);
  rt::View1<double> s(CS);
  for (int32_t k = 1; k <= F; ++k)
    for (int32_t i = 1; i <= N; ++i) {
      // D A is kept in A4 because ORTHOG overwrites LOAD, and the product that gives C needs both
      // the rotated and the unrotated matrix.
      a4(i, k) = a(i, k) * d(i);
      a(i, k) = a4(i, k) / s(k);
    }
  ORTHOG(LOAD, N, F, 0.0, EPS, MAXIT, 0, H, VP, W, HN, UNIT);
  MLTRFF(LOAD, A4, C, N, F, F);
  MLFFTR(C, C, PHI, F, F, F);
  for (int32_t k = 1; k <= F; ++k) {
    // From here CS no longer holds the column scales of the extraction, which were used up in the
    // first loop. Multiplying column k by s(k) matches dividing row and column k of PHI by s(k),
    // so the pattern belongs to the standardised correlations although PHI is left as it is.
    s(k) = std::sqrt(phi(k, k));
    for (int32_t i = 1; i <= N; ++i) a(i, k) = a(i, k) * s(k) / d(i);
  }
}

int32_t FTPCD(int32_t IVB, int32_t FACTORS, std::span<const double> A, std::span<double> P,
              std::span<double> T, std::span<double> S, std::span<double> PHI, std::span<double> D,
              std::span<int32_t> IW) {
  const int32_t m = FACTORS;
  rt::Mat1<double> t(T, m), s(S, m), phi(PHI, m);
  rt::View1<double> d(D);
  for (int32_t k = 1; k <= m; ++k) {
    double q = 0.0;
    for (int32_t r = 1; r <= m; ++r) q += t(r, k) * t(r, k);
    q = std::sqrt(q);
    for (int32_t r = 1; r <= m; ++r) t(r, k) /= q;
  }
  // INVSQM works in place, so it gets a copy; T itself is still needed for the pattern.
  for (int32_t k = 1; k <= m; ++k)
    for (int32_t r = 1; r <= m; ++r) s(r, k) = t(r, k);
  int32_t ier = 0;
  INVSQM(S, m, 1.0E-15, ier, IW, -1);
  // At this point T already has its columns rescaled, but PHI, D and P have not been written.
  if (ier != 0) return ier;
  for (int32_t k = 1; k <= m; ++k) {
    double q = 0.0;
    for (int32_t c = 1; c <= m; ++c) q += s(k, c) * s(k, c);
    const double r = std::sqrt(q);
    // Dividing row k of S by its length and multiplying column k of T by the same length keeps S
    // the inverse of T. A row (3, 4) has length 5, giving D = 0.2 and the row (0.6, 0.8).
    d(k) = 1.0 / r;
    for (int32_t c = 1; c <= m; ++c) s(k, c) /= r;
    for (int32_t c = 1; c <= m; ++c) t(c, k) *= r;
  }
  for (int32_t k = 1; k <= m; ++k) {
    for (int32_t j = 1; j < k; ++j) {
      double q = 0.0;
      for (int32_t c = 1; c <= m; ++c) q += s(j, c) * s(k, c);
      phi(j, k) = phi(k, j) = q;
    }
    // The diagonal is set rather than summed, so it is exactly 1 and free of rounding.
    phi(k, k) = 1.0;
  }
  rt::Mat1<const double> a(A, IVB);
  rt::Mat1<double> p(P, IVB);
  for (int32_t k = 1; k <= m; ++k)
    for (int32_t i = 1; i <= IVB; ++i) {
      double q = 0.0;
      for (int32_t c = 1; c <= m; ++c) q += a(i, c) * t(c, k);
      p(i, k) = q;
    }
  return 0;
}

void LOWTRI(int32_t IVB, int32_t FACTORS, std::span<double> A, std::span<double> X,
            std::span<double> QRAUX, std::span<double> WORK, std::span<int32_t> JPVT) {
  rt::Mat1<double> a(A, IVB), x(X, FACTORS);
  for (int32_t i = 0; i < IVB; ++i) JPVT[std::size_t(i)] = 0;
  // X receives A transposed, so the variables become the columns that DQRDC reduces in their given
  // order.
  for (int32_t k = 1; k <= FACTORS; ++k)
    for (int32_t i = 1; i <= IVB; ++i) x(k, i) = a(i, k);
  DQRDC(X, FACTORS, FACTORS, IVB, QRAUX, JPVT, WORK, 0);
  // Below its diagonal X holds the Householder vectors, not zeros, so the entries with i < k are
  // set to 0 instead of being copied from R.
  for (int32_t k = 1; k <= FACTORS; ++k)
    for (int32_t i = 1; i <= IVB; ++i) a(i, k) = i < k ? 0.0 : x(k, i);
}

int64_t FACROT(std::span<double> RS, std::span<double> CS, std::span<double> LOAD,
               std::span<double> A4, std::span<double> A5, std::span<double> VP,
               std::span<double> WV, std::span<double> Q8, std::span<double> Q9,
               std::span<double> Q10, std::span<double> Q11, std::span<double> Q12,
               std::span<double> Q13, std::span<double> Q14, std::span<double> Q15,
               std::span<double> Q16, std::span<double> Q17, std::span<double> Q18,
               std::span<double> Q19, std::span<double> Q20, std::span<char> LABELS, bool NOSORT,
               bool PRINT, bool ROTONLY, std::span<const int32_t> ITEMNO) {
  const int32_t N = DATDES.IVB, F = FACINF.FACTORS;
  const int32_t code = FACINF.ROTATION;
  const int64_t n = std::max(N, 0), f = std::max(F, 0), nf = n * f, ff = f * f;

  // Every array against the layout; the shortest decides.
  int64_t missing = 0;
  auto need = [&](std::size_t have, int64_t want) {
    // Only the largest shortfall is kept, in the unit of the array concerned; nothing is written
    // until all arrays have been measured.
    missing = std::max(missing, lack(have, want));
  };
  need(RS.size(), n);
  // Orthoblique stores one norm per factor in CS, so there the array must also hold F entries.
  need(CS.size(), code == 4 && !ROTONLY ? std::max(n, f) : n);
  for (auto s : {LOAD, A4, A5, Q17, Q18, Q19, Q20}) need(s.size(), nf);
  need(VP.size(), std::max(n, f));
  need(WV.size(), std::max(n, code == 13 ? f * (f + 1) / 2 : code == 7 ? f : 0));
  for (auto s : {Q8, Q9, Q10, Q11, Q12, Q13, Q14, Q15, Q16}) need(s.size(), ff);
  need(LABELS.size(), (2 * n + f) * 32);
  need(ITEMNO.size(), n);
  if (missing > 0) return missing;
  
  if (ROTONLY) {
    std::fill_n(RS.begin(), n, 0.0);
    std::fill_n(CS.begin(), n, 0.0);
  }
  const int32_t pu = PRINT ? UNIT_LISTING : 0;
  // The copy must come before the dispatch, because the rotations overwrite LOAD.
  if (FACINF.TARGET > 0) std::copy_n(LOAD.begin(), nf, Q17.begin());

  bool unrotated = false;  // listed as for no rotation
  if (F == 1 && code != 0) {
    // One factor has nothing to turn against: the rotation is the identity.
    if (pu > 0)
      rt::write(pu,
                "(/' *** NOTE *** A SINGLE FACTOR IS NOT ROTATED; THE LOADINGS ARE'/14X,'LISTED "
                "UNROTATED.')");
    // This branch returns before the target rotation, so a single factor is listed once even when
    // a target is set.
    rotout_as(0, LOAD, Q18, VP, Q11, Q15, LABELS, LABELS.subspan(std::size_t(2 * n * 32)), N, 1,
              pu, NOSORT, ITEMNO);
    return 0;
  }
  switch (code) {
    case 0:
      break;
    case 1:
    case 2:
    case 3: {
      // F is converted before halving, so three factors give 1.5 and not 1.
      const double gamma = code == 1 ? 1.0 : code == 2 ? 0.0 : double(F) / 2.0;
      ORTHOG(LOAD, N, F, gamma, kEps, kMaxit, 1, A5, VP, Q18, WV, pu);
      break;
    }
    case 4:
      if (ROTONLY) {
        // Without the scales of a Little Jiffy extraction the rescaling
        // would divide by zero.
        if (pu > 0)
          rt::write(pu,
                    "(/' *** NOTE *** ORTHOBLIQUE ROTATION NEEDS THE SCALES OF A LITTLE JIFFY'/14X,"
                    "'EXTRACTION; THE LOADINGS ARE LISTED UNROTATED.')");
        unrotated = true;
      } else {
        orthoblique(N, F, RS, CS, LOAD, A4, Q15, Q11, kEps, kMaxit, A5, VP, Q18, WV, pu);
      }
      break;
    case 5:
    case 6:
      // Direct quartimin and direct oblimin with gamma 1.
      if (DOBLIM(LOAD, N, F, code == 5 ? 0.0 : 1.0, kEps, kMaxit, 1, Q11, A5, VP, pu) != 0 &&
          pu > 0)
        rt::write(pu,
                  "(/' *** NOTE *** THE OBLIMIN SOLUTION IS DEGENERATE: THE ITERATION'/14X,"
                  "'STOPPED AT THE LAST FINITE SOLUTION.')");
      break;
    case 13:
    case 14: {
      // From the preliminary planar rotation of the column-normalised
      // loadings, improve T; then the pattern and factor correlations.
      std::copy_n(LOAD.begin(), nf, A4.begin());
      // ORTOB turns the copy in A4 and puts the transformation in Q12. LOAD must stay unrotated,
      // because the improving step and FTPCD both start from it.
      ORTOB(N, F, A4, Q12, 1.0, 0.0);
      std::vector<int32_t> iw(static_cast<std::size_t>(f));
      if (code == 13) {
        OBLISIM(N, F, LOAD, A4, Q12, Q9, Q11, A5, iw, WV, pu);
      } else if (PPFPL(N, F, LOAD, Q12, Q9, Q11, A5, iw, pu) != 0 && pu > 0) {
        rt::write(pu,
                  "(/' *** NOTE *** THE TRANSFORMATION MATRIX BECAME SINGULAR: THE'/14X,"
                  "'ITERATION STOPPED AT THE LAST ONE THAT COULD BE INVERTED.')");
      }
      // The pattern goes to A4, so if T is singular LOAD still holds the unrotated loadings that
      // are then listed.
      if (FTPCD(N, F, LOAD, A4, Q12, Q9, Q11, A5, iw) != 0) {
        if (pu > 0)
          rt::write(pu,
                    "(/' *** NOTE *** THE TRANSFORMATION MATRIX IS SINGULAR;'/14X,'THE LOADINGS "
                    "ARE LISTED UNROTATED.')");
        unrotated = true;
      } else {
        std::copy_n(A4.begin(), nf, LOAD.begin());
      }
      break;
    }
    case 7: {
      std::vector<int32_t> iw(static_cast<std::size_t>(f));
      ORTHSIM(N, F, F, LOAD, Q19, Q20, A5, Q12, Q14, Q15, Q18, WV, Q8, iw, A4, pu);
      // ORTHSIM delivers its result in A4, while the listing step reads LOAD.
      std::copy_n(A4.begin(), nf, LOAD.begin());
      break;
    }
    case 8:
    case 9:
    case 10:
      GPFOBLQ(N, F, F, LOAD, code, Q13, Q11, A4, Q12, Q19, Q20, A5, VP, WV, Q14, Q9, Q10, Q16,
              Q15, Q8, Q18, pu);
      break;
    case 11:
      GPFORTH(N, F, LOAD, Q13, A4, Q12, Q19, A5, VP, Q9, Q10, Q16, Q15, Q11, Q14, Q20, Q8, Q18,
              pu);
      break;
    case 12: {
      // One entry per variable, not per factor: LOWTRI factors the transposed matrix, which has N
      // columns.
      std::vector<int32_t> jpvt(static_cast<std::size_t>(n));
      LOWTRI(N, F, LOAD, Q18, A4, Q19, jpvt);
      break;
    }
    default:
      if (pu > 0)
        rt::write(pu,
                  "(/' *** NOTE *** THIS ROTATION IS NOT AVAILABLE;'/14X,'THE LOADINGS ARE LISTED "
                  "UNROTATED.')");
      unrotated = true;
      break;
  }

  // The first 2N labels of 32 characters are skipped; with N = 8 the factor labels begin at
  // character offset 512.
  auto flabels = LABELS.subspan(std::size_t(2 * n * 32));
  rotout_as(unrotated ? 0 : code, LOAD, Q18, VP, Q11, Q15, LABELS, flabels, N, 1, pu, NOSORT,
            ITEMNO);
  if (FACINF.TARGET == 0) return 0;

  // The target rotation starts again from the unrotated loadings; the target
  // and its weights stand in Q17 and Q18.
  std::swap_ranges(LOAD.begin(), LOAD.begin() + nf, Q17.begin());
  GPFTRGT(N, F, LOAD, Q13, Q11, A4, Q12, Q19, Q17, A5, VP, WV, Q14, Q9, Q10, Q16, Q15, Q18, pu);
  rotout_as(code, LOAD, Q18, VP, Q11, Q15, LABELS, flabels, N, 0, pu, NOSORT, ITEMNO);
  return 0;
}

}  // namespace pellam
