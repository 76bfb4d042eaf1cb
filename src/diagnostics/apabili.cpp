// apabili.cpp: EAP person scores (see apabili.h).
#include "diagnostics/apabili.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/readpar.h"
#include "data/zuvpar.h"
#include "diagnostics/msfit.h"
#include "diagnostics/pscore_output.h"
#include "likelihood/girtfcn.h"
#include "likelihood/latent_weights.h"
#include "model/item_terms.h"
#include "model/rcurve.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The prior weight of every grid point (NQUAD^D, last trait fastest): the
// latent density of the likelihood, so the product weights times the
// correlated normal's factor where the traits are correlated (the point
// order is QMULTIITER's). Empty when their correlation matrix at X is not
// positive definite: the traits then have no density.
std::vector<double> grid_weights(std::span<const double> X, int32_t Q, int32_t D, std::size_t NG) {
  std::vector<double> W(NG, 1.0);
  std::vector<int32_t> digit(std::size_t(D), 0);
  for (std::size_t K = 0; K < NG; ++K) {
    double w = 1.0;
    for (int32_t k = 0; k < D; ++k) w *= QUADGR.QWGT[std::size_t(digit[std::size_t(k)])];
    W[K] = w;
    for (int32_t k = D - 1; k >= 0; --k) {
      if (++digit[std::size_t(k)] < Q) break;
      digit[std::size_t(k)] = 0;
    }
  }
  if (correlated_traits()) {
    if (fill_corrm(X) != 0) return {};
    correlated_weights(W);
  }
  if (MLRCOM.BSP >= 1 && D == 1) {
    std::vector<double> nodes(QUADGR.QNODE.begin(), QUADGR.QNODE.begin() + Q);
    std::vector<double> dens(std::size_t(Q), 0.0), z(std::size_t(Q), 0.0), gz(std::size_t(Q), 0.0);
    RCURVE(X, Q, nodes, dens);  // tells on the window when BSP is not 2 or 3
    if (MLRCOM.BSP == 2 || MLRCOM.BSP == 3) {
      double mean = 0.0, sd = 1.0;
      RCNORM(Q, nodes, dens, mean, sd, z, gz);
      for (int32_t i = 0; i < Q; ++i) {
        const double x = nodes[std::size_t(i)];
        W[std::size_t(i)] = dens[std::size_t(i)] * QUADGR.QWGT[std::size_t(i)] *
                            2.5066282749176025 / std::exp(-x * x / 2.0);
      }
    }
  }
  return W;
}

}  // namespace

void no_density_scores(std::span<const int32_t> IY, std::span<double> TH, std::span<double> SE) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const std::size_t n = std::size_t(NPAT), d = std::size_t(std::clamp(FACINF.FACTORS, 1, MAX_DIMS));
  rt::write(UNIT_LISTING,
            "(/' *** NOTE *** THE CORRELATION MATRIX OF THE TRAITS IS NOT POSITIVE DEFINITE: ',"
            "'THE TRAITS HAVE NO DENSITY, AND NO PATTERN GETS A SCORE')");
  const double none = std::numeric_limits<double>::quiet_NaN();
  for (std::size_t q = 0; q < n; ++q) {
    for (std::size_t k = 0; k < d; ++k) {
      if (k * n + q < TH.size()) TH[k * n + q] = none;
      if (k * n + q < SE.size()) SE[k * n + q] = none;
    }
    const std::size_t f = std::size_t(IVB) * n + q;
    if (d * n + q < TH.size() && f < IY.size())
      TH[d * n + q] = NTOTAL > 0 ? double(IY[f]) / NTOTAL : 0.0;
  }
}

