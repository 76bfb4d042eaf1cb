// item_terms.cpp: family formulas of the item response functions and their
// derivatives by slot values and by the linear predictor.
#include "model/item_terms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "core/model_records.h"
#include "core/option_blocks.h"

namespace pellam {

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// S = e/(1+e) and T = 1/(1+e) = 1 - S, e = exp(x): S as e T where e < 1
// and as 1 - T otherwise, so that neither is a difference of two numbers
// near each other and both stay finite when e overflows (T 0, S 1). The
// covariate likelihood's tables use the same form.
inline void logistic_pair(double x, double& S, double& T) {
  const double e = std::exp(x);
  T = 1.0 / (1.0 + e);
  S = e < 1.0 ? e * T : 1.0 - T;
}

// e/(1+e)^2 with e = exp(x), in the form that cannot overflow. (Inlined
// into every caller: the item solvers' inner loops call it.)
[[gnu::always_inline]] inline double logistic_h(double x) {
  if (x > 0.0) {
    const double t = std::exp(-x);
    return t / ((1.0 + t) * (1.0 + t));
  }
  const double e = std::exp(x);
  return e / ((1.0 + e) * (1.0 + e));
}

// e(e-1)/(1+e)^3 with e = exp(x), in the form that cannot overflow.
[[gnu::always_inline]] inline double logistic_g(double x) {
  if (x > 0.0) {
    const double t = std::exp(-x);
    return t * (1.0 - t) / ((1.0 + t) * (1.0 + t) * (1.0 + t));
  }
  const double e = std::exp(x);
  return e * (e - 1.0) / ((1.0 + e) * (1.0 + e) * (1.0 + e));
}

inline double slope_sum(const ItemTerms& it, const double* theta) {
  double z = 0.0;
  for (int32_t d = 0; d < it.D; ++d) z += it.a[d] * theta[d];
  return z;
}

inline double plain_sum(const ItemTerms& it, const double* theta) {
  double T = 0.0;
  for (int32_t d = 0; d < it.D; ++d) T += theta[d];
  return T;
}

// A linear predictor with the covariate shift added after the intercept,
// the item-covariate term first (0 + 0 leaves the predictor as it is).
inline double shifted(const ItemTerms& it, double v) { return v + it.ic + it.gc; }

// The dichotomous predictor z - b_1 and the graded boundary predictor
// z - b_k, each with the shift.
inline double dich_x(const ItemTerms& it, const double* theta) {
  return shifted(it, slope_sum(it, theta) - it.b[1]);
}
inline double graded_x(const ItemTerms& it, double z, int32_t k) {
  return shifted(it, z - it.b[k]);
}

// Families 2, 3 and 5: the category terms E[0..K-1], shifted by the largest
// eta, and their sum. w[k] receives the category score (k, or s_k in the
// nominal family) when W is not null.
double category_terms(const ItemTerms& it, const double* theta, double* E, double* w) {
  const int32_t K = it.K;
  double eta[MAX_CATEGORIES];
  eta[0] = 0.0;
  if (it.family == 2) {
    const double z = slope_sum(it, theta);
    for (int32_t k = 1; k < K; ++k) eta[k] = shifted(it, double(k) * z - it.b[k]);
  } else if (it.family == 3) {
    const double u = slope_sum(it, theta) - it.s[1];
    for (int32_t k = 1; k < K; ++k) eta[k] = shifted(it, double(k) * u - it.b[k]);
  } else {
    const double T = plain_sum(it, theta);
    for (int32_t k = 1; k < K; ++k) eta[k] = shifted(it, it.s[k] * T + it.b[k]);
  }
  double top = 0.0;
  for (int32_t k = 1; k < K; ++k)
    if (eta[k] > top) top = eta[k];
  double S = 0.0;
  for (int32_t k = 0; k < K; ++k) {
    E[k] = std::exp(eta[k] - top);
    S += E[k];
  }
  if (w != nullptr) {
    w[0] = 0.0;
    for (int32_t k = 1; k < K; ++k) w[k] = it.family == 5 ? it.s[k] : double(k);
  }
  return S;
}

// Dichotomous probabilities of categories 0 and 1.
inline void dichotomous_pair(const ItemTerms& it, const double* theta, double& p0, double& p1) {
  double S, T;
  logistic_pair(dich_x(it, theta), S, T);
  p1 = it.c + (1.0 - it.c) * S;
  p0 = (1.0 - it.c) * T;
}

// Graded category CAT (0 < CAT < K-1) from the logistic pairs of its
// boundaries: F_(cat+1) - F_cat = F_(cat+1) (1 - F_cat) (1 - exp(b_cat -
// b_(cat+1))), with F_k = T_k and 1 - F_k = S_k; no difference of two
// boundary values is formed.
inline double graded_middle(const ItemTerms& it, int32_t cat, double T_hi, double S_lo) {
  return T_hi * S_lo * -std::expm1(it.b[cat] - it.b[cat + 1]);
}

// Probability of CAT by the family's formula, before the guard.
double prob_formula(const ItemTerms& it, const double* theta, int32_t cat) {
  switch (it.family) {
    case 1: {
      double p0, p1;
      dichotomous_pair(it, theta, p0, p1);
      return cat == 0 ? p0 : p1;
    }
    case 2:
    case 3:
    case 5: {
      if (cat < 0 || cat >= it.K) return 0.0;
      double E[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, nullptr);
      return E[cat] / S;
    }
    case 4: {
      if (cat < 0 || cat >= it.K) return 0.0;
      if (it.K == 1) return 1.0;
      const double z = slope_sum(it, theta);
      double S_hi = 0.0, T_hi = 0.0, S_lo = 0.0, T_lo = 0.0;
      if (cat < it.K - 1) logistic_pair(graded_x(it, z, cat + 1), S_hi, T_hi);
      if (cat >= 1) logistic_pair(graded_x(it, z, cat), S_lo, T_lo);
      if (cat == 0) return T_hi;
      if (cat == it.K - 1) return S_lo;
      return graded_middle(it, cat, T_hi, S_lo);
    }
    default:
      return 0.0;
  }
}

// What a slot stands for in an item's formula.
enum class Role { none, c, b, a, s };
struct SlotRole {
  Role role = Role::none;
  int32_t k = 0;  // b_k, a_k (dimension) or s_k
};

SlotRole slot_role(const ItemTerms& it, int32_t s, int32_t cat) {
  const int32_t M = it.M, D = it.D, K = it.K;
  const bool slope = s >= M + 3 && s <= M + 2 + D;
  switch (it.family) {
    case 1:
      if (s == 1) return {Role::c, 0};
      if (s == 3) return {Role::b, 1};
      if (slope) return {Role::a, s - M - 2};
      return {};
    case 2:
      if (s >= 3 && s <= K + 1) return {Role::b, s - 2};
      if (slope) return {Role::a, s - M - 2};
      return {};
    case 3:
      if (s >= 3 && s <= K + 1) return {Role::b, s - 2};
      if (s == M + D + 4) return {Role::s, 1};
      return {};
    case 4:
      if (s >= 3 && s <= K + 1) {
        const int32_t k = s - 2;
        if (k == cat || k == cat + 1) return {Role::b, k};
        return {};
      }
      if (slope) return {Role::a, s - M - 2};
      return {};
    case 5:
      if (s >= 3 && s <= K + 1) return {Role::b, s - 2};
      if (s >= M + D + 4 && s <= M + D + 2 + K) return {Role::s, s - M - D - 3};
      return {};
    default:
      return {};
  }
}

// Families 2, 3 and 5: derivative of eta_k by the slot of role R, k = 0..K-1.
void eta_weights(const ItemTerms& it, const double* theta, SlotRole r, double* w) {
  const int32_t K = it.K;
  for (int32_t k = 0; k < K; ++k) w[k] = 0.0;
  switch (r.role) {
    case Role::b:
      w[r.k] = it.family == 5 ? 1.0 : -1.0;
      break;
    case Role::a:
      for (int32_t k = 1; k < K; ++k) w[k] = double(k) * theta[r.k - 1];
      break;
    case Role::s:
      if (it.family == 3) {
        for (int32_t k = 1; k < K; ++k) w[k] = -double(k);
      } else {
        w[r.k] = plain_sum(it, theta);
      }
      break;
    default:
      break;
  }
}

}  // namespace

