/*
 * Lists an unrotated factor solution and settles the signs of its columns. FACOUT derives
 * communalities and factor variances from the loadings, has FACSIGN reflect the columns, prints
 * the variance table and hands the loadings to FACMAT, which gets its row names from factor_label.
 * EIG changes meaning on the way: its first F entries become column sums of squares before the
 * totals are formed, while the later ones keep the caller's values. The number of factors, the
 * method and the rotation come from the shared FACINF record.
 */
#include "factor/facout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/option_blocks.h"
#include "core/units.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

using rt::Mat1;
using rt::View1;

std::string_view factor_label(std::span<const char> LABELS, std::span<const int32_t> ITEMNO,
                              int32_t I, std::size_t width) {
  static constexpr std::string_view blanks = "                                ";
  if (I < 1 || std::size_t(I) > ITEMNO.size()) return blanks.substr(0, width);
  const int64_t k = ITEMNO[std::size_t(I - 1)];
  // Label k fills characters (k - 1) * 32 to k * 32 - 1, so k = 3 needs at least 96 characters.
  if (k < 1 || std::size_t(k) * 32 > LABELS.size()) return blanks.substr(0, width);
  return std::string_view(LABELS.data() + (k - 1) * 32, width);
}

// Rows are split after eight values: NF = 10 puts eight on the labelled line and two on the next.
// The 13X of the continuation equals the 1 + 3 + 1 + 8 columns taken by the row number and label,
// so the values stay aligned; a change to one format needs the same change in the others.
void FACMAT(std::span<const double> A, std::span<const double> VP, std::span<const char> LABELS,
            int32_t N, int32_t NF, int32_t UNIT, std::span<const int32_t> ITEMNO) {
  Mat1<const double> a(A, N);
  View1<const double> vp(VP);
  rt::write(UNIT, "(/15X,'FACTOR')");
  std::vector<int32_t> nums(std::size_t(std::max(NF, 0)));
  for (int32_t k = 1; k <= NF; ++k) nums[std::size_t(k - 1)] = k;
  rt::write(UNIT, "(10X,8I8)", {std::span<const int32_t>(nums)});
  rt::write(UNIT, "(10X,8I8)");
  std::vector<double> row(std::size_t(std::max(NF, 0)));
  const int32_t first = std::min(NF, 8);
  for (int32_t i = 1; i <= N; ++i) {
    for (int32_t k = 1; k <= NF; ++k) row[std::size_t(k - 1)] = a(i, k);
    const std::span<const double> r(row);
    rt::write(UNIT, "(1X,I3,1X,A8,8F8.3)",
              {i, factor_label(LABELS, ITEMNO, i), r.first(std::size_t(first))});
    if (NF > 8) rt::write(UNIT, "(13X,8F8.3)", {r.subspan(8)});
  }
  std::vector<double> v(std::size_t(std::max(NF, 0)));
  for (int32_t k = 1; k <= NF; ++k) v[std::size_t(k - 1)] = vp(k);
  const std::span<const double> vs(v);
  rt::write(UNIT, "(/8X,'VP',3X,8F8.3)", {vs.first(std::size_t(first))});
  if (NF > 8) rt::write(UNIT, "(13X,8F8.3)", {vs.subspan(8)});
}

void FACSIGN(int32_t N, int32_t NF, std::span<double> A, std::span<double> FCORR,
             std::span<double> T, bool DOFCORR, bool DOT) {
  Mat1<double> a(A, N);
  for (int32_t k = 1; k <= NF; ++k) {
    double big = 0.0;
    double val = 0.0;
    for (int32_t i = 1; i <= N; ++i) {
      // The strict comparison keeps the first of equal magnitudes: 0.3, -0.8, 0.8 gives val =
      // -0.8, and the column becomes -0.3, 0.8, -0.8.
      if (std::fabs(a(i, k)) > big) {
        big = std::fabs(a(i, k));
        val = a(i, k);
      }
    }
    // A column of zeros leaves val at 0 and is not touched.
    if (!(val < 0.0)) continue;
    for (int32_t i = 1; i <= N; ++i) a(i, k) = -a(i, k);
    if (DOFCORR) {
      Mat1<double> fc(FCORR, NF);
      for (int32_t j = 1; j <= NF; ++j) {
        // The diagonal entry belongs to both row k and column k, and reflecting a factor leaves
        // its correlation with itself alone. A correlation between two reflected factors changes
        // sign twice and so ends as it began.
        if (j == k) continue;
        fc(k, j) = -fc(k, j);
        fc(j, k) = -fc(j, k);
      }
    }
    if (DOT) {
      Mat1<double> t(T, NF);
      for (int32_t j = 1; j <= N; ++j) t(k, j) = -t(k, j);
    }
  }
}

