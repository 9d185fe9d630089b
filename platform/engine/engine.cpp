/*
 * Runs the frame loop of an engine and the scheduling behind it: component callbacks, timed
 * routines and deferred destruction. Step advances the clock, then drives the core through its
 * passes over vectors of components and suspended routines. Callbacks may change those vectors
 * mid-pass, so additions are appended and removals from the indexed lists leave empty entries to
 * be squeezed out later. A resumed routine keeps its place, is listed anew by Place or is
 * destroyed by Finish. The time functions and the stopwatch read whichever engine is current.
 */
#include "platform/engine/engine.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "platform/engine/callback.hpp"
#include "platform/engine/engine_internal.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"

namespace engine {

namespace {
// Top of a chain of engines linked through previous_. Each destructor puts back what its
// constructor found, so nested engines have to be destroyed in reverse order of creation.
Engine* gCurrent = nullptr;
// Slack for comparing summed steps: thirty additions of 1/60 need not give exactly 0.5, and
// without it a wait could take one frame too many.
constexpr double kTimeEpsilon = 1e-7;
constexpr std::size_t kPrefetchAhead = 8;
}  // namespace

namespace detail {
EngineCore& CoreOf(Engine& e) {
  return *e.core_;
}
}  // namespace detail

// Installs this engine and its clock as current, remembering both predecessors for the destructor.
// The scene manager is made last, once Current() already answers with this engine.
Engine::Engine(EngineConfig cfg) : cfg_(cfg), core_(std::make_unique<detail::EngineCore>(*this)) {
  previous_ = gCurrent;
  gCurrent = this;
  core_->previousClock_ = detail::gClock;
  detail::gClock = &core_->clock_;
  Log::SetMainThread();
  scenes_ = std::make_unique<SceneManager>();
}

Engine::~Engine() {
  // Tear the scenes down while this engine is still current and its scene
  // manager still reachable through it, so that destruction callbacks can
  // look things up (a reset would clear the pointer before the manager's
  // destructor runs).
  delete scenes_.get();
  (void)scenes_.release();
  // gClock points into core_, so it has to be put back before the core is freed.
  detail::gClock = core_->previousClock_;
  core_.reset();
  renderState_.reset();
  gCurrent = previous_;
}

Engine& Engine::Current() {
  if (!gCurrent)
    throw std::logic_error("No engine is running: create an engine before using objects, components or scenes");
  return *gCurrent;
}
bool Engine::HasCurrent() {
  return gCurrent != nullptr;
}

std::size_t Engine::LiveRoutines() const {
  return core_->LiveRoutines();
}
std::size_t Engine::ComponentCount() const {
  return core_->ComponentCount();
}

namespace detail {

// Destroys the coroutine frames still suspended when the engine goes. Unlike Finish it leaves the
// owners alone: the scenes are already deleted, so an owner pointer may no longer be valid.
EngineCore::~EngineCore() {
  auto drop = [](Routine::Handle h) {
    if (!h) return;
    // The status refers to itself through self; moving that into a local breaks the cycle yet
    // keeps the status alive for the writes below.
    const std::shared_ptr<RoutineStatus> st = std::move(h.promise().status->self);
    st->running = false;
    st->handle = {};
    h.destroy();
  };
  for (Routine::Handle h : frameWaits_) drop(h);
  for (Routine::Handle h : untilWaits_) drop(h);
  for (Routine::Handle h : endOfFrameWaits_) drop(h);
  for (const TimedWait& w : timed_) drop(w.h);
  for (const TimedWait& w : timedLater_) drop(w.h);
  graveyard_.clear();
}

// ---- lifecycle ---------------------------------------------------------------

void EngineCore::Register(Component& c) {
  // May be called again for an awoken component: listing and Awake happen once, OnEnable whenever
  // it is due. A component registered from an Update in frame 5 gets Awake and OnEnable at once,
  // but Start and its first Update in frame 6.
  ComponentRecord& r = Rec(c);
  if (c.destroyed_) return;
  if (!r.awoken) {
    r.awoken = true;
    r.index = static_cast<std::ptrdiff_t>(components_.size());
    components_.push_back(&c);
    if (r.wantsUpdate) {
      r.tickIndex = static_cast<std::ptrdiff_t>(updaters_.size());
      updaters_.push_back(Slot{&c, false});
    }
    if (r.wantsLateUpdate) {
      r.lateIndex = static_cast<std::ptrdiff_t>(lateUpdaters_.size());
      lateUpdaters_.push_back(Slot{&c, false});
    }
    InvokeCallback(&c, "Awake", [&c] { c.Awake(); });
  }
  // Awake may have destroyed, disabled or deactivated the component, so its state is checked
  // afresh.
  if (c.destroyed_ || r.destroyQueued || !c.enabled_ || r.enableNotified || !c.owner_->ActiveInHierarchy()) return;
  r.enableNotified = true;
  SyncSlots(c);
  InvokeCallback(&c, "OnEnable", [&c] { c.OnEnable(); });
  if (!r.started && !c.destroyed_) QueueStart(c);
}

// Recomputes the live flag that the update loops test instead of the component itself. A component
// enabled for the first time stays off until RunStarts marks it started.
void EngineCore::SyncSlots(Component& c) {
  const ComponentRecord& r = Rec(c);
  const bool live = r.started && r.enableNotified && !c.destroyed_;
  if (r.tickIndex >= 0) updaters_[static_cast<std::size_t>(r.tickIndex)].live = live;
  if (r.lateIndex >= 0) lateUpdaters_[static_cast<std::size_t>(r.lateIndex)].live = live;
}

// Blanks the component's entries instead of erasing them, which would shift the others under a
// running loop and falsify their stored indices. holes_ counts the blanks in components_ alone.
void EngineCore::Unregister(Component& c) {
  ComponentRecord& r = Rec(c);
  if (r.index >= 0 && static_cast<std::size_t>(r.index) < components_.size() &&
      components_[static_cast<std::size_t>(r.index)] == &c) {
    components_[static_cast<std::size_t>(r.index)] = nullptr;
    ++holes_;
  }
  r.index = -1;
  if (r.tickIndex >= 0) updaters_[static_cast<std::size_t>(r.tickIndex)] = Slot{nullptr, false};
  if (r.lateIndex >= 0) lateUpdaters_[static_cast<std::size_t>(r.lateIndex)] = Slot{nullptr, false};
  r.tickIndex = r.lateIndex = -1;
  if (r.startQueued) std::replace(startQueue_.begin(), startQueue_.end(), &c, static_cast<Component*>(nullptr));
  r.startQueued = false;
}

void EngineCore::QueueStart(Component& c) {
  ComponentRecord& r = Rec(c);
  // Keeps a component from being queued twice, as when it is disabled and enabled again before its
  // Start.
  if (r.startQueued || r.started) return;
  r.startQueued = true;
  startQueue_.push_back(&c);
}

void EngineCore::RunStarts() {
  // Components queued while this runs start in the same pass; those not
  // active and enabled stay queued until they are.
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (!c) continue;
    ComponentRecord& r = Rec(*c);
    if (c->destroyed_ || r.started) {
      r.startQueued = false;
      startQueue_[i] = nullptr;
      continue;
    }
    if (!c->IsActiveAndEnabled()) continue;
    startQueue_[i] = nullptr;
    r.startQueued = false;
    r.started = true;  // set first: a Start that throws is not run again
    // From here on the update loops include the component, in this same frame.
    SyncSlots(*c);
    InvokeCallback(c, "Start", [c] { c->Start(); });
  }
  startQueue_.erase(std::remove(startQueue_.begin(), startQueue_.end(), nullptr), startQueue_.end());
}

void EngineCore::RunUpdates() {
  // Components that join during the loop wait for the next frame.
  const std::size_t n = updaters_.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Copied, because an Update that registers a component can reallocate the vector. Reading the
    // entry only now also skips one that Unregister blanked earlier in the pass.
    const Slot s = updaters_[i];
    if (s.live) InvokeCallback(s.c, "Update", [c = s.c] { c->Update(); });
  }
}

