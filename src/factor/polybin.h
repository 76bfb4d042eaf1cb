// polybin.h: tetrachoric correlations of binary variables by the
// Bonett-Price approximation from their 2 x 2 tables, and the asymptotic
// covariance matrix of those correlations (the weight matrix) from the
// 2 x 2, 2 x 2 x 2 and 2 x 2 x 2 x 2 tables of all pairs, triples and
// quadruples; unweighted members count cases, the weighted twins (suffix W)
// add case weights.
//
// Categories: code 0 is category 1, code 1 category 2, any other code is no
// response on that variable. The pair of variables i >= j has table number
// k = i(i-1)/2 + j and cell u = rj + 2(ri-1) (cells 1 and 4 concordant);
// a triple x < y < z cell rx + 2(ry-1) + 4(rz-1), a quadruple t < x < y < z
// cell rt + 2(rx-1) + 4(ry-1) + 8(rz-1). The distinct pairs i > j are
// numbered p = (i-1)(i-2)/2 + j; WMAT is packed over them.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

// Combinations of 1..n taken k at a time in lexicographic order: V(1) = 0
// starts with (1, 2, .., k); after the last one V(1) becomes 0.
void NXTCOM(int32_t n, int32_t k, std::span<int32_t> V);

// One 2 x 2 table (cells 1..4): r = cos(pi / (1 + w^e)), w the odds ratio
// of the table with 0.5 added to every cell, e = (1 - |f3 - f2|/(5n) -
// (0.5 - pmin)^2)/2, pmin the smallest margin proportion. DERIV = dr/d ln w
// and VAR = (sum 1/f) DERIV^2 when WANTW (VAR written only then, and not
// for a diagonal table). A diagonal table gives r = 1, DERIV = 1; an empty
// one r = 0, VAR = 0, DERIV = 1.
void TETCOR(std::span<const int32_t> TABLE, bool DIAGONAL, bool WANTW, double& R, double& VAR,
            double& DERIV);
void TETCRW(std::span<const double> TABLE, bool DIAGONAL, bool WANTW, double& R, double& VAR,
            double& DERIV);

// WMAT(p1, p2) = DERIV(k1) DERIV(k2) S for the pairs (B1, A1) and (B2, A2),
// B > A, with table numbers K1 and K2.
void BINWGT(int32_t A1, int32_t B1, int32_t A2, int32_t B2, int32_t K1, int32_t K2,
            std::span<const double> DERIV, std::span<double> WMAT, double S);

// The three weight-matrix elements of the pairs of pairs that share a
// variable of the triple V (x < y < z), from its table T3 and the pair
// tables T2TAB.
void BINWT3(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
            std::span<const int32_t> T2TAB, std::span<const int32_t> T3);
void BINWT3W(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
             std::span<const double> T2TAB, std::span<const double> T3);
// The three elements of the disjoint pairs of the quadruple V.
void BINWT4(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
            std::span<const int32_t> T2TAB, std::span<const int32_t> T4);
void BINWT4W(std::span<const int32_t> V, std::span<const double> DERIV, std::span<double> WMAT,
             std::span<const double> T2TAB, std::span<const double> T4);

// The tetrachoric matrix RCOR (packed NUSE, unit diagonal) of the NUSE
// binary variables in the first columns of IDATA (N cases, leading
// dimension N). With NCOUNT3 > 0 also the weight matrix WMAT (cleared first;
// diagonal from the pair tables, the other elements from the first NCOUNT3
// triples and NCOUNT4 quadruples in NXTCOM order) and DERIV (NT). Q is the
// count of continuous variables and must be 0. RESP (NUSE) is work; T2TAB
// (4 NT), T3TAB (8 NCOUNT3), T4TAB (16 NCOUNT4) receive the tables.
// The weighted twin adds the case weight WT(m) (column NUSE+1 of IDATA) and
// skips cases whose weight is <= 0 or >= MISSVAL.
void POLYBIN(int32_t Q, int32_t NUSE, int32_t N, std::span<const int32_t> IDATA,
             std::span<int32_t> RESP, std::span<int32_t> T2TAB, std::span<int32_t> T3TAB,
             std::span<int32_t> T4TAB, std::span<double> RCOR, int32_t NT, int32_t NCOUNT3,
             int32_t NCOUNT4, std::span<double> WMAT, std::span<double> DERIV);
void POLYBNW(int32_t Q, int32_t NUSE, int32_t N, std::span<const int32_t> IDATA,
             std::span<const int32_t> WT, std::span<int32_t> RESP, std::span<double> T2TAB,
             std::span<double> T3TAB, std::span<double> T4TAB, std::span<double> RCOR, int32_t NT,
             int32_t NCOUNT3, int32_t NCOUNT4, std::span<double> WMAT, std::span<double> DERIV);

// Running moments of one observation X, N observations before it: mean and
// the sums of second, third and fourth powers of deviations up to ORDER.
void MOMNTS(double X, int32_t N, int32_t ORDER, double& MEAN, double& M2, double& M3, double& M4);
// The same with weight W and weight sum SW of the observations before.
void MOMWTS(double X, double W, double SW, int32_t ORDER, double& MEAN, double& M2, double& M3,
            double& M4);
// Biserial correlation from the two category counts CNT, the category
// means MEAN and the sum of squares SS over both; 0 unless both counts and
// SS are positive. The weighted form also needs a weight sum above 1.
double BISERL(std::span<const double> CNT, std::span<const double> MEAN, double SS);
double BISRLW(std::span<const double> CNT, std::span<const double> MEAN, double SS);

}  // namespace pellam
