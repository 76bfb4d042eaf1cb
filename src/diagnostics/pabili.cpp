// pabili.cpp: ML and MAP person scores (see pabili.h).
#include "diagnostics/pabili.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "diagnostics/apabili.h"
#include "diagnostics/pscore_output.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "numerics/dpinv.h"
#include "optim/setulb.h"
#include "optim/taskword.h"

namespace pellam {

namespace {

constexpr int32_t kCorrections = 5;
constexpr double kFactr = 1.0e7;
constexpr double kPgtol = 1.0e-5;
// Iterations of one pattern's solver at most: the solver stops long before
// on every smooth problem; the limit only guards against a run that never
// ends.
constexpr int32_t kMaxIterations = 500;
// Steps of the scan over the range that looks for a maximum inside it when
// the solver ends on an edge (a quarter of a unit on the default range).
constexpr int32_t kScanSteps = 32;
// How far inside the edge (a share of the range) the likelihood is compared
// with its value on the edge to tell a bound.
constexpr double kEdgeStep = 1.0e-4;

// One scorer's state, set up once per call and reused for every pattern.
struct Scorer {
  bool map = false;
  int32_t D = 1, IVB = 0;
  std::vector<ItemTerms> terms;  // item rows 1 .. NGRP*IVB
  // Per row the factor its family's traits take (the rating scale family's
  // 1 + SC in a model with subject covariates), else 1.
  std::vector<double> scale;
  double at_row[MAX_DIMS] = {};
  // The traits as row R's family reads them.
  const double* traits(int32_t r) {
    const double f = scale[std::size_t(r - 1)];
    for (int32_t k = 0; k < D; ++k) at_row[k] = f * theta[k];
    return at_row;
  }
  // Solver.
  std::vector<double> x, l, u, g, wa, xeval;
  std::vector<int32_t> nbd, iwa, isave;
  std::vector<double> dsave;
  std::array<bool, 4> lsave{};
  std::string task, csave;
  // Per item: the row used, the probability and its derivative.
  std::vector<double> P, dP;
  std::vector<int32_t> rows;
  // Hessian, packed, and the inverse routine's work vector.
  std::vector<double> H, V, W;
  double theta[MAX_DIMS] = {};
  // The group's SD of each trait: its SD, times the trait's own SD when
  // correlated traits have variances of their own (TraitScales).
  double sd[MAX_DIMS] = {};
  // The estimate kept, and the objective along the scan of the range.
  std::vector<double> best, scan;
  // MAP on correlated traits: the inverse of their correlation matrix
  // (D x D), and the traits in SD units from the mean.
  bool correlated = false;
  std::vector<double> rinv, z;

  // The prior's term of f, -log of the normal density up to a constant, and
  // (with G) its gradient by x added into G: each trait's own
  // (theta_k - mu)^2 / (2 sd_k^2), or on correlated traits z' R^-1 z / 2,
  // z_k = (theta_k - mu) / sd_k, whose gradient by x is R^-1 z.
  double prior(double mu, std::vector<double>* G) {
    double f = 0.0;
    if (!correlated) {
      for (int32_t k = 0; k < D; ++k) {
        const double dev = theta[k] - mu;
        f += dev * dev / ((sd[k] + sd[k]) * sd[k]);
        if (G) (*G)[std::size_t(k)] += dev / sd[k];
      }
      return f;
    }
    for (int32_t k = 0; k < D; ++k) z[std::size_t(k)] = (theta[k] - mu) / sd[k];
    for (int32_t k = 0; k < D; ++k) {
      double s = 0.0;
      for (int32_t m = 0; m < D; ++m)
        s += rinv[std::size_t(m) * std::size_t(D) + std::size_t(k)] * z[std::size_t(m)];
      f += 0.5 * z[std::size_t(k)] * s;
      if (G) (*G)[std::size_t(k)] += s;
    }
    return f;
  }

