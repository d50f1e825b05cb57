/*
 * Chooses the regular and bold font files: the content's own fonts folder first, then the system's
 * DejaVu files. Content files that cannot be used are noted in `refused`, which is returned even
 * when the system fonts are chosen.
 */
#include "engine/render/font_files.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "engine/render/renderer.h"
#include "engine/runtime/assets.h"

namespace fc {

namespace {

// The largest font file taken from the content (big families with every script are ~20 MB).
constexpr std::size_t kMaxFontFileBytes = 32u << 20;

std::string lower(std::string s) {
  // tolower is undefined for negative values, which a plain char may hold for non-ASCII bytes.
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
    // Directory order is unspecified; sorting makes the choice the same on each run.
    std::sort(files.begin(), files.end());
    for (const auto& p : files) {
      const bool isBold = lower(p.filename().string()).find("bold") != std::string::npos;
      std::string& slot = isBold ? f.bold : f.regular;
      // The first usable file of each kind wins: from A-Bold.ttf, B.ttf and C.ttf, bold is A,
      // regular is B, and C is never opened. A refused file leaves its slot empty for the next
      // one.
      if (!slot.empty()) continue;
      std::string why;
      const std::string real = openContentFile(contentDir, "fonts/" + p.filename().string(), kMaxFontFileBytes, nullptr, &why);
      if (real.empty())
        f.refused.push_back(why);
      else
        slot = real;
    }
    // A single usable font serves both weights, so after these two lines both slots are filled or
    // both are empty.
    if (f.regular.empty()) f.regular = f.bold;
    if (f.bold.empty()) f.bold = f.regular;
    if (!f.regular.empty()) return f;
  }
  if (fs::exists(kDejaVuRegular, ec)) f.regular = kDejaVuRegular;
  f.bold = fs::exists(kDejaVuBold, ec) ? kDejaVuBold : f.regular;
  return f;
}

}  // namespace fc
