#include "navigation/register.h"

#include "navigation/open_scenes.h"

namespace fc {

void registerNavigationTypes(TypeRegistry& registry) {
  registry.add<OpenScenes>();
  registry.add<showbanner>();
}

}  // namespace fc
