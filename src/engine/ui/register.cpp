#include "engine/ui/register.h"

#include "engine/ui/long_press.h"
#include "engine/ui/stack.h"

namespace fc {

void registerUiTypes(TypeRegistry& registry) {
  registry.add<VerticalStack>();
  registry.add<LongPress>();
}

}  // namespace fc
