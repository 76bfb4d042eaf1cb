/*
 * Turns a finished rotation solution into its listing and into the matrix the next stage works
 * from. ROTOUT only supplies FACINF.ROTATION to rotout_as, which does the work in two halves. The
 * first orders and reflects the factors, and packs the correlations of an oblique solution;
 * rotation code 0 skips it. The second runs for every code and overwrites L in place, by FACZRO or
 * by cubing, so a caller that still needs the full loadings must copy them first. The option
 * record FACINF is read directly, so its fields must be set before the call.
 */
#include "factor/rotout.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "core/option_blocks.h"
#include "core/runwords.h"
#include "factor/facout.h"
#include "numerics/packsym.h"
#include "numerics/prisym.h"
#include "runtime/array1.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr std::string_view kBlank44 = "                                            ";

// Entry CODE - 1 holds the title of rotation code CODE, so the order here must stay in step with
// the codes tested in oblique_code.
constexpr std::string_view kTitles[] = {
    "VARIMAX ROTATION",
    "QUARTIMAX ROTATION",
    "EQUAMAX ROTATION",
    "ORTHOBLIQUE ROTATION",
    "DIRECT QUARTIMIN ROTATION",
    "DIRECT OBLIMIN ROTATION",
    "ORTHOSIM ROTATION",
    "OBLIQUE BCONCAVE ROTATION",
    "OBLIQUE GEOMIN ROTATION",
    "OBLIQUE BIFACTOR ROTATION",
    "ORTHOGONAL BIFACTOR ROTATION",
    "LOWER TRIANGULAR ROTATION",
    "OBLISIM ROTATION",
    "PRIMARY PRODUCT FUNCTIONPLANE ROTATION",
};

// Codes not listed, 0 included, count as orthogonal: their factor correlations are neither
// reordered nor listed. A new oblique code has to be added here as well as to the titles.
bool oblique_code(int32_t code) {
  switch (code) {
    case 4:
    case 5:
    case 6:
    case 8:
    case 9:
    case 10:
    case 13:
    case 14:
      return true;
    default:
      return false;
  }
}

std::string padded(std::string_view s, std::size_t n) {
  std::string t(s.substr(0, std::min(n, s.size())));
  t.resize(n, ' ');
  return t;
}

// Sums over all rows as L stands at the moment of the call, so it has to be called again after any
// change to the loadings.
void column_vp(rt::Mat1<double> l, rt::View1<double> vp, int32_t IVB, int32_t F) {
  for (int32_t k = 1; k <= F; ++k) {
    double s = 0.0;
    for (int32_t i = 1; i <= IVB; ++i) s += l(i, k) * l(i, k);
    vp(k) = s;
  }
}

void vp_note(int32_t UNIT) {
  rt::write(UNIT,
            "(/' VP IS COMPUTED AS THE SUM OF SQUARES OF THE'/' ELEMENTS OF EACH COLUMN IN THE "
            "ABOVE MATRIX.')");
}

// Loadings above 1 in magnitude draw a note that says what they are: in an
// oblique pattern a regression weight on correlated factors (direct oblimin
// with its gamma of 1 lets the factors correlate strongly), in an orthogonal
// solution of a correlation matrix the sign of a communality above 1.
void above_one_note(rt::Mat1<double> l, int32_t IVB, int32_t F, bool oblique, int32_t ROTATION,
                    std::span<const char> LABELS, std::span<const int32_t> ITEMNO, int32_t UNIT) {
  int32_t count = 0, row = 0;
  double big = 1.0;
  for (int32_t i = 1; i <= IVB; ++i)
    for (int32_t k = 1; k <= F; ++k) {
      const double a = std::fabs(l(i, k));
      // Written as a negated test so that a NaN loading is skipped too. Since big starts at 1, the
      // first loading counted always sets row.
      if (!(a > 1.0)) continue;
      ++count;
      if (a > big) {
        big = a;
        row = i;
      }
    }
  if (count == 0) return;
  // Without an ITEMNO entry for the row, the row number itself serves as the item number.
  const int32_t item = row >= 1 && std::size_t(row) <= ITEMNO.size() ? ITEMNO[std::size_t(row - 1)] : row;
  const int64_t at = 32 * int64_t(item - 1);
  // Labels lie 32 characters apart and the note shows the first 8, so item 3 is read from offset
  // 64. An item outside LABELS gives an empty name instead of a read past the end.
  std::string_view name =
      item >= 1 && at + 8 <= int64_t(LABELS.size()) ? std::string_view(LABELS.data() + at, 8) : "";
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  rt::write(UNIT, "(/' *** NOTE *** ',I0,' LOADING(S) ABOVE 1 IN MAGNITUDE, THE LARGEST',F7.3,' OF ',A,'.')",
            {count, big, name});
  if (oblique) {
    rt::write(UNIT,
              "(14X,'AN OBLIQUE PATTERN LOADING IS A REGRESSION WEIGHT OF THE ITEM ON CORRELATED'/"
              "14X,'FACTORS, NOT A CORRELATION; IT MAY EXCEED 1 WHEN THE FACTORS CORRELATE HIGHLY.')");
    if (ROTATION == 6)
      rt::write(UNIT,
                "(14X,'DIRECT OBLIMIN RUNS WITH GAMMA = 1, WHICH FAVOURS CORRELATED FACTORS;'/"
                "14X,'DIRECT QUARTIMIN (RO=DQ) IS DIRECT OBLIMIN WITH GAMMA = 0.')");
  } else {
    rt::write(UNIT,
              "(14X,'IN AN ORTHOGONAL SOLUTION A LOADING IS THE CORRELATION OF THE ITEM WITH THE'/"
              "14X,'FACTOR: THE EXTRACTION GAVE AN IMPROPER SOLUTION (A COMMUNALITY ABOVE 1).')");
  }
}

}  // namespace

