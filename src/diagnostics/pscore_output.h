// pscore_output.h: what the three person scorers (ML and MAP in pabili.h,
// EAP) share once every response pattern has its trait estimates: the item
// parameter accessor ALPHA, the trait summary UNISTAT, and the output stage
// with the person-score table, the hand-off file and the score plot files.
//
// Tables, all stored by columns (leading dimension in brackets):
//   TH   REAL*8 [NPAT], NPAT x (D+2): trait estimates in columns 1..D,
//        the pattern's frequency / NTOTAL in D+1, exp(-objective) in D+2
//   SE   REAL*8 [NPAT], the same shape: standard errors in columns 1..D
//   IY   INTEGER [NPAT], NPAT x (IVB+1): the pattern table as READIY reads
//        it (0-based categories, 998 and above missing, then the frequency)
//   IC   INTEGER [NTOTAL], the case table: column IVB+1 holds the number p
//        of each case's pattern (0: the case belongs to no pattern)
// D = FACTORS, NPAT = DATDES.NNN, IVB the number of items. A case takes its
// responses and its group from its pattern: pattern p belongs to group g
// when NPATG(1) + .. + NPATG(g-1) < p <= NPATG(1) + .. + NPATG(g), and its
// items are the item rows (g-1) IVB + j of that group.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"

#include "data/readiy.h"  // read_pattern_table

