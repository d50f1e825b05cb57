#pragma once
#include <string>
#include <vector>

namespace fc {

struct DemoOptions {
  std::string out = "demo-out";
  std::string content;  // empty: the bundled content
};

// `fakecall demo [--out DIR]`: the headless, scripted, deterministic tour of the bundled
// content. Writes DIR/log.jsonl, DIR/log.txt, one PNG per step under DIR/steps/, DIR/contact-sheet.png and
// DIR/sound.wav, then prints where they are and a short summary; then a listening call (a
// caller made at build time hearing a file of speech) into DIR/listening/ (log.txt,
// log.jsonl, steps/, sound.wav). Returns the exit code.
int demoCommand(const DemoOptions& options);

}  // namespace fc
