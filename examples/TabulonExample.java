import com.pelkor.statistics.StatisticsNative;

/**
 * Calls the statistics library Tabulon on survey.zuv (200 cases of id,
 * group, anxiety and score; examples/simulate.py) from the folder that holds
 * it: descriptive statistics, the independent-samples t-test of score by
 * group, the correlations with Cronbach's alpha, and a regression of score on
 * group and anxiety whose fitted values and residuals come back to Java.
 * Each call writes survey_TAG.out (the listing), survey_TAG.log and
 * survey_TAG.xml beside the data file.
 *
 *   java -Djava.library.path=LIBRARY_FOLDER -cp CLASSES TabulonExample
 */
public class TabulonExample {
  public static void main(String[] args) {
    StatisticsNative lib = new StatisticsNative();
    String data = "survey.zuv";
    int[] all = {};  // nCases 0: every case

    // Variables count from 0 in the order of the file: 0 id, 1 group,
    // 2 anxiety, 3 score.
    lib.doDescriptive(data, "desc", 3, new int[] {1, 2, 3}, 0, all);
    lib.doIndependentSample(data, "ttest", 3, 1, 0.0, 0, all);
    lib.doCorrelation(data, "corr", 2, new int[] {2, 3}, "complete", "corr", true, false, 0, all);

    // Standard regression (mode 1) of score on group and anxiety; the arrays
    // receive one fitted value and one residual per case used.
    double[] predicted = new double[200];
    double[] residuals = new double[200];
    lib.doRegression(data, "reg", 3, 2, new int[] {1, 2}, true, predicted, residuals, 1, 0, all);
    double sum = 0.0;
    for (double r : residuals) sum += r;
    System.out.printf("first case: fitted %.3f, residual %.3f%n", predicted[0], residuals[0]);
    System.out.printf("mean residual: %.6f%n", sum / residuals.length);
  }
}
