#pragma once
// While the finger is down and the centre of the view meets no surface the
// TV is hidden, and it stays hidden where it was once the finger is lifted;
// the far-away tip's card then says why, telling the user where to aim. Otherwise the card keeps its own text and its own rule (the
// far-away tip shows it while the TV is parked). Runs after the placement
// step, so the card answers the frame's placement.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"

namespace norvane {

class PlaceObject;
class MarkerlessTopTipFaraway;

class MarkerlessAimTip : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<PlaceObject> placer;
  engine::Ref<engine::GameObject> tv;    // the TV holder
  engine::Ref<MarkerlessTopTipFaraway> card;  // the far-away tip, whose card this borrows
  engine::Ref<engine::Text> label;
  std::string AimText = "Наведите центр экрана на пол или стену";

  bool Aiming() const { return aiming_; }
  void LateUpdate() override;
  std::string TypeName() const override { return "MarkerlessAimTip"; }
  std::string Describe() const override { return aiming_ ? "aim" : "idle"; }

 private:
  bool aiming_ = false;
  std::string ownText_;
};

}  // namespace norvane
