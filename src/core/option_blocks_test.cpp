/*
 * Pins the start values of the shared option blocks and the behaviour of the fixed-length Text
 * fields in them. The blocks are globals, so the two tests that read them call reset_option_blocks
 * first and do not depend on what ran before. One reads the values straight after a reset; the
 * other dirties a sample of fields, resets again and expects the start values back. The last works
 * on a local Text and touches no block.
 */
#include "core/option_blocks.h"

#include <gtest/gtest.h>

namespace pellam {
namespace {

TEST(OptionBlocks, PinnedInitialValues) {
  reset_option_blocks();
  const std::array<int32_t, 10> savopt = {
      SAVOPT.SAVEUNIT,  SAVOPT.CONTENT,    SAVOPT.TYPE,   SAVOPT.DELIMCODE, SAVOPT.NDECIM,
      SAVOPT.NVPERLINE, SAVOPT.SAVELABELS, SAVOPT.FSCORE, SAVOPT.SAVEPA,    SAVOPT.SAVEIM};
  EXPECT_EQ(savopt, (std::array<int32_t, 10>{25, 0, 2, 0, 5, 6, 1, 0, 0, 0}));
  EXPECT_EQ(TECOPT.MISSVAL, 1.0E30);
  EXPECT_EQ(TECOPT.MISCODE, 99999);
  EXPECT_EQ(TECOPT.MISCHAR, 42);
  EXPECT_EQ(TECOPT.ITENOR, 100);
  EXPECT_EQ(TECOPT.MISTYP, 1);
  EXPECT_EQ(TECOPT.CMETHOD, 2);
  EXPECT_EQ(OMITCODES.omitted_code, 9.0);
  EXPECT_EQ(OMITCODES.second_code, 8.0);
  static_assert(std::is_same_v<decltype(TECOPT.CONVCR), float>);
  // CONVCR is a float, so the expected value must be rounded to float too: 0.001f widened is about
  // 0.00100000005, which is not equal to the double 0.001.
  EXPECT_EQ(double(TECOPT.CONVCR), double(0.001f));
  EXPECT_EQ(double(TECOPT.TOL), double(1.0e-6f));
  EXPECT_EQ(MATHCN.EXPLIM, 174.64999389648438);
  EXPECT_EQ(MATHCN.machine_epsilon, 2.22E-16);
  EXPECT_EQ(SEED, 123456789.0);
  EXPECT_EQ(SIMOPT.REPLICATION, 1);
  EXPECT_EQ(SIMOPT.SIMTYPE, 0);
  EXPECT_EQ(SIMOPT.NORM, 1);
  EXPECT_EQ(CTLCOM.JPROUT, 1);
  EXPECT_EQ(CTLCOM.JDIGIT, 3);
  EXPECT_EQ(CTLCOM.DATAFH, -2);
  EXPECT_EQ(CTLCOM.model_file_unit, 8);
  EXPECT_EQ(CTLCOM.listing_unit, 3);
  EXPECT_EQ(CTLCOM.case_offset, -32);
  EXPECT_EQ(MLVOPT.LOOPVAL, 1);
  EXPECT_EQ(MLVOPT.CLUSVAR, -1);
  EXPECT_EQ(ECHOIO.echo_unit, 21);
  EXPECT_EQ(ECHOIO.echo_prefix.view(), ">   ");
  EXPECT_EQ(STMBUF.scanner_chars.view(), "VFED=.+-,!* ();/");
  EXPECT_EQ(STMBUF.output_flags[15], 1);
  EXPECT_EQ(STMBUF.output_flags[13], 0);
  EXPECT_EQ(SAVEMISS.view(), "*");
  EXPECT_TRUE(OUTDATFN.is_blank());
  EXPECT_TRUE(GRPTITLE[99].is_blank());
  // zero-byte texts are empty but not blank
  EXPECT_FALSE(FILENM[199].is_blank());
  EXPECT_TRUE(FILENM[199].is_empty());
  // The view spans the full 256 characters and does not stop at the first NUL.
  EXPECT_EQ(FILENM[0].view(), std::string(256, '\0'));
}

TEST(OptionBlocks, ResetRestoresEveryBlock) {
  reset_option_blocks();
  RUNOPT.ERRCODE = 5;
  RUNOPT.NIRTS[6] = 3;
  TECOPT.CONVCR = 0.5f;
  CTLCOM.JPROUT = 0;
  // Elements far into the arrays are dirtied so that a reset clearing only their front would fail.
  SIMPAR.TPATMX[5999] = 1.5;
  GRPCOM.GCODE[299] = 7;
  FILENM[195] = "given.par";
  GRPTITLE[0] = "A TITLE";
  OUTDATFN = "x.dat";
  SAVEMISS = ".";
  SEED = 5.0;
  STMBUF.output_flags[15] = 0;
  PARVAL.FRCE[599] = 2.0;
  reset_option_blocks();
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  EXPECT_EQ(RUNOPT.NIRTS[6], 0);
  EXPECT_EQ(double(TECOPT.CONVCR), double(0.001f));
  EXPECT_EQ(CTLCOM.JPROUT, 1);
  EXPECT_EQ(SIMPAR.TPATMX[5999], 0.0);
  EXPECT_EQ(GRPCOM.GCODE[299], 0);
  EXPECT_TRUE(FILENM[195].is_empty());
  EXPECT_TRUE(GRPTITLE[0].is_blank());
  EXPECT_TRUE(OUTDATFN.is_blank());
  EXPECT_EQ(SAVEMISS.view(), "*");
  EXPECT_EQ(SEED, 123456789.0);
  EXPECT_EQ(STMBUF.output_flags[15], 1);
  EXPECT_EQ(PARVAL.FRCE[599], 0.0);
}

TEST(OptionBlocks, TextPadsTruncatesAndCompares) {
  Text<8> t;
  EXPECT_TRUE(t.is_empty());
  EXPECT_FALSE(t.is_blank());
  t = "RUN.TXT";
  EXPECT_EQ(t.view(), "RUN.TXT ");
  EXPECT_EQ(t.trimmed(), "RUN.TXT");
  EXPECT_EQ(t(1), 'R');
  EXPECT_TRUE(t == "RUN.TXT");
  // Trailing blanks do not count in a comparison, even when the literal (10 characters) is longer
  // than the Text (8).
  EXPECT_TRUE(t == "RUN.TXT   ");
  EXPECT_FALSE(t == "RUN.TX");
  t = "ABCDEFGHIJ";
  EXPECT_EQ(t.view(), "ABCDEFGH");
  t = "";
  EXPECT_TRUE(t.is_blank());
  EXPECT_TRUE(t == "");
}

}  // namespace
}  // namespace pellam