std::string_view rotation_title(int32_t CODE) {
  if (CODE < 1 || CODE > 14) return kBlank44;
  return kTitles[CODE - 1];
}

std::string_view target_title(int32_t TARGET) {
  if (TARGET == 1) return "OBLIQUE PARTIALLY SPECIFIED TARGET ROTATION";
  if (TARGET == 2) return "OBLIQUE TARGET ROTATION";
  return kBlank44;
}

void FACZRO(int32_t IVB, std::span<double> L) {
  const int32_t F = FACINF.FACTORS;
  // The cutoff is widened from single precision: 0.3f becomes about 0.300000012, so a double
  // loading of exactly 0.3 falls below it and is zeroed.
  const double cut = double(FACINF.LOADING);
  rt::Mat1<double> l(L, IVB);
  for (int32_t i = 1; i <= IVB; ++i) {
    int32_t kmax = 1;
    // Starting below zero lets even a row of zeros choose a kmax.
    double big = -1.0;
    for (int32_t k = 1; k <= F; ++k)
      if (std::fabs(l(i, k)) >= big) {
        big = std::fabs(l(i, k));
        kmax = k;
      }
    for (int32_t k = 1; k <= F; ++k) {
      // With a cutoff of 0.3, the row (0.10, -0.25, 0.20) becomes (0, -0.25, 0), so an item keeps
      // one loading, while (0.50, -0.25, 0.40) becomes (0.50, 0, 0.40).
      if (big < cut) {
        if (k != kmax) l(i, k) = 0.0;
      } else if (std::fabs(l(i, k)) < cut) {
        l(i, k) = 0.0;
      }
    }
  }
}

void ROTOUT(std::span<double> L, std::span<double> W, std::span<double> VP, std::span<double> PHI,
            std::span<double> PPHI, std::span<const char> LABELS, std::span<char> FLABELS,
            int32_t IVB, int32_t FIRST, int32_t UNIT, bool NOSORT,
            std::span<const int32_t> ITEMNO) {
  rotout_as(FACINF.ROTATION, L, W, VP, PHI, PPHI, LABELS, FLABELS, IVB, FIRST, UNIT, NOSORT,
            ITEMNO);
}

