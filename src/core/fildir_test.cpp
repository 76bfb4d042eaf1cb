// fildir_test.cpp: folders of file names.
#include "core/fildir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "core/option_blocks.h"
#include "runtime/rt.h"

namespace pellam {
namespace {

TEST(FILDIR, FolderOfTheFileOnAUnit) {
  std::filesystem::create_directories("fildir_dir/sub");
  ASSERT_EQ(rt::open(70, "fildir_dir/sub/OUT.LST", rt::Status::Replace), 0);
  std::string name;
  // A value FILDIR cannot return, so the check below shows that length was really written.
  int32_t length = -5;
  FILDIR(70, name, length);
  EXPECT_EQ(length, 15);
  EXPECT_EQ(name.substr(0, std::size_t(length)), "fildir_dir/sub/");
  // Only the 22 characters of the name are compared, so any padding behind them does not matter.
  EXPECT_EQ(name.substr(0, 22), "fildir_dir/sub/OUT.LST");
  rt::close(70, false);

  // name and length still hold the results of the first file here, so the blanks and the 0
  // expected below must come from this call.
  ASSERT_EQ(rt::open(70, "fildir_plain.lst", rt::Status::Replace), 0);
  FILDIR(70, name, length);
  EXPECT_EQ(length, 0);
  EXPECT_EQ(name, std::string(256, ' '));
  rt::close(70, false);

  FILDIR(71, name, length);  // nothing open
  EXPECT_EQ(length, 0);
  EXPECT_EQ(name, std::string(256, ' '));
}

TEST(ISPATH, Separators) {
  EXPECT_TRUE(ISPATH("C:\\RUNS\\ITEMS.ZUV"));
  EXPECT_TRUE(ISPATH("runs/items.zuv"));
  // The 9 characters and 247 blanks make a full 256-character field: padding does not count as a
  // separator.
  EXPECT_FALSE(ISPATH("ITEMS.ZUV" + std::string(247, ' ')));
}

TEST(FILDIR, FolderPutInFrontOnce) {
  struct Case {
    const char *folder, *name, *want;
  };
  // Blanks are trimmed from both parts before joining, either separator or a drive letter makes a
  // name absolute, and "runs/" is not doubled in front of "runs/items.zuv". An empty and an
  // all-blank folder both leave the name alone.
  const Case cases[] = {
      {"C:\\RUNS\\", "ITEMS.ZUV", "C:\\RUNS\\ITEMS.ZUV"},
      {"/runs/  ", "items.zuv   ", "/runs/items.zuv"},
      {"/runs/", "sub/items.zuv", "/runs/sub/items.zuv"},
      {"/runs/", "/abs/items.zuv", "/abs/items.zuv"},
      {"/runs/", "\\abs\\items.zuv", "\\abs\\items.zuv"},
      {"C:\\RUNS\\", "D:\\X\\ITEMS.ZUV", "D:\\X\\ITEMS.ZUV"},
      {"runs/", "runs/items.zuv", "runs/items.zuv"},
      {"", "items.zuv", "items.zuv"},
      {"    ", "items.zuv", "items.zuv"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_folder(c.folder, c.name), c.want) << c.name;
}

// A name the model file gives for reading: beside the model file first,
// then in the reading routine's own folder; the model file's folder when
// neither holds it; an absolute name as it stands. The same rule finds a
// name of another letter case.
TEST(input_file_name, ModelFolderFirstThenTheReadersOwn) {
  namespace fs = std::filesystem;
  fs::create_directories("ifn_model");
  fs::create_directories("ifn_listing");
  for (const char* f : {"ifn_model/both.csv", "ifn_listing/both.csv", "ifn_listing/own.csv",
                        "ifn_listing/Mixed.CSV"})
    std::ofstream(f) << "x\n";
  // MODELDIR is program-wide, so it keeps this folder for all the cases until it is blanked below.
  MODELDIR = "ifn_model/";
  struct Case {
    const char* name;
    const char* want;
  };
  // both.csv lies in both folders and shows the order of the search. mixed.csv is found through
  // Mixed.CSV but comes back in the spelling asked for.
  const Case cases[] = {
      {"both.csv", "ifn_model/both.csv"},
      {"own.csv  ", "ifn_listing/own.csv"},
      {"mixed.csv", "ifn_listing/mixed.csv"},
      {"none.csv", "ifn_model/none.csv"},
      {"/abs/x.csv", "/abs/x.csv"},
  };
  for (const Case& c : cases) EXPECT_EQ(input_file_name(c.name, "ifn_listing/"), c.want) << c.name;
  EXPECT_EQ(rt::found_file("ifn_listing/mixed.csv"), "ifn_listing/Mixed.CSV");
  // With a blank model folder the first name tried is the bare "own.csv", relative to the working
  // directory; the listing folder comes second.
  MODELDIR.set_blank();
  EXPECT_EQ(input_file_name("own.csv", "ifn_listing/"), "ifn_listing/own.csv");
}

TEST(derived_stem, ExtensionOfTheLastComponentOnly) {
  struct Case { const char* name; const char* stem; };
  // Only the last extension goes, so "a.b.c" gives "a.b". In "C:\\my.data\\run1" the only dot lies
  // in a folder, ahead of the last separator, and nothing is cut.
  const Case cases[] = {
      {"runs/run1.out", "runs/run1"}, {"run1", "run1"},         {"run1.", "run1"},
      {"my.dir/run", "my.dir/run"},   {"a.b.c", "a.b"},         {"C:\\my.data\\run1", "C:\\my.data\\run1"},
      {"run.out   ", "run"},          {"/abs/x.y/z.txt", "/abs/x.y/z"},
  };
  for (const Case& c : cases) EXPECT_EQ(derived_stem(c.name), c.stem) << c.name;
}

}  // namespace
}  // namespace pellam
