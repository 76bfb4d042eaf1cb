// facout.h: listing of an unrotated factor solution and the helpers shared
// with the rotated-solution listing.
//
// FACOUT lists the communalities, the table of variance explained and the
// loading matrix with its VP row, reflects the factors so that each has a
// positive largest loading, and replaces a bifactor rotation that cannot run
// with two factors (FACINF.ROTATION: BO 10 becomes direct oblimin 6, BF 11
// varimax 1, for the rest of the run). Reads FACINF (FACTORS, METHOD,
// ROTATION). All listing depends on PRINT except the warning of a
// communality above one.
//
// Loading matrices are N x F by columns, leading dimension N. LABELS holds
// 32-character labels; variable i is labelled by LABELS(ITEMNO(i)), of which
// the first 8 characters are printed.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pellam {

// EIG (N, in/out): the values of the matrix analysed last (eigenvalues for
// PC, LS, LJ; work values for ML), its first F entries replaced by the VP.
// CUM (N, out): cumulative proportions of total variance. COMM (N, out):
// communalities. S: variables with a non-zero diagonal in R.
void FACOUT(std::span<double> EIG, std::span<double> LOAD, int32_t N, std::span<double> CUM,
            std::span<const char> LABELS, double S, std::span<double> COMM, int32_t ITER,
            bool CONV, bool PRINT, std::span<const int32_t> ITEMNO);

// Prints the N x NF matrix A with row labels and the VP row on UNIT.
void FACMAT(std::span<const double> A, std::span<const double> VP, std::span<const char> LABELS,
            int32_t N, int32_t NF, int32_t UNIT, std::span<const int32_t> ITEMNO);

// Reflects every column of A (N x NF) whose entry of largest magnitude (the
// first in row order on ties) is negative; with DOFCORR also row and column
// k of FCORR (NF x NF, diagonal kept), with DOT row k of T (NF x N).
void FACSIGN(int32_t N, int32_t NF, std::span<double> A, std::span<double> FCORR,
             std::span<double> T, bool DOFCORR, bool DOT);

// The first 8 characters of the label of variable I (1-based): LABELS entry
// ITEMNO(I); blanks when that entry lies outside LABELS.
std::string_view factor_label(std::span<const char> LABELS, std::span<const int32_t> ITEMNO,
                              int32_t I, std::size_t width = 8);

}  // namespace pellam
