#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/texture.h"
#include "engine/scene/component.h"
#include "engine/scene/ref.h"
#include "engine/scene/value.h"
#include "engine/ui/overlay.h"

namespace fc {

template <class T> class TypeBuilder;

// A decoded picture file (PNG), RGBA8. Immutable once loaded; shared by every user.
class ImageAsset final : public Texture {
 public:
  ImageAsset(std::string name, int w, int h, std::vector<std::uint8_t> rgba)
      : name_(std::move(name)), w_(w), h_(h), rgba_(std::move(rgba)) {}
  const std::string& name() const { return name_; }
  int width() const override { return w_; }
  int height() const override { return h_; }
  std::span<const std::uint8_t> pixels() const override { return rgba_; }
  std::uint64_t version() const override { return 1; }

 private:
  std::string name_;
  int w_, h_;
  std::vector<std::uint8_t> rgba_;
};

// A filled rectangle, or a sprite tinted by `color`.
class Image : public Component {
 public:
  static constexpr const char* kTypeName = "Image";
  static void describe(TypeBuilder<Image>& t);
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  std::shared_ptr<const ImageAsset> sprite;
  bool preserveAspect = false;
  // Draw as a rounded rectangle with this corner radius (canvas units); 0 for square.
  float cornerRadius = 0.0f;
  bool raycastTarget = true;
};

// Shows any texture (a camera picture, a frame of a video), tinted by `color`.
// The texture is shared with whoever made it; the image only displays it.
class RawImage : public Component {
 public:
  static constexpr const char* kTypeName = "RawImage";
  static void describe(TypeBuilder<RawImage>& t);
  Color color{1.0f, 1.0f, 1.0f, 1.0f};
  std::shared_ptr<const ImageAsset> sprite;  // a picture from the content, if any
  std::shared_ptr<Texture> texture;          // set at run time; drawn instead of sprite
  float cornerRadius = 0.0f;
  // Lifetime: held by `texture` or `sprite`: valid until they change.
  const Texture* shown() const { return texture ? texture.get() : sprite.get(); }
};

class Text : public Component {
 public:
  static constexpr const char* kTypeName = "Text";
  static void describe(TypeBuilder<Text>& t);
  std::string text;
  float fontSize = 40.0f;  // canvas units
  Color color{0.0f, 0.0f, 0.0f, 1.0f};
  std::string alignment = "center";  // topLeft, top, topRight, left, center, right, bottomLeft, bottom, bottomRight
  bool bold = false;
  bool wrap = true;
  TextAlign align() const;
};

// Sizes its own rect to an aspect ratio (width / height) in one of the usual modes.
class AspectRatioFitter : public Component {
 public:
  static constexpr const char* kTypeName = "AspectRatioFitter";
  static void describe(TypeBuilder<AspectRatioFitter>& t);
  // none, widthControlsHeight, heightControlsWidth, fitInParent, envelopeParent
  std::string aspectMode = "fitInParent";
  float aspectRatio = 1.0f;
  void setAspectRatio(float r) { aspectRatio = r; }
};

// One call a button makes when tapped: an operation of a component (or of the object
// itself, when `component` is empty: the built-in "SetActive") with an optional argument.
struct PersistentCall {
  Ref<SceneObject> target;
  std::string component;  // empty: the object's own operations
  std::string op;
  Value arg;
};

class Button : public Component {
 public:
  static constexpr const char* kTypeName = "Button";
  static void describe(TypeBuilder<Button>& t);
  std::vector<PersistentCall> onClick;
  bool interactable = true;
};

}  // namespace fc