double slot_value(int32_t row, int32_t s, std::span<const double> X) {
  return code_value(PATTERN_MATRIX.at(row, s), X);
}

double code_value(int32_t code, std::span<const double> X) {
  if (code > 0) {
    if (code > Parmap::PARAMS) return NaN;
    const int32_t m = PARMAP.renumber[std::size_t(code - 1)];
    if (m < 1 || std::size_t(m) > X.size()) return NaN;
    return X[std::size_t(m - 1)];
  }
  if (code == 0) return 0.0;
  if (code == -1) return 1.0;
  const int32_t i = -code - 1;
  if (i > int32_t(PARVAL.FXCE.size())) return NaN;
  return PARVAL.FXCE[std::size_t(i - 1)];
}

void resolve_item(int32_t row, std::span<const double> X, ItemTerms& it) {
  it.family = 0;
  it.K = 0;
  it.D = 0;
  it.M = 0;
  it.ic = 0.0;
  it.gc = 0.0;
  const int32_t ivb = DATDES.IVB;
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  if (ivb < 1 || row < 1 || row > PatternMatrixRecord::ROWS || D < 0 || D > MAX_DIMS || M < 0)
    return;
  int32_t j = row % ivb;
  if (j == 0) j = ivb;
  if (j > ItemCategoryTable::ITEMS) return;
  const int32_t K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
  it.K = K;
  it.D = D;
  it.M = M;
  int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
  // 10 + the parameter type: a dichotomous item; 10 itself when the MODEL
  // section names no parameter type (the layout then frees every slope).
  if (t >= 10) t = 1;
  if (t < 1 || t > 5) return;
  constexpr int32_t last = PatternMatrixRecord::SLOTS;
  // The highest slot the family reads must lie in the row.
  const bool slopes = t == 1 || t == 2 || t == 4;
  if (slopes && M + 2 + D > last) return;
  if (t != 1) {
    if (K < 1 || K > MAX_CATEGORIES || K + 1 > last) return;
    if (t == 3 && M + D + 4 > last) return;
    if (t == 5 && M + D + 2 + K > last) return;
  }
  if (t == 1) {
    it.c = slot_value(row, 1, X);
    it.b[1] = slot_value(row, 3, X);
  } else {
    for (int32_t k = 1; k < K; ++k) it.b[std::size_t(k)] = slot_value(row, k + 2, X);
  }
  if (slopes)
    for (int32_t d = 1; d <= D; ++d) it.a[std::size_t(d - 1)] = slot_value(row, M + 2 + d, X);
  if (t == 3) {
    it.s[1] = slot_value(row, M + D + 4, X);
    // Weight 1 on the traits the item's factor lists name, 0 elsewhere (in
    // one dimension the one trait).
    const uint32_t on = ITEM_CATEGORY_TABLE.rating_traits[std::size_t(j - 1)];
    for (int32_t d = 1; d <= D; ++d)
      it.a[std::size_t(d - 1)] = D == 1 || ((on >> (d - 1)) & 1u) != 0 ? 1.0 : 0.0;
  }
  if (t == 5)
    for (int32_t k = 1; k < K; ++k) it.s[std::size_t(k)] = slot_value(row, M + D + 3 + k, X);
  it.family = t;
}

