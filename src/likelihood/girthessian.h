// girthessian.h: the second derivatives of the negative marginal
// log-likelihood (girtfcn.h) in the free parameters: the numerical Hessian
// by differences of the gradient entry and of the likelihood (GIRTHESALL,
// GIRTNUMHESSIAN, GIRTNUMHESSIANX), the analytic Hessian of the single-group model
// (GIRTHESSIAN, GIRTHESSIAN1) and the slot lookup CHECKHVALID.
//
// H is NFRCE by NFRCE, stored by columns (H(j, i) at (i-1)*NFRCE + j-1),
// full and symmetric. X is perturbed during a call and restored by
// subtracting the step, so its last bits may differ from the entry values.
//
// GIRTNUMHESSIAN(N, X, H, IY, COV): the item parameters by forward
// differences of the gradient: g0 = GIRTGDNALL at X; for every i outside
// the population block, X(i) += h, g1 = GIRTGDNALL there, H(j, i) := H(i, j)
// := (g1(j) - g0(j))/h for every j, X(i) -= h; so H(a, b) for a <= b of two
// item parameters comes from perturbing b. h is the single-precision 1.0E-8
// widened, 9.99999993922529E-9.
// The population block is the set of parameters whose gradient entries
// GIRTGDNALL itself takes by forward differences of F (means and SDs of
// groups 2.., latent variances and correlations, spline coefficients,
// multilevel terms).
// Differencing those entries again with h would turn the rounding of F into
// noise of order 10^2, so their rows and columns are central differences
// with the step k = POPULATION_STEP * max(1, |x|) (rounded so that x + k is
// exact): H(a, a) = (F(x + k e_a) - 2F + F(x - k e_a))/k^2, H(a, b) of two of
// them by the four-corner formula, and H(j, a) of an item parameter j by
// (g_j(x + k e_a) - g_j(x - k e_a))/2k. F is the likelihood GIRTGDNALL
// differences (GIRTFCN_ML, GIRTFCN_M over a rebuilt farray, or GIRTFCN).
// The population entries of X come back exactly; the others up to the
// rounding of adding and subtracting h.
// The probability tables farray and garray are the call's own: for a model
// without covariates that is not multilevel (NCOVT = 0, MLFLAG = 0) they
// span the grid and are rebuilt at X and at every perturbed X; otherwise
// they hold one point and are not filled. A table that cannot be allocated
// writes the window line "error: couldn't allocate memory for farray:" (or
// garray) with the grid size NQUAD^FACTORS and stops the run (status 1).
// GIRTNUMHESSIANX: the same, rebuilding the tables whenever NCOVT = 0 (its
// one-point tables of a multilevel model are then filled at that one point).
// GIRTHESALL: GIRTNUMHESSIAN.
//
// CHECKHVALID(IROW, ISLOT, IVALID, NUM): the code of slot ISLOT of item row
// IROW: slots 1..R (R = 2*MAXCAT + FACTORS + 3) from the PATTERN MATRIX, the
// next NICOVT from the item category table (column ISLOT - R + 2), the next
// NSCOVT from SCCODE, the next NGCOVT from GCEFF(level, IROW); a positive
// code gives IVALID 1 and NUM the code, any other IVALID 0 and NUM 0; a slot
// beyond R + NCOVT gives IVALID 1 and NUM 0.
//
// GIRTHESSIAN(N, X, H, IY, COV): the analytic Hessian of the single-group
// model: item rows 1..IVB in use, every row of IY, independent standard
// normal dimensions on the unscaled grid, PFUNC/PGRAD (PFUNCSC/PGRADSC with
// covariates). Per pattern with likelihood L, first derivatives L_a and
// second derivatives L_ab, entry (a, b) receives -(L_ab L - L_a L_b) f / L^2,
// f the frequency; L_ab of two slots of one item uses the forward difference
// (PGRAD at X with X(NUM2) raised by 1.0E-10 - PGRAD at X) / 1.0E-10. The
// free slots are those CHECKHVALID gives (1..R + NCOVT); an item whose
// response is missing has no derivative in that pattern. Slots that carry
// one free parameter add into one entry H(renumber(m), renumber(m2)).
//
// GIRTHESSIAN1(N, X, H, IY): the older one-dimensional form without
// covariates, which no run calls. It reads the pattern table itself from
// the pattern file (unit 15, rewound: past the header of category counts,
// NROW records whose first IVB + 1 integers are a pattern and its
// frequency) into IY, lowers the responses of every item with more than two
// categories by one, tabulates the probabilities, first derivatives (PGRAD)
// and same-item second derivatives (PHESSIAN, analytic) of the regular
// slots with positive codes on the nodes, and sums as GIRTHESSIAN does. A
// response outside the item's categories (a missing code) contributes no
// factor. A pattern file too short writes "(/,/,2X,'PATTERN FILE READ
// ERROR, RECORD',I8)" and stops the run (status 1).
#pragma once

#include <cstdint>
#include <span>

#include "likelihood/prob_arrays.h"

namespace pellam {

inline constexpr double HESSIAN_STEP = double(1.0e-8f);
inline constexpr double POPULATION_STEP = 1.0e-4;

void GIRTHESALL(int32_t N, std::span<double> X, std::span<double> H, std::span<const int32_t> IY,
                std::span<const double> COV);
void GIRTNUMHESSIAN(int32_t N, std::span<double> X, std::span<double> H,
                    std::span<const int32_t> IY, std::span<const double> COV);
void GIRTNUMHESSIANX(int32_t N, std::span<double> X, std::span<double> H,
                     std::span<const int32_t> IY, std::span<const double> COV);

// farray and garray of the Hessian and standard-error steps: the whole grid
// when SPAN (a model without covariates that is not multilevel), else one
// point; a table that cannot be had writes its window line with the grid
// size NQUAD^FACTORS (computed in 64 bits) and stops the run (status 1).
void allocate_hessian_tables(bool SPAN, ProbArray& farray, ProbArray& garray);

void CHECKHVALID(int32_t IROW, int32_t ISLOT, int32_t& IVALID, int32_t& NUM);

void GIRTHESSIAN(int32_t N, std::span<double> X, std::span<double> H, std::span<const int32_t> IY,
                 std::span<const double> COV);
void GIRTHESSIAN1(int32_t N, std::span<const double> X, std::span<double> H, std::span<int32_t> IY);

}  // namespace pellam
