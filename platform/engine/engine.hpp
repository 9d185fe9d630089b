#pragma once
// The engine: one frame loop at a fixed step, driving lifecycle callbacks,
// timed routines, scene operations and deferred destruction.
//
// Frame order: time advances; scene operations progress (completions
// delivered); queued first-activation callbacks; the frame's phases before
// the updates (FramePhase: input, routing, the camera feed, the trackers,
// the services); per-frame updates; routines waiting for the next frame, seconds or a
// condition; after-update callbacks; drawing; end-of-frame routines;
// deferred destruction.
#include <array>
#include <cstddef>
#include <memory>
#include <vector>

#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/scene.hpp"

namespace engine {

// The parts of a frame before the per-frame updates, in the order they run.
// Whatever does a part connects to its phase; within a phase handlers run in
// the order they connected.
enum class FramePhase {
  Input,     // input delivered to the frame (Engine::PreUpdate)
  Routing,   // the pointer routed to the UI
  Camera,    // the world moves the phone; the camera feed makes the frame
  Tracking,  // the feed hands the frame to its consumers (AR camera, trackers)
  Services,  // platform services that count or deliver per frame
};

struct EngineConfig {
  double fixedStep = 1.0 / 60.0;
};

namespace detail {
class EngineCore;
EngineCore& CoreOf(Engine& e);
}  // namespace detail

class Engine {
 public:
  explicit Engine(EngineConfig cfg = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // The running engine (the most recently created one still alive). Without
  // one, Current() throws std::logic_error; HasCurrent() tells first.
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
  Event<> PreUpdate;  // the input phase, first before the per-frame updates
  Event<>& Phase(FramePhase p) { return p == FramePhase::Input ? PreUpdate : phases_[static_cast<std::size_t>(p) - 1]; }
  Event<> Render;      // draws the frame
  Event<> FrameEnded;  // after deferred destruction

  // Drawing state of this engine (backend, screen target, renderers), made
  // by the render module on first use and dropped after the scenes.
  std::shared_ptr<void>& RenderState() { return renderState_; }

  // Diagnostics: routines that have not ended; components known to the
  // frame loop.
  std::size_t LiveRoutines() const;
  std::size_t ComponentCount() const;

 private:
  friend class detail::EngineCore;
  friend detail::EngineCore& detail::CoreOf(Engine& e);

  EngineConfig cfg_;
  std::unique_ptr<detail::EngineCore> core_;  // frame lists and routine scheduling
  std::unique_ptr<SceneManager> scenes_;
  double delta_ = 0, unscaledDelta_ = 0, time_ = 0, unscaledTime_ = 0;
  float timeScale_ = 1.0f;
  long long frame_ = 0;
  bool quit_ = false;
  Engine* previous_ = nullptr;
  std::shared_ptr<void> renderState_;
  std::array<Event<>, 4> phases_;  // after the input phase
};

}  // namespace engine
