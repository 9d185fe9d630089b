/*
 * Reads the placement on enable and again on disable, and writes the matching local angles to the
 * target; a placement that is neither Hanging nor Standing leaves the rotation as it was.
 */
#include "ar/tv/tv_prefab_rotator.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void TVPrefabRotator::SelectRotationBasedOnTVState() {
  Select(GameStateManager::Instance());
}

void TVPrefabRotator::Select(const GameStateManager& gsm) {
  if (gsm.PlacementMode() == TVPlacement::Hanging) SetWallRotation();
  if (gsm.PlacementMode() == TVPlacement::Standing) SetFloorRotation();
}

void TVPrefabRotator::OnEnable() {
  // OnDisable reads the placement through this reference and skips the turn once it is empty.
  gsm_ = GameStateManager::Instance();
  Select(*gsm_);
}

void TVPrefabRotator::OnDisable() {
  if (const GameStateManager* gsm = gsm_.Get()) Select(*gsm);
}

void TVPrefabRotator::SetWallRotation() {
  if (engine::Transform* t = targetObject.Get()) t->SetLocalEulerAngles(wallRotation);
}

void TVPrefabRotator::SetFloorRotation() {
  if (engine::Transform* t = targetObject.Get()) t->SetLocalEulerAngles(floorRotation);
}

}  // namespace norvane
