// pscore_output.cpp: the output stage of the person scorers (see
// pscore_output.h).
#include "diagnostics/pscore_output.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/readiy.h"
#include "diagnostics/msfit.h"
#include "diagnostics/pltheta.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"
#include "model/pfuncsc.h"
#include "model/pscores.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void store_f64(std::byte* at, double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, 8);
  for (int b = 0; b < 8; ++b) at[b] = std::byte((bits >> (8 * b)) & 0xff);
}

// Items in runs of eight: a label line and a value line per run.
void item_runs(std::span<const char> LABELS, std::span<const int32_t> INDX,
               std::span<const double> values) {
  const int32_t n = int32_t(values.size());
  for (int32_t first = 1; first <= n; first += 8) {
    const int32_t last = std::min(n, first + 7);
    std::string labels = std::string(5, ' ');
    std::string cells = std::string(5, ' ');
    for (int32_t j = first; j <= last; ++j) {
      labels += "    ";
      labels += item_label8(LABELS, INDX, j);
      cells += score_cell(values[std::size_t(j - 1)], 12, 3);
    }
    rt::write(UNIT_LISTING, "(/,A)", {std::string_view(labels)});
    rt::write(UNIT_LISTING, "(A)", {std::string_view(cells)});
  }
}

// The hand-off file in the listing's folder.
std::string handoff_name() { return listing_output_name("SCORE2KDF.TMP"); }

// L (D x D, by rows, lower triangle) := the Cholesky factor of group G's
// covariance matrix of the traits, Sigma = S R S = L L': S the traits' SDs
// as the scorers read them (the group's SD times each trait's own scale),
// R their correlation matrix where the likelihood correlates them (CORRM as
// fill_corrm left it), else the identity. NaN where fill_corrm found R not
// positive definite (or too large) or the elimination finds it so. One
// trait of SD 1 gives L = 1 exactly.
void trait_factor(std::span<const double> X, int32_t G, int32_t D, bool correlated,
                  std::span<double> L) {
  const std::size_t d = std::size_t(D);
  std::fill(L.begin(), L.begin() + std::ptrdiff_t(d * d), 0.0);
  double mu = 0.0, sigma = 1.0;
  GETMEANSD(X, G, mu, sigma);
  double s[MAX_DIMS];
  {
    const TraitScales scales(X, G);
    for (std::size_t k = 0; k < d; ++k) s[k] = sigma * NODE_SCALE[k];
  }
  if (correlated && CORCOM.IER != 0) {
    std::fill(L.begin(), L.begin() + std::ptrdiff_t(d * d), kNaN);
    return;
  }
  // The Cholesky factor C of R, then L = S C.
  for (std::size_t i = 0; i < d; ++i)
    for (std::size_t k = 0; k <= i; ++k) {
      double r = i == k ? 1.0 : 0.0;
      if (correlated) r = CORCOM.CORRM[i * (i + 1) / 2 + k];
      for (std::size_t m = 0; m < k; ++m) r -= L[i * d + m] * L[k * d + m];
      if (i == k)
        L[i * d + i] = r > 0.0 ? std::sqrt(r) : kNaN;
      else
        L[i * d + k] = r / L[k * d + k];
    }
  for (std::size_t i = 0; i < d; ++i)
    for (std::size_t k = 0; k <= i; ++k) L[i * d + k] *= s[i];
}

