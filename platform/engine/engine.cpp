#include "platform/engine/engine.hpp"

#include <algorithm>
#include <exception>

#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"

namespace engine {

namespace {
Engine* gCurrent = nullptr;
constexpr double kTimeEpsilon = 1e-7;
}  // namespace

Engine::Engine(EngineConfig cfg) : cfg_(cfg) {
  previous_ = gCurrent;
  gCurrent = this;
  previousClock_ = detail::gClock;
  detail::gClock = &clock_;
  Log::SetMainThread();
  scenes_ = std::make_unique<SceneManager>();
}

Engine::~Engine() {
  // Tear the scenes down while this engine is still current, so their
  // destruction callbacks can reach it.
  scenes_.reset();
  for (Routine::Handle h : routines_)
    if (h) {
      h.promise().status->running = false;
      h.promise().status->handle = {};
      h.destroy();
    }
  routines_.clear();
  graveyard_.clear();
  renderState_.reset();
  gCurrent = previous_;
  detail::gClock = previousClock_;
}

Engine& Engine::Current() {
  return *gCurrent;
}
bool Engine::HasCurrent() {
  return gCurrent != nullptr;
}

// ---- lifecycle ---------------------------------------------------------------

void Engine::RegisterComponent(Component& c) {
  if (c.destroyed_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.updateIndex_ = static_cast<std::ptrdiff_t>(components_.size());
    components_.push_back(&c);
    if (c.wantsUpdate_) {
      c.tickIndex_ = static_cast<std::ptrdiff_t>(updaters_.size());
      updaters_.push_back(Slot{&c, false});
    }
    if (c.wantsLateUpdate_) {
      c.lateIndex_ = static_cast<std::ptrdiff_t>(lateUpdaters_.size());
      lateUpdaters_.push_back(Slot{&c, false});
    }
    c.Awake();
  }
  if (c.destroyed_ || c.destroyQueued_ || !c.enabled_ || c.enableNotified_ || !c.owner_->ActiveInHierarchy()) return;
  c.enableNotified_ = true;
  SyncSlots(c);
  c.OnEnable();
  if (!c.started_) QueueStart(c);
}

void Engine::SyncSlots(Component& c) {
  const bool live = c.started_ && c.enableNotified_ && !c.destroyed_;
  if (c.tickIndex_ >= 0) updaters_[static_cast<std::size_t>(c.tickIndex_)].live = live;
  if (c.lateIndex_ >= 0) lateUpdaters_[static_cast<std::size_t>(c.lateIndex_)].live = live;
}

void Engine::UnregisterComponent(Component& c) {
  if (c.updateIndex_ >= 0 && static_cast<std::size_t>(c.updateIndex_) < components_.size() &&
      components_[static_cast<std::size_t>(c.updateIndex_)] == &c) {
    components_[static_cast<std::size_t>(c.updateIndex_)] = nullptr;
    ++holes_;
  }
  c.updateIndex_ = -1;
  if (c.tickIndex_ >= 0) updaters_[static_cast<std::size_t>(c.tickIndex_)] = Slot{nullptr, false};
  if (c.lateIndex_ >= 0) lateUpdaters_[static_cast<std::size_t>(c.lateIndex_)] = Slot{nullptr, false};
  c.tickIndex_ = c.lateIndex_ = -1;
  std::replace(startQueue_.begin(), startQueue_.end(), &c, static_cast<Component*>(nullptr));
}

void Engine::QueueStart(Component& c) {
  if (c.startQueued_ || c.started_) return;
  c.startQueued_ = true;
  startQueue_.push_back(&c);
}

void Engine::RunStarts() {
  // Components queued while this runs start in the same pass.
  std::vector<Component*> keep;
  for (std::size_t i = 0; i < startQueue_.size(); ++i) {
    Component* c = startQueue_[i];
    if (!c) continue;
    if (c->destroyed_) continue;
    if (!c->IsActiveAndEnabled()) {
      keep.push_back(c);  // starts when it is next active and enabled
      continue;
    }
    c->startQueued_ = false;
    c->started_ = true;
    SyncSlots(*c);
    c->Start();
  }
  startQueue_ = std::move(keep);
}

void Engine::QueueDestroy(GameObject* go) {
  destroyObjects_.push_back(go->weak_from_this());
}
void Engine::QueueDestroy(Component* c) {
  destroyComponents_.push_back(c->weak_from_this());
}

void Engine::RunDestroys() {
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

void Engine::Broadcast(const std::function<void(Component&)>& f) {
  std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->enableNotified_ && !c->destroyed_) f(*c);
  }
}

