/*
 * Finds the run's one Services object by type, with no install step before it.
 */
#include "platform/services.h"

#include "engine/runtime/runtime.h"

namespace fc::platform {

Services& services(Runtime& runtime) { return runtime.services().get<Services>(); }

}  // namespace fc::platform