  // f and its gradient at x for pattern p of group g (latent mean mu and
  // standard deviations sd); keeps P and P' of every answered item.
  double evaluate(std::span<const int32_t> IY, std::size_t n, int32_t p, int32_t grp, double mu,
                  std::span<const double> at) {
    for (int32_t k = 0; k < D; ++k) theta[k] = at[std::size_t(k)] * sd[k] + mu;
    double f = 0.0;
    std::fill(g.begin(), g.end(), 0.0);
    for (int32_t j = 1; j <= IVB; ++j) {
      rows[std::size_t(j - 1)] = 0;
      const int32_t resp = IY[std::size_t(j - 1) * n + std::size_t(p - 1)];
      const int32_t r = (grp - 1) * IVB + j;
      if (resp >= 998 || r > int32_t(terms.size())) continue;
      const ItemTerms& it = terms[std::size_t(r - 1)];
      const double* th = traits(r);
      const double Pj = item_prob(it, th, resp);
      const double dPj = scale[std::size_t(r - 1)] * item_trait_grad(it, th, resp);
      rows[std::size_t(j - 1)] = r;
      P[std::size_t(j - 1)] = Pj;
      dP[std::size_t(j - 1)] = dPj;
      f -= std::log(Pj);  // Pj guarded: prob_log
      if (held_constant(Pj)) continue;
      for (int32_t k = 1; k <= D; ++k)
        g[std::size_t(k - 1)] -= item_slope(it, k) * dPj / Pj * sd[k - 1];
    }
    if (map) f += prior(mu, &g);
    return f;
  }

  // f alone at x (no derivatives), for the comparisons with the ends of
  // the range.
  double value(std::span<const int32_t> IY, std::size_t n, int32_t p, int32_t grp, double mu,
               std::span<const double> at) {
    for (int32_t k = 0; k < D; ++k) theta[k] = at[std::size_t(k)] * sd[k] + mu;
    double f = 0.0;
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t resp = IY[std::size_t(j - 1) * n + std::size_t(p - 1)];
      const int32_t r = (grp - 1) * IVB + j;
      if (resp >= 998 || r > int32_t(terms.size())) continue;
      f -= std::log(item_prob(terms[std::size_t(r - 1)], traits(r), resp));
    }
    if (map) f += prior(mu, nullptr);
    return f;
  }

  // L-BFGS-B from x within the range; returns the objective at the end,
  // which estimate() gives.
  double solve(std::span<const int32_t> IY, std::size_t n, int32_t p, int32_t grp, double mu) {
    set_word(task, "START");
    double f = 0.0;
    for (int32_t iterations = 0;;) {
      SETULB(D, kCorrections, x, l, u, nbd, f, g, kFactr, kPgtol, wa, iwa, task, -1, csave, lsave,
             isave, dsave);
      if (word_starts(task, "FG")) {
        f = evaluate(IY, n, p, grp, mu, x);
        std::copy(x.begin(), x.end(), xeval.begin());
        continue;
      }
      if (word_starts(task, "NEW_X") && ++iterations < kMaxIterations) continue;
      break;
    }
    return f;
  }
  // The end of the last solve: ML the point of its last evaluation, MAP the
  // solver's final point.
  const std::vector<double>& estimate() const { return map ? x : xeval; }
  // True when a trait of AT lies on an edge of the range.
  static bool on_edge(std::span<const double> at, double range) {
    return std::any_of(at.begin(), at.end(),
                       [&](double v) { return std::fabs(v) >= range * (1.0 - 1.0e-12); });
  }
};

}  // namespace

