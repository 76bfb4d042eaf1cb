import com.pelkor.statistics.StatisticsNative;
import java.util.Arrays;

/**
 * Every entry on degenerate data, through the Java host: the fixtures
 * degenerate_{const,perfect,big,two,zerodf}.kdf (tests/gen/
 * statlib_degenerate_ref.R; variables from 0: y, x1, x2, g2, g3, c1, c2),
 * the general linear model of degenerate_{year,fine}.kdf and of x1 on g2
 * of degenerate_pair1.kdf (x1 missing in every case of g2's second group),
 * every entry on degenerate_none.kdf (the same variables without a case),
 * the imputations on degenerate_bigm.kdf (big with a missing y). The divisor
 * table's calls follow on the fixtures of the same script: the t-tests and
 * cross-tabulations on twin, pair1, xt and const, the missing-data entries
 * each on its own copy of mall, mconst, mone, mtwin or mnear. Each call is
 * marked "=== fixture tag". Then regressions whose result arrays are shorter
 * than the cases used, null, or long enough, each array's first and last
 * entries printed after the call. Check script: checks/undefined_matrix.sh.
 */
public class UndefinedMatrixDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};
  static final int[] YX = {0, 1, 2};
  static final int Y = 0, X1 = 1, X2 = 2, G2 = 3, G3 = 4, C1 = 5, C2 = 6;

  static void call(String fixture, String tag, Runnable r) {
    DegenerateDriver.call(fixture + " " + tag, r);
  }

  static void entries(String fixture, int cases) {
    final String d = "degenerate_" + fixture + ".kdf";
    call(fixture, "desc", () -> lib.doDescriptive(d, "desc", 3, YX, 0, NONE));
    call(fixture, "freq", () -> lib.doFrequency(d, "freq", 2, new int[] {Y, C1}, 1, 0, NONE));
    call(fixture, "one", () -> lib.doOneSample(d, "one", Y, 0.0, 0, NONE));
    call(fixture, "pair", () -> lib.doPairedSample(d, "pair", Y, X1, 0.0, 0, NONE));
    call(fixture, "ind", () -> lib.doIndependentSample(d, "ind", Y, G2, 0.0, 0, NONE));
    call(fixture, "ct2", () -> lib.doCrosstabTwo(d, "ct2", C1, C2, 0x1111, 0, NONE));
    call(fixture, "ct3", () -> lib.doCrosstabThree(d, "ct3", C1, C2, G2, 0x1111, 0, NONE));
    call(fixture, "an1", () -> lib.doAnovaOne(d, "an1", Y, G3, 0, NONE));
    call(fixture, "an2", () -> lib.doAnovaTwo(d, "an2", Y, G2, G3, 0, NONE));
    call(fixture, "fa", () -> lib.doFactorAnalysis(d, "fa", 3, YX, "Varimax", "PCA", "Complete",
        false, "None", 0.0, 0, NONE));
    call(fixture, "corr", () -> lib.doCorrelation(d, "corr", 3, YX, "complete", "corr", true,
        false, 0, NONE));
    call(fixture, "cov", () -> lib.doCorrelation(d, "cov", 3, YX, "pair", "cov", true, false, 0,
        NONE));
    call(fixture, "reg", () -> lib.doRegression(d, "reg", Y, 2, new int[] {X1, X2}, true,
        new double[cases], new double[cases], 1, 0, NONE));
    call(fixture, "step", () -> lib.doRegressionStep(d, "step", Y, 2, new int[] {X1, X2}, true,
        -1, true, new double[cases], new double[cases], 0, NONE));
    call(fixture, "np", () -> lib.doNonparametric(d, "np", 3, YX, G3, "list", 127, 0, NONE));
    call(fixture, "match", () -> lib.doMatchedSample(d, "match", Y, G2, 0.0, 0, NONE));
    call(fixture, "glm", () -> lib.doAnovaGLM(d, "glm", Y, 1, new int[] {G3}, 1, new int[] {X1}, 0,
        NONE));
    call(fixture, "mdiag", () -> lib.doMissingDiagnosis(d, "mdiag", 3, YX));
  }

  // The divisor table's calls (checks/undefined_matrix.sh): the
  // nonparametric tests with the comparisons over g2, correlations,
  // covariances with alpha, and the factor analysis.
  static void divisors() {
    entries("near", 12);
    for (String fixture : new String[] {"tied", "near", "const"}) {
      final String d = "degenerate_" + fixture + ".kdf";
      call(fixture, "np2", () -> lib.doNonparametric(d, "np2", 3, YX, G2, "list", 255, 0, NONE));
    }
    final String tied = "degenerate_tied.kdf";
    call("tied", "corr", () -> lib.doCorrelation(tied, "corr", 3, YX, "complete", "corr", true,
        false, 0, NONE));
    call("tied", "fa", () -> lib.doFactorAnalysis(tied, "fa", 3, YX, "Varimax", "PCA",
        "Complete", false, "None", 0.0, 0, NONE));
    for (String fixture : new String[] {"pair1", "pair2"}) {
      final String d = "degenerate_" + fixture + ".kdf";
      call(fixture, "cov", () -> lib.doCorrelation(d, "cov", 3, YX, "pair", "cov", true, false,
          0, NONE));
      call(fixture, "fa", () -> lib.doFactorAnalysis(d, "fa", 3, YX, "Varimax", "PCA", "Pair",
          false, "None", 0.0, 0, NONE));
    }
    call("tiny", "cov", () -> lib.doCorrelation("degenerate_tiny.kdf", "cov", 3, YX, "complete",
        "cov", true, false, 0, NONE));
    // alpha of one variable (n/(n - 1) = 1/0) and of two constants (0/0)
    call("near", "alpha1", () -> lib.doCorrelation("degenerate_near.kdf", "alpha1", 1,
        new int[] {X2}, "complete", "cov", true, false, 0, NONE));
    call("const", "alpha0", () -> lib.doCorrelation("degenerate_const.kdf", "alpha0", 2,
        new int[] {Y, C1}, "complete", "cov", true, false, 0, NONE));
  }

  // case flags of the 12 cases of a fixture: the numbered cases selected
  static int[] selected(int... numbers) {
    int[] flags = new int[12];
    for (int c : numbers) flags[c - 1] = 1;
    return flags;
  }

  // The divisor table's calls on a few cases of perfect, chosen by the case
  // selection (the analyses of variance take groups and cells of one size):
  // cases 1, 2, 7, 8 (g2's two groups of two cases: two error degrees of
  // freedom, two pairs), and 1-3, 7-9 (every cell of g2 by g3 one case: no
  // error degree of freedom).
  static void fewCases() {
    final String perfect = "degenerate_perfect.kdf";
    final int[] four = selected(1, 2, 7, 8);
    call("perfect", "an1s", () -> lib.doAnovaOne(perfect, "an1s", Y, G2, 12, four));
    call("perfect", "inds", () -> lib.doIndependentSample(perfect, "inds", Y, G2, 0.0, 12, four));
    call("perfect", "matchs", () -> lib.doMatchedSample(perfect, "matchs", Y, G2, 0.0, 12, four));
    call("perfect", "an2s", () -> lib.doAnovaTwo(perfect, "an2s", Y, G2, G3, 12,
        selected(1, 2, 3, 7, 8, 9)));
    // a covariate without spread (const's c1) beside g3, of x1
    call("const", "glmc", () -> lib.doAnovaGLM("degenerate_const.kdf", "glmc", X1, 1,
        new int[] {G3}, 1, new int[] {C1}, 0, NONE));
  }

  // The divisor table's calls of the t-tests and the cross-tabulations:
  // paired differences all equal (twin's y and x1) and all 0 (y and x2),
  // one pair (pair1's x1 and x2), matched differences all 0; the tables of
  // xt (rows and columns empty in a layer, a layer of one case) and of a
  // constant row and layer variable (const's c1 and y).
  static void tables() {
    final String twin = "degenerate_twin.kdf", xt = "degenerate_xt.kdf";
    call("twin", "pair", () -> lib.doPairedSample(twin, "pair", Y, X1, 0.0, 0, NONE));
    call("twin", "pair0", () -> lib.doPairedSample(twin, "pair0", Y, X2, 0.0, 0, NONE));
    call("twin", "match", () -> lib.doMatchedSample(twin, "match", Y, G2, 0.0, 0, NONE));
    call("pair1", "pair", () -> lib.doPairedSample("degenerate_pair1.kdf", "pair", X1, X2, 0.0,
        0, NONE));
    call("xt", "ct2", () -> lib.doCrosstabTwo(xt, "ct2", C1, C2, 0x1111, 0, NONE));
    call("xt", "ct3", () -> lib.doCrosstabThree(xt, "ct3", C1, C2, G2, 0x1111, 0, NONE));
    call("xt", "ct3g", () -> lib.doCrosstabThree(xt, "ct3g", C1, C2, G3, 0x1111, 0, NONE));
    call("const", "ct3m", () -> lib.doCrosstabThree("degenerate_const.kdf", "ct3m", C1, C2, Y,
        0x1111, 0, NONE));
  }

  // A missing-data call on a copy of its fixture of its own (the
  // imputations fill the data file they read): degenerate_<fixture>-<tag>.kdf,
  // marked "=== <fixture>-<tag> <tag>".
  interface OnCopy {
    void run(String data);
  }

  static void onCopy(String fixture, String tag, OnCopy c) {
    final String copy = "degenerate_" + fixture + "-" + tag + ".kdf";
    try {
      java.nio.file.Files.copy(java.nio.file.Path.of("degenerate_" + fixture + ".kdf"),
          java.nio.file.Path.of(copy), java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    } catch (java.io.IOException e) {
      throw new RuntimeException(e);
    }
    call(fixture + "-" + tag, tag, () -> c.run(copy));
  }

  // The missing-data entries' divisors: a variable without a value (mall's
  // x2), a constant (mconst's x1), one complete case (mone's y, x1, x2), a
  // singular covariance (mtwin's x2 = x1) and a tiny variance (mnear's x1).
  static void missing() {
    final int[] all = {Y, X1, X2};
    for (String f : new String[] {"mall", "mconst", "mtwin", "mone"})
      onCopy(f, "em", d -> lib.doMissingEM(d, "em", 3, all, false));
    onCopy("mnear", "em", d -> lib.doMissingEM(d, "em", 2, new int[] {Y, X1}, false));
    for (String f : new String[] {"mall", "mone"})
      onCopy(f, "mdiag", d -> lib.doMissingDiagnosis(d, "mdiag", 3, all));
    onCopy("mall", "mmean", d -> lib.doMissingMean(d, "mmean", 3, all, -1));
    onCopy("mall", "mreg", d -> lib.doMissingRegression(d, "mreg", X2, 1, new int[] {X1}, 1, 5.0,
        new double[12], new double[12]));
    onCopy("mall", "mregx", d -> lib.doMissingRegression(d, "mregx", Y, 1, new int[] {X2}, 1,
        5.0, new double[12], new double[12]));
    for (String f : new String[] {"mconst", "mtwin", "mone"})
      onCopy(f, "mreg", d -> lib.doMissingRegression(d, "mreg", Y, 2, new int[] {X1, X2}, 1, 5.0,
          new double[12], new double[12]));
    onCopy("mnear", "mreg", d -> lib.doMissingRegression(d, "mreg", Y, 1, new int[] {X1}, 1, 5.0,
        new double[12], new double[12]));
    // mone's y, valid in two cases: its mean, and its regression on x1 over
    // those two
    onCopy("mone", "mmean", d -> lib.doMissingMean(d, "mmean", 1, new int[] {Y}, -1));
    onCopy("mone", "mreg1", d -> lib.doMissingRegression(d, "mreg1", Y, 1, new int[] {X1}, 1,
        5.0, new double[12], new double[12]));
  }

  // a regression's arrays, each filled with -7 before the call
  static void arrays(String tag, double[] predicted, double[] residuals, boolean step) {
    if (predicted != null) Arrays.fill(predicted, -7.0);
    if (residuals != null) Arrays.fill(residuals, -7.0);
    DegenerateDriver.call("arrays " + tag, () -> {
      if (step)
        lib.doRegressionStep("degenerate_zerodf.kdf", tag, Y, 2, new int[] {X1, X2}, true, -1,
            true, predicted, residuals, 0, NONE);
      else
        lib.doRegression("degenerate_zerodf.kdf", tag, Y, 2, new int[] {X1, X2}, true, predicted,
            residuals, 1, 0, NONE);
    });
    for (double[] a : new double[][] {predicted, residuals})
      System.out.println("## " + tag + " " + (a == null ? "null"
          : a.length + " " + a[0] + " " + a[a.length - 1]));
  }

  public static void main(String[] args) {
    try {
      entries("const", 12);
      entries("perfect", 12);
      entries("big", 12);
      entries("two", 2);
      entries("zerodf", 10);
      entries("none", 0);
      divisors();
      entries("wide", 12);
      // the general linear model of a covariate near 2000 with a spread
      // below 1, and of a fit whose residuals are tiny beside y's size
      for (String fixture : new String[] {"year", "fine"})
        call(fixture, "glm", () -> lib.doAnovaGLM("degenerate_" + fixture + ".kdf", "glm", Y, 1,
            new int[] {G3}, 1, new int[] {X1}, 0, NONE));
      // x1 on g2: x1 is missing in every case of g2's second group
      call("pair1", "glmy", () -> lib.doAnovaGLM("degenerate_pair1.kdf", "glmy", X1, 1,
          new int[] {G2}, 1, new int[] {Y}, 0, NONE));
      tables();
      fewCases();
      missing();
      // EM first: the mean imputation fills the file's missing cell
      call("bigm", "em", () -> lib.doMissingEM("degenerate_bigm.kdf", "em", 3, YX, false));
      call("bigm", "mmean", () -> lib.doMissingMean("degenerate_bigm.kdf", "mmean", 3, YX, -1));
      // 10 cases used: arrays of 9, of 10, one null
      arrays("short", new double[9], new double[10], false);
      arrays("stepshort", new double[10], new double[9], true);
      arrays("null", null, new double[10], false);
      arrays("fits", new double[10], new double[10], false);
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
