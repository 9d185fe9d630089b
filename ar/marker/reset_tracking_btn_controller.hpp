#pragma once
// Shows and hides the reset-tracking button: it is drawn and takes taps only
// while its image is enabled.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class ResetTrackingBtnController : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<engine::Image> buttonImg;

  void EnableButton();
  void DisableButton();
  std::string TypeName() const override { return "ResetTrackingBtnController"; }
};

}  // namespace norvane
