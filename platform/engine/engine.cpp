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
  Log::SetMainThread();
  scenes_ = std::make_unique<SceneManager>();
}

Engine::~Engine() {
  // Tear the scenes down while this engine is still current, so their
  // destruction callbacks can reach it.
  scenes_.reset();
  for (auto& r : routines_)
    if (r->handle) {
      r->handle.destroy();
      r->handle = {};
    }
  routines_.clear();
  graveyard_.clear();
  gCurrent = previous_;
}

Engine& Engine::Current() { return *gCurrent; }
bool Engine::HasCurrent() { return gCurrent != nullptr; }

// ---- lifecycle ---------------------------------------------------------------

void Engine::RegisterComponent(Component& c) {
  if (c.destroyed_) return;
  if (!c.awoken_) {
    c.awoken_ = true;
    c.updateIndex_ = static_cast<std::ptrdiff_t>(components_.size());
    components_.push_back(&c);
    c.Awake();
  }
  if (c.destroyed_ || c.destroyQueued_ || !c.enabled_ || c.enableNotified_ || !c.owner_->ActiveInHierarchy()) return;
  c.enableNotified_ = true;
  c.OnEnable();
  if (!c.started_) QueueStart(c);
}

void Engine::UnregisterComponent(Component& c) {
  if (c.updateIndex_ >= 0 && static_cast<std::size_t>(c.updateIndex_) < components_.size() &&
      components_[static_cast<std::size_t>(c.updateIndex_)] == &c) {
    components_[static_cast<std::size_t>(c.updateIndex_)] = nullptr;
    ++holes_;
  }
  c.updateIndex_ = -1;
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
    c->Start();
  }
  startQueue_ = std::move(keep);
}

void Engine::QueueDestroy(GameObject* go) { destroyObjects_.push_back(go->weak_from_this()); }
void Engine::QueueDestroy(Component* c) { destroyComponents_.push_back(c->weak_from_this()); }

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

std::size_t Engine::ComponentCount() const { return components_.size() - holes_; }

// ---- routines ----------------------------------------------------------------

std::shared_ptr<RoutineState> Engine::StartRoutine(Component& owner, Routine r) {
  auto h = r.Release();
  if (!h) return nullptr;
  auto s = std::make_shared<RoutineState>();
  s->handle = h;
  s->owner = &owner;
  h.promise().state = s.get();
  owner.routines_.push_back(s);
  routines_.push_back(s);
  Resume(*s);  // the first step runs inside the start call
  return s;
}

void Engine::MarkWait(Routine::Handle h, WaitKind k) {
  auto& p = h.promise();
  p.wait = k;
  p.waitFrame = frame_;
  if (p.state) p.state->waitSerial = ++serial_;
}

void Engine::Resume(RoutineState& s) {
  if (!s.running || s.executing || !s.handle) return;
  s.executing = true;
  s.handle.promise().wait = WaitKind::None;
  s.handle.resume();
  s.executing = false;
  auto& p = s.handle.promise();
  if (p.error) {
    try {
      std::rethrow_exception(p.error);
    } catch (const std::exception& e) {
      Log::Exception(std::string("Exception in a timed routine of ") + (s.owner ? s.owner->Name() : "?") + ": " + e.what());
    } catch (...) {
      Log::Exception("Exception in a timed routine");
    }
    p.error = nullptr;
    s.stopRequested = true;
  }
  if (s.handle.done() || s.stopRequested) StopRoutine(s);
}

void Engine::StopRoutine(RoutineState& s) {
  if (!s.running) return;
  if (s.executing) {
    s.stopRequested = true;  // ends at its next suspension
    return;
  }
  s.running = false;
  if (s.handle) {
    s.handle.destroy();
    s.handle = {};
  }
  if (Component* o = s.owner) {
    auto& list = o->routines_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& p) { return p.get() == &s; }), list.end());
  }
  s.owner = nullptr;
}

