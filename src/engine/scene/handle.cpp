/*
 * Hands out slots, the last freed one first, and grows the table when none is free.
 */
#include "engine/scene/handle.h"

namespace fc {

Handle HandleTable::acquire() {
  std::uint32_t slot;
  if (!free_.empty()) {
    slot = free_.back();
    free_.pop_back();
  } else {
    slot = static_cast<std::uint32_t>(slots_.size());
    slots_.push_back({});
  }
  slots_[slot].live = true;
  ++live_;
  return {slot, slots_[slot].generation};
}

void HandleTable::release(Handle h) {
  // Without this check a repeated release would list the slot twice, and two objects could then
  // share it.
  if (!alive(h)) return;
  slots_[h.slot].live = false;
  ++slots_[h.slot].generation;
  free_.push_back(h.slot);
  --live_;
}

}  // namespace fc
