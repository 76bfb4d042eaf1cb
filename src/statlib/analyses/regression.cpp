// Multiple regression: standard (every predictor at once), hierarchical (one
// more predictor per step, in the caller's order) and stepwise (forward
// selection by F to enter, backward elimination by F to remove), on raw data
// or on a correlation matrix file, with ordinary and heteroscedasticity-
// consistent (HC3) standard errors.
#include "regression.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

#include "columns.h"
#include "figures.h"
#include "missing_data.h"
#include "moments.h"
#include "output.h"
#include "printers.h"
#include "probability.h"
#include "sweep.h"
#include "xml_writers.h"

namespace tabulon {

namespace {

constexpr double kTolerance = 1e-5;
// Two F values of forward stepping within this share of each other are
// equal for the choice of the candidate to enter.
constexpr double kEqualF = 1e-10;

// A coefficient or standard error in its column of 13: three decimals, or
// four significant digits in exponent form where three decimals would print
// no significant digit (a predictor scaled by 1e6 has a B near 1e-6).
std::string coefficientFigure(double value) {
  if (isDefinedFigure(value) && value != 0 && std::fabs(value) < 0.0005)
    return figureText("%13.3e", 13, value);
  return figureText("%13.3f", 13, value);
}

std::string nameOf(const AnalysisSession& session, int32_t variable) {
  return std::string(variableName(session, variable));
}

std::string xmlName(const AnalysisSession& session, int32_t variable) {
  return escapeXml(variableName(session, variable));
}

std::size_t at(int i, int j) { return std::size_t(packedIndex(i, j)); }

// The int32 stored at a header byte offset.
int32_t headerWord(const DataFileHeader& h, std::size_t offset) {
  uint32_t v = 0;
  for (int k = 3; k >= 0; --k) v = (v << 8) | h.bytes[offset + std::size_t(k)];
  return int32_t(v);
}

// Everything one engine call works on.
struct Fit {
  int n = 0;  // list elements
  int m = 0;  // index of the dependent
  int N = 0;  // used cases
  std::vector<double> mean, sd;
  std::vector<std::vector<double>> columns;  // used values of elements 1..m
  std::vector<double> A;        // packed cross products, swept in place
  std::vector<int32_t> status, inModel;
  std::vector<double> scale, work, F, coefficients, diagonal;
  std::vector<double> predicted, residuals;
  std::vector<int32_t> excluded;  // per case of the file, 0: used in the fit
  ForwardResiduals forwardResiduals;  // forward stepping on raw data
  ReportScratch scratch;
};

// Reads the used cases of the raw data file: listwise deletion over the
// list within the case selection, each column read once. 0, or 2 after a
// failed read; N = 0 when fewer than two cases remain.
int readRawData(Fit& fit, std::span<const int32_t> variables, AnalysisSession& session) {
  std::vector<int32_t> mask;
  buildExclusionMask(session, mask);
  const std::size_t cases = mask.size();
  // Every column is read once, whole; the used cases are packed to its
  // front once the mask is complete. One vector per column keeps each
  // allocation small enough for the allocator to reuse it.
  fit.columns.assign(std::size_t(fit.m), std::vector<double>());
  for (int j = 1; j <= fit.m; ++j) {
    const int32_t v = variables[std::size_t(j)];
    std::vector<double>& column = fit.columns[std::size_t(j - 1)];
    if (readColumn(session, v, column) == 0 || column.size() != cases) {
      printConsole("%s", " can't read data!");
      return 2;
    }
    const VariableDescriptor& d = session.descriptors[std::size_t(v - 1)];
    for (std::size_t i = 0; i < cases; ++i)
      if (isMissingValue(column[i], d)) mask[i] = 1;
  }
  std::vector<std::size_t> usedCases;
  fit.excluded.assign(cases, 1);
  for (std::size_t i = 0; i < cases; ++i)
    if (mask[i] == 0 && isCaseSelected(session, int64_t(i))) {
      usedCases.push_back(i);
      fit.excluded[i] = 0;
    }
  fit.N = int(usedCases.size());
  if (fit.N <= 1) return 0;
  for (std::vector<double>& column : fit.columns) {
    for (std::size_t u = 0; u < usedCases.size(); ++u) column[u] = column[usedCases[u]];
    column.resize(usedCases.size());
  }

  const std::size_t N = std::size_t(fit.N);
  for (int j = 1; j <= fit.m; ++j) {
    const double* x = fit.columns[std::size_t(j - 1)].data();
    double moments[2] = {0.0, 0.0};
    for (std::size_t t = 0; t < N; ++t) updateMoments(moments, 2, int(t), x[t]);
    fit.mean[std::size_t(j)] = moments[0];
    fit.sd[std::size_t(j)] = moments[1] > 0   ? std::sqrt(moments[1] / double(fit.N - 1))
                             : moments[1] == 0 ? 0.0
                                               : moments[1];  // NaN: overflowed
  }
  // The matrix starts with the constant swept (sweptConstant): the means
  // and the cross products of the deviations from them.
  fit.A[0] = -1.0 / fit.N;
  for (int i = 1; i <= fit.m; ++i) fit.A[at(i, 0)] = fit.mean[std::size_t(i)];
  // Blocks of cases keep the columns' slices in the cache across the pairs.
  constexpr std::size_t kBlock = 512;
  for (std::size_t t0 = 0; t0 < N; t0 += kBlock) {
    const std::size_t t1 = std::min(N, t0 + kBlock);
    for (int i = 1; i <= fit.m; ++i) {
      const double* xi = fit.columns[std::size_t(i - 1)].data();
      const double mi = fit.mean[std::size_t(i)];
      for (int j = 1; j <= i; ++j) {
        const double* xj = fit.columns[std::size_t(j - 1)].data();
        const double mj = fit.mean[std::size_t(j)];
        double s = 0.0;
        for (std::size_t t = t0; t < t1; ++t) s += (xi[t] - mi) * (xj[t] - mj);
        fit.A[at(i, j)] += s;
      }
    }
  }
  // Values near 1e308 overflow their moments or cross products: such a
  // variable is not constant, its sums are beyond the double range, and the
  // call is refused as the covariances refuse it.
  const auto finite = [](double v) { return std::isfinite(v); };
  if (!std::all_of(fit.sd.begin(), fit.sd.end(), finite) ||
      !std::all_of(fit.mean.begin(), fit.mean.end(), finite) ||
      !std::all_of(fit.A.begin(), fit.A.end(), finite)) {
    writeMessage(0, "%s\n", " The values are too large for their covariances to be computed.");
    return 2;
  }
  return 0;
}

// A correlation matrix file: per variable the correlations in rows 1..V,
// then its standard deviation and its mean; N from the header. Rows are no
// cases, so the case selection does not apply.
int readMatrixData(Fit& fit, std::span<const int32_t> variables, AnalysisSession& session) {
  const DataFileHeader& h = session.header;
  if (h.numberOfCases != h.numberOfVariables + 2) {
    writeMessage(0,
                 " The matrix file holds %d rows for %d variables; correlations, standard "
                 "deviations and means take %d.\n",
                 h.numberOfCases, h.numberOfVariables, h.numberOfVariables + 2);
    return 2;
  }
  if (session.selectionCount != 0)
    writeMessage(0, "%s\n", " The case selection does not apply to a matrix file: every row is read.");
  fit.N = headerWord(h, 128);
  if (fit.N <= 1) return 0;
  std::vector<std::vector<double>> column(std::size_t(fit.m + 1));
  for (int j = 1; j <= fit.m; ++j) {
    if (readColumn(session, variables[std::size_t(j)], column[std::size_t(j)]) == 0) {
      printConsole("%s", " can't read data!");
      return 2;
    }
    const std::vector<double>& c = column[std::size_t(j)];
    fit.sd[std::size_t(j)] = c[c.size() - 2];
    fit.mean[std::size_t(j)] = c[c.size() - 1];
  }
  const double N = fit.N;
  // the constant swept, as from raw data (sweptConstant)
  fit.A[0] = -1.0 / N;
  for (int i = 1; i <= fit.m; ++i) {
    fit.A[at(i, 0)] = fit.mean[std::size_t(i)];
    for (int j = 1; j <= i; ++j) {
      const double r = column[std::size_t(i)][std::size_t(variables[std::size_t(j)] - 1)];
      fit.A[at(i, j)] = (N - 1) * fit.sd[std::size_t(i)] * fit.sd[std::size_t(j)] * r;
    }
  }
  return 0;
}

// Sweeps the predictors marked 1 one at a time in their order in the list,
// as R's lm pivots its columns: of predictors that are collinear the earlier
// ones are kept and a later one fails the tolerance test (swept together,
// the one that fits the dependent best would go first, whatever its place).
// Rows marked otherwise (a removal) are swept as sweepAll sweeps them. The
// predictors that fail stay marked 1; their count is returned.
int sweepInListOrder(Fit& fit) {
  const int n = fit.n;
  std::vector<int> marked;
  for (int j = 0; j < n; ++j) {
    if (fit.status[std::size_t(j)] != 1) continue;
    marked.push_back(j);
    fit.status[std::size_t(j)] = 0;
  }
  SweepSummary summary;
  if (marked.empty()) {
    sweepAll(n, fit.A, fit.status, fit.work, fit.scale, 0, kTolerance, summary);
    return std::max(summary.rowsLeft, 0);
  }
  std::vector<int> failed;
  for (const int j : marked) {
    fit.status[std::size_t(j)] = 1;
    sweepAll(n, fit.A, fit.status, fit.work, fit.scale, 0, kTolerance, summary);
    if (fit.status[std::size_t(j)] != 0) {
      failed.push_back(j);
      fit.status[std::size_t(j)] = 0;
    }
  }
  for (const int j : failed) fit.status[std::size_t(j)] = 1;
  return int(failed.size());
}

// The time line between steps.
void appendTimeLine(std::string& text) {
  formatBanner(text);
  text += "\n";
}

int steppingStops(std::string& text) {
  text += "Stepping stops because of zero degrees of freedom.\n";
  writeXml("%s%s%s%s%s\n", "<text>", "<line>", "Stepping stops because of zero degrees of freedom.",
           "</line>", "</text>");
  return 0;
}

int runSteps(Fit& fit, std::string& text, std::span<const int32_t> variables,
             const RegressionOptions& o, AnalysisSession& session, RegressionOutput& output,
             RegressionTrace* trace) {
  const int n = fit.n, m = fit.m;
  const bool stepwise = o.mode == 1, hierarchical = o.mode == 2;
  const bool backward = stepwise && o.forward == 0;
  const int steps = o.mode == 0 ? 1 : n - 1;
  std::fill(fit.status.begin(), fit.status.end(), 0);
  fit.status[std::size_t(m)] = 2;
  // The constant is in every model from the start (the matrix holds it
  // swept), so the tolerance tests judge each predictor by its centred sum
  // of squares: the share left after the constant and the other predictors
  // is 1 - R^2 of the predictor on them, and a swept row's diagonal times
  // that sum is its variance inflation. The constant's own row is no
  // predictor and is not tested (scale 0).
  fit.inModel[0] = 1;
  fit.scale[0] = 0.0;
  for (int j = 1; j < n; ++j) fit.scale[std::size_t(j)] = fit.A[at(j, j)];
  int chosen = -1;
  for (int step = 0; step < steps; ++step) {
    for (int j = 0; j < m; ++j) fit.status[std::size_t(j)] = 0;
    int entered = -1, removed = -1;
    if (o.mode == 0 || (backward && step == 0)) {
      int constant = 0;
      for (int j = 1; j < m; ++j) {
        if (fit.sd[std::size_t(j)] > 0) {
          fit.status[std::size_t(j)] = 1;
          fit.inModel[std::size_t(j)] = 1;
        } else {
          ++constant;
        }
      }
      if (constant > 0) {
        appendFormat(text, "%d variables are constant, and are not entered\n", constant);
        writeMessage(0, "%d variables are constant, and are not entered\n", constant);
      }
    } else if (backward) {
      removed = chosen;
      fit.status[std::size_t(removed)] = -1;
      fit.inModel[std::size_t(removed)] = 0;
    } else {
      entered = hierarchical ? step : (step == 0 ? 0 : chosen);
      if (entered > 0) fit.status[std::size_t(entered)] = 1;
      fit.inModel[std::size_t(entered)] = 1;
    }
    if (step > 0) appendTimeLine(text);
    if (o.imputation) {
      text += "\nMISSING DATA IMPUTATION\n";
      writeXml("%s\n", "<MissImput> 1 </MissImput>");
    }
    const bool stepElement = stepwise || hierarchical;
    if (stepElement) {
      appendFormat(text, "\nSTEP %2d\n-------\n", step + 1);
      writeXml("%s\n%s%d%s\n", "<Step>", "<nStep>", step + 1, "</nStep>");
    }
    if (removed > 0) {
      appendFormat(text, "VARIABLE REMOVED: %s\n", nameOf(session, variables[std::size_t(removed)]).c_str());
      writeXml("%sVariable Removed : %s%s\n", "<VarIO>",
               xmlName(session, variables[std::size_t(removed)]).c_str(), "</VarIO>");
    }

    const int failed = sweepInListOrder(fit);
    // The step's variable is headed as entered only when it passed the
    // tolerance test (a predictor that fails stays marked 1).
    if (entered > 0) {
      const bool rejected = fit.status[std::size_t(entered)] == 1;
      const char* heading = rejected ? "VARIABLE NOT ENTERED (TOLERANCE)" : "VARIABLE ENTERED";
      appendFormat(text, "%s: %s\n", heading,
                   nameOf(session, variables[std::size_t(entered)]).c_str());
      writeXml("%s%s : %s%s\n", "<VarIO>",
               rejected ? "Variable Not Entered (tolerance)" : "Variable Entered",
               xmlName(session, variables[std::size_t(entered)]).c_str(), "</VarIO>");
    }
    for (int j = 1; j < m; ++j) {
      if (fit.status[std::size_t(j)] > 0) {
        fit.status[std::size_t(j)] = 0;
        fit.inModel[std::size_t(j)] = 0;
      }
    }

    const bool forwardStep = stepwise && !backward;
    const bool lastStep = step == steps - 1;
    if (forwardStep) {
      if (!o.matrixInput && step == 0) fit.forwardResiduals.start(fit.columns, fit.mean);
      computeFToEnter(n, fit.A, fit.status, fit.scale, fit.inModel,
                      o.matrixInput ? nullptr : &fit.forwardResiduals, fit.F, fit.N, step);
      if (trace) trace->fToEnter.emplace_back(fit.F.begin(), fit.F.end());
      chosen = -1;
      if (!lastStep) {
        double best = 0.0;
        for (int j = 1; j < m; ++j) {
          if (fit.inModel[std::size_t(j)]) continue;
          const double f = fit.F[std::size_t(j)];
          // a negative F marks a candidate that cannot enter, whatever the
          // level; of equal values the later one enters, values equal but
          // for their rounding included (the F of a candidate and of one
          // collinear with it and the model, say)
          if (f >= 0 && f >= o.fToEnter && (chosen < 0 || f >= best * (1 - kEqualF))) {
            best = std::max(best, f);
            chosen = j;
          }
        }
      }
    }
    for (int j = 0; j < m; ++j) {
      fit.coefficients[std::size_t(j)] = fit.A[at(m, j)];
      fit.diagonal[std::size_t(j)] = fit.A[at(j, j)];
    }
    fit.coefficients[std::size_t(m)] = fit.A[at(m, m)];
    fit.diagonal[std::size_t(m)] = fit.A[at(m, m)];

    int stop = 0;
    writeRegressionReport(stop, fit.sd, fit.A, variables, fit.inModel, fit.F, fit.predicted,
                          fit.residuals, n, fit.N,
                          o.matrixInput ? std::span<const std::vector<double>>() : fit.columns,
                          fit.scratch,
                          failed, o,
                          session, text, fit.coefficients, fit.diagonal);
    if (stop == 2) {
      if (stepElement) writeXml("%s\n", "</Step>");
      return -1;
    }
    if (trace) {
      trace->coefficients = fit.coefficients;
      trace->diagonal = fit.diagonal;
      trace->inModel = fit.inModel;
      trace->N = fit.N;
      trace->sdDependent = fit.sd[std::size_t(m)];
    }
    if (!o.matrixInput) {
      output.predicted = fit.predicted;
      output.residuals = fit.residuals;
      output.count = fit.N;
    }
    if (backward) {
      chosen = -1;
      double best = 0.0;
      for (int j = 1; j < m; ++j) {
        if (!fit.inModel[std::size_t(j)]) continue;
        const double f = fit.F[std::size_t(j)];
        if (f <= o.fToRemove && (chosen < 0 || f <= best)) {
          best = f;
          chosen = j;
        }
      }
    }
    bool end = false;
    if (stop == 1) {
      steppingStops(text);
      end = true;
    } else if (stepwise && !lastStep && chosen < 0) {
      text += "F-levels or tolerance do not allow additional steps.\n";
      writeXml("%s%s%s\n", "<FinalStat>", "F-levels or tolerance do not allow additional steps.",
               "</FinalStat>");
      end = true;
    }
    if (hierarchical) writeXml("%s\n", "</Step>");
    if (end) break;
  }
  if (o.imputation && !o.matrixInput) {
    const int imputed = imputeByRegression(fit.mean, variables, fit.inModel, fit.excluded, n,
                                           output, session, text, fit.coefficients, o);
    if (imputed == -1) return -1;
    if (imputed < 0) return 2;
  }
  return 0;
}

}  // namespace

void ForwardResiduals::start(std::span<const std::vector<double>> columns,
                             std::span<const double> mean) {
  values.assign(columns.size(), std::vector<double>());
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const double mj = mean[j + 1];
    values[j].resize(columns[j].size());
    for (std::size_t t = 0; t < columns[j].size(); ++t) values[j][t] = columns[j][t] - mj;
  }
  projected.assign(columns.size() + 1, 0);
  projected[0] = 1;  // the constant: every column is centred
}

