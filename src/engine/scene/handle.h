#pragma once
#include <cstdint>
#include <vector>

namespace fc {

// A slot and a generation. Slot 0 is never used, so a default handle is empty. When the
// object in a slot dies the slot's generation moves on, so old handles read as dead even
// after the slot is reused.
struct Handle {
  std::uint32_t slot = 0;
  std::uint32_t generation = 0;
  friend bool operator==(const Handle&, const Handle&) = default;
};

// The table of live scene objects and components. Main thread only.
class HandleTable {
 public:
  static Handle acquire();
  static void release(Handle h);
  static bool alive(Handle h) {
    auto& t = slots();
    return h.slot != 0 && h.slot < t.size() && t[h.slot].generation == h.generation && t[h.slot].live;
  }
  static std::size_t liveCount();

 private:
  struct Slot {
    std::uint32_t generation = 0;
    bool live = false;
  };
  static std::vector<Slot>& slots();
};

// Base of everything a Ref can point at: registers a handle for its lifetime.
class EngineObject {
 public:
  EngineObject() : handle_(HandleTable::acquire()) {}
  virtual ~EngineObject() { HandleTable::release(handle_); }
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  Handle handle() const { return handle_; }

 private:
  Handle handle_;
};

}  // namespace fc