void eap_scores(std::span<const int32_t> IY, std::span<const double> X, std::span<double> TH,
                std::span<double> SE) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = std::clamp(FACINF.FACTORS, 1, MAX_DIMS);
  const int32_t Q = std::clamp(RUNOPT.NQUAD, 1, int32_t(QUADGR.QNODE.size()));
  const int32_t M = std::clamp(RUNOPT.MAXCAT, 1, MAX_CATEGORIES);
  const std::size_t n = std::size_t(NPAT), d = std::size_t(D);
  if (IY.size() < n * std::size_t(IVB + 1) || TH.size() < n * (d + 1) || SE.size() < n * d) return;
  std::size_t NG = 1;
  for (int32_t k = 0; k < D; ++k) NG *= std::size_t(Q);
  const std::vector<double> W = grid_weights(X, Q, D, NG);
  if (W.empty()) {
    no_density_scores(IY, TH, SE);
    return;
  }

  // Per group: the trait values of every point and the probability of every
  // item, category and point.
  std::vector<double> theta(NG * d), prob(std::size_t(IVB) * std::size_t(M) * NG, 1.0);
  std::vector<double> LK(NG, 0.0), P(std::size_t(M), 0.0);
  std::vector<int32_t> digit(d, 0);
  ItemTerms it;
  const std::vector<int32_t> group = pattern_groups(NPAT);
  int32_t g = 0;
  for (int32_t p = 1; p <= NPAT; ++p) {
    const std::size_t q = std::size_t(p - 1);
    const int32_t grp = group[q];
    if (grp < 1) continue;
    if (grp != g) {
      g = grp;
      double mu = 0.0, sigma = 1.0;
      GETMEANSD(X, g, mu, sigma);
      // Each trait's own SD as the grid reads it (TraitScales).
      const TraitScales scales(X, g);
      std::fill(digit.begin(), digit.end(), 0);
      for (std::size_t K = 0; K < NG; ++K) {
        for (std::size_t k = 0; k < d; ++k)
          theta[K * d + k] = QUADGR.QNODE[std::size_t(digit[k])] * (sigma * NODE_SCALE[k]) + mu;
        for (int32_t k = D - 1; k >= 0; --k) {
          if (++digit[std::size_t(k)] < Q) break;
          digit[std::size_t(k)] = 0;
        }
      }
      for (int32_t j = 1; j <= IVB; ++j) {
        const int32_t r = (g - 1) * IVB + j;
        if (r > PatternMatrixRecord::ROWS) continue;
        resolve_item(r, X, it);
        const int32_t K = std::clamp(it.K, 1, M);
        for (std::size_t pt = 0; pt < NG; ++pt) {
          item_probs(it, &theta[pt * d], std::span<double>(P.data(), std::size_t(K)));
          // A category the item does not have is as improbable as PFUNCAB
          // makes it.
          for (int32_t c = 0; c < M; ++c)
            prob[(std::size_t(j - 1) * std::size_t(M) + std::size_t(c)) * NG + pt] =
                c < K ? P[std::size_t(c)] : PROB_TINY;
        }
      }
    }
    // First pass: the point likelihoods, kept for the second; where every
    // one of them underflows, again from their logarithms, each divided by
    // the largest (the ratios, and so the moments, are unchanged).
    const auto factor = [&](int32_t j, std::size_t K) {
      const int32_t u = IY[std::size_t(j - 1) * n + q];
      if (u < 0 || u >= M) return PROB_TINY;
      return prob_guard(prob[(std::size_t(j - 1) * std::size_t(M) + std::size_t(u)) * NG + K]);
    };
    for (std::size_t K = 0; K < NG; ++K) LK[K] = W[K];
    for (int32_t j = 1; j <= IVB; ++j) {
      if (IY[std::size_t(j - 1) * n + q] >= 998) continue;
      for (std::size_t K = 0; K < NG; ++K) LK[K] *= factor(j, K);
    }
    double L = 0.0;
    for (std::size_t K = 0; K < NG; ++K) L += LK[K];
    if (L < DBL_MIN) {
      double top = -HUGE_VAL;
      for (std::size_t K = 0; K < NG; ++K) {
        double lk = std::log(W[K]);
        for (int32_t j = 1; j <= IVB; ++j)
          if (IY[std::size_t(j - 1) * n + q] < 998) lk += std::log(factor(j, K));
        LK[K] = lk;
        top = std::max(top, lk);
      }
      L = 0.0;
      for (std::size_t K = 0; K < NG; ++K) {
        LK[K] = std::isfinite(top) ? std::exp(LK[K] - top) : 0.0;
        L += LK[K];
      }
    }
    for (std::size_t k = 0; k < d; ++k) {
      double s = 0.0;
      for (std::size_t K = 0; K < NG; ++K) s += theta[K * d + k] * LK[K];
      const double mean = s / L;
      double v = 0.0;
      for (std::size_t K = 0; K < NG; ++K) {
        const double dev = theta[K * d + k] - mean;
        v += dev * dev * LK[K];
      }
      TH[k * n + q] = mean;
      SE[k * n + q] = std::sqrt(v / L);
    }
    const double freq = double(IY[std::size_t(IVB) * n + q]);
    TH[d * n + q] = NTOTAL > 0 ? freq / NTOTAL : 0.0;
  }
}

