import com.pelkor.statistics.StatisticsNative;

/**
 * The two- and three-way cross-tabulations on the survey fixture as the Java
 * host calls them, without and with a case selection, and a table without a
 * used case. Check script: checks/crosstab.sh.
 */
public class CrosstabDriver {
  static final StatisticsNative lib = new StatisticsNative();
  static final int[] NONE = {};
  // 0-based numbers of the survey fixture
  static final int SEX = 2, GROUP = 3, QA = 5, ALLMISS = 8, CONST = 9;

  public static void main(String[] args) {
    try {
      int[] selected = new int[30];
      for (int i = 0; i < 30; i++) selected[i] = i % 3 != 0 ? 1 : 0;
      switch (args[0]) {
        case "crosstab":
          lib.doCrosstabTwo("survey7.kdf", "sexgroup", SEX, GROUP, 0x1111, 0, NONE);
          lib.doCrosstabTwo("survey7.kdf", "sexqa", SEX, QA, 0, 30, selected);
          lib.doCrosstabTwo("survey6.kdf", "groupqa", GROUP, QA, 0x1000, 0, NONE);
          lib.doCrosstabThree("survey7.kdf", "three", SEX, GROUP, QA, 0x1011, 0, NONE);
          lib.doCrosstabThree("survey6.kdf", "const", SEX, GROUP, CONST, 0x1111, 30, selected);
          lib.doCrosstabTwo("survey7.kdf", "none", SEX, ALLMISS, 0, 0, NONE);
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