void ForwardResiduals::follow(std::span<const int32_t> inModel) {
  const std::size_t m = values.size();
  for (std::size_t term = 1; term < m; ++term) {
    if (!inModel[term] || projected[term]) continue;
    projected[term] = 1;
    const std::vector<double>& r = values[term - 1];
    double length = 0.0;
    for (const double v : r) length += v * v;
    if (!(length > 0)) continue;
    // Modified Gram-Schmidt: the term's residual direction taken out of the
    // residual of every element not in the model, the dependent included.
    for (std::size_t j = 1; j <= m; ++j) {
      if (j != m && inModel[j]) continue;
      std::vector<double>& e = values[j - 1];
      double dot = 0.0;
      for (std::size_t t = 0; t < e.size(); ++t) dot += r[t] * e[t];
      const double c = dot / length;
      for (std::size_t t = 0; t < e.size(); ++t) e[t] -= c * r[t];
    }
  }
}

void computeFToEnter(int nVariables, std::span<const double> A, std::span<int32_t> status,
                     std::span<const double> scale, std::span<const int32_t> inModel,
                     ForwardResiduals* residuals, std::span<double> F, int N, int step) {
  const int m = nVariables - 1;
  const int df = N - (step + 1) - 1;
  if (residuals) residuals->follow(inModel);
  for (int i = 0; i < m; ++i) {
    F[std::size_t(i)] = -1.0;
    if (inModel[std::size_t(i)]) continue;
    if (df <= 0) {
      F[std::size_t(i)] = kNoResidualDf;
      continue;
    }
    // The tolerance tests of the sweep decide whether the candidate could
    // enter; the matrix itself is not swept, so it stays exactly as the
    // model left it, whatever the candidates.
    status[std::size_t(i)] = 1;
    double value = 0.0;
    const int pivot = selectPivot(nVariables, A, status, scale, m, kTolerance, value);
    status[std::size_t(i)] = 0;
    if (pivot != i) continue;
    // The part of the residual sum of squares that the candidate explains,
    // (e_y'e_i)^2 / e_i'e_i, and what it leaves, from the residuals of the
    // dependent and the candidate on the model: their own columns with the
    // model's terms taken out (raw data), else the swept matrix's elements.
    double explained = 0.0, left = 0.0, rss = 0.0;
    if (residuals) {
      const std::vector<double>& ey = residuals->values[std::size_t(m - 1)];
      const std::vector<double>& ei = residuals->values[std::size_t(i - 1)];
      double yy = 0.0, yi = 0.0, ii = 0.0;
      for (std::size_t t = 0; t < ey.size(); ++t) {
        yy += ey[t] * ey[t];
        yi += ey[t] * ei[t];
        ii += ei[t] * ei[t];
      }
      if (!(ii > 0)) continue;
      const double c = yi / ii;
      for (std::size_t t = 0; t < ey.size(); ++t) {
        const double e = ey[t] - c * ei[t];
        left += e * e;
      }
      explained = c * yi;
      rss = yy;
    } else {
      const double yi = A[at(i, m)], ii = A[at(i, i)];
      rss = A[at(m, m)];
      explained = yi * yi / ii;
      left = std::max(rss - explained, 0.0);
    }
    // entering it fits perfectly: an F of x/0, beyond every level, printed NA
    F[std::size_t(i)] = isPerfectFit(left, rss) ? std::numeric_limits<double>::infinity()
                                                : explained * df / left;
  }
}