// The reliability of the first trait's score, 1 - V(1,1) / Sigma(1,1), V =
// (I + Sigma^-1)^-1 the posterior covariance of the traits at the score
// under the normal approximation, I the test information (D x D, by rows,
// lower triangle read), Sigma = L L' (trait_factor). In the traits
// z = L^-1 theta, whose prior covariance is the identity and whose
// information is J = L' I L, this is the first entry of J (J + 1)^-1, since
// L's first row is (L(1,1), 0, ...): y(1) of (J + 1) y = J e_1, solved by
// elimination (the pivots of J + 1 are at least 1). One trait: J / (J + 1),
// with J = I where the trait's SD is 1.
double first_trait_reliability(int32_t D, std::span<const double> I, std::span<const double> L,
                               std::span<double> work) {
  const std::size_t d = std::size_t(D);
  const auto info = [&](std::size_t i, std::size_t k) {
    return i >= k ? I[i * d + k] : I[k * d + i];
  };
  // A = J + 1 in WORK (d x d), the right-hand side J e_1 after it.
  const std::span<double> A = work.first(d * d), b = work.subspan(d * d, d);
  for (std::size_t i = 0; i < d; ++i)
    for (std::size_t k = 0; k <= i; ++k) {
      // J(i,k) = sum over m >= i, n >= k of L(m,i) I(m,n) L(n,k).
      double J = 0.0;
      for (std::size_t m = i; m < d; ++m) {
        double t = 0.0;
        for (std::size_t n = k; n < d; ++n) t += info(m, n) * L[n * d + k];
        J += L[m * d + i] * t;
      }
      A[i * d + k] = A[k * d + i] = J;
      if (k == 0) b[i] = J;
    }
  for (std::size_t i = 0; i < d; ++i) A[i * d + i] += 1.0;
  for (std::size_t k = 0; k < d; ++k)
    for (std::size_t i = k + 1; i < d; ++i) {
      const double f = A[i * d + k] / A[k * d + k];
      for (std::size_t j = k; j < d; ++j) A[i * d + j] -= f * A[k * d + j];
      b[i] -= f * b[k];
    }
  for (std::size_t i = d; i-- > 0;) {
    double r = b[i];
    for (std::size_t j = i + 1; j < d; ++j) r -= A[i * d + j] * b[j];
    b[i] = r / A[i * d + i];
  }
  return b[0];
}

}  // namespace

double ALPHA(std::span<const double> X, std::span<const double> FXCE,
             const PatternMatrixRecord& PM, int32_t ROW, int32_t SLOT) {
  if (ROW < 1 || ROW > PatternMatrixRecord::ROWS || SLOT < 1 || SLOT > PatternMatrixRecord::SLOTS)
    return kNaN;
  const int32_t code = PM.at(ROW, SLOT);
  if (code > 0) return std::size_t(code) <= X.size() ? X[std::size_t(code - 1)] : kNaN;
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  const int64_t at = -int64_t(code) - 1;
  return at >= 1 && std::size_t(at) <= FXCE.size() ? FXCE[std::size_t(at - 1)] : kNaN;
}

std::string score_cell(double v, int w, int d) { return rt::real_field(v, w, d); }

std::string_view item_label8(std::span<const char> LABELS, std::span<const int32_t> INDX,
                             int32_t J) {
  static constexpr char blanks[] = "        ";
  if (J < 1 || std::size_t(J) > INDX.size()) return std::string_view(blanks, 8);
  const int64_t v = INDX[std::size_t(J - 1)];
  const int64_t at = (v - 1) * 32;
  if (v < 1 || at + 8 > int64_t(LABELS.size())) return std::string_view(blanks, 8);
  return std::string_view(LABELS.data() + at, 8);
}

std::vector<int32_t> pattern_groups(int32_t NPAT) {
  std::vector<int32_t> group(std::size_t(std::max(NPAT, 0)), 0);
  const int32_t ngrp = std::clamp(GRPCOM.NGRP, 1, int32_t(GRPCOM.NPATG.size()));
  int64_t first = 1;
  for (int32_t g = 1; g <= ngrp; ++g) {
    const int64_t last = first + std::max(GRPCOM.NPATG[std::size_t(g - 1)], 0) - 1;
    for (int64_t p = first; p <= std::min<int64_t>(last, NPAT); ++p) group[std::size_t(p - 1)] = g;
    first = last + 1;
  }
  return group;
}

