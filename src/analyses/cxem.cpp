// cxem.cpp: the latent class mixture model and its EM procedure.
#include "analyses/cxem.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <limits>
#include <string_view>

#include "core/units.h"
#include "estimation/em_accel.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The normal density's constant as the fit has always used it.
constexpr double kDensity = 0.3989424321378578;

int32_t response(const LatentClassLayout& lay, std::span<const int32_t> IY, int i, int j) {
  return IY[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(j - 1)];
}
double frequency(const LatentClassLayout& lay, std::span<const int32_t> IY, int i) {
  return double(IY[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(lay.IVB)]);
}
double value(const LatentClassLayout& lay, std::span<const double> Y, int i, int k) {
  return Y[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(k - 1)];
}
double& post(const LatentClassLayout& lay, LatentClassFit& fit, int i, int c) {
  return fit.H[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(c)];
}

// One class's factor of one ordinal response x, or 1 when x is no category.
double ordinal_factor(const LatentClassLayout& lay, const LatentClassFit& fit, int k, int32_t x,
                      int c) {
  const int32_t K = lay.O[std::size_t(k)] / 1000;
  if (x < 1 || x > K) return 1.0;
  return fit.PROB[lc_ord(lay, k, x - 1, c)];
}

// The parameters of the fit as one vector, for the extrapolation of the
// cycles: the proportions, the binary items' probabilities, the means, the
// variances and the ordinal items' category probabilities.
std::size_t parameter_count(const LatentClassFit& fit) {
  return fit.ETA.size() + fit.PI.size() + fit.MEAN.size() + fit.VAR.size() + fit.PROB.size();
}
void pack(const LatentClassFit& fit, std::vector<double>& x) {
  x.clear();
  for (const std::vector<double>* a : {&fit.ETA, &fit.PI, &fit.MEAN, &fit.VAR, &fit.PROB})
    x.insert(x.end(), a->begin(), a->end());
}

// A probability the extrapolation took out of [0, 1] stops halfway between
// the cycles' value and the bound it crossed: a class or category that
// reached 0 would stay there (the M-step keeps a class of proportion 0 as
// it is), so the step never sets one to 0 or 1 unless the cycles did.
double inside(double p, double cycles) {
  if (p < 0.0) return 0.5 * cycles;
  if (p > 1.0) return 0.5 * (1.0 + cycles);
  return p;
}

// x (the extrapolated point) into the fit, moved onto the ranges of the
// M-step: probabilities within [0, 1] (as inside() has it, against the
// cycles' point x2) with the proportions and each ordinal item's category
// probabilities in a class summing to 1, variances positive; the
// cumulative probabilities follow.
void unpack_projected(const LatentClassLayout& lay, std::span<const double> x,
                      std::span<const double> x2, LatentClassFit& fit) {
  std::size_t at = 0;
  for (std::vector<double>* a : {&fit.ETA, &fit.PI, &fit.MEAN, &fit.VAR, &fit.PROB}) {
    const bool probability = a != &fit.MEAN && a != &fit.VAR;
    for (double& v : *a) {
      v = x[at];
      if (probability) v = inside(v, x2[at]);
      if (a == &fit.VAR && !(v > 0.0)) v = 0.5 * x2[at];
      ++at;
    }
  }
  const auto rescale = [](auto&& get, int n) {
    double s = 0.0;
    for (int m = 0; m < n; ++m) s += get(m);
    if (s > 0.0)
      for (int m = 0; m < n; ++m) get(m) /= s;
  };
  rescale([&](int c) -> double& { return fit.ETA[std::size_t(c)]; }, lay.NCLASS);
  for (int k = 0; k < lay.NPO(); ++k) {
    const int32_t K = lay.O[std::size_t(k)] / 1000;
    for (int c = 0; c < lay.NCLASS; ++c) {
      rescale([&](int x) -> double& { return fit.PROB[lc_ord(lay, k, x, c)]; }, K);
      double cum = 0.0;
      for (int x = 0; x < K; ++x) {
        cum += fit.PROB[lc_ord(lay, k, x, c)];
        fit.CUM[lc_ord(lay, k, x, c)] = cum;
      }
    }
  }
}

