/*
 * Makes LongPress known to a type registry under its described fields.
 */
#include "engine/input/register.h"

#include "engine/input/long_press.h"

namespace fc {

void registerInputTypes(TypeRegistry& registry) { registry.add<LongPress>(); }

}  // namespace fc
