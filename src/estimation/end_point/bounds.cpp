// bounds.cpp: the bounds of the estimation methods, which the end-point
// test and its probes respect (see bounds.h).
#include "estimation/end_point/bounds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "core/model_records.h"
#include "core/option_blocks.h"
#include "data/casewords.h"
#include "data/mldata.h"
#include "estimation/end_point/probe_steps.h"
#include "likelihood/girtfcn.h"
#include "likelihood/kernel_walk.h"
#include "likelihood/latent_weights.h"
#include "likelihood/makefarray.h"
#include "model/item_terms.h"
#include "model/qmultiiter.h"
#include "model/rcurve.h"

namespace pellam {

// A covariance is held as a correlation, so its value is divided by the root of the product of its
// two traits' variances: with variances 4 and 9 the divisor is 6. A negative product gives NaN,
// which fails s > 0; that, a zero or an infinite root falls back to 1, so bound_value never
// divides by 0.
double bound_scale(const ModelBound& b, std::span<const double> x) {
  if (b.si == 0) return 1.0;
  const double s = std::sqrt(population_value(x, b.si) * population_value(x, b.sk));
  return s > 0.0 && std::isfinite(s) ? s : 1.0;
}

// Codes in v and u are 1-based, hence the - 1 on each index; u below 1 means that the difference
// is taken from the constant base.
double bound_value(const ModelBound& b, std::span<const double> x) {
  const double v = x[std::size_t(b.v - 1)] - (b.u >= 1 ? x[std::size_t(b.u - 1)] : b.base);
  return b.si == 0 ? v : v / bound_scale(b, x);
}

// The lower end is tested first, and a value below lo also counts as lying at it. An open end
// never matches: with lo at -HUGE_VAL the difference is infinite.
int32_t bound_side(const ModelBound& b, std::span<const double> x) {
  const double val = bound_value(b, x);
  if (val - b.lo <= NEAR_BOUND) return 1;
  if (std::isfinite(b.hi) && b.hi - val <= NEAR_BOUND) return -1;
  return 0;
}

// A union-find over the entries: a bound at its end with two entries joins them, one with a single
// entry marks it held. With entries 1, 2, 3 and the steps (2,1) and (3,2) both at their floors,
// all three get direction 1; if entry 1 also lies at a bound of its own, all three get 0.
std::vector<int32_t> free_directions(std::span<const double> X, std::size_t N,
                                     std::span<const ModelBound> BOUNDS) {
  std::vector<std::size_t> root(N);
  for (std::size_t i = 0; i < N; ++i) root[i] = i;
  // Walks to the root and points each entry passed at its grandparent, which shortens later walks.
  const auto find = [&](std::size_t i) {
    while (root[i] != i) i = root[i] = root[root[i]];
    return i;
  };
  std::vector<char> held(N, 0);
  for (const ModelBound& b : BOUNDS) {
    // Bounds whose entries lie outside the first N are passed over, as the arrays here have only N
    // places.
    if (b.v < 1 || std::size_t(b.v) > N || (b.u >= 1 && std::size_t(b.u) > N)) continue;
    if (bound_side(b, X) == 0) continue;
    if (b.u >= 1)
      root[find(std::size_t(b.v - 1))] = find(std::size_t(b.u - 1));
    else
      held[std::size_t(b.v - 1)] = 1;
  }
  // Held marks were set on single entries while the sets were still being joined. They are carried
  // to the roots only now, when no further join can change a root, because the numbering below
  // reads the root's mark alone.
  for (std::size_t i = 0; i < N; ++i)
    if (held[i] != 0) held[find(i)] = 1;
  std::vector<int32_t> direction(N, 0), number(N, 0);
  int32_t k = 0;
  for (std::size_t i = 0; i < N; ++i) {
    const std::size_t r = find(i);
    if (held[r] != 0) continue;
    // Numbers are given in the order in which the sets are first met, so the directions run 1..k
    // without gaps.
    if (number[r] == 0) number[r] = ++k;
    direction[i] = number[r];
  }
  return direction;
}

// Works in two passes: first the targets of the entries that are near a bound but not on it, then
// one trial evaluation for each target.
bool snap_to_bounds(std::span<double> X, std::span<const ModelBound> BOUNDS,
                    const ProbeValue& VALUE, double& F) {
  // The bounds X lies near but not on, and the value each sets its entry v
  // to.
  std::vector<std::pair<std::size_t, double>> moves;
  for (const ModelBound& b : BOUNDS) {
    if (b.v < 1 || std::size_t(b.v) > X.size() || (b.u >= 1 && std::size_t(b.u) > X.size()))
      continue;
    const int32_t side = bound_side(b, X);
    if (side == 0) continue;
    const double base = b.u >= 1 ? X[std::size_t(b.u - 1)] : b.base;
    // The limit is in scaled units and goes back through the divisor: for a covariance with
    // variances 4 and 9 and an upper limit of 0.999 the target is 0.999 * 6 = 5.994.
    const double to = base + (side == 1 ? b.lo : b.hi) * bound_scale(b, X);
    if (X[std::size_t(b.v - 1)] != to) moves.emplace_back(std::size_t(b.v - 1), to);
  }
  // Without a finite F there is nothing to compare with; an infinite F would accept nearly any
  // trial.
  if (moves.empty() || !std::isfinite(F)) return false;
  std::vector<double> x(X.begin(), X.end());
  bool moved = false;
  for (const auto& [i, to] : moves) {
    x[i] = to;
    // A tie is accepted, and a NaN from VALUE fails the comparison, so the entry goes back.
    // Between trials x equals X, so each trial tests one move on top of those already accepted.
    if (const double f = VALUE(x); f <= F) {
      X[i] = to;
      F = f;
      moved = true;
    } else {
      x[i] = X[i];
    }
  }
  return moved;
}

namespace {

// The entries of X that bound B moves (0-based), the second -1 for none.
std::pair<int32_t, int32_t> bound_entries(const ModelBound& b) {
  return {b.v - 1, b.u >= 1 ? b.u - 1 : -1};
}

// The inner product of the inward normals of bounds B and C on sides SB
// and SC (each +1 at v, -1 at u, times its side).
double normal_product(const ModelBound& b, int32_t sb, const ModelBound& c, int32_t sc) {
  const auto [bv, bu] = bound_entries(b);
  const auto [cv, cu] = bound_entries(c);
  // A bound with itself gives 2 when it has two entries and 1 when it has one. Neighbouring steps
  // (3,2) and (4,3) share entry 3 with opposite signs and give -1, so a chain of steps at their
  // floors has the Gram matrix with 2 on the diagonal and -1 beside it.
  const double d = double(bv == cv) - double(cu >= 0 && bv == cu) - double(bu >= 0 && bu == cv) +
                   double(bu >= 0 && bu == cu);
  return double(sb * sc) * d;
}

// WORK.gram (m by m, of the group's members) and, where G is given, rhs:
// each member's inward normal times G.
void group_system(std::span<const ModelBound> bounds, std::span<const double> G, HeldBounds& w) {
  const std::size_t m = w.members.size();
  w.gram.assign(m * m, 0.0);
  // With an empty G the right-hand side stays 0; opening_direction relies on this and fills in its
  // own.
  w.rhs.assign(m, 0.0);
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t pk = std::size_t(w.members[k]);
    const ModelBound& b = bounds[w.active[pk]];
    for (std::size_t l = 0; l < m; ++l) {
      const std::size_t pl = std::size_t(w.members[l]);
      w.gram[k * m + l] = normal_product(b, w.side[pk], bounds[w.active[pl]], w.side[pl]);
    }
    if (!G.empty()) {
      const auto [v, u] = bound_entries(b);
      w.rhs[k] = double(w.side[pk]) * (G[std::size_t(v)] - (u >= 0 ? G[std::size_t(u)] : 0.0));
    }
  }
}

// Z := the solution of gram Z = R over the members k with USE[k] (the
// others 0), by Cholesky's factors in WORK.factor. False where a pivot is
// not clearly positive (the normals dependent).
bool solve_on(HeldBounds& w, std::span<const char> use, std::span<const double> r,
              std::span<double> z) {
  const std::size_t m = w.members.size();
  w.factor.assign(m * m, 0.0);
  double* L = w.factor.data();
  for (std::size_t j = 0; j < m; ++j) {
    // Members not in use are skipped in place rather than squeezed out, so the rows of gram,
    // factor and z keep the positions of w.members.
    if (use[j] == 0) continue;
    double d = w.gram[j * m + j];
    for (std::size_t k = 0; k < j; ++k)
      if (use[k] != 0) d -= L[j * m + k] * L[j * m + k];
    // The pivot is compared with its own diagonal entry, so the test does not depend on scale;
    // written negated, it also refuses NaN. For the chain of two steps the pivots are 2 and 2 -
    // 1/2 = 1.5, while normals e3 - e2, e3 and e2 together bring the last one down to 0.
    if (!(d > 1.0e-10 * w.gram[j * m + j])) return false;
    L[j * m + j] = std::sqrt(d);
    for (std::size_t i = j + 1; i < m; ++i) {
      if (use[i] == 0) continue;
      double s = w.gram[i * m + j];
      for (std::size_t k = 0; k < j; ++k)
        if (use[k] != 0) s -= L[i * m + k] * L[j * m + k];
      L[i * m + j] = s / L[j * m + j];
    }
  }
  for (std::size_t i = 0; i < m; ++i) {  // L y = r
    if (use[i] == 0) {
      z[i] = 0.0;
      continue;
    }
    double s = r[i];
    for (std::size_t k = 0; k < i; ++k)
      if (use[k] != 0) s -= L[i * m + k] * z[k];
    z[i] = s / L[i * m + i];
  }
  for (std::size_t i = m; i-- > 0;) {  // L' z = y
    if (use[i] == 0) continue;
    double s = z[i];
    for (std::size_t k = i + 1; k < m; ++k)
      if (use[k] != 0) s -= L[k * m + i] * z[k];
    z[i] = s / L[i * m + i];
  }
  return true;
}

// The multipliers WORK.lambda of the group: least squares of G by the
// members' inward normals, none negative (Lawson and Hanson, Solving Least
// Squares Problems, ch. 23, on the normal equations of the few normals of
// one group). A member enters where the gradient left by the others
// presses its bound (by more than rounding); the solution on those that
// hold is taken where every multiplier stays positive, else the step
// towards it stops where the first reaches 0, which leaves.
void group_multipliers(HeldBounds& w) {
  const std::size_t m = w.members.size();
  w.lambda.assign(m, 0.0);
  w.z.assign(m, 0.0);
  w.holds.assign(m, 0);
  w.excluded.assign(m, 0);
  double scale = 0.0;
  for (const double r : w.rhs) scale = std::max(scale, std::abs(r));
  // The entry threshold is relative to the largest right-hand side. When all of rhs is 0 it is 0
  // too, no residual exceeds it, and every multiplier stays 0.
  const double tiny = 1.0e-13 * scale;
  // The cap on the rounds keeps rounding from making members enter and leave without end.
  for (std::size_t iter = 0; iter < 3 * m; ++iter) {
    std::size_t enter = m;
    double most = tiny;
    for (std::size_t k = 0; k < m; ++k) {
      if (w.holds[k] != 0 || w.excluded[k] != 0) continue;
      // The residual is the member's normal times what is left of G. With gram 2, -1, -1, 2 and
      // rhs (3, 0) the first member enters with 1.5; the second then sees 0 + 1.5 and enters
      // although its own rhs is 0, and the joint solution is (2, 1).
      double r = w.rhs[k];
      for (std::size_t l = 0; l < m; ++l) r -= w.gram[k * m + l] * w.lambda[l];
      if (r > most) {
        most = r;
        enter = k;
      }
    }
    if (enter == m) return;
    w.holds[enter] = 1;
    for (std::size_t inner = 0; inner <= m; ++inner) {
      if (!solve_on(w, w.holds, w.rhs, w.z)) {
        // The entrant's normal depends on those already held. Its multiplier is still 0, so
        // dropping it leaves the others' solution valid, and it is excluded below for the rest of
        // this call so that the outer loop does not choose it again.
        w.holds[enter] = 0;
        break;
      }
      double alpha = 1.0;
      std::size_t leaves = m;
      for (std::size_t k = 0; k < m; ++k)
        if (w.holds[k] != 0 && !(w.z[k] > 0.0)) {
          // The fraction of the way from lambda to z at which this multiplier reaches 0: from 2
          // towards -1 it is 2/3. The smallest fraction over the members is taken, so no other
          // multiplier passes below 0.
          const double a = w.lambda[k] / (w.lambda[k] - w.z[k]);
          if (leaves == m || a < alpha) {
            alpha = a;
            leaves = k;
          }
        }
      if (leaves == m) {
        for (std::size_t k = 0; k < m; ++k) w.lambda[k] = w.holds[k] != 0 ? w.z[k] : 0.0;
        break;
      }
      for (std::size_t k = 0; k < m; ++k)
        if (w.holds[k] != 0) w.lambda[k] += alpha * (w.z[k] - w.lambda[k]);
      // Set to 0 outright, because the step may leave a rounding remainder that would keep the
      // member in the set; the loop after it then removes it, with any other that reached 0.
      w.lambda[leaves] = 0.0;
      for (std::size_t k = 0; k < m; ++k)
        if (w.holds[k] != 0 && !(w.lambda[k] > 0.0)) {
          w.holds[k] = 0;
          w.lambda[k] = 0.0;
        }
    }
    // (A member that its own entry's solution drops at once is rounding's.)
    if (w.holds[enter] == 0) w.excluded[enter] = 1;
  }
}

// The members of the group whose first bound is at position P of
// WORK.active.
void collect_group(HeldBounds& w, int32_t p) {
  // The scan can start at P because a group's root is its smallest position. It needs first
  // already flattened, as group_bounds leaves it.
  w.members.clear();
  for (std::size_t q = std::size_t(p); q < w.active.size(); ++q)
    if (w.first[q] == p) w.members.push_back(int32_t(q));
}

}  // namespace

