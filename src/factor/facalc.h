// facalc.h: factor extraction from a correlation matrix.
//
// FACALC settles the method against the rotation, prepares the matrix
// (FACPRP: squared multiple correlations from the inverse, a singular or
// indefinite matrix found and refused where the method needs a regular
// one), lists the eigenvalue histogram (HISTEIG), fixes the number of
// factors from EIGEN and FACTORS and extracts them by
//   METHOD 1 LJ  Little Jiffy: eigenvalues of the Harris-rescaled matrix
//                H R H, H = diag(1/sqrt(1 - SMC)), turned into image
//                eigenvalues (l - 1)^2 / l
//          2 PC  principal components of R
//          3 ML  maximum likelihood (FACML)
//          4 LS  least squares by iterated principal axes from the SMC,
//                until the largest change of a communality is below
//                1.0E-9 (the least-squares fit), at most 20000 iterations;
//                the iteration table lists the first 25 and the last
//          5 EF  EFAC (EFAC), its arrays laid out in the free work space;
//                a shortfall there writes the memory message (code 2)
// and lists the unrotated solution (FACOUT).
//
// Records: FACINF (EIGEN, METHOD, FACTORS, ROTATION; METHOD, ROTATION and
// FACTORS are rewritten), DATDES (IVB = N, NNN = the number of cases for
// ML), TECOPT.TOL (the inversion tolerance), RUNOPT.ERRCODE (raised by one
// on every error). Arrays as laid out by FACSUB: packed matrices hold the
// lower triangle by rows; LOAD is N x N by columns (the first F columns
// receive the loadings).
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// LIMIT: the words of the free work space FREE; COUNT (out): the words it
// needs (N integer words). When N exceeds LIMIT nothing is done.
// After LJ, RS holds 1/sqrt(1 - SMC) and CS the square roots of the image
// eigenvalues (the scales of the orthoblique rotation).
void FACALC(std::span<const double> RCOR, std::span<double> RS, std::span<double> CS,
            std::span<double> LOAD, std::span<double> V1, std::span<double> V2,
            std::span<const char> LABELS, std::span<double> CE, std::span<double> WM,
            std::span<double> EIG, std::span<double> COMM, std::span<double> V3,
            std::span<double> EV, std::span<double> SC, std::span<double> SAVED,
            std::span<double> FREE, bool PRINT, std::span<const int32_t> ITEMNO, int64_t LIMIT,
            int64_t& COUNT);

// Prepares the matrix: S = variables with a non-zero diagonal; WM inverted
// in place (INVSYM, "CORRMAT_"), for ML kept in SAVED; the variables the
// inversion leaves out are zeroed in the inverse and listed; CE receives the
// SMC. On return WM holds R again unless ML or LJ was refused for a singular
// matrix (ERRCODE raised). IWORK: N integers.
void FACPRP(std::span<double> WM, std::span<double> COMM, std::span<double> V3,
            std::span<const double> RCOR, std::span<double> SC, std::span<double> CS,
            std::span<const char> LABELS, std::span<double> CE, double& S, int32_t NPACK,
            std::span<double> SAVED, std::span<int32_t> IWORK, bool PRINT,
            std::span<const int32_t> ITEMNO);

// Histogram of the N eigenvalues EIG (descending) on UNIT: 60 asterisks
// for the first; the rest listed as numbers from the first one that would
// get none; the condition number when EIG(N) > 0.
void HISTEIG(std::span<const double> EIG, int32_t N, int32_t UNIT);

}  // namespace pellam
