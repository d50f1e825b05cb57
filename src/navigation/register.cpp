/*
 * Adds this folder's behaviour types to the registry that the caller passes in.
 */
#include "navigation/register.h"

#include "navigation/app_identity.h"
#include "navigation/open_scenes.h"

namespace fc {

void registerNavigationTypes(TypeRegistry& registry) {
  registry.add<OpenScenes>();
  registry.add<showbanner>();
  registry.add<AppTitle>();
}

}  // namespace fc