void group_bounds(std::span<const double> X, std::span<const ModelBound> BOUNDS, HeldBounds& WORK) {
  HeldBounds& w = WORK;
  // Clearing keeps the capacity, so repeated calls reuse the storage.
  w.active.clear();
  w.side.clear();
  w.first.clear();
  const std::size_t n = X.size();
  for (std::size_t i = 0; i < BOUNDS.size(); ++i) {
    const ModelBound& b = BOUNDS[i];
    if (b.v < 1 || std::size_t(b.v) > n || (b.u >= 1 && std::size_t(b.u) > n)) continue;
    const int32_t side = bound_side(b, X);
    if (side == 0) continue;
    w.first.push_back(int32_t(w.active.size()));
    w.active.push_back(i);
    w.side.push_back(side);
  }
  // Union by the smaller position, so that each group's root is its first.
  const auto root = [&](int32_t p) {
    while (w.first[std::size_t(p)] != p) p = w.first[std::size_t(p)];
    return p;
  };
  // For each entry of X, the first active position that moves it; a later bound on the same entry
  // is joined to that position's group.
  w.owner.assign(n, -1);
  for (std::size_t p = 0; p < w.active.size(); ++p) {
    const auto [v, u] = bound_entries(BOUNDS[w.active[p]]);
    for (const int32_t e : {v, u}) {
      if (e < 0) continue;
      int32_t& o = w.owner[std::size_t(e)];
      if (o < 0) {
        o = int32_t(p);
        continue;
      }
      const int32_t a = root(int32_t(p)), c = root(o);
      // The larger root is hung under the smaller, so links only point to earlier positions and
      // the walk in root ends. Active steps (2,1), (5,4), (3,2) end with first = 0, 1, 0.
      w.first[std::size_t(std::max(a, c))] = std::min(a, c);
    }
  }
  // Flattens the links, since the callers compare first directly without walking it.
  for (std::size_t p = 0; p < w.active.size(); ++p) w.first[p] = root(int32_t(p));
}

