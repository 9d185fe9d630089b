#pragma once
// Shows the reset button's image while the TV is placed (within 100 units
// of the origin) and hides it while the holder is parked.
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class MarkerlessResetBtn : public engine::Component {
 public:
  engine::Ref<engine::GameObject> currentTv;
  engine::Ref<engine::Image> btn;  // the image on this object, taken at Start

  void Start() override;
  void Update() override;
  void ShowBtn();
  void HideBtn();
  std::string TypeName() const override { return "MarkerlessResetBtn"; }
  std::string Describe() const override;
};

}  // namespace norvane