// The parameter file named by the MODEL keyword PF: its items replace the
// first items' intercepts and first slopes in X and their labels. Every
// check comes before the first change, so a refused file leaves X and the
// labels as they were.
namespace {

[[noreturn]] void refuse_parameter_file(const std::string& name, const std::string& what) {
  const std::string text = " PARAMETER FILE " + name + what;
  rt::write(UNIT_LISTING, "(' *** ERROR ***',A)", {std::string_view(text)});
  rt::stop(1, " *** ERROR ***" + text);
}

// The file PF names, as its reader finds it: beside the model file, then in
// the listing's folder.
std::string given_file_path(const std::string& name) {
  return input_file_name(name, listing_folder());
}

// The model's side of the checks: every item of a family the file can hold
// (a parameter CSV file: dichotomous items; the ZUV item parameter file:
// dichotomous, partial credit and graded items, for it holds no locations
// of rating scale items and no category slopes of nominal items), and room
// for the slots in the parameter tables.
void check_model_for(const std::string& name) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const bool zuv = is_zuv_file(given_file_path(name));
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
    if (!zuv && t != 1 && t < 10)
      refuse_parameter_file(name, rt::format("(A,I4,A)", {": ITEM", j,
                                                          " IS NOT DICHOTOMOUS; GIVEN PARAMETERS "
                                                          "NEED A MODEL OF DICHOTOMOUS ITEMS"}));
    if (zuv && (t == 3 || t == 5))
      refuse_parameter_file(
          name, rt::format("(A,I4,A,A)",
                           {": ITEM", j, t == 3 ? " IS A RATING SCALE ITEM" : " IS A NOMINAL ITEM",
                            t == 3 ? "; THE ITEM PARAMETER FILE HOLDS NO LOCATIONS OF RATING "
                                     "SCALE ITEMS"
                                   : "; THE ITEM PARAMETER FILE HOLDS NO CATEGORY SLOPES OF "
                                     "NOMINAL ITEMS"}));
  }
  if (RUNOPT.MAXCAT + FACINF.FACTORS + 2 > PatternMatrixRecord::SLOTS ||
      NGRP * IVB > PatternMatrixRecord::ROWS)
    refuse_parameter_file(name, ": THE MODEL HAS NO ROOM FOR THEM");
}

// The largest slope and the largest difficulty (in size) a parameter file
// may give.
constexpr double kGivenLimit = 1000.0;

// A name as the file and the model compare it: without blanks around it,
// in upper case.
std::string comparable(std::string_view text) {
  const std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  const std::size_t b = text.find_last_not_of(' ');
  std::string out(text.substr(a, b - a + 1));
  for (char& ch : out)
    if (ch >= 'a' && ch <= 'z') ch = char(ch - 'a' + 'A');
  return out;
}

