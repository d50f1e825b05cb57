#pragma once
// The system fonts used when the content brings none (findFonts in engine/render/renderer.h).

namespace fc::render {

inline constexpr const char* kDejaVuRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* kDejaVuBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

}  // namespace fc::render
