import com.pelkor.statistics.StatisticsNative;
import java.nio.file.Files;
import java.nio.file.Path;

/**
 * The console and log lines of calls through the Java host: refused group
 * variables of the nonparametric tests, an empty data file, the order of the
 * regression's lines, a general linear model of factors alone. On the survey
 * fixture (variable numbers from 0: id 0, age 1, sex 2, group 3,
 * score_total_points 4) and glmjava.kdf (y A B x). Any Java exception ends
 * the run with status 1.
 */
public class ConsoleLinesDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};

  static void call(String tag, Runnable r) {
    System.out.println("=== " + tag);
    System.out.flush();
    r.run();
    System.out.flush();
  }

  public static void main(String[] args) {
    try {
      int[] two = {1, 4};
      // a group variable below -1 names no variable: refused, as any
      // variable outside the file
      call("groupm2", () -> lib.doNonparametric("survey7.kdf", "groupm2", 2, two, -2, "pair", 1, 0, NONE));
      call("groupmin", () -> lib.doNonparametric("survey7.kdf", "groupmin", 2, two,
          Integer.MIN_VALUE, "pair", 2, 0, NONE));
      // -1 is none: Kruskal-Wallis then has no groups, a refusal
      call("groupnone", () -> lib.doNonparametric("survey7.kdf", "groupnone", 2, two, -1, "pair", 1, 0, NONE));
      Files.write(Path.of("empty.kdf"), new byte[0]);
      call("empty", () -> lib.doDescriptive("empty.kdf", "empty", 1, new int[] {1}, 0, NONE));
      call("desc", () -> lib.doDescriptive("survey7.kdf", "desc", 1, new int[] {1}, 0, NONE));
      call("one", () -> lib.doOneSample("survey7.kdf", "one", 4, 40.0, 0, NONE));
      double[] p = new double[40], r = new double[40];
      call("reg", () -> lib.doRegression("survey7.kdf", "reg", 4, 1, new int[] {1}, false, p, r, 1, 0, NONE));
      call("glmfactors", () -> lib.doAnovaGLM("glmjava.kdf", "factors", 0, 2, new int[] {1, 2}, 0,
          NONE, 0, NONE));
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
