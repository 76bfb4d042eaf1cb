import com.pelkor.statistics.StatisticsNative;

/**
 * The cases table's calls (tests/gen/statlib_cases_ref.R, check script
 * checks/cases.sh), each marked "=== fixture tag" on the console. On each
 * pairing fixture cases_{full,one,both,same,three}.kdf (variables from 0: y,
 * g, x1, x2, x3, h): the matched-samples test of y by g, the paired test of
 * x1 and x2, the sign, Wilcoxon and Friedman tests of x1, x2, x3 under
 * pairwise and listwise deletion. On cases_gap.kdf the count lines of the
 * entries; on cases_three.kdf the missing-data diagnosis of y and h. Then
 * the value texts (frequencies of labels and lone, a cross-tabulation of
 * xlab), the regressions of zero, tol (hierarchical) and small, and a case
 * selection flag of 2.
 */
public class CasesDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};
  static final int Y = 0, G = 1, X1 = 2, X2 = 3, X3 = 4, H = 5;
  static final int[] XS = {X1, X2, X3};

  static void call(String fixture, String tag, Runnable r) {
    DegenerateDriver.call(fixture + " " + tag, r);
  }

  static String data(String fixture) { return "cases_" + fixture + ".kdf"; }

  public static void main(String[] args) {
    try {
      for (String f : new String[] {"full", "one", "both", "same", "three"}) {
        final String d = data(f);
        call(f, "match", () -> lib.doMatchedSample(d, "match", Y, G, 0.0, 0, NONE));
        call(f, "pair", () -> lib.doPairedSample(d, "pair", X1, X2, 0.0, 0, NONE));
        call(f, "npp", () -> lib.doNonparametric(d, "npp", 3, XS, -1, "pair", 8 | 16 | 64, 0, NONE));
        call(f, "npl", () -> lib.doNonparametric(d, "npl", 3, XS, -1, "list", 8 | 16 | 64, 0, NONE));
      }
      final String gap = data("gap");
      call("gap", "ct2", () -> lib.doCrosstabTwo(gap, "ct2", G, H, 0, 0, NONE));
      call("gap", "reg", () -> lib.doRegression(gap, "reg", Y, 2, new int[] {X1, X2}, false, null,
          null, 1, 0, NONE));
      call("gap", "corr", () -> lib.doCorrelation(gap, "corr", 3, XS, "complete", "corr", false,
          false, 0, NONE));
      call("gap", "np", () -> lib.doNonparametric(gap, "np", 3, XS, -1, "list", 8, 0, NONE));
      call("gap", "npp", () -> lib.doNonparametric(gap, "npp", 3, XS, -1, "pair", 8, 0, NONE));
      call("gap", "an1", () -> lib.doAnovaOne(gap, "an1", Y, H, 0, NONE));
      call("gap", "mdiag", () -> lib.doMissingDiagnosis(gap, "mdiag", 4, new int[] {Y, X1, X2, X3}));
      call("gap", "em", () -> lib.doMissingEM(gap, "em", 4, new int[] {Y, X1, X2, X3}, false));
      call("three", "mdiag", () -> lib.doMissingDiagnosis(data("three"), "mdiag", 2,
          new int[] {Y, H}));
      call("labels", "freq", () -> lib.doFrequency(data("labels"), "freq", 22, range(22), 0, 0,
          NONE));
      call("lone", "freq", () -> lib.doFrequency(data("lone"), "freq", 2, range(2), 0, 0, NONE));
      call("xlab", "ct2", () -> lib.doCrosstabTwo(data("xlab"), "ct2", 0, 1, 0, 0, NONE));
      call("zero", "reg", () -> lib.doRegression(data("zero"), "reg", 0, 1, new int[] {1}, false,
          null, null, 1, 0, NONE));
      call("tol", "hreg", () -> lib.doRegression(data("tol"), "hreg", 0, 3, new int[] {1, 2, 3},
          false, null, null, 2, 0, NONE));
      call("small", "reg", () -> lib.doRegression(data("small"), "reg", 0, 1, new int[] {1},
          false, null, null, 1, 0, NONE));
      call("full", "flag", () -> lib.doDescriptive(data("full"), "flag", 1, new int[] {Y}, 12,
          new int[] {1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
      System.out.println("## end");
    } catch (Throwable t) {
      t.printStackTrace();
      System.exit(1);
    }
  }

  static int[] range(int n) {
    int[] r = new int[n];
    for (int i = 0; i < n; ++i) r[i] = i;
    return r;
  }
}
