// The tests' temporary folder: fresh for each object, gone with everything in it after.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_folder.h"

namespace fc {
namespace {

namespace fs = std::filesystem;

TEST(TempFolder, EachIsFreshUnderTheTempFolderAndGoesWithAllItHolds) {
  fs::path kept, other;
  {
    const testing::TempFolder a("fc-folder-check");
    const testing::TempFolder b("fc-folder-check");
    kept = a.path();
    other = b.path();
    EXPECT_NE(a.path(), b.path());
    EXPECT_EQ(a.path().parent_path(), fs::temp_directory_path());
    EXPECT_EQ(a.path().filename().string().rfind("fc-folder-check-", 0), 0u) << a.path();
    EXPECT_TRUE(fs::is_directory(a.path()));
    EXPECT_TRUE(fs::is_empty(a.path()));
    const fs::path file = a.write("deep/er/file.bin", std::string("x\0y", 3));
    EXPECT_EQ(file, a / "deep/er/file.bin");
    EXPECT_EQ(fs::file_size(file), 3u);
    EXPECT_EQ(a.read("deep/er/file.bin"), std::string("x\0y", 3));
    a.write("deep/er/file.bin", "z");  // written again, not appended
    EXPECT_EQ(a.read("deep/er/file.bin"), "z");
    EXPECT_EQ(a.read("missing"), "");
    EXPECT_EQ(b.entries(), "");
    b.write("z", "");
    b.write(".hidden", "");
    b.write("a/in", "");
    EXPECT_EQ(b.entries(), ".hidden a z");  // sorted, hidden names too
    EXPECT_EQ(b.entries("a"), "in");
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(other));
}

TEST(TempFolder, AFileThatCannotBeWrittenThrowsNamingIt) {
  const testing::TempFolder a("fc-folder-check");
  a.write("plain", "text");
  a.write("folder/inside", "text");
  // A file in the way of a folder on the way; a folder where the file goes.
  for (const std::string name : {"plain/under", "folder"}) {
    SCOPED_TRACE(name);
    try {
      a.write(name, "x");
      ADD_FAILURE() << "no throw";
    } catch (const fs::filesystem_error& e) {
      const std::string inTheWay = a.string() + "/" + name.substr(0, name.find('/'));
      EXPECT_NE(std::string(e.what()).find(inTheWay), std::string::npos) << e.what();
    }
  }
}

// The folders whose names start with `prefix` in the system's temporary folder.
int foldersNamed(const std::string& prefix) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

// In the child: a folder of its own with a file in it, then an exit that runs no destructor.
void makeAFolderAndExit(const std::string& prefix) {
  const testing::TempFolder mine(prefix);
  mine.write("a/b.txt", "kept?");
  std::exit(0);
}

// A death test's child ends with std::exit: its folder goes all the same, and the parent's
// folder, which a forked child knows of too, stays.
TEST(TempFolder, AProcessThatExitsWithoutDestructorsLeavesNoFolderAndTheParentsStays) {
  GTEST_FLAG_SET(death_test_style, "fast");  // forked: the child inherits the parent's folder
  const std::string prefix = "fc-folder-exit-" + std::to_string(::getpid());
  const testing::TempFolder parents(prefix + "-parent");
  EXPECT_EXIT(makeAFolderAndExit(prefix + "-child"), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(foldersNamed(prefix + "-child"), 0);
  EXPECT_TRUE(fs::is_directory(parents.path()));
}

}  // namespace
}  // namespace fc
