// classmix.cpp: the latent class analysis of a run and the class assignment
// (see classmix.h).
#include "core/output_files.h"
#include "analyses/classmix.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "analyses/cxem.h"
#include "analyses/expecto.h"
#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/units.h"
#include "data/casewords.h"
#include "output/outfile.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t kMaxClasses = 10;

// Items whose responses the analysis raises by one (categories 1..K).
bool raised(int32_t K) { return K >= 3 && K <= 10; }

std::span<const int32_t> cspan(const std::vector<int32_t>& v) { return v; }
std::span<const double> cspan(const std::vector<double>& v) { return v; }

// The listing lines of the estimates.
void list_estimates(const LatentClassLayout& lay, const LatentClassFit& fit,
                    std::span<const char> LABELS, std::span<const int32_t> INDX,
                    std::span<const int32_t> JNDX) {
  const int NC = lay.NCLASS;
  rt::write(UNIT_LISTING, "(//'  MAXIMUM LIKELIHOOD ESTIMATES'/)");
  rt::write(UNIT_LISTING, "(3X,'ESTIMATED ETA PARAMETERS'/)");
  rt::write(UNIT_LISTING, "(4X,5(F6.4,2X))", {cspan(fit.ETA)});

  const std::size_t nb = std::size_t(lay.NPB());
  if (nb >= 1) {
    std::vector<int32_t> heads(nb);
    for (std::size_t k = 0; k < nb; ++k) heads[k] = INDX[std::size_t(lay.OB[k] - 1)];
    rt::write(UNIT_LISTING,
              "(/3X,'ESTIMATED PI PARAMETERS FOR BINARY ITEMS'/3X,'CLASS',5X,10(I6,2X))",
              {cspan(heads)});
    std::vector<double> pi(nb), qi(nb);
    for (int c = 0; c < NC; ++c) {
      for (std::size_t k = 0; k < nb; ++k) {
        pi[k] = fit.PI[lc_pi(lay, int(k), c)];
        qi[k] = 1.0 - pi[k];
      }
      rt::write(UNIT_LISTING, "(4X,I4,5X,10(F6.4,2X))", {int32_t(c + 1), cspan(pi)});
      rt::write(UNIT_LISTING, "(4X,I4,5X,10(F6.4,2X))", {int32_t(c + 1), cspan(qi)});
    }
  }

  const std::size_t nx = std::size_t(lay.NPC());
  if (nx >= 1) {
    rt::write(UNIT_LISTING, "(/3X,'ESTIMATED MEANS FOR CONTINUOUS ITEMS'/)");
    std::vector<std::string> names(nx);
    std::vector<rt::Item> items;
    for (std::size_t k = 0; k < nx; ++k) {
      const int32_t m = lay.OX[k];
      names[k] = item_label(LABELS, m >= 1 && std::size_t(m) <= JNDX.size() ? JNDX[std::size_t(m - 1)] : 0, 9);
    }
    for (const std::string& s : names) items.emplace_back(std::string_view(s));
    rt::write(UNIT_LISTING, "(3X,'CL',3X,10(A9,1X))", std::span<const rt::Item>(items));
    std::vector<double> mu(nx);
    for (int c = 0; c < NC; ++c) {
      for (std::size_t k = 0; k < nx; ++k) mu[k] = fit.MEAN[k + nx * std::size_t(c)];
      rt::write(UNIT_LISTING, "(I4,4X,10(F8.4,2X)/)", {int32_t(c + 1), cspan(mu)});
    }
    rt::write(UNIT_LISTING, "(/3X,'ESTIMATED VARIANCES'/)");
    rt::write(UNIT_LISTING, "(8X,10(F8.4,2X))", {cspan(fit.VAR)});
  }

  if (lay.NPO() >= 1) {
    rt::write(UNIT_LISTING,
              "(/3X,'ESTIMATED CATEGORY PROBABILITIES FOR ORDINAL',' ITEMS'/3X,'ITEM',2X,'NAMES',"
              "8X,'CLASS',5X,'CATEGORY PROBABILITIES')");
    for (int k = 0; k < lay.NPO(); ++k) {
      const int32_t K = lay.O[std::size_t(k)] / 1000, j = lay.O[std::size_t(k)] % 1000;
      const int32_t v = INDX[std::size_t(j - 1)];
      const std::string name = item_label(LABELS, v, 10);
      std::vector<double> p(static_cast<std::size_t>(K));
      for (int c = 0; c < NC; ++c) {
        for (int x = 0; x < K; ++x) p[std::size_t(x)] = fit.PROB[lc_ord(lay, k, x, c)];
        if (c == 0)
          rt::write(UNIT_LISTING, "(3X,I4,2X,A10,4X,I4,4X,10(F10.7,2X))",
                    {v, std::string_view(name), int32_t(1), cspan(p)});
        else
          rt::write(UNIT_LISTING, "(7X,16X,I4,4X,10(F10.7,2X))", {int32_t(c + 1), cspan(p)});
      }
    }
  }
}

