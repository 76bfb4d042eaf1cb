// General linear model reports: the summary block, iteration history, ANOVA
// table, Wald tests, regression and covariance estimates, the diagnostic
// test of compound symmetry and the model matrices, in the listing text and
// as XML elements.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "covariance.h"
#include "figures.h"
#include "glm_fit.h"
#include "output.h"
#include "printers.h"
#include "probability.h"

namespace tabulon {

namespace {

// Turns a signed count or index into a size. A negative value becomes 0 instead of wrapping to a
// huge number, so a negative pad width adds nothing, while a negative index would quietly read
// element 0.
std::size_t sz(int64_t n) { return std::size_t(std::max<int64_t>(n, 0)); }

// Indexed by effect kind plus one: kind -1 is the error row, 0 the intercept, 8 the last title.
// nextEffectByKind walks the kinds in rising order, so this is also the order of the headings in
// the ANOVA listing.
const char* const kKindTitles[] = {"Error",
                                   "Intercept",
                                   "Main effects",
                                   "Interactions",
                                   "Fixed Covariates",
                                   "Between-subj. Interactions",
                                   "Within-subj. factors",
                                   "Time-Varying Covariates",
                                   "Within-subj. Interactions",
                                   "Within-Between Interactions"};
// A kind outside -1 to 8 takes the nearest end title, so 9 gives the same text as 8 and the array
// is not overrun.
const char* kindTitle(int kind) { return kKindTitles[std::clamp(kind, -1, 8) + 1]; }

// Indexed by fitStatus. writeGlmReport goes on to tests and estimates for the first two only.
const char* const kStatusWords[] = {"Convergence", "Too Many Iterations", "Too Many Step Halvings",
                                    "Failure"};
// Indexed by g.algorithm. The order matters beyond the printed name: anovaRows tests for indexes 3
// and 4 to choose how the error sum of squares is scaled.
const char* const kAlgorithmNames[] = {"Newton Raphson", "Fisher Scoring", "Generalized EM",
                                       "Restricted Generalized EM", "Quasi-Scoring"};
// Indexed by g.covarianceStructure. Index 0 is tested as a number elsewhere, for the error
// variance, for showing the ANOVA table and for the diagnostic test, so the order must not change.
const char* const kStructureNames[] = {"Compound Symmetry", "First Order Autoregressive",
                                       "Banded Autoregressive", "Unstructured"};

// A flag vector that is empty or too short means the column is not aliased.
bool isAliased(const GlmModel& g, int c) {
  return sz(c) < g.aliasedColumns.size() && g.aliasedColumns[sz(c)] != 0;
}

int aliasedCount(const GlmModel& g) {
  int n = 0;
  for (const int32_t a : g.aliasedColumns) n += a != 0 ? 1 : 0;
  return n;
}

// Akaike's information criterion of the fit, -2 log L + 2p, p counting the
// estimated regression parameters (not the aliased columns) and the
// covariance parameters (R's AIC of the same model fitted by lm counts the
// coefficients it estimates and sigma).
double akaikeCriterion(const GlmModel& g) {
  // For a two-way model with 6 estimated columns and one variance, log L -202.6349 gives 405.2698
  // + 2 * 7 = 419.2698. Without taking off the aliased columns, each would add 2 to the criterion.
  return -2.0 * g.logLikelihood +
         2.0 * (g.regressionParameterCount - aliasedCount(g) + g.covarianceParameterCount);
}

// The text that stands for a figure that has none, in the XML.
constexpr const char* kNotDefinedText = "NA";
// The word of an effect without a test and of a column without an estimate.
constexpr const char* kAliased = "aliased";

// A figure right-aligned in its listing column, with the given decimals,
// by the library's rule for figures (NA when not defined, the exponent form
// from 1e20 on); one that fills its column or more is set off from the
// figure before it by a blank, so that columns never run together.
int appendCell(std::string& text, int width, int decimals, double value) {
  const std::size_t before = text.size();
  // Width 14 with 3 decimals becomes "%14.3f"; the doubled percent sign yields the single one that
  // starts the new format.
  char format[24];
  std::snprintf(format, sizeof format, "%%%d.%df", width, decimals);
  text += figureText(format, width, value);
  // A first character other than a blank means the figure filled its column. The inserted blank
  // makes the row one character longer, and the returned count includes it because it is measured
  // afterwards.
  if (text.size() > before && text[before] != ' ') text.insert(before, 1, ' ');
  return int(text.size() - before);
}

// An XML element of one figure in a printf format: NA when it is not
// defined (not finite).
void xmlFigure(const char* tag, const char* format, double value, const char* end = "\n") {
  if (!xmlFile) return;
  std::fprintf(xmlFile, "<%s>", tag);
  if (isDefinedFigure(value)) std::fputs(figureText(format, 0, value).c_str(), xmlFile);
  else std::fprintf(xmlFile, "%s", kNotDefinedText);
  std::fprintf(xmlFile, "</%s>%s", tag, end);
}

// The p of a Wald statistic (NA when the statistic is not defined).
double waldProbability(int df, double chi) {
  // A chi-square tail on df degrees is a gamma tail of shape df / 2 at chi / 2. For df 2 and chi 4
  // the arguments are 1 and 2, and p is exp(-2), about 0.135.
  return std::isfinite(chi) ? gammaTailProbability(df / 2.0, chi / 2.0)
                            : std::numeric_limits<double>::quiet_NaN();
}

// An index outside the table gives an empty string, so an unknown code prints as a blank figure
// after its label.
const char* pick(const char* const* names, int count, int index) {
  return index >= 0 && index < count ? names[index] : "";
}

// Returns the characters added, the newline included, so that callers can sum it with the counts
// from appendFormat.
int rule(std::string& text, int width) {
  text.append(sz(width), '_');
  text += '\n';
  return width + 1;
}

// Pads on the right and never cuts: a name longer than the width stays whole and pushes the rest
// of its row along. The tables therefore take their width from the longest name before printing.
std::string padded(const std::string& name, int width) {
  std::string out = name;
  if (int(out.size()) < width) out.append(sz(width - int(out.size())), ' ');
  return out;
}

// effectLastColumn holds the index of the last design column of each effect, the effects lying one
// after another. With last columns 0, 1, 3, 5, effect 2 has 3 - 1 = 2 columns; effect 0 has no
// predecessor and counts from column 0.
int effectColumns(const GlmModel& g, int e) {
  return e == 0 ? g.effectLastColumn[0] + 1
                : g.effectLastColumn[sz(e)] - g.effectLastColumn[sz(e - 1)];
}

// The degrees of freedom of an effect's test: its estimated columns (all
// of them when none is aliased); 0 for an effect whose columns are all
// aliased, which has no test.
int testDegrees(const GlmModel& g, int e) {
  if (g.aliasedColumns.empty() || sz(e) >= g.waldDegrees.size()) return effectColumns(g, e);
  return g.waldDegrees[sz(e)];
}

// The history rows written: 0 .. iterations, at most maxIterations.
int lastHistoryRow(const GlmModel& g) { return std::min(g.iterations, g.maxIterations); }

// A parameter with its standard error, confidence limits, Wald z and two-sided p. z and p are NaN
// when there is no positive standard error, and the cell printers then show that they are not
// defined.
struct Estimate {
  double value, se, low, high, z, p;
};

Estimate estimate(double value, double negatedVariance, float confidence) {
  // Turns a two-sided confidence percentage into a normal quantile: 95 gives (0.95 + 1) * 0.5 =
  // 0.975, hence about 1.96.
  const double zStar = inverseNormal((double(confidence) / 100.0 + 1.0) * 0.5);
  // No floor: a standard error scales with the data (1e-7 for a dependent
  // of spread 1e-6 is a figure, and z the same as at any scale).
  const double se = std::sqrt(std::fabs(negatedVariance));
  // Without a standard error z and its p are not defined.
  const double undefined = std::numeric_limits<double>::quiet_NaN();
  // With a standard error of 0 both limits fall on the value itself.
  Estimate e{value, se, value - zStar * se, value + zStar * se, undefined, undefined};
  // The comparison is also false for a NaN standard error, which leaves z and p undefined too.
  if (se > 0) {
    e.z = value / se;
    // z squared is chi-square on one degree of freedom, which makes p two-sided: z = 1.96 gives
    // shape 0.5 at 1.92 and p about 0.05.
    e.p = gammaTailProbability(0.5, e.z * e.z / 2.0);
  }
  return e;
}

// One row of the ANOVA table; an effect without a test has df 0.
struct AnovaRow {
  std::string name;
  double ss, ms, F, p;
  int df;
  // Marks the residual row, for which the XML writer leaves F and p blank.
  bool error;
};

// Cases counted by the ANOVA table: with one response only those whose
// response is observed.
int anovaCases(const GlmModel& g) {
  // With several responses a case counts even if some of them are unobserved. The loop below
  // indexes responseCodes by case alone, which fits the single-response layout, and takes a code
  // of 1 or more as observed.
  if (g.responseCount != 1) return g.usedCases;
  int count = 0;
  for (int i = 0; i < g.usedCases; ++i)
    if (g.responseCodes[sz(i)] >= 1) ++count;
  return count;
}

// Builds the rows that both the listing and the XML print: the effects in nextEffectByKind order,
// then the error row last. That walk reads the global glmModel, so g must be that same model.
std::vector<AnovaRow> anovaRows(const GlmModel& g) {
  const bool reml = g.algorithm == 3 || g.algorithm == 4;
  // Error variance: the residual variance, or under compound symmetry the
  // between-subject variance theta0 + p theta1 of a case's mean response.
  double s2 = g.theta.empty() ? 0.0 : g.theta[0];
  // With theta 4 and 1 and three responses, the variance becomes 4 + 3 * 1 = 7.
  if (g.covarianceStructure == 0 && g.theta.size() > 1) s2 += g.responseCount * g.theta[1];
  // 54 cases and 6 estimated columns leave 48 error degrees of freedom.
  const int N = anovaCases(g);
  // The error degrees of freedom count the estimated parameters only.
  const int dfE = N - (g.betweenParameterCount - aliasedCount(g));
  // Undoes the divisor of the variance estimate: error degrees of freedom for algorithms 3 and 4,
  // the number of cases for the others. A variance of 106.391 over 54 cases gives back a sum of
  // squares of about 5745.1.
  const double ssE = reml ? s2 * dfE : s2 * N;
  // F and p are defined with an error mean square (error degrees of
  // freedom and a residual variance); a mean square with degrees of freedom.
  const double undefined = std::numeric_limits<double>::quiet_NaN();
  const double msE = dfE > 0 ? ssE / dfE : undefined;
  std::vector<AnovaRow> rows;
  for (int e = nextEffectByKind(-1); e >= 0; e = nextEffectByKind(e)) {
    AnovaRow row{};
    row.name = g.effectKind[sz(e)] == 0 ? std::string(kindTitle(0)) : g.effectNames[sz(e)];
    // A Wald chi-square is a sum of squares divided by the error variance, so multiplying by s2
    // restores it: 4.236 * 106.391 is about 450.67. On 1 degree of freedom, with error mean square
    // 5745.1 / 48 = 119.69, F is then 3.765.
    row.ss = g.waldStatistics[sz(e)] * s2;
    row.df = testDegrees(g, e);
    row.ms = row.df != 0 ? row.ss / row.df : undefined;
    // A NaN msE fails the comparison, so a model without error degrees of freedom gets no F or p
    // in any row. A zero msE is refused as well, which avoids dividing by it.
    const bool tested = row.df > 0 && msE > 0 && std::isfinite(row.ms);
    row.F = tested ? row.ms / msE : undefined;
    row.p = tested && std::isfinite(row.F) ? fTailProbability(row.df, dfE, row.F) : undefined;
    rows.push_back(row);
  }
  AnovaRow error{};
  error.name = kindTitle(-1);
  error.ss = ssE;
  error.df = dfE;
  error.ms = msE;
  error.error = true;
  rows.push_back(error);
  return rows;
}

// Effect numbers in the order the Wald table prints them. effectListing maps a print position to
// an effect; position 0 is skipped when the model has an intercept.
std::vector<int> listedEffects(const GlmModel& g) {
  std::vector<int> out;
  for (int k = 0; k < g.effectCount; ++k) {
    if (k == 0 && g.hasIntercept) continue;
    out.push_back(g.effectListing[sz(k)]);
  }
  return out;
}

// With several responses the table is shown under compound symmetry only, the one structure for
// which anovaRows adjusts its error variance.
bool showsAnova(const GlmModel& g) {
  return g.hasIntercept && (g.covarianceStructure == 0 || g.responseCount == 1);
}
// False for a model of the intercept alone, where listedEffects would return nothing to print.
bool showsWald(const GlmModel& g) {
  return g.effectCount > 1 || (g.effectCount == 1 && !g.hasIntercept);
}

void xml(const char* text) {
  if (xmlFile) std::fprintf(xmlFile, "%s\n", text);
}

}  // namespace

const char* glmStatusWord(int status) { return pick(kStatusWords, 4, status); }

// Finds the successor of an effect in the order of kind, then index; -1 starts the walk and is
// also returned at its end. Kinds 0, 1, 2, 1 are visited as effects 0, 1, 3, 2. No state is kept
// between calls, so loops over it can be repeated and give the same order.
int nextEffectByKind(int effect) {
  const GlmModel& g = *glmModel;
  const int kind = effect >= 0 ? g.effectKind[sz(effect)] : -1;
  int best = -1;
  for (int e = 0; e < g.effectCount; ++e) {
    const int k = g.effectKind[sz(e)];
    if (!(k > kind || (k == kind && e > effect))) continue;
    // The strict comparison keeps the lowest index among effects of equal kind.
    if (best < 0 || k < g.effectKind[sz(best)]) best = e;
  }
  return best;
}

// Appends the summary block to text and returns the number of characters added, as the other
// format functions here do.
int formatGlmSummary(std::string& text, double tolerance) {
  const GlmModel& g = *glmModel;
  int n = 0;
  n += appendFormat(text, "%s %7d\n", " Number of complete cases ..................", g.completeCases);
  n += appendFormat(text, "%s %7d\n", " Number of observations ....................", g.observationCount);
  n += appendFormat(text, "%s %s\n", " Final status ..............................", pick(kStatusWords, 4, g.fitStatus));
  // The model tests find this figure and the next by the whole label at the start of a line, dots
  // included, so a changed label breaks that lookup.
  n += appendFormat(text, "%s %-12.6g\n", " Maximized log likelihood ..................", g.logLikelihood);
  n += appendFormat(text, "%s %-12.6g\n", " Akaike information criterion ..............", akaikeCriterion(g));
  n += appendFormat(text, "%s %-8.3g\n", " Approximate convergence rate ..............", g.convergenceRate);
  n += appendFormat(text, "%s %7d\n", " Maximum number of iterations ..............", g.maxIterations);
  n += appendFormat(text, "%s %7d\n", " Maximum number of step halvings ...........", g.maxStepHalvings);
  n += appendFormat(text, "%s %-12.6g\n", " Convergence criterion for cov. parameters .", g.covarianceCriterion);
  n += appendFormat(text, "%s %-12.6g\n", " Convergence criterion for log likelihood ..", g.logLikCriterion);
  n += appendFormat(text, "%s %-12.6g\n", " Tolerance for pivoting ....................", g.pivotTolerance);
  // A tolerance of 1 or more means there is none to report; the XML drops its element on the same
  // condition.
  if (tolerance < 1.0)
    n += appendFormat(text, "%s %-12.6g\n", " Minimum tolerance of covariance matrix ....", tolerance);
  n += appendFormat(text, "%s %s\n", " Algorithm used ............................", pick(kAlgorithmNames, 5, g.algorithm));
  n += appendFormat(text, "%s %s\n", " Covariance structure ......................", pick(kStructureNames, 4, g.covarianceStructure));
  return n;
}

int formatIterationHistory(std::string& text) {
  const GlmModel& g = *glmModel;
  int n = appendFormat(text, "%s", "\n");
  n += appendFormat(text, "%s", "             Step       Log      Improvement   Max. Rel. Change\n");
  n += appendFormat(text, "%s", "Iteration  Halvings  Likelihood  in Log Lik.    in Cov. Params.\n");
  n += rule(text, 63);
  for (int it = 0; it <= lastHistoryRow(g); ++it) {
    // Each iteration takes four doubles: step halvings, log likelihood, improvement and largest
    // relative change. Row 0 is the starting point, with nothing before it to compare, so its last
    // two are not printed.
    const double* row = g.history.data() + sz(int64_t(4) * it);
    if (it == 0)
      n += appendFormat(text, "%5d %10d %14.3f\n", it, int(row[0]), row[1]);
    else
      n += appendFormat(text, "%5d %10d %14.3f %12.3e  %14.3e\n", it, int(row[0]), row[1], row[2],
                        row[3]);
  }
  n += rule(text, 63);
  return n;
}

int formatAnovaHeader(std::string& text, int sourceWidth) {
  int n = appendFormat(text, "%*s%s", sourceWidth + 1, "", "      Sum of               Mean\n");
  n += appendFormat(text, "%s%*s%s", "Source", sourceWidth - 5, "",
                    "      Squares     DF      Square     F         p\n");
  // The columns after the source take 14 + 7 + 12 + 10 + 7 = 50 characters, so the line is 72 long
  // at the smallest source width of 22 and grows with it.
  n += rule(text, 72 + sourceWidth - 22);
  return n;
}

int formatAnovaRow(std::string& text, const std::string& name, double ss, int df, double ms,
                   double F, double p, int sourceWidth) {
  int n = appendFormat(text, "%s", padded(name, sourceWidth).c_str());
  // An effect whose columns are all aliased has no test (R's drop1 gives
  // it 0 degrees of freedom and no F).
  if (df == 0) {
    n += appendCell(text, 14, 3, ss);
    // The word takes the 12 characters of the mean square column, so it lines up with the mean
    // squares of the other rows.
    n += appendFormat(text, "%7d%12s", df, kAliased);
    n += appendFormat(text, "%s", "\n");
    return n;
  }
  n += appendCell(text, 14, 3, ss);
  n += appendFormat(text, "%7d", df);
  n += appendCell(text, 12, 3, ms);
  n += appendCell(text, 10, 3, F);
  n += appendCell(text, 7, 3, p);
  n += appendFormat(text, "%s", "\n");
  return n;
}

int formatGlmAnova(std::string& text) {
  const GlmModel& g = *glmModel;
  int n = appendFormat(text, "%s", "\n");
  n += appendFormat(text, "%s", "                       ANALYSIS OF VARIANCE\n");
  n += appendFormat(text, "%s", "                       ====================\n\n");
  const std::vector<AnovaRow> rows = anovaRows(g);
  // the sources' column one wider than the widest source (at least 22)
  int width = 22;
  for (const AnovaRow& row : rows) width = std::max(width, int(row.name.size()) + 1);
  n += formatAnovaHeader(text, width);
  // Starting at 0 keeps the intercept from getting a heading. Kinds only rise along the walk, so
  // each later heading is printed once, before the first effect of its kind.
  int previousKind = 0;
  std::size_t r = 0;
  // Repeats the walk that anovaRows made, so r stays in step with e. A different order here would
  // print figures under the wrong heading.
  for (int e = nextEffectByKind(-1); e >= 0; e = nextEffectByKind(e), ++r) {
    const int kind = g.effectKind[sz(e)];
    if (kind > previousKind) n += appendFormat(text, "\n%-s\n", kindTitle(kind));
    previousKind = kind;
    if (kind == 0) n += appendFormat(text, "%s", "\n");
    n += formatAnovaRow(text, rows[r].name, rows[r].ss, rows[r].df, rows[r].ms, rows[r].F,
                        rows[r].p, width);
  }
  // Relies on anovaRows putting the error row last. It is printed without F and p, and under its
  // own name at the line start, where the tests look for it.
  const AnovaRow& error = rows.back();
  n += appendFormat(text, "%s", "\n");
  n += appendFormat(text, "%s", padded(error.name, width).c_str());
  n += appendCell(text, 14, 3, error.ss);
  n += appendFormat(text, "%7d", error.df);
  n += appendCell(text, 12, 3, error.ms);
  n += appendFormat(text, "%s", "\n");
  n += rule(text, 72 + width - 22);
  return n;
}

int formatWaldTests(std::string& text) {
  const GlmModel& g = *glmModel;
  const std::vector<int> listed = listedEffects(g);
  int longest = 4;
  for (int e : listed) longest = std::max(longest, int(g.effectNames[sz(e)].size()));
  const int w = 1 + longest;
  int n = appendFormat(text, "%s", "\nWald Tests of Significance\n\n");
  n += appendFormat(text, "%s%s%s", "Source", std::string(sz(w - 6), ' ').c_str(),
                    "     DF    Chi-square        p\n");
  // The figures take 7 + 2 + 12 + 9 = 30 characters after the name column.
  n += rule(text, w + 30);
  for (int e : listed) {
    const int df = testDegrees(g, e);
    const double chi = g.waldStatistics[sz(e)];
    n += appendFormat(text, "%s", padded(g.effectNames[sz(e)], w).c_str());
    if (df == 0) {
      n += appendFormat(text, "%7d  %12s\n", df, kAliased);
    } else {
      n += appendFormat(text, "%7d  ", df);
      n += appendCell(text, 12, 3, chi);
      n += appendCell(text, 9, 3, waldProbability(df, chi));
      n += appendFormat(text, "%s", "\n");
    }
  }
  n += rule(text, w + 30);
  return n;
}

namespace {

// At least as wide as the heading "Parameter", plus one blank. With an intercept the label of
// column 0 is not measured, so a longer one there would shift its own row.
int regressionWidth(const GlmModel& g) {
  int longest = 9;
  for (int c = 0; c < g.regressionParameterCount; ++c) {
    if (c == 0 && g.hasIntercept) continue;
    longest = std::max(longest, int(g.columnLabels[sz(c)].size()));
  }
  return 1 + longest;
}

Estimate regressionEstimate(const GlmModel& g, int c) {
  // The variance is the diagonal element of a packed symmetric matrix; its sign does not matter,
  // since estimate takes the absolute value before the root.
  return estimate(g.beta[sz(c)], g.betaCrossProducts[sz(packedIndex(c, c))],
                  g.regressionConfidence);
}

// The six figures of an estimate's line, and its end.
int appendEstimate(std::string& text, const Estimate& e) {
  int n = 0;
  // Four cells of 11 and two of 9 make 62 characters, the figure added to the name width in the
  // rules around these tables.
  for (const double x : {e.value, e.se, e.low, e.high}) n += appendCell(text, 11, 3, x);
  n += appendCell(text, 9, 3, e.z);
  n += appendCell(text, 9, 3, e.p);
  n += appendFormat(text, "%s", "\n");
  return n;
}

Estimate covarianceEstimate(const GlmModel& g, int k) {
  return estimate(g.theta[sz(k)], g.thetaCovariance[sz(packedIndex(k, k))],
                  g.covarianceConfidence);
}

}  // namespace

int formatRegressionEstimates(std::string& text) {
  const GlmModel& g = *glmModel;
  const int w = regressionWidth(g);
  int n = appendFormat(text, "%s", "\nEstimates of Regression Parameters\n\n");
  n += appendFormat(text, "%s", std::string(sz(w + 13), ' ').c_str());
  n += appendFormat(text, "Asymptotic         %4.1f%s\n", double(g.regressionConfidence), "%");
  n += appendFormat(text, "%s%s%s", "Parameter", std::string(sz(w - 6), ' ').c_str(),
                    "Estimate   Std. Err.  Confidence Interval        z       p\n");
  n += rule(text, w + 62);
  for (int k = 0; k < g.regressionParameterCount; ++k) {
    // columnListing gives the design column for each print position; labels, flags and estimates
    // are all indexed by the column, not by the position.
    const int c = g.columnListing[sz(k)];
    n += appendFormat(text, "%s", padded(g.columnLabels[sz(c)], w).c_str());
    if (isAliased(g, c)) {
      n += appendFormat(text, "%11s\n", kAliased);
      continue;
    }
    const Estimate e = regressionEstimate(g, c);
    n += appendEstimate(text, e);
  }
  n += rule(text, w + 62);
  return n;
}

int formatCovarianceEstimates(std::string& text) {
  const GlmModel& g = *glmModel;
  int n = appendFormat(text, "%s", "\nEstimates of Residual Covariance\n\n");
  n += appendFormat(text, "                      Asymptotic         %4.1f%s\n",
                    double(g.covarianceConfidence), "%");
  n += appendFormat(text, "%s", "Parameter   Estimate   Std. Err.  Confidence Interval        z        p\n");
  n += rule(text, 71);
  for (int k = 0; k < g.covarianceParameterCount; ++k) {
    const Estimate e = covarianceEstimate(g, k);
    // Covariance parameters have no labels here and are numbered from 1. These 9 characters and
    // the 62 of the estimate make up the 71 of the rule.
    n += appendFormat(text, "%5d    ", k + 1);
    n += appendEstimate(text, e);
  }
  n += rule(text, 71);
  return n;
}

int formatDiagnosticHeader(std::string& text) {
  int n = appendFormat(text, "%s", "\n");
  n += appendFormat(text, "%s", "Diagnostic Test         DF  Chi-square  p-value\n");
  n += rule(text, 47);
  return n;
}

// Likelihood ratio test of compound symmetry against an unstructured covariance. It needs at least
// two responses: with one, the degrees of freedom would be -1.
int formatDiagnosticTest(std::string& text) {
  const GlmModel& g = *glmModel;
  int n = formatDiagnosticHeader(text);
  n += appendFormat(text, "%s", "Compound Symmetry   ");
  // The value 1e35 marks an unstructured fit that gave no likelihood. The comparison is exact, so
  // whoever sets the mark must store this same number.
  if (g.unstructuredLogLikelihood == 1e35) {
    n += appendFormat(text, "%s", "No Convergence");
  } else {
    const int p = g.responseCount;
    // An unstructured matrix has p(p + 1) / 2 parameters against 2 for compound symmetry: three
    // responses give 6 - 2 = 4.
    const int df = p * (p + 1) / 2 - 2;
    // Log likelihoods of -100 unstructured and -103 here give 6, which on 4 degrees of freedom has
    // p about 0.199.
    const double chi = 2.0 * (g.unstructuredLogLikelihood - g.logLikelihood);
    n += appendFormat(text, "%6d%12G%9.4f", df, chi, gammaTailProbability(df / 2.0, chi / 2.0));
  }
  n += appendFormat(text, "%s", "\n");
  return n;
}

void writeGlmSummaryXml(double tolerance) {
  const GlmModel& g = *glmModel;
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  xml("<VarQuality>");
  std::fprintf(f, "%s%7d%s\n", "<CmpltCase>", g.completeCases, "</CmpltCase>");
  std::fprintf(f, "%s%7d%s\n", "<nOBS>", g.observationCount, "</nOBS>");
  std::fprintf(f, "%s%s%s\n", "<FinalStatus>", pick(kStatusWords, 4, g.fitStatus), "</FinalStatus>");
  std::fprintf(f, "%s%-12.6g%s\n", "<dLogLik>", g.logLikelihood, "</dLogLik>");
  std::fprintf(f, "%s%-12.6g%s\n", "<AIC>", akaikeCriterion(g), "</AIC>");
  std::fprintf(f, "%s%-8.3g%s\n", "<AppConvRate>", g.convergenceRate, "</AppConvRate>");
  std::fprintf(f, "%s%7d%s\n", "<MaxIter>", g.maxIterations, "</MaxIter>");
  std::fprintf(f, "%s%7d%s\n", "<MaxHalvs>", g.maxStepHalvings, "</MaxHalvs>");
  std::fprintf(f, "%s%-12.6g%s", "<ConvParams>", g.covarianceCriterion, "</ConvParams>");
  std::fprintf(f, "%s%-12.6g%s\n", "<ConvLike>", g.logLikCriterion, "</ConvLike>");
  std::fprintf(f, "%s%-12.6g%s", "<Tolerance>", g.pivotTolerance, "</Tolerance>");
  if (tolerance < 1.0) std::fprintf(f, "%s%-12.6g%s\n", "<dCovTol>", tolerance, "</dCovTol>");
  std::fprintf(f, "%s%s%s\n", "<Algorithm>", pick(kAlgorithmNames, 5, g.algorithm), "</Algorithm>");
  std::fprintf(f, "%s%s%s\n", "<CovStructure>", pick(kStructureNames, 4, g.covarianceStructure),
               "</CovStructure>");
  xml("</VarQuality>");
}

void writeIterationHistoryXml() {
  const GlmModel& g = *glmModel;
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  xml("<IterLik>");
  for (int it = 0; it <= lastHistoryRow(g); ++it) {
    const double* row = g.history.data() + sz(int64_t(4) * it);
    xml("<line>");
    std::fprintf(f, "%s%5d%s\n", "<nIter>", it, "</nIter>");
    std::fprintf(f, "%s%10d%s\n", "<StepHalv>", int(row[0]), "</StepHalv>");
    std::fprintf(f, "%s%14.3f%s\n", "<LogLik>", row[1], "</LogLik>");
    if (it == 0) {
      // Both elements are written empty for the starting row, so each line has the same children.
      std::fprintf(f, "%s%s\n", "<ImpLogLik>", "</ImpLogLik>");
      std::fprintf(f, "%s%s\n", "<MaxRelChange>", "</MaxRelChange>");
    } else {
      std::fprintf(f, "%s%14.3f%s\n", "<ImpLogLik>", row[2], "</ImpLogLik>");
      std::fprintf(f, "%s%14.3f%s\n", "<MaxRelChange>", row[3], "</MaxRelChange>");
    }
    xml("</line>");
  }
  xml("</IterLik>");
}

void writeGlmAnovaRowXml(const std::string& name, double ss, int df, double ms, double F,
                         double p, bool error) {
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  xml("<line>");
  std::fprintf(f, "%s%s%s\n", "<sName>", escapeXml(name).c_str(), "</sName>");
  xmlFigure("SS", "%14.3f", ss);
  std::fprintf(f, "%s%7d%s\n", "<DF>", df, "</DF>");
  // As in the listing: an effect without a test is "aliased", with no F
  // and p, like the error row.
  if (!error && df == 0) {
    std::fprintf(f, "%s%s%s\n", "<MeanSqr>", kAliased, "</MeanSqr>");
    std::fprintf(f, "%s%s%s\n", "<fValue>", " ", "</fValue>");
    std::fprintf(f, "%s%s%s\n", "<pValue>", " ", "</pValue>");
    xml("</line>");
    return;
  }
  xmlFigure("MeanSqr", "%12.3f", ms);
  // An error row with 0 degrees of freedom also arrives here, not in the aliased branch: its mean
  // square is then undefined and is written as NA.
  if (error) {
    std::fprintf(f, "%s%s%s\n", "<fValue>", " ", "</fValue>");
    std::fprintf(f, "%s%s%s\n", "<pValue>", " ", "</pValue>");
  } else {
    xmlFigure("fValue", "%10.3f", F);
    xmlFigure("pValue", "%7.3f", p);
  }
  xml("</line>");
}

void writeGlmAnovaXml() {
  const GlmModel& g = *glmModel;
  if (!xmlFile) return;
  xml("<ANOVASTAT>");
  // The rows are computed afresh from the same model, so the XML holds the same figures as the
  // listing, without the headings by kind.
  for (const AnovaRow& row : anovaRows(g))
    writeGlmAnovaRowXml(row.name, row.ss, row.df, row.ms, row.F, row.p, row.error);
  xml("</ANOVASTAT>");
}

void writeWaldTestsXml() {
  const GlmModel& g = *glmModel;
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  xml("<WaldTestTable>");
  for (int e : listedEffects(g)) {
    const int df = testDegrees(g, e);
    const double chi = g.waldStatistics[sz(e)];
    xml("<line>");
    std::fprintf(f, "%s%s%s\n", "<name>", escapeXml(g.effectNames[sz(e)]).c_str(), "</name>");
    std::fprintf(f, "%s%7d%s\n", "<DF>", df, "</DF>");
    if (df == 0) {
      std::fprintf(f, "%s%s%s\n", "<ChiSquare>", kAliased, "</ChiSquare>");
      std::fprintf(f, "%s%s%s\n", "<pValue>", " ", "</pValue>");
    } else {
      xmlFigure("ChiSquare", "%12.3f", chi);
      xmlFigure("pValue", "%9.3f", waldProbability(df, chi));
    }
    xml("</line>");
  }
  xml("</WaldTestTable>");
}

void writeRegressionEstimatesXml() {
  const GlmModel& g = *glmModel;
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  xml("<RegParaTbl>");
  std::fprintf(f, "%s%4.1f%s\n", "<ConfIntval>", double(g.regressionConfidence), "</ConfIntval>");
  for (int k = 0; k < g.regressionParameterCount; ++k) {
    const int c = g.columnListing[sz(k)];
    const Estimate e = regressionEstimate(g, c);
    xml("<line>");
    std::fprintf(f, "%s%s%s\n", "<Name>", escapeXml(g.columnLabels[sz(c)]).c_str(), "</Name>");
    // The estimate above is computed for aliased columns too and is simply not used for them.
    if (isAliased(g, c)) {
      // As in the listing: the word, no figures.
      std::fprintf(f, "<%s>%s</%s>\n", "Value", kAliased, "Value");
      for (const char* tag : {"AsymStd", "ConfIntLow", "ConfIntHi", "zValue", "pValue"})
        std::fprintf(f, "<%s>%s</%s>\n", tag, " ", tag);
      xml("</line>");
      continue;
    }
    xmlFigure("Value", "%11.3f", e.value);
    xmlFigure("AsymStd", "%11.3f", e.se);
    xmlFigure("ConfIntLow", "%11.3f", e.low);
    xmlFigure("ConfIntHi", "%11.3f", e.high);
    xmlFigure("zValue", "%11.3f", e.z);
    xmlFigure("pValue", "%11.3f", e.p);
    xml("</line>");
  }
  xml("</RegParaTbl>");
}

void writeCovarianceEstimatesXml() {
  const GlmModel& g = *glmModel;
  if (!xmlFile) return;
  std::FILE* f = xmlFile;
  xml("<CovParaTbl>");
  std::fprintf(f, "%s%4.1f%s\n", "<ConfIntval>", double(g.covarianceConfidence), "</ConfIntval>");
  for (int k = 0; k < g.covarianceParameterCount; ++k) {
    const Estimate e = covarianceEstimate(g, k);
    xml("<line>");
    // No newline here, and an empty end in the calls below, keep a parameter's figures together on
    // one line of the XML.
    std::fprintf(f, "%s%5d%s", "<name>", k + 1, "</name>");
    xmlFigure("Value", "%11.3f", e.value, "");
    xmlFigure("Std", "%11.3f", e.se, "");
    xmlFigure("ConfIntLow", "%11.3f", e.low, "");
    xmlFigure("ConfIntHi", "%11.3f", e.high, "");
    xmlFigure("zValue", "%11.3f", e.z, "");
    xmlFigure("pValue", "%11.3f", e.p, "");
    xml("</line>");
  }
  xml("</CovParaTbl>");
}

// Writes each table twice, to the listing and to the XML, and returns the characters added to the
// listing only. It works on the global glmModel, which must be set and fitted first.
int writeGlmReport(std::string& text, const AnalysisSession& session, double tolerance) {
  GlmModel& g = *glmModel;
  int n = formatGlmSummary(text, tolerance);
  writeGlmSummaryXml(tolerance);
  if (g.printOptions & 0x1000) {
    n += formatIterationHistory(text);
    writeIterationHistoryXml();
  }
  // A fit stopped by the iteration limit (status 1) still has its estimates reported. Any other
  // status but convergence ends the report after the summary and, if asked for, the history.
  if (g.fitStatus != 0 && g.fitStatus != 1) return n;
  if (showsAnova(g)) {
    n += formatGlmAnova(text);
    writeGlmAnovaXml();
  }
  if (showsWald(g)) {
    n += formatWaldTests(text);
    writeWaldTestsXml();
  }
  n += formatRegressionEstimates(text);
  writeRegressionEstimatesXml();
  n += formatCovarianceEstimates(text);
  writeCovarianceEstimatesXml();
  const int p = g.responseCount;
  if (p > 1) {
    if (g.covarianceStructure == 0) n += formatDiagnosticTest(text);
    std::span<const int32_t> names(g.dependents.data(), sz(p));
    if (g.printOptions & 0x2000) {
      n += appendFormat(text, "%s", "Model Covariance Matrix\n");
      n += printPackedMatrix(g.sigma, text, p, names, 2, 0, session);
    }
    if (g.printOptions & 0x4000) {
      // The workspace only grows, so a larger buffer left by other code is kept.
      if (g.doubleWork.size() < sz(p)) g.doubleWork.resize(sz(p));
      // Overwrites g.sigma with correlations. The covariance matrix must therefore be printed
      // before this step, and code that reads g.sigma after the report finds correlations when
      // this option is on.
      covarianceToCorrelation(p, {g.doubleWork.data(), sz(p)}, g.sigma);
      n += appendFormat(text, "%s", "Model Correlation Matrix\n");
      n += printPackedMatrix(g.sigma, text, p, names, 0, 0, session);
    }
  }
  return n;
}

}  // namespace tabulon
