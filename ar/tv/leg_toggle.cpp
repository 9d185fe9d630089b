#include "ar/tv/leg_toggle.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void LegToggle::HandlePlace() {
  // In the portal the portal's TV controller switches them by its own state.
  if (GameStateManager::Mode() == ARMode::Portal) return;
  const TVPlacement p = GameStateManager::Instance().PlacementMode();
  const bool standing = p == TVPlacement::Standing;
  if (!standing && p != TVPlacement::Hanging) return;
  if (engine::GameObject* leg = Leg.Get()) leg->SetActive(standing);
  if (engine::GameObject* shadow = WallShadow.Get()) shadow->SetActive(!standing);
}

void LegToggle::OnTvPlacementChanged(TVPlacement /*place*/) {
  HandlePlace();
}

void LegToggle::OnEnable() {
  HandlePlace();
}

void LegToggle::Start() {
  placementChanged_ = GameStateManager::Instance().TVPlacementChanged.Connect(
      [this](TVPlacement p) { OnTvPlacementChanged(p); }, LifeToken());
}

void LegToggle::OnDestroy() {
  // While the application closes the manager may already be gone.
  if (!GameStateManager::IsClosing()) placementChanged_.Disconnect();
}

}  // namespace norvane
