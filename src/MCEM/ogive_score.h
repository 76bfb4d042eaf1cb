// ogive_score.h: the marginal log-likelihood of the normal-ogive item factor
// model that the MCEM core fits (dsmcem.h), and its gradient, by quadrature:
//   log L = sum_p f_p log sum_l w_l prod_j P(y_pj | theta_l),
//   P(Y_j = c | theta) = Phi((tau_j,c+1 - mu) / psi_j) - Phi((tau_j,c - mu) / psi_j),
//   mu = lambda_j' theta, tau_j,0 = -infinity, tau_j,K = +infinity,
// over the product grid theta_l = L z_l, z_l the points of the run's grid in
// each of the Q dimensions (weights the product of theirs) and LL' = R.
// The derivatives in the thresholds and loadings are analytic; those in
// the factor correlations central differences (step 1e-5) of the same sum.
// Besides the gradient G of log L it gives, for each parameter, the sum
// over the patterns of f_p (d log L_p / d parameter)^2: the diagonal of the
// empirical information, the scale of that parameter's score.
//
// A response that matches none of the item's categories (a missing code)
// adds no factor; a pattern of frequency 0 adds nothing. Probabilities are
// taken from the tail on the far side of the mean, and each pattern's sum is
// formed relative to its largest term, so neither underflows on the grid's
// outer points; a probability enters through prob_guard (item_terms.h),
// as every item probability does, and one held there adds no derivative.
//
// Arrays are stored as the core stores them, by columns, the item first:
// IY NPAT x (N+1) (responses 0 .. K_j - 1, then the frequency), NCAT N,
// TAU N x (MAXCAT-1), LAM N x Q, PSI N, R Q x Q; the gradient and the
// information come in the same shapes as TAU, LAM and R (entries beyond an
// item's thresholds, and the diagonal of R, stay 0; the correlations only
// with WITH_R).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace pellam {

class OgiveScore {
 public:
  // The grid: NODES and WEIGHTS of one dimension, used in each of Q.
  OgiveScore(std::span<const double> NODES, std::span<const double> WEIGHTS, int32_t NPAT,
             int32_t N, int32_t Q, int32_t MAXCAT, std::span<const int32_t> IY,
             std::span<const double> NCAT);

  // log L and its derivatives at the parameters given; false (the results
  // undefined) when R cannot be factored or log L is not finite.
  bool evaluate(std::span<const double> TAU, std::span<const double> LAM,
                std::span<const double> PSI, std::span<const double> R, bool WITH_R);

  double loglik = 0.0;
  std::vector<double> gtau, glam, gr;  // d log L / d parameter
  std::vector<double> itau, ilam, ir;  // sum_p f_p (d log L_p / d parameter)^2

 private:
  // log L_p of every pattern into lp_ (and the posterior of each into post_
  // when SCORES); false when R cannot be factored or a pattern has no
  // finite likelihood.
  bool patterns(std::span<const double> TAU, std::span<const double> LAM,
                std::span<const double> PSI, std::span<const double> R, bool scores);

  int32_t npat_, n_, q_, maxcat_;
  std::size_t points_;
  std::vector<double> z_, w_;             // grid points (point-major) and weights
  std::vector<int32_t> y_, k_;            // responses by pattern (-1 missing), categories
  std::vector<double> f_;                 // frequencies
  std::vector<double> theta_, chol_;      // theta_l = L z_l, L
  std::vector<double> logp_, dlo_, dup_;  // per item, category and point
  std::vector<double> ll_, post_;         // one pattern's terms
  std::vector<double> lpat_, lplus_;      // log L_p, and at a moved correlation
  std::vector<double> rwork_, emu_;
};

}  // namespace pellam
