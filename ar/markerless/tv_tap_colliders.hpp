#pragma once
// Makes the TV in a holder something a press can land on: a box around the
// TV instance's solid parts, once on the "TVRaycast" layer (the press test)
// and once on layer 12 (the tap check), as children of the instance so they
// follow its standing or hanging pose. Rebuilt for every new instance.
//
// Also reports the TV's true size in its dump: the diagonal of the screen
// measured between its corners in world coordinates.
#include "platform/engine/object.hpp"
#include "platform/physics/collider.hpp"

namespace norvane {

class TVTapColliders : public engine::Component {
 public:
  static constexpr const char* kPressName = "TVRaycast";
  static constexpr const char* kTapName = "TVTap";
  static constexpr int kTapLayer = 12;

  void Update() override;
  // Fits the boxes to the current instance now (Update does it every frame).
  void Fit();
  // Screen diagonal in world units, 0 without a TV.
  float ScreenDiagonal() const;

  std::string TypeName() const override { return "TVTapColliders"; }
  std::string Describe() const override;

 private:
  engine::GameObject* Instance() const;
  engine::Ref<engine::GameObject> instance_;
  engine::Ref<engine::BoxCollider> press_, tap_;
};

}  // namespace norvane
