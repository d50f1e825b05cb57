/*
 * Picks a system font for each character that a text's own font lacks. The first lookup in faceFor
 * lists the fonts through fontconfig, and each answer is then kept in a map until markFailed drops
 * it. A face number indexes both the faces and their charsets, so the two vectors must grow
 * together. The charsets are borrowed from the font set, which therefore lives until the
 * destructor.
 */
#include "engine/render/font_fallback.h"

#include <algorithm>

#include <fontconfig/fontconfig.h>

#include "engine/render/text_runs.h"

namespace fc::render {

namespace {
FcCharSet* charsetOf(void* p) { return static_cast<FcCharSet*>(p); }
}  // namespace

FontFallback::FontFallback() = default;

FontFallback::~FontFallback() {
  if (fontSet_) FcFontSetDestroy(static_cast<FcFontSet*>(fontSet_));
  if (config_) FcConfigDestroy(static_cast<FcConfig*>(config_));
  if (mainCharset_) FcCharSetDestroy(charsetOf(mainCharset_));
}

void FontFallback::list() {
  // Set first, so a failed listing is not tried again for every missing character.
  listed_ = true;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    problem_ = "fontconfig cannot read its configuration: no fallback fonts";
    return;
  }
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif"));
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  // The result is in order of preference, which faceFor relies on by taking the first match.
  // FcFalse keeps fonts that add no new characters, so there is still a second choice when one
  // cannot be opened.
  FcFontSet* set = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  FcPatternDestroy(pattern);
  config_ = config;  // its caches hold the fonts' charsets
  fontSet_ = set;
  for (int i = 0; set && i < set->nfont; ++i) {
    FcChar8* file = nullptr;
    FcCharSet* cs = nullptr;
    // Skipped before either vector grows, which keeps their indices in step.
    if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch)
      continue;
    Face f;
    f.file = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &f.index);
    FcBool colour = FcFalse;
    double px = 0.0;
    if (FcPatternGetBool(set->fonts[i], FC_COLOR, 0, &colour) == FcResultMatch && colour &&
        FcPatternGetDouble(set->fonts[i], FC_PIXEL_SIZE, 0, &px) == FcResultMatch)
      f.bitmapPx = static_cast<int>(px);
    faces_.push_back(std::move(f));
    charsets_.push_back(cs);
  }
  if (faces_.empty()) problem_ = "fontconfig lists no fonts: no fallback fonts";
}

int FontFallback::faceFor(char32_t c) {
  if (auto it = chosen_.find(c); it != chosen_.end()) return it->second;
  if (!listed_) list();
  int best = kNone;
  // Emoji start at pass 0, which accepts colour bitmap faces only; pass 1 takes any face. If faces
  // 0 and 2 both have an emoji and only 2 is a bitmap face, 2 wins. Other characters go straight
  // to pass 1.
  for (int pass = isEmoji(c) ? 0 : 1; pass < 2 && best == kNone; ++pass)
    for (std::size_t k = 0; k < faces_.size(); ++k)
      if (!faces_[k].failed && (pass == 1 || faces_[k].bitmapPx > 0) &&
          FcCharSetHasChar(charsetOf(charsets_[k]), static_cast<FcChar32>(c))) {
        best = static_cast<int>(k);
        break;
      }
  // kNone is kept too, so a character no face has is searched for once.
  chosen_.emplace(c, best);
  return best;
}

void FontFallback::markFailed(int k) {
  faces_[static_cast<std::size_t>(k)].failed = true;
  // Only answers naming this face are dropped: losing a face cannot change a kNone or another
  // face's answer.
  std::erase_if(chosen_, [k](const auto& e) { return e.second == k; });
}

bool FontFallback::fileHas(const std::string& file, char32_t c) {
  if (file != mainFile_) {
    if (mainCharset_) FcCharSetDestroy(charsetOf(mainCharset_));
    mainCharset_ = nullptr;
    // Stored even if the query below fails; the file then counts as having no characters and is
    // not read again while it stays the current one.
    mainFile_ = file;
    int count = 0;
    if (FcPattern* p = FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(file.c_str()), 0, nullptr, &count)) {
      FcCharSet* cs = nullptr;
      // The copy holds its own reference, so it outlives the pattern destroyed next.
      if (FcPatternGetCharSet(p, FC_CHARSET, 0, &cs) == FcResultMatch) mainCharset_ = FcCharSetCopy(cs);
      FcPatternDestroy(p);
    }
  }
  return mainCharset_ && FcCharSetHasChar(charsetOf(mainCharset_), static_cast<FcChar32>(c));
}

std::vector<char32_t> undrawable(const std::string& text, const std::string& mainFile, FontFallback& fallback) {
  std::vector<char32_t> out;
  for (const CodePoint& cp : decodeUtf8(text)) {
    if (isControl(cp.c) || joinsPrevious(cp.c) || std::find(out.begin(), out.end(), cp.c) != out.end()) continue;
    if (!fallback.fileHas(mainFile, cp.c) && fallback.faceFor(cp.c) == FontFallback::kNone) out.push_back(cp.c);
  }
  return out;
}

}  // namespace fc::render