void EngineCore::RunLateUpdates() {
  const std::size_t n = lateUpdaters_.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Slot s = lateUpdaters_[i];
    if (s.live) InvokeCallback(s.c, "LateUpdate", [c = s.c] { c->LateUpdate(); });
  }
}

void EngineCore::QueueDestroy(GameObject* go) {
  // Held weakly, so an object that is gone before RunDestroys simply fails to lock there.
  destroyObjects_.push_back(go->weak_from_this());
}
void EngineCore::QueueDestroy(Component* c) {
  destroyComponents_.push_back(c->weak_from_this());
}

void EngineCore::RunDestroys() {
  // Repeats because destruction callbacks can queue more. Each list is moved out first, so
  // additions never land in the vector being walked.
  while (!destroyObjects_.empty() || !destroyComponents_.empty()) {
    auto comps = std::move(destroyComponents_);
    destroyComponents_.clear();
    for (auto& w : comps)
      if (auto c = w.lock()) GameObject::DestroyImmediate(c.get());
    auto objs = std::move(destroyObjects_);
    destroyObjects_.clear();
    for (auto& w : objs)
      if (auto g = w.lock()) GameObject::DestroyImmediate(g.get());
  }
}

void EngineCore::Broadcast(const char* callback, void (*f)(Component&, bool), bool arg) {
  // Components awoken by a callback lie beyond n and miss this broadcast.
  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && Rec(*c).enableNotified && !c->destroyed_) InvokeCallback(c, callback, [&] { f(*c, arg); });
  }
}