void node_traits(std::span<const int32_t> g, int32_t D, double* theta) {
  for (int32_t d = 0; d < D; ++d) {
    const int32_t q = std::size_t(d) < g.size() ? g[std::size_t(d)] : 0;
    theta[d] = (q >= 1 && q <= int32_t(QUADGR.QNODE.size()))
                   ? NODE_SCALE[std::size_t(d)] * QUADGR.QNODE[std::size_t(q - 1)]
                   : NaN;
  }
}

const double* trait_values(std::span<const double> theta, int32_t D, double* copy) {
  if (theta.size() >= std::size_t(D)) return theta.data();
  for (int32_t d = 0; d < D; ++d)
    copy[d] = std::size_t(d) < theta.size() ? theta[std::size_t(d)] : NaN;
  return copy;
}

double item_prob(const ItemTerms& it, const double* theta, int32_t cat) {
  return prob_guard(prob_formula(it, theta, cat));
}

void item_probs(const ItemTerms& it, const double* theta, std::span<double> P) {
  const int32_t n = it.K < 0 ? 0 : (std::size_t(it.K) < P.size() ? it.K : int32_t(P.size()));
  switch (it.family) {
    case 1: {
      double p0, p1;
      dichotomous_pair(it, theta, p0, p1);
      for (int32_t k = 0; k < n; ++k) P[std::size_t(k)] = prob_guard(k == 0 ? p0 : p1);
      return;
    }
    case 2:
    case 3:
    case 5: {
      double E[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, nullptr);
      for (int32_t k = 0; k < n; ++k) P[std::size_t(k)] = prob_guard(E[k] / S);
      return;
    }
    case 4: {
      if (it.K == 1) {
        for (int32_t k = 0; k < n; ++k) P[std::size_t(k)] = 1.0;
        return;
      }
      const double z = slope_sum(it, theta);
      double S_lo = 0.0;
      for (int32_t k = 0; k < n; ++k) {
        double S_hi = 0.0, T_hi = 0.0;
        if (k < it.K - 1) logistic_pair(graded_x(it, z, k + 1), S_hi, T_hi);
        double p;
        if (k == 0)
          p = T_hi;
        else if (k == it.K - 1)
          p = S_lo;
        else
          p = graded_middle(it, k, T_hi, S_lo);
        P[std::size_t(k)] = prob_guard(p);
        S_lo = S_hi;
      }
      return;
    }
    default:
      for (int32_t k = 0; k < n; ++k) P[std::size_t(k)] = prob_guard(0.0);
      return;
  }
}

