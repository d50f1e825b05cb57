/*
 * Fills a type registry with the interface components, the input and content types and the app's
 * behaviour modules, and keeps one such registry for the whole process.
 */
#include "app/register.h"

#include "app/modules.h"
#include "engine/input/register.h"
#include "engine/content/register.h"
#include "engine/ui/components.h"
#include "engine/ui/register.h"

namespace fc {

void registerAllTypes(TypeRegistry& r) {
  r.add<Image>();
  r.add<RawImage>();
  r.add<Text>();
  r.add<AspectRatioFitter>();
  r.add<Button>();
  registerUiTypes(r);
  registerInputTypes(r);
  registerContentTypes(r);
  FC_REGISTER_BEHAVIOUR_MODULES(r);
}

const TypeRegistry& appTypes() {
  // C++ initialises a local static once, even with several threads calling.
  static const TypeRegistry registry = [] {
    TypeRegistry r;
    registerAllTypes(r);
    return r;
  }();
  return registry;
}

}  // namespace fc