// The item (1..IVB) that each item line of the file names, by the labels of
// the model's items (variable INDX(j) for item j). A name that is no item,
// an item named on two lines, or an item without a line stops the run
// naming the file (and the line).
std::vector<int32_t> match_names(const std::string& file, std::span<const std::string> NAMES,
                                 std::span<const int32_t> INDX, std::span<const char> LABELS,
                                 int32_t IVB) {
  std::vector<std::string> label(std::size_t(std::max(IVB, 0)));
  for (int32_t j = 1; j <= IVB && std::size_t(j) <= INDX.size(); ++j) {
    const int64_t at = (int64_t(INDX[std::size_t(j - 1)]) - 1) * 32;
    if (at >= 0 && at + 32 <= int64_t(LABELS.size()))
      label[std::size_t(j - 1)] = comparable(std::string_view(LABELS.data() + at, 32));
  }
  std::vector<int32_t> item_of(NAMES.size(), 0);
  std::vector<int32_t> line_of(label.size(), 0);
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    const int32_t line = int32_t(i) + 2;
    const std::string want = comparable(NAMES[i]);
    const auto found = std::find(label.begin(), label.end(), want);
    if (want.empty() || found == label.end())
      refuse_parameter_file(file, rt::format("(' LINE',I5,': ',A,' IS NO ITEM OF THE MODEL')",
                                             {line, std::string_view(want)}));
    const std::size_t j = std::size_t(found - label.begin());
    if (line_of[j] != 0)
      refuse_parameter_file(file,
                            rt::format("(' LINE',I5,': ITEM ',A,' STANDS ON LINE',I5,' ALREADY')",
                                       {line, std::string_view(want), line_of[j]}));
    line_of[j] = line;
    item_of[i] = int32_t(j) + 1;
  }
  for (std::size_t j = 0; j < label.size(); ++j)
    if (line_of[j] == 0)
      refuse_parameter_file(file, rt::format("(': ITEM ',A,' OF THE MODEL HAS NO LINE')",
                                             {std::string_view(label[j])}));
  return item_of;
}

// The item (1..IVB) that each row of the ZUV item parameter file names. The
// file keeps a label's first 8 characters: a row's name picks the item
// whose label begins so (letter case and blanks around it aside), and rows
// of one name take the items of labels that begin alike in their order.
// A name that is no item, more rows of a name than such items, or an item
// without a row stops the run naming the file and the row.
std::vector<int32_t> match_rows(const std::string& file, std::span<const std::string> NAMES,
                                std::span<const int32_t> INDX, std::span<const char> LABELS,
                                int32_t IVB) {
  constexpr std::size_t kKept = 8;
  std::vector<std::string> key(std::size_t(std::max(IVB, 0))), label(key.size());
  for (int32_t j = 1; j <= IVB && std::size_t(j) <= INDX.size(); ++j) {
    const int64_t at = (int64_t(INDX[std::size_t(j - 1)]) - 1) * 32;
    if (at < 0 || at + 32 > int64_t(LABELS.size())) continue;
    label[std::size_t(j - 1)] = comparable(std::string_view(LABELS.data() + at, 32));
    key[std::size_t(j - 1)] = comparable(std::string_view(LABELS.data() + at, kKept));
  }
  std::vector<int32_t> item_of(NAMES.size(), 0), row_of(key.size(), 0);
  for (std::size_t i = 0; i < NAMES.size(); ++i) {
    const int32_t row = int32_t(i) + 1;
    const std::string want = comparable(NAMES[i]);
    std::size_t j = 0, taken = key.size();
    for (; j < key.size(); ++j) {
      if (want.empty() || key[j] != want) continue;
      if (row_of[j] == 0) break;
      taken = j;
    }
    if (j == key.size() && taken == key.size())
      refuse_parameter_file(file, rt::format("(' ROW',I5,': ',A,' IS NO ITEM OF THE MODEL')",
                                             {row, std::string_view(want)}));
    if (j == key.size())
      refuse_parameter_file(file,
                            rt::format("(' ROW',I5,': ITEM ',A,' STANDS ON ROW',I5,' ALREADY')",
                                       {row, std::string_view(label[taken]), row_of[taken]}));
    row_of[j] = row;
    item_of[i] = int32_t(j) + 1;
  }
  for (std::size_t j = 0; j < key.size(); ++j)
    if (row_of[j] == 0)
      refuse_parameter_file(file, rt::format("(': ITEM ',A,' OF THE MODEL HAS NO ROW')",
                                             {std::string_view(label[j])}));
  return item_of;
}

