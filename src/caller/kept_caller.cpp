/*
 * Keeps one folder path in a small text file: a fixed header line, then the path and a newline.
 * The reader answers a missing file, or one outside that format, with an empty string.
 */
#include "caller/kept_caller.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fc::caller {

namespace fs = std::filesystem;

namespace {
constexpr const char* kHeader = "fakecall caller 1\n";  // the format's first line
constexpr std::uintmax_t kMaxBytes = 4096;              // a folder path and the header
}  // namespace

std::string keptCallerPath(const std::string& historyFile) {
  if (historyFile.empty()) return {};
  return (fs::path(historyFile).parent_path() / "caller.txt").string();
}

std::string readKeptCaller(const std::string& path) {
  std::error_code ec;
  // If the size cannot be read, file_size returns the largest uintmax_t, which fails the limit as
  // well.
  if (path.empty() || !fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxBytes || ec) return {};
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  const std::string text = ss.str();
  const std::string header = kHeader;
  if (text.compare(0, header.size(), header) != 0) return {};
  std::string dir = text.substr(header.size());
  // Takes off the one newline the writer adds; another one left means extra lines, and the file is
  // refused.
  if (!dir.empty() && dir.back() == '\n') dir.pop_back();
  if (dir.find('\n') != std::string::npos || dir.find('\0') != std::string::npos) return {};
  return dir;
}

bool writeKeptCaller(const std::string& path, const std::string& dir, std::string& error) {
  std::error_code ec;
  const fs::path file(path);
  // An error here is not reported: if the folder is still missing, opening the temporary file
  // fails below.
  if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
  const std::string temp = path + ".tmp";
  {
    // The block closes the stream before the rename, which Windows can refuse for an open file.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << kHeader << dir << '\n';
    out.flush();
    if (!out) {
      error = temp + ": cannot be written";
      if (fs::is_regular_file(temp, ec)) fs::remove(temp, ec);  // ours; anything else in the way stays
      return false;
    }
  }
  fs::rename(temp, path, ec);
  if (ec) {
    error = path + ": cannot be written (" + ec.message() + ")";
    fs::remove(temp, ec);
    return false;
  }
  return true;
}

}  // namespace fc::caller
