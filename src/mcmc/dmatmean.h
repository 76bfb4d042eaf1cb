// dmatmean.h: summaries of stored chains: means, standard deviations
// (divisor n - 1) and batch-means Monte Carlo standard errors over a
// sub-block of a matrix (two-index forms) or of a three-index array.
//
// Two-index forms: A has leading dimension LDA; the sub-block is rows R0 ..
// R0+NR-1 and columns C0 .. C0+NC-1 (1-based); NCOL is not read.
//   DMATMEAN, DMATSTD  DIR 2: one value per row, over its columns, into
//                      OUT(1..NR); any other DIR: one per column, over its
//                      rows, into OUT(1..NC)
//   DMCSE              NB batches of L = n / NB values from the start of each
//                      run (the last n - NB L values in no batch); DIR 1 one
//                      value per column, batches down the rows; any other DIR
//                      one per row, batches along the columns
// Three-index forms: A is N1 x N2 x N3 (N3 not read), the sub-block starts
// at (I0, J0, K0) with extents (MI, MJ, MK).
//   DMATMEA3, DMATST3  along index DIR (1, 2 or 3; any other value 1), into
//                      OUT (leading dimension LDO) at the positions of the two
//                      other sub-block indices, in order
//   DMCSE3             along the third index, OUT(i, j) for i = 1..MI,
//                      j = 1..MJ
// MCSE = sqrt((sum m_b^2 - (sum m_b)^2 / NB) / (NB - 1)) / sqrt(NB) over the
// batch means m_b, which is coda's batchSE with batches of n / NB. A run too
// short for two batches of one value (or NB below 2) leaves its OUT element
// as it was; a standard deviation whose sum of squares rounds below 0 is 0.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void DMATMEAN(std::span<const double> A, int32_t LDA, int32_t NCOL, int32_t R0, int32_t C0,
              int32_t NR, int32_t NC, std::span<double> OUT, int32_t DIR);
void DMATSTD(std::span<const double> A, int32_t LDA, int32_t NCOL, int32_t R0, int32_t C0,
             int32_t NR, int32_t NC, std::span<double> OUT, int32_t DIR);
void DMCSE(std::span<const double> A, int32_t LDA, int32_t NCOL, int32_t R0, int32_t C0,
           int32_t NR, int32_t NC, std::span<double> OUT, int32_t DIR, int32_t NB);
void DMATMEA3(std::span<const double> A, int32_t N1, int32_t N2, int32_t N3, int32_t I0,
              int32_t J0, int32_t K0, int32_t MI, int32_t MJ, int32_t MK, std::span<double> OUT,
              int32_t LDO, int32_t DIR);
void DMATST3(std::span<const double> A, int32_t N1, int32_t N2, int32_t N3, int32_t I0,
             int32_t J0, int32_t K0, int32_t MI, int32_t MJ, int32_t MK, std::span<double> OUT,
             int32_t LDO, int32_t DIR);
void DMCSE3(std::span<const double> A, int32_t N1, int32_t N2, int32_t N3, int32_t I0, int32_t J0,
            int32_t K0, int32_t MI, int32_t MJ, int32_t MK, std::span<double> OUT, int32_t LDO,
            int32_t NB);

}  // namespace pellam