void EngineCore::EndFrame() {
  Compact(frameWaits_, frameHoles_);
  Compact(untilWaits_, untilHoles_);
  Compact(endOfFrameWaits_, endHoles_);
  // Compacts only when more than 64 holes make up over a quarter of the entries: 65 holes in 259
  // entries qualify (260 > 259), 65 in 260 do not.
  if (holes_ > 64 && holes_ * 4 > components_.size()) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < components_.size(); ++r) {
      if (!components_[r]) continue;
      Rec(*components_[r]).index = static_cast<std::ptrdiff_t>(w);
      components_[w++] = components_[r];
    }
    components_.resize(w);
    // Moves entries down in order and writes the new position into the record field named by the
    // member pointer, so SyncSlots and Unregister still find them.
    auto compact = [](std::vector<Slot>& list, std::ptrdiff_t ComponentRecord::*index) {
      std::size_t k = 0;
      for (std::size_t r = 0; r < list.size(); ++r) {
        if (!list[r].c) continue;
        Rec(*list[r].c).*index = static_cast<std::ptrdiff_t>(k);
        list[k++] = list[r];
      }
      list.resize(k);
    };
    compact(updaters_, &ComponentRecord::tickIndex);
    compact(lateUpdaters_, &ComponentRecord::lateIndex);
    holes_ = 0;
  }
  graveyard_.clear();
}

// ---- routines ----------------------------------------------------------------

std::shared_ptr<RoutineStatus> EngineCore::StartRoutine(Component& owner, Routine r) {
  // Takes over the coroutine frame. A routine that ends in its first step is already destroyed on
  // return, but the status stays valid through the local shared pointer.
  Routine::Handle h = r.Release();
  if (!h) return nullptr;
  auto st = std::make_shared<RoutineStatus>();
  st->handle = h;
  st->owner = &owner;
  auto& p = h.promise();
  p.status = st.get();
  // The promise holds only a raw pointer, so this self-reference keeps the status alive until the
  // routine ends, whoever else lets go of it.
  st->self = st;
  st->waitFrame = e_.frame_;
  Rec(owner).routines.push_back(st);
  ++liveRoutines_;
  Resume(h);  // the first step runs inside the start call
  return st;
}

void EngineCore::Resume(Routine::Handle h) {
  // The promise is read again after resume() returns. That works because StopRoutine only marks a
  // running routine and leaves its destruction to AfterResume.
  auto& p = h.promise();
  if (Executing(h)) return;
  p.executing = true;
  h.resume();
  p.executing = false;
  AfterResume(h);
}

void EngineCore::AfterResume(Routine::Handle h) {
  auto& p = h.promise();
  RoutineStatus& st = *p.status;
  if (st.error) {
    ReportCallbackFailure(st.owner, "a timed routine", st.error);
    st.error = nullptr;
  }
  if (p.ending) {
    Finish(h);
    return;
  }
  // A routine that waits for the next frame again keeps its place.
  if (p.wait == WaitKind::NextFrame && p.listed == WaitKind::NextFrame) return;
  Place(h);
}

