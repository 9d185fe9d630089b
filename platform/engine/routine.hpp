#pragma once
// Timed routines: C++20 coroutines started on a component. The first step
// runs at once inside the start call; later steps resume from the frame loop
// after the per-frame updates (next frame, N seconds of scaled game time, a
// condition) or at the end of the frame, after it is drawn.
//
// The scheduling record of a routine lives in its coroutine frame, so the
// frame loop touches one block of memory per routine; a small shared status
// outlives the frame so that handles can tell whether it still runs. The
// engine keeps one list per kind of wait, so a frame visits only the
// routines that may resume in it.
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>

namespace engine {

class Component;

enum class WaitKind : unsigned char { None, NextFrame, Seconds, Until, EndOfFrame };

namespace detail {
// The running engine's frame clock, read by the awaitables when they suspend.
struct FrameClock {
  long long frame = 0;
  double time = 0;
};
inline FrameClock* gClock = nullptr;
}  // namespace detail

struct RoutineStatus;
struct NextFrame;
struct EndOfFrame;

// Coroutine return type. Write a routine as a member returning Routine and
// start it with Component::StartCoroutine.
class Routine {
 public:
  struct promise_type {
    // The little the frame loop reads on every resume, kept small so that
    // the routine's own variables share the first cache line of its frame.
    // The rest of the scheduling record is in the status.
    // Set while the engine resumes the routine outside its walk of the
    // next-frame waits (that walk tells the one it runs by its handle).
    bool executing = false;
    // Set by a stop request while the routine runs, and when it has run to
    // its end or thrown: one flag for the frame loop to read.
    bool ending = false;
    // What the routine waits for (written by the awaitable as it suspends)
    // and the engine list it is in. Kept apart from the flags above: reading
    // them as one word right after the routine wrote `wait` stalls the load.
    alignas(4) WaitKind wait = WaitKind::None;
    WaitKind listed = WaitKind::None;
    // The status stays alive for as long as the frame (see RoutineStatus::self).
    RoutineStatus* status = nullptr;

    // A user-provided constructor: with an implicit one, g++ 12 lays the
    // copies of a coroutine's parameters over the start of the promise.
    promise_type() noexcept {}

    void Suspend(WaitKind k);  // a timed or conditional wait begins
    // The waits without data are written straight into the promise: through
    // the handle given to await_suspend, the compiler keeps a copy of the
    // handle in the frame and reads it back on every suspension.
    std::suspend_always await_transform(NextFrame) noexcept;
    std::suspend_always await_transform(EndOfFrame) noexcept;
    template <class Awaitable>
    Awaitable&& await_transform(Awaitable&& a) noexcept {
      return static_cast<Awaitable&&>(a);
    }
    Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept {
      ending = true;
      return {};
    }
    void return_void() {}
    void unhandled_exception();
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

// Shared between the scheduler and the handles given out; also the part of
// the scheduling record that only waits other than the next frame use.
struct RoutineStatus {
  Routine::Handle handle;  // none once the routine has ended
  Component* owner = nullptr;
  bool running = true;
  bool stopRequested = false;
  long long waitFrame = 0;  // frame on which a timed or conditional wait began
  double resumeAt = 0;      // game time, for Seconds
  std::size_t slot = 0;     // index in the engine's list for its wait
  std::unique_ptr<std::function<bool()>> until;
  std::exception_ptr error;
  // Held while the coroutine frame exists, so the plain pointer in its
  // promise never dangles; the engine drops it when it destroys the frame.
  std::shared_ptr<RoutineStatus> self;
};

inline void Routine::promise_type::Suspend(WaitKind k) {
  wait = k;
  if (status && detail::gClock) status->waitFrame = detail::gClock->frame;
}
inline void Routine::promise_type::unhandled_exception() {
  if (status) status->error = std::current_exception();
}

// Tells whether a routine was started and whether it still runs.
class RoutineHandle {
 public:
  RoutineHandle() = default;
  explicit RoutineHandle(std::shared_ptr<RoutineStatus> s) : s_(std::move(s)) {}
  bool Started() const { return static_cast<bool>(s_); }
  bool Running() const { return s_ && s_->running && !s_->stopRequested; }
  explicit operator bool() const { return Started(); }
  const std::shared_ptr<RoutineStatus>& Status() const { return s_; }

 private:
  std::shared_ptr<RoutineStatus> s_;
};

// Awaitables. `co_await NextFrame{}` resumes on the next frame;
// `co_await WaitForSeconds{s}` once s seconds of scaled game time have passed
// (never in the frame it began); `co_await WaitUntil{pred}` on the first later
// frame on which pred() holds, checked after the updates;
// `co_await EndOfFrame{}` after the current frame is drawn.
struct NextFrame {
  bool await_ready() const noexcept { return false; }
  // The engine tells a new next-frame wait by its place in the list, so the
  // most common wait records nothing else.
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::NextFrame; }
  void await_resume() const noexcept {}
};
struct WaitForSeconds {
  double seconds;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept {
    if (h.promise().status) h.promise().status->resumeAt = (detail::gClock ? detail::gClock->time : 0.0) + seconds;
    h.promise().Suspend(WaitKind::Seconds);
  }
  void await_resume() const noexcept {}
};
struct WaitUntil {
  std::function<bool()> condition;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const {
    if (h.promise().status) h.promise().status->until = std::make_unique<std::function<bool()>>(condition);
    h.promise().Suspend(WaitKind::Until);
  }
  void await_resume() const noexcept {}
};
struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Routine::Handle h) const noexcept { h.promise().wait = WaitKind::EndOfFrame; }
  void await_resume() const noexcept {}
};

inline std::suspend_always Routine::promise_type::await_transform(NextFrame) noexcept {
  wait = WaitKind::NextFrame;
  return {};
}
inline std::suspend_always Routine::promise_type::await_transform(EndOfFrame) noexcept {
  wait = WaitKind::EndOfFrame;
  return {};
}

}  // namespace engine
