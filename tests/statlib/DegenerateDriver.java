import com.pelkor.statistics.StatisticsNative;

/**
 * Calls that cannot be analysed, through the Java host, on degenerate.kdf
 * (variable numbers from 0: x 0, y 1 without a valid value, g 2, h 3, a 4 and
 * b 5 with values in disjoint cases, u 6 an unbalanced factor): a variable
 * without a valid value in every place of every entry that takes one, null
 * arrays, no case common to the variables, unbalanced designs. Each call is
 * marked "=== tag" on the console. Any Java exception ends the run with
 * status 1.
 */
public class DegenerateDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "degenerate.kdf";
  static final int[] NONE = {};
  static final int X = 0, Y = 1, G = 2, H = 3, A = 4, B = 5, U = 6;

  static int[] v(int... numbers) { return numbers; }

  static void call(String tag, Runnable r) {
    System.out.println("=== " + tag);
    System.out.flush();
    r.run();
    System.out.flush();
  }

  public static void main(String[] args) {
    try {
      double[] p = new double[8], r = new double[8];
      // y without a valid value: described with NA figures where the call
      // describes variables one by one, refused wherever a value is needed
      call("desc", () -> lib.doDescriptive(DATA, "desc", 2, v(X, Y), 0, NONE));
      call("freq", () -> lib.doFrequency(DATA, "freq", 1, v(Y), 1, 0, NONE));
      call("mdiag", () -> lib.doMissingDiagnosis(DATA, "mdiag", 2, v(X, Y)));
      call("one", () -> lib.doOneSample(DATA, "one", Y, 0.0, 0, NONE));
      call("paired", () -> lib.doPairedSample(DATA, "paired", X, Y, 0.0, 0, NONE));
      call("indtest", () -> lib.doIndependentSample(DATA, "indtest", Y, G, 0.0, 0, NONE));
      call("indgroup", () -> lib.doIndependentSample(DATA, "indgroup", X, Y, 0.0, 0, NONE));
      call("matched", () -> lib.doMatchedSample(DATA, "matched", Y, G, 0.0, 0, NONE));
      call("xt2", () -> lib.doCrosstabTwo(DATA, "xt2", G, Y, 0, 0, NONE));
      call("xt3", () -> lib.doCrosstabThree(DATA, "xt3", G, H, Y, 0, 0, NONE));
      call("aov1", () -> lib.doAnovaOne(DATA, "aov1", Y, G, 0, NONE));
      call("aov2", () -> lib.doAnovaTwo(DATA, "aov2", X, G, Y, 0, NONE));
      call("glmdep", () -> lib.doAnovaGLM(DATA, "glmdep", Y, 1, v(G), 0, NONE, 0, NONE));
      call("glmcov", () -> lib.doAnovaGLM(DATA, "glmcov", X, 1, v(G), 1, v(Y), 0, NONE));
      call("fa", () -> lib.doFactorAnalysis(DATA, "fa", 3, v(X, Y, H), null, null, null, false,
          null, 0.0, 0, NONE));
      call("cor", () -> lib.doCorrelation(DATA, "cor", 2, v(X, Y), "pair", "corr", false, false,
          0, NONE));
      call("reg", () -> lib.doRegression(DATA, "reg", X, 1, v(Y), false, null, null, 1, 0, NONE));
      call("step", () -> lib.doRegressionStep(DATA, "step", Y, 2, v(X, H), true, -1, false, null,
          null, 0, NONE));
      call("np", () -> lib.doNonparametric(DATA, "np", 2, v(X, Y), -1, "pair", 6, 0, NONE));
      call("npgroup", () -> lib.doNonparametric(DATA, "npgroup", 1, v(X), Y, "pair", 1, 0, NONE));
      call("mmean", () -> lib.doMissingMean(DATA, "mmean", 1, v(Y), -1));
      call("mreg", () -> lib.doMissingRegression(DATA, "mreg", Y, 1, v(X), 1, 0.0, p, r));
      call("em", () -> lib.doMissingEM(DATA, "em", 2, v(X, Y), false));
      // a with values only outside the selected cases
      call("selected", () -> lib.doOneSample(DATA, "selected", A, 0.0, 8,
          v(0, 0, 0, 0, 1, 1, 1, 1)));
      // null arrays
      call("nullvars", () -> lib.doDescriptive(DATA, "nullvars", 2, null, 0, NONE));
      call("nullfactors", () -> lib.doAnovaGLM(DATA, "nullfactors", X, 1, null, 0, NONE, 0, NONE));
      call("nullpredictors", () -> lib.doRegression(DATA, "nullpredictors", X, 1, null, false,
          null, null, 1, 0, NONE));
      call("nullcases", () -> lib.doCorrelation(DATA, "nullcases", 2, v(X, H), null, null, false,
          false, 0, null));
      call("nullem", () -> lib.doMissingEM(DATA, "nullem", 2, null, false));
      // values in both variables, in no case together
      call("disjointt", () -> lib.doPairedSample(DATA, "disjointt", A, B, 0.0, 0, NONE));
      call("disjointreg", () -> lib.doRegression(DATA, "disjointreg", A, 1, v(B), false, null,
          null, 1, 0, NONE));
      call("disjointxt", () -> lib.doCrosstabTwo(DATA, "disjointxt", A, B, 0, 0, NONE));
      // unbalanced designs
      call("unbal1", () -> lib.doAnovaOne(DATA, "unbal1", X, U, 0, NONE));
      call("unbal2", () -> lib.doAnovaTwo(DATA, "unbal2", X, U, H, 0, NONE));
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
