// irt.cpp: the run sequencer.
#include "main/irt.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCEM/execmcem.h"
#include "analyses/cia.h"
#include "analyses/classmix.h"
#include "analyses/mokken.h"
#include "analyses/unistat2.h"
#include "core/fildir.h"
#include "core/model_files.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/casewords.h"
#include "data/gendat.h"
#include "data/getcat.h"
#include "data/getptn.h"
#include "data/irtsim.h"
#include "data/mldata.h"
#include "data/ncovariate.h"
#include "data/openda.h"
#include "data/readda.h"
#include "data/readdb.h"
#include "data/readiy.h"
#include "data/simul.h"
#include "diagnostics/apabili.h"
#include "diagnostics/difcon.h"
#include "diagnostics/difitem.h"
#include "diagnostics/lmcon.h"
#include "diagnostics/mhdif.h"
#include "estimation/gmmlirt.h"
#include "estimation/uncmin_branch.h"
#include "factor/facrot.h"
#include "factor/facsub.h"
#include "factor/movfac.h"
#include "factor/poly.h"
#include "html/htmwri.h"
#include "input/hitech.h"
#include "input/prirt.h"
#include "input/readin.h"
#include "input/stogen.h"
#include "main/main_entry.h"
#include "main/partition.h"
#include "main/planned_outputs.h"
#include "main/pmodop.h"
#include "main/refusals_window.h"
#include "main/save1.h"
#include "mcmc/mcmcvek.h"
#include "model/patarg.h"
#include "output/irthtml.h"
#include "output/wrpara.h"
#include "output/wrplot.h"
#include "runtime/rt.h"

namespace pellam {

void reset_irt_saved() {
  IRTEND = IrtEnd{};
  RUN_LEN = 0;
  RUN_NEED = 0;
  IRT_SAVED = IrtSaved{};
  MCEM_SETTINGS = McemSettings{};
}

namespace {

// The symbols of the layout formulas as the records hold them now.
LayoutSizes sizes() {
  LayoutSizes s;
  s.V = CTLCOM.NVAR;
  s.I = DATDES.IVB;
  s.U = TECOPT.NCONT;
  s.N = DATDES.NNN;
  s.M = RUNOPT.MAXCAT;
  s.F = FACINF.FACTORS;
  s.G = GRPCOM.NGRP;
  s.P = PARVAL.NFRCE;
  s.K = NCOVT;
  s.NCIA1 = RUNOPT.NCIA1;
  s.NCIA2 = RUNOPT.NCIA2;
  return s;
}

// CW from 1-based character POS on; empty when POS lies outside.
std::span<char> chars_from(std::span<char> CW, int64_t pos) {
  if (pos < 1 || pos > int64_t(CW.size())) return {};
  return CW.subspan(std::size_t(pos - 1));
}

// The first N characters of the label area as 120A1 items. The area holds
// NULs beyond the labels (the line takes one character past them): every
// control byte is listed as a blank, so the listing stays text.
void label_line(std::string_view fmt, std::span<const char> labels, int64_t n) {
  n = std::clamp<int64_t>(n, 0, int64_t(labels.size()));
  std::string text(labels.data(), std::size_t(n));
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  rt::write(UNIT_LISTING, fmt, {rt::Chars{std::string_view(text)}});
}

// The label table the LABELS section left behind group 1's statements: its
// first character in CW (0-based) and its 32-character entries. The
// position word holds statement characters x 1000 + entries, which a
// table of 1000 entries or more (factor labels) carries into the thousands;
// the group's character word (statement characters + 32 x entries) settles
// both.
struct LabelTable {
  int64_t first = 0;
  int32_t count = 0;
};
LabelTable label_table(std::span<const int32_t> ISTM) {
  constexpr std::size_t word = INDEX_FIRST_BLOCK + 1 + 3;  // slot 3 of group 1's block, 1-based
  if (ISTM.size() < word) return {};
  const int64_t p = ISTM[word - 1], c = ISTM[0];
  if (p <= 0 || c <= 0) return {};
  int64_t n = p % 1000, first = p / 1000;
  if (first + 32 * n != c) {
    n = (1000 * c - p) / 31999;
    first = c - 32 * n;
  }
  if (n <= 0 || first < 0) return {};
  return {first, int32_t(std::min<int64_t>(n, INT32_MAX))};
}

// The names the LABELS section gave variables 1..NVAR replace the default
// names in the label area, so that every list of the model file and every
// table of the run use them. A blank entry (a variable without a label
// between labelled ones) keeps its default name.
void user_labels(std::span<const int32_t> ISTM, std::span<const char> CW, std::span<char> labels) {
  const LabelTable t = label_table(ISTM);
  const int64_t n = std::min<int64_t>(t.count, CTLCOM.NVAR);
  for (int64_t v = 1; v <= n; ++v) {
    const int64_t from = t.first + 32 * (v - 1), to = 32 * (v - 1);
    if (from + 32 > int64_t(CW.size()) || to + 32 > int64_t(labels.size())) return;
    const auto entry = CW.subspan(std::size_t(from), 32);
    if (std::all_of(entry.begin(), entry.end(), [](char ch) { return ch == ' '; })) continue;
    std::copy(entry.begin(), entry.end(), labels.begin() + std::ptrdiff_t(to));
  }
}

// The item tables as they stand now; ITEMV is the item variable list.
ItemTables item_tables(std::span<const int32_t> ITEMV) {
  ItemTables t;
  t.IVB = DATDES.IVB;
  t.INDX.assign(ITEMV.begin(), ITEMV.end());
  t.table = ITEM_CATEGORY_TABLE;
  t.VARCODE = VARCODE.VARCODE;
  t.NCOVT = NCOVT;
  t.NIDUP = COVCOM.NIDUP;
  t.MAXCAT = RUNOPT.MAXCAT;
  return t;
}

void put_item_tables(const ItemTables& t, std::span<int32_t> ITEMV) {
  DATDES.IVB = t.IVB;
  std::copy_n(t.INDX.begin(), std::min(t.INDX.size(), ITEMV.size()), ITEMV.begin());
  ITEM_CATEGORY_TABLE = t.table;
  VARCODE.VARCODE = t.VARCODE;
  NCOVT = t.NCOVT;
  COVCOM.NIDUP = t.NIDUP;
  RUNOPT.MAXCAT = t.MAXCAT;
}

// What the phases after the response patterns read of the cases as read:
// all of them in a further replication (it codes, draws or simulates them
// anew) and in the estimators other than MML (they take the data matrix);
// after MML only the local dependence indices and the person scores with
// their item fits read them, and only the case-to-pattern map.
enum class CasesLater { nothing, pattern_map, all };
CasesLater cases_read_later() {
  if (SIMOPT.SIMPRES > 0 || RUNOPT.ESTIMATE != 1) return CasesLater::all;
  if (RUNOPT.LTRAIT >= 1 || TECOPT.LDMETH >= 1) return CasesLater::pattern_map;
  return CasesLater::nothing;
}

// True when the frequency column (column READ_ITEMS + 1 of the ROWS-row data
// matrix DATA) holds weights that add up to 0: with a frequency variable,
// a replication's rows may all be rows of weight 0.
bool weightless(std::span<const int32_t> DATA, int32_t rows, int32_t read_items) {
  if (RUNOPT.JFREQ <= 0 || MLRCOM.MLFLAG != 0 || rows < 0) return false;
  const std::size_t first = std::size_t(read_items) * std::size_t(rows);
  if (first + std::size_t(rows) > DATA.size()) return false;
  for (const int32_t w : DATA.subspan(first, std::size_t(rows)))
    if (w > 0) return false;
  return true;
}

// The group codes (column IVB + 2 of SOURCE, SOURCE_ROWS cases as read),
// ascending, each once; none without a grouping variable.
std::vector<int32_t> group_codes(std::span<const int32_t> source, int32_t source_rows,
                                 int32_t read_items) {
  std::vector<int32_t> c;
  const std::size_t first = std::size_t(read_items + 1) * std::size_t(std::max(source_rows, 0));
  if (GRPCOM.GINDEX <= 0 || source_rows <= 0 || first + std::size_t(source_rows) > source.size())
    return c;
  for (const int32_t x : source.subspan(first, std::size_t(source_rows)))
    if (x < TECOPT.MISCODE) c.push_back(x);
  std::sort(c.begin(), c.end());
  c.erase(std::unique(c.begin(), c.end()), c.end());
  return c;
}

// The first of the GROUPS (the group codes of the cases as read, ascending)
// that none of the ROWS cases of a replication (column IVB + 2 of DRAWN)
// holds; none when every group keeps a case. A group without cases has no
// likelihood of its own. The look ends at the first row by which every
// group has shown a case.
std::optional<int32_t> lost_group(std::span<const int32_t> groups, std::span<const int32_t> drawn,
                                  int32_t rows, int32_t read_items) {
  if (groups.empty() || rows < 0) return std::nullopt;
  std::vector<bool> seen(groups.size());
  std::size_t left = groups.size();
  const std::size_t first = std::size_t(read_items + 1) * std::size_t(rows);
  if (first + std::size_t(rows) <= drawn.size())
    for (const int32_t x : drawn.subspan(first, std::size_t(rows))) {
      const auto g = std::lower_bound(groups.begin(), groups.end(), x);
      if (g == groups.end() || *g != x || seen[std::size_t(g - groups.begin())]) continue;
      seen[std::size_t(g - groups.begin())] = true;
      if (--left == 0) return std::nullopt;
    }
  for (std::size_t k = 0; k < groups.size(); ++k)
    if (!seen[k]) return groups[k];
  return std::nullopt;
}

// The first item (1..IVB) of fewer than two categories in the data, or 0.
// The first group (1-based) of a DIF run whose every case answers every
// item it answered in the item's lowest category (LOWEST true) or in its
// highest; 0 when there is none. Such a group's cases lie apart from every
// other group's: the likelihood rises without end as its mean (or the
// items' locations against it) moves away, and no estimate, nor a test of
// DIF, exists. PT is the pattern table (IVB responses, the frequency),
// all patterns of group 1, then of group 2, ...
int32_t group_apart(std::span<const int32_t> PT, bool& LOWEST) {
  const int32_t IVB = std::min(DATDES.IVB, ItemCategoryTable::ITEMS);
  const int64_t rows = DATDES.NNN;
  const int32_t G = std::min<int32_t>(GRPCOM.NGRP, int32_t(GRPCOM.NPATG.size()));
  if (G < 2 || MLRCOM.MLFLAG != 0) return 0;
  int64_t first = 0;
  for (int32_t g = 1; g <= G; ++g) {
    const int64_t count = GRPCOM.NPATG[std::size_t(g - 1)];
    bool low = count > 0, high = count > 0;
    for (int64_t i = first; i < first + count && i < rows && (low || high); ++i)
      for (int32_t j = 1; j <= IVB && (low || high); ++j) {
        const std::size_t at = std::size_t(j - 1) * std::size_t(rows) + std::size_t(i);
        if (at >= PT.size()) return 0;
        const int32_t y = PT[at], K = ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
        if (y >= 998) continue;  // not answered
        const int32_t lowest = K == 2 ? 0 : 1, highest = K == 2 ? 1 : K;
        low = low && y == lowest;
        high = high && y == highest;
      }
    if (low || high) {
      LOWEST = low;
      return g;
    }
    first += count;
  }
  return 0;
}

int32_t item_without_categories() {
  const int32_t IVB = std::min(DATDES.IVB, ItemCategoryTable::ITEMS);
  for (int32_t j = 1; j <= IVB; ++j)
    if (ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)] < 2) return j;
  return 0;
}

