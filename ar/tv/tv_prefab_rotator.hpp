#pragma once
// Turns one part of a TV between a floor pose and a wall pose. It follows the
// placement only when enabled or disabled (its TV shown or hidden), not while
// the TV stays on screen.
#include <string>

#include "core/game_state_manager.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

class TVPrefabRotator : public engine::Component {
 public:
  // ---- template data ----
  engine::Vec3 floorRotation{0};  // local Euler angles, degrees
  engine::Vec3 wallRotation{0};
  engine::Ref<engine::Transform> targetObject;

  void SelectRotationBasedOnTVState();
  void SetWallRotation();
  void SetFloorRotation();

  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "TVPrefabRotator"; }

 private:
  void Select(const GameStateManager& gsm);
  // The manager seen when enabled: a TV torn down after it (a scene unload
  // at quit) has nothing to follow and must not look for a new one.
  engine::Ref<GameStateManager> gsm_;
};

}  // namespace norvane