void UNISTAT(std::span<const double> THETA, std::span<double> MEAN, std::span<double> SKEW,
             std::span<double> KURT, int32_t D, std::span<const int32_t> IY) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::max(DATDES.IVB, 0);
  const int32_t ngrp = std::clamp(GRPCOM.NGRP, 1, int32_t(GRPCOM.NPATG.size()));
  const std::size_t n = std::size_t(NPAT);
  const auto freq = [&](int32_t p) {
    const std::size_t at = std::size_t(IVB) * n + std::size_t(p - 1);
    return at < IY.size() ? double(IY[at]) : 0.0;
  };
  const auto theta = [&](int32_t p, int32_t k) {
    const std::size_t at = std::size_t(k - 1) * n + std::size_t(p - 1);
    return at < THETA.size() ? THETA[at] : kNaN;
  };
  rt::write(UNIT_LISTING, "(/,/,6X,'SUMMARY STATISTICS FOR LATENT TRAIT(S)')");
  rt::write(UNIT_LISTING,
            "(/,6X,'GROUP',5X,'TRAIT',8X,'MEAN',8X,'S.D.',4X,'SKEWNESS',4X,'KURTOSIS')");
  int32_t first = 1;
  bool dashed = false;
  for (int32_t g = 1; g <= ngrp; ++g) {
    const int32_t last = std::min(NPAT, first + std::max(GRPCOM.NPATG[std::size_t(g - 1)], 0) - 1);
    for (int32_t k = 1; k <= D; ++k) {
      double N = 0.0, s = 0.0;
      for (int32_t p = first; p <= last; ++p) {
        N += freq(p);
        s += freq(p) * theta(p, k);
      }
      const double mean = N > 0.0 ? s / N : kNaN;
      double m2 = 0.0, m3 = 0.0, m4 = 0.0;
      for (int32_t p = first; p <= last; ++p) {
        const double d = theta(p, k) - mean, f = freq(p);
        m2 += f * d * d;
        m3 += f * d * d * d;
        m4 += f * d * d * d * d;
      }
      m2 /= N;
      m3 /= N;
      m4 /= N;
      const double sd = std::sqrt(m2);
      const double skew = m2 > 0.0 ? m3 / std::sqrt(m2 * m2 * m2) : kNaN;
      const double kurt = m2 > 0.0 ? m4 / (m2 * m2) - 3.0 : kNaN;
      const std::size_t cell = std::size_t(k - 1) * std::size_t(ngrp) + std::size_t(g - 1);
      if (cell < MEAN.size()) MEAN[cell] = mean;
      if (cell < SKEW.size()) SKEW[cell] = skew;
      if (cell < KURT.size()) KURT[cell] = kurt;
      std::string line = k == 1 ? rt::format("(6X,I5,6X,I4)", {g, k}) : rt::format("(17X,I4)", {k});
      for (double v : {mean, sd, skew, kurt}) {
        line += score_cell(v, 12, 4);
        dashed = dashed || !std::isfinite(v);
      }
      rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
    }
    first = last + 1;
  }
  if (dashed)
    rt::write(
        UNIT_LISTING,
        "(/,6X,'-: A GROUP WITHOUT CASES, OR ESTIMATES WITHOUT SPREAD (NO S.D. TO DIVIDE BY).')");
}

std::string bound_cell(double v, int32_t side) {
  std::string cell = score_cell(v, 11, 3);
  const std::size_t first = cell.find_first_not_of(' ');
  cell.insert(first == std::string::npos ? cell.size() : first, 1, side > 0 ? '>' : '<');
  return cell.size() < 12 ? std::string(12 - cell.size(), ' ') + cell : cell;
}

