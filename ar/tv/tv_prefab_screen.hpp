#pragma once
// The two screen helpers of a TV template. Both follow the placement (floor
// state when standing, wall state when hanging) and, on the markerless
// holder, the tap on the placed TV, which switches between the two states.
//
// Their own state is taken from the placement once, when first activated;
// afterwards only taps change it, so a placement change re-poses the screen
// by the new placement but leaves the state that the next tap toggles. A
// placement written again unchanged re-poses nothing (a tap's turn stays
// while the TV is moved), and one changed while the TV was hidden is applied
// when it is shown again.
#include <memory>
#include <optional>
#include <string>

#include "ar/tv/internal_tv_state.hpp"
#include "core/catalogue.hpp"
#include "platform/engine/event.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/material.hpp"
#include "platform/render/texture.hpp"

namespace norvane {

class PlaceObject;

// The subscriptions and the state both helpers share; each applies a state
// its own way.
class TVPrefabScreenBase : public engine::Component {
 public:
  static InternalTVState GetInternalTVState(TVPlacement tvPlacement) { return InternalTVStateOf(tvPlacement); }
  InternalTVState State() const { return _internalTVState; }

  // By the game state manager's placement; the state is left alone.
  void HandlePlace();
  // By a state; NotDefined does nothing.
  virtual void HandlePlace(InternalTVState internalTVState) = 0;
  // The tap: Horizontal becomes Vertical, anything else Horizontal.
  void SwitchInternalTVState();
  // Handler of TVPlacementChanged; the argument is ignored.
  void SetRotationOnTVPlacementState(TVPlacement place);

  void OnEnable() override;
  void OnDisable() override;
  std::string Describe() const override;

 protected:
  // Called by Start of the concrete helpers: pose by placement, then take
  // the state from it.
  void TakeStateFromPlacement();

  InternalTVState _internalTVState = InternalTVState::Vertical;
  engine::Ref<PlaceObject> _placeObject;

 private:
  engine::Connection placementChanged_;
  engine::Connection tapped_;
  std::optional<TVPlacement> placed_;  // the placement last applied; none before Start
};

// Turns and moves its own transform (the TV's panel).
class TVPrefabScreenRotator : public TVPrefabScreenBase {
 public:
  // ---- template data ----
  engine::Vec3 floorRotation{0};
  engine::Vec3 floorPosition{0};
  engine::Vec3 wallRotation{0};
  engine::Vec3 wallPosition{0};

  using TVPrefabScreenBase::HandlePlace;
  void HandlePlace(InternalTVState internalTVState) override;
  void Start() override;
  std::string TypeName() const override { return "TVPrefabScreenRotator"; }
};

// Swaps the picture (and its glow) on its own mesh renderer's material.
class TVPrefabScreenTexture : public TVPrefabScreenBase {
 public:
  static constexpr const char* kMainTex = "_MainTex";
  static constexpr const char* kEmissionMap = "_EmissionMap";

  // ---- template data ----
  std::shared_ptr<engine::Texture> floorTexture;
  std::shared_ptr<engine::Texture> wallTexture;

  using TVPrefabScreenBase::HandlePlace;
  void HandlePlace(InternalTVState internalTVState) override;
  void Start() override;
  // This TV's own copy of the material, none before first activation.
  const std::shared_ptr<engine::Material>& Material() const { return mat; }
  std::string TypeName() const override { return "TVPrefabScreenTexture"; }

 private:
  std::shared_ptr<engine::Material> mat;
};

}  // namespace norvane