void Engine::SetPaused(bool paused) {
  Broadcast([paused](Component& c) { c.OnApplicationPause(paused); });
}
void Engine::SetFocused(bool focused) {
  Broadcast([focused](Component& c) { c.OnApplicationFocus(focused); });
}
void Engine::RequestQuit() {
  if (quit_) return;
  quit_ = true;
  Broadcast([](Component& c) { c.OnApplicationQuit(); });
}

std::size_t Engine::ComponentCount() const {
  return components_.size() - holes_;
}

// ---- routines ----------------------------------------------------------------

std::shared_ptr<RoutineStatus> Engine::StartRoutine(Component& owner, Routine r) {
  Routine::Handle h = r.Release();
  if (!h) return nullptr;
  auto st = std::make_shared<RoutineStatus>();
  st->handle = h;
  st->owner = &owner;
  auto& p = h.promise();
  p.owner = &owner;
  p.status = st;
  p.slot = routines_.size();
  p.waitFrame = frame_;
  owner.routines_.push_back(st);
  routines_.push_back(h);
  Resume(h);  // the first step runs inside the start call
  return st;
}

[[gnu::always_inline]] inline void Engine::Resume(Routine::Handle h) {
  auto& p = h.promise();
  if (p.executing) return;
  p.executing = true;
  p.wait = WaitKind::None;
  h.resume();
  p.executing = false;
  if (p.error) {
    try {
      std::rethrow_exception(p.error);
    } catch (const std::exception& e) {
      Log::Exception(std::string("Exception in a timed routine of ") + (p.owner ? p.owner->Name() : "?") + ": " +
                     e.what());
    } catch (...) {
      Log::Exception("Exception in a timed routine");
    }
    p.error = nullptr;
    p.stopRequested = true;
  }
  if (p.stopRequested || h.done()) Finish(h);
}

void Engine::Finish(Routine::Handle h) {
  auto& p = h.promise();
  std::shared_ptr<RoutineStatus> st = p.status;
  st->running = false;
  st->handle = {};
  if (p.slot < routines_.size() && routines_[p.slot] == h) routines_[p.slot] = {};
  ++endedRoutines_;
  if (Component* o = p.owner) {
    auto& list = o->routines_;
    list.erase(std::remove(list.begin(), list.end(), st), list.end());
  }
  h.destroy();
}

void Engine::StopRoutine(RoutineStatus& s) {
  if (!s.running || !s.handle) return;
  if (s.handle.promise().executing) {
    s.stopRequested = true;  // ends at its next suspension
    s.handle.promise().stopRequested = true;
    return;
  }
  Finish(s.handle);
}

