// pcurve.cpp: the latent-density curve files (see pcurve.h).
#include "output/pcurve.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/kdf.h"
#include "model/rcurve.h"
#include "output/outfile.h"
#include "output/rscript.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The plotting range: the grid's THRANGE, 4 before a grid was built.
double plot_range() { return RUNOPT.THRANGE > 0.0 ? RUNOPT.THRANGE : 4.0; }

}  // namespace

// The clamps keep each number to the one digit its I1 field can hold. BSP 3 with 12 knots gives
// RC312; KNOTS above 99 is named as 99.
std::string curve_file_stem() {
  const int32_t K = std::clamp(MLRCOM.KNOTS, 0, 99);
  return derived_stem(MODELFN.str()) + "RC" +
         rt::format("(I1,I1,I1)", {std::clamp(MLRCOM.BSP, 0, 9), K / 10, K % 10});
}

// Works in place: y holds first the spline values, then the exponentiated integral, and last the
// density scaled to unit area.
bool curve_density(std::span<const double> X, int32_t NPTS, std::span<double> x,
                   std::span<double> y) {
  // Two points are the least that give a step, as NPTS - 1 divides below; the length checks
  // protect the caller's buffers.
  if (NPTS < 2 || x.size() < std::size_t(NPTS) || y.size() < std::size_t(NPTS)) return false;
  const std::size_t n = std::size_t(NPTS);
  const double R = plot_range(), step = 2.0 * R / double(NPTS - 1);
  x[0] = -R;
  // The step is added up, so the last point equals R only to rounding; the spline call therefore
  // gets -R and R themselves as its limits.
  for (std::size_t s = 1; s < n; ++s) x[s] = x[s - 1] + step;
  if (!rcurve_spline(X, NPTS, x, y, -R, R)) return false;
  // Running trapezoid integral of the spline values, exponentiated.
  double W = 0.0, prev = y[0];
  // The integral starts at 0, and exp(0) = 1. The spline value that stood here is already kept in
  // prev.
  y[0] = 1.0;
  for (std::size_t s = 1; s < n; ++s) {
    // Saved before y[s] is overwritten, because the next trapezoid needs the spline value and not
    // its exponential.
    const double v = y[s];
    W += 0.5 * (v + prev) * (x[s] - x[s - 1]);
    y[s] = std::exp(W);
    prev = v;
  }
  // The ends are zeroed before the area is taken, so that the division below still leaves a total
  // of 1.
  y[0] = 0.0;
  y[n - 1] = 0.0;
  double A = 0.0;
  for (std::size_t s = 0; s + 1 < n; ++s) A += 0.5 * (y[s] + y[s + 1]) * (x[s + 1] - x[s]);
  for (std::size_t s = 0; s < n; ++s) y[s] /= A;
  return true;
}

void PCURVE(std::span<const double> X, int32_t NPTS) {
  // Tested before any work, so a refused order leaves no file behind.
  if (MLRCOM.BSP != 2 && MLRCOM.BSP != 3) {
    rt::write_list(rt::CONSOLE, {std::string_view("Error! BSP should be 2 or 3.")});
    return;
  }
  if (NPTS < 2) return;
  const std::size_t n = static_cast<std::size_t>(NPTS);
  std::vector<double> x(n), y(n);
  if (!curve_density(X, NPTS, x, y)) return;
  NCURVE(NPTS, x, y);
}

// RCNORM changes y as well as filling z and w, so it must run before WCURVE, which then writes the
// resampled y. mean and sd are not used further here.
void NCURVE(int32_t NPTS, std::span<const double> x, std::span<double> y) {
  // A negative count converted straight to size_t would become a huge length.
  const std::size_t n = std::size_t(std::max(NPTS, 0));
  std::vector<double> z(n), w(n);
  double mean = 0.0, sd = 1.0;
  RCNORM(NPTS, x, y, mean, sd, z, w);
  WCURVE(x, y, z, w, NPTS);
}