// The value of every slot of item J (1-based slots of its PATTERN MATRIX
// row in group 1) that the ZUV file's row I gives, NaN where it gives none:
// the lower asymptote (slot 1), the category values (slots k + 2; a
// partial credit item's intersections B_k turned back into its values
// a_1 B_k + v_(k-1), v the value the model holds for slot k + 1, as the
// writer took them apart) and the slopes (slots MAXCAT + 2 + d).
std::vector<double> row_slot_values(const ItemParameterFile& f, int32_t i, int32_t j,
                                    std::span<const double> X) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const double none = std::numeric_limits<double>::quiet_NaN();
  const std::size_t r = std::size_t(i);
  std::vector<double> v(std::size_t(PatternMatrixRecord::SLOTS) + 1, none);
  // The value the model will hold in slot S: the file's for a free slot,
  // else the slot's own.
  const auto held = [&](int32_t s) {
    return PATTERN_MATRIX.at(j, s) >= 1 ? v[std::size_t(s)]
                                        : code_value(PATTERN_MATRIX.at(j, s), X);
  };
  if (!f.guessing.empty()) v[1] = f.guessing[r];
  for (int32_t d = 1; d <= D && std::size_t(d) <= f.alpha.size(); ++d)
    v[std::size_t(M + 2 + d)] = f.alpha[std::size_t(d - 1)][r];
  const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
  const int32_t K = (t == 1 || t >= 10) ? 2 : ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
  for (int32_t k = 1; k <= K - 1 && std::size_t(k) <= f.beta.size() && k + 2 <= M + 1; ++k) {
    double b = f.beta[std::size_t(k - 1)][r];
    if (t == 2 && PATTERN_MATRIX.at(j, k + 2) >= 1)
      b = held(M + 3) * b + (k == 1 ? 0.0 : held(k + 1));
    v[std::size_t(k + 2)] = b;
  }
  return v;
}

// The name of slot S as the file's column names it.
std::string column_name(int32_t s) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  if (s == 1) return "GUESSING";
  if (s > M + 2) return D == 1 ? std::string("ALPHA") : "ALPHA" + std::to_string(s - M - 2);
  return M == 2 ? std::string("BETA(B)") : "BETA(B" + std::to_string(s - 2) + ")";
}

// The slots of item J's row that the ZUV file holds.
std::vector<int32_t> file_slots(int32_t j) {
  const int32_t M = RUNOPT.MAXCAT, D = FACINF.FACTORS;
  const int32_t t = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)];
  const int32_t K = (t == 1 || t >= 10) ? 2 : ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
  std::vector<int32_t> slots{1};
  for (int32_t k = 1; k <= K - 1; ++k) slots.push_back(k + 2);
  for (int32_t d = 1; d <= D; ++d) slots.push_back(M + 2 + d);
  return slots;
}

// The listing's lines of the values a ZUV file gave: its columns and one
// line per row, a value the row has not as a dash.
void list_zuv_parameters(const ItemParameterFile& f) {
  std::string heading = "ITEMNAME    ";
  const auto cell = [](std::string text) {
    return text.size() >= 12 ? text : std::string(12 - text.size(), ' ') + text;
  };
  const int32_t K = int32_t(f.beta.size()), D = int32_t(f.alpha.size());
  for (int32_t k = 1; k <= K; ++k)
    heading += cell(K == 1 ? std::string("BETA(B)") : "BETA(B" + std::to_string(k) + ")");
  for (int32_t d = 1; d <= D; ++d)
    heading += cell(D == 1 ? std::string("ALPHA") : "ALPHA" + std::to_string(d));
  if (!f.guessing.empty()) heading += cell("GUESSING");
  rt::write(UNIT_LISTING, "(/,/,'INTERCEPTED ITEM PARAMETERS')");
  rt::write(UNIT_LISTING, "(A)", {std::string_view(heading)});
  const auto value = [&](double x) {
    return std::isfinite(x) ? rt::format("(F12.5)", {x}) : cell("-");
  };
  for (int32_t i = 0; i < f.rows(); ++i) {
    std::string line = rt::format("(A12)", {std::string_view(f.names[std::size_t(i)])});
    for (const auto& col : f.beta) line += value(col[std::size_t(i)]);
    for (const auto& col : f.alpha) line += value(col[std::size_t(i)]);
    if (!f.guessing.empty()) line += value(f.guessing[std::size_t(i)]);
    rt::write(UNIT_LISTING, "(A)", {std::string_view(line)});
  }
}

