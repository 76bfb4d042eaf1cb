// glm_model.h: the general linear model of one analysis, its record and
// the set-up that reads the data, lays out the effects and builds the
// design. One analysis at a time: every routine works on the record that
// the library-wide pointer glmModel names.
//
// Notation: N used cases, p responses, q design columns, qc covariance
// parameters, E effects, F factors, W within-subject factors. Variable
// numbers count from 1. Packed symmetric matrices hold the lower triangle
// by rows.
//
// Set-up order (each returns 0, or 2 after its log line): readGlmData,
// countGlmEffects, buildGlmEffects, buildGlmDesign, rankGlmCells, and, once
// the covariance parameter count is set, allocateGlmWorkspace. The entry
// then centres the design (centreGlmDesign) before it fits.
//
// Centring: with an intercept, the fit works on the responses less their
// mean and on every other design column less its mean, so that its cross
// products, tolerance tests and residuals see the spread about the means
// (a covariate such as a year near 2000, a dependent near 1e9 with a
// spread of 1); the model is the same, only its intercept is taken at the
// means. The fit's end puts the intercept, its variance and covariances
// back at the origin of the data (restoreGlmOrigin in glm_fit.h).
//
// Cells: the category tuple of every used case is kept (cellCategories,
// first factor most significant); the first half of cellIndex holds the
// mixed-radix cell number while the product of the factors' category counts
// fits in 31 bits (else -1), and after rankGlmCells the dense rank.
//
// Design: per case a block of p x q values, q runs of p values (column c,
// response t at c p + t); with one response simply the q columns in order.
//
// Aliased columns: a design column that the columns before it (intercept,
// main effects, covariates, then interactions) explain is left out of the
// fit, as R's lm leaves it out: its coefficient is not estimated, the rank
// of the design (error degrees of freedom, AIC) does not count it, and each
// effect's test is that of its estimated coefficients.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "session.h"