// Whole run state of one call; the phases are its steps.
struct Run {
  std::span<int32_t> IW;
  std::span<char> CW;
  int32_t LEN;
  int32_t LENCW;
  WorkStore W;
  IrtSaved& S = IRT_SAVED;
  std::span<char> labels;
  Layout data;  // the data region, fixed for the run
  Seg COVL, ITEMV, CONTV, CASEF, VARC, COVV, RESP;
  // The data matrix and the continuous-value matrix of the current
  // replication: RESP and COVV, or in a resampling run the drawn cases, so
  // that the data as read stay intact.
  Seg DATA, CONT;
  std::span<int32_t> CONSTR;

  const MmlEstimator& mml;  // the MML estimation step

  // What the run knows of its own shape, stage by stage, for the plan of
  // its work array (plan()).
  enum class Known { counts, cases, categories, layout, patterns };
  int64_t covlen = 0;   // words of the covariate lists
  int64_t stated = -1;  // the cases stated (CASEF's words), once laid out
  int64_t sumcat = 0;   // the items' categories, once coded
  // Sets RUN_NEED to the words of every phase of the run from what is known
  // at stage K, bounding what is not: the memory message then names a LEN=
  // that carries the run to its end.
  void plan(Known K);
  RunPlan shape(Known K);

  Run(std::span<int32_t> iw, std::span<char> cw, int32_t len, int32_t lencw,
      std::span<double> dw, const MmlEstimator& estimator)
      : IW(iw), CW(cw), LEN(len), LENCW(lencw), W(iw, dw), mml(estimator) {}

  // Before every phase: the listing so far is flushed.
  bool check(const Layout& L) {
    LISTING_CHECKPOINT();
    return check_layout(L, LEN);
  }
  Seg at(const Layout& L, std::size_t k) { return seg(W, L, k); }

  // Steps 1 to 8: returns false when the run ends here (OK_END set when
  // that end is a normal one).
  bool passes(bool& ok_end);
  // The variables' names in the label area: the default names of text or
  // generated data with the LABELS section's names over them, or the names
  // of the ZUV data file.
  void name_variables(std::span<const int32_t> ISTM);
  bool data_region();
  // One replication; false ends the loop (the end steps follow unless
  // SKIP_END is set).
  bool replication(bool& skip_end);
  void after_estimation(const Layout& P, Seg PT, int64_t W0);
  // An estimation that was refused or failed has said why; no later phase
  // may read its parameter vector, so the run ends here, early.
  static bool estimation_refused() {
    IRTEND.early = 1;
    return false;
  }
  // A resampling replication whose cases weigh nothing, or that keeps no
  // case of a group: listed with REASON, counted,
  // and the files that the last replication closes closed when it is the
  // last.
  void skip_replication(std::string_view reason);
  // The checks every MML estimation takes before it starts, the latent
  // class refit's too; false when the estimation is refused.
  bool mml_may_start();
  // A DIF run (LM or SI) whose groups lie apart: refused with the group.
  bool dif_groups_overlap(std::span<const int32_t> PT);
  // A PF file named for MCEM or MCMC: checked and named as having no effect.
  void monte_carlo_given_file();
  void end_of_run();
};

void Run::name_variables(std::span<const int32_t> ISTM) {
  const int32_t lvl = CTLCOM.print_level;
  if (DATDES.DATKIND == 2 || SIMOPT.SIMTYPE == 1) {
    ITEMLB(labels, DATDES.IVB);
    user_labels(ISTM, CW, labels);
    if (lvl > 0) label_line("(' LABEL (ITEMLB)=',120A1)", labels, 32LL * DATDES.IVB + 1);
  } else if (DATDES.DATKIND == 0) {
    // The labels call writes the names from the label area's first
    // character on; its handle word is its own, the data are opened again
    // by the second pass.
    int32_t handle = -2;
    int32_t available = LEN;
    int32_t position = 0;
    OPENDA(handle, std::span<double>{}, available, true, position, labels);
    if (lvl > 0) {
      rt::write(UNIT_LISTING, "('<IRT>IVB=',I6)", {DATDES.IVB});
      label_line("('<IRT>LABEL after OPENDA=',120A1)", labels, 32LL * DATDES.IVB + 1);
      rt::write(UNIT_LISTING, "('<IRT>KILL=',I4,' LENIG=',I8)", {RUNOPT.ERRCODE, S.LENIG});
    }
  }
}

// At most the free parameters of a model of the sizes S: per item and group
// a lower asymptote, M intercepts or thresholds, F slopes and M category
// slopes, the latent correlations, mean and SD of each group, the
// covariates' effects (a group covariate's for each of its 10 levels at
// most) and the spline coefficients; never more than the room of their
// start values, which a multilevel model is given whole.
int64_t most_parameters(const LayoutSizes& s, bool multilevel) {
  const int64_t room = int64_t(PARVAL.FRCE.size());
  if (multilevel) return room;
  const int64_t G = std::max<int64_t>(s.G, 1), F = std::max<int64_t>(s.F, 1);
  const int64_t per_group = s.I * (2 * s.M + F + 1) + F * (F - 1) / 2 + 2;
  const int64_t covariates =
      int64_t(COVCOM.NICOVT) * s.I + int64_t(COVCOM.NSCOVT) * F + int64_t(COVCOM.NGCOVT) * 10 * s.I;
  const int64_t knots = MLRCOM.BSP > 0 ? std::max(MLRCOM.KNOTS, 0) : 0;
  return std::min(room, G * per_group + covariates + knots);
}

