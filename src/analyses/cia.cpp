// cia.cpp: classical item analysis, start values and quintile tables.
#include "analyses/cia.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/unistat2.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "numerics/dcdflib.h"
#include "output/estimate_tables.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr double kTwoPi = 6.2831854820251465;  // 2 pi in single precision
const double kCut = double(0.99f);             // slope cut of the polyserial correlation
const double kScale = double(1.7f);            // logistic scale of the diagnosis

template <class T>
void put(std::span<T> a, std::size_t i, T v) {
  if (i < a.size()) a[i] = v;
}
template <class T>
void fill(std::span<T> a, std::size_t n, T v) {
  std::fill_n(a.begin(), std::min(n, a.size()), v);
}
int32_t clamp32(double v) { return int32_t(std::clamp(v, -2147483648.0, 2147483647.0)); }

// The five cells of a quintile line, each written by FORMAT (one edit of
// width W), or for a group without cases to take its value from (HAS
// false) BLANK at the field's end: the dash of the listing, R's NA in the
// matrix file. SEP goes between the cells.
std::string group_cells(std::string_view format, int w, const double (&v)[5],
                        const bool (&has)[5], std::string_view blank = "-",
                        std::string_view sep = "") {
  std::string s;
  for (int g = 0; g < 5; ++g) {
    if (g > 0) s += sep;
    if (has[g])
      s += rt::format(format, {v[g]});
    else
      s += std::string(std::size_t(std::max(w - int(blank.size()), 0)), ' ') + std::string(blank);
  }
  return s;
}

// The analysis of one call; tables are 0-based, (item j, category k) at
// j + k*I.
struct Analysis {
  const CiaArgs& A;
  std::size_t I = 0;     // items
  std::size_t C = 1;     // categories of the tables: MAXCAT, or more when an item has more
  std::size_t rows = 0;  // data rows
  std::vector<int32_t> ncat;
  std::vector<bool> item;      // a column of an item, not of a covariate
  std::vector<int64_t> w;      // row weights
  std::vector<int64_t> score;  // total score per row
  double N = 0.0;              // cases
  std::vector<double> F;       // cumulative frequencies
  std::vector<double> sxy, sx, sy, sxx, syy;
  std::vector<double> z, sphi, rppl, rpls, slope, b;
  std::vector<double> polyserial;  // the listed polyserial correlation (maximum likelihood)
  std::vector<bool> computed;
  double mean = 0.0, var = 0.0, sd = 0.0, smin = 0.0, smax = 0.0;

  explicit Analysis(const CiaArgs& a) : A(a) {}
  std::size_t at(std::size_t j, std::size_t k) const { return j + k * I; }
  // The model family of the test, from its first item, as the estimate
  // tables name it: 1-4 dichotomous (a dichotomous item without PARAMETER
  // is the 2PL), 5 partial credit, 7 graded response, others listed as
  // partial credit.
  static int32_t model_index() { return display_type(ITEM_CATEGORY_TABLE.JPTYPE[0]); }
  int32_t& resp(std::size_t i, std::size_t j) const { return A.RESP[j * rows + i]; }
  // Category (0-based) of a valid response.
  static std::size_t category(int32_t x, int32_t n) { return std::size_t(n == 2 ? x : x - 1); }
  // Response code of category K (1-based) of item J.
  int32_t code(std::size_t j, std::size_t k) const {
    return ncat[j] == 2 ? int32_t(k) - 1 : int32_t(k);
  }
  double count(std::size_t j, std::size_t k) const {  // of category k (0-based)
    return F[at(j, k)] - (k > 0 ? F[at(j, k - 1)] : 0.0);
  }

  void code_responses();
  void correlate();
  void estimate_polyserial();
  void summarise_scores();
  void start_values();
  void list_items();
  void quintiles();
  void hand_over();
};

void Analysis::code_responses() {
  const int32_t omitted = int32_t(OMITCODES.omitted_code);
  const int32_t second = int32_t(OMITCODES.second_code);
  score.assign(rows, 0);
  std::vector<double> cnt(I * C, 0.0);
  for (std::size_t i = 0; i < rows; ++i)
    for (std::size_t j = 0; j < I; ++j) {
      int32_t& x = resp(i, j);
      const int32_t n = ncat[j];
      if (valid_response(x, n)) {
        cnt[at(j, category(x, n))] += double(w[i]);
        score[i] += x;
      } else if (n >= 2 && x != omitted && x != second) {
        x = TECOPT.MISCODE;
      }
    }
  sxy.assign(I * C, 0.0);
  sx = sy = sxx = syy = sxy;
  for (std::size_t i = 0; i < rows; ++i) {
    const int64_t s = score[i];
    const double f = double(w[i]);
    for (std::size_t j = 0; j < I; ++j) {
      const int32_t x = resp(i, j);
      if (!valid_response(x, ncat[j])) continue;
      const std::size_t c = at(j, category(x, ncat[j]));
      sx[c] += f * double(s);
      sxx[c] += f * double(s * s);
      sy[c] += f * double(x);
      syy[c] += f * double(int64_t(x) * x);
      sxy[c] += f * double(s * x);
    }
  }
  F.assign(I * C, 0.0);
  for (std::size_t j = 0; j < I; ++j) {
    double run = 0.0;
    for (std::size_t k = 0; k < C; ++k) {
      run += cnt[at(j, k)];
      F[at(j, k)] = run;
    }
  }
}