// The parameter numbers (1-based, into X) that the last file read set.
std::vector<int32_t>& given_numbers() {
  static std::vector<int32_t> numbers;
  return numbers;
}

std::string given_file_name() { return std::string(FILENM[195].trimmed()); }
bool given_file_named() { return !given_file_name().empty() && FILENM[195][0] != ' '; }

// The value that free code CODE stands for in X, as its number (1-based)
// into X; 0 when the code is not a free parameter.
int32_t free_number(int32_t code, std::span<const double> X) {
  const int32_t m =
      code >= 1 && code <= Parmap::PARAMS ? PARMAP.renumber[std::size_t(code - 1)] : 0;
  return m >= 1 && std::size_t(m) <= X.size() && m <= std::max(PARVAL.NFRCE, 0) ? m : 0;
}

// The checks of the ZUV item parameter file F, named NAME, that need no
// values: it holds items, no more than the model, slopes of as many
// dimensions, the model's items by name (match_rows) and no item of a
// family it cannot hold (check_model_for). The item of each row.
std::vector<int32_t> check_zuv_rows(const std::string& name, const ItemParameterFile& f,
                                    std::span<const int32_t> INDX, std::span<const char> LABELS) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t D = FACINF.FACTORS, N = f.rows();
  if (N == 0) refuse_parameter_file(name, ": THE FILE HOLDS NO ITEM");
  if (N > IVB)
    refuse_parameter_file(
        name, rt::format("(' ROW',I5,': MORE ITEMS THAN THE MODEL HAS (',I4,')')", {IVB + 1, IVB}));
  if (int32_t(f.alpha.size()) != D)
    refuse_parameter_file(name, rt::format("(': THE FILE HOLDS',I3,' SLOPES PER ITEM; THE MODEL "
                                           "HAS',I3,' DIMENSIONS')",
                                           {int32_t(f.alpha.size()), D}));
  std::vector<int32_t> item_of = match_rows(name, f.names, INDX, LABELS, IVB);
  check_model_for(name);
  return item_of;
}

// The ZUV item parameter file that PF names, read into F; false for a file
// that is no ZUV file (a parameter CSV file). A ZUV file of other columns,
// or one that cannot be read, stops the run.
bool read_given_zuv(const std::string& name, ItemParameterFile& f) {
  std::string why;
  switch (read_item_parameter_zuv(given_file_path(name), f, why)) {
    case ZuvParameters::read:
      return true;
    case ZuvParameters::damaged:
      refuse_parameter_file(name, ": THE ZUV FILE CANNOT BE READ: " + why);
    case ZuvParameters::other_layout:
      refuse_parameter_file(name,
                            ": A ZUV FILE WITHOUT THE COLUMNS OF THE ITEM PARAMETER FILE "
                            "(ITEMNAME, BETA(B), ALPHA)");
    case ZuvParameters::not_zuv:
      break;
  }
  return false;
}

