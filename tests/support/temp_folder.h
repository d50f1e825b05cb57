#pragma once
// A folder of a test's own under the system's temporary folder, made fresh (so runs of
// other checkouts and other tests never meet in it) and removed with all it holds when the
// object goes. Its name starts with a readable prefix, so a folder left by a crashed run
// says which test made it.
#include <filesystem>
#include <string>
#include <string_view>

namespace fc::testing {

class TempFolder {
 public:
  // Makes <temp>/<prefix>-XXXXXX; throws (failing the test) when it cannot.
  explicit TempFolder(std::string_view prefix = "fc-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string string() const { return path_.string(); }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

  // `name` is a path inside the folder, or an absolute one (a path this folder gave).
  // Writes `bytes` to `name`, making the folders on the way; returns the file's path. Throws
  // when the file cannot be written whole.
  std::filesystem::path write(const std::filesystem::path& name, std::string_view bytes) const;
  // The bytes of `name`; "" when it cannot be read.
  std::string read(const std::filesystem::path& name) const;
  // The names in the folder (or in its folder `name`), hidden ones too, sorted and joined
  // by spaces: "" when it is empty, so a file left behind shows in the text.
  std::string entries(const std::filesystem::path& name = {}) const;

 private:
  std::filesystem::path path_;
};

}  // namespace fc::testing
