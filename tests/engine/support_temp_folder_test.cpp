// The tests' temporary folder: fresh for each object, gone with everything in it after.
#include <gtest/gtest.h>

#include <filesystem>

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
  }
  EXPECT_FALSE(fs::exists(kept));
  EXPECT_FALSE(fs::exists(other));
}

TEST(TempFolder, AFileThatCannotBeWrittenThrowsNamingIt) {
  const testing::TempFolder a("fc-folder-check");
  a.write("plain", "text");
  try {
    a.write("plain/under", "x");  // a file in the way of a folder
    ADD_FAILURE() << "no throw";
  } catch (const fs::filesystem_error& e) {
    EXPECT_NE(std::string(e.what()).find("plain"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace fc