void Analysis::correlate() {
  z.assign(I * C, 0.0);
  sphi.assign(I, 0.0);
  rppl.assign(I, 0.0);
  rpls.assign(I, 0.0);
  computed.assign(I, false);
  for (std::size_t j = 0; j < I; ++j) {
    const int32_t n = ncat[j];
    if (n < 2) continue;
    const double tried = F[at(j, std::size_t(n - 1))];
    for (std::size_t k = 0; k < std::size_t(n) && tried > 0.0; ++k) {
      const double p = F[at(j, k)] / tried;
      if (p > 0.0 && p < 1.0) {
        const double q = STVALN(p);
        z[at(j, k)] = q;
        sphi[j] += std::exp(-q * q / 2.0) / std::sqrt(kTwoPi);
      }
    }
    double Sxy = 0, Sx = 0, Sy = 0, Sxx = 0, Syy = 0;
    for (std::size_t k = 0; k < std::size_t(n); ++k) {
      const std::size_t c = at(j, k);
      Sxy += sxy[c], Sx += sx[c], Sy += sy[c], Sxx += sxx[c], Syy += syy[c];
    }
    // Over the item's valid responses only: TRIED takers.
    const double dx = tried * Sxx - Sx * Sx, dy = tried * Syy - Sy * Sy;
    if (tried > 0.0 && dx > 0.0 && dy > 0.0 && sphi[j] > 0.0) {
      rppl[j] = (tried * Sxy - Sx * Sy) / std::sqrt(dx * dy);
      rpls[j] = rppl[j] * std::sqrt(dy) / (sphi[j] * tried);
      computed[j] = true;
    }
  }
}

// Newton ascent of LOGLIK(rho, thresholds) from RHO and the thresholds
// TAU (-inf, t_1 .. t_(K-1), +inf, increasing) over p = (atanh rho, t_1,
// log(t_2 - t_1), ...), with central-difference derivatives; a step is
// halved until it raises the likelihood, and the search ends where none
// does or the step is below 1e-10. Returns the correlation reached.
template <class F>
double joint_polyserial(double rho, const std::vector<double>& tau, const F& loglik) {
  const std::size_t D = tau.size() - 2 + 1;  // rho and K - 1 thresholds
  constexpr double kLimit = 7.5;             // |atanh rho| kept below: |rho| < 0.9999994
  std::vector<double> p(D), q(D), grad(D), H(D * D), step(D), t(tau);
  p[0] = std::clamp(std::atanh(rho), -kLimit, kLimit);
  p[1] = tau[1];
  for (std::size_t k = 2; k < D; ++k) p[k] = std::log(tau[k] - tau[k - 1]);
  auto eval = [&](const std::vector<double>& v) {
    if (std::abs(v[0]) > kLimit) return -std::numeric_limits<double>::infinity();
    t[1] = v[1];
    for (std::size_t k = 2; k < D; ++k) t[k] = t[k - 1] + std::exp(v[k]);
    const double L = loglik(std::tanh(v[0]), t);
    return std::isfinite(L) ? L : -std::numeric_limits<double>::infinity();
  };
  double f = eval(p);
  if (!std::isfinite(f)) return rho;
  const double h = 1e-4;
  for (int iter = 0; iter < 50; ++iter) {
    for (std::size_t i = 0; i < D; ++i) {
      q = p;
      q[i] = p[i] + h;
      const double fp = eval(q);
      q[i] = p[i] - h;
      const double fm = eval(q);
      grad[i] = (fp - fm) / (2.0 * h);
      H[i * D + i] = (fp - 2.0 * f + fm) / (h * h);
      for (std::size_t l = 0; l < i; ++l) {
        q = p;
        q[i] += h, q[l] += h;
        const double fpp = eval(q);
        q[l] -= 2.0 * h;
        const double fpm = eval(q);
        q[i] -= 2.0 * h;
        const double fmm = eval(q);
        q[l] += 2.0 * h;
        const double fmp = eval(q);
        H[i * D + l] = H[l * D + i] = (fpp - fpm - fmp + fmm) / (4.0 * h * h);
      }
    }
    // Solve (-H) step = grad by elimination with partial pivoting.
    std::vector<double> M(D * D);
    for (std::size_t k = 0; k < D * D; ++k) M[k] = -H[k];
    step = grad;
    bool ok = true;
    for (std::size_t c = 0; c < D && ok; ++c) {
      std::size_t piv = c;
      for (std::size_t r = c + 1; r < D; ++r)
        if (std::abs(M[r * D + c]) > std::abs(M[piv * D + c])) piv = r;
      if (!(std::abs(M[piv * D + c]) > 1e-300)) {
        ok = false;
        break;
      }
      if (piv != c) {
        for (std::size_t k = 0; k < D; ++k) std::swap(M[c * D + k], M[piv * D + k]);
        std::swap(step[c], step[piv]);
      }
      for (std::size_t r = c + 1; r < D; ++r) {
        const double m = M[r * D + c] / M[c * D + c];
        for (std::size_t k = c; k < D; ++k) M[r * D + k] -= m * M[c * D + k];
        step[r] -= m * step[c];
      }
    }
    if (!ok) break;
    for (std::size_t c = D; c-- > 0;) {
      double v = step[c];
      for (std::size_t k = c + 1; k < D; ++k) v -= M[c * D + k] * step[k];
      step[c] = v / M[c * D + c];
    }
    double slope = 0.0, size = 0.0;
    for (std::size_t k = 0; k < D; ++k) slope += grad[k] * step[k], size = std::max(size, std::abs(step[k]));
    if (!(slope > 0.0) || !std::isfinite(size)) break;
    bool moved = false;
    for (double s = 1.0; s > 1e-9; s /= 2.0) {
      for (std::size_t k = 0; k < D; ++k) q[k] = p[k] + s * step[k];
      const double fq = eval(q);
      if (fq > f) {
        p = q, f = fq, moved = true;
        break;
      }
    }
    if (!moved || size < 1e-10) break;
  }
  return std::tanh(p[0]);
}

