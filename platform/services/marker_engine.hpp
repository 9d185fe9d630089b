#pragma once
// The marker engine (image-target tracking), simulated: initialisation takes
// a configurable number of engine frames, counted on the running engine's
// pre-update hook, after which the engine-initialised handlers run. The
// engine's camera component is reduced to its enabled flag and focus mode.
// Main thread only. Actions appear on the platform trace as
// "marker-engine ...".
#include <functional>
#include <memory>
#include <string>

#include "platform/engine/event.hpp"

namespace platform {

class MarkerEngine {
 public:
  enum class InitState { NotInitialized, Initializing, Initialized };
  enum class FocusMode { Normal, TriggerAuto, ContinuousAuto, Infinity, Macro };

  static MarkerEngine& Instance();

  InitState State() const { return state_; }
  bool IsInitialized() const { return state_ == InitState::Initialized; }
  // Starts initialisation; does nothing while initialising or initialised.
  // Completes `InitFrames()` frames later (at once when that is 0 or when no
  // engine is running).
  void Initialize();
  void Deinitialize();

  // Registers a handler for the engine-initialised moment, bound to `owner`
  // (a component's life token) when given. Registered after the moment, the
  // handler runs at once: a late registration must not miss it.
  engine::Connection RegisterOnInitialized(std::function<void()> handler, std::weak_ptr<const void> owner = {});

  // The camera component's enabled flag.
  bool CameraEnabled() const { return cameraEnabled_; }
  void SetCameraEnabled(bool enabled);
  FocusMode CameraFocusMode() const { return focus_; }
  bool SetFocusMode(FocusMode mode);

  int InitFrames() const { return initFrames_; }
  void SetInitFrames(int frames) { initFrames_ = frames < 0 ? 0 : frames; }
  int InitializeRequests() const { return initializeRequests_; }

  // Back to the launch state (not initialised, camera enabled, no handlers).
  void Reset(int initFrames = 3);

  static std::string FocusModeName(FocusMode m);

 private:
  void Tick();
  void Complete();

  InitState state_ = InitState::NotInitialized;
  FocusMode focus_ = FocusMode::Normal;
  bool cameraEnabled_ = true;
  int initFrames_ = 3;
  int framesLeft_ = 0;
  int initializeRequests_ = 0;
  engine::Event<> initialized_;
  engine::ScopedConnection tick_;
};

}  // namespace platform
