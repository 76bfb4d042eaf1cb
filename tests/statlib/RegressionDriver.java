import com.pelkor.statistics.StatisticsNative;
import java.io.FileWriter;
import java.io.IOException;
import java.util.Arrays;

/**
 * Runs the multiple regressions of the library on regression.kdf (variables
 * from 0: y x1 x2 x3 x4 dup konst yconst name) as the Java host calls them,
 * and writes the arrays handed back to <tag>_arrays.txt.
 */
public class RegressionDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "regression.kdf";
  static final int CASES = 26;
  static final int[] ALL = {1, 2, 3, 4};

  // Every case but the fifth.
  static int[] selection() {
    int[] flags = new int[CASES];
    Arrays.fill(flags, 1);
    flags[4] = 0;
    return flags;
  }

  static void save(String tag, double[] predicted, double[] residuals) throws IOException {
    try (FileWriter out = new FileWriter(tag + "_arrays.txt")) {
      for (int i = 0; i < predicted.length; i++)
        out.write(String.format("%.17g %.17g%n", predicted[i], residuals[i]));
    }
  }

  static void standard(String tag, int dependent, int[] predictors, int mode) throws IOException {
    double[] predicted = new double[CASES];
    double[] residuals = new double[CASES];
    Arrays.fill(predicted, Double.NaN);
    Arrays.fill(residuals, Double.NaN);
    lib.doRegression(DATA, tag, dependent, predictors.length, predictors, true, predicted,
        residuals, mode, CASES, selection());
    save(tag, predicted, residuals);
  }

  static void stepwise(String tag, int[] predictors, boolean forward, double f)
      throws IOException {
    double[] predicted = new double[CASES];
    double[] residuals = new double[CASES];
    Arrays.fill(predicted, Double.NaN);
    Arrays.fill(residuals, Double.NaN);
    lib.doRegressionStep(DATA, tag, 0, predictors.length, predictors, forward, f, true,
        predicted, residuals, CASES, selection());
    save(tag, predicted, residuals);
  }

  public static void main(String[] args) {
    try {
      switch (args[0]) {
        case "regression":
          standard("std", 0, ALL, 1);
          standard("hier", 0, new int[] {1, 2, 3}, 2);
          stepwise("fwd", ALL, true, -1.0);
          stepwise("bwd", ALL, false, -1.0);
          stepwise("fwd12", ALL, true, 12.0);
          standard("dup", 0, new int[] {1, 5}, 1);
          standard("konst", 0, new int[] {1, 6}, 1);
          stepwise("bad", ALL, true, -2.0);
          standard("baddep", 40, ALL, 1);
          standard("text", 0, new int[] {1, 8}, 1);
          standard("yconst", 7, ALL, 1);
          {
            int[] one = new int[CASES];
            one[0] = 1;
            lib.doRegression(DATA, "one", 0, 2, new int[] {1, 2}, false, null, null, 1, CASES,
                one);
          }
          break;
        default:
          System.out.println("unknown scenario " + args[0]);
      }
    } catch (Throwable e) {
      e.printStackTrace(System.out);
      System.exit(1);
    }
    System.out.println("## end");
  }
}
