#include "listen/register.h"

#include "listen/listener.h"

namespace fc {

void registerListenTypes(TypeRegistry& r) { r.add<listen::CallListener>(); }

}  // namespace fc
