#pragma once
#include "engine/scene/types.h"

namespace fc {

// The caller profile components: CallSession, the bindings, CallerChat, CallFlow, CallMenu.
void registerCallerTypes(TypeRegistry& registry);

}  // namespace fc