void EngineCore::Place(Routine::Handle h) {
  auto& p = h.promise();
  // An awaitable from elsewhere that suspends without saying what it waits
  // for is resumed on the next frame.
  if (p.wait == WaitKind::None) p.wait = WaitKind::NextFrame;
  if (p.wait == p.listed && p.wait == WaitKind::Until) return;
  // Must come before the cases below, which overwrite the slot Unlist needs to find the old entry.
  Unlist(h);
  switch (p.wait) {
    case WaitKind::NextFrame:
      p.status->slot = frameWaits_.size();
      frameWaits_.push_back(h);
      break;
    case WaitKind::Until:
      p.status->slot = untilWaits_.size();
      untilWaits_.push_back(h);
      break;
    case WaitKind::EndOfFrame:
      p.status->slot = endOfFrameWaits_.size();
      endOfFrameWaits_.push_back(h);
      break;
    case WaitKind::Seconds:
      // The running order number breaks ties, so waits due at the same time resume in the order
      // they were placed.
      timed_.push_back(TimedWait{p.status->resumeAt, timedOrder_++, h});
      std::push_heap(timed_.begin(), timed_.end(), Later{});
      break;
    case WaitKind::None:
      break;
  }
  p.listed = p.wait;
}

void EngineCore::Unlist(Routine::Handle h) {
  auto& p = h.promise();
  auto clear = [&](std::vector<Routine::Handle>& list, std::size_t& holes) {
    if (p.status->slot < list.size() && list[p.status->slot] == h) {
      list[p.status->slot] = {};
      ++holes;
    }
  };
  switch (p.listed) {
    case WaitKind::NextFrame:
      clear(frameWaits_, frameHoles_);
      break;
    case WaitKind::Until:
      clear(untilWaits_, untilHoles_);
      break;
    case WaitKind::EndOfFrame:
      clear(endOfFrameWaits_, endHoles_);
      break;
    case WaitKind::Seconds: {
      // Stopping a timed wait is rare: find it and rebuild the heap.
      auto same = [h](const TimedWait& w) { return w.h == h; };
      auto it = std::find_if(timed_.begin(), timed_.end(), same);
      if (it != timed_.end()) {
        timed_.erase(it);
        std::make_heap(timed_.begin(), timed_.end(), Later{});
      } else {
        // Not in the heap, so the timed pass may have set it aside in timedLater_.
        timedLater_.erase(std::remove_if(timedLater_.begin(), timedLater_.end(), same), timedLater_.end());
      }
      break;
    }
    case WaitKind::None:
      break;
  }
  p.listed = WaitKind::None;
}

// Bookkeeping precedes h.destroy(), because destroying the frame runs the destructors of the
// routine's locals, which can call back into the engine and must find the routine unlisted and
// stopped.
void EngineCore::Finish(Routine::Handle h) {
  auto& p = h.promise();
  Unlist(h);
  const std::shared_ptr<RoutineStatus> st = std::move(p.status->self);
  st->running = false;
  st->handle = {};
  --liveRoutines_;
  if (Component* o = st->owner) {
    auto& list = Rec(*o).routines;
    list.erase(std::remove(list.begin(), list.end(), st), list.end());
  }
  h.destroy();
}

void EngineCore::StopRoutine(RoutineStatus& s) {
  if (!s.running || !s.handle) return;
  // Destroying a routine that is on the call stack would pull its locals from under it, so it is
  // only marked and AfterResume finishes it.
  if (Executing(s.handle)) {
    s.stopRequested = true;  // ends at its next suspension
    s.handle.promise().ending = true;
    return;
  }
  Finish(s.handle);
}

