#pragma once
// Keeps its object (the TV holder) parked far away until the short legend
// has been shown; parks it one last time in the frame it stops.
#include "platform/engine/object.hpp"

namespace norvane {

class MarkerlessTipsController;

class MarkerlessTVControllerTip : public engine::Component {
 public:
  engine::Ref<MarkerlessTipsController> tipsController;
  void Update() override;
  std::string TypeName() const override { return "MarkerlessTVControllerTip"; }
};

}  // namespace norvane
