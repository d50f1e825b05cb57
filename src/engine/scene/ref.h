#pragma once
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/scene/handle.h"

namespace fc {

// Thrown when app code uses an empty or dead reference. The runtime catches it at every
// call into app code, logs one error line and skips the rest of that one operation.
class MissingReference : public std::runtime_error {
 public:
  explicit MissingReference(std::string what) : std::runtime_error(std::move(what)) {}
};

[[noreturn]] void throwMissingReference(const char* label, const char* typeName, bool dead);

// A checked handle to a scene object or a component. Empty by default; reads as empty once
// its target is destroyed. `->` and `*` on an empty or dead Ref throw MissingReference.
// The label names what the reference is for (the field name, or the lookup that made it)
// and must point at storage that lives as long as the Ref (field names and literals do).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(T* target, const char* label = nullptr)
      : ptr_(target),
        handle_(target ? target->handle() : Handle{}),
        table_(target ? target->handleTable() : nullptr),
        label_(label) {}

  bool valid() const { return ptr_ != nullptr && table_ && table_->alive(handle_); }
  explicit operator bool() const { return valid(); }
  // The target, or nullptr when empty or dead. Never throws.
  // Lifetime: the pointer is good only while the target lives (its scene may be replaced
  // between frames): keep the Ref, not the pointer.
  T* get() const { return valid() ? ptr_ : nullptr; }
  T* operator->() const { return &checked(); }
  T& operator*() const { return checked(); }
  T& checked() const {
    if (!valid()) throwMissingReference(label_, T::kTypeName, ptr_ != nullptr);
    return *ptr_;
  }
  const char* label() const { return label_; }
  void setLabel(const char* label) { label_ = label; }
  void reset() { *this = Ref(); }
  Handle handle() const { return handle_; }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  T* ptr_ = nullptr;
  Handle handle_{};
  std::shared_ptr<const HandleTable> table_;  // the target's run; kept so a late read is safe
  const char* label_ = nullptr;
};

}  // namespace fc
