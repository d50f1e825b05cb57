#include "call/register.h"

#include "call/timer.h"
#include "call/webcam.h"

namespace fc {

void registerCallTypes(TypeRegistry& registry) {
  registry.add<Webcam>();
  registry.add<Timer>();
}

}  // namespace fc
