// submod.cpp: the MODEL section parser.
#include "input/submod.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "core/model_records.h"
#include "core/fildir.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "input/counts.h"
#include "input/errors.h"
#include "input/hitech.h"
#include "input/method_words.h"
#include "input/mleqn.h"
#include "input/patfil.h"
#include "input/scanners.h"
#include "input/statement_value.h"
#include "input/stogen.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

constexpr int32_t ITEMS = ItemCategoryTable::ITEMS;
constexpr int32_t SLOTS = PatternMatrixRecord::SLOTS;

// The keyword table, two letters each, slots 1 to 31.
constexpr std::string_view KEYS = "WEBUDENPESTRPAPLHODSSCTOTFFAROICSEGCBSKNBIGPRSGRNRMOCOTHLCCLPF";
enum Key : int32_t {
  WE = 1,
  BU,
  DE,
  NP,
  ES,
  TR,
  PA,
  PL,
  HO,
  DS,
  SC,
  TO,
  TF,
  FA,
  RO,
  IC,
  SE,
  GC,
  BS,
  KN,
  BI,
  GP,
  RS,
  GR,
  NR,
  MO,
  CO,
  TH,
  LC,
  CL,
  PF
};

// The keywords as the messages name them.
constexpr std::string_view KEYWORD_NAMES[] = {
    "ESTIMATE",   "PARAMETER",  "BINARY",     "GPCM",    "RSM",     "GRADED",     "NRM",
    "MOKKEN",     "CONTINUOUS", "FACTORS",    "ROTATION", "TRAIT",  "TOUTPUT",    "DSAVE",
    "KDF",        "TFILL",      "PFILE",      "PLOT",    "ICOVARIATE", "SCOVARIATE",
    "GCOVARIATE", "THETA",      "BSPLINE",    "KNOTS",   "CLASSES", "LCTOGROUPS", "SEED",
    "NP",         "BURN",       "DELTA",      "HOSHINO", "WEIGHT",
};

int32_t find_pair(std::string_view table, char a, char b) {
  for (std::size_t i = 0; i + 1 < table.size(); i += 2)
    if (table[i] == a && table[i + 1] == b) return static_cast<int32_t>(i / 2 + 1);
  return 0;
}

bool is_quote(char c) { return c == '\'' || c == '"'; }

std::string_view label_of(std::span<const char> LAB, int32_t v) {
  if (v < 1 || std::size_t(v) * LABLEN > LAB.size()) return {};
  return std::string_view(LAB.data() + std::size_t(v - 1) * LABLEN, LABLEN);
}

int32_t& jptype(int32_t j) { return ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)]; }

void model_error(std::string_view fmt, std::initializer_list<rt::Item> items = {}) {
  rt::write(UNIT_LISTING, fmt, items);
  RUNOPT.ERRCODE += 1;
}

// The covariate list of an IC, SC or GC statement: tokens after "=" split at
// "," and ";", quotes dropped. The list has no ranges: a "-" stays in its
// token, so that A-B is looked for as written (a label may hold one) and,
// naming no variable, refused as written rather than taken as a name AB.
void covariate_list(int32_t key, std::span<const char> stmt, int32_t eq, std::span<const char> LAB,
                    int32_t NVAR) {
  const int32_t last = static_cast<int32_t>(stmt.size());
  if (key == GC && GRPCOM.GINDEX >= 1) {
    rt::write(UNIT_LISTING,
              "(/4X,'MULTIPLE GROUP MODEL CANNOT CO-EXIST WITH ',"
              "'GCOVARIATE. THIS STATEMENT IS IGNORED.')");
    return;
  }
  int32_t* count = key == IC ? &COVCOM.NICOVT : key == SC ? &COVCOM.NSCOVT : &COVCOM.NGCOVT;
  int32_t* list = key == IC   ? RUNOPT.NIRTS.data()
                  : key == SC ? COVCOM.JCOVT.data()
                              : COVCOM.GCOVT.data();
  const int32_t room = key == IC   ? int32_t(RUNOPT.NIRTS.size())
                       : key == SC ? int32_t(COVCOM.JCOVT.size())
                                   : int32_t(COVCOM.GCOVT.size());
  const char* name = key == IC ? "ITEM" : key == SC ? "SUBJECT" : "GROUP";
  bool full = false;
  auto token_end = [&](const std::string& tok) {
    if (tok.empty()) return;
    if (tok.size() > std::size_t(LABLEN)) {
      STMERR("MODEL", stmt,
             "THE COVARIATE LABEL " + tok.substr(0, 8) + "... IS LONGER THAN " +
                 std::to_string(LABLEN) + " CHARACTERS.");
      return;
    }
    const int32_t nv = std::min<int32_t>(NVAR, int32_t(VARCODE.VARCODE.size()));
    bool found = false;
    for (int32_t k = 1; k <= nv; ++k) {
      const int32_t v = VARCODE.VARCODE[std::size_t(k - 1)];
      if (v == 0) continue;
      if (RUNOPT.JFREQ >= 1 && v == RUNOPT.JFREQ) continue;
      std::string lab(label_of(LAB, v));
      for (char& c : lab)
        if (c == '\0') c = ' ';
      bool match;
      if (key == GC) {
        match = lab.compare(0, tok.size(), tok) == 0;
      } else {
        std::string want = tok;
        want.resize(LABLEN, ' ');
        match = lab.size() == want.size() && lab == want;
      }
      if (!match) continue;
      if (*count >= room) {
        if (!full)
          STMERR("MODEL", stmt,
                 "MORE THAN " + std::to_string(room) + " " + name +
                     " COVARIATES IN THE MODEL SECTION.");
        full = true;
        return;
      }
      list[(*count)++] = v;
      found = true;
      if (key == GC) {
        if (k <= ITEMS) jptype(k) = 0;
      } else if (k <= ITEMS && jptype(k) < 0) {
        // A covariate that is no item still has to reach the data columns:
        // the model keeps it until the parameter layout moves it behind the
        // items.
        jptype(k) = 0;
      }
    }
    // An item or subject covariate that names no variable of the run would
    // otherwise leave the model without it, unnoticed; so would a group
    // covariate written as a range.
    const bool range = tok.find('-') != std::string::npos;
    if (!found && (key != GC || range))
      STMERR("MODEL", stmt,
             wrap_why(std::string(name) + " COVARIATE " + tok +
                      " IS NOT AMONG THE VARIABLES USED." +
                      (range ? " A COVARIATE LIST HAS NO RANGES: NAME EACH COVARIATE." : "")));
  };
  std::string tok;
  for (int32_t p = eq + 1; p <= last; ++p) {
    const char c = stmt[std::size_t(p - 1)];
    if (c == ',' || c == ';') {
      token_end(tok);
      tok.clear();
      if (c == ';') return;
      continue;
    }
    if (is_quote(c)) continue;
    if (tok.size() <= std::size_t(LABLEN)) tok.push_back(c);
  }
  token_end(tok);
}

