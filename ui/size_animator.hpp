#pragma once
// Folds and unfolds a panel by animating its size; a text field inside
// follows the width and is shown only while unfolded (IsFolded true).
#include "platform/engine/curve.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

class SizeAnimator : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<engine::Toggle> Toggle;
  float AnimTime = 0;
  engine::Vec2 Folded{0};
  engine::Vec2 Unfolded{0};  // x recomputed from the parent before each animation
  engine::AnimationCurve curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  engine::Ref<engine::GameObject> _textField;
  engine::Ref<engine::Image> toogleField;  // may be none
  engine::Ref<engine::Transform> _textFieldRect;
  engine::Ref<engine::Transform> _parentRect;

  // The flag the toggle drives. Every assignment, even of the current value,
  // restarts the animation from the current size.
  bool IsFolded() const { return mIsFolded; }
  void SetIsFolded(bool v);

  void Start() override;
  std::string TypeName() const override { return "SizeAnimator"; }

 private:
  // A zero or negative AnimTime applies the target at once.
  engine::Routine Animate(engine::Vec2 target);

  engine::Transform* rt = nullptr;
  bool mIsFolded = false;
};

}  // namespace norvane