// The maximum-likelihood polyserial correlation of every item with the
// standardised total score over the item's takers: rho and the thresholds
// t_k maximise sum_i w_i log P(y_i | x_i), where P(y = k | x) = Phi((t_k -
// rho x) / s) - Phi((t_(k-1) - rho x) / s), s = sqrt(1 - rho^2), and x the
// total score less its mean over its SD (divisor N). The search starts
// from the thresholds at the normal quantiles of the cumulative category
// proportions (kept as they are where a category has no takers). Unlike the
// two-step ratio kept for the start values, it stays within [-1, 1].
void Analysis::estimate_polyserial() {
  polyserial.assign(I, 0.0);
  int64_t lo = 0, hi = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    lo = i == 0 ? score[i] : std::min(lo, score[i]);
    hi = i == 0 ? score[i] : std::max(hi, score[i]);
  }
  const std::size_t S = rows > 0 ? std::size_t(hi - lo + 1) : 0;
  std::vector<double> cell, x, tau;
  for (std::size_t j = 0; j < I; ++j) {
    const int32_t n = ncat[j];
    if (!computed[j] || n < 2) continue;
    const std::size_t K = std::size_t(n);
    // Weights per (total score, category) of the item's takers.
    cell.assign(S * K, 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
      const int32_t r = resp(i, j);
      if (w[i] <= 0 || !valid_response(r, n)) continue;
      cell[std::size_t(score[i] - lo) * K + category(r, n)] += double(w[i]);
    }
    double tot = 0.0, sum = 0.0, ss = 0.0;
    for (std::size_t s = 0; s < S; ++s)
      for (std::size_t k = 0; k < K; ++k) {
        tot += cell[s * K + k];
        sum += cell[s * K + k] * double(int64_t(s) + lo);
      }
    if (tot <= 1.0) continue;
    const double m = sum / tot;
    for (std::size_t s = 0; s < S; ++s)
      for (std::size_t k = 0; k < K; ++k) {
        const double d = double(int64_t(s) + lo) - m;
        ss += cell[s * K + k] * d * d;
      }
    // The maximum-likelihood SD (divisor N): the total's normal density is
    // maximised by it, and the item's probit given the total takes any
    // slope whatever the SD, so the whole likelihood's maximum lies there.
    const double sdx = std::sqrt(ss / tot);
    if (!(sdx > 0.0)) continue;
    x.resize(S);
    for (std::size_t s = 0; s < S; ++s) x[s] = (double(int64_t(s) + lo) - m) / sdx;
    // Thresholds t_0 = -inf < t_1 < ... < t_K = +inf.
    const double inf = std::numeric_limits<double>::infinity();
    tau.assign(K + 1, inf);
    tau[0] = -inf;
    for (std::size_t k = 0; k + 1 < K; ++k) {
      const double p = F[at(j, k)] / tot;
      tau[k + 1] = p <= 0.0 ? -inf : p >= 1.0 ? inf : STVALN(p);
    }
    auto Phi = [](double v) { return 0.5 * std::erfc(-v / std::sqrt(2.0)); };
    auto loglik = [&](double rho, const std::vector<double>& t) {
      const double sr = std::sqrt(1.0 - rho * rho);
      double L = 0.0;
      for (std::size_t s = 0; s < S; ++s)
        for (std::size_t k = 0; k < K; ++k) {
          const double c = cell[s * K + k];
          if (c <= 0.0) continue;
          const double p = Phi((t[k + 1] - rho * x[s]) / sr) - Phi((t[k] - rho * x[s]) / sr);
          L += c * std::log(std::max(p, 1e-300));
        }
      return L;
    };
    // Golden-section search over the open interval, thresholds held.
    const double g = (std::sqrt(5.0) - 1.0) / 2.0;
    double a = -0.999999, bnd = 0.999999;
    double c1 = bnd - g * (bnd - a), c2 = a + g * (bnd - a);
    double f1 = loglik(c1, tau), f2 = loglik(c2, tau);
    for (int it = 0; it < 80; ++it) {
      if (f1 >= f2) {
        bnd = c2, c2 = c1, f2 = f1;
        c1 = bnd - g * (bnd - a), f1 = loglik(c1, tau);
      } else {
        a = c1, c1 = c2, f1 = f2;
        c2 = a + g * (bnd - a), f2 = loglik(c2, tau);
      }
    }
    double rho = (a + bnd) / 2.0;
    // Where every category has takers, Newton steps from there maximise
    // over rho and the thresholds together (rho = tanh p_0, t_1 = p_1,
    // t_k = t_(k-1) + exp p_k), each step taken only where it raises the
    // likelihood.
    bool all = true;
    for (std::size_t k = 1; k < K; ++k) all = all && std::isfinite(tau[k]) && tau[k] > tau[k - 1];
    if (all) rho = joint_polyserial(rho, tau, loglik);
    polyserial[j] = rho;
  }
}