// PL: the plot file name, quoted or not, taken from the model file's folder
// when relative (model_output_name).
void plot_name(std::span<const char> stmt, int32_t eq) {
  const int32_t last = static_cast<int32_t>(stmt.size());
  int32_t p = eq + 1;
  if (p <= last && is_quote(stmt[std::size_t(p - 1)])) ++p;
  std::string name;
  bool closed = false;
  for (; p <= last && name.size() < PLOT_NAME_CHARS; ++p) {
    const char c = stmt[std::size_t(p - 1)];
    if (is_quote(c)) {
      closed = true;
      break;
    }
    name.push_back(c);
  }
  // An unquoted name ends at the statement's semicolon, which is no part
  // of the name; it takes the folder as a quoted one does.
  if (!closed && !name.empty() && name.back() == ';') {
    name.pop_back();
    closed = !name.empty();
  }
  // A relative name, with a folder part or without, lies beside the model
  // file, wherever the run was started from (model_output_name).
  if (closed) name = model_output_name(name);
  PLTNAM = name;
}

// A statement of the IRT model kept for the check of a latent class
// analysis (KEY 0: a factor list).
struct Held {
  int32_t key = 0;
  std::span<const char> stmt;
};

// Whether the IRT model's statement KEY reaches a latent class analysis:
// never, only through LC=YES (the refit of the classes as the groups of an
// MML model), or not at all because it is refused; "own" for the
// statements the class analysis reads itself.
enum class ClassReach { own, refit, never, refused };
ClassReach class_reach(int32_t key) {
  switch (key) {
    case IC:
    case SC:
    case GC:
    case TH:
      return ClassReach::refused;
    case BU:
    case NP:
    case SE:
      return ClassReach::never;
    case 0:
    case PA:
    case TR:
    case TO:
    case TF:
    case PL:
    case HO:
    case FA:
    case RO:
    case BS:
    case KN:
    case PF:
      return ClassReach::refit;
    default:
      return ClassReach::own;
  }
}

// A latent class analysis fits classes to the items' responses alone.
// Covariates and a multilevel model would change the data it is fitted to
// without entering its model: they are refused. The other statements of
// the IRT model without effect on it draw a note naming them, and those
// that the model options would name (the plot file, Hoshino's standard
// errors, the B-spline density) are undone.
void latent_class_statements(const std::vector<Held>& held) {
  if (RUNOPT.ESTIMATE != 5) return;
  const bool refit = RUNOPT.LCTOGROUPS == 1;
  for (const Held& h : held) {
    switch (class_reach(h.key)) {
      case ClassReach::refused:
        STMERR("MODEL", h.stmt,
               h.key == TH ? "A LATENT CLASS ANALYSIS (ESTIMATE=LATENT) HAS NO MULTILEVEL MODEL."
                           : "A LATENT CLASS ANALYSIS (ESTIMATE=LATENT) TAKES NO COVARIATES: ITS\n"
                             "CLASSES WOULD BE FITTED WITHOUT THEM.");
        break;
      case ClassReach::never:
        STMNOTE("MODEL", h.stmt, "THIS STATEMENT HAS NO EFFECT IN A LATENT CLASS ANALYSIS.");
        break;
      case ClassReach::refit:
        if (!refit)
          STMNOTE("MODEL", h.stmt,
                  "THIS STATEMENT HAS NO EFFECT IN A LATENT CLASS ANALYSIS WITHOUT LC=YES\n"
                  "(THE REFIT OF THE CLASSES AS THE GROUPS OF AN IRT MODEL).");
        break;
      case ClassReach::own:
        break;
    }
  }
  if (!refit) {
    RUNOPT.PLOTREQ = 0;
    RUNOPT.CORRSE = 0;
    MLRCOM.BSP = 0;
  }
}