RunPlan Run::shape(Known K) {
  const bool multilevel = MLRCOM.MLFLAG > 0;
  const bool cases = K >= Known::cases, coded = K >= Known::categories;
  const bool laid = K >= Known::layout, patterned = K >= Known::patterns;
  RunPlan p;
  p.s = sizes();
  LayoutSizes& s = p.s;
  s.N = cases ? S.NCASEU : DATDES.NNN;
  s.G = std::max(GRPCOM.NGRP, 1);
  p.stated = stated >= 0 ? stated : DATDES.NNN;
  p.COVLEN = covlen;
  p.read_items = cases ? S.read_items : DATDES.IVB;
  p.JFREQ = RUNOPT.JFREQ;
  p.GINDEX = GRPCOM.GINDEX;
  // The covariates: their values kept per case, and the columns they add to
  // the pattern table. A covariate that stands among the items leaves them
  // in the parameter layout; one that stands twice takes two columns.
  const int64_t listed = multilevel ? int64_t(multilevel_covariates().size())
                                    : int64_t(COVCOM.NICOVT) + COVCOM.NSCOVT + COVCOM.NGCOVT;
  p.NCV = cases ? (multilevel ? MLRCOM.MLNCOV : NCOVT) : listed;
  int64_t among = 0;
  if (cases && !multilevel) {
    const auto first = [](std::span<const int32_t> list, int64_t n) {
      const std::span<const int32_t> f =
          list.first(std::min(list.size(), std::size_t(std::max<int64_t>(n, 0))));
      std::vector<int32_t> v(f.begin(), f.end());
      std::sort(v.begin(), v.end());
      return v;
    };
    const std::vector<int32_t> items = first(ITEMV.ints(), S.read_items);
    std::vector<int32_t> covs = first(COVL.ints(), NCOVT);
    covs.erase(std::unique(covs.begin(), covs.end()), covs.end());
    for (const int32_t v : covs) among += std::binary_search(items.begin(), items.end(), v);
  }
  p.columns = laid ? int64_t(NCOVT) + DATDES.IVB : p.read_items + p.NCV - among;
  if (SIMOPT.SIMPRES == 1 && SIMOPT.SIMTYPE > 1)
    p.draw_rows = simul_rows(int32_t(std::min<int64_t>(s.N, INT32_MAX)));
  // Categories: until the coding, 10 for every item of a model (more stop
  // the run) and 40 (the room of an item's codes) in a factor analysis.
  const int64_t most_categories = FACINF.FACPRES > 0 ? 40 : 10;
  s.M = coded ? RUNOPT.MAXCAT : most_categories;
  s.NCIA1 = s.M;
  s.NCIA2 = 3;
  p.SUMCAT = coded ? sumcat : p.read_items * most_categories;
  s.I = laid ? DATDES.IVB : p.read_items;
  s.K = laid ? NCOVT : p.NCV;
  s.P = laid ? PARVAL.NFRCE : most_parameters(s, multilevel);
  p.patterns = patterned && !multilevel ? S.NPAT : s.N;
  if (p.draw_rows >= 0 && !patterned) p.patterns = std::max(p.patterns, p.draw_rows);

  p.cia = RUNOPT.STATPRES > 0 || RUNOPT.STATCO == 1 || RUNOPT.STATFA == 1 || RUNOPT.STATQU == 1;
  p.dif_setup = GRPCOM.DIFREQ > 0;
  p.poly = FACINF.FACPRES > 0 && FACINF.JMTYPE == 1;
  p.patterns_built =
      (RUNOPT.MODELPRES != 0 || FACINF.JMTYPE == 2) && !(GRPCOM.DIFREQ > 0 && GRPCOM.DIFTEST == 2);
  p.estimator = RUNOPT.ESTIMATE;
  p.refit = RUNOPT.ESTIMATE == 5 && RUNOPT.LCTOGROUPS == 1 && TECOPT.NCONT == 0;
  p.refit_s = s;
  p.refit_s.G = std::max(RUNOPT.NCLASS, 1);
  p.refit_s.P = most_parameters(p.refit_s, multilevel);
  p.rotation = FACINF.ROTATION > 0;
  p.item_dif = GRPCOM.DIFTEST == 1;
  p.lm = GRPCOM.DIFREQ > 0 && GRPCOM.DIFTEST == 0;
  p.plot = RUNOPT.PLOTREQ > 0;
  p.parfile = SAVOPT.CONTENT == 2 || SAVOPT.CONTENT == 3;
  if (p.lm) {
    // The entries the Lagrange-multiplier tests count: those of the layout
    // once it is built, before it every slot of every item and group.
    int32_t d = 0;
    if (laid && p.estimator != 5) {
      std::vector<int32_t> per_group(std::size_t(s.G), 0);
      DIFCON(CONSTR, 2, per_group, d, ITEMV.ints());
      p.D = d;
    } else {
      const int64_t g = p.estimator == 5 ? p.refit_s.G : s.G;
      p.D = g * (s.I * (s.M + s.F + 2) + 2);
    }
  }
  if (TECOPT.NEWTON == 3) p.minimiser = uncmin_words(p.estimator == 5 ? p.refit_s.P : s.P);
  if (p.estimator == 3)
    p.sampler = mcmc_words(std::max(s.N, p.draw_rows), s.I, s.F, TECOPT.ITRELP, RUNOPT.JNPARA);
  return p;
}

void Run::plan(Known K) {
  const int64_t words = planned_words(shape(K));
  // Before the cases are read their count is the one CASES= states, which
  // the data may not hold: a need beyond the largest work array on that
  // count alone is not named as the run's (the data region's own need is,
  // and the plan with the cases read follows it).
  const bool unread = K == Known::counts && words > std::numeric_limits<int32_t>::max();
  RUN_NEED = unread ? 0 : std::max<int64_t>(words, 0);
}

bool Run::passes(bool& ok_end) {
  ok_end = false;
  KHFFIL(0);
  S.LENIG = LEN - LEN / 10;
  DATDES.NGRDEF = 1;
  const int32_t IDXLEN = LEN / 10;
  std::span<int32_t> ISTM = IW.subspan(std::size_t(S.LENIG), std::size_t(IDXLEN));
  int32_t NGREAD = 0;
  // The model file's refusals go to the listing; the window shows them too.
  RefusalsToWindow first_pass_refusals;
  PRIRT(ISTM, CW, false, NGREAD, IDXLEN, LENCW);
  build_default_grid();
  S.LABPOS = DATDES.NSTCHR + DATDES.NSTCHR / 10;
  labels = chars_from(CW, S.LABPOS);
  const int32_t lvl = CTLCOM.print_level;

  if (EQTCOM.EQTRUN == 0) {
    // After errors of the first pass the run ends below; the data file is
    // not looked at (its open would only add a message that follows from
    // the errors: the pass stopped before it learnt how the data are read).
    // Every run but data generation reads a data file. Without its name
    // the run would know no variable, and the first list naming one would
    // be refused as if that name were wrong.
    if (RUNOPT.ERRCODE == 0 && FILENM[0].is_empty() && SIMOPT.SIMTYPE != 1) {
      rt::write(UNIT_LISTING,
                "(/' *** ERROR *** THE SPECIFICATION SECTION NAMES NO DATA FILE',"
                "' (DATA=''name'';), AND NO'/15X,'SIMULATION SECTION GENERATES THE',"
                "' DATA (TYPE=GENERATE;).')");
      RUNOPT.ERRCODE += 1;
    }
    if (RUNOPT.ERRCODE == 0) name_variables(ISTM);
    if (RUNOPT.KEEPKHF == 0) KHFFIL(1);
    first_pass_refusals.show();
    if (RUNOPT.ERRCODE > 0) return false;
    if (S.LENIG < 0) {
      memory_message(LEN, 0, PHASE_START);
      return false;
    }
  } else if (RUNOPT.KEEPKHF == 0) {
    // An equating run ends in the second pass; its echo file goes as any
    // other run's does.
    KHFFIL(1);
  }
  first_pass_refusals.show();
  // Errors of the first pass end an equating run here too, before its
  // forms are read and its equated forms written.
  if (RUNOPT.ERRCODE > 0) return false;

  if (lvl > 0) {
    rt::write(UNIT_LISTING, "('<IRT> NNN=',A,' NRAWVR=',A)",
              {rt::int_field(DATDES.NNN, 5), rt::int_field(CTLCOM.NVAR, 4)});
    rt::write(UNIT_LISTING, "('<IRT> LENGTH=',A)", {rt::int_field(LEN, 9)});
  }
  const int64_t room = int64_t(S.LENIG) - (PASS2_FIRST - 1);
  const int64_t vn = 2LL * std::max(CTLCOM.NVAR, 0) * std::max(DATDES.NNN, 0);
  bool DONE = false;
  RefusalsToWindow second_pass_refusals;
  SAVE1(W.ints(CONSTR_FIRST, 1000), W.constants(), W.reals(PASS2_FIRST, room), ISTM, CW,
        int32_t(room), labels, DONE, W.reals(PASS2_FIRST + vn, room - vn));
  second_pass_refusals.show();
  // Every file the model file names is known now: none of those it reads is
  // written over by an output of the run, the listing and the HTML head file
  // included.
  reserve_model_inputs();
  LISTING_TO_FILE();
  // Nor is the HTML listing written over another output of the run.
  std::vector<std::string> outputs;
  for (const PlannedOutput& o : planned_outputs()) outputs.push_back(o.name);
  place_html_head(outputs);
  if (DONE) {
    ok_end = true;
    return false;
  }
  // Every output the run is going to write is known too: one that cannot
  // be written, or that would replace what it must not, ends the run here,
  // before the estimation, with the file named.
  if (RUNOPT.ERRCODE <= 0) check_planned_outputs(planned_outputs());
  return RUNOPT.ERRCODE <= 0;
}