void Analysis::summarise_scores() {
  double sum = 0.0;
  bool first = true;
  for (std::size_t i = 0; i < rows; ++i) {
    if (w[i] <= 0) continue;
    sum += double(w[i]) * double(score[i]);
    const double s = double(score[i]);
    smin = first ? s : std::min(smin, s);
    smax = first ? s : std::max(smax, s);
    first = false;
  }
  if (N <= 0.0) return;
  mean = sum / N;
  double ss = 0.0;
  for (std::size_t i = 0; i < rows; ++i) {
    const double d = double(score[i]) - mean;
    ss += double(w[i]) * d * d;
  }
  var = ss / N;
  sd = std::sqrt(var);
}

void Analysis::start_values() {
  const bool partial_credit = model_index() == 5;
  slope.assign(I, 1.0);
  b.assign(I * C, 0.0);
  for (std::size_t j = 0; j < I; ++j) {
    const double r = rpls[j];
    if (computed[j] && r <= kCut && r >= -kCut) slope[j] = r / std::sqrt(1.0 - r * r);
    else if (computed[j] && r < -kCut) slope[j] = -1.0;
    // z / RPLS, or z itself where RPLS is 0 or has no value.
    auto scaled = [&](double q) { return computed[j] && r != 0.0 ? q / r : q; };
    const int32_t n = ncat[j];
    if (n < 2) continue;
    if (!partial_credit) {
      for (std::size_t k = 0; k + 1 < std::size_t(n); ++k) b[at(j, k)] = scaled(z[at(j, k)]);
      continue;
    }
    // Steps between neighbouring categories: the share of the upper one.
    for (std::size_t k = 1; k < std::size_t(n); ++k) {
      const double lower = count(j, k - 1), upper = count(j, k);
      const double p = lower + upper > 0.0 ? upper / (lower + upper) : 0.0;
      z[at(j, k - 1)] = p > 0.0 && p < 1.0 ? STVALN(p) : 0.0;
    }
    for (std::size_t k = 0; k + 1 < std::size_t(n); ++k) {
      const double takers = count(j, k) + count(j, k + 1);
      double location = 0.0;
      if (takers > 0.0 && sd > 0.0) {
        const float m = float((sx[at(j, k)] + sx[at(j, k + 1)]) / takers);
        location = (double(m) - mean) / sd;
      }
      b[at(j, k)] = -(scaled(z[at(j, k)]) + location);
    }
  }
}

