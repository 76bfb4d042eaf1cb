import com.pelkor.statistics.StatisticsNative;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.StandardCopyOption;
import java.util.Arrays;

/**
 * Regressions whose predictors have large means beside their spread, a
 * general linear model whose factor has missing values, and fits without
 * residual degrees of freedom, on kept.kdf (variables from 0: y service
 * phdyear ysleep year prestige type educ, then twin, a copy of service, and
 * comb = 11 phdyear + 4 service;
 * tests/gen/statlib_kept_ref.R).
 * The regression imputations read a copy, kdata/keptm.kdf, so that their
 * working copy (./keptm.kdf) is theirs alone; the EM estimation reads
 * edata/kepte.kdf. Check script: checks/kept.sh.
 */
public class KeptDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final String DATA = "kept.kdf";
  static final int CASES = 40;
  static final int[] NONE = {};
  static final int Y = 0, SERVICE = 1, PHDYEAR = 2, YSLEEP = 3, YEAR = 4, PRESTIGE = 5,
      TYPE = 6, EDUC = 7, TWIN = 8, COMB = 9;

  static void call(String tag, Runnable r) { DegenerateDriver.call(tag, r); }

  static int[] cases(int... used) {
    int[] flags = new int[CASES];
    for (int c : used) flags[c - 1] = 1;
    return flags;
  }

  // What an earlier call left beside the data file, in the form the library
  // writes (a file of another form is not the library's to replace): the
  // imputed cells of variable 1, and a matrix file's header.
  static final byte[] EARLIER_CELLS = "1\r\n0,1.000000\r\n".getBytes();
  static final byte[] EARLIER_MATRIX = new byte[176];
  static {
    System.arraycopy("KOVZHDWIN".getBytes(), 0, EARLIER_MATRIX, 78, 9);
    EARLIER_MATRIX[116] = 10;
  }

  // "earlier" when the file holds what the driver wrote into it, else "replaced"
  static String kept(String file, byte[] earlier) throws java.io.IOException {
    return Arrays.equals(Files.readAllBytes(Path.of(file)), earlier) ? "earlier" : "replaced";
  }

  public static void main(String[] args) {
    try {
      call("reg", () -> lib.doRegression(DATA, "reg", Y, 2, new int[] {SERVICE, PHDYEAR}, false,
          null, null, 1, 0, NONE));
      // service, phdyear and comb, collinear: the last is left out, as R's
      // lm leaves it out, though it fits y best
      call("coll", () -> lib.doRegression(DATA, "coll", Y, 3,
          new int[] {SERVICE, PHDYEAR, COMB}, false, null, null, 1, 0, NONE));
      call("fwd", () -> lib.doRegressionStep(DATA, "fwd", Y, 2, new int[] {SERVICE, PHDYEAR}, true,
          0.1, false, null, null, 0, NONE));
      call("sleep", () -> lib.doRegression(DATA, "sleep", YSLEEP, 1, new int[] {YEAR}, false, null,
          null, 1, 0, NONE));
      call("zdf", () -> lib.doRegression(DATA, "zdf", PRESTIGE, 2, new int[] {EDUC, YSLEEP}, false,
          null, null, 1, CASES, cases(1, 2, 4)));
      call("zdfstep", () -> lib.doRegressionStep(DATA, "zdfstep", PRESTIGE, 2,
          new int[] {EDUC, YSLEEP}, false, -1, false, null, null, CASES, cases(1, 2, 4)));
      call("glm", () -> lib.doAnovaGLM(DATA, "glm", PRESTIGE, 1, new int[] {TYPE}, 1,
          new int[] {EDUC}, 0, NONE));
      Files.createDirectories(Path.of("kdata"));
      Files.copy(Path.of(DATA), Path.of("kdata/keptm.kdf"), StandardCopyOption.REPLACE_EXISTING);
      // arrays one short, then none: refused, and no working copy is written
      call("missshort", () -> lib.doMissingRegression("kdata/keptm.kdf", "missshort", Y, 2,
          new int[] {SERVICE, PHDYEAR}, 1, 7.0, new double[CASES - 1], new double[CASES]));
      call("missnull", () -> lib.doMissingRegression("kdata/keptm.kdf", "missnull", Y, 2,
          new int[] {SERVICE, PHDYEAR}, 1, 7.0, null, null));
      System.out.println("## copy after refusals " + Files.exists(Path.of("keptm.kdf")));
      call("miss", () -> lib.doMissingRegression("kdata/keptm.kdf", "miss", Y, 2,
          new int[] {SERVICE, PHDYEAR}, 1, 7.0, new double[CASES], new double[CASES]));
      System.out.println("## copy after imputation " + Files.exists(Path.of("keptm.kdf")));
      // EM of y, service and its copy twin: the estimation fails; the files
      // an earlier call left beside the data file stay as they were
      Files.createDirectories(Path.of("edata"));
      Files.copy(Path.of(DATA), Path.of("edata/kepte.kdf"), StandardCopyOption.REPLACE_EXISTING);
      Files.write(Path.of("edata/MissingEM.dat"), EARLIER_CELLS);
      Files.write(Path.of("edata/Matrix.kdf"), EARLIER_MATRIX);
      call("emtwin", () -> lib.doMissingEM("edata/kepte.kdf", "emtwin", 3,
          new int[] {Y, SERVICE, TWIN}, true));
      System.out.println("## after the failed estimation: "
          + kept("edata/MissingEM.dat", EARLIER_CELLS) + " "
          + kept("edata/Matrix.kdf", EARLIER_MATRIX) + " " + Files.exists(Path.of("kepte.kdf")));
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
