#include "app/register.h"

#include "engine/ui/components.h"
#if __has_include("engine/audio/register.h")
#include "engine/audio/register.h"
#define FAKECALL_HAS_AUDIO_SOURCE 1
#endif
#ifdef FAKECALL_HAS_CALL
#include "call/register.h"
#endif
#ifdef FAKECALL_HAS_NAVIGATION
#include "navigation/register.h"
#endif
#ifdef FAKECALL_HAS_AUDIO_FX
#include "audio_fx/register.h"
#endif
#ifdef FAKECALL_HAS_ADS
#include "ads/register.h"
#endif
#ifdef FAKECALL_HAS_CALLER
#include "caller/register.h"
#endif
#if __has_include("engine/content/register.h")
#include "engine/content/register.h"
#define FAKECALL_HAS_CONTENT_TYPES 1
#endif
#if __has_include("engine/ui/register.h")
#include "engine/ui/register.h"
#define FAKECALL_HAS_UI_REGISTER 1
#endif

namespace fc {

void registerAllTypes(TypeRegistry& r) {
  r.add<Image>();
  r.add<RawImage>();
  r.add<Text>();
  r.add<AspectRatioFitter>();
  r.add<Button>();
#ifdef FAKECALL_HAS_UI_REGISTER
  registerUiTypes(r);
#endif
#ifdef FAKECALL_HAS_AUDIO_SOURCE
  registerAudioTypes(r);
#endif
#ifdef FAKECALL_HAS_CONTENT_TYPES
  registerContentTypes(r);
#endif
#ifdef FAKECALL_HAS_CALL
  registerCallTypes(r);
#endif
#ifdef FAKECALL_HAS_NAVIGATION
  registerNavigationTypes(r);
#endif
#ifdef FAKECALL_HAS_AUDIO_FX
  registerAudioFxTypes(r);
#endif
#ifdef FAKECALL_HAS_ADS
  registerAdsTypes(r);
#endif
#ifdef FAKECALL_HAS_CALLER
  registerCallerTypes(r);
#endif
}

const TypeRegistry& appTypes() {
  static const TypeRegistry registry = [] {
    TypeRegistry r;
    registerAllTypes(r);
    return r;
  }();
  return registry;
}

}  // namespace fc