void Analysis::list_items() {
  const int32_t m = model_index();
  // Items of more than two categories under a binary model's index get the
  // graded thresholds computed above, and the title says so.
  const bool polytomous = std::any_of(ncat.begin(), ncat.end(), [](int32_t n) { return n > 2; });
  const char* title = m >= 1 && m <= 4 && !polytomous ? "BINARY 2PL MODEL"
                      : m == 7 || (m >= 1 && m <= 4)  ? "GRADED RESPONSE MODEL"
                                                      : "PARTIAL CREDIT MODEL";
  std::string text(title);
  text.resize(100, ' ');
  rt::write(UNIT_LISTING, "(/42X,A)", {std::string_view(text)});

  // Header columns b_1 .. b_(MAXCAT-1) and the one slope a that every item
  // line ends with (whatever the number of factors); without thresholds the
  // b group is left out, so that the text stays a valid format.
  // The b columns are as many as the thresholds of the item of most
  // categories; an item of fewer has dashes under the rest, so that its
  // slope stands under a.
  const int32_t nb = int32_t(std::max<std::size_t>(C, std::size_t(std::max(RUNOPT.MAXCAT, 1)))) - 1;
  std::string head;
  if (nb >= 1)
    head = rt::format(
        "('(''ITEM'',5X,''TRIED'',8X,''RPPL'',6X,''RPLS'',',I0,'(9X,''b_'',I0),"
        "11X,''a'')')",
        {nb});
  else
    head = "('ITEM',5X,'TRIED',8X,'RPPL',6X,'RPLS',11X,'a')";
  std::vector<rt::Item> numbers;
  for (int32_t k = 1; k <= nb; ++k) numbers.emplace_back(k);

  const double zero[3] = {0.0, 0.0, 0.0};
  bool headed = false;
  for (std::size_t j = 0; j < I; ++j) {
    if (!item[j]) continue;  // a covariate's column
    if (!headed) rt::write(UNIT_LISTING, head, numbers);
    headed = true;
    const int32_t n = ncat[j];
    std::vector<rt::Item> line;
    line.emplace_back(j < A.ITEMV.size() ? A.ITEMV[j] : 0);
    line.emplace_back(clamp32(n >= 2 ? F[at(j, std::size_t(n - 1))] : 0.0));
    line.emplace_back(rppl[j]);
    line.emplace_back(polyserial[j]);
    std::string cells;
    for (int32_t k = 0; k < nb; ++k)
      cells += k + 1 < n ? rt::format("(2X,F10.3)", {b[at(j, std::size_t(k))]})
                         : std::string(11, ' ') + "-";
    cells += rt::format("(2X,F10.3)", {slope[j]});
    line.emplace_back(std::string_view(cells));
    rt::write(UNIT_LISTING, "(I4,2X,I8,2X,2F10.3,A)", line);
    if (RUNOPT.STATDI > 0) {
      // The special-response classes are not analysed: their arrays stay 0.
      const std::span<const double> z3(zero);
      rt::write(UNIT_LISTING, "(52X,'O',1X,3F10.3)", {z3});
      rt::write(UNIT_LISTING, "(52X,'U',1X,3F10.3)", {z3});
      rt::write(UNIT_LISTING, "(52X,'I',1X,3F10.3/)", {z3});
    }
  }

  rt::write(UNIT_LISTING, "(//'  RPPL--Point polyserial correlation')");
  rt::write(UNIT_LISTING, "('  RPLS--Polyserial correlation')");
  rt::write_list(UNIT_LISTING, {std::string_view(" Point biserial and biserial are special cases of"),
                                std::string_view(" RPPL and RPLS in binary data.")});
  rt::write_list(UNIT_LISTING, {std::string_view(" Graded model and Partial Credit Model share the"),
                                std::string_view(" same initial value of Alpha.")});

  rt::write(UNIT_LISTING, "(/'  N PERSONS ',I10)", {clamp32(N)});
  rt::write(UNIT_LISTING, "('  N ITEMS   ',I10)",
            {int32_t(std::count(item.begin(), item.end(), true))});
  rt::write(UNIT_LISTING, "('  MEAN      ',F10.5)", {mean});
  rt::write(UNIT_LISTING, "('  VARIANCE  ',F10.5)", {var});
  rt::write(UNIT_LISTING, "('  SD        ',F10.5)", {sd});
  rt::write(UNIT_LISTING, "('  MINIMUM   ',F10.5)", {smin});
  rt::write(UNIT_LISTING, "('  MAXIMUM   ',F10.5)", {smax});
}

