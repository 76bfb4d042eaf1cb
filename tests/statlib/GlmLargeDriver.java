import com.pelkor.statistics.StatisticsNative;

/**
 * The general linear model of one dependent variable on many cases, as the
 * Java host calls it: the data written by the driver itself from a
 * multiplicative congruential generator (tests/gen/statlib_glm_large.R makes
 * the same cases and stores R's drop1 figures for them). Every value is a
 * binary fraction of few digits, so both sides read the same numbers.
 * Variables from 0: y x1 x2 g2 g3; case i (from 0) has g2 = 1 + i mod 2,
 * g3 = 1 + (i / 2) mod 4, and from five draws k1..k5 of the generator
 * x1 = (k1 - 2^30) / 2^29, x2 = (k2 - 2^30) / 2^29,
 * y = 10 + x1 + x2 / 2 + g2 / 64 + (k3 + k4 + k5 - 3 2^30) / 2^30.
 * Scenario glm_large: 300,000 cases, y ~ g2 + x1, y ~ g3 + x1 + x2 and
 * y ~ g2 * g3; glm_million: 1,000,000 cases, y ~ g2 + x1 and y ~ g2 * g3.
 */
public class GlmLargeDriver {
  static final StatisticsNative lib = new StatisticsNative();

  static double[][] cases(int n) {
    double[][] c = new double[5][n];
    long state = 12345;
    final double half = 1L << 30;
    for (int i = 0; i < n; ++i) {
      long[] k = new long[5];
      for (int d = 0; d < 5; ++d) {
        state = state * 48271L % 2147483647L;
        k[d] = state;
      }
      double g2 = 1 + i % 2, g3 = 1 + (i / 2) % 4;
      double x1 = (k[0] - half) / (1L << 29), x2 = (k[1] - half) / (1L << 29);
      double e = (k[2] + k[3] + k[4] - 3 * half) / half;
      c[0][i] = 10 + x1 + x2 / 2 + g2 / 64 + e;
      c[1][i] = x1;
      c[2][i] = x2;
      c[3][i] = g2;
      c[4][i] = g3;
    }
    return c;
  }

  public static void main(String[] args) {
    try {
      String[] names = {"y", "x1", "x2", "g2", "g3"};
      int[] none = {};
      if (args[0].equals("glm_million")) {
        ZuvFile.write("glm1m.kdf", names, cases(1000000));
        lib.doAnovaGLM("glm1m.kdf", "g2x1", 0, 1, new int[] {3}, 1, new int[] {1}, 0, none);
        lib.doAnovaGLM("glm1m.kdf", "g2g3", 0, 2, new int[] {3, 4}, 0, none, 0, none);
      } else {
        ZuvFile.write("glm300k.kdf", names, cases(300000));
        lib.doAnovaGLM("glm300k.kdf", "g2x1", 0, 1, new int[] {3}, 1, new int[] {1}, 0, none);
        lib.doAnovaGLM("glm300k.kdf", "g3x1x2", 0, 1, new int[] {4}, 2, new int[] {1, 2}, 0,
            none);
        lib.doAnovaGLM("glm300k.kdf", "g2g3", 0, 2, new int[] {3, 4}, 0, none, 0, none);
      }
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
