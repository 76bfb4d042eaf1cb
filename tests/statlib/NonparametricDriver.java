import com.pelkor.statistics.StatisticsNative;

/**
 * The nonparametric analysis through the Java host, on the survey fixture
 * (variable numbers from 0: sex 2, group 3, age 1, score_total_points 4,
 * q&a<b 5, income 6, name 7, id 0). Any Java exception ends the run with
 * status 1.
 */
public class NonparametricDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};
  static final int[] FOUR = {1, 4, 5, 6};

  public static void main(String[] args) {
    try {
      switch (args[0]) {
        case "nonparametric":
          {
            int[] selected = new int[30];
            for (int i = 0; i < 30; i++) selected[i] = i % 3 != 0 ? 1 : 0;
            for (String layout : new String[] {"7", "6"}) {
              String data = "survey" + layout + ".kdf";
              lib.doNonparametric(data, "grp_pair", 4, FOUR, 3, "pair", 1, 0, NONE);
              lib.doNonparametric(data, "grp_list", 4, FOUR, 3, null, 1, 0, NONE);
              lib.doNonparametric(data, "grp_sel", 4, FOUR, 3, "PAIR", 1, 30, selected);
              lib.doNonparametric(data, "sex_pair", 2, new int[] {1, 6}, 2, "pair", 1, 0, NONE);
            }
            // every test on the pairs fixture (a, b, c, e, f), pairwise
            lib.doNonparametric("pairs.kdf", "all", 5, new int[] {0, 1, 2, 3, 4}, -1, "pair",
                126, 0, NONE);
            lib.doNonparametric("pairs.kdf", "friedman", 4, new int[] {0, 1, 2, 4}, -1, "pair",
                64, 0, NONE);
            // Friedman on ratings tied within cases, one case with a missing value
            lib.doNonparametric("friedman_ties.kdf", "friedman", 4, new int[] {0, 1, 2, 3}, -1,
                "pair", 64, 0, NONE);
            // Kendall's tau-b and p on light to heavy ties
            lib.doNonparametric("kendall_ties.kdf", "kendall", 4, new int[] {0, 1, 2, 3}, -1,
                "list", 4, 0, NONE);
            // refusals: no grouping variable; more than 15 groups; a text group
            lib.doNonparametric("survey7.kdf", "nogroup", 4, FOUR, -1, "pair", 1, 0, NONE);
            lib.doNonparametric("survey7.kdf", "manygroups", 4, FOUR, 0, "pair", 1, 0, NONE);
            lib.doNonparametric("survey7.kdf", "textgroup", 4, FOUR, 7, "pair", 1, 0, NONE);
          }
          break;
        default:
          System.out.println("unknown scenario " + args[0]);
          System.exit(2);
      }
      System.out.println();
      System.out.println("## end");
    } catch (Throwable t) {
      System.out.println("## exception " + t);
      System.exit(1);
    }
  }
}