void Analysis::quintiles() {
  rt::write(UNIT_LISTING, "(//'QUINTILE FREQUENCY INFORMATION')");

  // Sorted scores with their weights; position p (1-based) of the sorted
  // cases, each row repeated as often as its weight.
  std::vector<std::pair<int64_t, int64_t>> sorted;
  sorted.reserve(rows);
  for (std::size_t i = 0; i < rows; ++i)
    if (w[i] > 0) sorted.emplace_back(score[i], w[i]);
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<int64_t> cum(sorted.size());
  int64_t total = 0;
  for (std::size_t r = 0; r < sorted.size(); ++r) cum[r] = total += sorted[r].second;
  auto sorted_at = [&](int64_t p) -> int64_t {
    if (p < 1 || p > total) return 0;
    const std::size_t r = std::size_t(std::lower_bound(cum.begin(), cum.end(), p) - cum.begin());
    return sorted[r].first;
  };

  // Five runs of the sorted positions, of nearly equal size; run g ends at
  // position end[g], where the sorted score is upper[g].
  int64_t end[5], upper[5], c = 0;
  const int64_t base = total / 5, extra = total - 5 * base;
  for (int g = 0; g < 5; ++g) {
    c += base + (g < extra ? 1 : 0);
    end[g] = c;
    upper[g] = sorted_at(c);
  }
  // Each score's cases go together to the run that holds the middle of
  // their positions (their mid-rank (first + last) / 2; a middle exactly
  // between two runs goes to the lower one). Tied scores thus share a
  // quintile whatever the order of the rows, and the quintiles' score
  // ranges do not overlap.
  std::vector<std::pair<int64_t, int>> quintile_of_score;  // ascending scores
  for (std::size_t r = 0; r < sorted.size();) {
    const int64_t first = r == 0 ? 1 : cum[r - 1] + 1;
    std::size_t next = r;
    while (next < sorted.size() && sorted[next].first == sorted[r].first) ++next;
    const int64_t twice_middle = first + cum[next - 1];
    int q = 0;
    while (q < 4 && twice_middle > 2 * end[q] + 1) ++q;
    quintile_of_score.emplace_back(sorted[r].first, q);
    r = next;
  }
  int64_t low[5] = {0, 0, 0, 0, 0}, high[5] = {0, 0, 0, 0, 0}, size[5] = {0, 0, 0, 0, 0};
  std::vector<std::vector<int64_t>> qcount(5, std::vector<int64_t>(I * C, 0));
  std::vector<int32_t> quintile_of(rows, 0);
  for (std::size_t i = 0; i < rows; ++i) {
    if (w[i] <= 0) continue;
    const int q = std::lower_bound(quintile_of_score.begin(), quintile_of_score.end(),
                                   std::make_pair(score[i], 0))
                      ->second;
    quintile_of[i] = q + 1;
    if (size[q] == 0 || score[i] < low[q]) low[q] = score[i];
    if (size[q] == 0 || score[i] > high[q]) high[q] = score[i];
    size[q] += w[i];
    for (std::size_t j = 0; j < I; ++j) {
      const int32_t x = resp(i, j);
      if (valid_response(x, ncat[j])) qcount[std::size_t(q)][at(j, category(x, ncat[j]))] += w[i];
    }
  }
  for (std::size_t i = 0; i < rows; ++i) put(A.QUINT, i, quintile_of[i]);

  bool rfile = RUNOPT.IRTEST > 0;
  if (rfile && rt::open(UNIT_RMATRIX, "fort.11", rt::Status::Unknown) != 0) {
    rt::write(UNIT_LISTING, "(/' *** ERROR OPENING FILE: ',A)", {std::string_view("fort.11")});
    rfile = false;
  }

  for (std::size_t j = 0; j < I; ++j) {
    const int32_t n = ncat[j];
    const std::size_t kn = std::size_t(std::max(n, 1));
    const int32_t v = j < A.ITEMV.size() ? A.ITEMV[j] : 0;
    // Cases of each quintile with a valid response to the item.
    double valid[5] = {0, 0, 0, 0, 0};
    for (int g = 0; g < 5; ++g)
      for (std::size_t k = 0; k < C; ++k) valid[g] += double(qcount[std::size_t(g)][at(j, k)]);
    auto counts = [&](std::size_t k, std::vector<rt::Item>& line) {
      for (int g = 0; g < 5; ++g) line.emplace_back(clamp32(double(qcount[std::size_t(g)][at(j, k)])));
    };
    for (std::size_t k = 0; k < kn; ++k) {
      const double f = n >= 1 ? count(j, k) : 0.0;
      std::vector<rt::Item> line;
      if (k == 0) line.emplace_back(v);
      line.emplace_back(code(j, k + 1));
      line.emplace_back(std::string_view(" "));
      counts(k, line);
      line.emplace_back(clamp32(f));
      line.emplace_back(N > 0.0 ? 100.0 * f / N : 0.0);
      if (k == 0)
        rt::write(UNIT_LISTING,
                  "('ITEM',1X,'RESPONSE',8X,'Q1',7X,'Q2',7X,'Q3',7X,'Q4',7X,'Q5',5X,'FREQ',2X,"
                  "'PERCENT'/I4,I9,A1,6I9,F9.2)",
                  line);
      else
        rt::write(UNIT_LISTING, "(4X,I9,A1,6I9,F9.2)", line);
    }
    std::vector<rt::Item> freq;
    for (int g = 0; g < 5; ++g) freq.emplace_back(clamp32(double(size[g])));
    freq.emplace_back(clamp32(N));
    freq.emplace_back(100.0);
    rt::write(UNIT_LISTING, "(9X,'FREQ',1X,6I9,F9.2)", freq);
    // Means and proportions are of the group's valid responses to the
    // item: a group without any (no case at all, or none that answered)
    // shows a dash, not a figure of cases that do not exist.
    bool has[5];
    for (int g = 0; g < 5; ++g) has[g] = valid[g] > 0.0;
    double qmean[5] = {0, 0, 0, 0, 0};
    for (int g = 0; g < 5; ++g) {
      if (!has[g]) continue;
      double s = 0.0;
      for (std::size_t k = 0; k < std::size_t(std::max(n, 0)); ++k)
        s += double(code(j, k + 1)) * double(qcount[std::size_t(g)][at(j, k)]);
      qmean[g] = s / valid[g];
    }
    rt::write(UNIT_LISTING, "(9X,'MEAN',1X,A)",
              {std::string_view(group_cells("(F9.3)", 9, qmean, has))});
    if (n > 2) {
      const double one[5] = {1, 1, 1, 1, 1};
      rt::write(UNIT_LISTING, "(/'Monotonicity',I1,1X,A,5X,'P>=',I1)",
                {code(j, 1), std::string_view(group_cells("(F9.4)", 9, one, has)), code(j, 1)});
    }
    if (rfile) rt::write(UNIT_RMATRIX, "('X',I0,'<-matrix(c(')", {v});
    double rest[5], P[5] = {0, 0, 0, 0, 0}, avg[5] = {0, 0, 0, 0, 0};
    std::copy(valid, valid + 5, rest);
    for (std::size_t k = 0; k + 1 < std::size_t(std::max(n, 0)); ++k) {
      for (int g = 0; g < 5; ++g) {
        if (!has[g]) continue;
        const std::size_t G = std::size_t(g);
        rest[g] -= double(qcount[G][at(j, k)]);
        P[g] = rest[g] / valid[g];
        avg[g] += P[g] / double(n - 1);
      }
      const int32_t cd = code(j, k + 2);
      const std::string cells = group_cells("(F9.4)", 9, P, has);
      if (n == 2)
        rt::write(UNIT_LISTING, "(/'Monotonicity',I1,1X,A,5X,'P>=',I1)",
                  {cd, std::string_view(cells), cd});
      else
        rt::write(UNIT_LISTING, "(12X,I1,1X,A,5X,'P>=',I1)", {cd, std::string_view(cells), cd});
      if (rfile)
        rt::write(UNIT_RMATRIX, "(10X,A,',')",
                  {std::string_view(group_cells("(F12.4)", 12, P, has, "NA", ","))});
    }
    if (rfile)
      rt::write(UNIT_RMATRIX, "(10X,A,'),ncol=5,byrow=TRUE)')",
                {std::string_view(group_cells("(F12.4)", 12, avg, has, "NA", ","))});
    rt::write(UNIT_LISTING, "(10X,'AVG',1X,A)",
              {std::string_view(group_cells("(F9.4)", 9, avg, has))});
    rt::write(UNIT_LISTING, "(/)");
  }

  // Ranges; a group without cases has none and shows dashes.
  std::string range;
  for (int g = 0; g < 5; ++g)
    range += size[g] > 0 ? "  (" + rt::int_field(low[g], 5) + "," + rt::int_field(high[g], 5) + ")"
                         : std::string("  (    -,    -)");
  rt::write(UNIT_LISTING,
            "('QUINTILE RANGE',10X,'Q1',13X,'Q2',13X,'Q3',13X,'Q4',13X,'Q5'/6X,'LOW,HIGH',A)",
            {std::string_view(range)});

  for (int g = 0; g < 5; ++g) {
    const std::size_t G = std::size_t(g);
    put(A.SIZES, G, clamp32(double(size[g])));
    put(A.UPPER, G, clamp32(double(upper[g])));
    put(A.LOW, G, clamp32(double(low[g])));
    put(A.HIGH, G, clamp32(double(high[g])));
    for (std::size_t j = 0; j < I; ++j)
      for (std::size_t k = 0; k < std::size_t(std::max(RUNOPT.MAXCAT, 0)) && k < C; ++k)
        put(A.QCOUNT[G], at(j, k), clamp32(double(qcount[G][at(j, k)])));
  }

  if (rfile) {
    if (rt::flush(UNIT_RMATRIX)) {
      rt::close(UNIT_RMATRIX, true);
    } else {
      rt::write(UNIT_LISTING, "(/' *** ERROR WRITING FILE: ',A)", {std::string_view("fort.11")});
      rt::close(UNIT_RMATRIX, false);
    }
  }
}

