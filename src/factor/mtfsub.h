// mtfsub.h: minimum-trace factor analysis. MTFSUB finds the unique variances
// psi that maximise sum(psi) subject to S - diag(psi) being positive
// semidefinite, for a covariance or correlation matrix S, by sequential
// quadratic programming: at each iterate the semidefiniteness condition is
// linearised through the eigenvectors of S - diag(psi) (a cluster of nearly
// equal smallest eigenvalues adds equalities that keep their eigenvectors
// apart), the programme is solved by QPGEN2 with a damped BFGS matrix as
// quadratic term, and a merit function that penalises negative eigenvalues
// drives a line search (NEWALF, QUADFIT), with restarts when progress
// stalls. GETPSI gives the start, MLPSVC multiplies by a packed matrix and
// MTFLOAD turns a solution into one loading vector.
//
// Packed matrices hold the lower triangle by rows (element (i,j), i >= j,
// at i(i-1)/2 + j).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

// The work space of MTFSUB for n variables (e = n(n+1)/2), one typed
// segment per array, sized once so that an iteration allocates nothing. The
// programme's work vector is sized to the largest need of any programme,
// 2n + n(n+5)/2 + 2e + 1 words. The four counters are set by MTFSUB for
// inspection: iterations done, restarts after the start, line-search trials
// (one eigen-decomposition each) and programmes solved.
struct MtfWork {
  explicit MtfWork(int32_t n = 0) { resize(n); }
  void resize(int32_t n);
  int32_t n = -1;
  std::vector<double> psi, psiold, r;  // current, previous and trial point
  std::vector<double> amat;            // constraint columns, n x (e + n)
  std::vector<double> grad, glnew, glold;
  std::vector<int32_t> iact;            // active constraints, e + n
  std::vector<double> mult, bvec;       // multipliers, right-hand sides
  std::vector<double> qpwork;           // work vector of QPGEN2
  std::vector<double> s, y, gp, dv, w;  // BFGS step, change, G packed, damped vector, Gs
  std::vector<double> gsq;              // G square, handed to QPGEN2
  std::vector<double> red;              // reduced matrix S - diag(.), packed
  std::vector<double> fv1, fv2;         // EIGSYM work
  std::vector<double> lam, u;           // eigenvalues ascending, eigenvectors n x n
  std::vector<double> ev, z;            // EIGSYM values (then the linear term) and vectors
                                        // (then the constraints of QPGEN2, n x (e + n))
  std::vector<double> x;                // search direction
  int32_t iterations = 0, restarts = 0, trials = 0, programmes = 0;
};

// Words of the caller's work array for MTFSUB with n variables: psi (n)
// followed by the segments of the minimum-trace computation, the
// programme's segment counted as n^2 + 5n + 1 words (MtfWork sizes that
// segment from the programme's actual need instead).
int64_t mtfsub_words(int32_t N);

// N variables, E = N(N+1)/2, S packed (read only). PSI (N) receives the
// start from GETPSI at once and the solution on completion code 0; W is
// resized when it was made for another N. INFO(4) receives the completion
// code (INFO has at least 4 entries; the others are not touched):
//   0  converged: the search took its first trial step, the relative step
//      is below max(CONVCR, 0.001) (CONVCR of TECOPT) and the fit index is
//      within [-0.01, 1.01]
//   1  500 iterations over all restarts (PSI keeps the start)
//   3  failure in the first or second iteration after a (re)start (a
//      programme without solution, an update without curvature, a negative
//      merit, a failed eigen-decomposition at a restart), or N < 1, E not
//      N(N+1)/2, S shorter than E, or an entry of S not finite (PSI keeps
//      the start)
void MTFSUB(int32_t N, int32_t E, std::span<const double> S, MtfWork& W, std::span<double> PSI,
            std::span<int32_t> INFO);

// Minimum-trace start: SC (E, work) = S scaled to unit diagonal (STAND, KD
// its N integers of work); PSI(i) = PSI2(i) = max(0.1, 1 - a(i)) S(i,i),
// a(i) the largest |r(i,j)|, j != i, of the scaled matrix (0 when N = 1).
void GETPSI(std::span<const double> S, std::span<double> SC, int32_t N, int32_t E,
            std::span<int32_t> KD, std::span<double> PSI, std::span<double> PSI2);

// Y = A X for the packed symmetric A of order N.
void MLPSVC(int32_t N, std::span<const double> A, std::span<const double> X, std::span<double> Y);

// Next trial step of a line search from the start (slot 1: ALF 0, FV the
// merit there, HAVE true), the current trial (slot 2) and the best earlier
// trial (slot 3). K counts the calls: the first (K 0 on entry) gives
// ALPHA = 1; the search ends, K set negative, when ALF(2) <= TOL, K > 11,
// or K > 7 with a recorded value in slot 2 or 3:
//   K -1  nothing recorded
//   K -2  slot 2 recorded and not worse than slot 3 by more than 0.001
//   K -3  otherwise; ALPHA = ALF(3)
// Otherwise ALPHA = max(TOL, QUADFIT), the current trial moving to slot 3
// when it is the better one.
void NEWALF(float TOL, int32_t& K, std::span<float> ALF, std::span<double> FV, std::span<bool> HAVE,
            float& ALPHA);

// The minimiser of the parabola through the three points when all are
// recorded, its curvature is positive and the minimiser positive; else
// ALF(2)/2.
float QUADFIT(std::span<const float> ALF, std::span<const double> FV, std::span<const bool> HAVE);

// One loading vector from a minimum-trace solution: R (E, work) = S -
// diag(PSI^POWER), ALOAD (N) = R 1 / sqrt(1'R1); ONE (N, work) receives the
// unit vector. A non-positive 1'R1 gives zero loadings.
void MTFLOAD(int32_t N, int32_t E, std::span<const double> S, std::span<const double> PSI,
             double POWER, std::span<double> R, std::span<double> ONE, std::span<double> ALOAD);

}  // namespace pellam