// The posterior table: per pattern its frequency, posteriors, class and the
// responses of the binary and ordinal items in item order.
void list_posteriors(const LatentClassLayout& lay, const LatentClassFit& fit,
                     std::span<const int32_t> IY, std::span<const int32_t> CLASS,
                     std::span<const int32_t> modelled) {
  const int NC = lay.NCLASS;
  const std::size_t P = std::size_t(lay.NPAT);
  rt::write(UNIT_LISTING, "(/)");
  rt::write(UNIT_LISTING, "(2X,'POSTERIOR PROBABILITIES AND CLASS',' ASSIGNMENT')");
  // The gap before "CLASS" ends it above the class column; one class keeps
  // a single blank.
  const int32_t gap = std::max(11 * NC - 16, 1);
  std::string head = "('  FREQ',2X,'POSTERIOR PROP.',";
  if (gap < 10) head += ' ';
  head.append(std::to_string(gap)).append("X,'CLASS',3X,'RESPONSE PATTERNS')");
  rt::write(UNIT_LISTING, head);
  // Beyond 60 responses, further lines of 60 fields under the first.
  std::string row = "(I6,";
  row.append(std::to_string(NC)).append("(F10.6,1X),2X,I4,2X,60I2:/(");
  row.append(std::to_string(11 * NC + 14)).append("X,60I2))");
  std::vector<double> h(static_cast<std::size_t>(NC));
  std::vector<int32_t> x(modelled.size());
  for (std::size_t i = 0; i < P; ++i) {
    for (int c = 0; c < NC; ++c) h[std::size_t(c)] = fit.H[i + P * std::size_t(c)];
    for (std::size_t m = 0; m < modelled.size(); ++m)
      x[m] = IY[i + P * std::size_t(modelled[m] - 1)];
    const int32_t f = IY[i + P * std::size_t(lay.IVB)];
    rt::write(UNIT_LISTING, row, {f, cspan(h), CLASS[i], cspan(x)});
  }
}

// The class of every case, in case order, as little-endian doubles.
void write_class_file(std::span<const int32_t> RESP, int32_t NCASE, int32_t IVB,
                      std::span<const int32_t> CLASS) {
  const std::string name = listing_output_name("LCCLASS2KDF.TMP");
  if (!open_output(UNIT_HANDOFF, name, rt::Form::Stream)) return;
  std::vector<std::byte> bytes(std::size_t(NCASE) * 8);
  const std::size_t map = std::size_t(IVB) * std::size_t(NCASE);
  for (int32_t k = 0; k < NCASE; ++k) {
    const int32_t p = RESP[map + std::size_t(k)];
    const double c =
        p >= 1 && std::size_t(p) <= CLASS.size() ? double(CLASS[std::size_t(p - 1)]) : 0.0;
    uint64_t u = std::bit_cast<uint64_t>(c);
    for (int b = 0; b < 8; ++b) bytes[std::size_t(k) * 8 + std::size_t(b)] = std::byte((u >> (8 * b)) & 0xFFu);
  }
  rt::write_bytes(UNIT_HANDOFF, bytes);
  if (close_output(UNIT_HANDOFF, name, true))
    rt::write(UNIT_LISTING, "(/' THE CLASS OF EVERY CASE IS WRITTEN IN ',A)",
              {std::string_view(name)});
}

