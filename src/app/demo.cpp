#include "app/demo.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/app.h"
#include "app/options.h"

namespace fc {

int demoCommand(const DemoOptions& options) {
  const std::string& out = options.out;
  const std::string& content = options.content;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(fs::path(out) / "steps", ec);
  if (ec) {
    std::fprintf(stderr, "fakecall demo: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }
  RunOptions opt;
  opt.contentDir = content.empty() ? defaultContentDir() : content;
  opt.headless = true;
  opt.script = (fs::path(opt.contentDir) / "demo" / "demo.script").string();
  opt.captureDir = (fs::path(out) / "steps").string();
  opt.logJsonl = (fs::path(out) / "log.jsonl").string();
  opt.audioOut = (fs::path(out) / "sound.wav").string();
  opt.permission = "ask";
  opt.quiet = true;
  opt.keepLog = true;
  opt.seed = 1;
  opt.frames = 60LL * 120;  // a bound, in case the script never quits

  App app(opt);
  if (!app.init()) {
    for (auto& e : app.errors()) std::fprintf(stderr, "error: %s\n", e.c_str());
    return 1;
  }
  int rc = app.run();
  auto failed = [&](const std::string& message) {
    std::fprintf(stderr, "error: %s\n", message.c_str());
    if (rc == 0) rc = 1;
  };
  const auto& entries = app.runtime().log().entries();
  {
    // Written whole under a temporary name, then renamed: never a cut log.txt.
    const fs::path txtPath = fs::path(out) / "log.txt";
    const fs::path tmp = fs::path(out) / "log.txt.part";
    std::ofstream txt(tmp, std::ios::binary);
    std::string line;
    for (auto& e : entries) {
      char head[64];
      std::snprintf(head, sizeof head, "[%6lld %9.3f] ", static_cast<long long>(e.frame), e.time);
      line.assign(head);
      if (e.level != LogLevel::Info) line += std::string(toString(e.level)) + ": ";
      appendTerminalSafe(line, e.message);
      line += '\n';
      txt << line;
    }
    txt.close();
    std::error_code rec;
    if (!txt) {
      fs::remove(tmp, rec);
      failed(txtPath.string() + ": the log could not be written");
    } else {
      fs::rename(tmp, txtPath, rec);
      if (rec) failed(txtPath.string() + ": the log could not be written (" + rec.message() + ")");
    }
  }
  std::string sheetError;
  const bool sheet = app.writeContactSheet((fs::path(out) / "contact-sheet.png").string(), &sheetError);
  if (!sheet && rc < 128) failed("contact sheet: " + sheetError);
  std::size_t beats = 0, answers = 0;
  for (auto& e : entries) {
    if (e.message == "beat") ++beats;
    if (e.message.rfind("ShowMSG", 0) == 0) ++answers;
  }
  std::printf("fakecall demo: %lld frames, %.1f s simulated, %zu log lines (%zu warnings, %zu errors), %zu beats\n",
              static_cast<long long>(app.runtime().clock().frame), app.runtime().clock().time, entries.size(),
              app.runtime().log().count(LogLevel::Warning), app.runtime().log().count(LogLevel::Error), beats);
  std::printf("  log:           %s\n", (fs::path(out) / "log.txt").c_str());
  std::printf("  log (JSONL):   %s\n", opt.logJsonl.c_str());
  std::printf("  steps:         %s (%zu PNG)\n", opt.captureDir.c_str(), app.captures().size());
  if (sheet)
    std::printf("  contact sheet: %s\n", (fs::path(out) / "contact-sheet.png").c_str());
  else
    std::printf("  contact sheet: not written (%s)\n", sheetError.c_str());
  std::printf("  sound:         %s\n", opt.audioOut.c_str());
  (void)answers;
  return rc;
}

}  // namespace fc