void EngineCore::ResumeFrameWaits() {
  // Routines that begin waiting during this pass wait for the next frame.
  // The hot path: every routine here waits for the next frame and, most
  // often, does so again, so it stays where it is.
  const long long frame = e_.frame_;
  // Counted by BeginFrame. With 5 entries then and 2 routines started during the updates, n is 5
  // and those two first resume next frame.
  const std::size_t n = frameWaitsAtStart_;
  // The routine being run is named by walking_ rather than by a flag in its
  // frame. A frame stepped from inside a routine (which runs this walk
  // again) marks the outer one by its flag for the time being.
  const Routine::Handle outer = walking_;
  if (outer) outer.promise().executing = true;
  for (std::size_t i = 0; i < n; ++i) {
    // Frames are scattered on the heap: ask for one a few steps ahead (a
    // prefetch of a hole's null address is harmless). The list is read
    // afresh each time: a routine that starts others grows it.
    if (i + kPrefetchAhead < n) __builtin_prefetch(frameWaits_[i + kPrefetchAhead].address(), 1);
    Routine::Handle h = frameWaits_[i];
    if (!h) continue;
    auto& p = h.promise();
    if (p.executing) [[unlikely]]
      continue;
    walking_ = h;
    h.resume();
    if (p.ending || p.wait != WaitKind::NextFrame) [[unlikely]] {
      // Cleared first, since Executing would still take the routine for running and Finish may
      // destroy the frame walking_ names.
      walking_ = {};
      AfterResume(h);
    }
  }
  walking_ = outer;
  if (outer) outer.promise().executing = false;

  const double now = e_.time_ + kTimeEpsilon;
  while (!timed_.empty() && timed_.front().at <= now) {
    std::pop_heap(timed_.begin(), timed_.end(), Later{});
    TimedWait w = timed_.back();
    timed_.pop_back();
    auto& p = w.h.promise();
    // Set aside rather than pushed straight back: still due, it would be popped again without end.
    if (p.status->waitFrame >= frame) {
      timedLater_.push_back(w);  // never in the frame it began
      continue;
    }
    // The pop has already removed the entry, so Unlist must not search for it.
    p.listed = WaitKind::None;
    Resume(w.h);
  }
  for (const TimedWait& w : timedLater_) {
    timed_.push_back(w);
    std::push_heap(timed_.begin(), timed_.end(), Later{});
  }
  timedLater_.clear();

  const std::size_t nu = untilWaits_.size();
  for (std::size_t i = 0; i < nu; ++i) {
    Routine::Handle h = untilWaits_[i];
    if (!h) continue;
    auto& p = h.promise();
    RoutineStatus& st = *p.status;
    // No count from the start of the frame exists for this list, so waits begun in this frame are
    // told by waitFrame.
    if (st.waitFrame >= frame || Executing(h)) continue;
    bool ready = true;
    // With no condition set the routine counts as ready. One whose condition fails to run is
    // ended, not asked again next frame.
    if (st.until && *st.until) {
      if (!InvokeCallback(st.owner, "a timed routine's condition", [&] { ready = (*st.until)(); })) {
        Finish(h);
        continue;
      }
    }
    if (ready) Resume(h);
  }
}

void EngineCore::ResumeEndOfFrame() {
  // Routines that begin waiting for the end of the frame during this pass
  // are appended after n and wait for the next frame's end.
  const std::size_t n = endOfFrameWaits_.size();
  if (n == endHoles_) return;
  for (std::size_t i = 0; i < n; ++i) {
    Routine::Handle h = endOfFrameWaits_[i];
    if (!h) continue;
    // Blanked before resuming, so that Place appends a routine that waits again past n.
    endOfFrameWaits_[i] = {};
    ++endHoles_;
    h.promise().listed = WaitKind::None;
    Resume(h);
  }
}

void EngineCore::Compact(std::vector<Routine::Handle>& list, std::size_t& holes) {
  if (holes == 0) return;
  std::size_t w = 0;
  for (std::size_t r = 0; r < list.size(); ++r) {
    if (!list[r]) continue;
    // Unlist goes straight to this slot; an entry moved without updating it could no longer be
    // removed.
    list[r].promise().status->slot = w;
    list[w++] = list[r];
  }
  list.resize(w);
  holes = 0;
}

}  // namespace detail

// ---- frame -----------------------------------------------------------------