// The fit at the point x of the cycles (no projection needed).
void unpack(const LatentClassLayout& lay, std::span<const double> x, LatentClassFit& fit) {
  unpack_projected(lay, x, x, fit);
}

}  // namespace

void size_fit(const LatentClassLayout& lay, LatentClassFit& fit) {
  const std::size_t C = std::size_t(lay.NCLASS), P = std::size_t(lay.NPAT);
  fit.ETA.assign(C, 0.0);
  fit.PI.assign(std::size_t(lay.NPB()) * C, 0.0);
  fit.MEAN.assign(std::size_t(lay.NPC()) * C, 0.0);
  fit.VAR.assign(std::size_t(lay.NPC()), 0.0);
  fit.CUM.assign(std::size_t(lay.NPO()) * std::size_t(lay.MAXCAT) * C, 0.0);
  fit.PROB.assign(fit.CUM.size(), 0.0);
  fit.H.assign(P * C, 0.0);
  fit.B.assign(P * C, 1.0);
  fit.C.assign(P * C, 1.0);
  fit.D.assign(P * C, 1.0);
  fit.L.assign(P, 0.0);
}

int32_t PARAMET(const LatentClassLayout& lay, std::span<const int32_t> IY,
                std::span<const double> Y, LatentClassFit& fit) {
  const int NC = lay.NCLASS;
  // Class proportions, scaled to sum to 1.
  double total = 0.0;
  for (int c = 0; c < NC; ++c) {
    double s = 0.0;
    for (int i = 0; i < lay.NPAT; ++i) s += frequency(lay, IY, i) * post(lay, fit, i, c);
    fit.ETA[std::size_t(c)] = s / lay.N;
    total += fit.ETA[std::size_t(c)];
  }
  if (total > 0.0)
    for (double& e : fit.ETA) e /= total;

  // Binary items: the posterior weight of the answers 1 over that of the
  // answers 0 and 1.
  for (int k = 0; k < lay.NPB(); ++k) {
    const int j = lay.OB[std::size_t(k)];
    for (int c = 0; c < NC; ++c) {
      if (!(fit.ETA[std::size_t(c)] > 0.0)) continue;
      double ones = 0.0, answered = 0.0;
      for (int i = 0; i < lay.NPAT; ++i) {
        const int32_t x = response(lay, IY, i, j);
        if (x != 0 && x != 1) continue;
        const double w = frequency(lay, IY, i) * post(lay, fit, i, c);
        answered += w;
        if (x == 1) ones += w;
      }
      if (answered > 0.0) fit.PI[lc_pi(lay, k, c)] = ones / answered;
    }
  }

  // Continuous variables: class means, then one variance pooled over the
  // classes.
  for (int k = 0; k < lay.NPC(); ++k) {
    const int v = lay.OX[std::size_t(k)];
    for (int c = 0; c < NC; ++c) {
      if (!(fit.ETA[std::size_t(c)] > 0.0)) continue;
      double s = 0.0, w = 0.0;
      for (int i = 0; i < lay.NPAT; ++i) {
        const double fh = frequency(lay, IY, i) * post(lay, fit, i, c);
        s += fh * value(lay, Y, i, v);
        w += fh;
      }
      if (w > 0.0) fit.MEAN[std::size_t(k) + std::size_t(lay.NPC()) * std::size_t(c)] = s / w;
    }
    double ss = 0.0;
    for (int c = 0; c < NC; ++c) {
      const double mu = fit.MEAN[std::size_t(k) + std::size_t(lay.NPC()) * std::size_t(c)];
      for (int i = 0; i < lay.NPAT; ++i) {
        const double d = value(lay, Y, i, v) - mu;
        ss += frequency(lay, IY, i) * d * d * post(lay, fit, i, c);
      }
    }
    fit.VAR[std::size_t(k)] = ss / lay.N;
    if (!(fit.VAR[std::size_t(k)] > 0.0) || !std::isfinite(fit.VAR[std::size_t(k)]))
      return k + 1;
  }

  // Ordinal items: cumulative and category probabilities from the tallies
  // of the answered categories.
  std::vector<double> tally(std::size_t(std::max(lay.MAXCAT, 1)));
  for (int k = 0; k < lay.NPO(); ++k) {
    const int32_t K = lay.O[std::size_t(k)] / 1000, j = lay.O[std::size_t(k)] % 1000;
    for (int c = 0; c < NC; ++c) {
      if (!(fit.ETA[std::size_t(c)] > 0.0)) continue;
      std::fill(tally.begin(), tally.end(), 0.0);
      double answered = 0.0;
      for (int i = 0; i < lay.NPAT; ++i) {
        const int32_t x = response(lay, IY, i, j);
        if (x < 1 || x > K) continue;
        const double w = frequency(lay, IY, i) * post(lay, fit, i, c);
        tally[std::size_t(x - 1)] += w;
        answered += w;
      }
      if (!(answered > 0.0)) continue;
      double cum = 0.0;
      for (int x = 0; x < K; ++x) {
        const double prev = cum;
        cum += tally[std::size_t(x)] / answered;
        fit.CUM[lc_ord(lay, k, x, c)] = cum;
        fit.PROB[lc_ord(lay, k, x, c)] = x == 0 ? cum : cum - prev;
      }
    }
  }
  return 0;
}

