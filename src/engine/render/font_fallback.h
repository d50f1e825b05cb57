#pragma once
// The system's fonts that draw what a text's own font cannot, found with fontconfig: the
// faces are listed once, the first time a character is missing, and each character's face
// is looked up once and kept.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace fc::render {

class FontFallback {
 public:
  static constexpr int kNone = -1;
  struct Face {
    std::string file;
    int index = 0;       // in a font collection (.ttc)
    int bitmapPx = 0;    // the one size a colour bitmap font (emoji) has; 0 when it scales
    bool failed = false; // could not be opened: never chosen again
  };

  FontFallback();
  ~FontFallback();
  FontFallback(const FontFallback&) = delete;
  FontFallback& operator=(const FontFallback&) = delete;

  // The face that draws `c`, or kNone when no face of the system has it. Emoji go to a
  // colour face before any other that has them.
  int faceFor(char32_t c);
  // Lifetime: the faces are listed once, so a face lives as long as the fallback.
  const Face& face(int k) const { return faces_[static_cast<std::size_t>(k)]; }
  // A face that could not be opened: the characters it had are looked up again without it.
  void markFailed(int k);
  // True when the font file `file` has a glyph for `c` (its table is read once per file).
  bool fileHas(const std::string& file, char32_t c);
  // Why the list of faces is empty ("" while it has not been made or has faces).
  const std::string& problem() const { return problem_; }

 private:
  void list();

  bool listed_ = false;
  std::string problem_;
  std::vector<Face> faces_;
  std::vector<void*> charsets_;  // FcCharSet*, one per face
  void* config_ = nullptr;       // FcConfig* they were found with
  void* fontSet_ = nullptr;      // FcFontSet* that owns them
  std::unordered_map<char32_t, int> chosen_;
  std::string mainFile_;
  void* mainCharset_ = nullptr;  // FcCharSet* of mainFile_
};

// The characters of `text` that neither the font file `mainFile` nor any fallback face can
// draw (controls and joiners need no glyph). Each is named once.
std::vector<char32_t> undrawable(const std::string& text, const std::string& mainFile, FontFallback& fallback);

}  // namespace fc::render
