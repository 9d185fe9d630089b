/*
 * Sets the turntable's fixed pitch once, then poses the holder at start and on every placement
 * change.
 */
#include "ar/marker/marker_turntable.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void MarkerTurntable::Awake() {
  transform().SetLocalEulerAngles({kTurntablePitch, 0, 0});
  placementChanged_ =
      GameStateManager::Instance().TVPlacementChanged.Connect([this](TVPlacement) { Follow(); }, LifeToken());
  Follow();
}

void MarkerTurntable::OnDestroy() {
  placementChanged_.Disconnect();
}

void MarkerTurntable::Follow() {
  engine::Transform* h = holder.Get();
  if (!h) return;
  const bool hanging = GameStateManager::Instance().PlacementMode() == TVPlacement::Hanging;
  // The turntable's -90 and the holder's +90 cancel out for a hanging TV, leaving it in the
  // print's frame.
  h->SetLocalEulerAngles({hanging ? -kTurntablePitch : 0.0f, 0, 0});
}

}  // namespace norvane