namespace tabulon {

struct GlmModel {
  int32_t usedCases = 0;
  std::vector<int32_t> excludedCases;
  int32_t weightVariable = 0;
  int32_t completeCases = 0;
  int32_t observationCount = 0;
  double pivotTolerance = 0.0;
  double logLikCriterion = 0.0;
  double covarianceCriterion = 0.0;
  double dampingFactor = 0.0;
  double logLikelihood = 0.0;
  double unstructuredLogLikelihood = 0.0;
  double convergenceRate = 0.0;
  double initialVariance = 0.0;
  int32_t printOptions = 0;
  float regressionConfidence = 0.0f;
  float covarianceConfidence = 0.0f;
  std::string dependentName;
  int32_t hasIntercept = 0;
  int32_t completeResponsesOnly = 0;
  int32_t toleranceEveryCase = 0;
  int32_t maxIterations = 0;
  int32_t iterations = 0;
  int32_t maxStepHalvings = 0;
  int32_t stepHalvings = 0;
  int32_t covarianceStructure = 0;
  int32_t algorithm = 0;
  int32_t fitStatus = 0;
  int32_t covarianceParameterCount = 0;
  int32_t regressionParameterCount = 0;
  int32_t betweenParameterCount = 0;
  int32_t factorColumnCount = 0;
  int32_t effectCount = 0;
  int32_t maxEffectOrder = 0;
  int32_t responseCount = 0;
  int32_t factorCount = 0;
  int32_t withinFactorCount = 0;
  std::string withinFactorLetters;
  int32_t covariateCount = 0;
  int32_t extraCovariateCount = 0;
  int32_t cellCount = 0;
  std::vector<int32_t> dependents;
  std::vector<int32_t> factors;
  std::vector<int32_t> factorLevels;
  std::vector<int32_t> covariates;
  std::vector<int32_t> extraCovariates;
  std::vector<int32_t> customCodingCounts;
  std::vector<int32_t> customCodingSizes;
  std::vector<double> customCodingValues;
  std::vector<int32_t> cellIndex;
  std::vector<double> caseWeights;
  std::vector<double> responses;
  std::vector<int32_t> responseCodes;
  std::vector<double> responseWork;
  std::vector<double> theta;
  std::vector<double> beta;
  int32_t mainColumnCount = 0;
  std::vector<std::string> mainColumnLabels;
  std::vector<int32_t> columnOrder;
  std::vector<int32_t> columnComposition;
  std::vector<int32_t> columnListing;
  std::vector<int32_t> effectListing;
  std::vector<int32_t> effectKind;
  std::vector<int32_t> effectLastColumn;
  std::vector<std::string> columnLabels;
  std::vector<std::string> effectNames;
  std::vector<double> waldStatistics;
  // The degrees of freedom of each effect's Wald test: its columns that
  // the fit estimates (not aliased); 0: no test.
  std::vector<int32_t> waldDegrees;
  // Per design column 1 when it is aliased: the columns before it in the
  // model's order (intercept, main effects, covariates, interactions) hold
  // it to within the pivot tolerance, as R's lm leaves such a column out.
  // The fit estimates the others only; empty until a fit's first
  // regression step finds them.
  std::vector<int32_t> aliasedColumns;
  std::vector<double> thetaStep;
  std::vector<double> betaStep;
  std::vector<double> thetaSaved;
  std::vector<double> betaSaved;
  std::vector<double> design;
  // The centres taken off by centreGlmDesign: the responses' mean and each
  // design column's (0 for the intercept); empty and 0 when not centred.
  double responseCentre = 0.0;
  std::vector<double> columnCentres;
  std::vector<double> sigma;
  std::vector<double> sigmaDerivatives;
  std::vector<double> sigmaWork;
  std::vector<double> caseSigmaInverse;
  std::vector<double> betaCrossProducts;
  std::vector<double> thetaCovariance;
  std::vector<double> jointInformation;
  std::vector<double> jointGradient;
  std::vector<double> caseWork;
  std::vector<double> sigmaWork2;
  std::vector<double> history;
  std::vector<int32_t> intWork;
  std::vector<double> doubleWork;
  // Each used case's category numbers (0-based), F per case: the cells
  // without the 31-bit limit of a mixed-radix number.
  std::vector<int32_t> cellCategories;
};

// The record of the current analysis; set by its entry (or a test).
extern GlmModel* glmModel;
// Effects and design columns laid out so far.
extern int32_t effectCounter;
extern int32_t columnCounter;

// At most this many factors, within-subject factors and covariates get a
// letter of the default alphabet; at most this many categories per factor.
inline constexpr int kGlmLetters = 28;
inline constexpr int kGlmMaxCategories = 15;
inline constexpr const char* kGlmAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ+-";

// Excluded cases, N, weights, the factors' category counts and each used
// case's cell. Refuses (log, 2) more than 28 factors and covariates, within-
// subject factors or a second covariate list, fewer than two used cases, a
// factor of more than 15 or fewer than 2 categories.
int readGlmData(AnalysisSession& session);
// Dense cell ranks in ascending order of the category tuples, the first
// case of each cell, cellCount.
void rankGlmCells();
// The fit's arrays from the counts; 2 when one cannot be had.
int allocateGlmWorkspace();

// Main-effect columns, highest order, q and E; orders are taken while the
// column total is at most 999 when the order begins.
int countGlmEffects();
int buildGlmEffects(const AnalysisSession& session);
// The next combination of k of the F factors (0-based, ascending) after
// `combination`; false after the last. An empty start (all -1) gives the
// first.
bool nextFactorCombination(std::span<int32_t> combination, int k, int F);
// One letter per factor, within-subject factor and covariate, and the
// main-effect column labels; fills mainColumnLabels.
void labelMainColumns(const AnalysisSession& session, std::vector<char>& letters);
// Order 0 sets the counters and the intercept; any other order adds the
// effect of the factors in `combination` with its columns.
void addGlmEffect(int order, std::span<const int32_t> combination,
                  const std::vector<char>& letters, const AnalysisSession& session);
// The composition of the effect's columns, last factor fastest, from
// columnCounter on; returns the number of columns.
int fillEffectColumns(int order, std::span<const int32_t> combination);
// "A1.B2" from the main-effect labels of the column's composition.
std::string labelInteractionColumn(int column, int order);
// "name (A)" for a main effect, "A.B" for an interaction.
std::string nameGlmEffect(int order, std::span<const int32_t> combination,
                          const std::vector<char>& letters, const AnalysisSession& session);

// Responses, their codes and the design blocks; completeCases,
// observationCount and initialVariance. A dependent without variation (every
// observed value the same): "Dependent variable is constant!" in the log, 2.
int buildGlmDesign(AnalysisSession& session);
// With an intercept: the observed responses less their mean and every other
// design column less its mean, over the observed responses of positive
// weight; the centres into responseCentre and columnCentres. Without an
// intercept nothing changes (the model would).
void centreGlmDesign();
// The within-subject levels of response t (odometer, last factor fastest).
void fillWithinLevels(int response, std::span<int32_t> levels);
// One case's design block: main-effect values from its category numbers
// (1-based) through the coding table (codingWidth coefficients per factor
// column) and its covariate values; each design column the product of its
// composition's values, repeated for the p responses.
void computeDesignRows(std::span<const int32_t> categories, std::span<const double> covariates,
                       std::span<const double> coding, int codingWidth, std::span<double> block);

}  // namespace tabulon