void writeAnovaTableXml(std::span<const std::string> sources,
                        std::span<const double> sumsOfSquares, std::span<const int32_t> df,
                        std::span<const double> F, std::span<const double> meanSquares) {
  if (!xmlFile) return;
  writeXml("%s\n", "<AnovaTbl>");
  const double p = std::isfinite(F[0]) ? fTailProbability(df[0], df[1], F[0])
                                       : std::numeric_limits<double>::quiet_NaN();
  writeAnovaLineXml(sources[0], df[0], sumsOfSquares[0], meanSquares[0], F[0], p);
  writeAnovaLineXml(sources[1], df[1], sumsOfSquares[1], meanSquares[1], std::nullopt,
                    std::nullopt);
  writeAnovaLineXml("TOTAL", df[0] + df[1], sumsOfSquares[0] + sumsOfSquares[1], std::nullopt,
                    std::nullopt, std::nullopt);
  writeXml("%s\n", "</AnovaTbl>");
}

int writeRegressionReport(int& stop, std::span<const double> sd, std::span<const double> swept,
                          std::span<const int32_t> variables, std::span<const int32_t> inModel,
                          std::span<double> F, std::vector<double>& predicted,
                          std::vector<double>& residuals, int nVariables, int N,
                          std::span<const std::vector<double>> columns,
                          ReportScratch& scratch,
                          int failedTolerance,
                          const RegressionOptions& o, const AnalysisSession& session,
                          std::string& text, std::span<const double> coefficients,
                          std::span<const double> diagonal) {
  const std::size_t start = text.size();
  const int m = nVariables - 1;
  const bool raw = !o.matrixInput && !columns.empty();
  const bool stepwise = o.mode == 1;
  const bool backward = stepwise && o.forward == 0;
  const bool forward = stepwise && o.forward != 0;
  std::vector<int> terms;  // the model's terms, the constant first
  for (int j = 0; j < m; ++j)
    if (inModel[std::size_t(j)]) terms.push_back(j);
  const int K = int(terms.size());
  const int k = K - (K > 0 && terms[0] == 0 ? 1 : 0);
  const auto b = [&](int j) { return coefficients[std::size_t(j)]; };

  std::vector<double> heteroscedastic(std::size_t(m), 0.0);
  double durbinWatson = 0.0;
  if (raw) {
    try {
      const std::size_t len = std::size_t(N);
      std::vector<double> inverse(std::size_t(K) * std::size_t(K + 1) / 2);
      for (int a = 0; a < K; ++a)
        for (int c = 0; c <= a; ++c) inverse[at(a, c)] = -swept[at(terms[std::size_t(a)], terms[std::size_t(c)])];
      predicted.assign(len, 0.0);
      const double* y = columns[std::size_t(m - 1)].data();
      residuals.assign(y, y + len);
      // One pass over the cases in blocks: fitted values, residuals,
      // leverages and weights of a block, whose cross products are added
      // to B while its values are still in the cache.
      constexpr std::size_t kBlock = 512;
      const int p = K - 1;
      std::vector<double>& X = scratch.X;
      std::vector<double>& weights = scratch.weights;
      X.resize(std::size_t(p) * kBlock);
      weights.resize(kBlock);
      std::vector<double> B(inverse.size(), 0.0), blockB(inverse.size()), robust(inverse.size());
      std::vector<double> work(std::size_t(K) * std::size_t(K));
      std::vector<double> x(static_cast<std::size_t>(K));
      for (std::size_t t0 = 0; t0 < len; t0 += kBlock) {
        const std::size_t size = std::min(kBlock, len - t0);
        for (int a = 1; a < K; ++a) {
          const int j = terms[std::size_t(a)];
          const double* column = columns[std::size_t(j - 1)].data() + t0;
          double* row = X.data() + std::size_t(a - 1) * size;
          std::copy(column, column + size, row);
          for (std::size_t t = 0; t < size; ++t)
            if (column[t] != kMissingMarker) predicted[t0 + t] += b(j) * column[t];
        }
        for (std::size_t t = 0; t < size; ++t) {
          const std::size_t c = t0 + t;
          weights[t] = 0.0;
          if (y[c] == kMissingMarker) {
            predicted[c] = kMissingMarker;
            continue;
          }
          predicted[c] += b(0);
          const double e = y[c] - predicted[c];
          residuals[c] = e;
          x[0] = 1.0;
          for (int a = 1; a < K; ++a) x[std::size_t(a)] = X[std::size_t(a - 1) * size + t];
          const double h = quadraticForm(x, inverse, K);
          weights[t] = h < 1 ? (e / (1 - h)) * (e / (1 - h)) : 0.0;
        }
        weightedCrossProducts(X, weights, int(size), p, blockB);
        for (std::size_t e = 0; e < B.size(); ++e) B[e] += blockB[e];
      }
      packedProduct(inverse, B, K, work, robust);
      for (int a = 0; a < K; ++a)
        heteroscedastic[std::size_t(terms[std::size_t(a)])] = std::sqrt(std::fabs(robust[at(a, a)]));
      double num = 0.0, den = 0.0;
      for (std::size_t t = 0; t < len; ++t) {
        den += residuals[t] * residuals[t];
        if (t > 0) num += (residuals[t] - residuals[t - 1]) * (residuals[t] - residuals[t - 1]);
      }
      durbinWatson = definedRatio(num, den);
    } catch (const std::bad_alloc&) {
      stop = 2;
      writeMessage(0, "%s\n", " Not enough memory space!");
      return 0;
    }
  }

  const double rss = coefficients[std::size_t(m)];
  const double SST = (N - 1) * sd[std::size_t(m)] * sd[std::size_t(m)];
  const int dfE = N - k - 1;
  // An essentially perfect fit leaves residuals of the sums' rounding only:
  // its residual variance is 0 (figures.h).
  const bool perfect = k >= 1 && isPerfectFit(std::max(rss, 0.0), SST);
  const double SSE = rss >= 0 && !perfect ? rss : 0.0;
  const double SSR = std::max(SST - SSE, 0.0);
  // Without residual degrees of freedom (as many terms as cases) the
  // residual mean square, F, its p, the adjusted R-square and the standard
  // error of the estimate are not defined (R's lm gives NaN); without a term
  // (a step of the intercept alone) the regression mean square, F and p;
  // with a perfect fit, F and p (a residual mean square of 0). Not defined
  // is NaN, printed NA.
  const double undefined = kNotDefined;
  const double MSE = definedMeanSquare(SSE, dfE);
  const double MSR = definedMeanSquare(SSR, k);
  const double fValue = definedRatio(MSR, MSE);
  const double p = isDefinedFigure(fValue) ? fTailProbability(k, dfE, fValue) : undefined;
  if (perfect) durbinWatson = undefined;
  const double R2 = SSR > 0 && SST > 0 ? SSR / SST : 0.0;
  const double multipleR = std::sqrt(R2);
  const double standardError = dfE >= 1 ? std::sqrt(SSE / dfE) : undefined;
  const double adjustedR2 = dfE >= 1 ? R2 - k * (1 - R2) / dfE : undefined;
  const double sdDependent = std::sqrt(SST / (N - 1));

  const std::string sources[] = {"REGRESSION", "RESIDUAL"};
  const double squares[] = {SSR, SSE};
  const int32_t df[] = {k, dfE};
  const double means[] = {MSR, MSE};
  const double fs[] = {fValue};
  printAnovaTable(text, sources, squares, df, means, fs, 2);
  writeAnovaTableXml(sources, squares, df, fs, means);

  text += "\n\n";
  writeXml("%s\n", "<SumText>");
  appendFormat(text, "Dependent Variable = %9s\n", nameOf(session, variables[std::size_t(m)]).c_str());
  // a summary line; a figure that is not defined prints NA. The XML names
  // the line by its label alone, without the listing's padding.
  const auto line = [&](const char* listing, const char* label, double value) {
    if (std::isfinite(value)) {
      appendFormat(text, listing, value);
      writeXml("%s%s%s%s%s%10.4lf%s%s\n", "<line>", "<Name>", label, "</Name>", "<Value>", value,
               "</Value>", "</line>");
    } else {
      appendFormat(text, "%.19s=%10s\n", listing, "NA");
      writeXml("%s%s%s%s%s%10s%s%s\n", "<line>", "<Name>", label, "</Name>", "<Value>", "NA",
               "</Value>", "</line>");
    }
  };
  appendFormat(text, "Number of obs.     =  %8d\n", N);
  writeXml("%s%s%s%s%s%8d%s%s\n", "<line>", "<Name>", "Number of obs.", "</Name>", "<Value>",
           N, "</Value>", "</line>");
  if (k >= 1) {
    line("Multiple R         =%10.4lf\n", "Multiple R", multipleR);
    line("R-square           =%10.4lf\n", "R-square", R2);
    line("Adjusted R-square  =%10.4lf\n", "Adjusted R-square", adjustedR2);
    std::string fText;
    appendFigure(fText, "%10.4f", 10, fValue, true);
    appendFormat(text, "F(%3ld,%6ld)      =%s\n", long(k), long(dfE), fText.c_str());
    writeXml("%s%sF(%3ld,%6ld)%s%s%s%s%s\n", "<line>", "<Name>", long(k), long(dfE), "</Name>",
             "<Value>", fText.c_str(), "</Value>", "</line>");
    line("Prob > F           =%10.4f\n", "Prob > F", p);
    line("Std. Error of Est. =%10.4lf\n", "Std. Error of Est.", standardError);
  }
  if (raw) line("Durbin-Watson Stat.=%10.4lf\n", "Durbin-Watson Stat.", durbinWatson);
  if (failedTolerance > 0) {
    appendFormat(text, "%4d variables were not entered because they failed the tolerance test\n",
                 failedTolerance);
    writeMessage(0, "%4d variables were not entered because they failed the tolerance test\n",
                 failedTolerance);
  }
  writeXml("%s\n", "</SumText>");

  const bool removeColumn = backward && k >= 1;
  text += "\n\n=======REGRESSION COEFFICIENTS=======\n";
  if (raw) {
    text += "                                        HETERO- \n";
    text += "                          ORDINARY     SCEDASTIC";
  } else {
    text += "\n                          ORDINARY ";
  }
  if (removeColumn) text += "                          F TO";
  // the name column as wide as the longest name, so that long names keep
  // the figures in their columns
  int nameWidth = 9;
  for (int j : terms)
    if (j > 0)
      nameWidth = std::max(nameWidth, int(nameOf(session, variables[std::size_t(j)]).size()));
  const std::string namePad(std::size_t(nameWidth - 9), ' ');
  text += "\nVARIABLE " + namePad + "            B   STD. ERROR";
  if (raw) text += "   STD. ERROR";
  text += "   BETA       t      p";
  if (removeColumn) text += "   REMOVE";
  text += "\n";
  const std::size_t width =
      std::size_t((raw ? 71 : 58) + (removeColumn ? 8 : 0) + (nameWidth - 9));
  text += std::string(width, '-') + "\n";
  {
    // Without residual degrees of freedom the coefficients are still
    // determined (the fit passes through every case); their standard errors,
    // t, p and F to remove are not (R's lm gives NaN): NA.
    const bool errors = dfE >= 1;
    writeXml("%s\n", "<RegParaTbl>");
    for (int j : terms) {
      const double ordinary =
          errors ? std::sqrt(std::fabs(diagonal[std::size_t(j)]) * SSE / dfE) : undefined;
      const double robust = !errors ? undefined : perfect ? 0.0 : heteroscedastic[std::size_t(j)];
      // t over the HC3 standard error (the ordinary one from a matrix file);
      // not defined over a standard error of 0 (a perfect fit)
      const double t = definedRatio(b(j), raw && robust > 0 ? robust : ordinary);
      const double pt = isDefinedFigure(t)
                            ? incompleteBeta(1, dfE / (dfE + t * t), dfE / 2.0, 0.5)
                            : undefined;
      writeXml("%s\n", "<line>");
      if (j == 0) {
        appendFormat(text, "%-*s", nameWidth, "Intercept");
        writeXml("%s%s%s\n", "<name>", "Intercept", "</name>");
      } else {
        appendFormat(text, "%*s", nameWidth, nameOf(session, variables[std::size_t(j)]).c_str());
        writeXml("%s%s%s\n", "<name>", xmlName(session, variables[std::size_t(j)]).c_str(),
                 "</name>");
      }
      const std::string coefficientText = coefficientFigure(b(j));
      const std::string ordinaryText = coefficientFigure(ordinary);
      appendFormat(text, "%13s%13s", coefficientText.c_str(), ordinaryText.c_str());
      writeXml("%s%s%s\n", "<coeff>", coefficientText.c_str(), "</coeff>");
      writeXml("%s%s%s\n", "<OrdStd>", ordinaryText.c_str(), "</OrdStd>");
      if (raw) {
        const std::string robustText = coefficientFigure(robust);
        appendFormat(text, "%13s", robustText.c_str());
        writeXml("%s%s%s\n", "<HetStd>", robustText.c_str(), "</HetStd>");
      }
      if (j == 0) {
        text += "        ";
        writeXml("%s%s\n", "<Beta>", "</Beta>");
      } else {
        const double beta = sd[std::size_t(j)] * b(j) / sdDependent;
        appendFormat(text, "%8.3lf", beta);
        writeXml("%s%8.3lf%s\n", "<Beta>", beta, "</Beta>");
      }
      const std::string tText = figureText("%8.3f", 8, t);
      const std::string pText = figureText("%7.3f", 7, pt);
      appendFormat(text, "%8s%7s", tText.c_str(), pText.c_str());
      writeXml("%s%s%s\n", "<tStat>", tText.c_str(), "</tStat>");
      writeXml("%s%s%s\n", "<pVal>", pText.c_str(), "</pVal>");
      if (removeColumn) {
        // a t that is not defined (a perfect fit) keeps its term in the model
        const double fRemove = isDefinedFigure(t) ? std::min(t * t, 999.999) : undefined;
        F[std::size_t(j)] = isDefinedFigure(fRemove) ? fRemove : 999.999;
        const std::string fText = figureText("%8.3f", 8, fRemove);
        appendFormat(text, "%8s", fText.c_str());
        writeXml("%s%s%s\n", "<f2Rem>", fText.c_str(), "</f2Rem>");
      }
      text += "\n";
      writeXml("%s\n", "</line>");
    }
    writeXml("%s\n", "</RegParaTbl>");
  }
  text += std::string(width, '_') + "\n";

  // No residual degrees of freedom: no further step of any mode can be
  // judged, so hierarchical and both stepwise directions stop here.
  if (o.mode != 0 && dfE < 1) stop = 1;
  if (forward) {
    bool outside = false;
    for (int j = 1; j < m; ++j)
      if (!inModel[std::size_t(j)]) outside = true;
    if (outside) {
      writeXml("%s\n", "<Var2IO>");
      text += "\n\n==VARIABLES TO ENTER IN NEXT STEP==\n\n";
      if (dfE < 1) {
        text += "Zero degrees of freedom\n";
        writeXml("%s%s%s\n", "<Foot>", "Zero degrees of freedom", "</Foot>");
      } else {
        // The names' column as wide as the widest name (at least 9), the
        // figures' as the widest figure and a blank before it (at least 12).
        int nameWidth = 9, figureWidth = 12;
        std::vector<std::string> fTexts(static_cast<std::size_t>(m));
        for (int j = 1; j < m; ++j) {
          if (inModel[std::size_t(j)]) continue;
          nameWidth = std::max(nameWidth, int(nameOf(session, variables[std::size_t(j)]).size()));
          if (F[std::size_t(j)] == kNoResidualDf || F[std::size_t(j)] == -1) continue;
          fTexts[std::size_t(j)] = figureText("%12.3lf", 12, F[std::size_t(j)]);
          const std::size_t digits = fTexts[std::size_t(j)].find_first_not_of(' ');
          figureWidth = std::max(figureWidth, int(fTexts[std::size_t(j)].size() - digits) + 1);
        }
        const std::string rule(std::size_t(nameWidth + figureWidth), '_');
        appendFormat(text, "%-*s%*s\n", nameWidth, "VARIABLE", figureWidth, "F-TO-ENTER");
        writeXml("%s%s%s\n", "<Title>", "VARIABLE F-TO-ENTER", "</Title>");
        text += rule + "\n";
        for (int j = 1; j < m; ++j) {
          if (inModel[std::size_t(j)]) continue;
          const std::string name = nameOf(session, variables[std::size_t(j)]);
          const std::string escaped = xmlName(session, variables[std::size_t(j)]);
          if (F[std::size_t(j)] == kNoResidualDf) {
            appendFormat(text, "%*s  LEAVES ZERO DEGREES OF FREEDOM\n", nameWidth, name.c_str());
            writeXml("%s%s  LEAVES ZERO DEGREES OF FREEDOM%s\n", "<Foot>", escaped.c_str(),
                     "</Foot>");
          } else if (F[std::size_t(j)] == -1) {
            appendFormat(text, "%*s  FAILS TOLERANCE TEST\n", nameWidth, name.c_str());
            writeXml("%s%s  FAILS TOLERANCE TEST%s\n", "<Foot>", escaped.c_str(), "</Foot>");
          } else {
            const std::string& fText = fTexts[std::size_t(j)];
            appendFormat(text, "%*s%*s\n", nameWidth, name.c_str(), figureWidth, fText.c_str());
            writeXml("%s%s%s%s%s%s%s%s\n", "<line>", "<Name>", escaped.c_str(), "</Name>",
                     "<Value>", fText.c_str(), "</Value>", "</line>");
          }
        }
        text += rule;
        appendFormat(text, "\n\nF-RATIO >%5.2lf will be entered.\n", o.fToEnter);
        writeXml("%sF-RATIO >%5.2lf will be entered.%s\n", "<Foot>", o.fToEnter, "</Foot>");
      }
      writeXml("%s\n", "</Var2IO>");
    }
    writeXml("%s\n", "</Step>");
  } else if (backward) {
    if (k >= 1) {
      writeXml("%s\n", "<Var2IO>");
      appendFormat(text, "\nF-RATIO <%5.2lf will be removed.\n", o.fToRemove);
      writeXml("%sF-RATIO &lt; %5.2lf will be removed.%s\n", "<Foot>", o.fToRemove, "</Foot>");
      writeXml("%s\n", "</Var2IO>");
    }
    writeXml("%s\n", "</Step>");
  }
  return int(text.size() - start);
}

