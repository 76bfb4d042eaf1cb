import com.pelkor.statistics.StatisticsNative;
import java.io.FileWriter;
import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;

/**
 * Runs the missing-data diagnosis and the mean and regression imputations on
 * data/missing.kdf (variables from 0: y x1 x2 g z name), a copy of the
 * fixture in a folder below the working folder, so that the imputations
 * write their filled copies into the working folder; and the EM estimates
 * on data/em.kdf (a b c e name), whose matrix file then serves a regression;
 * and a sequence of imputations on data/missing.kdf that builds on one
 * working copy.
 */
public class MissingDataDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "data/missing.kdf";
  static final int CASES = 12;

  static void regression(String tag, double seed) throws IOException {
    regression(tag, seed, 3);
  }

  static void regression(String tag, double seed, int drawings) throws IOException {
    double[] predicted = new double[CASES];
    double[] residuals = new double[CASES];
    Arrays.fill(predicted, Double.NaN);
    Arrays.fill(residuals, Double.NaN);
    lib.doMissingRegression(DATA, tag, 0, 2, new int[] {1, 2}, drawings, seed, predicted,
        residuals);
    try (FileWriter out = new FileWriter(tag + "_arrays.txt")) {
      for (int i = 0; i < CASES; i++)
        out.write(String.format("%.17g %.17g%n", predicted[i], residuals[i]));
    }
  }

  /**
   * Appends every numeric column of a ZUV file to a text file as lines
   * "step column case value" (columns and cases from 1), read from the
   * file's layout: the counts in the 176-byte header, 9- or 33-byte names,
   * 204- or 588-byte label records, the section marker, then per variable a
   * 48-byte descriptor and its column.
   */
  static void dump(String zuv, String step, String into) throws IOException {
    byte[] bytes = Files.readAllBytes(Path.of(zuv));
    ByteBuffer b = ByteBuffer.wrap(bytes).order(ByteOrder.LITTLE_ENDIAN);
    int variables = b.getInt(120), cases = b.getInt(124), records = Math.max(b.getInt(144), 0);
    boolean six = new String(bytes, 90, 6, "ISO-8859-1").equals("KOVW60");
    int at = 176 + variables * (six ? 9 : 33) + records * (six ? 204 : 588) + 8;
    try (FileWriter out = new FileWriter(into, true)) {
      for (int v = 1; v <= variables; v++) {
        boolean text = b.getShort(at + 2) != 0;
        int width = b.getInt(at + 8);
        at += 48;
        for (int t = 1; !text && width == 8 && t <= cases; t++)
          out.write(step + " " + v + " " + t + " " + b.getDouble(at + 8 * (t - 1)) + "\n");
        at += width * cases;
      }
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
          regression("again", 12345.0);
          lib.doMissingRegression(DATA, "nodraw", 0, 2, new int[] {1, 2}, 0, 1.0, null, null);
          // seeds 1 to 5, one drawing each: five different copies; a seed
          // with a fraction is refused
          Files.move(Path.of("missing.kdf"), Path.of("again.kdf"));
          for (int seed = 1; seed <= 5; seed++) {
            regression("seed" + seed, seed, 1);
            Files.move(Path.of("missing.kdf"), Path.of("seed" + seed + ".kdf"));
          }
          regression("fraction", 7.9, 1);
          break;
        case "em":
          Files.move(Path.of("em.kdf"), Path.of("data/em.kdf"));
          lib.doMissingEM("data/em.kdf", "em", 5, new int[] {0, 1, 4, 2, 3}, true);
          dump("em.kdf", "copy", "em_copy.txt");
          dump("data/em.kdf", "data", "em_copy.txt");
          lib.doRegression("data/Matrix.kdf", "reg", 0, 2, new int[] {1, 2}, false, null, null,
              1, 0, new int[] {});
          break;
        case "sequence":
          // mean imputation of z, then regression imputation of y on x2 and
          // z, then EM over y, x1, x2, z: each reads the working copy that
          // the ones before it filled.
          lib.doMissingMean(DATA, "seqmean", 1, new int[] {4}, -1);
          dump("missing.kdf", "mean", "copy.txt");
          double[] predicted = new double[CASES];
          double[] residuals = new double[CASES];
          lib.doMissingRegression(DATA, "seqreg", 0, 2, new int[] {2, 4}, 3, 2024.0, predicted,
              residuals);
          dump("missing.kdf", "regression", "copy.txt");
          lib.doMissingEM(DATA, "seqem", 4, new int[] {0, 1, 2, 4}, false);
          dump("missing.kdf", "em", "copy.txt");
          // Group variables below -1 are out of range, not "none"; refused
          // calls leave the copy as it was.
          System.out.println("## group -2");
          lib.doMissingMean(DATA, "below", 1, new int[] {0}, -2);
          System.out.println("## group INT_MIN");
          lib.doMissingMean(DATA, "lowest", 1, new int[] {0}, Integer.MIN_VALUE);
          System.out.println("## nonparametric group -2");
          lib.doNonparametric(DATA, "npbelow", 1, new int[] {0}, -2, "pair", 1, 0, new int[] {});
          System.out.println("## refusals done");
          dump("missing.kdf", "refused", "copy.txt");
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
