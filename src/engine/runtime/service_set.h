#pragma once
#include <concepts>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace fc {

// A service that can be registered under its type: it names itself, for the error when a run
// asks for it and nobody registered it.
template <class T>
concept NamedService = requires {
  { T::kServiceName } -> std::convertible_to<const char*>;
};

// Asked of a run that has no such service, or registered twice. Thrown, so a behaviour's
// awake or update that needs the service logs one error naming it, as a missing reference does.
class ServiceError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The run's services: what one run owns that the engine knows only by type (the platform's
// cameras, ad SDKs, share sheet, sound output..., the pointer, what behaviours see of them).
// `add<T>` registers the run's one T, which `get<T>` and `find<T>` then return; `own` keeps
// an object for the run that nobody looks up. Nothing is made on demand: whoever puts the run
// together registers what its behaviours need. Everything goes in the reverse order it came,
// when the runtime clears the set after its scenes are gone. Main thread only.
class ServiceSet {
 public:
  ServiceSet() = default;
  ServiceSet(const ServiceSet&) = delete;
  ServiceSet& operator=(const ServiceSet&) = delete;
  ~ServiceSet() { clear(); }

  // Lifetime: the object lives until the set is cleared (the run's end).
  template <class T>
  T& own(std::unique_ptr<T> object) {
    return keep<T>(nullptr, std::move(object));
  }

  // Registers `service` as the run's T. A second T is refused with a ServiceError.
  // Lifetime: as own.
  template <NamedService T>
  T& add(std::unique_ptr<T> service) {
    if (find<T>()) throw ServiceError(std::string("the ") + T::kServiceName + " service is already registered in this run");
    return keep<T>(&keyOf<T>, std::move(service));
  }

  // The run's T; a ServiceError naming it when none was registered.
  // Lifetime: valid until the set is cleared.
  template <NamedService T>
  T& get() const {
    if (T* found = find<T>()) return *found;
    throw ServiceError(std::string("no ") + T::kServiceName + " service is registered in this run");
  }

  // The run's T, or null when none was registered. Lifetime: as get.
  template <NamedService T>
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
    const void* key;  // &keyOf<T> for registered services, null for objects only owned
    Owner owner;
  };
  template <class T>
  static constexpr char keyOf = 0;

  template <class T>
  T& keep(const void* key, std::unique_ptr<T> object) {
    T& ref = *object;
    entries_.push_back({key, Owner(object.release(), [](void* p) { delete static_cast<T*>(p); })});
    return ref;
  }

  std::vector<Entry> entries_;
};

}  // namespace fc
