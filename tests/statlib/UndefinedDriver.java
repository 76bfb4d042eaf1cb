import com.pelkor.statistics.StatisticsNative;

/**
 * Calls whose figures are not defined, through the Java host, on
 * undefined.kdf (variables from 0: y, c constant, g with a group of one case
 * among the first four cases, w, big with values near 1e308): t-tests
 * without variance or of one case, Welch's test with a group of one case, a
 * regression without residual degrees of freedom, rank correlations with a
 * constant, values beyond the double range; and the Wilcoxon test's p at 8
 * and 9 nonzero differences on wilcoxon.kdf. Each call is marked "=== tag".
 * Check script: checks/undefined.sh.
 */
public class UndefinedDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "undefined.kdf";
  static final int[] NONE = {};
  static final int Y = 0, C = 1, G = 2, W = 3, BIG = 4;

  // each call marked "=== tag" on the console, as the degenerate calls are
  static void call(String tag, Runnable r) { DegenerateDriver.call(tag, r); }

  public static void main(String[] args) {
    try {
      call("tconst", () -> lib.doOneSample(DATA, "tconst", C, 0.0, 0, NONE));
      call("tone", () -> lib.doOneSample(DATA, "tone", Y, 0.0, 1, new int[] {1}));
      call("tpaired", () -> lib.doPairedSample(DATA, "tpaired", Y, Y, 0.0, 0, NONE));
      call("tindone", () -> lib.doIndependentSample(DATA, "tindone", Y, G, 0.0, 4,
          new int[] {1, 0, 0, 1}));
      call("tindconst", () -> lib.doIndependentSample(DATA, "tindconst", C, G, 0.0, 0, NONE));
      call("tgrp1", () -> lib.doIndependentSample(DATA, "tgrp1", Y, G, 0.0, 4,
          new int[] {1, 1, 1, 1}));
      call("reg2", () -> lib.doRegression(DATA, "reg2", Y, 1, new int[] {W}, false, null, null,
          1, 2, new int[] {1, 1}));
      call("rank", () -> lib.doNonparametric(DATA, "rank", 2, new int[] {Y, C}, -1, "list", 2 | 4,
          0, NONE));
      call("hugedesc", () -> lib.doDescriptive(DATA, "hugedesc", 1, new int[] {BIG}, 0, NONE));
      call("hugeone", () -> lib.doOneSample(DATA, "hugeone", BIG, 0.0, 0, NONE));
      call("hugereg", () -> lib.doRegression(DATA, "hugereg", Y, 1, new int[] {BIG}, false, null,
          null, 1, 0, NONE));
      call("wilcoxon", () -> lib.doNonparametric("wilcoxon.kdf", "wilcoxon", 4,
          new int[] {0, 1, 2, 3}, -1, "list", 16, 0, NONE));
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
