// rscript_test.cpp: folder and string-literal texts for the R scripts.
#include "output/rscript.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace pellam {
namespace {

TEST(RScript, AbsoluteFolder) {
  const std::string cwd = std::filesystem::current_path().generic_string() + "/";
  EXPECT_EQ(r_absolute_folder("plot.zuv"), cwd);
  EXPECT_EQ(r_absolute_folder("data/run1.zuv"), cwd + "data/");
  EXPECT_EQ(r_absolute_folder("data\\sub\\run1.zuv"), cwd + "data/sub/");
  // The blanks after the name are trimmed, while the blank inside the folder name stays.
  EXPECT_EQ(r_absolute_folder("/abs/x y/run.zuv  "), "/abs/x y/");
  // "a/.." is resolved in the text alone, so no folder "a" has to exist.
  EXPECT_EQ(r_absolute_folder("./a/../b/run"), cwd + "b/");
}

TEST(RScript, StringLiteral) {
  EXPECT_EQ(r_string_literal("plain"), "\"plain\"");
  EXPECT_EQ(r_string_literal("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(r_string_literal(std::string("x\ny\x01", 4)), "\"x\\ny\\001\"");
}

// R reads every literal back as the text it was made from.
TEST(RScript, LiteralsReadBackInR) {
  // A machine without R skips the test instead of failing it.
  if (std::system("Rscript --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "Rscript not found";
  // Named escapes, an octal escape, UTF-8 bytes that pass unescaped, and shell characters that
  // must stay plain text in R.
  const std::string texts[] = {"a\"b", "back\\slash", "tab\there", "new\nline", "ctl\x01",
                               "caf\xc3\xa9", "`$(x)`"};
  std::ofstream script("literals.R");
  script << "x <- c(";
  for (std::size_t i = 0; i < std::size(texts); ++i)
    script << (i ? ", " : "") << r_string_literal(texts[i]);
  // useBytes keeps R from converting the UTF-8 text to the locale's encoding, which could change
  // the bytes compared below.
  script << ")\nwriteLines(x, \"literals.txt\", useBytes = TRUE)\n";
  // Closing flushes the script to disk before R reads it.
  script.close();
  ASSERT_EQ(std::system("Rscript --vanilla literals.R"), 0);
  std::ifstream in("literals.txt");
  std::string all((std::istreambuf_iterator<char>(in)), {});
  std::string want;
  // writeLines() ends each string with a newline, so the expected text does too.
  for (const std::string& t : texts) want += t + "\n";
  EXPECT_EQ(all, want);
}

}  // namespace
}  // namespace pellam