void DISTRIB(const LatentClassLayout& lay, std::span<const int32_t> IY,
             std::span<const double> Y, LatentClassFit& fit) {
  const int NC = lay.NCLASS;
  const std::size_t P = std::size_t(lay.NPAT);
  fit.loglik = 0.0;
  std::vector<double> logs(static_cast<std::size_t>(NC));
  for (int i = 0; i < lay.NPAT; ++i) {
    double Li = 0.0;
    for (int c = 0; c < NC; ++c) {
      double b = 1.0, cc = 1.0, d = 1.0;
      for (int k = 0; k < lay.NPB(); ++k) {
        const int32_t x = response(lay, IY, i, lay.OB[std::size_t(k)]);
        const double pi = fit.PI[lc_pi(lay, k, c)];
        if (x == 1)
          b *= pi;
        else if (x == 0)
          b *= 1.0 - pi;
      }
      for (int k = 0; k < lay.NPC(); ++k) {
        const double var = fit.VAR[std::size_t(k)], sd = std::sqrt(var);
        const double dev =
            value(lay, Y, i, lay.OX[std::size_t(k)]) -
            fit.MEAN[std::size_t(k) + std::size_t(lay.NPC()) * std::size_t(c)];
        cc *= (kDensity / sd) * std::exp(-(dev * dev) / (2.0 * var));
      }
      for (int k = 0; k < lay.NPO(); ++k) {
        const int32_t x = response(lay, IY, i, lay.O[std::size_t(k)] % 1000);
        d *= ordinal_factor(lay, fit, k, x, c);
      }
      const std::size_t at = std::size_t(i) + P * std::size_t(c);
      fit.B[at] = b;
      fit.C[at] = cc;
      fit.D[at] = d;
      Li += fit.ETA[std::size_t(c)] * b * cc * d;
    }
    fit.L[std::size_t(i)] = Li;
    const double f = frequency(lay, IY, i);
    // The posteriors sum to 1 to the last digits: a rounded divisor would
    // move the proportions at every step by its rounding and hide the
    // change of the log-likelihood near the maximum.
    if (Li >= std::numeric_limits<double>::min() && std::isfinite(Li)) {
      fit.loglik += f * std::log(Li);
      for (int c = 0; c < NC; ++c) {
        const std::size_t at = std::size_t(i) + P * std::size_t(c);
        post(lay, fit, i, c) = fit.ETA[std::size_t(c)] * fit.B[at] * fit.C[at] * fit.D[at] / Li;
      }
      continue;
    }
    // The products underflowed (long tests): the class terms again on the
    // log scale.
    double top = -std::numeric_limits<double>::infinity();
    for (int c = 0; c < NC; ++c) {
      double s = std::log(fit.ETA[std::size_t(c)]);
      for (int k = 0; k < lay.NPB(); ++k) {
        const int32_t x = response(lay, IY, i, lay.OB[std::size_t(k)]);
        const double pi = fit.PI[lc_pi(lay, k, c)];
        if (x == 1)
          s += std::log(pi);
        else if (x == 0)
          s += std::log(1.0 - pi);
      }
      for (int k = 0; k < lay.NPC(); ++k) {
        const double var = fit.VAR[std::size_t(k)];
        const double dev =
            value(lay, Y, i, lay.OX[std::size_t(k)]) -
            fit.MEAN[std::size_t(k) + std::size_t(lay.NPC()) * std::size_t(c)];
        s += std::log(kDensity / std::sqrt(var)) - (dev * dev) / (2.0 * var);
      }
      for (int k = 0; k < lay.NPO(); ++k) {
        const int32_t x = response(lay, IY, i, lay.O[std::size_t(k)] % 1000);
        s += std::log(ordinal_factor(lay, fit, k, x, c));
      }
      if (std::isnan(s)) s = -std::numeric_limits<double>::infinity();
      logs[std::size_t(c)] = s;
      top = std::max(top, s);
    }
    if (!std::isfinite(top)) continue;  // no class can show the pattern
    double sum = 0.0;
    for (int c = 0; c < NC; ++c) sum += std::exp(logs[std::size_t(c)] - top);
    const double logL = top + std::log(sum);
    fit.L[std::size_t(i)] = std::exp(logL);
    fit.loglik += f * logL;
    for (int c = 0; c < NC; ++c) post(lay, fit, i, c) = std::exp(logs[std::size_t(c)] - logL);
  }
}