void FACOUT(std::span<double> EIG, std::span<double> LOAD, int32_t N, std::span<double> CUM,
            std::span<const char> LABELS, double S, std::span<double> COMM, int32_t ITER,
            bool CONV, bool PRINT, std::span<const int32_t> ITEMNO) {
  const int32_t F = FACINF.FACTORS;
  const int32_t method = FACINF.METHOD;
  View1<double> eig(EIG), cum(CUM), comm(COMM);
  Mat1<double> load(LOAD, N);
  constexpr int U = UNIT_LISTING;

  if (PRINT) {
    if (!CONV) rt::write(U, "(/' COMMUNALITIES FAILED TO CONVERGE')");
    rt::write(U,
              "(/' COMMUNALITIES OBTAINED FROM',I3,' FACTORS',' AFTER',I5,' ITERATIONS.'/1X,61('-')"
              "//' THE COMMUNALITY OF A VARIABLE IS ITS SQUARED MULTIPLE'/' CORRELATION WITH THE "
              "FACTORS.'/1X)",
              {F, ITER});
  }
  double biggest = 0.0;
  // Sums squares along the row: loadings of 0.6 and 0.5 give 0.36 + 0.25 = 0.61.
  for (int32_t i = 1; i <= N; ++i) {
    double c = 0.0;
    for (int32_t k = 1; k <= F; ++k) c += load(i, k) * load(i, k);
    comm(i) = c;
    biggest = std::max(biggest, c);
    if (PRINT) rt::write(U, "(1X,I5,1X,A8,F10.4)", {i, factor_label(LABELS, ITEMNO, i), c});
  }
  // The small margin keeps rounding error from setting off the warning.
  if (biggest > double(1.00001f)) rt::write(U, "(/' *** WARNING *** A COMMUNALITY EXCEEDS ONE.'/)");

  // Has to come before the totals below, which read these entries. The later reflection does not
  // disturb them, since squares ignore sign.
  for (int32_t k = 1; k <= F; ++k) {
    double vp = 0.0;
    for (int32_t i = 1; i <= N; ++i) vp += load(i, k) * load(i, k);
    eig(k) = vp;
  }
  FACSIGN(N, F, LOAD, {}, {}, false, false);

  double TF = 0.0;
  for (int32_t k = 1; k <= F; ++k) TF += eig(k);
  double TV = 0.0;
  for (int32_t i = 1; i <= N; ++i) {
    // Summation ends at the first negative value, even if positive ones follow: 2, 1, -0.1, 0.05
    // gives 3.
    if (eig(i) < 0.0) break;
    TV += eig(i);
  }
  // Methods 2 and 4 list all N values. For the others the entries beyond F are not shown, and the
  // total variance is S instead of the sum, unless F equals N.
  const int32_t NSHOW = (method == 2 || method == 4) ? N : F;
  if (NSHOW < N) TV = S;

  if (PRINT) {
    if (method == 2)
      rt::write(U,
                "(/' FACTOR  VARIANCE    CUMULATIVE PROPORTION OF VARIANCE','   MAXIMUM'/9X,"
                "'EXPLAINED    IN DATA SPACE   IN FACTOR SPACE     ALPHA'/' ------  ---------   "
                "---------------------------------   ------')");
    else
      rt::write(U,
                "(/' FACTOR  VARIANCE    CUMULATIVE PROPORTION OF VARIANCE'/9X,'EXPLAINED    IN "
                "DATA SPACE   IN FACTOR SPACE'/' ------  ---------   "
                "---------------------------------')");
  }
  double sum = 0.0;
  bool negative = false;
  // Runs over all N entries even when nothing is printed, because CUM is a result for the caller.
  for (int32_t i = 1; i <= N; ++i) {
    sum += eig(i);
    cum(i) = sum / TV;
    const double P = sum / TF;
    // The flag stays set, so from the first negative value on, rows beyond F show the variance
    // without a cumulative proportion.
    if (eig(i) < 0.0) negative = true;
    if (!PRINT || i > NSHOW) continue;
    if (i == 1 && method == 2) {
      // With N = 6 and a first value of 3 this gives 6 * 2 / (5 * 3) = 0.8.
      const double alpha = N * (eig(1) - 1.0) / ((N - 1) * eig(1));
      rt::write(U, "(I5,F11.4,2F16.4,F15.4)", {i, eig(1), cum(1), P, alpha});
    } else if (i <= F) {
      rt::write(U, "(I5,F11.4,2F16.4,F15.4)", {i, eig(i), cum(i), P});
    } else if (!negative) {
      rt::write(U, "(I5,F11.4,2F16.4,F15.4)", {i, eig(i), cum(i)});
    } else {
      rt::write(U, "(I5,F11.4,2F16.4,F15.4)", {i, eig(i)});
    }
  }
  if (!PRINT) return;
  if (method == 2)
    rt::write(U,
              "(/' THE VARIANCE EXPLAINED BY EACH FACTOR IS THE EIGEN','VALUE FOR THAT FACTOR.')");
  rt::write(U, "(/' TOTAL VARIANCE IS DEFINED AS THE SUM OF THE POSITI','VE EIGENVALUES OF THE')");
  rt::write(U, "(' CORRELATION MATRIX.')");
  // With ML the entries beyond F are work values of the fit, not
  // eigenvalues: the note would read a meaningless sign.
  if (method != 3 && N >= 1 && eig(N) <= double(-0.0005f))
    rt::write(U,
              "(/' NEGATIVE VALUES FOR VARIANCE EXPLAINED INDICATE THE DEGREE'/' TO WHICH THE "
              "COMMUNALITIES HAVE BEEN UNDERESTIMATED.'/' LARGE NEGATIVE VALUES FOR VARIANCE "
              "EXPLAINED INDICATE THAT'/' THE COVARIANCE OR CORRELATION MATRIX IS POORLY "
              "ESTIMATED.')");
  rt::write(U, "(/' UNROTATED FACTOR LOADINGS (PATTERN)'/1X,35('-'))");
  switch (method) {
    case 1: rt::write(U, "(' FOR LITTLE JIFFY')"); break;
    case 2: rt::write(U, "(' FOR PRINCIPAL COMPONENTS')"); break;
    case 3: rt::write(U, "(' FOR MAXIMUM LIKELIHOOD')"); break;
    case 4: rt::write(U, "(' FOR LEAST SQUARES')"); break;
    default: break;
  }
  // The first F entries of EIG are column sums of squares by now, so they serve as the VP row.
  FACMAT(LOAD, EIG, LABELS, N, F, U, ITEMNO);
  rt::write(U,
            "(/' THE VP IS THE VARIANCE EXPLAINED BY THE FACTOR.'/' IT IS COMPUTED AS THE SUM OF "
            "SQUARES FOR THE'/' ELEMENTS OF THE FACTOR''S COLUMN IN THE FACTOR'/' LOADING "
            "MATRIX.')");
  if (F < 3 && (FACINF.ROTATION == 10 || FACINF.ROTATION == 11)) {
    rt::write(U,
              "(/' *** NOTE *** BIFACTOR ROTATION REQUIRES 3 OR MORE FACTORS.'/14X,'DEFAULT "
              "ROTATION SUBSTITUTED.')");
    // Changes the shared record, so code that reads FACINF.ROTATION afterwards sees the
    // substitute: 10 becomes 6 and 11 becomes 1.
    FACINF.ROTATION = FACINF.ROTATION == 10 ? 6 : 1;
  }
}

}  // namespace pellam
