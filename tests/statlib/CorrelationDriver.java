import com.pelkor.statistics.StatisticsNative;

/**
 * The correlation and factor analyses on the survey fixture as the Java host
 * calls them: covariances and correlations under both deletion modes, the
 * matrix file and the factor analysis read back from it, option words in any
 * letter case and the refusals. Check script: checks/correlation.sh.
 */
public class CorrelationDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};
  // id, age, group, score_total_points, q&a<b, income (0-based)
  static final int[] SIX = {0, 1, 3, 4, 5, 6};
  static final int[] MATRIX_SIX = {0, 1, 2, 3, 4, 5};

  static void mark(String text) {
    System.out.println();
    System.out.println("## " + text);
    System.out.flush();
  }

  public static void main(String[] args) {
    try {
      int[] selected = new int[30];
      for (int i = 0; i < 30; i++) selected[i] = i % 3 != 0 ? 1 : 0;
      switch (args[0]) {
        case "correlation":
          mark("covariances, listwise, alpha");
          lib.doCorrelation("survey7.kdf", "covc", 6, SIX, null, null, true, false, 0, NONE);
          mark("correlations, pairwise, alpha, matrix file");
          lib.doCorrelation("survey7.kdf", "corp", 6, SIX, "Pair", "CORR", true, true, 0, NONE);
          mark("factor analysis of the matrix file");
          lib.doFactorAnalysis("Matrix.kdf", "fmat", 6, MATRIX_SIX, "varimax", "PCA", null, true,
              "Factor", 0.0, 0, NONE);
          mark("factor analysis of the matrix file with a case selection");
          lib.doFactorAnalysis("Matrix.kdf", "fmatsel", 6, MATRIX_SIX, null, null, null, false,
              null, 0.5, 3, new int[] {1, 0, 1});
          mark("factor analysis, pairwise");
          lib.doFactorAnalysis("survey7.kdf", "fpair", 6, SIX, "Varimax", null, "pair", false,
              null, 0.3, 0, NONE);
          mark("correlations, listwise, selected cases, 9-byte names");
          lib.doCorrelation("survey6.kdf", "corsel", 6, SIX, "complete", "Corr", false, false, 30,
              selected);
          mark("factor analysis, listwise, selected cases, two initial-value words");
          lib.doFactorAnalysis("survey6.kdf", "fsel", 6, SIX, "OBLIMIN", "epic", "Complete",
              false, "none", 0.3, 30, selected);
          lib.doFactorAnalysis("survey6.kdf", "fsel2", 6, SIX, "OBLIMIN", "ml", "Complete", false,
              "sideways", 0.3, 30, selected);
          mark("covariances printed, correlations in the matrix file");
          lib.doCorrelation("survey6.kdf", "covm", 6, SIX, "COMPLETE", "cov", false, true, 30,
              selected);
          lib.doFactorAnalysis("Matrix.kdf", "fmat2", 6, MATRIX_SIX, null, null, null, false,
              null, 0.3, 0, NONE);
          mark("refusals");
          lib.doCorrelation("survey7.kdf", "badmode", 6, SIX, "pairs", null, false, false, 0, NONE);
          lib.doCorrelation("survey7.kdf", "badkind", 6, SIX, null, "covariance", false, false, 0,
              NONE);
          lib.doCorrelation("survey7.kdf", "text", 1, new int[] {7}, null, null, false, false, 0,
              NONE);
          lib.doCorrelation("survey7.kdf", "none", 0, NONE, null, null, false, false, 0, NONE);
          lib.doCorrelation("survey7.kdf", "allmiss", 2, new int[] {1, 8}, null, null, false,
              false, 0, NONE);
          lib.doFactorAnalysis("survey7.kdf", "badrot", 6, SIX, "quartimax", null, null, false,
              null, 0.3, 0, NONE);
          lib.doFactorAnalysis("survey7.kdf", "badproc", 6, SIX, null, null, "listwise", false,
              null, 0.3, 0, NONE);
          lib.doFactorAnalysis("survey7.kdf", "ftext", 1, new int[] {7}, null, null, null, false,
              null, 0.3, 0, NONE);
          lib.doFactorAnalysis("survey7.kdf", "fmiss", 2, new int[] {1, 8}, null, null, null,
              false, null, 0.3, 0, NONE);
          break;
        default:
          System.out.println("unknown scenario " + args[0]);
          System.exit(2);
      }
      mark("end");
    } catch (Throwable t) {
      System.out.println("## exception " + t);
      System.exit(1);
    }
  }
}