// The starts of the fit: where each began (the seed word before its
// draw), where it ended and how.
struct LatentClassStart {
  double seed = 0.0;
  double loglik = 0.0;
  int32_t iterations = 0;
  int32_t status = 0;
  bool converged = false;
};

// Log-likelihoods closer than this are one maximum.
constexpr double kSameMaximum = 1.0e-3;

// The start kept: the highest log-likelihood among the starts that
// converged (all, where none did); the first of those within kSameMaximum
// of it, so that rounding does not choose among starts at one maximum.
std::size_t best_start(const std::vector<LatentClassStart>& starts) {
  bool any = false;
  for (const LatentClassStart& s : starts) any = any || (s.status == 0 && s.converged);
  const auto eligible = [&](const LatentClassStart& s) {
    return s.status == 0 && std::isfinite(s.loglik) && (s.converged || !any);
  };
  double top = -HUGE_VAL;
  for (const LatentClassStart& s : starts)
    if (eligible(s)) top = std::max(top, s.loglik);
  for (std::size_t k = 0; k < starts.size(); ++k)
    if (eligible(starts[k]) && starts[k].loglik >= top - kSameMaximum) return k;
  return 0;
}

// The table of the starts under the verdict, and a note where the starts
// that converged reached different maxima.
void list_starts(const std::vector<LatentClassStart>& starts, std::size_t kept) {
  rt::write(UNIT_LISTING,
            "(/2X,I0,' STARTS FROM RANDOM POSTERIORS, EACH DRAWN AFTER THE ONE BEFORE FROM THE ',"
            "'SEED 3563456;'/2X,'THE FIT ABOVE IS THAT OF START ',I0,', THE BEST END POINT:'/)",
            {int32_t(starts.size()), int32_t(kept + 1)});
  rt::write(UNIT_LISTING, "(2X,'START',3X,'ITERATIONS',3X,'LOGLIKELIHOOD',3X,'VERDICT')");
  std::vector<double> maxima;  // the distinct maxima the converged starts reached
  std::vector<int32_t> count;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const LatentClassStart& s = starts[k];
    const std::string_view verdict = s.status != 0 ? "NO FIT (A VARIABLE WITHOUT VARIANCE)"
                                     : s.converged ? "CONVERGED"
                                                   : "ITERATION LIMIT REACHED";
    if (s.status != 0)
      rt::write(UNIT_LISTING, "(2X,I5,3X,I10,3X,13X,3X,A)",
                {int32_t(k + 1), s.iterations, verdict});
    else
      rt::write(UNIT_LISTING, "(2X,I5,3X,I10,3X,F13.3,3X,A)",
                {int32_t(k + 1), s.iterations, s.loglik, verdict});
    if (s.status != 0 || !s.converged) continue;
    std::size_t m = 0;
    while (m < maxima.size() && std::fabs(maxima[m] - s.loglik) > kSameMaximum) ++m;
    if (m == maxima.size()) {
      maxima.push_back(s.loglik);
      count.push_back(0);
    }
    ++count[m];
  }
  if (maxima.size() > 1) {
    std::size_t b = 0;
    for (std::size_t m = 1; m < maxima.size(); ++m)
      if (maxima[m] > maxima[b]) b = m;
    rt::write(UNIT_LISTING,
              "(/' *** NOTE *** THE STARTS REACH ',I0,' DIFFERENT MAXIMA OF THE LIKELIHOOD; THE ',"
              "'HIGHEST, ',F0.3,','/15X,'REACHED BY ',I0,' OF ',I0,' STARTS, IS KEPT.')",
              {int32_t(maxima.size()), maxima[b], count[b], int32_t(starts.size())});
  }
}

