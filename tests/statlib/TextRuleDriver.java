import com.pelkor.statistics.StatisticsNative;

/**
 * Every entry with the text variable "name" of regression.kdf (variables
 * from 0: y x1 x2 x3 x4 dup konst yconst name) in one of its places: in a
 * list analysed alike it is dropped, anywhere else the call is refused.
 * Each call is marked "=== tag" on the console; the missing-data calls come
 * last, as they update the file (its own working copy) in place. Check
 * script: checks/textrule.sh.
 */
public class TextRuleDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "regression.kdf";
  static final int[] NONE = {};
  static final int Y = 0, X1 = 1, X2 = 2, X3 = 3, X4 = 4, NAME = 8;
  static final int[] LIST = {Y, X1, NAME, X3};

  static void call(String tag, Runnable r) { DegenerateDriver.call(tag, r); }

  public static void main(String[] args) {
    try {
      double[] p = new double[26], r = new double[26];
      call("desc", () -> lib.doDescriptive(DATA, "desc", 4, LIST, 0, NONE));
      call("freq", () -> lib.doFrequency(DATA, "freq", 4, LIST, 1, 0, NONE));
      call("one", () -> lib.doOneSample(DATA, "one", NAME, 0.0, 0, NONE));
      call("pair", () -> lib.doPairedSample(DATA, "pair", Y, NAME, 0.0, 0, NONE));
      call("ind", () -> lib.doIndependentSample(DATA, "ind", Y, NAME, 0.0, 0, NONE));
      call("match", () -> lib.doMatchedSample(DATA, "match", NAME, Y, 0.0, 0, NONE));
      call("ct2", () -> lib.doCrosstabTwo(DATA, "ct2", X1, NAME, 1, 0, NONE));
      call("ct3", () -> lib.doCrosstabThree(DATA, "ct3", X3, X4, NAME, 1, 0, NONE));
      call("an1", () -> lib.doAnovaOne(DATA, "an1", Y, NAME, 0, NONE));
      call("an2", () -> lib.doAnovaTwo(DATA, "an2", NAME, X3, X4, 0, NONE));
      call("glmf", () -> lib.doAnovaGLM(DATA, "glmf", Y, 1, new int[] {NAME}, 1, new int[] {X1},
          0, NONE));
      call("glmc", () -> lib.doAnovaGLM(DATA, "glmc", Y, 1, new int[] {X4}, 1, new int[] {NAME},
          0, NONE));
      call("fa", () -> lib.doFactorAnalysis(DATA, "fa", 5, new int[] {Y, X1, NAME, X3, X4},
          "varimax", null, null, false, null, 0.3, 0, NONE));
      call("corr", () -> lib.doCorrelation(DATA, "corr", 4, LIST, "pair", "corr", false, false,
          0, NONE));
      call("reg", () -> lib.doRegression(DATA, "reg", Y, 2, new int[] {X1, NAME}, false, null,
          null, 1, 0, NONE));
      call("regdep", () -> lib.doRegression(DATA, "regdep", NAME, 2, new int[] {X1, X3}, false,
          null, null, 1, 0, NONE));
      call("step", () -> lib.doRegressionStep(DATA, "step", Y, 2, new int[] {NAME, X1}, true, -1,
          false, null, null, 0, NONE));
      call("np", () -> lib.doNonparametric(DATA, "np", 4, LIST, -1, "list", 8 | 16, 0, NONE));
      call("diag", () -> lib.doMissingDiagnosis(DATA, "diag", 4, LIST));
      call("mreg", () -> lib.doMissingRegression(DATA, "mreg", Y, 2, new int[] {X1, NAME}, 1, 3.0,
          p, r));
      call("em", () -> lib.doMissingEM(DATA, "em", 4, new int[] {Y, X1, NAME, X2}, false));
      call("mean", () -> lib.doMissingMean(DATA, "mean", 4, LIST, -1));
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