double item_prob_raw(const ItemTerms& it, const double* theta, int32_t cat) {
  return prob_formula(it, theta, cat);
}

// A dichotomous item's second derivative of category 1 by two slots of
// the roles R1 <= R2 (in the order c < b < a): H() gives logistic_h and
// G1() -logistic_g at the predictor, each asked only where it is read.
template <class HTerm, class GTerm>
double dichotomous_pair_hess(SlotRole r1, SlotRole r2, double c, const double* theta, HTerm H,
                             GTerm G1) {
  if (r1.role == Role::c) {
    if (r2.role == Role::c) return 0.0;
    if (r2.role == Role::b) return H();
    return -theta[r2.k - 1] * H();
  }
  if (r1.role == Role::b) {
    if (r2.role == Role::b) return (1.0 - c) * G1();
    return -(1.0 - c) * theta[r2.k - 1] * G1();
  }
  return (1.0 - c) * theta[r1.k - 1] * theta[r2.k - 1] * G1();
}

double item_slot_grad(const ItemTerms& it, const double* theta, int32_t s, int32_t cat) {
  const SlotRole r = slot_role(it, s, cat);
  if (r.role == Role::none) return 0.0;
  switch (it.family) {
    case 1: {
      const double x = dich_x(it, theta);
      double v;
      if (r.role == Role::c) {
        v = 1.0 / (std::exp(x) + 1.0);
      } else if (r.role == Role::b) {
        v = -(1.0 - it.c) * logistic_h(x);
      } else {
        v = (1.0 - it.c) * logistic_h(x) * theta[r.k - 1];
      }
      return cat == 0 ? -v : v;
    }
    case 2:
    case 3:
    case 5: {
      if (cat < 0 || cat >= it.K) return 0.0;
      double E[MAX_CATEGORIES], w[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, w);
      const double Pc = E[cat] / S;
      if (r.role == Role::b) {
        const double Pk = E[r.k] / S;
        if (it.family == 5) return Pc * ((cat == r.k ? 1.0 : 0.0) - Pk);
        return cat == r.k ? Pc * (Pk - 1.0) : Pc * Pk;
      }
      double W = 0.0;  // sum of k E_k
      for (int32_t k = 1; k < it.K; ++k) W += double(k) * E[k];
      if (r.role == Role::a) {
        const double th = theta[r.k - 1];
        return Pc * (double(cat) * th - th * W / S);
      }
      if (it.family == 3) return Pc * (W / S - double(cat));
      const double Pk = E[r.k] / S;
      return Pc * ((cat == r.k ? 1.0 : 0.0) - Pk) * plain_sum(it, theta);
    }
    case 4: {
      if (cat < 0 || cat >= it.K || it.K == 1) return 0.0;
      const double z = slope_sum(it, theta);
      const bool has_hi = cat < it.K - 1, has_lo = cat >= 1;
      const double h_hi = has_hi ? logistic_h(graded_x(it, z, cat + 1)) : 0.0;
      const double h_lo = has_lo ? logistic_h(graded_x(it, z, cat)) : 0.0;
      if (r.role == Role::b) return r.k == cat + 1 ? h_hi : -h_lo;
      return theta[r.k - 1] * (h_lo - h_hi);
    }
    default:
      return 0.0;
  }
}

