/*
 * Makes the caller components known to a type registry, which must happen before CallSession::in
 * first creates the session, since it looks the type up there and throws when it is absent.
 */
#include "caller/register.h"

#include "caller/bindings.h"
#include "caller/chat.h"
#include "caller/flow.h"
#include "caller/picture_frame.h"
#include "caller/session.h"

namespace fc {

void registerCallerTypes(TypeRegistry& r) {
  r.add<caller::CallSession>();
  r.add<caller::CallerText>();
  r.add<caller::CallerPhoto>();
  r.add<caller::CallerVideo>();
  r.add<caller::CallerRingtone>();
  r.add<caller::CallerChat>();
  r.add<caller::SpeakOnShow>();
  r.add<caller::CallFlow>();
  r.add<caller::CallMenu>();
  r.add<caller::PictureFrame>();
}

}  // namespace fc
