/*
 * Passes the chosen placement to the game state and shows or hides its own object by the AR
 * runtime.
 */
#include "ui/selection/pacement_vm.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void PacementVM::Start() {
  Subscribe(GameStateManager::Instance().ARRuntimeChanged, [this](ARRuntime) { ApplyRuntime(); });
  // The subscription reports later changes only, so the present runtime is applied here.
  ApplyRuntime();
}

void PacementVM::ApplyRuntime() {
  gameObject().SetActive(GameStateManager::Instance().ArRuntime() == ARRuntime::Marker);
}

void PacementVM::SetStanding() {
  GameStateManager::Instance().SetPlacementMode(TVPlacement::Standing);
}

void PacementVM::SetHanging() {
  GameStateManager::Instance().SetPlacementMode(TVPlacement::Hanging);
}

}  // namespace norvane