// Takes the ZUV item parameter file F, named NAME, into X: every check
// first (rows, dimensions, names, families, a value for every free slot, a
// lower asymptote within 0 to 1), then the value of each row in every free
// slot of its item's row in every group. A slot that is not free keeps its
// value, with a note where the file gives another.
void take_zuv_parameters(std::span<double> X, std::span<const int32_t> INDX,
                         std::span<const char> LABELS, const std::string& name,
                         const ItemParameterFile& f) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const int32_t N = f.rows();
  const std::vector<int32_t> item_of = check_zuv_rows(name, f, INDX, LABELS);
  std::vector<std::vector<double>> values(static_cast<std::size_t>(N));
  for (int32_t i = 0; i < N; ++i) {
    const int32_t j = item_of[std::size_t(i)];
    values[std::size_t(i)] = row_slot_values(f, i, j, X);
    for (const int32_t s : file_slots(j)) {
      if (PATTERN_MATRIX.at(j, s) < 1) continue;
      const double v = values[std::size_t(i)][std::size_t(s)];
      if (!std::isfinite(v))
        refuse_parameter_file(name, rt::format("(' ROW',I5,': ITEM ',A,' HAS NO VALUE IN ',A)",
                                               {i + 1, std::string_view(f.names[std::size_t(i)]),
                                                std::string_view(column_name(s))}));
      if (s == 1 && !(v >= 0.0 && v < 1.0))
        refuse_parameter_file(
            name, rt::format("(' ROW',I5,': ITEM ',A,' HAS A GUESSING VALUE OUTSIDE 0 TO 1')",
                             {i + 1, std::string_view(f.names[std::size_t(i)])}));
    }
  }
  list_zuv_parameters(f);
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t i = 0; i < N; ++i) {
      const int32_t j = item_of[std::size_t(i)];
      for (const int32_t s : file_slots(j)) {
        const int32_t code = PATTERN_MATRIX.at((g - 1) * IVB + j, s);
        const double v = values[std::size_t(i)][std::size_t(s)];
        if (const int32_t m = free_number(code, X); m > 0) {
          X[std::size_t(m - 1)] = v;
          given_numbers().push_back(m);
        } else if (g == 1 && code != 0 && std::isfinite(v) && v != code_value(code, X)) {
          rt::write(UNIT_LISTING,
                    "(' *** NOTE *** ITEM',I4,': ITS ',A,' IS NOT FREE AND KEEPS ITS VALUE')",
                    {j, std::string_view(column_name(s))});
        }
      }
    }
}

}  // namespace

