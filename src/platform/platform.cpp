/*
 * Keeps one Platform among the run's services and finds it there by type, so install must come
 * before of.
 */
#include "platform/platform.h"

#include <memory>

#include "engine/runtime/runtime.h"

namespace fc::platform {

Platform& install(Runtime& runtime) { return runtime.services().add(std::make_unique<Platform>()); }

Platform& of(Runtime& runtime) { return runtime.services().get<Platform>(); }

}  // namespace fc::platform
