// donlp2se.cpp: standard errors after estimation (see donlp2se.h).
#include "likelihood/donlp2se.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DONLP2/o8.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "likelihood/girtgdn.h"
#include "likelihood/girthessian.h"
#include "likelihood/makefarray.h"
#include "likelihood/prob_arrays.h"
#include "numerics/dpinv.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The printed slots of an item row: c, the intercepts 1..MAXCAT-1, the
// slopes 1..FACTORS, the nominal slopes 1..MAXCAT-1.
std::vector<int32_t> printed_slots() {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  std::vector<int32_t> s{1};
  for (int32_t k = 3; k <= M + 1; ++k) s.push_back(k);
  for (int32_t k = M + 3; k <= M + 2 + D; ++k) s.push_back(k);
  for (int32_t k = M + D + 4; k <= 2 * M + D + 2; ++k) s.push_back(k);
  return s;
}

// A label right-aligned in 16 columns; a numbered one is the stem with the
// number joined to it.
std::string label(std::string_view stem) { return rt::format("(A16)", {stem}); }
std::string label(std::string_view stem, int32_t n) {
  return label(std::string(stem) + std::to_string(n));
}

void title(std::string_view text) { rt::write_list(UNIT_LISTING, {text}); }
void line(const std::string& text) { rt::write(UNIT_LISTING, "(A)", {std::string_view(text)}); }

// The label line of a slot table: the guessing label, the intercept labels
// (one for the dichotomous family), the slope and the nominal labels.
void slot_labels(std::string_view gamma, std::string_view beta, std::string_view b,
                 std::string_view alpha, std::string_view s) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  std::string text = label(gamma);
  if (RUNOPT.JMODEL == 1)
    text += label(beta);
  else
    for (int32_t k = 1; k <= M - 1; ++k) text += label(b, k);
  for (int32_t d = 1; d <= D; ++d) text += label(alpha, d);
  for (int32_t k = 1; k <= M - 1; ++k) text += label(s, k);
  line(text);
}

// One value line per item row of the first group: the printed slots of the
// table, the value of a free slot's parameter from V, else FIXED(code).
template <class Fixed>
void slot_values(std::span<const double> V, Fixed fixed) {
  const std::vector<int32_t> slots = printed_slots();
  for (int32_t i = 1; i <= DATDES.IVB; ++i) {
    std::string text;
    for (const int32_t k : slots) {
      int32_t valid = 0, num = 0;
      CHECKHVALID(i, k, valid, num);
      double v;
      if (valid == 1 && num > 0 && std::size_t(num) <= V.size())
        v = V[std::size_t(num - 1)];
      else
        v = fixed(k <= PatternMatrixRecord::SLOTS ? PATTERN_MATRIX.at(i, k) : 0);
      text += rt::format("(D16.8)", {v});
    }
    line(text);
  }
}

}  // namespace

std::vector<char> joined_entries(std::span<const int32_t> DIRECTIONS, std::size_t N) {
  const std::size_t n = std::min(N, DIRECTIONS.size());
  std::vector<char> joined(N, 0), seen(n + 1, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const int32_t d = DIRECTIONS[i];
    if (d < 1 || std::size_t(d) > n) continue;
    if (seen[std::size_t(d)] != 0) joined[i] = 1;
    seen[std::size_t(d)] = 1;
  }
  return joined;
}

