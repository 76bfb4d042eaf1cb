// test_main.cpp: the entry of every unit-test program. CTest runs each test
// as its own process, many at once, and the program writes files under fixed
// names (the case scratch file, the pattern scratch file, the echo file...),
// so each process works in a fresh folder of its own below the folder CTest
// starts it in. The folder is removed when every test passed and kept for
// inspection otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  namespace fs = std::filesystem;
  std::string pattern = (fs::current_path() / "run.XXXXXX").string();
  fs::path folder;
  if (char* made = mkdtemp(pattern.data())) {
    folder = made;
    fs::current_path(folder);
  }
  int status = RUN_ALL_TESTS();
  if (!folder.empty()) {
    std::error_code ec;
    fs::current_path(folder.parent_path(), ec);
    if (status == 0) fs::remove_all(folder, ec);
  }
  return status;
}
