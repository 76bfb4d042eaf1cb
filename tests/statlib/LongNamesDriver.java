import com.pelkor.statistics.StatisticsNative;

/**
 * Every entry on longnames.kdf (tests/statlib/make_fixtures.cpp): names of
 * 32 characters and value labels as wide. Variables from 0: y, x1, x2 (two
 * values missing), g2 (two groups), g3 (three groups), c1 (two categories),
 * c2 (three). Each call is marked "=== tag"; the missing-data calls each
 * work on a copy of their own, longnames-<tag>.kdf. Check script:
 * checks/long_names.sh.
 */
public class LongNamesDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String D = "longnames.kdf";
  static final int[] NONE = {};
  static final int Y = 0, X1 = 1, X2 = 2, G2 = 3, G3 = 4, C1 = 5, C2 = 6;
  static final int[] YX = {Y, X1, X2};

  static void call(String tag, Runnable r) {
    System.out.println("=== " + tag);
    System.out.flush();
    r.run();
    System.out.flush();
  }

  interface OnCopy {
    void run(String data);
  }

  static void onCopy(String tag, OnCopy c) {
    final String copy = "longnames-" + tag + ".kdf";
    try {
      java.nio.file.Files.copy(java.nio.file.Path.of(D), java.nio.file.Path.of(copy),
          java.nio.file.StandardCopyOption.REPLACE_EXISTING);
    } catch (java.io.IOException e) {
      throw new RuntimeException(e);
    }
    call(tag, () -> c.run(copy));
  }

  public static void main(String[] args) {
    try {
      call("desc", () -> lib.doDescriptive(D, "desc", 3, YX, 0, NONE));
      call("freq", () -> lib.doFrequency(D, "freq", 3, new int[] {G2, G3, C2}, 1, 0, NONE));
      call("one", () -> lib.doOneSample(D, "one", Y, 5.0, 0, NONE));
      call("pair", () -> lib.doPairedSample(D, "pair", Y, X1, 0.0, 0, NONE));
      call("ind", () -> lib.doIndependentSample(D, "ind", Y, G2, 0.0, 0, NONE));
      call("match", () -> lib.doMatchedSample(D, "match", Y, G2, 0.0, 0, NONE));
      call("ct2", () -> lib.doCrosstabTwo(D, "ct2", C1, C2, 0x1111, 0, NONE));
      call("ct3", () -> lib.doCrosstabThree(D, "ct3", C1, C2, G2, 0x1111, 0, NONE));
      call("an1", () -> lib.doAnovaOne(D, "an1", Y, G2, 0, NONE));
      call("an2", () -> lib.doAnovaTwo(D, "an2", Y, G2, C1, 0, NONE));
      call("glm", () -> lib.doAnovaGLM(D, "glm", Y, 1, new int[] {G3}, 1, new int[] {X1}, 0,
          NONE));
      call("fa", () -> lib.doFactorAnalysis(D, "fa", 3, YX, "Varimax", "PCA", "Complete", false,
          "None", 0.0, 0, NONE));
      call("corr", () -> lib.doCorrelation(D, "corr", 3, YX, "pair", "corr", true, false, 0,
          NONE));
      call("cov", () -> lib.doCorrelation(D, "cov", 3, YX, "complete", "cov", true, false, 0,
          NONE));
      call("reg", () -> lib.doRegression(D, "reg", Y, 2, new int[] {X1, X2}, false, null, null,
          1, 0, NONE));
      call("step", () -> lib.doRegressionStep(D, "step", Y, 2, new int[] {X1, X2}, true, -1,
          false, null, null, 0, NONE));
      call("np", () -> lib.doNonparametric(D, "np", 3, YX, G3, "list", 127, 0, NONE));
      call("np2", () -> lib.doNonparametric(D, "np2", 3, YX, G2, "list", 1, 0, NONE));
      onCopy("mdiag", d -> lib.doMissingDiagnosis(d, "mdiag", 3, YX));
      onCopy("mmean", d -> lib.doMissingMean(d, "mmean", 3, YX, G2));
      onCopy("mreg", d -> lib.doMissingRegression(d, "mreg", X2, 1, new int[] {X1}, 1, 5.0,
          new double[16], new double[16]));
      onCopy("em", d -> lib.doMissingEM(d, "em", 3, YX, false));
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
