import com.pelkor.statistics.StatisticsNative;

/**
 * Calls the statistics library as its Java host does, one scenario per run,
 * on the files that make_fixtures wrote into the current folder. Any Java
 * exception (none may come out of the library) ends the run with status 1.
 */
public class StatisticsDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] VARS = {0, 1, 2};
  static final int[] NONE = {};

  static void mark(String text) {
    System.out.println();
    System.out.println("## " + text);
    System.out.flush();
  }

  static void everyEntry(String data) {
    double[] predicted = new double[4];
    double[] residuals = new double[4];
    int[] cases = {1, 0, 1, 1};
    lib.doDescriptive(data, "t1", 3, VARS, 4, cases);
    lib.doFrequency(data, "t2", 3, VARS, 1, 0, NONE);
    lib.doOneSample(data, "t3", 1, 2.5, 0, NONE);
    lib.doPairedSample(data, "t4", 1, 2, 0.0, 0, NONE);
    lib.doIndependentSample(data, "t5", 1, 2, 0.0, 0, NONE);
    lib.doMatchedSample(data, "t6", 1, 2, 0.0, 0, NONE);
    lib.doCrosstabTwo(data, "t7", 2, 3, 7, 0, NONE);
    lib.doCrosstabThree(data, "t8", 2, 3, 4, 7, 0, NONE);
    lib.doAnovaOne(data, "t9", 1, 2, 0, NONE);
    lib.doAnovaTwo(data, "t10", 1, 2, 3, 0, NONE);
    lib.doAnovaGLM(data, "t11", 1, 1, new int[] {2}, 1, new int[] {3}, 0, NONE);
    lib.doFactorAnalysis(data, "t12", 3, VARS, "varimax", null, null, false, null, 0.3, 0, NONE);
    lib.doCorrelation(data, "t13", 3, VARS, "pair", "corr", true, false, 0, NONE);
    lib.doRegression(data, "t14", 1, 2, new int[] {3, 4}, true, predicted, residuals, 1, 0, NONE);
    lib.doRegressionStep(data, "t15", 1, 2, new int[] {3, 4}, true, -1.0, true, predicted,
        residuals, 0, NONE);
    lib.doNonparametric(data, "t16", 3, VARS, -1, "pair", 1, 0, NONE);
    lib.doMissingDiagnosis(data, "t17", 3, VARS);
    lib.doMissingMean(data, "t18", 3, VARS, -1);
    lib.doMissingRegression(data, "t19", 1, 2, new int[] {3, 4}, 1, 0.0, predicted, residuals);
    lib.doMissingEM(data, "t20", 3, VARS, false);
    lib.doRegression(data, "t21", 1, 2, new int[] {3, 4}, false, null, null, 2, 0, NONE);
  }

  // Every entry with the variable number bad in one of its variable places
  // (a list, a single variable, a group, a predictor, a covariate); tags
  // prefix + 1 .. prefix + 20.
  static void everyEntryWithVariable(String data, String prefix, int bad) {
    double[] predicted = new double[40];
    double[] residuals = new double[40];
    int[] list = {0, bad, 2};
    lib.doDescriptive(data, prefix + 1, 3, list, 0, NONE);
    lib.doFrequency(data, prefix + 2, 3, list, 1, 0, NONE);
    lib.doOneSample(data, prefix + 3, bad, 2.5, 0, NONE);
    lib.doPairedSample(data, prefix + 4, 1, bad, 0.0, 0, NONE);
    lib.doIndependentSample(data, prefix + 5, 1, bad, 0.0, 0, NONE);
    lib.doMatchedSample(data, prefix + 6, bad, 2, 0.0, 0, NONE);
    lib.doCrosstabTwo(data, prefix + 7, bad, 3, 7, 0, NONE);
    lib.doCrosstabThree(data, prefix + 8, 2, 3, bad, 7, 0, NONE);
    lib.doAnovaOne(data, prefix + 9, bad, 2, 0, NONE);
    lib.doAnovaTwo(data, prefix + 10, 1, 2, bad, 0, NONE);
    lib.doAnovaGLM(data, prefix + 11, 1, 1, new int[] {2}, 1, new int[] {bad}, 0, NONE);
    lib.doFactorAnalysis(data, prefix + 12, 3, list, "varimax", null, "Pair", false, null, 0.3,
        0, NONE);
    lib.doCorrelation(data, prefix + 13, 3, list, "pair", "corr", true, false, 0, NONE);
    lib.doRegression(data, prefix + 14, bad, 2, new int[] {3, 4}, true, predicted, residuals, 1,
        0, NONE);
    lib.doRegressionStep(data, prefix + 15, 1, 2, new int[] {3, bad}, true, -1.0, true,
        predicted, residuals, 0, NONE);
    lib.doNonparametric(data, prefix + 16, 3, list, -1, "pair", 2, 0, NONE);
    lib.doMissingDiagnosis(data, prefix + 17, 3, list);
    lib.doMissingMean(data, prefix + 18, 3, list, -1);
    lib.doMissingRegression(data, prefix + 19, 1, 2, new int[] {3, bad}, 1, 0.0, predicted,
        residuals);
    lib.doMissingEM(data, prefix + 20, 3, list, false);
  }

  public static void main(String[] args) {
    try {
      switch (args[0]) {
        case "entries":
          everyEntry("survey.data");
          break;
        case "latin1":
          everyEntry("donn\u00e9es.kdf");
          break;
        case "descriptive":
          {
            // every numeric variable of the survey fixture, in both layouts,
            // without and with a case selection; then with its text column
            int[] numeric = {0, 1, 2, 3, 4, 5, 6, 8, 9};
            int[] selected = new int[30];
            for (int i = 0; i < 30; i++) selected[i] = i % 3 != 0 ? 1 : 0;
            for (String layout : new String[] {"7", "6"}) {
              lib.doDescriptive("survey" + layout + ".kdf", "all", 9, numeric, 0, NONE);
              lib.doDescriptive("survey" + layout + ".kdf", "sel", 9, numeric, 30, selected);
            }
            lib.doDescriptive("hand.kdf", "t1", 3, VARS, 0, NONE);
            lib.doDescriptive("survey7.kdf", "text", 10,
                new int[] {7, 0, 1, 2, 3, 4, 5, 6, 8, 9}, 0, NONE);
          }
          break;
        case "missing":
          lib.doDescriptive("absent.kdf", "t1", 3, VARS, 0, NONE);
          break;
        case "links":
          {
            // links beside the data file to the user's notes under the names
            // of a listing, the matrix file, the imputed values file and the
            // working copy: refused, the notes and the links as they were
            java.nio.file.Path d = java.nio.file.Path.of("ldata");
            java.nio.file.Files.createDirectories(d);
            java.nio.file.Path survey = java.nio.file.Path.of("survey.data");
            java.nio.file.Files.copy(survey, d.resolve("survey.data"));
            java.nio.file.Files.copy(survey, d.resolve("linked.data"));
            java.nio.file.Files.writeString(d.resolve("notes.txt"), "MY NOTES\n");
            java.nio.file.Path notes = java.nio.file.Path.of("notes.txt");
            for (String name : new String[] {"survey_lnk.out", "Matrix.kdf", "MissingEM.dat"})
              java.nio.file.Files.createSymbolicLink(d.resolve(name), notes);
            java.nio.file.Files.createSymbolicLink(java.nio.file.Path.of("linked.data"),
                d.resolve("notes.txt"));
            mark("listing");
            lib.doDescriptive("ldata/survey.data", "lnk", 3, VARS, 0, NONE);
            mark("matrix file");
            lib.doCorrelation("ldata/survey.data", "lmat", 3, VARS, null, "corr", false, true, 0,
                NONE);
            mark("imputed values");
            lib.doMissingEM("ldata/survey.data", "lem", 3, VARS, false);
            mark("working copy");
            lib.doMissingMean("ldata/linked.data", "lwc", 3, VARS, -1);
          }
          break;
        case "unwritable":
          lib.doDescriptive("nofolder/survey.data", "t1", 3, VARS, 0, NONE);
          break;
        case "badmarker":
          lib.doDescriptive("badmarker.kdf", "t1", 3, VARS, 0, NONE);
          break;
        case "truncated":
          lib.doDescriptive("truncated.kdf", "t1", 3, VARS, 0, NONE);
          break;
        case "badindex":
          // survey.data has 13 variables: 0 .. 12
          everyEntryWithVariable("survey.data", "below", -2);
          everyEntryWithVariable("survey.data", "none", -1);
          everyEntryWithVariable("survey.data", "past", 13);
          lib.doNonparametric("survey.data", "group", 3, VARS, 13, "pair", 1, 0, NONE);
          lib.doMissingMean("survey.data", "mgroup", 3, VARS, 13);
          break;
        case "badargs":
          mark("null data file");
          lib.doDescriptive(null, "t1", 3, VARS, 0, NONE);
          mark("null tag");
          lib.doFrequency("survey.data", null, 3, VARS, 0, 0, NONE);
          mark("null list");
          lib.doDescriptive("survey.data", "nulllist", 3, null, 0, NONE);
          mark("count beyond the list");
          lib.doDescriptive("survey.data", "longcount", 4, VARS, 0, NONE);
          mark("count beyond the cases");
          lib.doCorrelation("survey.data", "casecount", 3, VARS, "pair", "corr", false, false,
              9, new int[] {1, 1});
          mark("negative count");
          lib.doMissingEM("survey.data", "negative", -1, VARS, false);
          mark("null selection");
          lib.doAnovaOne("survey.data", "nullcases", 1, 2, 0, null);
          mark("name without a stem");
          lib.doDescriptive(".b", "t1", 3, VARS, 0, NONE);
          mark("over-long name");
          lib.doDescriptive("x".repeat(5000) + ".kdf", "t1", 3, VARS, 0, NONE);
          mark("extreme variable numbers");
          lib.doOneSample("survey.data", "extreme", Integer.MAX_VALUE, 0.0, 0, NONE);
          lib.doDescriptive("survey.data", "extremes", 2,
              new int[] {Integer.MIN_VALUE, Integer.MAX_VALUE}, 0, NONE);
          mark("short result arrays");
          lib.doMissingRegression("survey.data", "short", 1, 1, new int[] {2}, 0, 0.0,
              new double[1], null);
          mark("absent options");
          lib.doFactorAnalysis("survey.data", "options", 3, VARS, null, null, null, true, null,
              0.0, 0, NONE);
          mark("still working");
          lib.doDescriptive("survey.data", "after", 3, VARS, 0, NONE);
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