int32_t CXEM(const LatentClassLayout& lay, std::span<const int32_t> IY, std::span<const double> Y,
             LatentClassFit& fit, double TOL, int32_t LIMIT, bool LISTED) {
  if (LISTED) rt::write(UNIT_LISTING, "(//2X,'ITER',5X,'PROP',7X,'LOGLIKELIHOOD'/)");
  fit.iterations = 0;
  fit.converged = false;
  const auto step = [&]() {
    const int32_t status = PARAMET(lay, IY, Y, fit);
    if (status != 0) {
      if (LISTED)
        rt::write(UNIT_LISTING,
                "(/' *** ERROR *** CONTINUOUS VARIABLE ',I4,' HAS NO VARIANCE WITHIN THE CLASSES')",
                {lay.OX[std::size_t(status - 1)]});
      return status;
    }
    DISTRIB(lay, IY, Y, fit);
    return 0;
  };
  if (const int32_t s = step(); s != 0) return s;
  // The cycles are extrapolated (em_accel.h) over all the parameters
  // together: after two cycles from x0 the step on from their point x2,
  // moved onto the M-step's ranges (unpack_projected), kept where the log-
  // likelihood there is no lower than after the first cycle. The relative
  // change is then judged at the end of every two cycles, against the log-
  // likelihood where they began (never less than one cycle's gain from
  // there); each cycle still writes its line, with its change from the line
  // before.
  const bool accelerate = EM_ACCELERATE;
  EmAccelerator acc(accelerate ? parameter_count(fit) : 0);
  std::vector<double> x, x2;
  bool second = false;  // the cycle to come is an iteration's second
  double start = fit.loglik;  // the log-likelihood at the iteration's start
  const auto relative = [](double now, double before) {
    // An unchanged log-likelihood (an exact fit: log L 0 from the start,
    // every pattern certain, such as identical responses or one case) has
    // nothing left to gain: no change, converged.
    if (now == before) return 0.0;
    return before != 0.0 ? (now - before) / before : now - before;
  };
  // A limit of 0 (ITER=0) asks for no iteration: the fit of the start.
  while (LIMIT > 0) {
    ++fit.iterations;
    const double old = fit.loglik;
    if (LISTED) rt::write_list(rt::CONSOLE, {std::string_view("ITER=  "), fit.iterations});
    if (accelerate) {
      pack(fit, x);
      if (second) {
        acc.second(x, -fit.loglik);
      } else {
        acc.first(x);
        start = fit.loglik;
      }
    }
    if (const int32_t s = step(); s != 0) return s;
    bool judged = true;
    if (accelerate) {
      judged = second;
      if (second) {
        pack(fit, x2);
        x = x2;
        if (acc.extrapolate(x)) {
          unpack_projected(lay, x, x2, fit);
          DISTRIB(lay, IY, Y, fit);
          if (!acc.accept(x, -fit.loglik)) {
            unpack(lay, x, fit);
            DISTRIB(lay, IY, Y, fit);
          }
        }
      }
      second = !second;
    }
    // The change relative to the last log-likelihood.
    fit.change = relative(fit.loglik, old);
    if (LISTED)
      rt::write(UNIT_LISTING, "(I5,3X,F12.5,3X,F12.5)", {fit.iterations, fit.change, fit.loglik});
    // A cycle that changes nothing ends the fit whether judged or not.
    const bool still = fit.change == 0.0;
    if (accelerate && judged && !still) fit.change = relative(fit.loglik, start);
    fit.converged = still || (judged && std::abs(fit.change) <= TOL);
    if (fit.converged || fit.iterations >= LIMIT) break;
  }
  if (!LISTED) return 0;
  // The verdict, once, with its reason. Counts of more than five digits
  // (the limit takes any value) are written in full, after a blank.
  const bool wide = fit.iterations > 99999 || LIMIT > 99999;
  if (fit.converged) {
    if (wide)
      rt::write(UNIT_LISTING,
                "(//2X,'ESTIMATION CONVERGED AT ',I0,' ITERATIONS WITH A MAXIMUM OF ',I0)",
                {fit.iterations, LIMIT});
    else
      rt::write(UNIT_LISTING,
                "(//2X,'ESTIMATION CONVERGED AT',I5,' ITERATIONS WITH A MAXIMUM OF ',I5)",
                {fit.iterations, LIMIT});
    rt::write(UNIT_LISTING,
              "(2X,'THE RELATIVE CHANGE OF THE LOG-LIKELIHOOD',1PE10.2,' IS WITHIN TOL =',1PE10.2/)",
              {std::abs(fit.change), TOL});
  } else if (fit.iterations == 0) {
    rt::write(UNIT_LISTING, "(//2X,'ESTIMATION MAY NOT CONVERG AT',I5,' ITERATIONS')",
              {fit.iterations});
    rt::write(UNIT_LISTING, "(2X,'SOLVER STOPPED: ITERATION LIMIT REACHED'/)");
  } else {
    if (wide)
      rt::write(UNIT_LISTING, "(//2X,'ESTIMATION MAY NOT CONVERG AT ',I0,' ITERATIONS')",
                {fit.iterations});
    else
      rt::write(UNIT_LISTING, "(//2X,'ESTIMATION MAY NOT CONVERG AT',I5,' ITERATIONS')",
                {fit.iterations});
    rt::write(UNIT_LISTING,
              "(2X,'SOLVER STOPPED: ITERATION LIMIT REACHED; THE RELATIVE CHANGE OF THE ',"
              "'LOG-LIKELIHOOD',1PE10.2,' IS ABOVE TOL =',1PE10.2/)",
              {std::abs(fit.change), TOL});
  }
  return 0;
}