void WCURVE(std::span<const double> x, std::span<const double> y, std::span<const double> z,
            std::span<const double> w, int32_t NPTS) {
  // Bounded by the shortest column, so no span is read past its end; the ZUV row count, the text
  // lines and the script's grid all follow this n.
  const std::size_t n = std::min({std::size_t(std::max(NPTS, 0)), x.size(), y.size(), z.size(),
                                  w.size()});
  const int32_t cases = int32_t(n);
  const std::string stem = curve_file_stem();
  const std::string zuv = stem + ".ZUV", dat = stem + ".DAT", script = stem + ".R";
  // The three files take their names together, when all are complete.
  std::vector<OpenOutput> files;
  // Collects the opened files in one list, which lets a later failure drop the earlier ones too.
  const auto open_one = [&](int unit, const std::string& file, rt::Form form) {
    return open_output_of(files, unit, file, form);
  };
  // A set left unfinished (a file that could not be opened, which says so)
  // is dropped whole.
  const auto drop = [&] { drop_outputs(files); };

  // The ZUV file.
  const int32_t unit = CTLCOM.file_writing_unit;
  // A plain return is enough here because no earlier file of the set is open.
  if (!open_one(unit, zuv, rt::Form::Stream)) return;
  int32_t ierr = 0;
  // The header, labels, category part and columns follow each other in the file, and a nonzero
  // ierr skips the remaining steps.
  KDFHED(unit, cases, ierr, false, 2, 4);
  if (ierr == 0) KDFLBL(unit, ierr, false, 2, {});
  if (ierr == 0) KDFCAT(unit, ierr);
  for (std::span<const double> col : {x, y, z, w})
    if (ierr == 0) KDFVAR(unit, 0, col.first(n), {}, cases, 1, {}, ierr);
  if (ierr != 0) {
    close_outputs(files, false);
    return;
  }

  // The text file.
  const std::string tab = "\t";
  if (!open_one(UNIT_RFILES, dat, rt::Form::Formatted)) return drop();
  rt::write(UNIT_RFILES, "(A,A,A,A,A,A,A)",
            {"X_AXIS", std::string_view(tab), "Y_AXIS", std::string_view(tab), "X_NORM",
             std::string_view(tab), "Y_NORM"});
  for (std::size_t s = 0; s < n; ++s)
    rt::write(UNIT_RFILES, "(3(F12.5,A),F12.5)",
              {x[s], std::string_view(tab), y[s], std::string_view(tab), z[s],
               std::string_view(tab), w[s]});

  // The R script.
  if (!open_one(UNIT_RSCRIPT, script, rt::Form::Formatted)) return drop();
  const std::string folder = r_absolute_folder(stem);
  const std::size_t sep = dat.find_last_of("/\\");
  // Takes the part after the last separator: "study/modelRC312.DAT" gives "modelRC312.DAT".
  // Without a separator the whole name is used.
  const std::string path = folder + dat.substr(sep == std::string::npos ? 0 : sep + 1);
  const double R = plot_range();
  rt::write(UNIT_RSCRIPT, "('#set your working folder')");
  // The folder goes inside an R string, so backslashes and quotes in it have to be escaped.
  rt::write(UNIT_RSCRIPT, "('setwd(\"',A,'\")')", {std::string_view(r_quoted_body(folder))});
  rt::write(UNIT_RSCRIPT, "('#open the data file containing density function\"')");
  rt::write(UNIT_RSCRIPT, "('rc<-read.table(\"',A,'\", header=T, sep=\"\\t\")')",
            {std::string_view(r_quoted_body(path))});
  rt::write(UNIT_RSCRIPT, "('#BSpline Density Plot')");
  // The grid is rebuilt by seq instead of read from the file. Its length must equal the number of
  // data rows, or matplot rejects x and y; R = 4 and 1000 points give "x <- seq(-4, 4, len =
  // 1000)".
  const std::string grid = "x <- seq(" + shortest_number(-R) + ", " + shortest_number(R) +
                           ", len = " + std::to_string(cases) + ")";
  rt::write(UNIT_RSCRIPT, "(A)", {std::string_view(grid)});
  rt::write(UNIT_RSCRIPT, "('y <- rc$Y_AXIS')");
  // The quoted pieces of the format run together into one line of R.
  rt::write(UNIT_RSCRIPT,
            "('matplot(x, y, type = \"l\", main=\"KOVIRT BSP ','Density Plot\",xlab=\"Theta\","
            "ylab=\"Density\",','col=\"red\",lwd=3)')");
  // The script reuses x and y, so they are reassigned before the second matplot call, which starts
  // a page of its own.
  rt::write(UNIT_RSCRIPT, "('#BSpline Normalized Density Plot')");
  rt::write(UNIT_RSCRIPT, "('x <- rc$X_NORM')");
  rt::write(UNIT_RSCRIPT, "('y <- rc$Y_NORM')");
  rt::write(UNIT_RSCRIPT,
            "('matplot(x, y, type = \"l\", main=\"KOVIRT BSP ','Normalized Density Plot\","
            "xlab=\"Theta\",','ylab=\"Density\",col=\"red\",lwd=3)')");
  close_outputs(files, true);
}

}  // namespace pellam
