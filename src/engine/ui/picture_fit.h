#pragma once
// Pictures shaped the way a phone shows a contact: filling a frame without distortion
// (cover) and cut into a circle.
#include <memory>

#include "engine/core/math.h"
#include "engine/ui/overlay.h"

namespace fc {

class ImageAsset;

// The part of a srcW x srcH picture that covers a frame of aspect `frameAspect`
// (width / height): the largest centred rectangle of that aspect, in source pixels.
RectF coverCrop(int srcW, int srcH, float frameAspect);

// The picture scaled to fill outW x outH without distortion: centred, the overflow cut
// off (bilinear filtering; each output pixel averages the source area it covers when
// shrinking). nullptr for an empty source or a size below 1.
std::shared_ptr<const ImageAsset> coverFit(const ImageAsset& src, int outW, int outH);

// A copy whose pixels outside the circle inscribed in the picture are transparent, with
// a one-pixel soft edge; a picture that is not square is first cover-fitted to a square
// of its shorter side.
std::shared_ptr<const ImageAsset> circleCut(const ImageAsset& src);

}  // namespace fc
