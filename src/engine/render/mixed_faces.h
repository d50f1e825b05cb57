#pragma once
// Where a mixed text's runs that its own font does not draw come from: on the desktop,
// fallback fonts found with fontconfig (mixed_faces.cpp); in the browser, the browser's own
// text drawing, which has the phone's fonts, emoji and right-to-left shaping
// (mixed_faces_web.cpp). Face 0 is always the text's own font, drawn by MixedText.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <SDL.h>

#include "engine/render/mixed_text.h"
#include "engine/render/text_runs.h"

namespace fc::render {

class MixedFaces {
 public:
  MixedFaces();
  ~MixedFaces();
  MixedFaces(const MixedFaces&) = delete;
  MixedFaces& operator=(const MixedFaces&) = delete;

  // The face that draws `c` in `look`: 0 for the text's own font.
  int faceOf(const MixedLook& look, char32_t c);
  // A run of a face other than 0: its width, and its pixels as tall as the text's own font
  // with the baseline where that font has it (nullptr when it cannot be drawn). The caller
  // frees the surface.
  int width(const MixedLook& look, const TextRun& run, const std::string& piece);
  SDL_Surface* draw(const MixedLook& look, const TextRun& run, const std::string& piece);
  void clear();
  std::vector<std::string> takeWarnings();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace fc::render