void score_patterns(bool MAP, std::span<const int32_t> IY, std::span<const double> X,
                    std::span<double> TH, std::span<double> SE, std::span<int32_t> BOUND,
                    const PatternPriors* OWN) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const int32_t ngrp = std::clamp(GRPCOM.NGRP, 1, int32_t(GRPCOM.NPATG.size()));
  const std::size_t n = std::size_t(NPAT);
  if (IY.size() < n * std::size_t(IVB + 1) || TH.size() < n * std::size_t(D + 2) ||
      SE.size() < n * std::size_t(D))
    return;
  const double range = RUNOPT.THRANGE > 0.0 ? RUNOPT.THRANGE : 4.0;

  Scorer S;
  S.map = MAP;
  S.D = D;
  S.IVB = IVB;
  const int32_t nrows = std::min(ngrp * IVB, PatternMatrixRecord::ROWS);
  S.terms.resize(std::size_t(nrows));
  for (int32_t r = 1; r <= nrows; ++r) resolve_item(r, X, S.terms[std::size_t(r - 1)]);
  S.scale.assign(std::size_t(nrows), 1.0);
  const std::size_t d = std::size_t(D);
  S.x.assign(d, 0.0);
  S.xeval.assign(d, 0.0);
  S.best.assign(d, 0.0);
  S.scan.assign(std::size_t(kScanSteps) + 1, 0.0);
  std::vector<int32_t> bounds(d, 0);
  std::fill(BOUND.begin(), BOUND.end(), 0);
  S.l.assign(d, -range);
  S.u.assign(d, range);
  S.g.assign(d, 0.0);
  S.nbd.assign(d, 2);
  S.wa.assign(std::size_t(setulb_work_size(D, kCorrections)), 0.0);
  S.iwa.assign(3 * d, 0);
  S.isave.assign(44, 0);
  S.dsave.assign(29, 0.0);
  S.P.assign(std::size_t(IVB), 1.0);
  S.dP.assign(std::size_t(IVB), 0.0);
  S.rows.assign(std::size_t(IVB), 0);
  S.H.assign(d * d, 0.0);
  S.V.assign(d * (d + 1) / 2, 0.0);
  S.W.assign(d, 0.0);
  S.task.reserve(TASKWORD_LEN);
  S.csave.reserve(TASKWORD_LEN);
  // MAP's prior is the latent density of the likelihood: on correlated
  // traits the normal of their correlation matrix.
  S.correlated = MAP && correlated_traits();
  if (S.correlated) {
    if (fill_corrm(X) != 0) {
      no_density_scores(IY, TH, SE);
      for (std::size_t q = 0; q < n; ++q)
        TH[(d + 1) * n + q] = std::numeric_limits<double>::quiet_NaN();
      return;
    }
    S.rinv.assign(d * d, 0.0);
    S.z.assign(d, 0.0);
    correlation_inverse(D, S.rinv);
  }

  const std::vector<int32_t> group = pattern_groups(NPAT);
  const bool own = OWN != nullptr && OWN->mean.size() >= n && OWN->sd.size() >= n;
  int32_t g = 0;
  double mu = 0.0, sigma = 1.0;
  for (int32_t p = 1; p <= NPAT; ++p) {
    const std::size_t q = std::size_t(p - 1);
    const int32_t grp = group[q];
    if (grp < 1) continue;
    if (grp != g || own) {
      g = grp;
      GETMEANSD(X, g, mu, sigma);
      if (own) {
        // The pattern's own prior: its mean, and its SD for every trait.
        mu = OWN->mean[q];
        sigma = OWN->sd[q];
        if (!(sigma > 0.0 && std::isfinite(sigma) && std::isfinite(mu))) {
          for (std::size_t k = 0; k < d; ++k)
            TH[k * n + q] = SE[k * n + q] = std::numeric_limits<double>::quiet_NaN();
          const double freq = double(IY[std::size_t(IVB) * n + q]);
          TH[d * n + q] = NTOTAL > 0 ? freq / NTOTAL : 0.0;
          TH[(d + 1) * n + q] = std::numeric_limits<double>::quiet_NaN();
          g = 0;
          continue;
        }
      }
      // The traits' own SDs as the grid reads them.
      const TraitScales scales(X, g);
      for (int32_t k = 0; k < D; ++k) S.sd[k] = sigma * NODE_SCALE[std::size_t(k)];
    }
    // The pattern's covariate terms on the rows of its group.
    if (const std::span<const double> cov =
            OWN != nullptr ? OWN->covariates(q) : std::span<const double>{};
        !cov.empty()) {
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t r = (g - 1) * IVB + j;
        if (r > nrows) continue;
        ItemTerms& it = S.terms[std::size_t(r - 1)];
        resolve_item(r, X, it);
        S.scale[std::size_t(r - 1)] = pattern_covariate_terms(r, X, cov, it);
      }
    }
    // Solve from the group mean.
    std::fill(S.x.begin(), S.x.end(), 0.0);
    double fend = S.solve(IY, n, p, g, mu);
    std::copy(S.estimate().begin(), S.estimate().end(), S.best.begin());
    // An end on the range's edge may be the floor of a response that the
    // edge makes improbable rather than the likelihood's maximum: on one
    // trait, every valley of the objective along a scan of the range that
    // lies inside it is solved from, and the lowest end inside the range
    // is the estimate.
    if (D == 1 && S.on_edge(S.best, range)) {
      const double h = (range + range) / kScanSteps;
      for (int32_t i = 0; i <= kScanSteps; ++i) {
        S.xeval[0] = -range + h * i;
        S.scan[std::size_t(i)] = S.evaluate(IY, n, p, g, mu, S.xeval);
      }
      bool inside = false;
      for (int32_t i = 1; i < kScanSteps; ++i) {
        const double fi = S.scan[std::size_t(i)];
        if (!(fi < S.scan[std::size_t(i - 1)] && fi <= S.scan[std::size_t(i + 1)])) continue;
        S.x[0] = -range + h * i;
        const double fi_end = S.solve(IY, n, p, g, mu);
        if (S.on_edge(S.estimate(), range) || (inside && fi_end >= fend)) continue;
        inside = true;
        fend = fi_end;
        S.best[0] = S.estimate()[0];
      }
    }
    // An end inside the range that an end of the range matches or beats:
    // the solver stops where the gradient is below its tolerance, and where
    // the likelihood still rises towards an end but its probabilities are 1
    // to double precision (a pattern of steep items all answered alike) that
    // happens well inside the range. An end of the range whose likelihood is
    // at least the estimate's, and above that of the other end (so that a
    // likelihood flat over the whole range, such as that of a pattern
    // without answers, moves nowhere), takes the estimate's place; where
    // the likelihood falls from it towards the outside, the solver goes on
    // from there to the maximum inside.
    for (int32_t k = 0; k < D; ++k) {
      const std::size_t kk = std::size_t(k);
      const double xk = S.best[kk];
      if (std::fabs(xk) >= range * (1.0 - 1.0e-12)) continue;
      // f at the estimate: ML's end is the point of its last evaluation,
      // whose f the solver returned; MAP's is the solver's final point.
      std::copy(S.best.begin(), S.best.end(), S.xeval.begin());
      const double f_at = MAP ? S.value(IY, n, p, g, mu, S.xeval) : fend;
      S.xeval[kk] = range;
      const double f_up = S.value(IY, n, p, g, mu, S.xeval);
      S.xeval[kk] = -range;
      const double f_down = S.value(IY, n, p, g, mu, S.xeval);
      const double f_end = std::min(f_up, f_down);
      if (!(f_end <= f_at) || f_up == f_down) continue;
      const double end = f_up < f_down ? range : -range;
      S.xeval[kk] = end - (end > 0.0 ? kEdgeStep : -kEdgeStep) * range;
      if (S.value(IY, n, p, g, mu, S.xeval) >= f_end) {
        S.best[kk] = end;
        fend = f_end;
        continue;
      }
      std::copy(S.best.begin(), S.best.end(), S.x.begin());
      S.x[kk] = end;
      const double f_solved = S.solve(IY, n, p, g, mu);
      if (f_solved < f_end) {
        std::copy(S.estimate().begin(), S.estimate().end(), S.best.begin());
        fend = f_solved;
      } else {
        S.best[kk] = end;
        fend = f_end;
      }
    }
    // A trait whose estimate stays on the range's edge with the likelihood
    // not falling towards the outside (rising, or flat to double precision)
    // is a bound, marked as such and given no standard error.
    for (int32_t k = 0; k < D; ++k) {
      int32_t side = 0;
      const double xk = S.best[std::size_t(k)];
      if (std::fabs(xk) >= range * (1.0 - 1.0e-12)) {
        const double step = xk > 0.0 ? -kEdgeStep * range : kEdgeStep * range;
        std::copy(S.best.begin(), S.best.end(), S.xeval.begin());
        S.xeval[std::size_t(k)] = xk + step;
        const double f_in = S.evaluate(IY, n, p, g, mu, S.xeval);
        S.xeval[std::size_t(k)] = xk;
        if (f_in >= S.evaluate(IY, n, p, g, mu, S.xeval)) side = xk > 0.0 ? 1 : -1;
      }
      bounds[std::size_t(k)] = side;
      if (std::size_t(k) * n + std::size_t(p - 1) < BOUND.size())
        BOUND[std::size_t(k) * n + std::size_t(p - 1)] = side;
    }
    // The estimate, and the probabilities of the Hessian at it.
    const std::vector<double>& at = S.best;
    S.evaluate(IY, n, p, g, mu, at);
    for (int32_t k = 1; k <= D; ++k) TH[std::size_t(k - 1) * n + std::size_t(p - 1)] = S.theta[k - 1];
    const double freq = double(IY[std::size_t(IVB) * n + std::size_t(p - 1)]);
    TH[d * n + std::size_t(p - 1)] = NTOTAL > 0 ? freq / NTOTAL : 0.0;
    TH[(d + 1) * n + std::size_t(p - 1)] = std::exp(-fend);

    // Hessian of -log L (and the prior) by theta.
    std::fill(S.H.begin(), S.H.end(), 0.0);
    for (int32_t j = 1; j <= IVB; ++j) {
      const int32_t r = S.rows[std::size_t(j - 1)];
      if (r < 1) continue;
      const ItemTerms& it = S.terms[std::size_t(r - 1)];
      const int32_t resp = IY[std::size_t(j - 1) * n + std::size_t(p - 1)];
      const double Pj = S.P[std::size_t(j - 1)], dPj = S.dP[std::size_t(j - 1)];
      if (held_constant(Pj)) continue;  // a factor held at the guard
      const double f = S.scale[std::size_t(r - 1)];
      const double d2Pj = f * f * item_trait_hess(it, S.traits(r), resp);
      const double c = d2Pj / Pj - dPj * dPj / (Pj * Pj);
      for (int32_t k = 1; k <= D; ++k)
        for (int32_t m = 1; m <= k; ++m)
          S.H[std::size_t(k - 1) * d + std::size_t(m - 1)] -=
              item_slope(it, k) * item_slope(it, m) * c;
    }
    for (int32_t k = 1; k <= D; ++k) {
      // The prior's curvature: 1/sd_k^2 on the diagonal, or on correlated
      // traits the inverse covariance R^-1(k, m) / (sd_k sd_m).
      if (MAP && !S.correlated)
        S.H[std::size_t(k - 1) * d + std::size_t(k - 1)] += 1.0 / (S.sd[k - 1] * S.sd[k - 1]);
      if (S.correlated)
        for (int32_t m = 1; m <= k; ++m)
          S.H[std::size_t(k - 1) * d + std::size_t(m - 1)] +=
              S.rinv[std::size_t(m - 1) * d + std::size_t(k - 1)] / (S.sd[k - 1] * S.sd[m - 1]);
      for (int32_t m = 1; m <= k; ++m)
        S.V[std::size_t(k * (k - 1) / 2 + m - 1)] = S.H[std::size_t(k - 1) * d + std::size_t(m - 1)];
    }
    double det = 0.0;
    int32_t ier = 0;
    DPINV(D, S.V, S.W, 0.0, det, ier, 0, "HESSIAN");
    // A Hessian that is not positive definite (a likelihood without
    // curvature at the estimate, as where no item is answered) leaves the
    // estimate's precision undetermined: no standard error, as for a bound.
    for (int32_t k = 1; k <= D; ++k) {
      const double v = S.V[std::size_t(k * (k + 1) / 2 - 1)];
      SE[std::size_t(k - 1) * n + std::size_t(p - 1)] =
          bounds[std::size_t(k - 1)] == 0 && ier == 0 && v > 0.0 && std::isfinite(v)
              ? std::sqrt(v)
              : std::numeric_limits<double>::quiet_NaN();
    }
  }
}

void CPABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX,
             std::span<const char> LABELS, std::vector<int32_t>* BOUNDS) {
  std::vector<double> DY;
  const std::vector<int32_t> IY = read_pattern_table(&DY);
  take_given_parameters(X, INDX, LABELS);
  const PatternPriors own = pattern_priors(X, DY);
  std::vector<int32_t> bound(SE.size(), 0);
  score_patterns(false, IY, X, TH, SE, bound, &own);
  score_output("ML", 3, X, TH, SE, IC, INDX, LABELS, IY, nullptr, bound, &own);
  if (BOUNDS != nullptr) *BOUNDS = bound;
}

void BPABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX,
             std::span<const char> LABELS, std::vector<int32_t>* BOUNDS) {
  std::vector<double> DY;
  const std::vector<int32_t> IY = read_pattern_table(&DY);
  take_given_parameters(X, INDX, LABELS);
  const PatternPriors own = pattern_priors(X, DY);
  std::vector<int32_t> bound(SE.size(), 0);
  score_patterns(true, IY, X, TH, SE, bound, &own);
  score_output("MAP", 2, X, TH, SE, IC, INDX, LABELS, IY, nullptr, bound, &own);
  if (BOUNDS != nullptr) *BOUNDS = bound;
}

}  // namespace pellam