void project_on_bounds(std::span<const double> X, std::span<const ModelBound> BOUNDS,
                       std::span<double> G, std::vector<int32_t>& HELD,
                       std::vector<std::pair<int32_t, double>>& BEYOND,
                       std::pair<const ModelBound*, double>* PRESSED, HeldBounds& WORK) {
  HeldBounds& w = WORK;
  // The groups share no entry, so G can be changed in place group by group without disturbing the
  // system of a later one. HELD, BEYOND and PRESSED are added to or updated, not reset here.
  group_bounds(X, BOUNDS, w);
  // A bound that the gradient presses by MU (its entry; G less MU along
  // the normal), or one that it does not.
  const auto pressed = [&](const ModelBound& b, int32_t side, double mu) {
    if (side == -1 && b.guard_hi) BEYOND.emplace_back(b.v, mu);
    // The pointer stored in PRESSED refers to an element of BOUNDS and lasts only as long as that
    // storage. Comparing magnitudes lets upper ends, whose entries are negative, compete with
    // lower ones.
    if (PRESSED != nullptr && b.what != nullptr &&
        (PRESSED->first == nullptr || std::abs(mu) > std::abs(PRESSED->second)))
      *PRESSED = {&b, mu};
    G[std::size_t(b.v - 1)] -= mu;
    if (b.u >= 1) G[std::size_t(b.u - 1)] += mu;
  };
  const auto free_of = [&](const ModelBound& b) {
    HELD.push_back(b.v);
    if (b.u >= 1) HELD.push_back(b.u);
  };
  for (std::size_t p = 0; p < w.active.size(); ++p) {
    // Only the root position handles its group; the other positions were dealt with there.
    if (w.first[p] != int32_t(p)) continue;
    collect_group(w, int32_t(p));
    if (w.members.size() == 1) {
      const ModelBound& b = BOUNDS[w.active[p]];
      const bool at_lo = w.side[p] == 1, at_hi = w.side[p] == -1;
      // The normal: +1 at v, -1 at u.
      const double nn = b.u >= 1 ? 2.0 : 1.0;
      // The component along the normal is the inner product over the normal's squared length, 2
      // for two entries. With G = 3 at v and 1 at u, mu is 1 and both entries become 2: the part
      // that moves the two together stays.
      const double mu = (G[std::size_t(b.v - 1)] - (b.u >= 1 ? G[std::size_t(b.u - 1)] : 0.0)) / nn;
      // G is the gradient of a function to be minimised, so at the lower end a positive component
      // means that F rises into the range and the bound holds; at the upper end the sign is
      // reversed. A component of exactly 0 counts as not pressed.
      if ((at_lo && mu > 0.0) || (at_hi && mu < 0.0))
        pressed(b, w.side[p], mu);
      else
        free_of(b);
      continue;
    }
    group_system(BOUNDS, G, w);
    group_multipliers(w);
    for (std::size_t k = 0; k < w.members.size(); ++k) {
      const std::size_t q = std::size_t(w.members[k]);
      const ModelBound& b = BOUNDS[w.active[q]];
      // The multipliers belong to inward normals, which include the side, whereas pressed expects
      // the entry along +1 at v and -1 at u; multiplying by the side converts one to the other.
      if (w.lambda[k] > 0.0)
        pressed(b, w.side[q], double(w.side[q]) * w.lambda[k]);
      else
        free_of(b);
    }
  }
}