namespace pellam {

// One parameter of the PATTERN MATRIX: the code of item row ROW, slot SLOT
// gives X(code) when positive (X indexed directly), 1.0 for -1, 0.0 for 0
// and FXCE(-code-1) below -1. A code beyond X or FXCE gives NaN.
double ALPHA(std::span<const double> X, std::span<const double> FXCE,
             const PatternMatrixRecord& PM, int32_t ROW, int32_t SLOT);

// Trait summary of every group g and trait k over the group's patterns,
// weighted by their frequencies f_p (column IVB+1 of IY), N = sum of f_p:
//   mean = sum f t / N, m_r = sum f (t - mean)^r / N,
//   SD = sqrt(m2), skewness = m3 / m2^1.5, kurtosis = m4 / m2^2 - 3.
// MEAN, SKEW and KURT (NGRP x D, leading dimension NGRP) receive the values.
// Listing: "SUMMARY STATISTICS FOR LATENT TRAIT(S)", the column heading and
// one line per group and trait; a value without a denominator (a group
// without cases, a trait without spread) prints as a dash and is NaN, and
// a line under the table says so.
void UNISTAT(std::span<const double> THETA, std::span<double> MEAN, std::span<double> SKEW,
             std::span<double> KURT, int32_t D, std::span<const int32_t> IY);

// The group of every pattern (1-based), from the NPATG ranges; patterns past
// the last group's range get 0.
std::vector<int32_t> pattern_groups(int32_t NPAT);

// Per-case person fit of the EAP scorer and the mean-square block it prints
// after the root mean squared error line (filled by the EAP scorer).
struct CaseFit {
  std::span<const double> infit;   // NTOTAL values, case order
  std::span<const double> outfit;  // NTOTAL values, case order
  std::function<void()> block;     // writes the block after the RMSE line
};

// The output stage. LABEL is "ML", "MAP" or "EAP", TAG the plot tag (3, 2,
// 1). In order:
//  1. observed and expected scores R(p), E(p) of every pattern
//     (summed_scores at TH);
//  2. with ATTACH 1, the hand-off file SCORE2KDF.TMP in the listing's folder
//     is created (binary, five little-endian doubles per case: R, E as
//     printed, first trait estimate, its standard error, reliability);
//  3. UNISTAT;
//  4. per group, with PERSONS 1, the group heading ("ML" after 55 blanks,
//     "MAP"/"EAP" after 54; with several groups "GROUP:" and the number),
//     the column heading (one pair "TRAIT ESTk S.E.k" per trait when D > 1)
//     and one row per case of the group, in case order: case number, IVB,
//     R, R / largest score, E, D pairs estimate/SE, reliability, person
//     infit, person outfit;
//  5. "ROOT MEAN SQUARED ERRORS IS" sqrt(sum (R - E)^2 / cases);
//  6. ML and MAP with MAXCAT 2: the ITEM OUTFIT block (runs of eight items);
//     EAP: the block of FIT;
//  7. the hand-off records, in case order; the file takes its name when
//     complete (core/output_files.h) and the listing says
//     "(/'  The person scores are handed off in ',A)" with it;
//  8. PLTHETA.
// Binary person statistics (MAXCAT 2, every scorer): at the pattern's trait
// vector, for each answered item of its group's row r, P = PFUNCAB of the
// keyed response, P' its derivative by the linear predictor, a the item's
// slopes on the D traits (item_slope), P0 = PFUNCAB of response 0 (1 - P as
// the model gives it), P* = P kept within [0.001, 0.999]:
//   I = sum a a' P'^2 / (P P0) (no term where P or P0 is held at the
//   guard), the D x D test information without a bound, asymptotes
//   included;
//   REL = 1 - V(1,1) / Sigma(1,1), the reliability of the first trait's
//   score (the one the hand-off file holds): V = (I + Sigma^-1)^-1 the
//   posterior covariance at the estimate under the normal approximation,
//   Sigma the traits' covariance in the pattern's group, the prior the EAP
//   and MAP scorers take (SDs GETMEANSD x TraitScales, correlations CORRM
//   where correlated_traits, latent_weights.h); NaN where Sigma is not
//   positive definite. One trait of SD 1: I / (I + 1), bit for bit. (The
//   plain I / (I + 1) with the slopes on the last trait alone would give
//   the information on the last trait beside the first trait's score and
//   take every trait's variance as 1: it is not used.)
//   W = P*(1-P*), Zr = (u - P) / sqrt(W), the standardised residual (the
//   one statistic that keeps P from 0 and 1); the mean squares
//   OUT = sum Zr^2 / (answered items), INF = sum Zr^2 W / sum W; ML and MAP
//   print E' = sum P as the expected score (also in the hand-off file and
//   the plot files) and add Zr^2 to the item's outfit sum, divided at the
//   end by the number of cases that answered the item (a pattern counting
//   its frequency: a row of CLUSTER weight f, f cases).
// Polytomous data (MAXCAT above 2, every scorer): at the pattern's trait
// vector, over the answered items of its group's rows, with P_k the
// probability of category k, P_k' its derivative by the linear predictor
// and a the item's slopes (item_slope):
//   I = sum a a' sum_k P_k'^2 / P_k (the test information), REL as above;
// ML and MAP take INF and OUT from MSFIT at their estimates (the mean
// squares of the EAP scorer's fit); no item outfit block.
// EAP: INF and OUT from FIT.
// Cases of pattern 0 (no group) get no row and no record.
// BOUND (ML and MAP, NPAT x D by columns when given): +1 or -1 where the
// estimate is the upper or lower end of the scoring range and the maximum
// lies beyond it. The table's estimate cell then reads ">" or "<" before
// the value, its S.E. a dash, and a note under the table (after the root
// mean squared error line) counts the cases and explains the marks. With
// PERSONS 1, a note also counts the cases with estimates but no S.E.
// otherwise (a likelihood without curvature at the estimate, NaN), those
// with estimates but no reliability (Sigma not positive definite, or an
// information that is not a number), and those whose
// infit or outfit is not a finite number (no item answered, or a mean
// square beyond double precision); the item outfit block and the trait
// summary add a line where they print a dash. Every cell goes through
// score_cell: no table column overflows.
// OWN (when it holds them): the patterns' own priors of a multilevel model
// (pattern_priors, apabili.h): Sigma of pattern p is then SD(p)^2, and REL
// I SD(p)^2 / (I SD(p)^2 + 1).
// COV (a model with item, subject or group covariates, not multilevel):
// each pattern's covariate row of NCOV values, pattern after pattern, as
// PFUNCSC reads a row; the scorers give each pattern's items the
// covariate terms of its row (covariate_terms, pfuncsc.h).
struct PatternPriors {
  std::vector<double> mean, sd;
  std::vector<double> cov;
  std::size_t ncov = 0;
  // Pattern Q's (0-based) covariate row; empty without covariates.
  std::span<const double> covariates(std::size_t q) const {
    if (ncov == 0 || (q + 1) * ncov > cov.size()) return {};
    return std::span<const double>(cov).subspan(q * ncov, ncov);
  }
};
void score_output(std::string_view LABEL, int32_t TAG, std::span<const double> X,
                  std::span<const double> TH, std::span<const double> SE,
                  std::span<const int32_t> IC, std::span<const int32_t> INDX,
                  std::span<const char> LABELS, std::span<const int32_t> IY,
                  const CaseFit* FIT = nullptr, std::span<const int32_t> BOUND = {},
                  const PatternPriors* OWN = nullptr);

// A number cell of width W: Fw.d while the value leaves the first column
// blank (so that cells stay apart), else with fewer decimals (at least 1),
// else in E notation with as many digits as fit ("  9.2069E+12"); a dash
// at the field's end when V is not a finite number.
std::string score_cell(double v, int w, int d);

// The estimate cell of width 12 for a bound: ">" (SIDE +1) or "<" (-1)
// before the value written with 3 decimals ("     >4.000").
std::string bound_cell(double v, int32_t side);

// The first eight characters of the label of item J (its variable number
// INDX(J), 32 characters a label); blanks when there is none.
std::string_view item_label8(std::span<const char> LABELS, std::span<const int32_t> INDX,
                             int32_t J);

}  // namespace pellam