int fitRegression(int nVariables, std::string& text, std::span<const int32_t> variables,
                  const RegressionOptions& options, AnalysisSession& session,
                  RegressionOutput& output, RegressionTrace* trace) {
  Fit fit;
  fit.n = nVariables;
  fit.m = nVariables - 1;
  try {
    const std::size_t n = std::size_t(nVariables);
    fit.mean.assign(n, 0.0);
    fit.sd.assign(n, 0.0);
    fit.mean[0] = 1.0;
    fit.A.assign(n * (n + 1) / 2, 0.0);
    fit.status.assign(n, 0);
    fit.inModel.assign(n, 0);
    fit.scale.assign(n, 0.0);
    fit.work.assign(n, 0.0);
    fit.F.assign(n, -1.0);
    fit.coefficients.assign(n, 0.0);
    fit.diagonal.assign(n, 0.0);
    const int read = options.matrixInput ? readMatrixData(fit, variables, session)
                                         : readRawData(fit, variables, session);
    if (read != 0) return read;
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", options.matrixInput ? "Not enough memory space!" : " Not enough memory space!");
    return -1;
  }
  // Too few cases or a dependent without variation leave nothing to fit:
  // the call is refused.
  if (fit.N <= 1) {
    writeMessage(0, "%s", " At most one used case was found!\n");
    return 2;
  }
  std::string summary;
  const int inFile = options.matrixInput ? fit.N : session.header.numberOfCases;
  formatCaseSummary(summary, nVariables - 1, session.dataFileName, inFile, fit.N, -1);
  text += summary;
  if (!(fit.sd[std::size_t(fit.m)] > 0)) {
    writeMessage(0, "%s\n", "Dependent variable is constant, so no regression is done.");
    return 2;
  }
  try {
    return runSteps(fit, text, variables, options, session, output, trace);
  } catch (const std::bad_alloc&) {
    writeMessage(0, "%s\n", " Not enough memory space!");
    return -1;
  }
}