bool Run::data_region() {
  // Items and continuous variables.
  DATDES.IVB = 0;
  TECOPT.NCONT = 0;
  const int32_t nvar = std::min<int32_t>(CTLCOM.NVAR, int32_t(VARCODE.VARCODE.size()));
  for (int32_t i = 1; i <= nvar; ++i) {
    if (VARCODE.VARCODE[std::size_t(i - 1)] <= 0) continue;
    const bool continuous =
        i <= ItemCategoryTable::ITEMS && ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i - 1)] == 7;
    if (continuous) {
      TECOPT.NCONT += 1;
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(i - 1)] = 22;
    } else {
      DATDES.IVB += 1;
    }
  }
  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<IRT>IVB=',I4,' JFREQ=',I4,' GINDEX=',I4)",
              {DATDES.IVB, RUNOPT.JFREQ, GRPCOM.GINDEX});
    rt::write(UNIT_LISTING, "('<IRT>IVDIS=',20I3)",
              {std::span<const int32_t>(VARCODE.VARCODE.data(), std::size_t(std::max(nvar, 0)))});
  }

  // Covariate lists and the item lists. ITEMV takes one word more than the
  // variables, for the frequency variable stored after the items.
  const bool multilevel = MLRCOM.MLFLAG > 0;
  const int64_t covlen = multilevel ? int64_t(MLRCOM.MLSIZE2 + 1) * MLRCOM.MLSIZE1
                                    : int64_t(COVCOM.NICOVT) + COVCOM.NSCOVT + COVCOM.NGCOVT + 1;
  LayoutSizes s = sizes();
  s.V += 1;
  Layout front = data_layout(s, covlen, 0, 0, 0, 0);
  s.V -= 1;
  // Up to VARC, and READDB's row of NVAR doubles behind it.
  Layout head = lay_out(PASS2_FIRST, {front.length[1], front.length[2], s.V, s.N, s.V, 2 * s.V},
                        PHASE_PATTERNS);
  this->covlen = covlen;
  plan(Known::counts);
  if (!check(head)) return false;
  stated = head.length[4];
  COVL = at(head, 1);
  ITEMV = at(head, 2);
  CONTV = at(head, 3);
  CASEF = at(head, 4);
  VARC = at(head, 5);
  if (multilevel)
    MLCOVARIATE(COVL.ints());
  else
    NCOVARIATE(COVL.ints());
  const std::span<const int32_t> covl = COVL.ints();
  const std::size_t nexcl =
      multilevel ? std::min<std::size_t>(std::size_t(std::max(MLRCOM.MLNCOV, 0)), covl.size()) : 0;
  CINDX(ITEMV.ints(), CONTV.ints(), covl.first(nexcl));
  // The layout the cases are read with; the parameter layout may later take
  // covariate variables out of the items, but every replication's draw keeps
  // this one.
  S.read_items = DATDES.IVB;

  SIMOPT.REPNO = 0;
  S.NDROP = 0;
  clear_words(CASEF.ints());
  if (SIMOPT.SIMPRES == 0 || SIMOPT.SIMTYPE > 1) {
    // A data error of the cases (a record too long, a frequency weight that
    // cannot be one) ends the run before anything is estimated.
    const int32_t errors = RUNOPT.ERRCODE;
    READDB(ITEMV.ints(), CONTV.ints(), CASEF.ints(), VARC.ints(), at(head, 6).reals(), S.NDROP);
    if (RUNOPT.ERRCODE > errors) return false;
  }
  S.NCASEU = DATDES.NNN - S.NDROP;
  NTOTAL = DATDES.NNN;

  s = sizes();
  // The continuous-value matrix holds per case the continuous variables and
  // then the covariate values that the pattern builders keep (MLDATA).
  const int64_t ncv = multilevel ? MLRCOM.MLNCOV : NCOVT;
  const Layout full = data_layout(s, covlen, ncv, S.NCASEU, RUNOPT.JFREQ, GRPCOM.GINDEX);
  // The front stays where the first pass over the cases found it: CASEF
  // keeps the words of the cases stated even when the data held fewer (NNN
  // is reset then), so the matrices never lie on the flags and the reader's
  // words that the second pass still reads and writes.
  data = lay_out(PASS2_FIRST,
                 {head.length[1], head.length[2], head.length[3], head.length[4], head.length[5],
                  full.length[6], full.length[7]},
                 PHASE_PATTERNS);
  plan(Known::cases);
  if (!check(data)) return false;
  COVV = at(data, 6);
  RESP = at(data, 7);
  S.resp_first = RESP.first;
  S.cont_columns = int32_t(cont_width(s, ncv));
  return true;
}

