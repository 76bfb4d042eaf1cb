// wrplot.cpp: plot file, comma-text copy and R script (see wrplot.h).
#include "output/wrplot.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/fildir.h"
#include "core/model_records.h"
#include "core/option_blocks.h"
#include "core/output_files.h"
#include "core/units.h"
#include "data/kdf.h"
#include "output/file_values.h"
#include "output/outfile.h"
#include "output/rscript.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The text copy and the script: the script's lines go to R_UNIT.
constexpr int32_t DAT_UNIT = UNIT_RFILES;
constexpr int32_t R_UNIT = UNIT_RSCRIPT;

// The further columns of the plot file and its text copy: the rating
// scale items' locations, the nominal items' category slopes.
std::vector<std::string> further_names(const FileItems& F) {
  std::vector<std::string> names;
  if (F.rating) names.push_back("LOCATION");
  if (F.nominal)
    for (int32_t k = 1; k <= F.M - 1; ++k) names.push_back("CSLOPE" + std::to_string(k));
  return names;
}

// Column C (0-based) of the further columns of item I.
std::vector<double> further_values(const FileItems& F, const FileItem& it) {
  std::vector<double> v;
  if (F.rating) v.push_back(it.location);
  if (F.nominal) v.insert(v.end(), it.s.begin(), it.s.end());
  return v;
}

// The plot file itself, open on UNIT; false when a write failed.
bool write_plot_file(int32_t unit, const FileItems& F, std::span<const int32_t> INDX,
                     std::span<const char> LABELS) {
  const int32_t IVB = F.IVB, D = F.D, M = F.M;
  const std::vector<std::string> further = further_names(F);
  int32_t ierr = 0;
  bool ok = true;
  const auto step = [&](auto&& f) {
    if (!ok) return;
    f();
    ok = ierr == 0;
  };
  step([&] { KDFHED(unit, IVB, ierr, F.guessing, 1, int32_t(further.size())); });
  step([&] { KDFLBL(unit, ierr, F.guessing, 1, {}, further); });
  step([&] { KDFCAT(unit, ierr); });
  step([&] { KDFVAR(unit, SIMOPT.REPNO, {}, {}, IVB, 3, {}, ierr); });
  step([&] { KDFVAR(unit, 0, {}, LABELS, IVB, 2, INDX.first(std::size_t(IVB)), ierr); });
  std::vector<double> col(static_cast<std::size_t>(IVB));
  const auto column = [&](auto&& value) {
    for (int32_t i = 1; i <= IVB; ++i) col[std::size_t(i - 1)] = value(F.items[std::size_t(i - 1)]);
    step([&] { KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr); });
  };
  const double k17 = double(1.7F);
  for (int32_t d = 0; d < D; ++d)
    column([&](const FileItem& it) {
      const double s = it.a[std::size_t(d)] / k17;
      return it.a[std::size_t(d)] > 1.0E30 ? MISSING_MARK : s / std::sqrt(1.0 + s * s);
    });
  for (int32_t k = 0; k < M - 1; ++k) column([&](const FileItem& it) { return it.place[std::size_t(k)]; });
  for (int32_t d = 0; d < D; ++d) column([&](const FileItem& it) { return it.a[std::size_t(d)]; });
  if (F.guessing) column([&](const FileItem& it) { return it.c; });
  for (std::size_t e = 0; e < further.size(); ++e)
    column([&](const FileItem& it) { return further_values(F, it)[e]; });
  return ok;
}

// Item I's family as the script names it.
const char* script_family(int32_t type) {
  switch (type) {
    case 5:
      return "GPCM";
    case 6:
      return "RSM";
    case 7:
      return "GRM";
    case 8:
      return "NRM";
    default:
      return "DICH";
  }
}

// The R script: the curves of every item's categories from the text copy
// at PATH, in base R.
// Whether the model has item, subject or group covariates, whose terms the
// plot files leave out (a multilevel model's enter the trait, not the items).
bool covariate_model() {
  return MLRCOM.MLFLAG == 0 && (COVCOM.NICOVT > 0 || COVCOM.NSCOVT > 0 || COVCOM.NGCOVT > 0);
}