namespace {

// The checks and the list common to the three entries. Returns -3 when the
// analysis may run (list filled), else 2 (a refusal, logged).
int prepareList(AnalysisSession& session, int32_t dependent, int nPredictors,
                std::span<int32_t> predictors, std::vector<int32_t>& list) {
  const int32_t nVars = session.header.numberOfVariables;
  if (dependent < 1 || dependent > nVars) {
    writeMessage(0, "%s\n", "Dependent variable index is invalid!");
    return 2;
  }
  if (nPredictors < 1 || nPredictors > nVars || std::size_t(nPredictors) > predictors.size()) {
    writeMessage(0, "%s\n", "The number of independent variable is invalid!");
    return 2;
  }
  std::vector<int32_t> chosen(predictors.begin(), predictors.begin() + nPredictors);
  const bool textDependent = session.descriptors[std::size_t(dependent - 1)].alphanumeric == 1;
  if (textDependent) writeMessage(0, " %s is alphanumeric variable.\n", "Dependent");
  const int kept = dropAlphanumericVariables(nPredictors, chosen, "Independent", session);
  if (textDependent || kept < nPredictors) return 2;
  list.assign(std::size_t(nPredictors) + 2, 0);
  for (int k = 0; k < nPredictors; ++k) list[std::size_t(k) + 1] = chosen[std::size_t(k)];
  list.back() = dependent;
  return -3;
}

int runAnalysis(AnalysisSession& session, std::vector<int32_t>& list,
                const RegressionOptions& options, const char* title, const char* analysis,
                const char* table, RegressionOutput& output) {
  std::string text;
  text += title;
  // the variables the listing counts: the dependent and the predictors (the
  // list's first place is the intercept's)
  writeResultOpeningXml(session, analysis, int(list.size()) - 1);
  writeXml("<%s>\n", table);
  const int status = fitRegression(int(list.size()), text, list, options, session, output);
  writeXml("</%s>\n", table);
  writeXml("%s\n", "</RESULT>");
  if (status != 0) return status;  // refused or failed: no listing
  writeMessage(1, "%s", text.c_str());
  // After the listing, whose console copy it closes.
  writeMessage(0, "%s\n", "MULTIPLE REGRESSION DONE !");
  return status;
}

RegressionOptions optionsFor(const AnalysisSession& session, int mode) {
  RegressionOptions o;
  o.mode = mode;
  o.matrixInput = session.header.fileKind != 2 ? 1 : 0;
  return o;
}

}  // namespace

