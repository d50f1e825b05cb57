#pragma once
#include <cstdint>
#include <memory>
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

// The live scene objects and components of one run. The runtime makes it; its scenes, their
// objects and every Ref share it, so a Ref kept past its run reads as dead instead of
// reading freed memory. Main thread only.
class HandleTable {
 public:
  HandleTable() : slots_(1) {}
  HandleTable(const HandleTable&) = delete;
  HandleTable& operator=(const HandleTable&) = delete;

  Handle acquire();
  void release(Handle h);
  bool alive(Handle h) const {
    return h.slot != 0 && h.slot < slots_.size() && slots_[h.slot].generation == h.generation && slots_[h.slot].live;
  }
  std::size_t liveCount() const { return live_; }

 private:
  struct Slot {
    std::uint32_t generation = 0;
    bool live = false;
  };
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t live_ = 0;
};

// Base of everything a Ref can point at. It has a handle from the moment it joins a scene
// (Scene::createObject, Scene::addComponent) until it is destroyed; before that, Refs to it
// read as empty.
class EngineObject {
 public:
  EngineObject() = default;
  virtual ~EngineObject() {
    if (table_) table_->release(handle_);
  }
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  Handle handle() const { return handle_; }
  const std::shared_ptr<HandleTable>& handleTable() const { return table_; }

 private:
  friend class Scene;
  void enter(const std::shared_ptr<HandleTable>& table) {
    if (table_) return;
    table_ = table;
    handle_ = table_->acquire();
  }
  std::shared_ptr<HandleTable> table_;
  Handle handle_;
};

}  // namespace fc
