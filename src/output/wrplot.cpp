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
#include "output/outfile.h"
#include "output/rscript.h"
#include "runtime/rt.h"

namespace pellam {

namespace {

// The text copy and the script: the script's lines go to R_UNIT.
constexpr int32_t DAT_UNIT = UNIT_RFILES;
constexpr int32_t R_UNIT = UNIT_RSCRIPT;

void family_gpcm() {
  rt::write(R_UNIT, "('pseudo.gpcm <-list(coefficients=IRT.parlist,','IRT.param = TRUE)')");
  rt::write(R_UNIT, "('pseudo.gpcm$log.Lik<-log.Lik')");
  rt::write(R_UNIT, "('class(pseudo.gpcm) <- \"gpcm\"')");
  CUSPLOT();
  rt::write(R_UNIT, "('#ICC')");
  rt::write(R_UNIT,
            "('plot.gpcm(pseudo.gpcm,xlab=\"Latent Trait\"',',lwd=2,ylab=\"Probability\","
            "type=\"ICC\")')");
  rt::write(R_UNIT, "('#IIC')");
  rt::write(R_UNIT,
            "('#plot.gpcm(pseudo.gpcm,xlab=\"Latent Trait\"',',lwd=2,ylab=\"Infomation\","
            "type=\"IIC\")')");
  rt::write(R_UNIT, "('#')");
  rt::write(R_UNIT, "('#Total Information and standard errors')");
  rt::write(R_UNIT,
            "('#vals <- plot.gpcm(pseudo.gpcm,lwd=2,','xlab=\"Latent Trait\", ylab = "
            "\"Information\",','type=\"IIC\",item=0,','main=\"Information and Standard Errors "
            "of Measurement\")')");
  rt::write(R_UNIT,
            "('#lines(vals[, \"z\"], 1 / sqrt(vals[,\"test.info\"])',', type = \"l\", lty = 2, "
            "lwd = 2)')");
  rt::write(R_UNIT, "('#Operation Characteristic Curve')");
  rt::write(R_UNIT,
            "('#plot.gpcm(pseudo.gpcm,xlab=\"Latent Trait\"',',lwd=2,ylab=\"Probability\","
            "type=\"OCCu\")')");
}

void family_ltm() {
  rt::write(R_UNIT, "('pseudo.bin <- list(coefficients=IRT.parlist)')");
  rt::write(R_UNIT, "('pseudo.bin$log.Lik <- log.Lik')");
  rt::write(R_UNIT, "('pseudo.bin <- vector(\"list\", 0)')");
  rt::write(R_UNIT, "('pseudo.bin$coefficients <- out.IRTparam')");
  rt::write(R_UNIT, "('pseudo.bin$ltst$factors <- ',I2)", {FACINF.FACTORS});
  rt::write(R_UNIT, "('pseudo.bin$ltst$quad.z1 <- FALSE')");
  rt::write(R_UNIT, "('class(pseudo.bin) <- \"ltm\"')");
  CUSPLOT();
  rt::write(R_UNIT, "('#ICC')");
  rt::write(R_UNIT,
            "('plot.ltm(pseudo.bin,lwd=2,xlab=\"Latent Trait\",','ylab=\"Probability\","
            "legend=TRUE,type=\"ICC\")')");
  rt::write(R_UNIT, "('abline(h=0.5,v=0,col=\"gray60\")')");
  rt::write(R_UNIT, "('#IIC')");
  rt::write(R_UNIT,
            "('#plot.ltm(pseudo.bin,lwd=2,xlab=\"Latent Trait\"',',ylab=\"Infomation\","
            "legend=TRUE,type=\"IIC\")')");
  rt::write(R_UNIT, "('#')");
  rt::write(R_UNIT, "('#Total Information and standard errors')");
  rt::write(R_UNIT,
            "('#vals <- plot.ltm(pseudo.bin, lwd = 2,','xlab = \"Latent Trait\", ylab = "
            "\"Information\",','type = \"IIC\",items = 0,','main=\"Information and Standard "
            "Errors of Measurement\")')");
  rt::write(R_UNIT,
            "('#lines(vals[,\"z\"], 1 / sqrt(vals[,\"info\"])',', type = \"l\", lty = 2, lwd = "
            "2)')");
}

void family_grm() {
  rt::write(R_UNIT, "('pseudo.grm <- list(coefficients=IRT.parlist)')");
  rt::write(R_UNIT, "('pseudo.grm$log.Lik<-log.Lik')");
  rt::write(R_UNIT, "('class(pseudo.grm) <- \"grm\"')");
  CUSPLOT();
  rt::write(R_UNIT, "('#ICC')");
  rt::write(R_UNIT,
            "('plot.grm(pseudo.grm,lwd=2,xlab=\"Latent Trait\",','ylab=\"Probability\","
            "type=\"ICC\")')");
  rt::write(R_UNIT, "('#IIC')");
  rt::write(R_UNIT,
            "('#plot.grm(pseudo.grm,lwd=2,xlab=\"Latent Trait\"',',ylab=\"Infomation\","
            "type=\"IIC\")')");
  rt::write(R_UNIT, "('#Total Information and standard errors')");
  rt::write(R_UNIT,
            "('#vals <- plot.grm(pseudo.grm, lwd = 2,','xlab = \"Latent Trait\", ylab = "
            "\"Information\",','type = \"IIC\",item = 0,','main=\"Information and Standard "
            "Errors of Measurement\")')");
  rt::write(R_UNIT,
            "('#lines(vals[,\"z\"], 1 / sqrt(vals[,\"test.info\"])',', type = \"l\", lty = 2, "
            "lwd = 2)')");
  rt::write(R_UNIT, "('#Operation Characteristic Curve')");
  rt::write(R_UNIT,
            "('#plot.grm(pseudo.grm,lwd=2,xlab=\"Latent Trait\"',',ylab=\"Probability\","
            "type=\"OCCu\")')");
}

// The plot file itself, open on UNIT; false when a write failed.
bool write_plot_file(int32_t unit, std::span<const double> X,
                     std::span<const int32_t> INDX, std::span<const char> LABELS, bool HASGUESS,
                     const std::vector<double>& guess, const std::vector<double>& cattab,
                     const std::vector<double>& slopetab) {
  const int32_t IVB = DATDES.IVB, D = FACINF.FACTORS, M = RUNOPT.MAXCAT;
  int32_t ierr = 0;
  bool ok = true;
  const auto step = [&](auto&& f) {
    if (!ok) return;
    f();
    ok = ierr == 0;
  };
  step([&] { KDFHED(unit, IVB, ierr, HASGUESS, 1, 0); });
  step([&] { KDFLBL(unit, ierr, HASGUESS, 1, {}); });
  step([&] { KDFCAT(unit, ierr); });
  step([&] { KDFVAR(unit, SIMOPT.REPNO, {}, {}, IVB, 3, {}, ierr); });
  step([&] { KDFVAR(unit, 0, {}, LABELS, IVB, 2, INDX.first(std::size_t(IVB)), ierr); });
  std::vector<double> col(static_cast<std::size_t>(IVB));
  const double k17 = double(1.7F);
  for (int32_t d = 1; d <= D; ++d) {
    for (int32_t i = 1; i <= IVB; ++i) {
      const double a = file_value(PATTERN_MATRIX.at(i, M + 2 + d), X);
      const double s = a / k17;
      col[std::size_t(i - 1)] = a > 1.0E30 ? MISSING_MARK : s / std::sqrt(1.0 + s * s);
    }
    step([&] { KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr); });
  }
  for (int32_t k = 1; k <= M - 1; ++k) {
    for (int32_t i = 1; i <= IVB; ++i)
      col[std::size_t(i - 1)] = cattab[std::size_t(i - 1) * std::size_t(M) + std::size_t(k - 1)];
    step([&] { KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr); });
  }
  for (int32_t d = 1; d <= D; ++d) {
    for (int32_t i = 1; i <= IVB; ++i)
      col[std::size_t(i - 1)] = slopetab[std::size_t(i - 1) * std::size_t(D) + std::size_t(d - 1)];
    step([&] { KDFVAR(unit, 0, col, {}, IVB, 1, {}, ierr); });
  }
  if (HASGUESS) step([&] { KDFVAR(unit, 0, guess, {}, IVB, 1, {}, ierr); });
  return ok;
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

void CUSPLOT() {
  rt::write(R_UNIT, "('#Here is how you customize your IRT plots in R')");
  rt::write(R_UNIT, "('#Following commands are added to plot.grm(...) or ','plot.ltm(...)')");
  rt::write(R_UNIT, "('#use lty=c(2,3,4) to change line type')");
  rt::write(R_UNIT, "('#use col=\"black to change line color')");
  rt::write(R_UNIT, "('#use <lwd=2> to change line width')");
  rt::write(R_UNIT, "('#use items=c(1,2,5) to select items')");
}

void WRPLOT(std::span<const double> X, std::span<const int32_t> INDX,
            std::span<const char> LABELS, double FVAL2) {
  const int32_t IVB = std::clamp(DATDES.IVB, 0, int32_t(INDX.size()));
  const int32_t D = FACINF.FACTORS, M = RUNOPT.MAXCAT;
  if (IVB < 1 || D < 1 || M < 2 || M + 2 + D > PatternMatrixRecord::SLOTS) return;
  const std::string name(PLTNAM.trimmed());
  const auto code = [](int32_t i, int32_t s) { return PATTERN_MATRIX.at(i, s); };

  // Guessing values, slopes and category values of every item.
  std::vector<double> guess(static_cast<std::size_t>(IVB), 0.0);
  std::vector<double> cattab(std::size_t(IVB) * std::size_t(M), MISSING_MARK);
  std::vector<double> slopetab(std::size_t(IVB) * std::size_t(D), MISSING_MARK);
  bool HASGUESS = false;
  for (int32_t i = 1; i <= IVB; ++i) {
    guess[std::size_t(i - 1)] = file_value(code(i, 1), X);
    if (code(i, 1) != 0) HASGUESS = true;
    for (int32_t d = 1; d <= D; ++d)
      slopetab[std::size_t(i - 1) * std::size_t(D) + std::size_t(d - 1)] =
          file_value(code(i, M + 2 + d), X);
    const double a = slopetab[std::size_t(i - 1) * std::size_t(D) + std::size_t(D - 1)];
    const int32_t type = ITEM_CATEGORY_TABLE.JPTYPE[std::size_t(i - 1)];
    for (int32_t k = 1; k <= M - 1; ++k) {
      const int32_t c = code(i, k + 2);
      double v;
      if (c >= 1) {
        const double x = file_value(c, X);
        if (type == 3 || type == 5)
          v = x;
        else if (type == 2)
          v = (k == 1 ? x : x - file_value(code(i, k + 1), X)) / a;
        else
          v = x / a;
      } else {
        v = file_value(c, X);
      }
      cattab[std::size_t(i - 1) * std::size_t(M) + std::size_t(k - 1)] = v;
    }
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
  if (!write_plot_file(zuv_unit, X, INDX, LABELS, HASGUESS, guess, cattab, slopetab)) {
    close_outputs(files, false);
    return;
  }

  // The comma-text copy.
  if (!open_one(DAT_UNIT, dat, rt::Form::Formatted)) return drop();
  std::string heading;
  for (int32_t d = 1; d <= D; ++d) heading += "ALPHA" + std::to_string(d) + ",";
  for (int32_t k = 1; k <= M - 1; ++k) heading += "BETA" + std::to_string(k) + ",";
  if (heading.size() < 256) heading.resize(256, ' ');
  rt::write(DAT_UNIT, "(A)", {std::string_view(heading)});
  for (int32_t i = 1; i <= IVB; ++i) {
    std::string line;
    for (int32_t d = 1; d <= D; ++d)
      line += r_number(slopetab[std::size_t(i - 1) * std::size_t(D) + std::size_t(d - 1)],
                       "(F10.5)") + ",";
    for (int32_t k = 1; k <= M - 1; ++k)
      line += r_number(cattab[std::size_t(i - 1) * std::size_t(M) + std::size_t(k - 1)],
                       "(F10.5)") + ",";
    rt::write(DAT_UNIT, "(A)", {std::string_view(line)});
  }

  // The R script, for one dimension.
  if (D == 1) {
    if (!open_one(R_UNIT, script, rt::Form::Formatted)) return drop();
    const std::string folder = r_absolute_folder(base);
    const std::size_t sep = dat.find_last_of("/\\");
    const std::string path = folder + dat.substr(sep == std::string::npos ? 0 : sep + 1);
    const int32_t first_type = ITEM_CATEGORY_TABLE.JPTYPE[0];
    const bool gpcm = first_type == 2, ltm = !gpcm && M == 2;
    rt::write(R_UNIT, "('###This R scrip is created by KOVIRT')");
    rt::write(R_UNIT, "('###')");
    rt::write(R_UNIT, "('require(\"ltm\")')");
    rt::write(R_UNIT, "('#set your working folder')");
    rt::write(R_UNIT, "('setwd(\"',A,'\")')", {std::string_view(r_quoted_body(folder))});
    rt::write(R_UNIT, "('#open data file containing parameter ','estimates')");
    rt::write(R_UNIT, "('out <- read.table(\"',A,'\", header=TRUE,',' sep=\",\")[,',I3,']')",
              {std::string_view(r_quoted_body(path)), -(M + D)});
    if (M == 2) rt::write(R_UNIT, "('out[,2] <- -out[,2]')");
    const std::string loglik = r_number(FVAL2, "(F14.4)");
    rt::write(R_UNIT, "('log.Lik<-',A)", {std::string_view(loglik)});
    if (gpcm) {
      // The step parameters and the slope as they stand: the gpcm object
      // applies the slope itself.
      rt::write(R_UNIT, "('out.IRTparam <- as.matrix(out[,c(2:ncol(out), 1)])')");
    } else {
      rt::write(R_UNIT,
                "('out.IRTparam <- t(apply(as.matrix(out[,c(2:ncol','(out), 1)]), 1, "
                "function(xx) c(xx[1:(length(xx)-1)]','*xx[length(xx)], xx[length(xx)])))')");
    }
    rt::write(R_UNIT,
              "('rownames(out.IRTparam) <- paste(\"Item\",',' 1:nrow(out.IRTparam))')");
    rt::write(R_UNIT, "('IRT.parlist <- split(out.IRTparam, ','row(out.IRTparam))')");
    if (!ltm) {
      // An item with fewer categories than the model's most has NA cells.
      rt::write(R_UNIT, "('IRT.parlist <- lapply(IRT.parlist, function(xx) xx[!is.na(xx)])')");
    }
    if (gpcm)
      family_gpcm();
    else if (ltm)
      family_ltm();
    else
      family_grm();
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
  rt::write(UNIT_LISTING, "(' PLOT FILE FOR GPCM IS BASED ON INTERSECTION PARAMETERS')");
}

}  // namespace pellam
