import com.pelkor.statistics.StatisticsNative;

/**
 * Reads data files written by examples/csv2zuv.py: "csvinput" describes
 * kendall_ties.kdf (the fixture that make_fixtures builds from the same CSV
 * file), "converted" describes converted.zuv, the script's file, both with a
 * case selection that leaves out the first case; "ratings" describes
 * ratings.zuv, the script's file of examples/ratings.csv (missing cells).
 * Any Java exception ends the run with status 1.
 */
public class CsvInputDriver {
  public static void main(String[] args) {
    try {
      StatisticsNative lib = new StatisticsNative();
      int[] vars = {0, 1, 2, 3};
      int[] cases = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};
      if (args[0].equals("csvinput"))
        lib.doDescriptive("kendall_ties.kdf", "described", 4, vars, 10, cases);
      else if (args[0].equals("converted"))
        lib.doDescriptive("converted.zuv", "described", 4, vars, 10, cases);
      else
        lib.doDescriptive("ratings.zuv", "described", 4, vars, 0, new int[] {});
      System.out.println();
      System.out.println("## end");
    } catch (Throwable e) {
      e.printStackTrace();
      System.exit(1);
    }
  }
}
