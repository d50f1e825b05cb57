#pragma once
#include <memory>
#include <utility>
#include <vector>

namespace fc {

// What one run owns that the engine knows only by type: the platform's services (cameras,
// ad SDKs, share sheet, audio device...) and their settings. `own` takes an object for the
// run's lifetime; `get<T>` is the run's one T, made on first use. Everything goes in the
// reverse order it came, when the runtime clears the set after its scenes are gone.
// Main thread only.
class ServiceSet {
 public:
  ServiceSet() = default;
  ServiceSet(const ServiceSet&) = delete;
  ServiceSet& operator=(const ServiceSet&) = delete;
  ~ServiceSet() { clear(); }

  template <class T>
  T& own(std::unique_ptr<T> object) {
    T& ref = *object;
    entries_.push_back({nullptr, Owner(object.release(), [](void* p) { delete static_cast<T*>(p); })});
    return ref;
  }

  template <class T>
  T& get() {
    for (auto& e : entries_)
      if (e.key == &keyOf<T>) return *static_cast<T*>(e.owner.get());
    entries_.push_back({&keyOf<T>, Owner(new T(), [](void* p) { delete static_cast<T*>(p); })});
    return *static_cast<T*>(entries_.back().owner.get());
  }

  template <class T>
  T* find() const {
    for (auto& e : entries_)
      if (e.key == &keyOf<T>) return static_cast<T*>(e.owner.get());
    return nullptr;
  }

  // Destroys everything, the last added first. An object's destructor may still reach the
  // ones added before it.
  void clear() {
    while (!entries_.empty()) {
      Owner last = std::move(entries_.back().owner);
      entries_.pop_back();
      last.reset();
    }
  }

 private:
  using Owner = std::unique_ptr<void, void (*)(void*)>;
  struct Entry {
    const void* key;  // &keyOf<T> for get<T>'s entries, null for owned ones
    Owner owner;
  };
  template <class T>
  static constexpr char keyOf = 0;
  std::vector<Entry> entries_;
};

}  // namespace fc