// Families 2, 3 and 5: item_slot_grads (K = it.K categories, the role of
// slot i ROLE_OF(i)), its category terms and their sum W of k E_k formed
// once.
template <class RoleOf>
inline void polytomous_slot_grads(const ItemTerms& it, const double* theta, std::size_t n,
                                  double* G, std::span<double> P, const RoleOf& role_of) {
  const int32_t K = std::max(it.K, 0);
  const std::size_t k_count = std::size_t(K);
  // item_slot_grad's expressions, its category terms and their sum W
  // of k E_k formed once.
  double E[MAX_CATEGORIES], w[MAX_CATEGORIES];
  const double Ssum = category_terms(it, theta, E, w);
  double Pr[MAX_CATEGORIES];
  for (int32_t k = 0; k < K; ++k) Pr[k] = E[k] / Ssum;
  for (int32_t k = 0; k < K && std::size_t(k) < P.size(); ++k)
    P[std::size_t(k)] = prob_guard(Pr[k]);  // item_probs'
  double W = 0.0;
  for (int32_t k = 1; k < K; ++k) W += double(k) * E[k];
  const double T = it.family == 5 ? plain_sum(it, theta) : 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    double* g = G + i * k_count;
    const SlotRole r = role_of(i);
    for (int32_t cat = 0; cat < K; ++cat) {
      const double Pc = Pr[cat];
      double v = 0.0;
      if (r.role == Role::b) {
        const double Pk = Pr[r.k];
        if (it.family == 5)
          v = Pc * ((cat == r.k ? 1.0 : 0.0) - Pk);
        else
          v = cat == r.k ? Pc * (Pk - 1.0) : Pc * Pk;
      } else if (r.role == Role::a) {
        const double th = theta[r.k - 1];
        v = Pc * (double(cat) * th - th * W / Ssum);
      } else if (r.role == Role::s) {
        if (it.family == 3) {
          v = Pc * (W / Ssum - double(cat));
        } else {
          const double Pk = Pr[r.k];
          v = Pc * ((cat == r.k ? 1.0 : 0.0) - Pk) * T;
        }
      }
      g[cat] = v;
    }
  }
}

void item_slot_grads(const ItemTerms& it, const double* theta, const int32_t* S, std::size_t n,
                     double* G, std::span<double> P) {
  const int32_t K = std::max(it.K, 0);
  const std::size_t k_count = std::size_t(K);
  if (!P.empty() && it.family != 2 && it.family != 3 && it.family != 5) item_probs(it, theta, P);
  switch (it.family) {
    case 1: {
      // The predictor's logistic terms formed once; category 0's
      // derivatives the negatives of the others'.
      const double x = dich_x(it, theta);
      const double h = logistic_h(x);
      double lower = 0.0;
      bool have_lower = false;
      for (std::size_t i = 0; i < n; ++i) {
        double* g = G + i * k_count;
        const SlotRole r = slot_role(it, S[i], 0);
        if (r.role == Role::none) {
          for (int32_t k = 0; k < K; ++k) g[k] = 0.0;
          continue;
        }
        double v;
        if (r.role == Role::c) {
          if (!have_lower) lower = 1.0 / (std::exp(x) + 1.0);
          have_lower = true;
          v = lower;
        } else if (r.role == Role::b) {
          v = -(1.0 - it.c) * h;
        } else {
          v = (1.0 - it.c) * h * theta[r.k - 1];
        }
        for (int32_t k = 0; k < K; ++k) g[k] = k == 0 ? -v : v;
      }
      return;
    }
    case 2:
    case 3:
    case 5:
      polytomous_slot_grads(it, theta, n, G, P,
                            [&](std::size_t i) { return slot_role(it, S[i], 0); });
      return;
    case 4: {
      // The boundaries' logistic terms h_1 .. h_(K-1), each once.
      double h[MAX_CATEGORIES + 1];
      const double z = slope_sum(it, theta);
      for (int32_t k = 1; k < K; ++k) h[k] = logistic_h(graded_x(it, z, k));
      for (std::size_t i = 0; i < n; ++i) {
        double* g = G + i * k_count;
        for (int32_t cat = 0; cat < K; ++cat) {
          const SlotRole r = K == 1 ? SlotRole{} : slot_role(it, S[i], cat);
          double v = 0.0;
          if (r.role != Role::none) {
            const double h_hi = cat < K - 1 ? h[cat + 1] : 0.0;
            const double h_lo = cat >= 1 ? h[cat] : 0.0;
            if (r.role == Role::b)
              v = r.k == cat + 1 ? h_hi : -h_lo;
            else
              v = theta[r.k - 1] * (h_lo - h_hi);
          }
          g[cat] = v;
        }
      }
      return;
    }
    default:
      for (std::size_t i = 0; i < n * k_count; ++i) G[i] = 0.0;
      return;
  }
}