bool Run::replication(bool& skip_end) {
  skip_end = false;
  SIMOPT.REPNO += 1;
  DATDES.NNN = S.NCASEU;
  // The cases come in the columns they were read with: they are coded with
  // the item tables replication 1 coded them with, not with those the
  // parameter layout has since rearranged (fewer items, covariates behind).
  if (SIMOPT.REPNO > 1 && S.coding_kept) {
    S.layout = item_tables(ITEMV.ints());
    put_item_tables(S.coding, ITEMV.ints());
  }
  LayoutSizes s = sizes();
  s.V = std::max(s.V, s.I + 2);  // R0 also takes one shift per data column
  S.region_starts.push_back(data.end);
  // A resampling replication draws its cases from the data as read (RESP
  // and COVV) into matrices of its own at the front of the region.
  const bool resampling = SIMOPT.SIMPRES == 1 && SIMOPT.SIMTYPE > 1;
  DATA = RESP;
  CONT = COVV;
  S.drawn_first = 0;
  int64_t R0 = data.end;
  Layout draw;
  if (resampling) {
    draw = draw_layout(data.end, S.read_items, S.cont_columns, simul_rows(S.NCASEU));
    if (!check(draw)) return false;
    R0 = draw.end;
  }
  const Layout rd = read_layout(R0, s);
  if (!check(rd)) return false;
  const Seg SR0 = at(rd, 1), SR1 = at(rd, 2);

  if (SIMOPT.SIMPRES == 0 || SIMOPT.SIMTYPE > 1) {
    if (SIMOPT.REPNO == 1)
      READDA(RESP.ints(), COVV.reals(), ITEMV.ints(), CONTV.ints(), CASEF.ints(), VARC.ints(),
             SR1.reals(), DATDES.NNN);
    if (RUNOPT.ATTACH > 0 && S.NDROP > 0) {
      rt::write(UNIT_LISTING,
                "(//2X,'CANNOT WRITE LATENT TRAIT INFO OR CLASS MEMBERSHIP',' BACK TO DATA "
                "EDITOR DUE TO MISSING CELLS.')");
      RUNOPT.ATTACH = 0;
    }
    if (resampling) {
      if (SIMOPT.SIMTYPE == 3 && !jackknife_fits(DATDES.NNN)) return false;
      if (SIMOPT.REPNO == 1) S.group_codes = group_codes(RESP.ints(), S.NCASEU, S.read_items);
      const Seg target = at(draw, 1), drawn = at(draw, 3);
      SIMUL(S.FIRST, DATDES.NNN, RESP.ints(), target.ints(), at(draw, 2).reals(), S.read_items + 2,
            drawn.ints());
      // The jackknife hook draws nothing: its replication keeps the data as
      // read.
      if (SIMOPT.JKFLAG != 1) {
        // The drawn cases take their own continuous values and covariates
        // along: row i of CONT is the row of COVV of the case drawn as row i.
        DATA = target;
        CONT = at(draw, 4);
        const std::size_t rows = std::size_t(std::clamp<int64_t>(DATDES.NNN, 0, drawn.words));
        take_rows(drawn.ints().first(rows), COVV.reals(), S.NCASEU, S.cont_columns, CONT.reals());
        S.drawn_first = drawn.first;
        // Cases that all weigh 0 (a jackknife block that holds every case of
        // weight above 0, a draw of rows of weight 0 only) are no data: the
        // replication is not estimated and leaves no result.
        if (weightless(DATA.ints(), DATDES.NNN, S.read_items)) {
          skip_replication("THE CASES IT KEEPS WEIGH NOTHING.");
          return SIMOPT.REPNO < SIMOPT.REPLICATION;
        }
        // Nor is a replication that keeps no case of a group of the model
        // (a jackknife block that holds a whole group).
        if (const auto g = lost_group(S.group_codes, DATA.ints(), DATDES.NNN, S.read_items)) {
          skip_replication("THE CASES IT KEEPS HOLD NO CASE OF GROUP " + std::to_string(*g) + ".");
          return SIMOPT.REPNO < SIMOPT.REPLICATION;
        }
      }
    }
  } else if (SIMOPT.SIMPRES == 1 && SIMOPT.SIMTYPE == 1) {
    // A table that cannot generate data is refused before any file is
    // opened or any replication generated.
    if (SIMOPT.REPNO == 1 && !generating_table_usable()) return false;
    std::string name;
    int32_t length = 0;
    FILDIR(UNIT_LISTING, name, length);
    const std::string folder = name.substr(0, std::size_t(std::max(length, 0)));
    // The generated data and the replication summary are written only when
    // the section asks to save them: without SAVE no file is created.
    if (SIMOPT.REPNO == 1 && SIMOPT.SAVEDATA == 1) {
      std::string data_name;
      if (!SIMDATFN.trimmed().empty()) {
        // A name the section gives is the model file's folder's, as every
        // output name the model file gives.
        data_name = model_output_name(SIMDATFN.trimmed());
        SIMDATFN = data_name;
      } else {
        // The data are to be kept but the section named no file.
        data_name = with_folder(folder, "SIMKOV.DAT");
      }
      open_simulation_file(UNIT_SIMDATA, data_name);
      open_replication_summary(UNIT_RSUMMARY, with_folder(folder, "SUMMARY.DAT"));
    }
    rt::write(UNIT_LISTING, "(//' SIMULATION IN REPLICATION',I5)", {SIMOPT.REPNO});
    const int32_t errors = RUNOPT.ERRCODE;
    GENDAT(S.FIRST, SEED, RESP.ints(), S.GENFLAG);
    // A generating model that GENDAT refuses leaves no data to analyse.
    if (RUNOPT.ERRCODE > errors) return false;
  }
  S.data_first = DATA.first;
  S.cont_first = CONT.first;

  // Category coding: code list at R1, work list at R1 + 80, scratch at
  // R1 + 380; afterwards the category segment from R1 + 40.
  RUNOPT.NCIA2 = 3;
  const int64_t R1 = SR1.first;
  const Layout cat = category_layout(R1, int64_t(DATDES.IVB) + TECOPT.NCONT + 2);
  if (!check(cat)) return false;
  const int32_t coding_errors = RUNOPT.ERRCODE;
  GETCAT(DATA.ints(), ITEMV.ints(), CONTV.ints(), at(cat, 1).ints(), at(cat, 3).ints(),
         at(cat, 4).ints(), labels, SR0.ints());
  // An item whose categories no layout can hold is listed and counted.
  if (RUNOPT.ERRCODE > coding_errors) return false;
  CTLCOM.NUSE = DATDES.IVB;
  RUNOPT.NCIA1 = RUNOPT.MAXCAT;

  if (FACINF.FACPRES == 0 && RUNOPT.MAXCAT > 10) {
    rt::write(UNIT_LISTING,
              "(//2X,'NUMBER OF RESPONSES CANNOT EXCEED 10 FOR EACH',' ITEM.  PROGRAM STOPPED')");
    rt::stop(1, "  NUMBER OF RESPONSES CANNOT EXCEED 10 FOR EACH ITEM.  PROGRAM STOPPED");
  }
  if (FACINF.FACPRES > 0 && FACINF.JMTYPE == 2 && RUNOPT.MAXCAT >= 10) {
    rt::write(UNIT_LISTING,
              "(/' *** ERROR *** THE FULL-INFORMATION FACTOR ANALYSIS (MATRIX=FIML) TAKES AT',"
              "' MOST 9'/15X,'RESPONSE CATEGORIES FOR EACH ITEM.  PROGRAM STOPPED')");
    rt::stop(1, " *** ERROR *** THE FULL-INFORMATION FACTOR ANALYSIS (MATRIX=FIML) TAKES AT MOST 9 "
                "RESPONSE CATEGORIES FOR EACH ITEM.  PROGRAM STOPPED");
  }

  int64_t sumcat = 0;
  for (int32_t j = 1; j <= std::min(DATDES.IVB, ItemCategoryTable::ITEMS); ++j)
    sumcat += std::max(ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)], 0);
  const int64_t mark = free_mark(R1, sumcat);
  s = sizes();
  this->sumcat = sumcat;
  plan(Known::categories);

  S.DIFCNT = 0;
  const Layout us = unistat_layout(mark, s);
  if (!check(us)) return false;
  UNISTAT2(DATA.ints(), ITEMV.ints(), CONT.reals(), CONTV.ints(), at(us, 1).reals(),
           at(us, 2).reals(), at(us, 3).reals(), at(us, 4).reals(), DATDES.IVB, labels);

  if (RUNOPT.STATCO == 1 || RUNOPT.STATFA == 1 || RUNOPT.STATQU == 1) RUNOPT.STATPRES = 1;
  int64_t D0 = mark;
  if (RUNOPT.STATPRES > 0) {
    const Layout A = cia_layout(mark, s);
    if (!check(A)) return false;
    std::array<Seg, 49> arg{};
    arg[1] = DATA;
    arg[2] = ITEMV;
    arg[3] = at(A, 4);
    for (std::size_t k = 5; k <= 39; ++k) arg[k - 1] = at(A, k);
    arg[39] = VARC;
    arg[41] = Seg{&W, R1, 40};
    for (std::size_t k = 42; k <= 45; ++k) arg[k] = at(A, k);
    arg[46] = at(A, 1);
    arg[47] = at(A, 2);
    arg[48] = at(A, 3);
    // The thresholds, second thresholds and slopes (arguments 46..48) take
    // the words of the parameter layout's P1, P2 and P3, where PATARG reads
    // them as its start values.
    CiaArgs c;
    c.RESP = arg[1].ints();
    c.ITEMV = arg[2].ints();
    c.SXY = arg[3].reals();
    c.SX = arg[4].reals();
    c.SY = arg[5].reals();
    c.SXX = arg[6].reals();
    c.SYY = arg[7].reals();
    for (std::size_t k = 0; k < 5; ++k) c.SPECIAL[k] = arg[8 + k].reals();
    c.RPPL = arg[13].reals();
    c.SPEC1 = arg[14].reals();
    c.RPLS = arg[15].reals();
    c.SPEC2 = arg[16].reals();
    c.FREQ = arg[19].reals();
    c.NCAT = arg[23].ints();
    c.SCORE = arg[24].ints();
    c.QUINT = arg[28].ints();
    for (std::size_t k = 0; k < 5; ++k) c.QCOUNT[k] = arg[29 + k].ints();
    c.FLAGS = chars_from(CW, int64_t(S.LABPOS) + 32LL * s.V);
    c.HIGH = arg[42].ints();
    c.LOW = arg[43].ints();
    c.SIZES = arg[44].ints();
    c.UPPER = arg[45].ints();
    c.THRESH = arg[46].reals();
    c.THRESH2 = arg[47].reals();
    c.SLOPE = arg[48].reals();
    CIA(c);
    D0 = A.after(4);
  }

  if (GRPCOM.DIFREQ > 0) {
    const Layout D = dif_setup_layout(D0, s);
    if (!check(D)) return false;
    if (GRPCOM.DIFTEST == 2) {
      MHDIF(DATA.ints(), ITEMV.ints(), labels, at(D, 1).ints(), at(D, 2).ints(), at(D, 3).ints());
      return false;
    }
    S.DIFCNT += 1;
    // A store too small for the DIF constraints is listed and counted; the
    // parameter layout must not read the empty store.
    const int32_t errors = RUNOPT.ERRCODE;
    int32_t total = 0;
    DIFCON(CONSTR, S.DIFCNT, {}, total, ITEMV.ints(), W.constants());
    if (RUNOPT.ERRCODE > errors) return false;
  }

  const Layout P = parameter_layout(mark, s);
  if (!check(P)) return false;
  const int64_t Q = P.end;
  if (!S.coding_kept) {
    S.coding = item_tables(ITEMV.ints());
    S.coding_kept = true;
    if (RUNOPT.ESTIMATE != 4) {
      // A model that does not fit the parameter tables is listed and counted
      // by PATARG; nothing after it may read the half-built layout.
      const int32_t errors = RUNOPT.ERRCODE;
      // A latent class analysis fits its classes, not this layout: the
      // layout stays off the listing (the refit of LC=YES lists its own).
      PATARG(at(P, 1).reals(), at(P, 2).reals(), at(P, 3).reals(), open_seg(W, Q).reals(),
             ITEMV.ints(), labels, CONSTR, W.constants(), RUNOPT.ESTIMATE != 5);
      if (RUNOPT.ERRCODE > errors) return false;
    }
    if (FACINF.FACPRES == 0 || FACINF.JMTYPE == 2) PMODOP();
  } else if (S.coding_kept) {
    // The parameter layout built once: its item tables back.
    put_item_tables(S.layout, ITEMV.ints());
  }
  s = sizes();
  plan(Known::layout);

  if (FACINF.FACPRES > 0 && FACINF.JMTYPE == 1 && RUNOPT.MODELPRES != 0) {
    // The factor analysis of the correlation matrix and an IRT model share
    // the number of factors and the estimation options: the MODEL section
    // has set the factors its model has, and no estimator was chosen for it.
    const std::string_view lines[] = {
        " *** ERROR *** A FACTOR SECTION OF THE CORRELATION MATRIX (MATRIX=COR) AND A MODEL",
        "               SECTION CANNOT RUN TOGETHER: RUN THEM FROM TWO MODEL FILES (OR USE",
        "               MATRIX=FIML, THE FACTOR ANALYSIS AS AN IRT MODEL)."};
    rt::write(UNIT_LISTING, "(/A)", {lines[0]});
    rt::console(lines[0]);
    for (const std::string_view line : {lines[1], lines[2]}) {
      rt::write(UNIT_LISTING, "(A)", {line});
      rt::console(line);
    }
    RUNOPT.ERRCODE += 1;
    return false;
  }
  if (FACINF.FACPRES > 0 && FACINF.JMTYPE == 1) {
    const Layout T = poly_layout(Q, s);
    if (!check(T)) return false;
    const int32_t errors = RUNOPT.ERRCODE;
    int32_t w0 = 0;
    const Seg scratch = open_seg(W, T.end);
    PolyScratch scr{scratch.ints(), scratch.reals()};
    POLY(RUNOPT.MAXCAT, at(T, 2).ints(), DATA.ints(), DATDES.NNN, at(T, 3).ints(),
         at(T, 4).ints(), at(T, 5).ints(), at(T, 6).ints(), at(T, 7).ints(), at(T, 1).reals(), w0,
         scr, labels, at(T, 10).ints(), at(T, 9).ints(), ITEMV.ints(), Seg{&W, R1, 40}.ints());
    // The stage's own scratch beyond LEN, or an error of the stage: no
    // matrix for the factor analysis.
    if (scr.NEEDED > 0) {
      memory_message(LEN, T.end + scr.NEEDED, PHASE_POLY);
      return false;
    }
    if (RUNOPT.ERRCODE > errors) return false;
    // The factor analysis lays out its arrays in the open rest of the work
    // array behind the correlation matrix; an error of either stage ends the
    // run before the response patterns.
    const int64_t left = int64_t(LEN) - T[2] + 1;
    int64_t count = T.end - Q;
    FACSUB(DATDES.IVB, at(T, 1).reals(), labels, open_seg(W, T[2]).reals(), ITEMV.ints(), false,
           true, false, left, count);
    if (count > left) {
      memory_message(LEN, T[2] - 1 + count, PHASE_POLY);
      return false;
    }
    if (RUNOPT.ERRCODE > errors) return false;
  }

  if (RUNOPT.MODELPRES == 0 && FACINF.JMTYPE != 2) return false;

  // Response patterns.
  const Layout pb = pattern_layout(mark, s);
  if (!check(pb)) return false;
  S.NPAT = 0;
  const int32_t errors_before = RUNOPT.ERRCODE;
  if (MLRCOM.MLFLAG != 0 || NCOVT != 0)
    MLDATA(ITEMV.ints(), DATA.ints(), CONT.reals(), S.NPAT);
  else if (GRPCOM.NGRP <= 1)
    GETPTN(ITEMV.ints(), DATA.ints(), CONT.reals(), CONTV.ints(), at(pb, 1).ints(),
           at(pb, 2).ints(), DATDES.NNN, DATDES.IVB, S.NPAT, COVL.ints());
  else
    GETPTM(ITEMV.ints(), DATA.ints(), CONT.reals(), at(pb, 1).ints(), at(pb, 2).ints(), DATDES.NNN,
           DATDES.IVB, S.NPAT, COVL.ints());
  // A builder that could not build the table (no cases, a response no
  // pattern can hold, the file not opened) has listed why and raised
  // ERRCODE: the run ends here, before anything reads the pattern file.
  if (RUNOPT.ERRCODE > errors_before) return false;
  // Past the table the estimators read the patterns. The builders' scratch
  // words go back at once, and the cases as read (with their flags) as far
  // as nothing after this reads them again: on large data they are the
  // largest part of the run's memory. The case-to-pattern map is column
  // IVB + 1 of the NNN-row data matrix.
  if (MLRCOM.MLFLAG == 0 && NCOVT == 0) {
    W.release_ints(pb[2], pb.length[2]);
    const CasesLater later = cases_read_later();
    if (later != CasesLater::all) W.release_ints(CASEF.first, CASEF.words);
    if (later == CasesLater::nothing) {
      W.release_ints(RESP.first, RESP.words);
    } else if (later == CasesLater::pattern_map) {
      const int64_t map = RESP.first + int64_t(DATDES.IVB) * DATDES.NNN;
      const int64_t after = map + DATDES.NNN;
      W.release_ints(RESP.first, map - RESP.first);
      W.release_ints(after, RESP.first + RESP.words - after);
    }
  }
  NTOTAL = DATDES.NNN;
  if (MLRCOM.MLFLAG == 0) DATDES.NNN = S.NPAT;
  rt::write(UNIT_LISTING, "(4X,'NUMBER OF PATTERNS :',3X,I7)", {DATDES.NNN});
  s = sizes();
  plan(Known::patterns);
  const Layout pr = pattern_layout(mark, s);
  if (!check(pr)) return false;
  const Seg PT = at(pr, 1);
  READIY(PT.ints(), CONT.reals());
  // A frequency column: the fit counts the cases the rows stand for.
  NFREQSUM = 0;
  if (RUNOPT.JFREQ > 0 && MLRCOM.MLFLAG == 0) {
    const auto freq = PT.ints().subspan(std::size_t(DATDES.IVB) * std::size_t(DATDES.NNN),
                                        std::size_t(DATDES.NNN));
    for (const int32_t f : freq) NFREQSUM += std::max(f, 0);
  }
  const int64_t E0 = pr[2];

  // The estimator. Only MML, MCEM, MCMC and the latent-class refit leave a
  // parameter vector for the DIF tests and the files.
  bool params = false;
  int64_t W0 = E0;
  switch (RUNOPT.ESTIMATE) {
    case 1: {
      const Layout E = mml_layout(E0, s);
      if (!check(E)) return false;
      if (!dif_groups_overlap(PT.ints())) return estimation_refused();
      if (!mml_may_start()) return estimation_refused();
      if (!mml(labels, ITEMV.ints(), PT.ints(), at(E, 4).reals(), open_seg(W, E.end).reals(),
               DATA.ints(), S.RESULT, CONT.reals()))
        return estimation_refused();
      S.PARSEG = E[4];
      S.PARLEN = E.length[4];
      W0 = E.end;
      params = true;
      if (FACINF.ROTATION > 0) {
        const Layout L = mml_rotation_layout(E.end, s);
        if (!check(L)) return false;
        MOVFAC(at(E, 4).reals(), at(L, 1).reals(), ITEMV.ints(), labels);
        const int64_t left = int64_t(LEN) - L[1] + 1;
        int64_t count = 2 * s.F * s.I;
        FACSUB(DATDES.IVB, {}, labels, open_seg(W, L[1]).reals(), ITEMV.ints(), false, true, true,
               left, count);
        if (count > left) {
          memory_message(LEN, L[1] - 1 + count, PHASE_MML);
          return false;
        }
      }
      break;
    }
    case 2: {
      const Layout E = mcem_layout(E0, s);
      if (!check(E)) return false;
      monte_carlo_given_file();
      MCEM_SETTINGS = McemSettings{};
      MCEM_SETTINGS.patterns = DATDES.NNN;
      MCEM_SETTINGS.NTOTAL = NTOTAL;
      MCEM_SETTINGS.IVB = DATDES.IVB;
      MCEM_SETTINGS.FACTORS = FACINF.FACTORS;
      MCEM_SETTINGS.ITENOR = TECOPT.ITENOR;
      MCEM_SETTINGS.MAXCAT = RUNOPT.MAXCAT;
      if (!EXECMCEM(labels, ITEMV.ints(), PT.ints(), at(E, 4).reals(), CONT.reals(),
                    open_seg(W, E.end).reals(), S.RESULT))
        return estimation_refused();
      S.PARSEG = E[4];
      S.PARLEN = E.length[4];
      W0 = E.end;
      params = true;
      const int32_t r = FACINF.ROTATION;
      if (r == 1 || r == 2 || r == 3 || r == 6) {
        // Laid past E4, so that the parameter vector the rotation reads
        // stays intact.
        const Layout L = mcem_rotation_layout(E.end, s);
        if (!check(L)) return false;
        MOVFAC(at(E, 4).reals(), at(L, 1).reals(), ITEMV.ints(), labels);
        // Row scales in the open space behind the layout, column scales in
        // L19, then L1 .. L18 in order.
        auto l = [&](std::size_t k) { return at(L, k).reals(); };
        const int64_t missing =
            FACROT(open_seg(W, L.end).reals(), l(19), l(1), l(2), l(3), l(4), l(5), l(6), l(7),
                   l(8), l(9), l(10), l(11), l(12), l(13), l(14), l(15), l(16), l(17), l(18), labels,
                   false, true, true, ITEMV.ints());
        if (missing > 0) {
          memory_message(LEN, L.end - 1 + 2 * missing, PHASE_MCEM);
          return false;
        }
      }
      break;
    }
    case 3: {
      const Layout H = mcmc_layout(E0, s);
      if (!check(H)) return false;
      monte_carlo_given_file();
      // A model the samplers refuse leaves no parameter vector.
      if (!MCMCVEK(labels, DATA.ints(), ITEMV.ints(), PT.ints(), at(H, 1).reals(),
                   at(H, 2).reals(), at(H, 3).reals(), open_seg(W, H.end).reals(), H.end,
                   S.RESULT))
        return estimation_refused();
      S.PARSEG = H[1];
      S.PARLEN = H.length[1];
      W0 = H.end;
      params = true;
      break;
    }
    case 4: {
      const Layout K = mokken_layout(E0, s, NTOTAL);
      if (!check(K)) return false;
      auto k = [&](std::size_t i) { return at(K, i); };
      MOKKEN(labels, DATA.ints(), NTOTAL, DATDES.IVB, ITEMV.ints(), PT.ints(), DATDES.NNN,
             k(13).ints(), k(1).reals(), k(2).reals(), k(3).reals(), k(4).reals(), k(5).reals(),
             k(6).reals(), k(7).reals(), k(8).reals(), k(9).ints(), k(10).ints(), k(11).ints(),
             k(12).ints());
      break;
    }
    case 5: {
      const Layout C = latent_class_layout(E0, s);
      if (!check(C)) return false;
      // IY with its class column: PT's first I + 1 columns and the words
      // behind them, which the layout's class column covers.
      const Seg IY{&W, PT.first, (s.I + 2) * s.N};
      // A model the patterns cannot identify is refused before its EM.
      const int32_t class_errors = RUNOPT.ERRCODE;
      CLASSMIX(DATA.ints(), IY.ints(), labels, ITEMV.ints(), CONTV.ints(), CONT.reals());
      if (RUNOPT.ERRCODE > class_errors) return false;
      if (RUNOPT.LCTOGROUPS == 1) {
        if (TECOPT.NCONT > 0) {
          rt::write(UNIT_LISTING,
                    "(//3X,'LATENT CLASS ANALYSIS CONTAINS CONTIN','UOUS ITEMS.  CANNOT CONVERT "
                    "TO MULTI','SAMPLE MODEL')");
          IRTEND.early = 1;
          skip_end = true;
          return false;
        }
        rt::write(UNIT_LISTING, "(//3X,'CONVERT LATENT CLASS INTO MULTIPLE',' GROUP MODEL')");
        const int32_t dif_errors = RUNOPT.ERRCODE;
        int32_t total = 0;
        DIFCON(CONSTR, 0, {}, total, ITEMV.ints(), W.constants());
        if (RUNOPT.ERRCODE > dif_errors) return false;
        s = sizes();
        // The refit's parameter layout lies past the pattern table, which
        // the fit still reads.
        const Layout R = refit_layout(E0, s);
        if (!check(R)) return false;
        const int32_t errors = RUNOPT.ERRCODE;
        PATARG(at(R, 6).reals(), at(R, 7).reals(), at(R, 8).reals(), open_seg(W, R.end).reals(),
               ITEMV.ints(), labels, CONSTR, W.constants());
        if (RUNOPT.ERRCODE > errors) return false;
        S.NPAT = 0;
        s = sizes();
        const Layout E = mml_layout(E0, s);
        if (!check(E)) return false;
        if (!mml_may_start()) return estimation_refused();
        if (!GMMLIRT(labels, ITEMV.ints(), PT.ints(), at(E, 4).reals(),
                     open_seg(W, E.end).reals(), DATA.ints(), S.RESULT, CONT.reals()))
          return estimation_refused();
        S.PARSEG = E[4];
        S.PARLEN = E.length[4];
        W0 = E.end;
        params = true;
      }
      break;
    }
    default:
      break;
  }

  if (params) {
    after_estimation(P, PT, W0);
    if (IRTEND.early != 0) return false;
  }
  return SIMOPT.SIMPRES > 0 && SIMOPT.REPNO < SIMOPT.REPLICATION;
}

