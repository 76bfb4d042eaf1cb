import com.pelkor.statistics.StatisticsNative;
import java.util.Arrays;

/**
 * Runs the general linear model of the library on glmjava.kdf (variables
 * from 0: y A B x) as the Java host calls it: every case but the twelfth,
 * then a request without factors; then on glmaliased.kdf (y A B x c): a
 * covariate aliased with the intercept, an interaction with an empty cell,
 * and a constant dependent; then the data of degenerate() below.
 */
public class GlmDriver {
  static final StatisticsNative lib = new StatisticsNative();

  /**
   * y ~ g + x on data the fit cannot take, each in a file of its own
   * (variables y x g): an exact fit, two cases, values near the smallest
   * and the largest double, a covariate too large beside y's variance; and
   * y of mean 1000 and a small spread, which it fits.
   */
  static void degenerate() throws java.io.IOException {
    String[] names = {"y", "x", "g"};
    double[] x = {0.5, 1.25, -0.75, 2.0, 0.0, -1.5, 1.0, 0.25, -0.5, 1.75, -1.0, 0.75};
    int n = x.length;
    double[] g = new double[n], y = new double[n], tiny = new double[n], big = new double[n],
        huge = new double[n], near = new double[n];
    for (int i = 0; i < n; ++i) {
      g[i] = 1 + i % 2;
      y[i] = 1 + 2 * x[i];
      tiny[i] = (i + 1) * 1e-308;
      big[i] = (i % 3 == 0 ? -1 : 1) * (1 + i / 10.0) * 1e307;
      huge[i] = x[i] * 1e300;
      near[i] = 1000 + 2 * x[i] + (i % 3 - 1) * 3.5;
    }
    ZuvFile.write("glmexact.kdf", names, new double[][] {y, x, g});
    ZuvFile.write("glmtwo.kdf", names,
        new double[][] {{5, 7}, {1, 2}, {1, 2}});
    ZuvFile.write("glmtiny.kdf", names, new double[][] {tiny, x, g});
    ZuvFile.write("glmbig.kdf", names, new double[][] {big, x, g});
    ZuvFile.write("glmhuge.kdf", names, new double[][] {near, huge, g});
    ZuvFile.write("glmnear.kdf", names, new double[][] {near, x, g});
    for (String file : new String[] {"glmexact", "glmtwo", "glmtiny", "glmbig", "glmhuge",
             "glmnear"})
      lib.doAnovaGLM(file + ".kdf", "fit", 0, 1, new int[] {2}, 1, new int[] {1}, 0,
          new int[] {});
  }

  public static void main(String[] args) {
    try {
      int[] flags = new int[40];
      Arrays.fill(flags, 1);
      flags[11] = 0;
      lib.doAnovaGLM("glmjava.kdf", "glm", 0, 2, new int[] {1, 2}, 1, new int[] {3}, 40, flags);
      lib.doAnovaGLM("glmjava.kdf", "nofac", 0, 0, new int[] {}, 1, new int[] {3}, 0,
          new int[] {});
      lib.doAnovaGLM("glmaliased.kdf", "alias", 0, 1, new int[] {1}, 1, new int[] {4}, 0,
          new int[] {});
      lib.doAnovaGLM("glmaliased.kdf", "cell", 0, 2, new int[] {1, 2}, 1, new int[] {3}, 0,
          new int[] {});
      lib.doAnovaGLM("glmaliased.kdf", "flat", 4, 1, new int[] {1}, 1, new int[] {3}, 0,
          new int[] {});
      degenerate();
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