void Analysis::hand_over() {
  const std::size_t M = std::size_t(std::max(RUNOPT.MAXCAT, 0));
  for (std::size_t j = 0; j < I; ++j) {
    put(A.RPPL, j, rppl[j]);
    put(A.RPLS, j, polyserial[j]);
    put(A.SLOPE, j, slope[j]);
    put(A.NCAT, j, ncat[j]);
    for (std::size_t k = 0; k < std::min(M, C); ++k) {
      const std::size_t c = at(j, k);
      put(A.SXY, c, sxy[c]);
      put(A.SX, c, sx[c]);
      put(A.SY, c, sy[c]);
      put(A.SXX, c, sxx[c]);
      put(A.SYY, c, syy[c]);
      put(A.FREQ, c, F[c]);
    }
    // Threshold k + 1 (boundary k + 1) in column k + 2.
    for (std::size_t k = 0; k + 1 < std::size_t(std::max(ncat[j], 0)); ++k)
      put(A.THRESH, at(j, k + 1), b[at(j, k)]);
  }
  for (std::size_t i = 0; i < rows; ++i) put(A.SCORE, i, clamp32(double(score[i])));
}

}  // namespace

void CIA(const CiaArgs& A) {
  rt::write(UNIT_LISTING, "(//'CLASSICAL ITEM ANALYSIS')");
  Analysis a(A);
  a.I = std::size_t(std::max(DATDES.IVB, 0));
  const std::size_t M = std::size_t(std::max(RUNOPT.MAXCAT, 0));
  a.ncat.assign(a.I, 0);
  a.C = std::max<std::size_t>(M, 1);
  a.item.assign(a.I, true);
  for (std::size_t j = 0; j < a.I; ++j) {
    // The columns of item, subject and group covariates, read with the
    // items, are no items: they have no categories here, no row and no
    // part in the total score.
    const int32_t v = j < A.ITEMV.size() ? A.ITEMV[j] : 0;
    a.item[j] = v < 1 || !is_covariate_variable(v);
    a.ncat[j] = a.item[j] && j < std::size_t(ItemCategoryTable::ITEMS)
                    ? ITEM_CATEGORY_TABLE.JITEMC[j]
                    : 0;
    a.C = std::max(a.C, std::size_t(std::max(a.ncat[j], 0)));
  }
  const bool freq = RUNOPT.JFREQ != 0;
  const std::size_t cols = a.I + (freq ? 1 : 0);
  a.rows = std::size_t(std::max(DATDES.NNN, 0));
  if (cols > 0) a.rows = std::min(a.rows, A.RESP.size() / cols);
  a.w.assign(a.rows, 1);
  if (freq)
    for (std::size_t i = 0; i < a.rows; ++i) a.w[i] = std::max(a.resp(i, a.I), 0);
  for (int64_t f : a.w) a.N += double(f);

  // Everything the caller gets is recomputed from zero.
  const std::size_t IM = a.I * M;
  for (std::span<double> s : {A.SXY, A.SX, A.SY, A.SXX, A.SYY, A.FREQ, A.THRESH, A.THRESH2})
    fill(s, IM, 0.0);
  for (std::span<double> s : A.SPECIAL) fill(s, a.I * 3, 0.0);
  fill(A.SPEC1, a.I * 3, 0.0);
  fill(A.SPEC2, a.I * 3, 0.0);
  fill(A.SLOPE, a.I, 0.0);
  fill(A.FLAGS, IM, ' ');

  a.code_responses();
  a.correlate();
  a.estimate_polyserial();
  a.summarise_scores();
  a.start_values();
  a.list_items();
  if (RUNOPT.STATQU >= 1) a.quintiles();

  if (CTLCOM.print_level > 1) {
    // Thresholds on the slope-times-ability scale, slopes on the logistic
    // scale: the values then handed over.
    rt::write(UNIT_LISTING, "(' STARTING VALUES')");
    for (std::size_t j = 0; j < a.I; ++j) {
      const std::size_t nb = std::size_t(std::max(a.ncat[j] - 1, 0));
      std::vector<double> v;
      for (std::size_t k = 0; k < nb; ++k) v.push_back(a.b[a.at(j, k)] *= a.slope[j]);
      for (std::size_t k = 0; k < nb; ++k) v.push_back(0.0);
      a.slope[j] *= kScale;
      v.push_back(a.slope[j]);
      rt::write(UNIT_LISTING, "(10F10.3)", {std::span<const double>(v)});
    }
  }
  a.hand_over();
}

}  // namespace pellam