void ALFRND(int32_t n, std::span<double> u) {
  for (int32_t k = 0; k < n; ++k) {
    ALFRND_SAVED.seed = std::fmod(16807.0 * ALFRND_SAVED.seed, 2147483647.0);
    u[std::size_t(k)] = ALFRND_SAVED.seed * 4.656612873077393e-10;
  }
}

void draw_start_posteriors(const LatentClassLayout& lay, LatentClassFit& fit, bool RESET) {
  if (RESET) reset_alfrnd_saved();
  const std::size_t P = std::size_t(lay.NPAT);
  for (int c = 0; c < lay.NCLASS; ++c)
    ALFRND(lay.NPAT, std::span<double>(fit.H).subspan(P * std::size_t(c), P));
  for (std::size_t i = 0; i < P; ++i) {
    double s = 0.0;
    for (int c = 0; c < lay.NCLASS; ++c) s += fit.H[i + P * std::size_t(c)];
    for (int c = 0; c < lay.NCLASS; ++c) fit.H[i + P * std::size_t(c)] /= s;
  }
}

void COUNTWO(const LatentClassLayout& lay, std::span<const int32_t> IY,
             std::span<const double> H, std::span<const int32_t> CLASS, int32_t& count,
             std::vector<int32_t>& MULT, std::vector<int32_t>& BINARY,
             std::vector<double>& HCOPY, std::vector<int32_t>& CLASSCOPY) {
  const int nb = lay.NPB(), NC = lay.NCLASS;
  // Each row is merged into the first row with its binary responses: one
  // pass with a table of the vectors seen so far, in place of comparing
  // every pair of rows.
  std::vector<int32_t> mult(std::size_t(lay.NPAT), 1);
  std::unordered_map<std::string, int> seen;
  seen.reserve(std::size_t(lay.NPAT));
  std::string key(std::size_t(nb) * sizeof(int32_t), '\0');
  for (int i = 0; i < lay.NPAT; ++i) {
    for (int k = 0; k < nb; ++k) {
      const int32_t x = response(lay, IY, i, lay.OB[std::size_t(k)]);
      std::memcpy(key.data() + std::size_t(k) * sizeof(int32_t), &x, sizeof(int32_t));
    }
    const auto [it, fresh] = seen.try_emplace(key, i);
    if (fresh) continue;
    mult[std::size_t(i)] = 0;
    ++mult[std::size_t(it->second)];
  }
  MULT.clear();
  BINARY.clear();
  HCOPY.clear();
  CLASSCOPY.clear();
  for (int i = 0; i < lay.NPAT; ++i) {
    if (mult[std::size_t(i)] == 0) continue;
    MULT.push_back(mult[std::size_t(i)]);
    for (int k = 0; k < nb; ++k) BINARY.push_back(response(lay, IY, i, lay.OB[std::size_t(k)]));
    for (int c = 0; c < NC; ++c)
      HCOPY.push_back(H[std::size_t(i) + std::size_t(lay.NPAT) * std::size_t(c)]);
    CLASSCOPY.push_back(std::size_t(i) < CLASS.size() ? CLASS[std::size_t(i)] : 0);
  }
  count = int32_t(MULT.size());
}