void Engine::ResumeWaiting(bool endOfFrame) {
  const unsigned long long phaseStart = serial_;
  const std::size_t n = routines_.size();
  for (std::size_t i = 0; i < n && i < routines_.size(); ++i) {
    std::shared_ptr<RoutineState> s = routines_[i];
    if (!s->running || s->executing || !s->handle || s->waitSerial > phaseStart) continue;
    auto& p = s->handle.promise();
    bool go = false;
    switch (p.wait) {
      case WaitKind::EndOfFrame:
        go = endOfFrame;
        break;
      case WaitKind::NextFrame:
        go = !endOfFrame && p.waitFrame < frame_;
        break;
      case WaitKind::Seconds:
        go = !endOfFrame && p.waitFrame < frame_ && time_ + kTimeEpsilon >= p.resumeAt;
        break;
      case WaitKind::Until:
        go = !endOfFrame && p.waitFrame < frame_ && (!p.until || p.until());
        break;
      case WaitKind::None:
        break;
    }
    if (go) Resume(*s);
  }
}

std::size_t Engine::LiveRoutines() const {
  std::size_t n = 0;
  for (const auto& r : routines_)
    if (r->running) ++n;
  return n;
}

// ---- frame -----------------------------------------------------------------

void Engine::Step() {
  if (quit_) return;
  ++frame_;
  if (frame_ > 1) {
    unscaledDelta_ = cfg_.fixedStep;
    delta_ = cfg_.fixedStep * timeScale_;
    time_ += delta_;
    unscaledTime_ += unscaledDelta_;
  } else {
    unscaledDelta_ = cfg_.fixedStep;
    delta_ = cfg_.fixedStep * timeScale_;
  }

  scenes_->Tick();
  RunStarts();
  PreUpdate.Raise();

  const std::size_t n = components_.size();
  for (std::size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->enableNotified_) c->Update();
  }
  ResumeWaiting(false);
  for (std::size_t i = 0; i < n && i < components_.size(); ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->enableNotified_) c->LateUpdate();
  }
  Render.Raise();
  ResumeWaiting(true);
  RunDestroys();

  // Compact lists.
  routines_.erase(std::remove_if(routines_.begin(), routines_.end(), [](const auto& r) { return !r->running; }),
                  routines_.end());
  if (holes_ > 64 && holes_ * 4 > components_.size()) {
    std::size_t w = 0;
    for (std::size_t r = 0; r < components_.size(); ++r) {
      if (!components_[r]) continue;
      components_[r]->updateIndex_ = static_cast<std::ptrdiff_t>(w);
      components_[w++] = components_[r];
    }
    components_.resize(w);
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

// ---- awaitables --------------------------------------------------------------

void NextFrame::await_suspend(Routine::Handle h) const noexcept { Engine::Current().MarkWait(h, WaitKind::NextFrame); }

void WaitForSeconds::await_suspend(Routine::Handle h) const noexcept {
  Engine& e = Engine::Current();
  h.promise().resumeAt = e.GameTime() + seconds;
  e.MarkWait(h, WaitKind::Seconds);
}

void WaitUntil::await_suspend(Routine::Handle h) const {
  h.promise().until = condition;
  Engine::Current().MarkWait(h, WaitKind::Until);
}

void EndOfFrame::await_suspend(Routine::Handle h) const noexcept { Engine::Current().MarkWait(h, WaitKind::EndOfFrame); }

// ---- time --------------------------------------------------------------------

float Time::DeltaTime() { return Engine::HasCurrent() ? Engine::Current().DeltaTime() : 0.0f; }
float Time::UnscaledDeltaTime() { return Engine::HasCurrent() ? Engine::Current().UnscaledDeltaTime() : 0.0f; }
double Time::GameTime() { return Engine::HasCurrent() ? Engine::Current().GameTime() : 0.0; }
double Time::UnscaledTime() { return Engine::HasCurrent() ? Engine::Current().UnscaledTime() : 0.0; }
float Time::TimeScale() { return Engine::HasCurrent() ? Engine::Current().TimeScale() : 1.0f; }
void Time::SetTimeScale(float s) {
  if (Engine::HasCurrent()) Engine::Current().SetTimeScale(s);
}
long long Time::FrameCount() { return Engine::HasCurrent() ? Engine::Current().FrameCount() : 0; }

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