[[noreturn]] void pattern_write_error() {
  rt::write(UNIT_LISTING, "(/,/,2X,'PATTERN FILE WRITE ERROR')");
  rt::stop(1);
}

// The hand-back: groups, the rewritten pattern file, and IY, Y and the
// case-to-pattern map in class order.
void hand_back(const LatentClassLayout& lay, std::span<int32_t> IY, std::span<double> Y,
               int32_t NR, std::span<int32_t> RESP, int32_t NCASE,
               std::span<const int32_t> CLASS) {
  const int32_t IVB = lay.IVB, NC = lay.NCLASS;
  const std::size_t P = std::size_t(lay.NPAT), W = std::size_t(IVB) + 1;
  GRPCOM.NGRP = NC;
  GRPCOM.NPATG.fill(0);
  GRPCOM.NCASEG.fill(0);
  // The new order: by class, the old order within a class (a counting sort).
  std::vector<int32_t> first(std::size_t(NC) + 1, 0);
  for (std::size_t i = 0; i < P; ++i) {
    const int32_t c = CLASS[i];
    GRPCOM.NPATG[std::size_t(c - 1)] += 1;
    GRPCOM.NCASEG[std::size_t(c - 1)] += IY[i + P * std::size_t(IVB)];
  }
  for (int32_t c = 1; c <= NC; ++c) first[std::size_t(c)] = first[std::size_t(c - 1)] + GRPCOM.NPATG[std::size_t(c - 1)];
  std::vector<int32_t> order(P), newrow(P);
  {
    std::vector<int32_t> next(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < P; ++i) {
      const int32_t at = next[std::size_t(CLASS[i] - 1)]++;
      order[std::size_t(at)] = int32_t(i);
      newrow[i] = at;
    }
  }

  // The pattern file: header, pattern records, real records.
  if (!rt::is_open(UNIT_PATTERN)) pattern_write_error();
  rt::rewind(UNIT_PATTERN);
  {
    std::vector<int32_t> header(static_cast<std::size_t>(IVB));
    for (int32_t j = 0; j < IVB; ++j) header[std::size_t(j)] = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j)];
    rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(header)));
    std::vector<int32_t> rec(W + 1);
    for (std::size_t r = 0; r < P; ++r) {
      const std::size_t i = std::size_t(order[r]);
      for (std::size_t k = 0; k < W; ++k) rec[k] = IY[i + P * k];
      rec[W] = CLASS[i];
      rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const int32_t>(rec)));
    }
    std::vector<double> real(static_cast<std::size_t>(NR));
    for (std::size_t r = 0; NR >= 1 && r < P; ++r) {
      const std::size_t i = std::size_t(order[r]);
      for (std::size_t k = 0; k < std::size_t(NR); ++k) real[k] = Y[i + P * k];
      rt::write_record(UNIT_PATTERN, std::as_bytes(std::span<const double>(real)));
    }
  }
  if (!rt::flush(UNIT_PATTERN)) pattern_write_error();

  // IY and Y in the new order, IY's responses in the coding of entry.
  {
    std::vector<int32_t> col(P);
    for (std::size_t k = 0; k < W; ++k) {
      const int32_t K = k < std::size_t(IVB) ? ITEM_CATEGORY_TABLE.JITEMC[k] : 0;
      const int32_t shift = k < std::size_t(IVB) && raised(K) ? 1 : 0;
      for (std::size_t r = 0; r < P; ++r) col[r] = IY[std::size_t(order[r]) + P * k] - shift;
      std::copy(col.begin(), col.end(), IY.begin() + std::ptrdiff_t(P * k));
    }
    for (std::size_t r = 0; r < P; ++r) IY[r + P * W] = CLASS[std::size_t(order[r])];
    std::vector<double> ycol(P);
    for (std::size_t k = 0; k < std::size_t(std::max(NR, 0)); ++k) {
      for (std::size_t r = 0; r < P; ++r) ycol[r] = Y[std::size_t(order[r]) + P * k];
      std::copy(ycol.begin(), ycol.end(), Y.begin() + std::ptrdiff_t(P * k));
    }
  }
  // Every case names its pattern's new row.
  const std::size_t map = std::size_t(IVB) * std::size_t(NCASE);
  for (int32_t n = 0; n < NCASE; ++n) {
    int32_t& p = RESP[map + std::size_t(n)];
    if (p >= 1 && std::size_t(p) <= P) p = newrow[std::size_t(p - 1)] + 1;
  }
}

}  // namespace