// Solves gram z = e_P and adds up the inward normals weighted by z. For the first of two chained
// steps z = (2/3, 1/3) and D = (-2/3, 1/3, 1/3): the first gap opens by 1 and the second stays.
// Only scratch fields of WORK are overwritten; active, side and first survive, so the caller can
// go on to the next position.
bool opening_direction(std::span<const ModelBound> BOUNDS, std::size_t P, std::span<double> D,
                       HeldBounds& WORK) {
  HeldBounds& w = WORK;
  std::fill(D.begin(), D.end(), 0.0);
  collect_group(w, w.first[P]);
  const std::size_t m = w.members.size();
  group_system(BOUNDS, {}, w);
  w.holds.assign(m, 1);
  w.rhs.assign(m, 0.0);
  w.z.assign(m, 0.0);
  for (std::size_t k = 0; k < m; ++k)
    if (std::size_t(w.members[k]) == P) w.rhs[k] = 1.0;
  if (!solve_on(w, w.holds, w.rhs, w.z)) return false;
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t q = std::size_t(w.members[k]);
    const auto [v, u] = bound_entries(BOUNDS[w.active[q]]);
    const double t = double(w.side[q]) * w.z[k];
    D[std::size_t(v)] += t;
    if (u >= 0) D[std::size_t(u)] -= t;
  }
  return true;
}

