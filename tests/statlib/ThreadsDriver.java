import com.pelkor.statistics.StatisticsNative;
import java.util.ArrayList;
import java.util.List;

/**
 * Calls the library from several Java threads at once, as a host server
 * would: first two threads (regressions on regression.kdf, correlations on
 * survey7.kdf), then four (those two, descriptive statistics and t-tests),
 * each thread repeating its call under tags of its own (thread letter and
 * round), the regressions handing their arrays back. A regression whose
 * arrays differ from the first one's is reported. Check script:
 * checks/threads.sh.
 */
public class ThreadsDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};
  static final int ROUNDS = 8;
  static volatile String fault = null;

  interface Call { void run(String tag); }

  static final double[] firstResiduals = new double[26];

  static Call[] kinds = {
    tag -> {
      double[] predicted = new double[26], residuals = new double[26];
      lib.doRegression("regression.kdf", tag, 0, 4, new int[] {1, 2, 3, 4}, true, predicted,
          residuals, 1, 0, NONE);
      synchronized (firstResiduals) {
        if (firstResiduals[0] == 0.0) System.arraycopy(residuals, 0, firstResiduals, 0, 26);
        else if (!java.util.Arrays.equals(firstResiduals, residuals))
          fault = tag + ": the residuals differ from the first call's";
      }
    },
    tag -> lib.doCorrelation("survey7.kdf", tag, 4, new int[] {0, 1, 3, 6}, "pair", "corr", true,
        false, 0, NONE),
    tag -> lib.doDescriptive("survey7.kdf", tag, 3, new int[] {0, 1, 3}, 0, NONE),
    tag -> lib.doIndependentSample("design.kdf", tag, 0, 4, 0.0, 0, NONE),
  };

  static void together(int threads) throws InterruptedException {
    List<Thread> started = new ArrayList<>();
    for (int t = 0; t < threads; t++) {
      final Call call = kinds[t];
      final String prefix = "t" + threads + (char) ('a' + t);
      Thread thread = new Thread(() -> {
        for (int round = 0; round < ROUNDS; round++) call.run(prefix + round);
      });
      started.add(thread);
      thread.start();
    }
    for (Thread thread : started) thread.join();
  }

  public static void main(String[] args) {
    try {
      together(2);
      together(4);
      if (fault != null) {
        System.out.println("FAULT " + fault);
        System.exit(1);
      }
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