bool Run::mml_may_start() {
  // An item with fewer than two categories in the data (nobody answered
  // it, or everybody alike) has no likelihood of its own: refused as MCEM
  // refuses it.
  if (const int32_t j = item_without_categories(); j > 0) {
    const std::string line = " *** ERROR *** MML CANNOT ESTIMATE THIS MODEL: ITEM " +
                             std::to_string(j) + " HAS FEWER THAN TWO CATEGORIES";
    rt::write(UNIT_LISTING, "(/A)", {std::string_view(line)});
    rt::console(line);
    RUNOPT.ERRCODE += 1;
    return false;
  }
  // The person scores (and the local dependence's) take the item
  // parameters of a PF file: a model the file cannot serve ends the run
  // here. A file that nothing reads is named as having no effect.
  if (given_parameters_read()) {
    check_given_parameter_model(ITEMV.ints(), labels);
  } else if (given_parameter_file_named()) {
    check_given_file_opens();
    rt::write(UNIT_LISTING,
              "(/' *** NOTE *** MODEL PF= HAS NO EFFECT: ONLY THE PERSON SCORES OF',"
              "' TRAIT=ML, EAP OR MAP'/15X,'AND THE LOCAL DEPENDENCE TABLES READ IT.')");
  }
  return true;
}

bool Run::dif_groups_overlap(std::span<const int32_t> PT) {
  // The Lagrange multiplier and the SI tests fit the groups' model first;
  // the Mantel-Haenszel test fits none.
  if (GRPCOM.DIFREQ <= 0 || GRPCOM.DIFTEST == 2) return true;
  bool lowest = false;
  const int32_t g = group_apart(PT, lowest);
  if (g == 0) return true;
  const std::string line = rt::format(
      "(' *** ERROR *** THE DIF TEST CANNOT BE RUN: EVERY CASE OF GROUP',I4,' ANSWERS EVERY',"
      "' ITEM IN'/15X,'ITS ',A,' CATEGORY. THE GROUPS DO NOT OVERLAP, AND THE DATA SET NO',"
      "' BOUND TO'/15X,'THE GROUPS'' MEANS: THE MODEL HAS NO ESTIMATE.')",
      {g, std::string_view(lowest ? "LOWEST" : "HIGHEST")});
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(line)});
  rt::console(line);
  RUNOPT.ERRCODE += 1;
  return false;
}

