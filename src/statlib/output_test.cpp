#include "output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tabulon {
namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WriteMessage, RoutesByDestinationAndEchoesWhileTheFlagsAreSet) {
  listingFile = std::fopen("listing.txt", "w");
  logFile = std::fopen("log.txt", "w");
  xmlFile = nullptr;
  outputEnabled = 0;
  consoleEcho = 0;
  testing::internal::CaptureStdout();
  EXPECT_EQ(writeMessage(0, "%s\n", "before"), 0);  // nothing written: the destination
  outputEnabled = 1;
  consoleEcho = 1;
  writeMessage(0, "%s\n", "to the log");
  writeMessage(1, "%d cases\n", 12);
  writeMessage(2, "%s\n", "console only");
  const std::string console = testing::internal::GetCapturedStdout();
  closeOutputFiles("listing.txt", "log.txt", "xml.txt");
  outputEnabled = consoleEcho = 0;
  EXPECT_EQ(contents("log.txt"), "to the log\n");
  EXPECT_EQ(contents("listing.txt"), "12 cases\n");
  EXPECT_EQ(console, "to the log\n12 cases\nconsole only\n");
}

// The stylesheet that the prolog names is put beside a written XML file,
// complete and well-formed, unless the folder holds one (the user's own is
// kept); beside an XML file that could not be written none is put.
TEST(XmlFile, StylesheetBesideItUnlessOneIsThere) {
  for (const char* folder : {"xsl_new", "xsl_kept"}) std::filesystem::create_directory(folder);
  std::ofstream("xsl_kept/orvex.xsl") << "mine";
  for (const char* name : {"xsl_new/r.xml", "xsl_kept/r.xml"}) {
    xmlFile = std::fopen(name, "w");
    writeXmlProlog();
    closeOutputFiles("", "", name);
  }
  const std::string written = contents("xsl_new/orvex.xsl");
  EXPECT_TRUE(written.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n")) << written;
  EXPECT_TRUE(written.ends_with("</xsl:stylesheet>\n"));
  EXPECT_EQ(contents("xsl_kept/orvex.xsl"), "mine");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("xsl_new"),
                          std::filesystem::directory_iterator()),
            2);  // r.xml and orvex.xsl, no temporary left
  xmlFile = nullptr;
  closeOutputFiles("", "", "xsl_none/r.xml");
  EXPECT_FALSE(std::filesystem::exists("xsl_none"));
}

// The XML file gets the prolog when it is opened and, when it is closed, the
// end tags of every element still open: a call that wrote no result (its
// data could not be opened), one that ended its result, and one that stopped
// inside it all leave a well-formed file.
TEST(XmlFile, CloseEndsEveryOpenElement) {
  const std::string prolog =
      "<?xml version=\"1.0\" standalone=\"yes\"?>\n"
      "<?xml-stylesheet type=\"text/xsl\" href=\"orvex.xsl\"?>\n"
      "<RESULTS>\n";
  struct Case {
    const char* written;
    const char* closing;
  };
  const Case cases[] = {
      {"", "</RESULTS>\n"},
      {"<RESULT RTYPE=\"GENSTAT\">\n<Analysis>Descriptive</Analysis>\n</RESULT>\n",
       "</RESULTS>\n"},
      {"<RESULT RTYPE=\"GENSTAT\">\n<DescTbl>\n<Item>\n<ID>    3</ID>\n<Name>a&lt;b&gt;</Name>\n",
       "</Item>\n</DescTbl>\n</RESULT>\n</RESULTS>\n"},
      {"<RESULT RTYPE=\"GENSTAT\">\n<line>\n<cell> </cell><cell>x</cell></line>\n<text/>\n",
       "</RESULT>\n</RESULTS>\n"},
  };
  for (const Case& c : cases) {
    xmlFile = std::fopen("r.xml", "w");
    writeXmlProlog();
    writeXml("%s", c.written);
    closeOutputFiles("", "", "r.xml");
    EXPECT_EQ(xmlFile, nullptr);
    EXPECT_EQ(contents("r.xml"), prolog + c.written + c.closing) << c.written;
  }
  // A stream without the prolog is the caller's own: nothing is added.
  xmlFile = std::fopen("r.xml", "w");
  writeXml("%s", "<a>");
  closeOutputFiles("", "", "r.xml");
  EXPECT_EQ(contents("r.xml"), "<a>");
}

// The XML's figures follow the listing's rules: no minus sign before a figure
// whose digits are all 0, NA for one that is not defined, the exponent form
// from 1e20.
TEST(WriteXml, FiguresAsTheListingPrintsThem) {
  xmlFile = std::fopen("f.xml", "w");
  writeXml("<a>%8.3lf</a><b>%13.3f</b><c>%.3f</c><d>%10.4f</d><e>%8.3f</e><f>%5d</f>\n", -0.0004,
           -1e-9, -0.0, std::nan(""), 2.5e20, -7);
  std::fclose(xmlFile);
  xmlFile = nullptr;
  EXPECT_EQ(contents("f.xml"),
            "<a>   0.000</a><b>        0.000</b><c>0.000</c><d>        NA</d>"
            "<e>2.500000e+20</e><f>   -7</f>\n");
}

