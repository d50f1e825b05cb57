#pragma once
#include <string>
#include <vector>

namespace fc {

// `fakecall demo [--out DIR]`: the headless, scripted, deterministic tour of the bundled
// content. Writes DIR/log.jsonl, DIR/log.txt, one PNG per step under DIR/steps/, DIR/contact-sheet.png and
// DIR/sound.wav, then prints where they are and a short summary. Returns the exit code.
int demoCommand(const std::vector<std::string>& args);

}  // namespace fc
