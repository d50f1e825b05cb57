#pragma once
#include <coroutine>
#include <exception>
#include <utility>

namespace fc {

// A resumable routine: a member function of a behaviour that returns Routine and awaits
// `nextFrame()` or `waitSeconds(s)` between its steps. Move-only; owns its coroutine frame.
//
// The first step runs inside the call that creates it (up to the first co_await), so by the
// time a Routine is handed to Behaviour::startRoutine its first step is done. After that
// only the runtime's frame loop resumes it, once the wait is over:
//   co_await nextFrame();       resumes in the routine phase of the next frame;
//   co_await waitSeconds(s);    resumes in the first frame whose time is at least s later;
//                               waitSeconds(0) resumes in the next frame.
// A routine dies with the behaviour that started it. An exception thrown by a step ends the
// routine; the runtime logs it where it resumed the routine (or rethrows it to the caller of
// startRoutine, for the first step).
class Routine {
 public:
  struct promise_type {
    enum class Wait { None, Frame, Seconds };
    Wait wait = Wait::None;
    float seconds = 0.0f;
    std::exception_ptr error;

    Routine get_return_object() {
      return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_never initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      destroy();
      h_ = std::exchange(o.h_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() { destroy(); }

  explicit operator bool() const { return static_cast<bool>(h_); }
  bool done() const { return !h_ || h_.done(); }
  promise_type& promise() const { return h_.promise(); }
  // Runtime only: run the next step.
  void resume() {
    h_.promise().wait = promise_type::Wait::None;
    h_.resume();
  }
  // Rethrows what the last step threw, once.
  void rethrowIfFailed() {
    if (h_ && h_.promise().error) std::rethrow_exception(std::exchange(h_.promise().error, {}));
  }

 private:
  explicit Routine(Handle h) : h_(h) {}
  void destroy() {
    if (h_) h_.destroy();
    h_ = {};
  }
  Handle h_{};
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = Routine::promise_type::Wait::Frame; }
  void await_resume() const noexcept {}
};

struct WaitSeconds {
  float seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    h.promise().wait = Routine::promise_type::Wait::Seconds;
    h.promise().seconds = seconds;
  }
  void await_resume() const noexcept {}
};

inline NextFrame nextFrame() { return {}; }
inline WaitSeconds waitSeconds(float s) { return {s}; }

}  // namespace fc