void Engine::ResumeWaiting(bool endOfFrame) {
  // Routines that begin waiting during this pass wait for the next one: a
  // frame wait began in this frame, an end-of-frame wait in this phase.
  if (endOfFrame) {
    // Nothing waits for the end of the frame: no pass needed.
    if (clock_.endOfFrameWaits == 0) return;
    clock_.endOfFrameWaits = 0;
  }
  clock_.endOfFramePhase = endOfFrame;
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Routine::Handle h = routines_[i];
    if (!h) continue;
    auto& p = h.promise();
    if (p.executing) continue;
    bool go = false;
    if (endOfFrame) {
      go = p.wait == WaitKind::EndOfFrame && !(p.waitFrame == frame_ && p.waitBeganAtEndOfFrame);
    } else if (p.waitFrame < frame_) {
      switch (p.wait) {
        case WaitKind::NextFrame:
          go = true;
          break;
        case WaitKind::Seconds:
          go = time_ + kTimeEpsilon >= p.resumeAt;
          break;
        case WaitKind::Until:
          go = !p.until || !*p.until || (*p.until)();
          break;
        default:
          break;
      }
    }
    if (go) Resume(h);
  }
  clock_.endOfFramePhase = false;
}

std::size_t Engine::LiveRoutines() const {
  std::size_t n = 0;
  for (const auto& r : routines_)
    if (r) ++n;
  return n;
}

// ---- frame -----------------------------------------------------------------

void Engine::Step() {
  if (quit_) return;
  ++frame_;
  clock_.frame = frame_;
  unscaledDelta_ = cfg_.fixedStep;
  delta_ = cfg_.fixedStep * timeScale_;
  // The first frame runs at time 0; each later one a step further.
  if (frame_ > 1) {
    time_ += delta_;
    unscaledTime_ += unscaledDelta_;
  }

  clock_.time = time_;
  scenes_->Tick();
  RunStarts();
  PreUpdate.Raise();

  // Components that join during the loop wait for the next frame.
  const std::size_t nu = updaters_.size();
  for (std::size_t i = 0; i < nu; ++i) {
    const Slot s = updaters_[i];
    if (s.live) s.c->Update();
  }
  ResumeWaiting(false);
  const std::size_t nl = lateUpdaters_.size();
  for (std::size_t i = 0; i < nl; ++i) {
    const Slot s = lateUpdaters_[i];
    if (s.live) s.c->LateUpdate();
  }
  Render.Raise();
  ResumeWaiting(true);
  RunDestroys();

  // Compact lists.
  if (endedRoutines_ > 0) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < routines_.size(); ++r) {
      if (!routines_[r]) continue;
      routines_[r].promise().slot = w;
      routines_[w++] = routines_[r];
    }
    routines_.resize(w);
    endedRoutines_ = 0;
  }
  if (holes_ > 64 && holes_ * 4 > components_.size()) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < components_.size(); ++r) {
      if (!components_[r]) continue;
      components_[r]->updateIndex_ = static_cast<std::ptrdiff_t>(w);
      components_[w++] = components_[r];
    }
    components_.resize(w);
    auto compact = [](std::vector<Slot>& list, std::ptrdiff_t Component::*index) {
      std::size_t k = 0;
      for (std::size_t r = 0; r < list.size(); ++r) {
        if (!list[r].c) continue;
        list[r].c->*index = static_cast<std::ptrdiff_t>(k);
        list[k++] = list[r];
      }
      list.resize(k);
    };
    compact(updaters_, &Component::tickIndex_);
    compact(lateUpdaters_, &Component::lateIndex_);
    holes_ = 0;
  }
  graveyard_.clear();
  FrameEnded.Raise();
}

void Engine::StepFrames(int n) {
  for (int i = 0; i < n && !quit_; ++i) Step();
}

void Engine::StepSeconds(double seconds) {
  double until = time_ + seconds - kTimeEpsilon;
  do {
    Step();
  } while (time_ < until && !quit_);
}

// ---- time --------------------------------------------------------------------

float Time::DeltaTime() {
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
  Reset();
  Start();
}
double Stopwatch::ElapsedSeconds() const {
  return accumulated_ + (running_ ? Time::UnscaledTime() - startedAt_ : 0.0);
}
long long Stopwatch::ElapsedMilliseconds() const {
  return static_cast<long long>(ElapsedSeconds() * 1000.0 + 1e-6);
}

}  // namespace engine
