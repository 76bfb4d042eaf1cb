import com.pelkor.statistics.StatisticsNative;
import java.util.Arrays;

/**
 * Runs the general linear model of the library on glmjava.kdf (variables
 * from 0: y A B x) as the Java host calls it: every case but the twelfth,
 * then a request without factors; then on glmaliased.kdf (y A B x c): a
 * covariate aliased with the intercept, an interaction with an empty cell,
 * and a constant dependent.
 */
public class GlmDriver {
  static final StatisticsNative lib = new StatisticsNative();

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
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