void score_output(std::string_view LABEL, int32_t TAG, std::span<const double> X,
                  std::span<const double> TH, std::span<const double> SE,
                  std::span<const int32_t> IC, std::span<const int32_t> INDX,
                  std::span<const char> LABELS, std::span<const int32_t> IY,
                  const CaseFit* FIT, std::span<const int32_t> BOUND,
                  const PatternPriors* OWN) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const int32_t ngrp = std::clamp(GRPCOM.NGRP, 1, int32_t(GRPCOM.NPATG.size()));
  const int32_t M = RUNOPT.MAXCAT;
  const std::size_t n = std::size_t(NPAT);
  const bool binary = M == 2;
  const bool eap = FIT != nullptr;
  // Cases of the case table: those that it has room for.
  const int32_t NCASE =
      IC.size() >= std::size_t(std::max(NTOTAL, 0)) * (std::size_t(IVB) + 1) ? std::max(NTOTAL, 0)
                                                                               : 0;
  const auto case_pattern = [&](int32_t i) {
    const int32_t p = IC[std::size_t(IVB) * std::size_t(NCASE) + std::size_t(i - 1)];
    return p >= 1 && p <= NPAT ? p : 0;
  };
  const std::vector<int32_t> group = pattern_groups(NPAT);

  // Where an estimate is a bound of the scoring range (ML, MAP).
  const auto bound_of = [&](std::size_t at) { return at < BOUND.size() ? BOUND[at] : 0; };

  // 1. Observed and expected scores.
  std::vector<double> R(n), E(n);
  summed_scores(IY, NPAT, X, TH, R, E,
                OWN != nullptr ? std::span<const double>(OWN->cov) : std::span<const double>{},
                OWN != nullptr ? OWN->ncov : 0);

  // Binary person statistics per pattern: they depend on the pattern and its
  // group alone. The test information of the traits (D x D, lower triangle)
  // of every pattern, each category of an answered item adding
  // a a' dP dP / den: a the item's slopes (the derivatives of its linear
  // predictor by the traits), dP the category's derivative by the
  // predictor, den its probability (a binary item: P (1 - P), both
  // categories at once).
  const std::size_t d = std::size_t(D);
  std::vector<double> info(n * d * d, 0.0), rel(n, 0.0), inf(n, 0.0), out(n, 0.0);
  const auto add_information = [&](std::size_t q, const ItemTerms& it, double dP, double den) {
    double* Iq = &info[q * d * d];
    for (int32_t k = 1; k <= D; ++k)
      for (int32_t m = 1; m <= k; ++m)
        Iq[std::size_t(k - 1) * d + std::size_t(m - 1)] +=
            item_slope(it, k) * item_slope(it, m) * dP * dP / den;
  };
  std::vector<double> item_sum(std::size_t(IVB), 0.0), item_cases(std::size_t(IVB), 0.0);
  std::vector<int32_t> cases_of(n, 0);
  int32_t scored = 0;
  for (int32_t i = 1; i <= NCASE; ++i)
    if (const int32_t p = case_pattern(i); p >= 1 && group[std::size_t(p - 1)] >= 1) {
      ++cases_of[std::size_t(p - 1)];
      ++scored;
    }
  std::vector<ItemTerms> terms(std::size_t(ngrp) * std::size_t(IVB));
  for (std::size_t r = 0; r < terms.size() && r < std::size_t(PatternMatrixRecord::ROWS); ++r)
    resolve_item(int32_t(r + 1), X, terms[r]);
  double theta[MAX_DIMS];
  // Item row R for pattern Q: the group's row, with the pattern's
  // covariate terms where the model has covariates; AT the traits as the
  // row's family reads them, F their factor (the rating scale family's
  // 1 + SC), by which the derivatives by the traits grow.
  ItemTerms own_terms;
  double at[MAX_DIMS];
  const auto item_for = [&](int32_t r, std::size_t q, double& f) -> const ItemTerms& {
    f = 1.0;
    const std::span<const double> cov =
        OWN != nullptr ? OWN->covariates(q) : std::span<const double>{};
    const ItemTerms* it = &terms[std::size_t(r - 1)];
    if (!cov.empty()) {
      own_terms = *it;
      f = pattern_covariate_terms(r, X, cov, own_terms);
      it = &own_terms;
    }
    for (int32_t k = 0; k < D; ++k) at[k] = f * theta[k];
    return *it;
  };
  if (binary) {
    for (int32_t p = 1; p <= NPAT; ++p) {
      const int32_t g = group[std::size_t(p - 1)];
      if (g < 1) continue;
      for (int32_t k = 1; k <= D; ++k)
        theta[k - 1] = TH[std::size_t(k - 1) * n + std::size_t(p - 1)];
      double S1 = 0.0, S2 = 0.0, S3 = 0.0;
      int32_t answered = 0;
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t u = IY[std::size_t(j - 1) * n + std::size_t(p - 1)];
        if (u >= 998) continue;
        const int32_t r = (g - 1) * IVB + j;
        if (r > PatternMatrixRecord::ROWS) continue;
        double f = 1.0;
        const ItemTerms& it = item_for(r, std::size_t(p - 1), f);
        // The model's two category probabilities (1 - P as the model gives
        // it, not as a difference): the information a^2 P'^2 / (P (1 - P)),
        // to which a category held at the guard adds nothing. The residual
        // alone keeps P within 0.001 .. 0.999.
        double P01[2];
        if (it.K == 2) {
          item_probs(it, at, std::span<double>(P01, 2));
        } else {
          P01[0] = item_prob(it, at, 0);
          P01[1] = item_prob(it, at, 1);
        }
        const double P0 = P01[0], P = P01[1];
        const double dP = f * item_trait_grad(it, at, 1);
        if (!held_constant(P) && !held_constant(P0))
          add_information(std::size_t(p - 1), it, dP, P * P0);
        const double Pc = std::clamp(P, 0.001, 0.999);
        const double W = Pc * (1.0 - Pc);
        const double Zr = (double(u) - P) / std::sqrt(W);
        ++answered;
        S1 += Zr * Zr;
        S2 += Zr * Zr * W;
        S3 += W;
        // The item outfit counts the pattern's cases: its frequency, a
        // CLUSTER weight counting that many.
        const double w =
            cases_of[std::size_t(p - 1)] > 0
                ? double(std::max(IY[std::size_t(IVB) * n + std::size_t(p - 1)], 0))
                : 0.0;
        item_sum[std::size_t(j - 1)] += w * Zr * Zr;
        item_cases[std::size_t(j - 1)] += w;
      }
      // The expected score stays summed_scores': over the test's items,
      // answered or not, as the report's and the score files' are.
      if (!eap) {
        out[std::size_t(p - 1)] = answered > 0 ? S1 / answered : kNaN;
        inf[std::size_t(p - 1)] = S3 > 0.0 ? S2 / S3 : kNaN;
      }
    }
  }
  // Polytomous items: the test information at the traits, over the answered
  // items a a' sum_k P_k'^2 / P_k (P_k' by the item's linear predictor), and,
  // for ML and MAP, the person mean squares of the EAP scorer's fit (MSFIT)
  // at the pattern's estimates.
  std::vector<double> case_inf, case_out;
  if (!binary) {
    std::array<double, MAX_CATEGORIES> P{};
    for (int32_t p = 1; p <= NPAT; ++p) {
      const int32_t g = group[std::size_t(p - 1)];
      if (g < 1) continue;
      for (int32_t k = 1; k <= D; ++k)
        theta[k - 1] = TH[std::size_t(k - 1) * n + std::size_t(p - 1)];
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t u = IY[std::size_t(j - 1) * n + std::size_t(p - 1)];
        const int32_t r = (g - 1) * IVB + j;
        if (u >= 998 || r > PatternMatrixRecord::ROWS) continue;
        double f = 1.0;
        const ItemTerms& it = item_for(r, std::size_t(p - 1), f);
        const int32_t K = std::clamp(it.K, 1, MAX_CATEGORIES);
        item_probs(it, at, std::span<double>(P.data(), std::size_t(K)));
        for (int32_t c = 0; c < K; ++c) {
          // A probability held at the guard has no derivative.
          if (held_constant(P[std::size_t(c)])) continue;
          const double dP = f * item_trait_grad(it, at, c);
          add_information(std::size_t(p - 1), it, dP, P[std::size_t(c)]);
        }
      }
    }
    if (!eap) {
      case_inf.assign(std::size_t(NCASE), kNaN);
      case_out.assign(std::size_t(NCASE), kNaN);
      const std::size_t items = std::size_t(IVB);
      std::vector<double> iin(items), iout(items), qout(items), qin(items);
      MSFIT(TH, case_inf, case_out, iin, iout, IC, X, qout, qin, IY, OWN);
    }
  }
  // The reliability of the first trait's score (the one the hand-off file
  // holds): one minus its posterior variance over its variance in the
  // group, the posterior covariance at the score (I + Sigma^-1)^-1, the
  // prior the traits' covariance Sigma of the case's group that the EAP and
  // MAP scorers take. On one trait of variance 1 this is I / (I + 1).
  {
    const bool correlated = correlated_traits();
    if (correlated) fill_corrm(X);
    const bool own = OWN != nullptr && D == 1 && OWN->sd.size() >= n;
    std::vector<double> L(d * d), work(d * d + d);
    int32_t factor_of = 0;
    for (int32_t p = 1; p <= NPAT; ++p) {
      const int32_t g = group[std::size_t(p - 1)];
      if (g < 1) continue;
      if (own) {
        // The pattern's own prior: one trait of SD SD(p).
        L.assign(d * d, 0.0);
        L[0] = OWN->sd[std::size_t(p - 1)];
        factor_of = 0;
      } else if (g != factor_of) {
        trait_factor(X, g, D, correlated, L);
        factor_of = g;
      }
      rel[std::size_t(p - 1)] = first_trait_reliability(
          D, std::span<const double>(info).subspan(std::size_t(p - 1) * d * d, d * d), L, work);
    }
  }

  // 2. The hand-off file.
  const std::string handoff = RUNOPT.ATTACH == 1 ? handoff_name() : std::string();
  const bool attach = RUNOPT.ATTACH == 1 && open_output(UNIT_HANDOFF, handoff, rt::Form::Stream);

  // 3. Trait summary.
  {
    const std::size_t cells = std::size_t(ngrp) * std::size_t(D);
    std::vector<double> mean(cells), skew(cells), kurt(cells);
    UNISTAT(TH, mean, skew, kurt, D, IY);
  }

  // 4. The person-score table.
  int32_t largest = 0;
  for (int32_t j = 1; j <= IVB; ++j) largest += ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] - 1;
  double squares = 0.0;
  const bool persons = RUNOPT.PERSONS == 1;
  std::string heading;
  if (persons) {
    heading = "      SUBJECT   TRIED  SCORES PERCENT EXP. SCORES  ";
    if (D == 1) heading += "TRAIT EST.        S.E.";
    for (int32_t k = 1; D > 1 && k <= D; ++k) {
      const std::string d = std::to_string(k);
      heading += "TRAIT EST" + d + std::string(k < 10 ? 7 : 6, ' ') + "S.E." + d +
                 std::string(k < 10 ? 2 : 1, ' ');
    }
    heading += " RELIABILITY    P. INFIT   P. OUTFIT";
  }
  // Case I's person infit and outfit (Q its pattern, 0-based).
  const auto infit_of = [&](int32_t i, std::size_t q) {
    return eap ? FIT->infit[std::size_t(i - 1)] : binary ? inf[q] : case_inf[std::size_t(i - 1)];
  };
  const auto outfit_of = [&](int32_t i, std::size_t q) {
    return eap ? FIT->outfit[std::size_t(i - 1)] : binary ? out[q] : case_out[std::size_t(i - 1)];
  };
  for (int32_t g = 1; g <= ngrp; ++g) {
    if (persons) {
      if (ngrp == 1)
        rt::write(UNIT_LISTING, LABEL == "ML" ? "(/,/,55X,A)" : "(/,/,54X,A)", {LABEL});
      else
        rt::write(UNIT_LISTING, "(/,/,6X,'GROUP:',I2,41X,A)", {g, LABEL});
      rt::write(UNIT_LISTING, "(A)", {std::string_view(heading)});
    }
    for (int32_t i = 1; i <= NCASE; ++i) {
      const int32_t p = case_pattern(i);
      if (p < 1 || group[std::size_t(p - 1)] != g) continue;
      const std::size_t q = std::size_t(p - 1);
      const double INF = infit_of(i, q), OUT = outfit_of(i, q);
      squares += (R[q] - E[q]) * (R[q] - E[q]);
      if (!persons) continue;
      std::string row = rt::format("(5X,I8,I8,I8)", {i, IVB, int32_t(R[q])});
      row += score_cell(largest > 0 ? R[q] / largest : kNaN, 8, 2);
      row += score_cell(E[q], 12, 3);
      for (int32_t k = 1; k <= D; ++k) {
        const std::size_t at = std::size_t(k - 1) * n + q;
        row += bound_of(at) == 0 ? score_cell(TH[at], 12, 3) : bound_cell(TH[at], bound_of(at));
        row += score_cell(SE[at], 12, 3);
      }
      for (double v : {rel[q], INF, OUT}) row += score_cell(v, 12, 3);
      rt::write(UNIT_LISTING, "(A)", {std::string_view(row)});
    }
  }

  // 5. Root mean squared error, and the note on scores at the range's ends.
  rt::write(UNIT_LISTING, "(/,/,5X,'ROOT MEAN SQUARED ERRORS IS ',A)",
            {std::string_view(score_cell(scored > 0 ? std::sqrt(squares / scored) : kNaN, 12, 3))});
  // Cases at a bound; cases whose S.E., reliability or mean squares the
  // table gives as a dash for another reason. A case without estimates
  // (the scorer has listed why) counts in none of them but the last.
  int32_t at_bound = 0, flat = 0, no_rel = 0, no_fit = 0;
  for (int32_t i = 1; i <= NCASE; ++i) {
    const int32_t p = case_pattern(i);
    if (p < 1 || group[std::size_t(p - 1)] < 1) continue;
    const std::size_t q = std::size_t(p - 1);
    bool any = false, no_se = false, estimated = true;
    for (int32_t k = 1; k <= D; ++k) {
      const std::size_t at = std::size_t(k - 1) * n + q;
      any = any || bound_of(at) != 0;
      no_se = no_se || !std::isfinite(SE[at]);
      estimated = estimated && std::isfinite(TH[at]);
    }
    if (any) ++at_bound;
    if (no_se && !any && estimated) ++flat;
    if (!std::isfinite(rel[q]) && estimated) ++no_rel;
    if (!std::isfinite(infit_of(i, q)) || !std::isfinite(outfit_of(i, q))) ++no_fit;
  }
  if (at_bound > 0) {
    const double range = RUNOPT.THRANGE > 0.0 ? RUNOPT.THRANGE : 4.0;
    rt::write(UNIT_LISTING,
              "(/,5X,I8,' CASES HAVE A TRAIT ESTIMATE AT AN END OF THE SCORING RANGE',/,5X,"
              "'(THE GROUP MEAN +-',F6.2,' S.D.): THEIR LIKELIHOOD STILL RISES THERE, SO',/,5X,"
              "'THE MAXIMUM LIES BEYOND IT; THE TABLE MARKS SUCH AN ESTIMATE > (ABOVE) OR',/,5X,"
              "'< (BELOW) AND GIVES NO S.E. (-).')",
              {at_bound, range});
  }
  if (persons && flat > 0)
    rt::write(UNIT_LISTING,
              "(/,5X,I8,' CASES HAVE NO S.E. (-): THE LIKELIHOOD HAS NO CURVATURE AT THEIR',/,5X,"
              "'ESTIMATE (NO ITEM ANSWERED, OR NONE THAT TELLS TRAIT LEVELS THERE APART).')",
              {flat});
  if (persons && no_rel > 0)
    rt::write(UNIT_LISTING,
              "(/,5X,I8,' CASES HAVE NO RELIABILITY (-): THE COVARIANCE MATRIX OF THE TRAITS',/,5X,"
              "'IS NOT POSITIVE DEFINITE, OR THEIR TEST INFORMATION IS NOT A NUMBER.')",
              {no_rel});
  if (persons && no_fit > 0)
    rt::write(UNIT_LISTING,
              "(/,5X,I8,' CASES HAVE NO PERSON INFIT OR OUTFIT (-): NO ITEM ANSWERED, OR A',/,5X,"
              "'RESPONSE THE MODEL ALL BUT RULES OUT TAKES THE MEAN SQUARE BEYOND THE',/,5X,"
              "'RANGE OF DOUBLE PRECISION.')",
              {no_fit});

  // 6. Item outfit, or the EAP scorer's mean squares.
  if (eap) {
    if (FIT->block) FIT->block();
  } else if (binary) {
    rt::write(UNIT_LISTING, "(/,5X,'ITEM OUTFIT')");
    for (std::size_t j = 0; j < item_sum.size(); ++j)
      item_sum[j] = item_cases[j] > 0.0 ? item_sum[j] / item_cases[j] : kNaN;
    item_runs(LABELS, INDX, item_sum);
    if (std::any_of(item_sum.begin(), item_sum.end(), [](double v) { return !std::isfinite(v); }))
      rt::write(UNIT_LISTING, "(/,5X,'ITEM OUTFIT -: NO CASE ANSWERED THE ITEM.')");
  }

  // 7. Hand-off records in case order.
  if (attach) {
    std::vector<std::byte> record(40);
    for (int32_t i = 1; i <= NCASE; ++i) {
      const int32_t p = case_pattern(i);
      if (p < 1 || group[std::size_t(p - 1)] < 1) continue;
      const std::size_t q = std::size_t(p - 1);
      const double v[5] = {R[q], E[q], TH[q], SE[q], rel[q]};
      for (int b = 0; b < 5; ++b) store_f64(record.data() + 8 * b, v[b]);
      rt::write_bytes(UNIT_HANDOFF, record);
    }
    if (close_output(UNIT_HANDOFF, handoff, true))
      rt::write(UNIT_LISTING, "(/'  The person scores are handed off in ',A)",
                {std::string_view(handoff)});
  }

  // 8. Score plot files.
  PLTHETA(R, E, TH, SE, IC.first(std::size_t(NCASE) * (std::size_t(IVB) + 1)), TAG);
}

}  // namespace pellam
