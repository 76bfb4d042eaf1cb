import com.pelkor.statistics.StatisticsNative;

/**
 * Calls the grouped t-tests and the analyses of variance of the statistics
 * library as the Java host does, on the files that make_fixtures wrote into
 * the current folder. Scenario: grouped.
 */
public class GroupedDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};

  public static void main(String[] args) {
    try {
      if (!args[0].equals("grouped")) {
        System.out.println("unknown scenario " + args[0]);
        System.exit(2);
      }
      // design.kdf: y 0, g 1, a 2, b 3, t 4, m 5
      double[] values = {0, -2.5, 5};
      for (int k = 0; k < values.length; k++) {
        lib.doIndependentSample("design.kdf", "ind" + k, 0, 4, values[k], 0, NONE);
        lib.doMatchedSample("design.kdf", "mat" + k, 0, 5, values[k], 0, NONE);
      }
      lib.doAnovaOne("design.kdf", "one", 0, 1, 0, NONE);
      lib.doAnovaTwo("design.kdf", "two", 0, 2, 3, 0, NONE);
      lib.doAnovaOne("anovahand.kdf", "one", 0, 1, 0, NONE);
      lib.doAnovaTwo("anovahand.kdf", "two", 0, 2, 3, 0, NONE);
      System.out.println();
      System.out.println("## refusals");
      lib.doMatchedSample("design.kdf", "unequal", 0, 4, 0.0, 0, NONE);
      lib.doIndependentSample("design.kdf", "three", 0, 1, 0.0, 0, NONE);
      lib.doAnovaOne("design.kdf", "constant", 0, 0, 0, NONE);
      System.out.println();
      System.out.println("## end");
    } catch (Throwable t) {
      System.out.println("## exception " + t);
      System.exit(1);
    }
  }
}