TEST(CloseOutputFiles, RemovesAFileThatWasNotFullyWritten) {
  std::fclose(std::fopen("partial.out", "w"));
  listingFile = std::fopen("partial.out", "r");  // every write fails
  outputEnabled = 1;
  consoleEcho = 0;
  writeMessage(1, "%s\n", "a listing line");
  testing::internal::CaptureStdout();
  closeOutputFiles("partial.out", "", "");
  const std::string console = testing::internal::GetCapturedStdout();
  outputEnabled = 0;
  EXPECT_EQ(listingFile, nullptr);
  EXPECT_FALSE(std::ifstream("partial.out").good());
  EXPECT_EQ(console, " Error writing partial.out; the file was removed.\n");
}

TEST(FileNames, ExtensionIsAfterTheLastDot) {
  struct Case {
    const char* name;
    int hasDot;
    const char* extension;
    const char* withLog;
  };
  const Case cases[] = {
      {"run", 0, "", "runlog"},
      {"my.dir/survey_t1.out", 1, "out", "my.dir/survey_t1.log"},
      {"survey.", 1, "", "survey.log"},
      {"a.b.c", 1, "c", "a.b.log"},
  };
  for (const Case& c : cases) {
    std::string extension = "junk";
    EXPECT_EQ(getExtension(c.name, extension), c.hasDot) << c.name;
    EXPECT_EQ(extension, c.extension) << c.name;
    std::string name = c.name;
    replaceExtension(name, "log");
    EXPECT_EQ(name, c.withLog);
  }
}

// The template of a file that replaces another: hidden beside it, its leaf
// cut so that the name mkstemp makes stays within the limit of a name (255
// bytes here), never inside a UTF-8 character.
TEST(FileNames, TemporaryNameBesideStaysWithinTheNameLimit) {
  if (::pathconf("/tmp", _PC_NAME_MAX) != 255) GTEST_SKIP() << "/tmp has another limit of a name";
  const std::string e = "\xc3\xa9";  // a two-byte character
  struct Case {
    const char* what;
    std::string destination, want;
  };
  const Case cases[] = {
      {"a short name", "data/survey.kdf", "data/.survey.kdf.XXXXXX"},
      {"no folder", "survey.kdf", ".survey.kdf.XXXXXX"},
      {"247 bytes: uncut", "/tmp/" + std::string(247, 'w'),
       "/tmp/." + std::string(247, 'w') + ".XXXXXX"},
      {"255 bytes: cut to 247", "/tmp/" + std::string(255, 'w'),
       "/tmp/." + std::string(247, 'w') + ".XXXXXX"},
      {"a character across the cut", "/tmp/" + std::string(246, 'w') + e + "w",
       "/tmp/." + std::string(246, 'w') + ".XXXXXX"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string name = temporaryNameBeside(c.destination);
    EXPECT_EQ(name, c.want);
    EXPECT_LE(name.size() - name.rfind('/') - 1, 255u);
  }
}

TEST(EscapeXml, EscapesMarkupAndDropsControlCharacters) {
  EXPECT_EQ(escapeXml("a<b & \"c\" 'd'>\x01"), "a&lt;b &amp; &quot;c&quot; &apos;d&apos;&gt; ");
  EXPECT_EQ(escapeXml("plain\ttext"), "plain\ttext");
  // data-file text is Latin-1: every byte from 0x80 up becomes two UTF-8 bytes
  EXPECT_EQ(escapeXml("\xE9t\xE9 \xC3\xA9\xFF\x80"), "\u00e9t\u00e9 \u00c3\u00a9\u00ff\u0080");
  // file names are UTF-8: kept where well-formed, stray bytes read as Latin-1
  struct Case {
    const char* name;
    const char* want;
  };
  const Case names[] = {
      {"donn\xC3\xA9" "es&.kdf", "donn\u00e9es&amp;.kdf"},
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\u20ac\U0001F600"},
      {"x\xE9.kdf", "x\u00e9.kdf"},            // a lone Latin-1 byte
      {"\xC0\xAF\xED\xA0\x80", "\u00c0\u00af\u00ed\u00a0\u0080"},  // overlong, surrogate
      {"\xE2\x82", "\u00e2\u0082"},          // cut short
  };
  for (const Case& c : names) EXPECT_EQ(escapeXmlFileName(c.name), c.want) << c.name;
}

}  // namespace
}  // namespace tabulon
