import com.pelkor.statistics.StatisticsNative;

/**
 * Calls the frequency tables and the t-tests of the statistics library as the
 * Java host does, on the files that make_fixtures wrote into the current
 * folder. Scenarios: frequency, ttest.
 */
public class FrequencyTTestDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};

  /** Flags for the first 30 cases: case i selected when i % 3 is not 0. */
  static int[] selection() {
    int[] flags = new int[30];
    for (int i = 0; i < 30; i++) flags[i] = i % 3 != 0 ? 1 : 0;
    return flags;
  }

  static void frequency() {
    // every numeric variable of the survey fixture, in both layouts: without
    // summaries over all cases, with summaries under a case selection
    int[] numeric = {0, 1, 2, 3, 4, 5, 6, 8, 9};
    for (String layout : new String[] {"7", "6"}) {
      String file = "survey" + layout + ".kdf";
      lib.doFrequency(file, "all", numeric.length, numeric, 0, 0, NONE);
      lib.doFrequency(file, "sel", numeric.length, numeric, 1, 30, selection());
    }
    // the text column alone: refused, its texts are no numbers
    lib.doFrequency("survey7.kdf", "text", 1, new int[] {7}, 1, 0, NONE);
    lib.doFrequency("freqhand.kdf", "t1", 3, new int[] {0, 1, 2}, 0, 0, NONE);
  }

  // One-sample tests: variable (from 1) and test value; paired tests: both
  // variables and the test value, as tests/gen/statlib_frequency_ttest_ref.R
  // lists them.
  static final double[][] ONE = {{2, 40}, {5, 50}, {7, 2500}, {6, 2}, {3, 1.5}};
  static final double[][] PAIRED = {{2, 5, -5}, {7, 2, 2000}, {4, 3, 0}, {6, 4, 0.5}};

  static void ttest() {
    for (String set : new String[] {"all", "sel"}) {
      int[] cases = set.equals("all") ? NONE : selection();
      for (double[] o : ONE) {
        int v = (int) o[0];
        lib.doOneSample("survey7.kdf", "one_" + set + "_" + v, v - 1, o[1], cases.length, cases);
      }
      for (double[] p : PAIRED) {
        int a = (int) p[0], b = (int) p[1];
        lib.doPairedSample("survey7.kdf", "paired_" + set + "_" + a + "_" + b, a - 1, b - 1, p[2],
            cases.length, cases);
      }
    }
    // allmiss: no usable case
    lib.doOneSample("survey7.kdf", "none", 8, 0.0, 0, NONE);
    lib.doPairedSample("survey7.kdf", "nonepair", 8, 1, 0.0, 0, NONE);
  }

  public static void main(String[] args) {
    try {
      switch (args[0]) {
        case "frequency":
          frequency();
          break;
        case "ttest":
          ttest();
          break;
        default:
          System.out.println("unknown scenario " + args[0]);
          System.exit(2);
      }
      System.out.println();
      System.out.println("## end");
    } catch (Throwable t) {
      System.out.println("## exception " + t);
      System.exit(1);
    }
  }
}
