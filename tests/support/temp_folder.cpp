#include "support/temp_folder.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

namespace fc::testing {

namespace fs = std::filesystem;

namespace {

// The folders alive in this process, each with the process that made it. A death test's
// child ends with std::exit, which runs no destructor: its folders go at exit instead. A
// forked child inherits its parent's list and leaves those folders alone.
struct AliveFolders {
  std::mutex mutex;
  std::map<fs::path, pid_t> folders;
};

void removeAtExit();

AliveFolders& alive() {
  static AliveFolders* list = [] {
    auto* made = new AliveFolders;  // never freed: it is read at exit, after static destructors may run
    std::atexit(removeAtExit);
    return made;
  }();
  return *list;
}

void removeAtExit() {
  AliveFolders& a = alive();
  std::lock_guard lock(a.mutex);
  for (const auto& [path, owner] : a.folders) {
    std::error_code ec;
    if (owner == ::getpid()) fs::remove_all(path, ec);
  }
}

}  // namespace

TempFolder::TempFolder(std::string_view prefix) {
  std::string name = (fs::temp_directory_path() / prefix).string() + "-XXXXXX";
  std::vector<char> buffer(name.begin(), name.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data()))
    throw fs::filesystem_error("cannot make a temporary folder", fs::path(name),
                               std::error_code(errno, std::generic_category()));
  path_ = buffer.data();
  AliveFolders& a = alive();
  std::lock_guard lock(a.mutex);
  a.folders[path_] = ::getpid();
}

TempFolder::~TempFolder() {
  {
    AliveFolders& a = alive();
    std::lock_guard lock(a.mutex);
    a.folders.erase(path_);
  }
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

std::string TempFolder::entries(const fs::path& name) const {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(path_ / name)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string joined;
  for (const auto& n : names) joined += (joined.empty() ? "" : " ") + n;
  return joined;
}

}  // namespace fc::testing