void write_script(const FileItems& F, const std::string& folder, const std::string& path,
                  std::span<const int32_t> INDX, std::span<const char> LABELS, double FVAL2) {
  const auto line = [](std::string_view text) { rt::write(R_UNIT, "(A)", {text}); };
  // The first line is the one by which a later run knows the script as a
  // file a run wrote.
  line("###This R scrip is created by KOVIRT");
  line("###It draws the category curves of every item in base R");
  if (covariate_model())
    line("###at every item and subject covariate 0 and every group covariate at its lowest level");
  line("#set your working folder");
  line("setwd(\"" + r_quoted_body(folder) + "\")");
  line("#open data file containing parameter estimates");
  line("out <- read.csv(\"" + r_quoted_body(path) + "\")");
  const std::string loglik = r_number(FVAL2, "(F14.4)");
  line("log.Lik <- " + loglik.substr(std::min(loglik.find_first_not_of(' '), loglik.size())));
  std::string names, families, categories;
  for (int32_t i = 1; i <= F.IVB; ++i) {
    const std::string sep = i == 1 ? "" : ", ";
    names += sep + "\"" + r_quoted_body(trim_right(item_label(LABELS, INDX[std::size_t(i - 1)], 32))) + "\"";
    families += sep + "\"" + script_family(F.items[std::size_t(i - 1)].type) + "\"";
    categories += sep + std::to_string(F.items[std::size_t(i - 1)].K);
  }
  line("#each item's name, family and number of categories");
  line("item.names <- c(" + names + ")");
  line("family <- c(" + families + ")");
  line("categories <- c(" + categories + ")");
  line("#the probabilities of item i's categories 0 .. K-1 (columns) at the trait levels theta:");
  line("#DICH c + (1 - c) plogis(a (theta - b)); GRM P(X >= k) = plogis(a (theta - b_k));");
  line("#GPCM exp(sum over v <= k of a (theta - b_v)); RSM exp(k (theta - location) - B_k);");
  line("#NRM exp(CSLOPE_k theta + B_k); each divided by its sum over the categories");
  line("icc <- function(i, theta) {");
  line("  K <- categories[i]");
  line("  a <- out$ALPHA1[i]");
  line("  b <- vapply(seq_len(K - 1), function(k) out[[paste0(\"BETA\", k)]][i], 0)");
  line("  divided <- function(eta) {");
  line("    eta <- cbind(0, eta)");
  line("    e <- exp(eta - apply(eta, 1, max))");
  line("    e / rowSums(e)");
  line("  }");
  line("  switch(family[i],");
  line("    GRM = {");
  line("      up <- cbind(1, sapply(b, function(bk) plogis(a * (theta - bk))), 0)");
  line("      up[, -(K + 1), drop = FALSE] - up[, -1, drop = FALSE]");
  line("    },");
  line("    GPCM = divided(sapply(seq_len(K - 1), function(k) a * (k * theta - sum(b[1:k])))),");
  line("    RSM = divided(sapply(seq_len(K - 1), function(k) k * (theta - out$LOCATION[i]) - b[k])),");
  line("    NRM = divided(sapply(seq_len(K - 1), function(k)");
  line("      out[[paste0(\"CSLOPE\", k)]][i] * theta + b[k])),");
  line("    {");
  line("      g <- if (is.null(out$GUESSING) || is.na(out$GUESSING[i])) 0 else out$GUESSING[i]");
  line("      p <- g + (1 - g) * plogis(a * (theta - b[1]))");
  line("      cbind(1 - p, p)");
  line("    })");
  line("}");
  line("theta <- seq(-4, 4, by = 0.05)");
  line("curves <- lapply(seq_along(item.names), function(i) icc(i, theta))");
  line("names(curves) <- item.names");
  line("#Here is how you customize your IRT plots in R");
  line("#use lty=c(2,3,4) to change line type");
  line("#use col=\"black\" to change line color");
  line("#use lwd=2 to change line width");
  line("#use items <- c(1,2,5) to select items");
  line("items <- seq_along(curves)");
  line("#ICC: one page per item, one curve per category");
  line("for (i in items) {");
  line("  matplot(theta, curves[[i]], type = \"l\", lty = 1, lwd = 2, ylim = c(0, 1),");
  line("          xlab = \"Latent Trait\", ylab = \"Probability\", main = item.names[i])");
  line("}");
}

}  // namespace

std::string plot_base(std::string_view NAME) {
  const std::string name(trim_right(NAME));
  const std::size_t sep = name.find_last_of("/\\");
  const std::size_t start = sep == std::string::npos ? 0 : sep + 1;
  const std::size_t dot = name.find('.', start);
  if (dot == std::string::npos) return name + ".";
  return name.substr(0, dot + 1);
}