void Run::monte_carlo_given_file() {
  // MCEM and MCMC compute no person scores, which alone read a PF file:
  // as under MML when no phase reads it, a file that cannot be opened ends
  // the run, another is named as having no effect.
  if (!given_parameter_file_named() || SIMOPT.REPNO > 1) return;
  check_given_file_opens();
  rt::write(UNIT_LISTING,
            "(/' *** NOTE *** MODEL PF= HAS NO EFFECT ON ',A,': IT COMPUTES NO PERSON SCORES,',"
            "' WHICH ALONE'/15X,'READ THE FILE.')",
            {std::string_view(RUNOPT.ESTIMATE == 3 ? "MCMC" : "MCEM")});
}

void Run::skip_replication(std::string_view reason) {
  S.skipped += 1;
  const std::string line =
      rt::format("(' *** NOTE *** REPLICATION',I6,' IS SKIPPED: ',A)", {SIMOPT.REPNO, reason});
  rt::write(UNIT_LISTING, "(/A)", {std::string_view(line)});
  rt::console(line);
  // The last replication closes the replication summary (and the MCEM
  // results page); skipped, it still does.
  if (SIMOPT.REPNO >= SIMOPT.REPLICATION) {
    close_simulation_files();
    IRTHTML_END();
  }
}

void Run::after_estimation(const Layout& P, Seg PT, int64_t W0) {
  (void)P;
  LayoutSizes s = sizes();
  const Seg PARAM{&W, S.PARSEG, S.PARLEN};
  if (GRPCOM.DIFTEST == 1) {
    const Layout X = item_dif_layout(S.PARSEG, s);
    if (!check(X)) return;
    DIFITEM(at(X, 1).reals(), at(X, 3).reals(), at(X, 4).reals(), at(X, 5).reals(),
            at(X, 6).reals(), at(X, 8).reals(), labels, ITEMV.ints(), PT.ints(), CONT.reals());
  } else if (GRPCOM.DIFREQ > 0 && GRPCOM.DIFTEST == 0) {
    const Layout Y01 = lm_layout(S.PARSEG, s, 0);
    if (!layout_fits(Y01.after(2), LEN)) {
      memory_message(LEN, Y01.after(2), PHASE_FILES);
      return;
    }
    S.DIFCNT += 1;
    int32_t d = 0;
    DIFCON(CONSTR, S.DIFCNT, at(Y01, 2).ints(), d, ITEMV.ints(), W.constants());
    const Layout Y = lm_layout(S.PARSEG, s, d);
    if (!check(Y)) return;
    const auto y = [&](std::size_t k) { return at(Y, k + 1); };  // Yk is segment k + 1
    // Y0 holds the estimates, Y1 the per-group counts; the test's matrices
    // are its own.
    LMCON(y(0).reals(), labels, y(1).ints(), PT.ints(), CONT.reals());
  }
  const std::span<double> res2 = std::span<double>(S.RESULT).subspan(1);
  if (RUNOPT.PLOTREQ > 0) {
    const Layout Wp = plot_layout(W0, s);
    if (!check(Wp)) return;
    WRPLOT(PARAM.reals(), ITEMV.ints(), labels, res2[0]);
  }
  if (SAVOPT.CONTENT == 2 || SAVOPT.CONTENT == 3) {
    const Layout Wf = parfile_layout(W0, s);
    if (!check(Wf)) return;
    // The Hessian is that of the estimation's pattern table and covariate
    // values.
    WRPARA(PARAM.reals(), ITEMV.ints(), labels, res2[0], at(Wf, 5).reals(), PT.ints(),
           CONT.reals());
  }
}

