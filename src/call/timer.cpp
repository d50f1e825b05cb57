#include "call/timer.h"

#include <string_view>

#include "engine/core/clock_text.h"
#include "engine/core/log.h"
#include "engine/ui/components.h"

namespace fc {

void Timer::describe(TypeBuilder<Timer>& t) {
  t.field("timer", &Timer::timer).field("CallAnsweredPanel", &Timer::CallAnsweredPanel);
}

void Timer::update() {
  if (!CallAnsweredPanel->activeSelf()) return;
  timer += deltaTime();
  char buf[48];
  const std::string_view clock(buf, formatCallClock(timer, buf));
  log().info(clock);
  getComponent<Text>()->text.assign(clock);
}

}  // namespace fc