void ALLOCAT(int32_t NPAT, int32_t NCLASS, std::span<const double> H, std::span<int32_t> CLASS) {
  const std::size_t P = std::size_t(std::max(NPAT, 0));
  for (std::size_t i = 0; i < P; ++i) {
    int32_t best = 1;
    double top = H[i];
    for (int32_t c = 2; c <= NCLASS; ++c) {
      const double h = H[i + P * std::size_t(c - 1)];
      if (h >= top) {
        top = h;
        best = c;
      }
    }
    CLASS[i] = best;
  }
}

LatentClassLimits latent_class_limits() {
  return {TECOPT.TOL_GIVEN ? double(TECOPT.TOL) : kLatentClassTolerance,
          TECOPT.ITENOR_GIVEN ? TECOPT.ITENOR : kLatentClassIterations};
}

void CLASSMIX(std::span<int32_t> RESP, std::span<int32_t> IY, std::span<const char> LABELS,
              std::span<const int32_t> INDX, std::span<const int32_t> JNDX,
              std::span<double> Y) {
  const int32_t NPAT = std::max(DATDES.NNN, 0);
  const int32_t IVB = std::clamp(DATDES.IVB, 0, ItemCategoryTable::ITEMS);
  const int32_t NCONT = std::clamp(TECOPT.NCONT, 0, ItemCategoryTable::ITEMS - IVB);
  const int32_t NC = MLRCOM.MLFLAG > 0 ? MLRCOM.MLNCOV : NCOVT;
  const int32_t NR = NCONT + std::max(NC, 0);
  const std::size_t P = std::size_t(NPAT);
  const auto& JITEMC = ITEM_CATEGORY_TABLE.JITEMC;
  const int32_t level = CTLCOM.print_level;
  // The run sequencer lays the class column right behind the table.
  if (IY.size() < P * (std::size_t(IVB) + 2))
    rt::stop(1, "CLASSMIX: no room for the class column of the pattern table");
  const auto item_var = [&](int32_t j) {
    return j >= 1 && std::size_t(j) <= INDX.size() ? INDX[std::size_t(j - 1)] : 0;
  };

  // 1. Ordinal codes 0..K-1 become 1..K (a missing 998 becomes 999).
  for (int32_t j = 1; j <= IVB; ++j)
    if (raised(JITEMC[std::size_t(j - 1)]))
      for (std::size_t i = 0; i < P; ++i) IY[i + P * std::size_t(j - 1)] += 1;

  // 2. Diagnosis lines.
  if (level == 1) {
    rt::write(UNIT_LISTING, "('<CLASSMIX>')");
    rt::write(UNIT_LISTING, "('JITEMC=',20I3)",
              {std::span<const int32_t>(JITEMC.data(), std::size_t(IVB + NCONT))});
    rt::write(UNIT_LISTING, "('INDX  =',20I3)", {INDX.first(std::min(INDX.size(), std::size_t(IVB)))});
    rt::write(UNIT_LISTING, "('JNDX  =',20I3)", {JNDX.first(std::min(JNDX.size(), std::size_t(NCONT)))});
    std::vector<int32_t> row(std::size_t(IVB) + 1);
    std::vector<double> cont(static_cast<std::size_t>(NCONT));
    const auto show = [&](bool reals) {
      for (int pass = 0; pass < 2; ++pass)
        for (int32_t i = 1; i <= NPAT; ++i) {
          if (pass == 0 ? i > 10 : i <= NPAT - 10) continue;
          const std::size_t r = std::size_t(i - 1);
          if (reals) {
            for (std::size_t k = 0; k < cont.size(); ++k) cont[k] = Y[r + P * k];
            rt::write(UNIT_LISTING, "(I6,20F5.1)", {i, cspan(cont)});
          } else {
            for (std::size_t k = 0; k < row.size(); ++k) row[k] = IY[r + P * k];
            rt::write(UNIT_LISTING, "(I6,20I3)", {i, cspan(row)});
          }
        }
    };
    show(false);
    show(true);
  }

  // 3, 4. The item lists.
  LatentClassLayout lay;
  lay.NCLASS = RUNOPT.NCLASS;
  lay.NPAT = NPAT;
  lay.IVB = IVB;
  lay.NCONT = NCONT;
  lay.MAXCAT = std::max(RUNOPT.MAXCAT, 2);
  std::vector<int32_t> modelled;  // binary and ordinal items, in item order
  for (int32_t j = 1; j <= IVB; ++j) {
    const int32_t K = JITEMC[std::size_t(j - 1)];
    if (K == 2) {
      lay.OB.push_back(j);
    } else if (raised(K)) {
      lay.O.push_back(K * 1000 + j);
      lay.MAXCAT = std::max(lay.MAXCAT, K);
    } else {
      rt::write(UNIT_LISTING,
                "(/' *** NOTE *** ITEM',I5,2X,A12,' HAS',I4,' CATEGORIES; IT IS LEFT OUT OF THE',"
                "' LATENT CLASS ANALYSIS.')",
                {item_var(j), std::string_view(item_label(LABELS, item_var(j), 12)), K});
      continue;
    }
    modelled.push_back(j);
  }
  for (int32_t k = 1; k <= NCONT; ++k)
    if (JITEMC[std::size_t(IVB + k - 1)] >= 11) lay.OX.push_back(k);

  // 5. Diagnosis lines of the lists.
  if (level == 1) {
    rt::write(UNIT_LISTING, "('<CLASSMIX> NPB=',I4,' NPO=',I4,' NPC=',I4)",
              {lay.NPB(), lay.NPO(), lay.NPC()});
    rt::write(UNIT_LISTING, "('  OB =',10I3)", {cspan(lay.OB)});
    rt::write(UNIT_LISTING, "('   O =',10I5)", {cspan(lay.O)});
    rt::write(UNIT_LISTING, "('  OX =',10I3)", {cspan(lay.OX)});
  }

  // 6. The checks.
  const int32_t total = lay.NPB() + lay.NPO() + lay.NPC();
  if (total < 1 || total > IVB + NCONT) {
    rt::write(UNIT_LISTING,
              "(3X,'***ERROR***  NUMBER OF VARIABLES',I4,' MISMATCHED WITH TOTAL # OF VARIABLES')",
              {total});
    rt::stop(1);
  }
  if (lay.NCLASS < 1 || lay.NCLASS > kMaxClasses) {
    rt::write(UNIT_LISTING, "(//3X,'NUMBER OF CLASSES EXCEEDS 10.  PROGRAM STOPPED')");
    rt::stop(1);
  }
  // The classes are fitted to all cases as one sample and then handed back
  // as the groups: groups of the data have no place in the model.
  if (GRPCOM.NGRP > 1) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** GROUP= IS REFUSED BY A LATENT CLASS ANALYSIS, WHICH FITS ALL',"
              "' CASES AS ONE'/15X,'SAMPLE (ITS CLASSES BECOME THE GROUPS): LEAVE GROUP= OUT.')");
    ++RUNOPT.ERRCODE;
    return;
  }
  // The frequencies add up to the cases, or with frequency weights to the
  // weighted count the model is fitted to.
  int64_t fsum = 0;
  for (std::size_t i = 0; i < P; ++i) fsum += IY[i + P * std::size_t(IVB)];
  if (RUNOPT.JFREQ <= 0 && fsum != NTOTAL) {
    rt::write(UNIT_LISTING,
              "('***ERROR*** SUM OF OBSERVED FREQUENCY IS',I5,' ,'/' NOT EQUAL TO THE SAMPLE SIZE ( "
              "',I5,' )')",
              {int32_t(fsum), NTOTAL});
    ++RUNOPT.ERRCODE;
  }
  lay.N = double(fsum);
  // Items left out of the analysis add no parameters and no cells.
  std::vector<int32_t> ncat(std::size_t(IVB), 1);
  for (const int32_t j : modelled) ncat[std::size_t(j - 1)] = JITEMC[std::size_t(j - 1)];
  // More parameters than the response patterns can carry (more classes than
  // the items tell apart, or more than the cases): no EM can find the one
  // maximum of such a model. Continuous variables carry more than their
  // patterns, so the count does not bound a model that has them.
  if (const LatentClassSize size = latent_class_size(lay, ncat);
      lay.NPC() == 0 && size.degrees_of_freedom < 0) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** THE',I3,'-CLASS MODEL OF THESE ITEMS HAS',I6,' PARAMETERS, BUT ',"
              "'ITS DATA CARRY'/15X,'AT MOST',I6,' FREQUENCIES (THE CASES, OR THE RESPONSE ',"
              "'PATTERNS LESS ONE):'/15X,'DEGREES OF FREEDOM',I7,'. THE CLASSES CANNOT BE ',"
              "'IDENTIFIED; ASK FOR FEWER CLASSES.')",
              {lay.NCLASS, size.parameters, size.parameters + size.degrees_of_freedom,
               size.degrees_of_freedom});
    ++RUNOPT.ERRCODE;
    return;
  }

  // 7 - 9. Title and item frequencies.
  rt::write(UNIT_LISTING,
            "(/4X,'MAXIMUM LIKELIHOOD ESTIMATION OF A',I3,'-CLASS LATENT CLASS MODEL'//)",
            {lay.NCLASS});
  rt::write(UNIT_LISTING, "('  ITEM FREQUENCIES ')");
  const auto freq = [&](std::size_t i) { return IY[i + P * std::size_t(IVB)]; };
  for (const int32_t j : lay.OB) {
    int32_t ones = 0, zeros = 0;
    for (std::size_t i = 0; i < P; ++i) {
      const int32_t x = IY[i + P * std::size_t(j - 1)];
      if (x == 1) ones += freq(i);
      if (x == 0) zeros += freq(i);
    }
    const std::string name = item_label(LABELS, item_var(j), 12);
    rt::write(UNIT_LISTING, "(/'  ITEM',2X,I4,2X,A12,2X,'CATEGORY 1 ',I6,2X,F8.3)",
              {item_var(j), std::string_view(name), ones, double(ones) / lay.N});
    rt::write(UNIT_LISTING, "(28X,'CATEGORY 0 ',I6,2X,F8.3)", {zeros, double(zeros) / lay.N});
  }
  for (const int32_t o : lay.O) {
    const int32_t K = o / 1000, j = o % 1000;
    std::vector<int32_t> count(std::size_t(K), 0);
    for (std::size_t i = 0; i < P; ++i) {
      const int32_t x = IY[i + P * std::size_t(j - 1)];
      if (x >= 1 && x <= K) count[std::size_t(x - 1)] += freq(i);
    }
    const std::string name = item_label(LABELS, item_var(j), 12);
    rt::write(UNIT_LISTING, "(/'  ITEM',2X,I4,2X,A12,2X,'CATEGORY 1 ',I6,2X,F8.3)",
              {item_var(j), std::string_view(name), count[0], double(count[0]) / lay.N});
    for (int32_t x = 2; x <= K; ++x)
      rt::write(UNIT_LISTING, "(36X,I2,1X,I6,2X,F8.3)",
                {x, count[std::size_t(x - 1)], double(count[std::size_t(x - 1)]) / lay.N});
  }

  // 10 - 12. The starts and the fit. The likelihood of a latent class model
  // has several maxima, and EM from one start ends at the one whose basin
  // holds it (poLCA's election data, 4 classes: -20904.237 from the first
  // start, -20837.314 from half of the others). kLatentClassStarts starts
  // are fitted, each from posteriors drawn after the one before (the first
  // from the seed 3563456, the start a single fit draws), without a listing line;
  // the best end point (the highest log-likelihood of those that converged,
  // else of all; the first of equals) is fitted again from its start with
  // the history and verdict, and a table of the starts follows them.
  const std::span<const int32_t> iy = IY.first(P * (std::size_t(IVB) + 1));
  const LatentClassLimits limits = latent_class_limits();
  LatentClassFit fit;
  size_fit(lay, fit);
  std::vector<LatentClassStart> starts;
  for (int32_t s = 1; s <= kLatentClassStarts; ++s) {
    LatentClassStart st;
    st.seed = s == 1 ? AlfrndSaved{}.seed : ALFRND_SAVED.seed;
    draw_start_posteriors(lay, fit, s == 1);
    const double after = ALFRND_SAVED.seed;
    st.status = CXEM(lay, iy, Y, fit, limits.tolerance, limits.iterations, false);
    st.loglik = fit.loglik;
    st.iterations = fit.iterations;
    st.converged = fit.converged;
    starts.push_back(st);
    ALFRND_SAVED.seed = after;
  }
  const std::size_t kept = best_start(starts);
  ALFRND_SAVED.seed = starts[kept].seed;
  draw_start_posteriors(lay, fit, false);
  std::vector<int32_t> CLASS(P, 0);
  if (level == 2) {
    rt::write(UNIT_LISTING, "(//'  INITIAL ESTIMATES FOR THE POSTERIOR PROBABILITIES'/)");
    rt::write(UNIT_LISTING, "('     h(j/w,v) '/)");
    std::vector<double> h(static_cast<std::size_t>(lay.NCLASS));
    for (std::size_t i = 0; i < P; ++i) {
      for (int c = 0; c < lay.NCLASS; ++c) h[std::size_t(c)] = fit.H[i + P * std::size_t(c)];
      rt::write(UNIT_LISTING, "(5(F7.3,4X))", {cspan(h)});
    }
  }

  // 12 - 18. Fit, estimates, expected frequencies, classes, tables.
  if (CXEM(lay, iy, Y, fit, limits.tolerance, limits.iterations) != 0) rt::stop(1);
  list_starts(starts, kept);
  list_estimates(lay, fit, LABELS, INDX, JNDX);
  std::vector<double> E;
  EXPECTO(lay, iy, fit, E);
  ALLOCAT(NPAT, lay.NCLASS, fit.H, CLASS);
  if (lay.NPB() >= 1) {
    int32_t count = 0;
    std::vector<int32_t> mult, binary, classcopy;
    std::vector<double> hcopy;
    COUNTWO(lay, iy, fit.H, CLASS, count, mult, binary, hcopy, classcopy);
  }
  list_posteriors(lay, fit, iy, CLASS, modelled);
  {
    int32_t count = 0;
    std::vector<double> observed, expected;
    COUNTWO1(lay, iy, E, count, observed, expected);
    LCFIT(lay, fit, ncat, observed, expected);
  }

  // 19. The class file.
  const int32_t NCASE =
      RESP.size() >= std::size_t(std::max(NTOTAL, 0)) * (std::size_t(IVB) + 1) ? std::max(NTOTAL, 0)
                                                                               : 0;
  if (RUNOPT.ATTACH == 1)
    write_class_file(RESP, NCASE, IVB, CLASS);
  else
    rt::close(UNIT_HANDOFF, false);

  // 20. The hand-back.
  hand_back(lay, IY, Y, std::min<int32_t>(NR, P == 0 ? 0 : int32_t(Y.size() / P)), RESP, NCASE,
            CLASS);
}

}  // namespace pellam
