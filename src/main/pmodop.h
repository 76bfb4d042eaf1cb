// pmodop.h: the MODEL OPTIONS summary of the listing.
//
// PMODOP writes, once per run after the PATTERN MATRIX is built, the
// dimensionality and family of the model, the original and valid sample
// sizes, the estimation method, the spline density, the plot file, the
// person parameters, the diagnosis print level and the convergence rule.
// It reads RUNOPT, FACINF, TECOPT, GRPCOM, MLRCOM, PLTNAM, CTLCOM.print_level
// and NTOTAL. When no MML method was chosen (TECOPT.NEWTON 0) it sets NEWTON
// to 1 first, so that the method line names the method that will run.
// The method line names the analysis (MML with its method: BFGS, EM,
// UNCMIN or SQP; MCEM, MCMC, MOKKEN; the latent class EM); a run that
// estimates nothing has none. The optimizer's lines (the BFGS assumption
// when NEWTON was 0, the convergence rule of the MML methods) stand only in
// a run with an MML fit (ESTIMATE=MML, or latent classes refitted as
// groups); a latent class analysis lists its own rule.
//
// PRTMAT, FFLOAD and MODCAT belong to the same group and are called by no
// phase of a run.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

void PMODOP();

// Matrix summary: KIND 2 lists EIG(1..N) as EIGEN VALUES; any other KIND the
// packed lower triangle A ((i,j) at i(i-1)/2 + j) as TETRACHORIC
// CORRELATIONS in blocks of 7 columns, rows and columns named by the first 8
// characters of the labels (32 characters each) of variables INDEX(j).
void PRTMAT(int32_t N, std::span<const char> LABELS, std::span<const int32_t> INDEX,
            std::span<const double> A, std::span<const double> EIG, int32_t KIND);

// Loadings from eigenvalues: S = EIG(Q+1) + ... + EIG(P); the j-th block of
// P elements of VEC times sqrt(EIG(j) - S) goes to LOAD, j = 1..Q.
void FFLOAD(std::span<const double> EIG, std::span<double> LOAD, std::span<const double> VEC,
            int32_t P, int32_t Q);

// Recodes the response matrix IY (NNN rows, IVB columns, by columns) in
// place: item j with SHIFT(j) not 0 has SHIFT(j) subtracted from each
// response; for a two-category item every non-zero result becomes 1.
void MODCAT(std::span<int32_t> IY, std::span<const int32_t> SHIFT);

}  // namespace pellam
