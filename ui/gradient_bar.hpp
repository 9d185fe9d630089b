#pragma once
// The opacity of a gradient image that goes with a horizontally scrolling
// view: it follows the scroll position while that stays within `treshold` of
// where it was when the bar first activated.
#include "platform/engine/curve.hpp"
#include "platform/engine/object.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/scroll_rect.hpp"

namespace norvane {

class GradientBar : public engine::Component {
 public:
  // ---- scene data ----
  engine::AnimationCurve animationCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  engine::Ref<engine::ScrollRect> categoryView;
  float treshold = 0.9f;

  void Start() override;
  // Bound by the scene to the view's scrolling.
  void ChangeAlpha();

  std::string TypeName() const override { return "GradientBar"; }

 private:
  float previousNormalizeHorizontal = 0;  // never updated after Start
  engine::Ref<engine::Image> gradientBar;
};

}  // namespace norvane
