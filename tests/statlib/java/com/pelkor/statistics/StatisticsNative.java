package com.pelkor.statistics;

/**
 * The host's view of the statistics library: one native method per analysis.
 * Variable numbers count from 0 (the variable's position in the data file);
 * a case selection holds one include flag per case (1 selected, 0 not) for
 * the first nCases cases, and nCases 0 selects every case.
 */
public class StatisticsNative {
  static {
    System.loadLibrary("Tabulon");
  }

  public native void doDescriptive(String dataFile, String tag, int nVars, int[] vars,
      int nCases, int[] cases);

  public native void doFrequency(String dataFile, String tag, int nVars, int[] vars, int option,
      int nCases, int[] cases);

  public native void doOneSample(String dataFile, String tag, int var, double testValue,
      int nCases, int[] cases);

  public native void doPairedSample(String dataFile, String tag, int firstVar, int secondVar,
      double testValue, int nCases, int[] cases);

  public native void doIndependentSample(String dataFile, String tag, int testVar, int groupVar,
      double testValue, int nCases, int[] cases);

  public native void doMatchedSample(String dataFile, String tag, int var, int groupVar,
      double testValue, int nCases, int[] cases);

  public native void doCrosstabTwo(String dataFile, String tag, int rowVar, int colVar,
      int displayFlags, int nCases, int[] cases);

  public native void doCrosstabThree(String dataFile, String tag, int rowVar, int colVar,
      int controlVar, int displayFlags, int nCases, int[] cases);

  public native void doAnovaOne(String dataFile, String tag, int dependent, int factor,
      int nCases, int[] cases);

  public native void doAnovaTwo(String dataFile, String tag, int dependent, int factor1,
      int factor2, int nCases, int[] cases);

  public native void doAnovaGLM(String dataFile, String tag, int dependent, int nFactors,
      int[] factors, int nCovariates, int[] covariates, int nCases, int[] cases);

  public native void doFactorAnalysis(String dataFile, String tag, int nVars, int[] vars,
      String rotation, String initialMethod, String dataProcess, boolean scores, String sort,
      double cutoff, int nCases, int[] cases);

  public native void doCorrelation(String dataFile, String tag, int nVars, int[] vars,
      String missingMode, String matrixKind, boolean alpha, boolean writeMatrix, int nCases,
      int[] cases);

  public native void doRegression(String dataFile, String tag, int dependent, int nPredictors,
      int[] predictors, boolean returnArrays, double[] predicted, double[] residuals, int mode,
      int nCases, int[] cases);

  public native void doRegressionStep(String dataFile, String tag, int dependent,
      int nPredictors, int[] predictors, boolean forward, double fLevel, boolean returnArrays,
      double[] predicted, double[] residuals, int nCases, int[] cases);

  public native void doNonparametric(String dataFile, String tag, int nVars, int[] vars,
      int groupVar, String missingMode, int tests, int nCases, int[] cases);

  public native void doMissingDiagnosis(String dataFile, String tag, int nVars, int[] vars);

  public native void doMissingMean(String dataFile, String tag, int nVars, int[] vars,
      int groupVar);

  public native void doMissingRegression(String dataFile, String tag, int dependent,
      int nPredictors, int[] predictors, int option, double value, double[] predicted,
      double[] residuals);

  public native void doMissingEM(String dataFile, String tag, int nVars, int[] vars,
      boolean writeMatrix);
}