void Engine::SetPaused(bool paused) {
  core_->Broadcast(
      "OnApplicationPause", [](Component& c, bool p) { c.OnApplicationPause(p); }, paused);
}
void Engine::SetFocused(bool focused) {
  core_->Broadcast(
      "OnApplicationFocus", [](Component& c, bool f) { c.OnApplicationFocus(f); }, focused);
}
void Engine::RequestQuit() {
  if (quit_) return;
  // Set before the broadcast, so a quit callback that asks again starts no second round. A frame
  // under way still runs to its end.
  quit_ = true;
  core_->Broadcast(
      "OnApplicationQuit", [](Component& c, bool) { c.OnApplicationQuit(); }, false);
}

void Engine::Step() {
  if (quit_) return;
  ++frame_;
  core_->clock_.frame = frame_;
  unscaledDelta_ = cfg_.fixedStep;
  delta_ = cfg_.fixedStep * timeScale_;
  // The first frame runs at time 0; each later one a step further.
  if (frame_ > 1) {
    time_ += delta_;
    unscaledTime_ += unscaledDelta_;
  }
  core_->clock_.time = time_;

  // Has to precede whatever could start a routine, or ResumeFrameWaits would run it a second time
  // in the frame it began.
  core_->BeginFrame();
  scenes_->Tick();
  core_->RunStarts();
  PreUpdate.Raise();
  // Input is absent because Phase(Input) is PreUpdate, raised just above.
  for (FramePhase p : {FramePhase::Routing, FramePhase::Camera, FramePhase::Tracking, FramePhase::Services})
    Phase(p).Raise();
  core_->RunUpdates();
  core_->ResumeFrameWaits();
  core_->RunLateUpdates();
  Render.Raise();
  core_->ResumeEndOfFrame();
  // Runs ahead of EndFrame, which can then compact the entries that destruction blanked.
  core_->RunDestroys();
  core_->EndFrame();
  FrameEnded.Raise();
}

void Engine::StepFrames(int n) {
  for (int i = 0; i < n && !quit_; ++i) Step();
}

void Engine::StepSeconds(double seconds) {
  // At least one frame runs, even for 0 seconds. On a new engine with the default step and scale,
  // 0.5 seconds takes 31 frames, as the first stays at time 0.
  double until = time_ + seconds - kTimeEpsilon;
  do {
    Step();
  } while (time_ < until && !quit_);
}

// ---- time --------------------------------------------------------------------

float Time::DeltaTime() {
  // Without an engine these functions return neutral values instead of letting Current() throw.
  return Engine::HasCurrent() ? Engine::Current().DeltaTime() : 0.0f;
}
float Time::UnscaledDeltaTime() {
  return Engine::HasCurrent() ? Engine::Current().UnscaledDeltaTime() : 0.0f;
}
double Time::GameTime() {
  return Engine::HasCurrent() ? Engine::Current().GameTime() : 0.0;
}
double Time::UnscaledTime() {
  return Engine::HasCurrent() ? Engine::Current().UnscaledTime() : 0.0;
}
float Time::TimeScale() {
  return Engine::HasCurrent() ? Engine::Current().TimeScale() : 1.0f;
}
void Time::SetTimeScale(float s) {
  if (Engine::HasCurrent()) Engine::Current().SetTimeScale(s);
}
long long Time::FrameCount() {
  return Engine::HasCurrent() ? Engine::Current().FrameCount() : 0;
}

void Stopwatch::Start() {
  // Starting twice keeps the first start time. Unscaled time moves only in Step, so readings
  // ignore the time scale and do not change within a frame.
  if (running_) return;
  running_ = true;
  startedAt_ = Time::UnscaledTime();
}
void Stopwatch::Stop() {
  if (!running_) return;
  accumulated_ += Time::UnscaledTime() - startedAt_;
  running_ = false;
}
void Stopwatch::Reset() {
  running_ = false;
  accumulated_ = 0;
}
void Stopwatch::Restart() {
  // Clears running_, without which Start would return early.
  Reset();
  Start();
}
double Stopwatch::ElapsedSeconds() const {
  return accumulated_ + (running_ ? Time::UnscaledTime() - startedAt_ : 0.0);
}
long long Stopwatch::ElapsedMilliseconds() const {
  // The small addition keeps truncation from losing a millisecond to rounding: 49.9999999999 gives
  // 50, not 49.
  return static_cast<long long>(ElapsedSeconds() * 1000.0 + 1e-6);
}

}  // namespace engine
