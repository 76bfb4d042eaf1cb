// pcurve.h: the latent-density curve files of an estimated Ramsay-curve
// density, written after the estimate report.
//
// PCURVE(X, NPTS): the density on the plotting grid x(1) = -R, x(s) =
// x(s-1) + 2R/(NPTS-1) (R = THRANGE): the B-spline of order BSP with its
// knots on exactly -R .. R (rcurve.h), its running trapezoid integral,
// exponentiated, the end values set to 0 and divided by the trapezoid
// integral of the result; then NCURVE. BSP other than 2 or 3 writes "Error!
// BSP should be 2 or 3." on the window and nothing else; fewer than 2 points
// or knots write nothing.
// NCURVE(NPTS, x, y): the trapezoid mean and standard deviation of y, the
// standardised grid z = (x - mean)/sd and density w = y sd, and y resampled
// from w over z at the points x (RCNORM); then WCURVE.
// WCURVE(x, y, z, w, NPTS): three files named after the model file, stem
// (derived_stem of MODELFN) + "RC" + the curve code (BSP, the tens and the
// units of KNOTS) + ".ZUV" (columns X_AXIS, Y_AXIS, X_NORM, Y_NORM), ".DAT"
// (the same columns, tab-separated, F12.5) and ".R" (a script that plots
// both densities; it names its folder and the data file by absolute paths).
// The three take their names together, only when all are complete
// (core/output_files.h); a file that cannot be opened or completely written
// is named with the reason, none of them is put in place, what stood under
// their names stays, and the run goes on (it ends with status 2).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace pellam {

void PCURVE(std::span<const double> X, int32_t NPTS);
void NCURVE(int32_t NPTS, std::span<const double> x, std::span<double> y);
void WCURVE(std::span<const double> x, std::span<const double> y, std::span<const double> z,
            std::span<const double> w, int32_t NPTS);

// PCURVE's grid and density before the standardisation: x and y of NPTS
// points each; false (nothing written) for unusable settings.
bool curve_density(std::span<const double> X, int32_t NPTS, std::span<double> x,
                   std::span<double> y);

// The curve files' name without extension: "study/modelRC312".
std::string curve_file_stem();

}  // namespace pellam