void take_given_parameters(std::span<double> X, std::span<const int32_t> INDX,
                           std::span<const char> LABELS) {
  given_numbers().clear();
  if (!given_file_named()) return;
  const std::string name = given_file_name();
  rt::write(UNIT_LISTING, "('PARA FILE=',A)", {std::string_view(name)});
  if (ItemParameterFile zuv; read_given_zuv(name, zuv)) {
    list_parameter_file(name);
    take_zuv_parameters(X, INDX, LABELS, name, zuv);
    return;
  }
  std::vector<double> given;
  std::vector<std::string> names;
  int32_t N = 0;
  READPAR(given, names, name, N);

  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NGRP = std::max(GRPCOM.NGRP, 1);
  const int32_t M = RUNOPT.MAXCAT;
  if (N == 0) refuse_parameter_file(name, ": NO ITEM LINE AFTER THE HEADER LINE");
  if (N > IVB)
    refuse_parameter_file(
        name, rt::format("(' LINE',I5,': MORE ITEMS THAN THE MODEL HAS (',I4,')')", {IVB + 2, IVB}));
  // The file's line i + 1 (the header is line 1) holds item i of the file.
  // Its slope scales the trait and a*b is the intercept the model takes:
  // both must be usable numbers.
  for (int32_t i = 1; i <= N; ++i) {
    const std::size_t c = 3 * std::size_t(i - 1);
    const double b = given[c], a = given[c + 1];
    if (!(a > 0.0))
      refuse_parameter_file(
          name, rt::format("(' LINE',I5,': ALPHA (THE SLOPE) IS NOT POSITIVE')", {i + 1}));
    if (!std::isfinite(a * b))
      refuse_parameter_file(
          name, rt::format("(' LINE',I5,': ALPHA*BETA (THE INTERCEPT) IS NOT A FINITE NUMBER')",
                           {i + 1}));
    // Beyond these a trait on the grid of a few units would have one
    // answer to the item whatever its value, and the tables could not show
    // the value.
    if (a > kGivenLimit)
      refuse_parameter_file(name, rt::format("(' LINE',I5,': ALPHA (THE SLOPE) IS ABOVE',I5)",
                                             {i + 1, int32_t(kGivenLimit)}));
    if (std::fabs(b) > kGivenLimit)
      refuse_parameter_file(name, rt::format("(' LINE',I5,': BETA (THE DIFFICULTY) IS OUTSIDE',"
                                             "I6,' TO',I5)",
                                             {i + 1, -int32_t(kGivenLimit), int32_t(kGivenLimit)}));
  }
  // The names decide which item takes which line: each line names an item
  // of the model, no item twice, and every item has its line.
  const std::vector<int32_t> item_of = match_names(name, names, INDX, LABELS, IVB);
  check_model_for(name);
  const int32_t slope = M + 3;

  rt::write(UNIT_LISTING, "(/,/,'INTERCEPTED ITEM PARAMETERS')");
  rt::write(UNIT_LISTING, "('ITEMNAME         BETA(B)      ALPHA')");
  for (int32_t j = 1; j <= N; ++j) {
    const std::size_t c = 3 * std::size_t(j - 1);
    rt::write(UNIT_LISTING, "(A12,2F12.5)",
              {std::string_view(names[std::size_t(j - 1)]), given[c], given[c + 1]});
  }
  // Item j's slope a and intercept a*b (the logit a*theta - slot 3) in
  // every group's row of the item; a fixed slot keeps its value.
  const auto assign = [&](int32_t g, int32_t j, int32_t s, double v, const char* what) {
    const int32_t code = PATTERN_MATRIX.at((g - 1) * IVB + j, s);
    const int32_t m =
        code >= 1 && code <= Parmap::PARAMS ? PARMAP.renumber[std::size_t(code - 1)] : 0;
    if (m >= 1 && std::size_t(m) <= X.size() && m <= std::max(PARVAL.NFRCE, 0)) {
      X[std::size_t(m - 1)] = v;
      given_numbers().push_back(m);
    } else {
      rt::write(
          UNIT_LISTING,
          "(' *** NOTE *** ITEM',I4,' GROUP',I3,': THE ',A,' IS NOT FREE AND KEEPS ITS VALUE')",
          {j, g, std::string_view(what)});
    }
  };
  for (int32_t g = 1; g <= NGRP; ++g)
    for (int32_t i = 1; i <= N; ++i) {
      const std::size_t c = 3 * std::size_t(i - 1);
      const int32_t j = item_of[std::size_t(i - 1)];
      assign(g, j, 3, given[c + 1] * given[c], "INTERCEPT");
      assign(g, j, slope, given[c + 1], "SLOPE");
    }
}

bool given_parameter_file_named() { return given_file_named(); }

bool given_parameters_read() {
  return given_file_named() &&
         ((RUNOPT.LTRAIT >= 1 && RUNOPT.LTRAIT <= 3) || TECOPT.LDMETH >= 1);
}

std::span<const int32_t> given_parameter_numbers() { return given_numbers(); }

void check_given_parameter_model(std::span<const int32_t> INDX, std::span<const char> LABELS) {
  if (!given_file_named()) return;
  const std::string name = given_file_name();
  if (ItemParameterFile zuv; read_given_zuv(name, zuv))
    check_zuv_rows(name, zuv, INDX, LABELS);
  else
    check_model_for(name);
}

void APABILI(std::span<double> X, std::span<double> TH, std::span<double> SE,
             std::span<const int32_t> IC, std::span<const int32_t> INDX, std::span<char> LABELS,
             int32_t MODE) {
  const std::vector<int32_t> IY = read_pattern_table();
  take_given_parameters(X, INDX, LABELS);
  eap_scores(IY, X, TH, SE);
  if (MODE == 1) return;

  const std::size_t cases = std::size_t(std::max(NTOTAL, 0));
  const std::size_t items = std::size_t(std::max(DATDES.IVB, 0));
  std::vector<double> pin(cases), pout(cases), iin(items), iout(items), qout(items), qin(items);
  MSFIT(TH, pin, pout, iin, iout, IC, X, qout, qin, IY);
  CaseFit fit{pin, pout, [&] { msfit_block(iin, iout, qout, qin, INDX, LABELS); }};
  score_output("EAP", 1, X, TH, SE, IC, INDX, LABELS, IY, &fit);
}

}  // namespace pellam