void WRPLOT(std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, double FVAL2) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, int32_t(INDX.size()));
  const int32_t D = FACINF.FACTORS, M = RUNOPT.MAXCAT;
  if (IVB < 1 || D < 1 || M < 2 || M + 2 + D > PatternMatrixRecord::SLOTS) return;
  const std::string name(PLTNAM.trimmed());

  // The values the listing prints for the first group's items.
  FileItems F = file_item_values(1, X);
  if (F.IVB > IVB) {
    F.IVB = IVB;
    F.items.resize(std::size_t(IVB));
  }

  // The plot file, its text copy and (for one dimension) the script take
  // their names together, when all of them are complete.
  const std::string base = plot_base(name);
  const std::string dat = base + "dat", script = base + "r";
  std::vector<OpenOutput> files;
  const auto open_one = [&](int unit, const std::string& file, rt::Form form) {
    return open_output_of(files, unit, file, form);
  };
  // A set left unfinished (a file that could not be opened, which says so)
  // is dropped whole.
  const auto drop = [&] { drop_outputs(files); };
  const int32_t zuv_unit = CTLCOM.file_writing_unit;
  if (!open_one(zuv_unit, name, rt::Form::Stream)) return;
  if (!write_plot_file(zuv_unit, F, INDX, LABELS)) {
    close_outputs(files, false);
    return;
  }

  // The comma-text copy.
  if (!open_one(DAT_UNIT, dat, rt::Form::Formatted)) return drop();
  std::vector<std::string> heading;
  for (int32_t d = 1; d <= D; ++d) heading.push_back("ALPHA" + std::to_string(d));
  for (int32_t k = 1; k <= M - 1; ++k) heading.push_back("BETA" + std::to_string(k));
  if (F.guessing) heading.push_back("GUESSING");
  for (const std::string& f : further_names(F)) heading.push_back(f);
  const auto joined = [](const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t k = 0; k < fields.size(); ++k) line += (k == 0 ? "" : ",") + fields[k];
    return line;
  };
  rt::write(DAT_UNIT, "(A)", {std::string_view(joined(heading))});
  for (const FileItem& it : F.items) {
    std::vector<std::string> fields;
    for (const double a : it.a) fields.push_back(r_number(a, "(F10.5)"));
    for (const double v : it.place) fields.push_back(r_number(v, "(F10.5)"));
    if (F.guessing) fields.push_back(r_number(it.c, "(F10.5)"));
    for (const double v : further_values(F, it)) fields.push_back(r_number(v, "(F10.5)"));
    rt::write(DAT_UNIT, "(A)", {std::string_view(joined(fields))});
  }

  // The R script, for one dimension.
  if (D == 1) {
    if (!open_one(R_UNIT, script, rt::Form::Formatted)) return drop();
    const std::string folder = r_absolute_folder(base);
    const std::size_t sep = dat.find_last_of("/\\");
    write_script(F, folder, folder + dat.substr(sep == std::string::npos ? 0 : sep + 1), INDX,
                 LABELS, FVAL2);
  }
  if (!close_outputs(files, true)) return;

  // The listing.
  if (name == base + "zuv")
    rt::write(UNIT_LISTING, "(/' THERE ARE ',I3,' ITEMS PLOT FILE WRITTEN IN ',A,'zuv')",
              {IVB, std::string_view(base)});
  else
    rt::write(UNIT_LISTING, "(/' THERE ARE ',I3,' ITEMS PLOT FILE WRITTEN IN ',A)",
              {IVB, std::string_view(name)});
  rt::write(UNIT_LISTING, "(' THERE ARE ',I3,' ITEMS PLOT FILE WRITTEN IN ',A,'dat')",
            {IVB, std::string_view(base)});
  if (D == 1)
    rt::write(UNIT_LISTING, "(' A R SCRIPT TO DISPLAY THE PLOTS ARE IN ',A,'r')",
              {std::string_view(base)});
  else
    rt::write(UNIT_LISTING,
              "(' NO R SCRIPT IS WRITTEN: THE PLOTS DRAW ONE DIMENSION, THE MODEL HAS ',I2)",
              {D});
  // The values are the items' own, without the covariates' terms: the
  // curves of a case whose covariates are all 0.
  if (covariate_model())
    rt::write(UNIT_LISTING,
              "(' THE PLOTS DRAW THE CURVES AT EVERY ITEM AND SUBJECT COVARIATE 0 AND EVERY',"
              "' GROUP COVARIATE AT ITS LOWEST LEVEL')");
  // Only where the files hold partial credit items (their values are the
  // intersections of the listing's second table).
  bool partial_credit = false;
  for (int32_t j = 1; j <= std::min(IVB, ItemCategoryTable::ITEMS); ++j)
    partial_credit = partial_credit || ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(j - 1)] == 2;
  if (partial_credit)
    rt::write(UNIT_LISTING, "(' PLOT FILE FOR GPCM IS BASED ON INTERSECTION PARAMETERS')");
  if (const int32_t n = items_differing_by_group(IVB); n > 0)
    rt::write(UNIT_LISTING,
              "(' *** NOTE *** THE PLOT FILES HOLD THE VALUES OF THE FIRST GROUP;',I4,' ITEMS "
              "HAVE PARAMETERS OF THEIR OWN IN OTHER GROUPS')",
              {n});
}

}  // namespace pellam
