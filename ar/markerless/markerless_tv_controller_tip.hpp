#pragma once
// Keeps its object (the TV holder) parked far away until the short legend
// has been shown; parks it one last time in the frame it stops, when it has
// been parking it up to then. An object that was inactive when the legend
// ended (the holder before its first placement) comes back only when a
// press has just placed it: that placement stands.
#include "platform/engine/object.hpp"

namespace norvane {

class MarkerlessTipsController;

class MarkerlessTVControllerTip : public engine::Component {
 public:
  engine::Ref<MarkerlessTipsController> tipsController;
  void Update() override;
  void OnDisable() override;
  std::string TypeName() const override { return "MarkerlessTVControllerTip"; }

 private:
  bool parking_ = false;  // parked its object in its last frame, and has run every frame since
};

}  // namespace norvane
