#include "platform/services/marker_engine.hpp"

#include "platform/engine/engine.hpp"
#include "platform/services/trace.hpp"

namespace platform {

MarkerEngine& MarkerEngine::Instance() {
  static MarkerEngine e;
  return e;
}

void MarkerEngine::Initialize() {
  ++initializeRequests_;
  if (state_ != InitState::NotInitialized) return;
  Trace::Action("marker-engine", "initialise");
  state_ = InitState::Initializing;
  framesLeft_ = initFrames_;
  if (framesLeft_ == 0 || !engine::Engine::HasCurrent()) {
    Complete();
    return;
  }
  tick_ = engine::Engine::Current().PreUpdate.Connect([this] { Tick(); });
}

void MarkerEngine::Tick() {
  if (state_ != InitState::Initializing) return;
  if (--framesLeft_ <= 0) Complete();
}

void MarkerEngine::Complete() {
  tick_.Disconnect();
  state_ = InitState::Initialized;
  Trace::Action("marker-engine", "initialised");
  initialized_.Raise();
}

void MarkerEngine::Deinitialize() {
  if (state_ == InitState::NotInitialized) return;
  tick_.Disconnect();
  state_ = InitState::NotInitialized;
  Trace::Action("marker-engine", "deinitialise");
}

engine::Connection MarkerEngine::RegisterOnInitialized(std::function<void()> handler, std::weak_ptr<const void> owner) {
  engine::Connection c = initialized_.Connect(handler, std::move(owner));
  if (state_ == InitState::Initialized) handler();
  return c;
}

void MarkerEngine::SetCameraEnabled(bool enabled) {
  if (cameraEnabled_ == enabled) return;
  cameraEnabled_ = enabled;
  Trace::Action("marker-engine", enabled ? "camera enabled" : "camera disabled");
}

bool MarkerEngine::SetFocusMode(FocusMode mode) {
  focus_ = mode;
  Trace::Action("marker-engine", "focus " + FocusModeName(mode));
  return true;
}

void MarkerEngine::Reset(int initFrames) {
  tick_.Disconnect();
  state_ = InitState::NotInitialized;
  focus_ = FocusMode::Normal;
  cameraEnabled_ = true;
  initFrames_ = initFrames < 0 ? 0 : initFrames;
  framesLeft_ = 0;
  initializeRequests_ = 0;
  initialized_.Clear();
}

std::string MarkerEngine::FocusModeName(FocusMode m) {
  switch (m) {
    case FocusMode::Normal:
      return "normal";
    case FocusMode::TriggerAuto:
      return "trigger-autofocus";
    case FocusMode::ContinuousAuto:
      return "continuous-autofocus";
    case FocusMode::Infinity:
      return "infinity";
    case FocusMode::Macro:
      return "macro";
  }
  return "normal";
}

}  // namespace platform