void Run::end_of_run() {
  if (RUNOPT.ERRCODE > 0) {
    rt::write(UNIT_LISTING, "(//'PROGRAM EXIT DUE TO ENCOUNTERING ','ERROR MESSAGE(S)')");
    IRTEND.early = 1;
  }
  rt::close(UNIT_MODEL, true);
}

}  // namespace

void IRT(std::span<int32_t> IW, std::span<char> CW, int32_t LEN, int32_t LENCW,
         std::span<double> DW) {
  IRT(IW, CW, LEN, LENCW, DW, GMMLIRT);
}

void IRT(std::span<int32_t> IW, std::span<char> CW, int32_t LEN, int32_t LENCW,
         std::span<double> DW, const MmlEstimator& ESTIMATOR) {
  READIN_SAVED.TAB = '\t';
  READIN_SAVED.ECHOSW = true;
  RUN_LEN = LEN;
  IRT_SAVED.region_starts.clear();
  if (LEN < 1000000 || int64_t(IW.size()) < int64_t(LEN)) {
    memory_message(LEN, 1000000, PHASE_START);
    return;
  }
  Run run(IW.first(std::size_t(LEN)),
          CW.first(std::min<std::size_t>(CW.size(), std::size_t(std::max(LENCW, 0)))), LEN, LENCW,
          DW, ESTIMATOR);
  if (!run.W.ok()) {
    DRAW(22, 1, "Cannot allocate memory.", 23);
    rt::stop(1);
  }
  run.CONSTR = run.W.ints(CONSTR_FIRST, 1000);

  // A memory shortfall returns at once: no error summary, the model file
  // stays open.
  bool ok_end = false;
  const bool passed = run.passes(ok_end);
  LISTING_CHECKPOINT();
  if (!passed) {
    if (IRTEND.shortfall == 0) run.end_of_run();
    return;
  }
  // The refusals of the data, the estimation and the outputs go to the
  // listing; the window shows them too when the run ends on them.
  RefusalsToWindow run_refusals(true);
  if (!run.data_region()) {
    run_refusals.show();
    if (IRTEND.shortfall == 0) run.end_of_run();
    return;
  }
  bool skip_end = false;
  while (run.replication(skip_end)) {
  }
  run_refusals.show();
  // The replication summary holds every replication estimated, also when
  // the study ended early (the listing says why).
  close_simulation_files();
  if (run.S.skipped > 0) {
    // Replications without cases were asked for and not estimated: the run
    // did not do all it was asked to, and says how many it did.
    const int32_t estimated = SIMOPT.REPNO - run.S.skipped;
    const std::string line =
        rt::format("(' *** NOTE ***',I6,' OF',I6,' REPLICATIONS WERE ESTIMATED,',I6,' SKIPPED.')",
                   {estimated, SIMOPT.REPNO, run.S.skipped});
    rt::write(UNIT_LISTING, "(/A)", {std::string_view(line)});
    rt::console(line);
    IRTEND.early = 1;
  }
  if (skip_end || IRTEND.shortfall != 0) return;
  run.end_of_run();
}

}  // namespace pellam
