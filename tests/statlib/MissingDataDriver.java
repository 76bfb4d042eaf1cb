import com.pelkor.statistics.StatisticsNative;
import java.io.FileWriter;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;

/**
 * Runs the missing-data diagnosis and the mean and regression imputations on
 * data/missing.kdf (variables from 0: y x1 x2 g z name), a copy of the
 * fixture in a folder below the working folder, so that the imputations
 * write their filled copies into the working folder; and the EM estimates
 * on data/em.kdf (a b c e name), whose matrix file then serves a regression.
 */
public class MissingDataDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "data/missing.kdf";
  static final int CASES = 12;

  static void regression(String tag, double seed) throws IOException {
    double[] predicted = new double[CASES];
    double[] residuals = new double[CASES];
    Arrays.fill(predicted, Double.NaN);
    Arrays.fill(residuals, Double.NaN);
    lib.doMissingRegression(DATA, tag, 0, 2, new int[] {1, 2}, 3, seed, predicted, residuals);
    try (FileWriter out = new FileWriter(tag + "_arrays.txt")) {
      for (int i = 0; i < CASES; i++)
        out.write(String.format("%.17g %.17g%n", predicted[i], residuals[i]));
    }
  }

  public static void main(String[] args) {
    try {
      Files.createDirectories(Path.of("data"));
      Files.copy(Path.of("missing.kdf"), Path.of(DATA), StandardCopyOption.REPLACE_EXISTING);
      Files.delete(Path.of("missing.kdf"));
      switch (args[0]) {
        case "imputation":
          lib.doMissingDiagnosis(DATA, "diag", 4, new int[] {0, 1, 5, 4});
          lib.doMissingMean(DATA, "mean", 3, new int[] {0, 1, 4}, -1);
          Files.move(Path.of("missing.kdf"), Path.of("mean.kdf"));
          lib.doMissingMean(DATA, "group", 2, new int[] {4, 0}, 3);
          Files.move(Path.of("missing.kdf"), Path.of("group.kdf"));
          regression("reg", 12345.0);
          Files.move(Path.of("missing.kdf"), Path.of("reg.kdf"));
          regression("again", 12345.5);
          lib.doMissingRegression(DATA, "nodraw", 0, 2, new int[] {1, 2}, 0, 1.0, null, null);
          break;
        case "em":
          Files.move(Path.of("em.kdf"), Path.of("data/em.kdf"));
          lib.doMissingEM("data/em.kdf", "em", 5, new int[] {0, 1, 4, 2, 3}, true);
          lib.doRegression("data/Matrix.kdf", "reg", 0, 2, new int[] {1, 2}, false, null, null,
              1, 0, new int[] {});
          break;
        default:
          System.out.println("unknown scenario " + args[0]);
      }
    } catch (IOException e) {
      System.out.println("I/O failure: " + e);
      System.exit(1);
    }
    System.out.println("## end");
  }
}
