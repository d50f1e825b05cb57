/*
 * Adds the vertical stack layout component to the type registry the caller passes in.
 */
#include "engine/ui/register.h"

#include "engine/ui/stack.h"

namespace fc {

void registerUiTypes(TypeRegistry& registry) {
  registry.add<VerticalStack>();
}

}  // namespace fc
