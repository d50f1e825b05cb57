#include "engine/render/font_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "engine/render/renderer.h"

namespace fc {

namespace {

std::string lower(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

}  // namespace

FontFiles findFonts(const std::string& contentDir) {
  using render::kDejaVuBold;
  using render::kDejaVuRegular;
  FontFiles f;
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path dir = fs::path(contentDir) / "fonts";
  if (!contentDir.empty() && fs::is_directory(dir, ec)) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
      const std::string ext = lower(e.path().extension().string());
      if (e.is_regular_file(ec) && (ext == ".ttf" || ext == ".otf")) files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      const bool isBold = lower(p.filename().string()).find("bold") != std::string::npos;
      std::string& slot = isBold ? f.bold : f.regular;
      if (slot.empty()) slot = p.string();
    }
    if (f.regular.empty()) f.regular = f.bold;
    if (f.bold.empty()) f.bold = f.regular;
    if (!f.regular.empty()) return f;
  }
  if (fs::exists(kDejaVuRegular, ec)) f.regular = kDejaVuRegular;
  f.bold = fs::exists(kDejaVuBold, ec) ? kDejaVuBold : f.regular;
  return f;
}

}  // namespace fc
