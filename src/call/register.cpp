#include "call/register.h"

#include "call/show_msg.h"
#include "call/timer.h"
#include "call/webcam.h"

namespace fc {

void registerCallTypes(TypeRegistry& registry) {
  registry.add<Webcam>();
  registry.add<Timer>();
  registry.add<ShowMSG>();
}

}  // namespace fc