struct Entry {
  std::array<bool, 10> level1_terms{};  // B0 .. B9 of the level-1 equation
  bool efa = false;
  bool lmodel = false;
  MultilevelLists ml;
};

}  // namespace

void reset_submod_saved() { SUBMOD_SAVED = SubmodSaved{}; }

void SUBMOD(int32_t NSTMT, std::span<const int32_t> LENS, std::span<const char> TEXT,
            std::span<const char> LAB) {
  const int32_t NVAR = CTLCOM.NVAR;
  int32_t& JTYPE = SUBMOD_SAVED.JTYPE;
  int32_t& NERR = SUBMOD_SAVED.NERR;
  Entry E;
  std::vector<Held> held;
  std::vector<std::string> seen;  // the keywords of one value met so far

  // Entry values.
  RUNOPT.ESTIMATE = 0;
  RUNOPT.LTRAIT = 0;
  RUNOPT.CORRSE = 0;
  RUNOPT.ATTACH = 0;
  RUNOPT.JMODEL = 0;
  RUNOPT.PERSONS = 0;
  RUNOPT.CURVFIT = 1;
  RUNOPT.LCTOGROUPS = 0;
  COVCOM.NICOVT = 0;
  COVCOM.NSCOVT = 0;
  COVCOM.NGCOVT = 0;
  FACINF.FACTORS = 1;
  FACINF.ROTATION = 0;
  TECOPT.MISCHAR = '*';
  PARVAL.NFRCE = 0;
  PARVAL.NFXCE = 0;
  PARVAL.DSCALE = 1.0;
  for (int32_t j = 1; j <= std::min(NVAR, ITEMS); ++j) jptype(j) = -1;
  MLRCOM.MLFLAG = 0;
  MLRCOM.MLSIZE1 = 0;
  MLRCOM.MLSIZE2 = 0;
  MLRCOM.MLDIST = 0;
  MLRCOM.MLNRAND = 0;
  MLRCOM.BSP = 0;
  MLRCOM.KNOTS = 5;
  FILENM[195].set_blank();

  if (CTLCOM.print_level == 1) {
    const std::span<const int32_t> vc(VARCODE.VARCODE.data(),
                                      std::size_t(std::clamp(NVAR, 0, 500)));
    rt::write(UNIT_LISTING, "('<SUBMOD> IVDIS=',20I4)", {vc});
    const std::span<const int32_t> jc(ITEM_CATEGORY_TABLE.JITEMC.data(),
                                      std::size_t(std::clamp(NVAR, 0, ITEMS)));
    rt::write(UNIT_LISTING, "(9X,'JITEMC=',20I4)", {jc});
  }

  for (const Statement& st : SectionStatements(NSTMT, LENS, TEXT)) {
    const int32_t k = st.k;
    const std::span<const char> stmt = st.text;
    const std::size_t len = stmt.size();
    const int32_t last = static_cast<int32_t>(len);
    auto at = [&](int32_t p) { return p >= 1 && p <= last ? stmt[std::size_t(p - 1)] : ' '; };

    int32_t key = find_pair(KEYS, at(1), at(2));
    if (at(1) == 'K' && at(2) == 'D' && at(3) == 'F') key = DS;
    if (key == 0) {
      // Without a keyword: a level-2 equation (B, a digit, ... "="), an
      // item list (no "="), or a word that is no keyword of the section
      // (BRUN=1000;), which would otherwise be read as one of the others.
      int32_t eq = 0;
      for (int32_t p = 1; p <= last && eq == 0; ++p)
        if (at(p) == '=') eq = p;
      if (at(1) == 'B' && at(2) >= '0' && at(2) <= '9' && eq != 0) {
        if (MLRCOM.MLFLAG != 0 && !E.level1_terms[std::size_t(at(2) - '0')]) {
          // Its coefficient is no term of the level-1 equation: the model
          // fitted would not hold it, whatever the equation says.
          STMERR("MODEL", stmt,
                 "IS A LEVEL-2 EQUATION FOR B" + std::string(1, at(2)) +
                 ", BUT THE LEVEL-1 EQUATION (TH) HAS NO\nCOEFFICIENT B" + std::string(1, at(2)) +
                 ": A LEVEL-2 EQUATION EXPLAINS A COEFFICIENT OF IT.");
        } else if (MLRCOM.MLFLAG != 0) {
          level2_equation(stmt, E.ml, LAB, NVAR);
        } else {
          // A level-2 equation needs the level-1 equation before it.
          // Passing it over would fit another model than the one written.
          STMERR("MODEL", stmt,
                 "IS A LEVEL-2 EQUATION OF A MULTILEVEL MODEL, BUT NO TH STATEMENT CAME\n"
                 "BEFORE IT: PUT THE TH STATEMENT (THETA=B0+...;) FIRST.");
        }
      } else if (eq != 0) {
        not_a_keyword("MODEL", stmt, std::string_view(stmt.data(), std::size_t(eq - 1)),
                      KEYWORD_NAMES);
      } else {
        if (CTLCOM.print_level == 1) {
          rt::write(
              UNIT_LISTING, "('LINE',I4,2X,1024A1)",
              {k + 1, rt::Chars{std::string_view(stmt.data(), std::min<std::size_t>(len, 1024))}});
          rt::write(UNIT_LISTING, "(' LMODEL=',L3)", {E.lmodel});
        }
        held.push_back({0, stmt});
        factor_list(stmt, JTYPE, E.efa, E.lmodel, LAB, NVAR);
      }
      continue;
    }
    int32_t eq = 0;
    for (int32_t p = 3; p <= last; ++p)
      if (at(p) == '=') {
        eq = p;
        break;
      }
    if (eq == 0) {
      SUBERR(1, NERR, stmt, last, "MODEL");
      // Without "=" the statement may be an item list whose first name
      // begins with a keyword's two letters.
      rt::write(UNIT_LISTING,
                "(21X,' AN ITEM LIST MAY NOT BEGIN WITH A NAME WHOSE FIRST TWO'/21X,' LETTERS ARE"
                " A KEYWORD; NAME ANOTHER ITEM OF THE LIST FIRST.')");
      continue;
    }
    // A keyword of one value given again: the last one counts (the item
    // lists, covariates and weights add to what came before).
    switch (key) {
      case WE: case SC: case IC: case GC: case BI: case GP: case RS: case GR: case NR:
      case MO: case CO: case TH:
        break;
      default:
        if (!first_time(seen, KEYS.substr(std::size_t(2 * (key - 1)), 2)))
          STMNOTE("MODEL", stmt, given_again(std::string_view(stmt.data(), std::size_t(eq - 1))));
        break;
    }
    const char v1 = at(eq + 1), v2 = at(eq + 2);
    const bool yes = v1 == 'Y' && v2 == 'E';
    // A word value outside the keyword's list would leave the setting as it
    // was, and the run would fit another model than the one written.
    auto refuse = [&](std::string_view why) { STMERR("MODEL", stmt, why); };
    auto yes_no = [&](std::string_view name) {
      if (yes || (v1 == 'N' && v2 == 'O')) return true;
      refuse(std::string(name) + "= TAKES YES OR NO.");
      return false;
    };
    int32_t ival = 0;
    double fval = 0.0;
    // The number after "=": false when a scanner refused it (its message
    // is out, and there is no number to check further).
    auto number = [&](int32_t mode) {
      int32_t pos = eq + 1, end = 0;
      ival = 1;
      fval = 0.0;
      return GETONE_READ(pos, last, ival, fval, stmt, end, mode);
    };

    if (class_reach(key) != ClassReach::own) held.push_back({key, stmt});
    switch (key) {
      case WE:
        STMNOTE("MODEL", stmt, "THIS STATEMENT HAS NO EFFECT.");
        break;
      case BU: {
        int32_t pos = eq + 1;
        std::string fault;
        if (const std::optional<int32_t> b = read_burn_in(stmt, pos, fault)) {
          // A burn-in the TECHNICAL section gave (B=) is read first and
          // replaced here: the run says which one it takes.
          if (TECOPT.ITRELP != 0 && TECOPT.ITRELP != *b)
            STMNOTE("MODEL", stmt,
                    "REPLACES THE BURN-IN " + std::to_string(TECOPT.ITRELP) +
                        " GIVEN BEFORE (TECHNICAL B=): THE RUN TAKES " + std::to_string(*b) + ".");
          TECOPT.ITRELP = *b;
        } else if (!fault.empty())
          refuse(fault);
        break;
      }
      case DE: {
        // The grid's half-width, by the rule of every real number.
        int32_t pos = eq + 1;
        const StatementValue v = read_number_value(stmt, pos, ',', ',', ';', 0);
        if (v.reported) break;
        const std::string written(stmt.data(), std::size_t(eq - 1));
        std::string fault =
            keyword_value_fault("THE RANGE OF " + written, written + "=" + v.written, v,
                                {0.0, false, MAX_GRID_RANGE, true, false});
        if (fault.empty()) fault = grid_range_fault(written + "=" + v.written, v.value);
        if (!fault.empty()) {
          refuse(fault);
          break;
        }
        RUNOPT.THRANGE = v.value;
        STMNOTE("MODEL", stmt,
                "THIS STATEMENT HAS NO EFFECT: THE TECHNICAL SECTION SETS THE GRID.");
        break;
      }
      case NP: {
        if (!number(10)) break;
        if (const std::string fault = seed_fault(ival); !fault.empty()) refuse(fault);
        RUNOPT.MCSEED = ival;
        break;
      }
      case ES: {
        // Only ES... with T as its third letter asks for an analysis; any
        // other spelling would leave the run without the estimation asked
        // for.
        if (at(3) != 'T') {
          refuse("THE KEYWORD ESTIMATE IS WRITTEN WITH T AS ITS THIRD LETTER (ESTIMATE=MML;).");
          break;
        }
        const int32_t before = RUNOPT.ESTIMATE;
        RUNOPT.ESTIMATE = 0;
        if (v1 == 'M' && v2 == 'M') RUNOPT.ESTIMATE = 1;
        if (v1 == 'M' && v2 == 'C') {
          if (at(eq + 3) == 'E') RUNOPT.ESTIMATE = 2;
          if (at(eq + 3) == 'M') RUNOPT.ESTIMATE = 3;
        }
        if (v1 == 'M' && v2 == 'O') RUNOPT.ESTIMATE = 4;
        if (v1 == 'L' && v2 == 'A') RUNOPT.ESTIMATE = 5;
        if (RUNOPT.ESTIMATE == 0) {
          RUNOPT.ESTIMATE = before;
          refuse("ESTIMATE= TAKES MML, MCEM, MCMC, MOKKEN OR LATENT.");
        }
        break;
      }
      case TR: {
        const int32_t t = find_pair("MLEAMAMC", v1, v2);
        if (t == 0)
          refuse("TRAIT= TAKES ML, EAP, MAP OR MC.");
        else
          RUNOPT.LTRAIT = t;
        break;
      }
      case PA: {
        const int32_t t = find_pair("1P2P3PRA", v1, v2);
        if (t == 0) {
          refuse(
              "PARAMETER= TAKES 1PL, 2PL, 3PL OR RASCH, EACH OPTIONALLY FOLLOWED BY\n"
              ",NORMAL OR ,LOGISTIC.");
          break;
        }
        RUNOPT.JNPARA = t;
        for (int32_t p = eq + 3; p <= last; ++p)
          if (at(p) == ',') {
            // Every estimator, table and file works in the logistic metric:
            // a normal metric would only relabel logistic figures, so it is
            // refused with a note and the metric stays logistic.
            if (at(p + 1) == 'N' && at(p + 2) == 'O')
              rt::write(UNIT_LISTING,
                        "(/4X,'THE NORMAL METRIC IS NOT AVAILABLE: THE ESTIMATES ARE',"
                        "' THOSE OF THE LOGISTIC MODEL.')");
            else if (at(p + 1) == 'L' && at(p + 2) == 'O')
              PARVAL.DSCALE = 1.0;
            else
              refuse("THE METRIC AFTER THE COMMA IS NORMAL OR LOGISTIC.");
            break;
          }
        break;
      }
      case PL:
        RUNOPT.PLOTREQ = 1;
        plot_name(stmt, eq);
        break;
      case HO:
        if (!yes_no("HOSHINO")) break;
        RUNOPT.CORRSE = yes ? 1 : 0;
        break;
      case DS:
        if (!yes_no(at(1) == 'K' ? "KDF" : "DSAVE")) break;
        if (yes) {
          RUNOPT.ATTACH = 1;
          RUNOPT.PERSONS = 1;
        } else {
          RUNOPT.ATTACH = 0;
        }
        break;
      case SC:
      case IC:
      case GC:
        covariate_list(key, stmt, eq, LAB, NVAR);
        break;
      case TO:
        if (!yes_no("TOUTPUT")) break;
        RUNOPT.PERSONS = yes ? 1 : 0;
        break;
      case TF:
        if (!yes_no("TFILL")) break;
        RUNOPT.CURVFIT = yes ? 1 : 0;
        break;
      case FA: {
        int32_t pos = eq + 1;
        if (const std::optional<int32_t> n = read_factors(stmt, pos, "MODEL")) {
          FACINF.FACTORS = *n;
          E.efa = true;
        }
        break;
      }
      case RO: {
        const int32_t r = read_method_word("MODEL", stmt, std::size_t(eq - 1),
                                           std::string(stmt.data(), std::size_t(eq - 1)),
                                           "ROTATION", ROTATION_WORDS);
        if (r != 0) FACINF.ROTATION = r;
        break;
      }
      case SE: {
        if (!number(12)) break;
        if (const std::string fault = seed_fault(ival); !fault.empty()) refuse(fault);
        RUNOPT.MCSEED = ival;
        break;
      }
      case BS:
        // 0, the normal density, is a degree the keyword takes.
        if (!number(11)) break;
        // The Ramsay curve is built of quadratic or cubic B-splines only;
        // 0 asks for none.
        // The refusal is an error under the statement's heading, which
        // names it and its record.
        if (ival != 0 && ival != 2 && ival != 3) {
          STMHEAD("MODEL", stmt);
          model_error("(' DEGREE OF BSPLINE SHOULD BE 2 OR 3, NOT',I11,', ABORTED')", {ival});
        } else {
          MLRCOM.BSP = ival;
        }
        break;
      case KN:
        if (!number(12)) break;
        if (ival > int32_t(MLRCOM.IKNOTS.size())) {
          STMHEAD("MODEL", stmt);
          model_error("(' NUMBER OF KNOTS EXCEEDS 50, ABORTED')");
        } else {
          MLRCOM.KNOTS = ival;
        }
        break;
      case BI:
      case GP:
      case RS:
      case GR:
      case NR:
      case MO:
      case CO:
        RUNOPT.JMODEL = key - BI + 1;
        if (v1 == 'A' && v2 == 'L') {
          for (int32_t j = 1; j <= std::min(NVAR, ITEMS); ++j) jptype(j) = RUNOPT.JMODEL;
        } else {
          E.lmodel = true;
          scan_item_list(stmt, eq + 1, true, JTYPE, E.lmodel, LAB, NVAR);
        }
        break;
      case TH: {
        // One level-1 equation, with a coefficient B0, B1, ... at least: a
        // second or one without (TH=-1;) would leave the multilevel rows of
        // the PATTERN MATRIX and the end-point test's tables without the
        // terms the run takes for given.
        if (MLRCOM.MLFLAG != 0) {
          refuse("A SECOND LEVEL-1 EQUATION: A MODEL HAS ONE (THETA=B0+B1*AGE+D1;).");
          break;
        }
        const int32_t terms = MLRCOM.MLSIZE1;
        level1_equation(stmt, eq + 1, E.ml, LAB, NVAR);
        // The coefficients B0, B1, ... it has: the terms that begin with B
        // and a digit, as the equation reads them.
        for (int32_t p = eq + 1; p < last; ++p)
          if ((p == eq + 1 || at(p - 1) == '+') && at(p) == 'B' && at(p + 1) >= '0' &&
              at(p + 1) <= '9')
            E.level1_terms[std::size_t(at(p + 1) - '0')] = true;
        if (MLRCOM.MLSIZE1 == terms)
          refuse("IS NO LEVEL-1 EQUATION: IT HAS NO COEFFICIENT B0, B1, ...\n"
                 "(THETA=B0+B1*AGE+D1;).");
        break;
      }
      case LC:
        if (yes_no("LCTOGROUPS") && yes) RUNOPT.LCTOGROUPS = 1;
        break;
      case CL:
        if (number(12)) RUNOPT.NCLASS = ival;
        break;
      case PF: {
        std::string name;
        for (int32_t p = eq + 1; p <= last && at(p) != ';'; ++p)
          if (!is_quote(at(p))) name.push_back(at(p));
        FILENM[195] = name;
        break;
      }
      default:
        break;
    }
  }

  latent_class_statements(held);

  const int32_t IVB = std::clamp(DATDES.IVB, 0, 500);
  const int32_t nitem = std::min(IVB, ITEMS);
  if (CTLCOM.print_level == 1) {
    rt::write(UNIT_LISTING, "('<SUBMOD> BEFORE 3010')");
    rt::write(UNIT_LISTING, "('IVDIS =',20I4)",
              {std::span<const int32_t>(VARCODE.VARCODE.data(), std::size_t(IVB))});
    rt::write(UNIT_LISTING, "('JPTYPE=',20I4)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), std::size_t(nitem))});
    rt::write(UNIT_LISTING, "('JITEMC=',20I4)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JITEMC.data(), std::size_t(nitem))});
  }

  // 1. Compaction: the entries used by the model (JPTYPE 0 or more) move to
  // the front with their codes and declared categories.
  if (IVB > ITEMS) {
    model_error("(/' *** ERROR *** ',I4,' ITEMS IN THE MODEL, AT MOST',I4)", {IVB, ITEMS});
  }
  {
    const int32_t rowslots = std::clamp(FACINF.FACTORS + 4, 4, SLOTS);
    int32_t kept = 0;
    for (int32_t j = 1; j <= nitem; ++j) {
      if (jptype(j) < 0) continue;
      ++kept;
      if (kept == j) continue;
      VARCODE.VARCODE[std::size_t(kept - 1)] = VARCODE.VARCODE[std::size_t(j - 1)];
      jptype(kept) = jptype(j);
      ITEM_CATEGORY_TABLE.JITEMC[std::size_t(kept - 1)] =
          ITEM_CATEGORY_TABLE.JITEMC[std::size_t(j - 1)];
      for (int32_t s = 1; s <= rowslots; ++s) PATTERN_MATRIX.at(kept, s) = PATTERN_MATRIX.at(j, s);
    }
    for (int32_t j = kept + 1; j <= nitem; ++j) {
      jptype(j) = -1;
      VARCODE.VARCODE[std::size_t(j - 1)] = 0;
    }
  }

  const int32_t rowslots = std::clamp(FACINF.FACTORS + 4, 1, SLOTS);
  // Slots 1 .. FACTORS + 4 of the item rows 1 .. nitem, one line each.
  auto list_rows = [&](std::string_view fmt) {
    for (int32_t j = 1; j <= nitem; ++j) {
      std::vector<int32_t> row;
      for (int32_t s = 1; s <= rowslots; ++s) row.push_back(PATTERN_MATRIX.at(j, s));
      rt::write(UNIT_LISTING, fmt, {std::span<const int32_t>(row)});
    }
  };
  auto item_span = [&](const auto& table) {
    return std::span<const int32_t>(table.data(), std::size_t(nitem));
  };
  if (CTLCOM.print_level == 1) {
    // The special model is a Mokken run: step 2 gives every item the one
    // Mokken code in place of its family's code.
    rt::write(UNIT_LISTING, "('<SUBMOD> SPECIAL MODEL IS ',L2)", {RUNOPT.ESTIMATE == 4});
    rt::write(UNIT_LISTING, "('IVDIS =',20I3)", {item_span(VARCODE.VARCODE)});
    rt::write(UNIT_LISTING, "('JPTYPE=',20I3)", {item_span(ITEM_CATEGORY_TABLE.JPTYPE)});
    rt::write(UNIT_LISTING, "(' INITIAL PATTERN MATRIX (c b0 b1 b2 a1)')");
    list_rows("(10I4)");
    rt::write(UNIT_LISTING, "(/9X,'REGULAR MODEL')");
    rt::write(UNIT_LISTING, "('JNPARA=',I4,' IVB=',I2)", {RUNOPT.JNPARA, DATDES.IVB});
    rt::write(UNIT_LISTING, "('JPTYPE=',20I4)", {item_span(ITEM_CATEGORY_TABLE.JPTYPE)});
    rt::write(UNIT_LISTING, "('IVDIS =',20I4)", {item_span(VARCODE.VARCODE)});
    rt::write(UNIT_LISTING, "('JITEMC=',20I4)", {item_span(ITEM_CATEGORY_TABLE.JITEMC)});
    rt::write(UNIT_LISTING, "('JTYPE=',I4,' EFA=',L1)", {JTYPE, E.efa});
    rt::write(UNIT_LISTING, "('NFACTR=',I4)", {FACINF.FACTORS});
  }

  // 2. Item codes.
  {
    int32_t item = 0;
    const int32_t nv = std::min(NVAR, ITEMS);
    for (int32_t j = 1; j <= nv; ++j) {
      if (VARCODE.VARCODE[std::size_t(j - 1)] == 0 || jptype(j) == 0) continue;
      ++item;
      if (jptype(j) == 1) jptype(j) = 10 + RUNOPT.JNPARA;
      if (RUNOPT.ESTIMATE == 4) jptype(j) = 6;
      if (E.efa) {
        const int32_t nf = std::min(item, FACINF.FACTORS);
        for (int32_t f = 1; f <= nf && f + 4 <= SLOTS; ++f)
          PATTERN_MATRIX.at(j, f + 4) = PENDING_FREE;
      }
    }
  }

  if (CTLCOM.print_level == 1) {
    // No parameter has its number or fixed value yet (NFRCE and NFXCE are 0
    // until the parameter layout), so the lines show the first ten entries
    // of each table as they stand.
    rt::write(UNIT_LISTING, "(' FRCE=',10F5.1)",
              {std::span<const double>(PARVAL.FRCE.data(), 10)});
    rt::write(UNIT_LISTING, "(' FXCE=',10F5.1)",
              {std::span<const double>(PARVAL.FXCE.data(), 10)});
    rt::write(UNIT_LISTING, "(' END JPTYPE=',20I4)", {item_span(ITEM_CATEGORY_TABLE.JPTYPE)});
    list_rows("('<SUBMOD-IPATMX>',10I4)");
  }

  // 3. Group covariates.
  if (COVCOM.NGCOVT >= 1) {
    bool clash = false;
    for (int32_t g = 0; g < std::min<int32_t>(COVCOM.NGCOVT, 10); ++g) {
      const int32_t v = COVCOM.GCOVT[std::size_t(g)];
      for (int32_t i = 0; i < std::min<int32_t>(COVCOM.NICOVT, 7); ++i)
        if (RUNOPT.NIRTS[std::size_t(i)] == v) clash = true;
      for (int32_t i = 0; i < std::min<int32_t>(COVCOM.NSCOVT, 10); ++i)
        if (COVCOM.JCOVT[std::size_t(i)] == v) clash = true;
    }
    if (clash) {
      rt::write(UNIT_LISTING,
                "(/'<SUBMOD> GROUP COVARIATE CANNOT ','COEXIST WITH OTHER COVARAITES.')");
      rt::stop(1, " A GROUP COVARIATE CANNOT COEXIST WITH OTHER COVARIATES.");
    }
    if (RUNOPT.JFREQ >= 1) {
      rt::write(UNIT_LISTING,
                "(/'<SUBMOD> GROUP COVARAITE CANNOT RUN ','WITH PACKED DATA.  "
                "USE EXPAND CASES TO EXPAND ','THE DATA.')");
      rt::stop(1, " A GROUP COVARIATE CANNOT RUN WITH PACKED DATA.  USE EXPAND CASES TO EXPAND "
                  "THE DATA.");
    }
  }

  // 4. Slopes of several factors and the factor correlation codes.
  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "('<SUBMOD> NFACTR=',I4,' EFA=',L2)", {FACINF.FACTORS, E.efa});
    rt::write(UNIT_LISTING, "('<SUBMOD> JCAT=',I3)", {RUNOPT.MAXCAT});
  }
  if (FACINF.FACTORS > 1) slope_patterns(JTYPE, E.efa, IVB);

  if (CTLCOM.print_level >= 1) {
    rt::write(UNIT_LISTING, "(' QUADRATURE = ',F8.3,2X,I4)", {RUNOPT.THRANGE, RUNOPT.MCSEED});
    rt::write(UNIT_LISTING, "(' ESTIMATE (MML,MCEM,MCMC,NMML) ',I4)", {RUNOPT.ESTIMATE});
    rt::write(UNIT_LISTING, "(' PARAMETER TYPE (1PML, 2PL, 3PL, RASCH) = ',I4)", {RUNOPT.JNPARA});
    rt::write(UNIT_LISTING, "(' LATENT TRAIT (ML, EAP, MAP, JMLE)= ',I4)", {RUNOPT.LTRAIT});
    rt::write(UNIT_LISTING, "(' MODEL (BIN,PCM,RSM,GRM,NRM,CON) = ',I4)", {RUNOPT.JMODEL});
    const int32_t ivb = std::clamp(DATDES.IVB, 0, ITEMS);
    rt::write(UNIT_LISTING, "(' ITEM MODEL TYPE (JPTYPE)'/1X,20I3)",
              {std::span<const int32_t>(ITEM_CATEGORY_TABLE.JPTYPE.data(), std::size_t(ivb))});
    const int32_t rowslots = std::clamp(FACINF.FACTORS + 4, 1, SLOTS);
    for (int32_t j = 1; j <= ivb; ++j) {
      std::vector<int32_t> row;
      for (int32_t s = 1; s <= rowslots; ++s) row.push_back(PATTERN_MATRIX.at(j, s));
      rt::write(UNIT_LISTING, "('<SUBMOD-3122>',10I4)", {std::span<const int32_t>(row)});
    }
    if (COVCOM.NICOVT > 0)
      rt::write(UNIT_LISTING, "(' ITEM COVARIATE=',10I5)",
                {std::span<const int32_t>(RUNOPT.NIRTS.data(), std::size_t(COVCOM.NICOVT))});
    if (COVCOM.NSCOVT > 0)
      rt::write(UNIT_LISTING, "(' SUBJ COVARIATE=',10I5)",
                {std::span<const int32_t>(COVCOM.JCOVT.data(), std::size_t(COVCOM.NSCOVT))});
    if (COVCOM.NGCOVT > 0)
      rt::write(UNIT_LISTING, "(' GRUP COVARIATE=',10I5)",
                {std::span<const int32_t>(COVCOM.GCOVT.data(), std::size_t(COVCOM.NGCOVT))});
    rt::write(UNIT_LISTING, "('<SUBMOD> IVDIS =',10I4)",
              {std::span<const int32_t>(VARCODE.VARCODE.data(),
                                        std::size_t(std::clamp(DATDES.IVB, 0, 500)))});
    rt::write(UNIT_LISTING, "('<SUBMOD> DEGREE OF BSPLINE =',I2)", {MLRCOM.BSP});
    rt::write(UNIT_LISTING, "('<SUBMOD> NUMBER OF KNOTS = ',I2)", {MLRCOM.KNOTS});
  }

  // 5. Multilevel rows.
  multilevel_finish(E.ml, LAB, NVAR);

  // An analysis of no item would end at the estimator's first check with no
  // word on what to write: the model needs its items named.
  if (RUNOPT.ESTIMATE != 0 && RUNOPT.ERRCODE == 0) {
    bool item = false;
    for (int32_t j = 1; j <= nitem; ++j)
      if (VARCODE.VARCODE[std::size_t(j - 1)] != 0 && jptype(j) >= 1) item = true;
    if (!item)
      model_error(
          "(/' *** ERROR *** THE MODEL SECTION NAMES NO ITEM: NAME THEM IN A FAMILY LIST'/15X,"
          "'(BI=ITEM1-ITEM5; OR BI=ALL;) OR A FACTOR LIST (ITEM1-ITEM5 ON F1;).')");
  }
}

}  // namespace pellam
