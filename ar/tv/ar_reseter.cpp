/*
 * Chooses the reset by the game mode. The marker branch runs as a coroutine across the restart
 * delay, and its stored handle is what tells a press that a restart is still under way.
 */
#include "ar/tv/ar_reseter.hpp"

#include "core/game_state_manager.hpp"
#include "platform/services/marker_engine.hpp"

namespace norvane {

void ARReseter::ResetTracking() {
  switch (GameStateManager::Mode()) {
    case ARMode::Marker:
      if (!trackingCoroutine.Running()) trackingCoroutine = StartCoroutine(ResettingTracking());
      return;
    case ARMode::Markerless:
    case ARMode::Portal:
      ResetMarkerlessObject();
      return;
    case ARMode::None:
    case ARMode::MainMenu:
      return;
  }
}

void ARReseter::ResetMarkerlessObject() {
  if (engine::GameObject* tv = tvObject.Get()) tv->transform().SetLocalPosition(farfaraway);
}

engine::Routine ARReseter::ResettingTracking() {
  platform::MarkerEngine::Instance().StopImageTracker();
  co_await engine::WaitForSeconds{kTrackerRestartSeconds};
  platform::MarkerEngine::Instance().StartImageTracker();
  // The routine clears its own handle last, after the tracker has been started again.
  trackingCoroutine = engine::RoutineHandle();
}

}  // namespace norvane
