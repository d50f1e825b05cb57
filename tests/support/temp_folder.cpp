#include "support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

namespace fc::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
  std::string name = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    throw fs::filesystem_error("cannot make a temporary folder", fs::path(name),
                               std::error_code(errno, std::generic_category()));
  path_ = buffer.data();
}

TempFolder::~TempFolder() {
  std::error_code ec;  // a destructor never throws; what a test made unremovable stays
  fs::remove_all(path_, ec);
}

fs::path TempFolder::write(const fs::path& name, std::string_view bytes) const {
  const fs::path file = path_ / name;
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out)
    throw fs::filesystem_error("cannot write the test file", file, std::make_error_code(std::errc::io_error));
  return file;
}

std::string TempFolder::read(const fs::path& name) const {
  std::ifstream in(path_ / name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace fc::testing
