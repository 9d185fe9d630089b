#pragma once
// Tells the game state that markerless tracking has found its surface, when
// the AR kit attaches it.
#include "platform/engine/object.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

class ARTrackerNotify : public engine::Component {
 public:
  engine::Ref<platform::ArKitSurface> SurfController;
  void Start() override;
  std::string TypeName() const override { return "ARTrackerNotify"; }
};

}  // namespace norvane
