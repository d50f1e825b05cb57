#include "engine/scene/handle.h"

namespace fc {

namespace {
std::vector<std::uint32_t>& freeSlots() {
  static std::vector<std::uint32_t> f;
  return f;
}
std::size_t gLive = 0;
}  // namespace

std::vector<HandleTable::Slot>& HandleTable::slots() {
  static std::vector<Slot> s(1);
  return s;
}

Handle HandleTable::acquire() {
  auto& t = slots();
  auto& f = freeSlots();
  std::uint32_t slot;
  if (!f.empty()) {
    slot = f.back();
    f.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(t.size());
    t.push_back({});
  }
  t[slot].live = true;
  ++gLive;
  return {slot, t[slot].generation};
}

void HandleTable::release(Handle h) {
  auto& t = slots();
  if (h.slot == 0 || h.slot >= t.size() || !t[h.slot].live || t[h.slot].generation != h.generation) return;
  t[h.slot].live = false;
  ++t[h.slot].generation;
  freeSlots().push_back(h.slot);
  --gLive;
}

std::size_t HandleTable::liveCount() { return gLive; }

}  // namespace fc