void DONLP2SE(std::span<const double> X, std::span<double> SE, std::span<const int32_t> IY,
              std::span<const double> COV, std::span<const int32_t> DIRECTIONS,
              std::vector<double>* COVARIANCE, int32_t ITER) {
  const int32_t N = std::max(PARVAL.NFRCE, 0);
  const std::size_t n = std::size_t(N);
  O8.N = N;
  std::vector<double> XC(X.begin(), X.begin() + std::ptrdiff_t(std::min(n, X.size())));
  XC.resize(n, 0.0);
  std::vector<double> G(n, 0.0);

  // The final gradient, over tables that exist only for it.
  {
    const bool tables = NCOVT == 0 && MLRCOM.MLFLAG == 0;
    ProbArray fa, ga;
    allocate_hessian_tables(tables, fa, ga);
    if (tables) {
      MAKEFARRAY(N, XC, IY, fa);
      MAKEGARRAY(N, XC, IY, ga);
    }
    GIRTGDNALL(N, XC, G, IY, COV, fa, ga);
  }

  // The direction of each parameter (0 held at a bound); without
  // DIRECTIONS each its own.
  std::vector<int32_t> dir(n);
  for (std::size_t i = 0; i < n; ++i)
    dir[i] = DIRECTIONS.size() >= n ? DIRECTIONS[i] : int32_t(i + 1);
  const int32_t M = n == 0 ? 0 : std::max(0, *std::max_element(dir.begin(), dir.end()));
  const std::size_t m = std::size_t(M);
  // A parameter that shares its direction with one before it is held at a
  // bound too: its difference from that one (a graded threshold 0.01 from
  // the one before it) lies at the end of its range, so it moves only with
  // it and has no standard error of its own.
  const std::vector<char> joined = joined_entries(dir, n);
  const bool held = std::any_of(dir.begin(), dir.end(), [](int32_t d) { return d < 1; }) ||
                    std::any_of(joined.begin(), joined.end(), [](char c) { return c != 0; });

  // The Hessian over the free directions, its lower triangle packed by rows
  // and inverted: the parameters held at a bound stay where they are.
  std::vector<double> H(n * n, 0.0);
  GIRTHESALL(N, XC, H, IY, COV);
  std::vector<double> HR(m * m, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (dir[i] >= 1 && dir[j] >= 1)
        HR[std::size_t(dir[j] - 1) * m + std::size_t(dir[i] - 1)] += H[j * n + i];
  H.clear();
  H.shrink_to_fit();
  std::vector<double> HP(m * (m + 1) / 2), work(std::max<std::size_t>(m, 1));
  std::size_t k = 0;
  for (std::size_t a = 0; a < m; ++a)
    for (std::size_t b = 0; b <= a; ++b) HP[k++] = HR[b * m + a];
  const double tolerance = 0.0;
  double determinant = 0.0;
  int32_t status = 0;
  // The Hessian is that of the estimation's end: its line names the
  // iterations that led there.
  const int32_t iteration = std::max(ITER, 0);
  DPINV(M, HP, work, tolerance, determinant, status, iteration, "HESSIAN ");
  const auto inverse = [&](int32_t a, int32_t b) {
    const std::size_t p = std::size_t(std::max(a, b)), q = std::size_t(std::min(a, b));
    return HP[p * (p - 1) / 2 + q - 1];
  };
  std::vector<double> HINV(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      if (dir[i] >= 1 && dir[j] >= 1) HINV[j * n + i] = inverse(dir[i], dir[j]);
  for (std::size_t p = 0; p < n && p < SE.size(); ++p) {
    const double d = HINV[p * n + p];
    SE[p] = status == 0 && dir[p] >= 1 && joined[p] == 0 && d > 0.0 ? std::sqrt(d) : std::nan("");
  }
  if (COVARIANCE != nullptr) {
    COVARIANCE->assign(n * n, std::nan(""));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        if (status == 0 && dir[i] >= 1 && dir[j] >= 1 && joined[i] == 0 && joined[j] == 0)
          (*COVARIANCE)[j * n + i] = HINV[j * n + i];
  }
  if (status != 0)
    rt::write(UNIT_LISTING,
              "(/,' *** WARNING *** THE HESSIAN COULD NOT BE INVERTED: NO STANDARD ERRORS')");
  else if (held)
    rt::write(UNIT_LISTING, BOUND_NOTE);

  const int32_t level = CTLCOM.print_level;
  if (level < 1) return;
  title("***Debug Output Start***");
  title("Final Optimized Parameters:");
  slot_labels("Gamma_i", "Beta_i", "B_i", "Alpha_i", "S_i");
  slot_values(XC, [](int32_t code) { return code == -1 ? 1.0 : 0.0; });
  title(" ");
  title("=Final Gradient=");
  title("(Analystical Gradient Available)");
  slot_labels("GammaG_i", "BetaG_i", "B_G_i", "AlphaG_i", "S_G_i");
  slot_values(G, [](int32_t) { return 0.0; });
  title(" ");
  if (level >= 2) {
    title("=Final Hession=");
    title(" ");
    title("=Inverse Analystical Hessian Matrix=");
    rt::write_list(UNIT_LISTING,
                   {"Inverse Error Status:", tolerance, determinant, status, iteration});
    std::string text;
    for (int32_t i = 1; i <= N; ++i) text += label("InvH_X", i);
    line(text);
    for (std::size_t i = 0; i < n; ++i) {
      text.clear();
      for (std::size_t j = 0; j < n; ++j) text += rt::format("(D16.8)", {HINV[j * n + i]});
      line(text);
    }
    title(" ");
    title("=Analystical Standard Error=");
    slot_labels("GammaSE_i", "BetaSE_i", "B_SE_i", "AlphaSE_i", "S_SE_i");
    slot_values(std::span<const double>(SE.data(), std::min(n, SE.size())),
                [](int32_t) { return 0.0; });
    title(" ");
  }
  title("***Debug Output End***");
}

}  // namespace pellam