int runStandardRegression(AnalysisSession& session, int32_t dependent, int nPredictors,
                          std::span<int32_t> predictors, RegressionOutput& output) {
  std::vector<int32_t> list;
  const int checked = prepareList(session, dependent, nPredictors, predictors, list);
  if (checked != -3) return checked;
  return runAnalysis(session, list, optionsFor(session, 0), "STANDARD MULTIPLE REGRESSION\n\n",
                     "StdMulReg", "StdMulRegTbl", output);
}

int runHierarchicalRegression(AnalysisSession& session, int32_t dependent, int nPredictors,
                              std::span<int32_t> predictors, RegressionOutput& output) {
  std::vector<int32_t> list;
  const int checked = prepareList(session, dependent, nPredictors, predictors, list);
  if (checked != -3) return checked;
  return runAnalysis(session, list, optionsFor(session, 2),
                     "HIERARCHICAL MULTIPLE REGRESSION\n\n", "HierMulReg", "MulRegTbl", output);
}

int runStepwiseRegression(AnalysisSession& session, int32_t dependent, int nPredictors,
                          std::span<int32_t> predictors, bool forward, RegressionOutput& output,
                          double fLevel) {
  std::vector<int32_t> list;
  const int checked = prepareList(session, dependent, nPredictors, predictors, list);
  if (checked != -3) return checked;
  RegressionOptions o = optionsFor(session, 1);
  o.fToEnter = 3.84;
  o.fToRemove = 2.71;
  o.forward = forward ? 1 : 0;
  if (fLevel == -2) {
    const char* message =
        forward ? " F-to-enter is not in right format " : " F-to-drop is no in right format ";
    writeMessage(0, "%s\n", message);
    return 2;
  }
  if (fLevel != -1) (forward ? o.fToEnter : o.fToRemove) = fLevel;
  return runAnalysis(session, list, o, "STEPWISE MULTIPLE REGRESSION\n\n",
                     forward ? "StepMulRegF" : "StepMulRegB", "MulRegTbl", output);
}

}  // namespace tabulon
