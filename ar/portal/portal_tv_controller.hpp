#pragma once
// The chosen TV inside the portal: one instance of the selected model, at
// the standing pivot (on its stand) or the hanging pivot (on the back wall,
// tilted and without its stand). Taps on this component's touch area switch
// between the two once the portal has been placed.
#include <cstdint>
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class LegToggle;

enum class PortalTVPositionState : std::int32_t {
  Standing = 0,
  Hanging = 1,
};

class PortalTVController final : public engine::Component, public engine::IPointerClickHandler {
 public:
  // Tilt of a hanging TV about its own x axis, degrees.
  static constexpr float kHangingTilt = -10.0f;
  // Where a new instance appears before it is moved to its pivot.
  static constexpr engine::Vec3 kSpawnPosition{100, 100, 100};

  engine::Ref<engine::GameObject> currentTV;
  // ---- scene data ----
  engine::Ref<engine::Transform> standingPivot;
  engine::Ref<engine::Transform> hangingPivot;

  PortalTVPositionState currentTVPositionState = PortalTVPositionState::Standing;
  engine::Ref<LegToggle> currentTVLegToggle;
  engine::Ref<engine::Transform> activePivot;
  // This component's touch area, the image on its own object.
  engine::Ref<engine::Image> image;

  bool isActive() const { return isActive_; }

  // Replaces the TV instance with one of `tVModel` (none: no instance), in
  // the current position state.
  void SetCurrentTV(const TVModel* tVModel);
  // Switches standing/hanging while taps are let through.
  void OnPointerClick(engine::PointerEventData& e) override;
  // Switches standing/hanging whether or not taps are let through.
  void SwitchPositionFromEditor();
  void EnablePortalController();
  void DisablePortalController();

  void Start() override;
  void OnEnable() override;
  void OnDisable() override;
  std::string TypeName() const override { return "PortalTVController"; }
  std::string Describe() const override;

 private:
  void GetLegToggle();
  void SetTVPosition();
  void SetLegState();
  void Switch();

  bool isActive_ = false;
  engine::ScopedConnection modelChanged_;
};

// Offered to the scene's controls; the TV inside the portal needs no reset.
class PortalTVResetter : public engine::Component {
 public:
  engine::Ref<PortalTVController> portalTVController;
  void ResetTV() {}
  std::string TypeName() const override { return "PortalTVResetter"; }
};

}  // namespace norvane
