// test_main.cpp: the entry of every unit-test program. The program writes
// files under fixed names (the case scratch file, the pattern scratch file,
// the echo file...), and CTest runs many test processes at once: either one
// process a test, or one process a whole test program. So each process
// works in a fresh folder of its own below the folder CTest starts it in,
// and each test in a fresh folder below that one, so that no test sees the
// files of another. The process folder is removed when every test passed
// and kept for inspection otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Moves each test into a folder of its own below the process folder (named
// after the test) and back to the process folder when it ends.
class TestFolders : public testing::EmptyTestEventListener {
 public:
  explicit TestFolders(fs::path root) : root_(std::move(root)) {}

  void OnTestStart(const testing::TestInfo& info) override {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name)
      if (c == '/') c = '_';
    const fs::path folder = root_ / name;
    std::error_code ec;
    fs::remove_all(folder, ec);
    fs::create_directories(folder, ec);
    fs::current_path(folder, ec);
  }

  void OnTestEnd(const testing::TestInfo&) override {
    std::error_code ec;
    fs::current_path(root_, ec);
  }

 private:
  fs::path root_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  std::string pattern = (fs::current_path() / "run.XXXXXX").string();
  fs::path folder;
  if (char* made = mkdtemp(pattern.data())) {
    folder = made;
    fs::current_path(folder);
    testing::UnitTest::GetInstance()->listeners().Append(new TestFolders(folder));
  }
  int status = RUN_ALL_TESTS();
  if (!folder.empty()) {
    std::error_code ec;
    fs::current_path(folder.parent_path(), ec);
    if (status == 0) fs::remove_all(folder, ec);
  }
  return status;
}
