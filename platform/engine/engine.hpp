#pragma once
// The engine: one frame loop at a fixed step, driving lifecycle callbacks,
// timed routines, scene operations and deferred destruction.
//
// Frame order: time advances; scene operations progress (completions
// delivered); queued first-activation callbacks; pre-update hooks (input);
// per-frame updates; routines waiting for the next frame, seconds or a
// condition; after-update callbacks; drawing; end-of-frame routines;
// deferred destruction.
#include <memory>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/scene.hpp"

namespace engine {

struct EngineConfig {
  double fixedStep = 1.0 / 60.0;
};

class Engine {
 public:
  explicit Engine(EngineConfig cfg = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  static Engine& Current();
  static bool HasCurrent();

  SceneManager& Scenes() { return *scenes_; }

  void SetFixedStep(double s) { cfg_.fixedStep = s; }
  double FixedStep() const { return cfg_.fixedStep; }

  // Runs one frame.
  void Step();
  void StepFrames(int n);
  // Runs frames until at least `seconds` of game time have passed.
  void StepSeconds(double seconds);

  // Application callbacks, delivered to every active, enabled component.
  void SetPaused(bool paused);
  void SetFocused(bool focused);
  void RequestQuit();  // the application quits: quit callbacks, then no frames
  bool QuitRequested() const { return quit_; }

  // Time.
  float DeltaTime() const { return static_cast<float>(delta_); }
  float UnscaledDeltaTime() const { return static_cast<float>(unscaledDelta_); }
  double GameTime() const { return time_; }
  double UnscaledTime() const { return unscaledTime_; }
  float TimeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s < 0 ? 0 : s; }
  long long FrameCount() const { return frame_; }

  // Hooks.
  Event<> PreUpdate;   // before per-frame updates (input routing)
  Event<> Render;      // draws the frame
  Event<> FrameEnded;  // after deferred destruction

  // Drawing state of this engine (backend, screen target, renderers), made
  // by the render module on first use and dropped after the scenes.
  std::shared_ptr<void>& RenderState() { return renderState_; }

  // Engine-internal.
  void RegisterComponent(Component& c);
  void UnregisterComponent(Component& c);
  void QueueStart(Component& c);
  void ComponentStateChanged(Component& c) { SyncSlots(c); }
  void QueueDestroy(GameObject* go);
  void QueueDestroy(Component* c);
  void KeepUntilFrameEnd(std::shared_ptr<void> p) { graveyard_.push_back(std::move(p)); }
  std::shared_ptr<RoutineStatus> StartRoutine(Component& owner, Routine r);
  void StopRoutine(RoutineStatus& s);
  std::size_t LiveRoutines() const;
  std::size_t ComponentCount() const;
  // Lifecycle dispatch is held back while templates are being built.
  int DispatchHold() const { return hold_; }
  void Hold() { ++hold_; }
  void Release() { --hold_; }

 private:
  void Resume(Routine::Handle h);
  void Finish(Routine::Handle h);
  void ResumeWaiting(bool endOfFrame);
  void RunStarts();
  void RunDestroys();
  void Broadcast(const std::function<void(Component&)>& f);

  EngineConfig cfg_;
  std::unique_ptr<SceneManager> scenes_;
  // Frame lists: a dense array per callback, each entry flagged live while
  // its component is started, enabled and active, so the frame loop does not
  // touch components that will not run.
  struct Slot {
    Component* c;
    bool live;
  };
  void SyncSlots(Component& c);
  std::vector<Component*> components_;  // every awoken component, for broadcasts
  std::vector<Slot> updaters_;
  std::vector<Slot> lateUpdaters_;
  std::size_t holes_ = 0;
  std::size_t endedRoutines_ = 0;
  std::vector<Component*> startQueue_;
  std::vector<std::weak_ptr<GameObject>> destroyObjects_;
  std::vector<std::weak_ptr<Component>> destroyComponents_;
  std::vector<std::shared_ptr<void>> graveyard_;
  std::vector<Routine::Handle> routines_;  // start order; ended ones are none until compaction
  detail::FrameClock clock_;
  detail::FrameClock* previousClock_ = nullptr;
  double delta_ = 0, unscaledDelta_ = 0, time_ = 0, unscaledTime_ = 0;
  float timeScale_ = 1.0f;
  long long frame_ = 0;
  bool quit_ = false;
  int hold_ = 0;
  Engine* previous_ = nullptr;
  std::shared_ptr<void> renderState_;
};

}  // namespace engine
