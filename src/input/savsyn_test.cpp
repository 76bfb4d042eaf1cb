// savsyn_test.cpp: the SAVE section.
#include "input/savsyn.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "input/first_pass_test_support.h"

namespace pellam {
namespace {

// Adds to the shared first-pass fixture one helper that puts a SAVE section through SAVSYN; the
// tests then compare the global option blocks and the listing.
class SavsynTest : public FirstPassTest {
 protected:
  // Each record in lines must bring its own newline, the last one too, so that /END starts a
  // record of its own. That header changes section_code, which ends SAVSYN's read loop.
  static void run(const std::string& lines) {
    section("/SAVE\n" + lines + "/END\n");
    SAVSYN();
  }
};

// A relative name is the model file's folder's, whatever folder the
// listing is in; an absolute name stands; the folder goes in front once.
TEST_F(SavsynTest, FileNamesTakeTheModelFolder) {
  std::filesystem::create_directories("savsyn_run");
  const std::string folder = std::filesystem::absolute("savsyn_run").string() + "/";
  rt::close(UNIT_LISTING);
  ASSERT_EQ(rt::open(UNIT_LISTING, folder + "RUN.OUT", rt::Status::Replace), 0);
  // Deliberately differs from the listing's folder, so the expected names show which of the two
  // was put in front.
  MODELDIR = std::string_view("models/");
  run("FI='PARAM.TXT';CO=PARA;TY=TEXT;\n");
  EXPECT_EQ(SAVEFN[0].str(), "models/PARAM.TXT");
  EXPECT_EQ(SAVEFN[99].str(), "models/PARAM_SCORE.ZUV");
  // PARA is matched by its first two letters, PA, giving 2. These option checks must come before
  // the second SAVSYN call, which for a group number below 2 sets the defaults again.
  EXPECT_EQ(SAVOPT.CONTENT, 2);
  EXPECT_EQ(SAVOPT.TYPE, 1);
  EXPECT_EQ(RUNOPT.ERRCODE, 0);
  SAVSYN();  // a second end of section (the reader is at /END): folder not doubled
  EXPECT_EQ(SAVEFN[0].str(), "models/PARAM.TXT");
  SetUp();
  rt::close(UNIT_LISTING);
  ASSERT_EQ(rt::open(UNIT_LISTING, folder + "RUN.OUT", rt::Status::Replace), 0);
  MODELDIR = std::string_view("models/");
  run("FI='sub/P.TXT';\n");
  EXPECT_EQ(SAVEFN[0].str(), "models/sub/P.TXT");
  SetUp();
  MODELDIR = std::string_view("models/");
  run("FI='/tmp/x.y/P';\n");
  EXPECT_EQ(SAVEFN[0].str(), "/tmp/x.y/P");
  // The last "." of /tmp/x.y/P is in the folder x.y, before the last "/". The name thus has no
  // extension to cut at, the stem stays empty and the folder is lost too.
  EXPECT_EQ(SAVEFN[99].str(), "_SCORE.ZUV");
  rt::close(UNIT_LISTING);
  // MODELDIR is global and outlives this test, while Keywords expects UNQ.TXT back with no folder.
  MODELDIR.set_zero();
}

TEST_F(SavsynTest, Keywords) {
  const struct {
    const char* lines;
    int errcode;
    const char* message;
    // Called after run, since it reads the globals as SAVSYN left them.
    std::function<bool()> ok;
  } kCases[] = {
      {"CO=PARA;\n", 1, "", [] { return SAVOPT.CONTENT == 0; }},
      {"FI='A';DEC=9;\n", 1, "", [] { return SAVOPT.NDECIM == 5; }},
      {"FI='A';DEC=4;\n", 0, "", [] { return SAVOPT.NDECIM == 4; }},
      {"FI='A';DX=1;\n", 1, "", [] { return true; }},
      {"FI='A';VA=ALL;\n", 0, "", [] { return SAVOPT.NVPERLINE == 32767; }},
      {"FI='A';VA=0;\n", 1, "", [] { return true; }},
      {"FI='A';CO=PARA;FS=YES;\n", 1, "", [] { return SAVOPT.CONTENT == 0 && SAVOPT.FSCORE == 0; }},
      {"FI='A';CONV='ABC';\n", 0, "<SAVSYN> CONVERT KEYWORD",
       [] { return SAVOPT.CONTENT == 0 && CONVTEXT.str() == "ABC"; }},
      {"FI='A';MI='9';\n", 0, "", [] { return SAVEMISS.str() == "9"; }},
      {"FI='A';SE=V1 V2\nV3 ;\n", 0, "",
       [] { return SAVESEL.str() == "V1V2V3" && SAVOPT.FSCORE == 6; }},
      {"FI='A';DEL=TAB;LA=NO;PA=YES;IM=NO;\n", 0, "",
       [] {
         // Each expected value differs from the default SAVSYN sets (0, 1, 0 and -1), so a keyword
         // passed over would fail here.
         return SAVOPT.DELIMCODE == 2 && SAVOPT.SAVELABELS == 0 && SAVOPT.SAVEPA == -1 &&
                SAVOPT.SAVEIM == 0;
       }},
      {"FI=UNQ.TXT;CO=RAW;\n", 0, "",
       [] { return SAVEFN[0].str() == "UNQ.TXT" && SAVOPT.CONTENT == 1; }},
      {"FI='A';SE=V1,V2\n", 0, "", [] { return SAVESEL.str() == "V1,V2"; }},
      // A word outside the list would save something else than asked.
      {"FI='A';CO=PARAMS;CONTENT=XYZ;\n", 1,
       "          ERROR: CONTENT= TAKES PARA, HESS, RAW OR NO.\n",
       [] { return SAVOPT.CONTENT == 2; }},
      {"FI='A';TYPE=ZUV;\n", 1, "          ERROR: TYPE= TAKES TEXT OR DSET.\n",
       [] { return SAVOPT.TYPE == 2; }},
      // Keywords without effect are named.
      {"FI='A';DEC=4;\n", 0, "          NOTE: DEC= HAS NO EFFECT.\n", [] { return true; }},
  };
  for (const auto& c : kCases) {
    // The framework calls SetUp once per test, not per row. SAVSYN itself never clears SAVEFN, and
    // a name left from another row would hide the missing-name error.
    SetUp();
    run(c.lines);
    EXPECT_EQ(RUNOPT.ERRCODE, c.errcode) << c.lines << listing();
    EXPECT_TRUE(c.ok()) << c.lines;
    EXPECT_TRUE(listing_has(c.message)) << c.lines;
  }
}

}  // namespace
}  // namespace pellam