bool bounds_hold(std::span<const double> X, double F, const ProbeValue& VALUE,
                 std::span<const ModelBound> BOUNDS) {
  const std::size_t n = X.size();
  std::vector<double> x(X.begin(), X.end()), D(n, 0.0);
  // Both lambdas share the trial vector x and put it back to X before returning; each relies on
  // finding it so.
  const auto F_at = [&](const ModelBound& b, double t) {
    x[std::size_t(b.v - 1)] = X[std::size_t(b.v - 1)] + t;
    if (b.u >= 1) x[std::size_t(b.u - 1)] = X[std::size_t(b.u - 1)] - t;
    const double f = VALUE(x);
    x[std::size_t(b.v - 1)] = X[std::size_t(b.v - 1)];
    if (b.u >= 1) x[std::size_t(b.u - 1)] = X[std::size_t(b.u - 1)];
    return f;
  };
  const auto F_along = [&](double t) {
    for (std::size_t i = 0; i < n; ++i) x[i] = X[i] + t * D[i];
    const double f = VALUE(x);
    std::copy(X.begin(), X.end(), x.begin());
    return f;
  };
  constexpr double h = 1.0e-4;
  HeldBounds groups;
  group_bounds(X, BOUNDS, groups);
  for (std::size_t p = 0; p < groups.active.size(); ++p) {
    const ModelBound& b = BOUNDS[groups.active[p]];
    const bool alone = std::count(groups.first.begin(), groups.first.end(), groups.first[p]) == 1;
    double slope = 0.0;
    if (alone) {
      const double t = groups.side[p] * h;
      // The formula cancels the quadratic term: for F + a t + b t^2 it gives (4ah + 4bh^2 - 2ah -
      // 4bh^2) / 2h = a. The side is already in t, so dividing by the positive h gives the slope
      // into the range at either end.
      slope = (4.0 * F_at(b, t) - F_at(b, 2.0 * t) - 3.0 * F) / (2.0 * h);
    } else {
      // Dependent normals allow no move of this bound alone, so its slope cannot be tested and the
      // answer is false.
      if (!opening_direction(BOUNDS, p, D, groups)) return false;
      slope = (4.0 * F_along(h) - F_along(2.0 * h) - 3.0 * F) / (2.0 * h);
    }
    // Written negated so that a NaN slope also counts as a bound that does not hold.
    if (!(slope >= -SLOPE_ROUNDING)) return false;
  }
  return true;
}