void item_slot_grads_at_nodes(const ItemTerms& it, std::span<const double> NODES, const int32_t* S,
                              std::size_t n, double* G, double* P) {
  const std::size_t K = std::size_t(std::max(it.K, 0));
  constexpr std::size_t SLOTS = PatternMatrixRecord::SLOTS;
  if ((it.family == 2 || it.family == 3 || it.family == 5) && n <= SLOTS) {
    // The slots' roles once for every node.
    std::array<SlotRole, SLOTS> roles{};
    for (std::size_t i = 0; i < n; ++i) roles[i] = slot_role(it, S[i], 0);
    for (std::size_t q = 0; q < NODES.size(); ++q)
      polytomous_slot_grads(it, &NODES[q], n, G + q * n * K, std::span<double>(P + q * K, K),
                            [&](std::size_t i) { return roles[i]; });
    return;
  }
  for (std::size_t q = 0; q < NODES.size(); ++q)
    item_slot_grads(it, &NODES[q], S, n, G + q * n * K, std::span<double>(P + q * K, K));
}

double item_slot_hess(const ItemTerms& it, const double* theta, int32_t s1, int32_t s2,
                      int32_t cat) {
  if (s2 < s1) std::swap(s1, s2);  // one order of evaluation: exactly symmetric
  SlotRole r1 = slot_role(it, s1, cat), r2 = slot_role(it, s2, cat);
  if (r1.role == Role::none || r2.role == Role::none) return 0.0;
  switch (it.family) {
    case 1: {
      // Order the pair as c < b < a.
      if (int(r2.role) < int(r1.role)) std::swap(r1, r2);
      const double x = dich_x(it, theta);
      const double G1 = -logistic_g(x);  // e(1-e)/(1+e)^3
      const double v = dichotomous_pair_hess(
          r1, r2, it.c, theta, [&] { return logistic_h(x); }, [&] { return G1; });
      return cat == 0 ? -v : v;
    }
    case 2:
    case 3:
    case 5: {
      if (cat < 0 || cat >= it.K) return 0.0;
      const int32_t K = it.K;
      double E[MAX_CATEGORIES], w1[MAX_CATEGORIES], w2[MAX_CATEGORIES], P[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, nullptr);
      for (int32_t k = 0; k < K; ++k) P[k] = E[k] / S;
      eta_weights(it, theta, r1, w1);
      eta_weights(it, theta, r2, w2);
      double m1 = 0.0, m2 = 0.0;
      for (int32_t k = 0; k < K; ++k) {
        m1 += P[k] * w1[k];
        m2 += P[k] * w2[k];
      }
      double C = 0.0;
      for (int32_t k = 0; k < K; ++k) C += P[k] * (w1[k] - m1) * (w2[k] - m2);
      return P[cat] * ((w1[cat] - m1) * (w2[cat] - m2) - C);
    }
    case 4: {
      if (cat < 0 || cat >= it.K || it.K == 1) return 0.0;
      const double z = slope_sum(it, theta);
      const bool has_hi = cat < it.K - 1, has_lo = cat >= 1;
      const double g_hi = has_hi ? logistic_g(graded_x(it, z, cat + 1)) : 0.0;
      const double g_lo = has_lo ? logistic_g(graded_x(it, z, cat)) : 0.0;
      // Order the pair as b < a.
      if (int(r2.role) < int(r1.role)) std::swap(r1, r2);
      if (r1.role == Role::b && r2.role == Role::b) {
        if (r1.k != r2.k) return 0.0;
        return r1.k == cat + 1 ? g_hi : -g_lo;
      }
      if (r1.role == Role::b) {
        const double th = theta[r2.k - 1];
        return r1.k == cat + 1 ? -th * g_hi : th * g_lo;
      }
      return theta[r1.k - 1] * theta[r2.k - 1] * (g_hi - g_lo);
    }
    default:
      return 0.0;
  }
}