void rotout_as(int32_t ROTATION, std::span<double> L, std::span<double> W, std::span<double> VP,
               std::span<double> PHI, std::span<double> PPHI, std::span<const char> LABELS,
               std::span<char> FLABELS, int32_t IVB, int32_t FIRST, int32_t UNIT, bool NOSORT,
               std::span<const int32_t> ITEMNO) {
  const int32_t F = FACINF.FACTORS;
  const int32_t TARGET = FACINF.TARGET;
  rt::Mat1<double> l(L, IVB);
  rt::View1<double> vp(VP);
  column_vp(l, vp, IVB, F);
  // The target stage counts as oblique whatever the rotation code of the first stage was.
  const bool oblique = FIRST == 0 || oblique_code(ROTATION);

  if (ROTATION != 0) {
    if (ROTATION != 12 && !NOSORT && F != 1) {
      rt::Mat1<double> phi(PHI, F);
      for (int32_t k = 1; k <= F - 1; ++k) {
        // Rounding can decide ties: 0.7 is held as about 0.69999999, so a later column whose VP is
        // also 0.7 compares greater and is exchanged with the earlier one.
        float big = 0.0f;  // the running maximum is held in single precision
        int32_t at = k;
        for (int32_t j = k; j <= F; ++j)
          if (vp(j) > double(big)) {
            big = float(vp(j));
            at = j;
          }
        if (at == k) continue;
        std::swap(vp(k), vp(at));
        for (int32_t i = 1; i <= IVB; ++i) std::swap(l(i, k), l(i, at));
        if (oblique) {
          // Both the columns and the rows of PHI are exchanged, which keeps it symmetric and its
          // diagonal with the right factors.
          for (int32_t i = 1; i <= F; ++i) std::swap(phi(i, k), phi(i, at));
          for (int32_t j = 1; j <= F; ++j) std::swap(phi(k, j), phi(at, j));
        }
      }
    }
    // Reflection changes only signs, so the VP values computed and sorted above still hold.
    FACSIGN(IVB, F, L, PHI, {}, oblique, false);
    if (UNIT > 0) {
      const std::string title =
          padded(FIRST == 0 ? target_title(TARGET) : rotation_title(ROTATION), 44);
      rt::write(UNIT, "(//' FACTOR LOADINGS FROM ',A/1X,64('-'))", {std::string_view(title)});
      FACMAT(L, VP, LABELS, IVB, F, UNIT, ITEMNO);
      vp_note(UNIT);
      // The target stage passes code 0, which keeps the direct oblimin remark out of its note even
      // when the first rotation had code 6.
      above_one_note(l, IVB, F, oblique, FIRST == 0 ? 0 : ROTATION, LABELS, ITEMNO, UNIT);
    }
    if (oblique) {
      rt::Mat1<double> phi(PHI, F);
      rt::View1<double> pphi(PPHI);
      int32_t at = 0;
      // Packs the lower triangle row by row: with three factors, phi(3,2) goes to element 5.
      for (int32_t i = 1; i <= F; ++i)
        for (int32_t j = 1; j <= i; ++j) pphi(++at) = phi(i, j);
      std::vector<int32_t> kd(static_cast<std::size_t>(F));
      INITKD(kd, F);
      // Standardises in place, and also when nothing is listed, because PPHI is an output.
      STAND(PPHI, F, kd, PPHI);
      if (UNIT > 0) {
        std::vector<std::string> names;
        std::vector<int32_t> numbers;
        for (int32_t k = 1; k <= F; ++k) {
          std::string name(1, 'F');
          name += std::to_string(k);
          name.resize(32, ' ');
          const std::size_t at32 = std::size_t(k - 1) * 32;
          if (at32 + 32 <= FLABELS.size())
            std::copy(name.begin(), name.end(), FLABELS.begin() + at32);
          names.push_back(std::move(name));
          numbers.push_back(k);
        }
        rt::write(UNIT, "(//' FACTOR CORRELATIONS FOR ROTATED FACTORS'/1X,39('-'))");
        std::vector<int32_t> iw1(static_cast<std::size_t>(F)), iw2(iw1);
        // LABFLG is global, so it is saved here and put back after PRISYM; later listings see the
        // value the caller left.
        const bool labflg = LABFLG;
        PRISYM(PPHI, names, PPHI, iw1, iw2, 0, F, numbers);
        LABFLG = labflg;
      }
    } else if (UNIT > 0) {
      rt::write(UNIT, "(' THE VP IS THE VARIANCE EXPLAINED BY THE FACTOR.')");
    }
  }

  const double loading = double(FACINF.LOADING);
  if (FIRST == 0 || TARGET == 0) {
    if (UNIT > 0)
      rt::write(UNIT,
                "(//' AFTER REPLACING LOADINGS LESS THAN',F7.4,' IN ABSOLUTE VALUE BY ZEROES,'/"
                "' THIS MATRIX IS USED "
                "TO BUILD THE FACTOR MODEL:')",
                {loading});
    FACZRO(IVB, L);
  } else if (TARGET == 1) {
    if (UNIT > 0)
      rt::write(UNIT,
                "(//' AFTER REPLACING LOADINGS LESS THAN',F7.4,' IN ABSOLUTE VALUE BY ZEROES,'/"
                "' THIS MATRIX IS USED "
                "FOR THE PARTIALLY SPECIFIED TARGET',' ROTATION:')",
                {loading});
    FACZRO(IVB, L);
    rt::Mat1<double> w(W, IVB);
    // The exact comparison with 0 relies on FACZRO having just stored zeros. With a cutoff of 0.3,
    // the row (0.62, 0.12) gives the target (0.62, 0) and the weights (0, 1): only the zeroed cell
    // is specified.
    for (int32_t k = 1; k <= F; ++k)
      for (int32_t i = 1; i <= IVB; ++i) w(i, k) = l(i, k) == 0.0 ? 1.0 : 0.0;
  } else {
    if (UNIT > 0)
      rt::write(UNIT,
                "(//' CUBES OF ROTATED LOADING MATRIX --'/' THIS MATRIX IS USED AS THE TARGET FOR "
                "THE FINAL ROTATION:')");
    rt::Mat1<double> w(W, IVB);
    for (int32_t k = 1; k <= F; ++k)
      for (int32_t i = 1; i <= IVB; ++i) {
        // Cubing keeps the sign and widens the gap between large and small loadings: 0.8 becomes
        // 0.512 and 0.2 becomes 0.008. Every cell then gets weight 1.
        l(i, k) = l(i, k) * l(i, k) * l(i, k);
        w(i, k) = 1.0;
      }
  }
  // L has changed since the first VP, so the sums are taken again, also when nothing is listed.
  column_vp(l, vp, IVB, F);
  if (UNIT > 0) {
    FACMAT(L, VP, LABELS, IVB, F, UNIT, ITEMNO);
    vp_note(UNIT);
  }
}

}  // namespace pellam