// Rows are dealt out in order: with counts 2 and 3 and NPAT = 6 the result is 1, 1, 2, 2, 2, 2.
// Both loops stop at NPAT, so counts that add up to more do not write past the end.
std::vector<int32_t> groups_of_patterns(int32_t NPAT) {
  std::vector<int32_t> group(std::size_t(std::max(NPAT, 0)), 1);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300);
  if (NGRP == 1) return group;
  int32_t p = 0;
  for (int32_t g = 1; g <= NGRP && p < NPAT; ++g)
    for (int32_t n = 0; n < GRPCOM.NPATG[std::size_t(g - 1)] && p < NPAT; ++n)
      group[std::size_t(p++)] = g;
  for (; p < NPAT; ++p) group[std::size_t(p)] = NGRP;
  return group;
}

std::vector<ModelBound> model_bounds(std::span<const double> X) {
  std::vector<ModelBound> out;
  // Parameters shared between items or groups would give the same bound repeatedly, and repeated
  // normals are dependent, which solve_on refuses. The upper end is not part of the comparison.
  const auto add = [&](const ModelBound& b) {
    for (const ModelBound& o : out)
      if (o.v == b.v && o.u == b.u && o.base == b.base && o.lo == b.lo) return;
    out.push_back(b);
  };
  const double low = double(0.01f);
  const int32_t NGRP = std::clamp(GRPCOM.NGRP, 1, 300), IVB = DATDES.IVB;
  const int32_t top = std::min(RUNOPT.MAXCAT + 2, PatternMatrixRecord::SLOTS);
  for (int32_t g = 1; g <= NGRP; ++g) {
    for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j) {
      // Rows are stacked by group: with IVB = 10, item 3 of group 2 is row 13.
      const int32_t r = (g - 1) * IVB + j;
      if (r > PatternMatrixRecord::ROWS) break;
      if (const int32_t u = PATTERN_MATRIX.at(r, 1); free_code(u, X))
        add({u, 0, 0.0, ASYMPTOTE_LOW, ASYMPTOTE_HIGH, true});
      if (ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] != 4) continue;
      // The last slot compared is one past the item's JITEMC, cut to the slots in use: JITEMC = 4
      // gives the pairs (4,3) and (5,4).
      const int32_t last = std::min(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] + 1, top);
      for (int32_t s = 4; s <= last; ++s) {
        const int32_t v = PATTERN_MATRIX.at(r, s), u = PATTERN_MATRIX.at(r, s - 1);
        // A free threshold below a fixed one stays at least 0.01 below it.
        if (free_code(u, X) && v <= 0) add({u, 0, code_value(v, X), -HUGE_VAL, -low});
        // Two slots with the same code are one parameter, whose difference is 0 whatever its
        // value, so no gap can be kept between them.
        if (!free_code(v, X) || u == v) continue;
        if (free_code(u, X))
          add({v, u, 0.0, low, HUGE_VAL});
        else if (u <= 0)
          add({v, 0, code_value(u, X), low, HUGE_VAL});
      }
    }
    if (const int32_t sd = GRPCOM.SDCD[std::size_t(g - 1)]; free_code(sd, X))
      add({sd, 0, 0.0, low, HUGE_VAL, false, "A GROUP STANDARD DEVIATION"});
  }
  // The latent variances and correlations of a single-level model with a
  // VARIANCES section.
  const int32_t D = std::clamp(FACINF.FACTORS, int32_t(0), int32_t(13));
  // The lower triangle is packed by rows, so latent(3, 2) reads index 3 + 2 - 1 = 4.
  const auto latent = [](int32_t i, int32_t k) {
    return PATTERN_MATRIX.RPATMX[std::size_t(i * (i - 1) / 2 + k - 1)];
  };
  if (MLRCOM.MLFLAG == 0 && FACINF.VARFORM != 0) {
    for (int32_t i = 1; i <= D; ++i)
      if (const int32_t u = latent(i, i); free_code(u, X))
        add({u, 0, 0.0, low, HUGE_VAL, false, "A LATENT VARIANCE"});
    // Each covariance carries the codes of its two variances in si and sk, through which
    // bound_scale turns it into a correlation at the current X.
    if (NGRP == 1 && correlated_traits())
      for (int32_t i = 2; i <= D; ++i)
        for (int32_t k = 1; k < i; ++k)
          if (const int32_t u = latent(i, k); free_code(u, X))
            add({u, 0, 0.0, -CORRELATION_LIMIT, CORRELATION_LIMIT, false, "A LATENT CORRELATION",
                 latent(i, i), latent(k, k)});
  }
  if (MLRCOM.MLFLAG == 1) {
    if (free_code(D1CODE, X)) add({D1CODE, 0, 0.0, low, HUGE_VAL, false, "A SCALE"});
    const int32_t NMLB = std::clamp(MLRCOM.MLSIZE1, int32_t(0), int32_t(13));
    // The index is that of the diagonal in the same packed triangle: 0, 2, 5 for i = 1, 2, 3.
    for (int32_t i = 1; i <= NMLB; ++i)
      if (const int32_t u = PATTERN_MATRIX.RPATMX[std::size_t(i * (i + 1) / 2 - 1)];
          free_code(u, X))
        add({u, 0, 0.0, low, HUGE_VAL, false, "A SCALE"});
  }
  return out;
}

}  // namespace pellam