void polytomous_slot_derivatives(const ItemTerms& it, const double* theta, const int32_t* S,
                                 std::size_t n, double* G, double* H) {
  constexpr std::size_t SLOTS = PatternMatrixRecord::SLOTS;
  const int32_t K = std::max(it.K, 0);
  const std::size_t k_count = std::size_t(K);
  n = std::min(n, SLOTS);
  // (The roles of families 2, 3 and 5 do not depend on the category.)
  std::array<SlotRole, SLOTS> roles{};
  for (std::size_t i = 0; i < n; ++i) roles[i] = slot_role(it, S[i], 0);
  polytomous_slot_grads(it, theta, n, G, {}, [&](std::size_t i) { return roles[i]; });
  if (H == nullptr) return;
  // item_slot_hess's expressions: the probabilities from the category
  // terms, each slot's weights and their mean under them, and per pair the
  // covariance, the pair taken in the order of its slots' numbers.
  double E[MAX_CATEGORIES], P[MAX_CATEGORIES];
  const double Ssum = category_terms(it, theta, E, nullptr);
  for (int32_t k = 0; k < K; ++k) P[k] = E[k] / Ssum;
  std::array<std::array<double, MAX_CATEGORIES>, SLOTS> w;
  std::array<double, SLOTS> m{};
  for (std::size_t i = 0; i < n; ++i) {
    if (roles[i].role == Role::none) continue;
    eta_weights(it, theta, roles[i], w[i].data());
    for (int32_t k = 0; k < K; ++k) m[i] += P[k] * w[i][std::size_t(k)];
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t i2 = i; i2 < n; ++i2) {
      double* h = H + (i * n + i2) * k_count;
      double* h2 = H + (i2 * n + i) * k_count;
      if (roles[i].role == Role::none || roles[i2].role == Role::none) {
        for (int32_t k = 0; k < K; ++k) h[k] = h2[k] = 0.0;
        continue;
      }
      const std::size_t a = S[i2] < S[i] ? i2 : i, b = a == i ? i2 : i;
      double C = 0.0;
      for (int32_t k = 0; k < K; ++k)
        C += P[k] * (w[a][std::size_t(k)] - m[a]) * (w[b][std::size_t(k)] - m[b]);
      for (int32_t cat = 0; cat < K; ++cat)
        h[cat] = h2[cat] =
            P[cat] * ((w[a][std::size_t(cat)] - m[a]) * (w[b][std::size_t(cat)] - m[b]) - C);
    }
}

void dichotomous_slot_derivatives(const ItemTerms& it, const double* theta, const int32_t* S,
                                  std::size_t n, double* G, double* H) {
  // item_slot_grad and item_slot_hess of category 1, each expression as
  // there, the logistic terms of the predictor formed once.
  const double x = dich_x(it, theta);
  const double h = logistic_h(x);
  double G1 = 0.0, lower = 0.0;
  bool have_g = false, have_lower = false;
  for (std::size_t i = 0; i < n; ++i) {
    const SlotRole r = slot_role(it, S[i], 1);
    double v = 0.0;
    if (r.role == Role::c) {
      if (!have_lower) lower = 1.0 / (std::exp(x) + 1.0);
      have_lower = true;
      v = lower;
    } else if (r.role == Role::b) {
      v = -(1.0 - it.c) * h;
    } else if (r.role != Role::none) {
      v = (1.0 - it.c) * h * theta[r.k - 1];
    }
    G[i] = v;
  }
  if (H == nullptr) return;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t i2 = i; i2 < n; ++i2) {
      int32_t s1 = S[i], s2 = S[i2];
      if (s2 < s1) std::swap(s1, s2);
      SlotRole r1 = slot_role(it, s1, 1), r2 = slot_role(it, s2, 1);
      double v = 0.0;
      if (r1.role != Role::none && r2.role != Role::none) {
        if (int(r2.role) < int(r1.role)) std::swap(r1, r2);
        v = dichotomous_pair_hess(r1, r2, it.c, theta, [&] { return h; }, [&] {
          if (!have_g) G1 = -logistic_g(x);
          have_g = true;
          return G1;
        });
      }
      H[i * n + i2] = H[i2 * n + i] = v;
    }
}

