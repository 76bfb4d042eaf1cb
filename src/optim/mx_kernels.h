// mx_kernels.h: dense vector and matrix kernels of the sequential quadratic
// programming solver (psqp.h) and its dual subproblem (plqdb1.h), after the
// kernel library of L. Luksan and J. Vlcek's optimisation codes.
//
// Storage (n the order or length, m the second dimension, 1-based):
//   vector              x(i) at i
//   packed symmetric    lower triangle by rows, (i,j), i >= j, at i(i-1)/2+j
//   factored L D L'     same positions: D(i) at i(i+1)/2, L(i,j) (j < i) at
//                       i(i-1)/2+j; the unit diagonal of L is not stored
//   triangular R        upper triangle by columns, R(i,j), i <= j, at j(j-1)/2+i
//   by rows (m x n)     (k,i) at (k-1)n+i;  by columns (n x m): (i,j) at (j-1)n+i
// Kind codes of bounds and constraints: 0 free, 1 lower, 2 upper, 3 and 4
// both (active at the lower / upper side), 5 and 6 equality (entered from
// below / above); negated while active; 11..16 found active but not yet
// marked. No kernel allocates, prints, checks its sizes or keeps state.
#pragma once

#include <cstdint>
#include <span>

namespace pellam {

using dvec = std::span<double>;
using cdvec = std::span<const double>;
using ivec = std::span<int32_t>;
using civec = std::span<const int32_t>;

// Vectors.
void MXVCOP(int32_t N, cdvec X, dvec Y);                     // y := x
void MXVDIF(int32_t N, cdvec X, cdvec Y, dvec Z);            // z := x - y
void MXVDIR(int32_t N, double A, cdvec X, cdvec Y, dvec Z);  // z := y + a*x
double MXVDOT(int32_t N, cdvec X, cdvec Y);                  // x'y
double MXVMAX(int32_t N, cdvec X);                           // max |x(i)|
void MXVNEG(int32_t N, cdvec X, dvec Y);                     // y := -x
void MXVSAV(int32_t N, dvec X, dvec Y);                      // y := x - y and x := old y
void MXVSCL(int32_t N, double A, cdvec X, dvec Y);           // y := a*x
void MXVSET(int32_t N, double A, dvec X);                    // x(i) := a
double MXVNOR(int32_t N, cdvec X);                 // Euclidean norm, scaled against overflow
void MXVSUM(int32_t N, cdvec X, cdvec Y, dvec Z);  // z := x + y
// Plane rotation mapping (XK, XL) to (r, 0). CODE 0 rotation (C, S set,
// XK := r carrying the sign of the larger element), 1 exchange (XK was 0),
// 2 nothing to do (XL was 0); C and S are left alone for codes 1 and 2.
void MXVORT(double& XK, double& XL, double& C, double& S, int32_t& CODE);
// Applies it: code 0 (xk, xl) := (c xk + s xl, s xk - c xl); 1 exchange.
void MXVROT(double& XK, double& XL, double C, double S, int32_t CODE);
// Kind codes: all inactive (|code|, marks above 10 reduced by 10); one
// activated on a side (>0 lower, <0 upper); a mark turned active when FLAG
// is 0; all set to VALUE.
void MXVINA(int32_t N, ivec IX);
void MXVINV(ivec IX, int32_t I, int32_t JOB);
void MXVIND(ivec IX, int32_t I, int32_t FLAG);
void MXVINS(int32_t N, int32_t VALUE, ivec IX);

// Packed symmetric matrices.
void MXDSMI(int32_t N, dvec A);                                // unit matrix
void MXDSMM(int32_t N, cdvec A, cdvec X, dvec Y);              // y := A x
void MXDSMV(int32_t N, cdvec A, dvec X, int32_t K);            // x := row k
void MXDSMC(int32_t N, cdvec A, dvec B);                       // b := a
void MXDSMA(int32_t N, double ALF, cdvec A, cdvec B, dvec C);  // c := b + alf a
void MXDSMS(int32_t N, dvec A, double ALF);                    // a := alf a
void MXDSMU(int32_t N, dvec A, double ALF, cdvec X);           // a += alf x x'
void MXDSDA(int32_t N, dvec A, double ALF);                    // a(i,i) += alf
double MXDSDL(int32_t N, cdvec A, int32_t& INDEX);             // smallest diagonal
double MXDSMQ(int32_t N, cdvec A, cdvec X, cdvec Y);           // x' A y
void MXDSMG(int32_t N, cdvec A, double& ALF, double& BET);     // Gershgorin bounds

// Factored L D L' matrices.
// Gill-Murray modified factorisation of A + E, E >= 0 diagonal. INF 0 no
// change, -1 a diagonal raised, l > 0 column of the most negative pivot
// below -delta; ALF: in the tolerance, out the most negative pivot (0 if
// none); TAU: the largest diagonal correction.
void MXDPGF(int32_t N, dvec A, int32_t& INF, double& ALF, double& TAU);
// Solve: JOB 0 L D L' x = b, > 0 L y = b, < 0 L' x = y.
void MXDPGB(int32_t N, cdvec A, dvec X, int32_t JOB);
// Factors of A + ALF x x' in place; Y work (overwritten).
void MXDPGU(int32_t N, dvec A, double ALF, cdvec X, dvec Y);
void MXDPGS(int32_t N, dvec A, double ALF);           // D := alf D
double MXDPGP(int32_t N, cdvec A, cdvec X, cdvec Y);  // sum x y / D
void MXDPGD(int32_t N, cdvec A, dvec X, int32_t K);   // x := L'^-1 e_k

// Triangular factors R of R'R.
// JOB 0 x := (R'R)^-1 x, > 0 x := R'^-1 x, < 0 x := R^-1 x.
void MXDPRB(int32_t N, cdvec R, dvec X, int32_t JOB);
// JOB 0 x := R'R x, > 0 x := R x, < 0 x := R' x.
void MXDPRM(int32_t N, cdvec R, dvec X, int32_t JOB);

// Rectangular matrices.
void MXDRMM(int32_t N, int32_t M, cdvec A, cdvec X, dvec Y);    // y := A x, by rows
void MXDRMI(int32_t N, int32_t M, dvec A);                      // m x n unit
void MXDRMV(int32_t N, int32_t M, cdvec A, dvec X, int32_t I);  // x := column i
void MXDCMM(int32_t N, int32_t M, cdvec A, cdvec X, dvec Y);    // y := A x, by columns

// dy := dx + da*dy with strides (a companion of the level-1 BLAS).
void DAYPX(int32_t N, double DA, cdvec DX, int32_t INCX, dvec DY, int32_t INCY);

}  // namespace pellam