void COUNTWO1(const LatentClassLayout& lay, std::span<const int32_t> IY,
              std::span<const double> E, int32_t& count, std::vector<double>& OBSERVED,
              std::vector<double>& EXPCOPY) {
  // Rows that answer the analysed items alike are one pattern of the model:
  // rows of the pattern table also differ by items left out, by the group
  // and, with frequency weights, stand for single cases. Their frequencies
  // are added; their expected frequency is the pattern's, the same in every
  // such row.
  const int nb = lay.NPB(), no = lay.NPO();
  std::unordered_map<std::string, std::size_t> seen;
  seen.reserve(std::size_t(lay.NPAT));
  std::string key(std::size_t(nb + no) * sizeof(int32_t), '\0');
  OBSERVED.clear();
  EXPCOPY.clear();
  for (int i = 0; i < lay.NPAT; ++i) {
    for (int k = 0; k < nb + no; ++k) {
      const int32_t j = k < nb ? lay.OB[std::size_t(k)] : lay.O[std::size_t(k - nb)] % 1000;
      const int32_t x = response(lay, IY, i, j);
      std::memcpy(key.data() + std::size_t(k) * sizeof(int32_t), &x, sizeof(int32_t));
    }
    const auto [it, fresh] = seen.try_emplace(key, OBSERVED.size());
    if (fresh) {
      OBSERVED.push_back(frequency(lay, IY, i));
      EXPCOPY.push_back(E[std::size_t(i)]);
    } else {
      OBSERVED[it->second] += frequency(lay, IY, i);
    }
  }
  count = int32_t(OBSERVED.size());
}

}  // namespace pellam