double item_trait_grad(const ItemTerms& it, const double* theta, int32_t cat) {
  switch (it.family) {
    case 1: {
      const double G1 = (1.0 - it.c) * logistic_h(dich_x(it, theta));
      return cat == 0 ? -G1 : G1;
    }
    case 2:
    case 3:
    case 5: {
      if (cat < 0 || cat >= it.K) return 0.0;
      double E[MAX_CATEGORIES], w[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, w);
      double W = 0.0;
      for (int32_t k = 1; k < it.K; ++k) W += w[k] * E[k];
      return E[cat] / S * (w[cat] - W / S);
    }
    case 4: {
      if (cat < 0 || cat >= it.K || it.K == 1) return 0.0;
      const double z = slope_sum(it, theta);
      if (cat == 0) return -logistic_h(graded_x(it, z, 1));
      if (cat == it.K - 1) return logistic_h(graded_x(it, z, cat));
      return logistic_h(graded_x(it, z, cat)) - logistic_h(graded_x(it, z, cat + 1));
    }
    default:
      return 0.0;
  }
}

double item_trait_hess(const ItemTerms& it, const double* theta, int32_t cat) {
  switch (it.family) {
    case 1: {
      const double H1 = -(1.0 - it.c) * logistic_g(dich_x(it, theta));
      return cat == 0 ? -H1 : H1;
    }
    case 2:
    case 3:
    case 5: {
      // P_cat [(w_cat - mu)^2 - var], mu and var the mean and variance of the
      // category score under the category probabilities.
      if (cat < 0 || cat >= it.K) return 0.0;
      double E[MAX_CATEGORIES], w[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, w);
      double mu = 0.0;
      for (int32_t k = 1; k < it.K; ++k) mu += w[k] * E[k];
      mu /= S;
      double var = 0.0;
      for (int32_t k = 0; k < it.K; ++k) var += E[k] * (w[k] - mu) * (w[k] - mu);
      var /= S;
      const double dc = w[cat] - mu;
      return E[cat] / S * (dc * dc - var);
    }
    case 4: {
      if (cat < 0 || cat >= it.K || it.K == 1) return 0.0;
      const double z = slope_sum(it, theta);
      if (cat == 0) return logistic_g(graded_x(it, z, 1));
      if (cat == it.K - 1) return -logistic_g(graded_x(it, z, cat));
      return logistic_g(graded_x(it, z, cat + 1)) - logistic_g(graded_x(it, z, cat));
    }
    default:
      return 0.0;
  }
}

double item_shift_grad(const ItemTerms& it, const double* theta, int32_t cat) {
  switch (it.family) {
    case 1:
    case 4:
      return item_trait_grad(it, theta, cat);
    case 2:
    case 3:
    case 5: {
      if (cat < 0 || cat >= it.K) return 0.0;
      double E[MAX_CATEGORIES];
      const double S = category_terms(it, theta, E, nullptr);
      if (E[0] == 1.0) {  // no term was scaled down: S is the plain sum
        if (cat == 0) return -(S - 1.0) / (S * S);
        return E[cat] / S / S;
      }
      // Scaled terms: the same values as P_0 (1 - P_0) and P_k P_0.
      const double P0 = E[0] / S;
      if (cat == 0) return -(1.0 - P0) * P0;
      return E[cat] / S * P0;
    }
    default:
      return 0.0;
  }
}

double item_slope(const ItemTerms& it, int32_t d) {
  if (d < 1 || d > it.D) return 0.0;
  if (it.family == 1 || it.family == 2 || it.family == 3 || it.family == 4)
    return it.a[std::size_t(d - 1)];
  return 1.0;
}

}  // namespace pellam
