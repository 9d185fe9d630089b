#pragma once
// Timed routines: C++20 coroutines started on a component. The first step
// runs at once inside the start call; later steps resume from the frame loop
// after the per-frame updates (next frame, N seconds of scaled game time, a
// condition) or at the end of the frame, after it is drawn.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

class Component;

enum class WaitKind { None, NextFrame, Seconds, Until, EndOfFrame };

struct RoutineState;

// Coroutine return type. Write a routine as a member returning Routine and
// start it with Component::StartCoroutine.
class Routine {
 public:
  struct promise_type {
    WaitKind wait = WaitKind::None;
    double resumeAt = 0;            // game time for Seconds
    long long waitFrame = 0;        // frame on which the wait began
    std::function<bool()> until;    // predicate for Until
    std::exception_ptr error;
    RoutineState* state = nullptr;  // the scheduler's record of this routine

    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { error = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle h) : h_(h) {}
  Routine(Routine&& o) noexcept : h_(o.h_) { o.h_ = {}; }
  Routine& operator=(Routine&& o) noexcept {
    if (this != &o) {
      if (h_) h_.destroy();
      h_ = o.h_;
      o.h_ = {};
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (h_) h_.destroy();
  }
  Handle Release() {
    Handle h = h_;
    h_ = {};
    return h;
  }

 private:
  Handle h_;
};

// Tells whether a routine was started and whether it still runs.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineState> s) : s_(std::move(s)) {}
  bool Started() const { return static_cast<bool>(s_); }
  bool Running() const;
  explicit operator bool() const { return Started(); }
  const std::shared_ptr<RoutineState>& State() const { return s_; }

 private:
  std::shared_ptr<RoutineState> s_;
};

// Awaitables. `co_await NextFrame{}` resumes on the next frame;
// `co_await WaitForSeconds{s}` once s seconds of scaled game time have passed
// (never in the frame it began); `co_await WaitUntil{pred}` on the first later frame
// on which pred() holds, checked after the updates;
// `co_await EndOfFrame{}` after the current frame is drawn.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const;
  void await_resume() const noexcept {}
};
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept;
  void await_resume() const noexcept {}
};

}  // namespace engine
