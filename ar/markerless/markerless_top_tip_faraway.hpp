#pragma once
// Shows the far-away tip while the TV holder is parked (100 units or more
// from the origin) and hides it while the TV is placed. Keep it off the
// tip's own object: hiding deactivates that object.
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class MarkerlessTopTipFaraway : public engine::Component {
 public:
  engine::Ref<engine::GameObject> currentTv;
  engine::Ref<engine::Image> btn;
  engine::Ref<engine::GameObject> btnParent;

  void Update() override;
  void ShowBtn();
  void HideBtn();
  std::string TypeName() const override { return "MarkerlessTopTipFaraway"; }
};

}  // namespace norvane
