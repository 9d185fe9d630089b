#pragma once
// The show/hide animator of every panel, popup, tip and legend: slides the
// panel rectangle or fades its opacity group over AnimTime seconds, shaped by
// Curve.
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/engine/curve.hpp"
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/selectable.hpp"

namespace norvane {

enum class HideMethod : std::int32_t {
  Shift = 0,  // slide the panel rectangle
  Fade = 1,   // change the panel opacity
};

// Anything that can be set off when another panel hides (the next panel to
// show, typically).
class TrigerableBase : public engine::Component {
 public:
  virtual void Trigger() {}
  std::string TypeName() const override { return "TrigerableBase"; }
};

// Every Show, Hide and IsShown assignment stops all routines of this
// component, so a new call always cancels the running animation, a pending
// auto-hide and a pending DisableObject.
//
// AnimTime 0: the first step (inside Show or Hide) evaluates the curve at its
// end, t = 1, instead of dividing by zero; the exact end value follows in the
// step after, as for any other duration. A negative AnimTime applies the end
// value in the first step.
class ScreenHider : public TrigerableBase {
 public:
  // ---- scene data (declaration order as the panel data lists it) ----
  engine::AnimationCurve Curve = engine::AnimationCurve::Linear(0, 0, 1, 1);
  float AnimTime = 1.0f;
  engine::Vec3 ShiftTo{0};  // hidden anchored position of a Shift panel; z unused
  engine::Ref<engine::CanvasGroup> Group;
  HideMethod Method = HideMethod::Shift;
  bool ShouldDisable = true;

 private:
  bool mIsShown = false;

 public:
  bool Invert = false;
  engine::Ref<engine::Toggle> DeactivateToggle;
  float AutoHideDellay = -1.0f;
  std::vector<engine::Ref<TrigerableBase>> PostActions;

  // The panel rectangle that a Shift panel moves.
  engine::Transform& rt() const { return transform(); }

  // The last value given to the property (xor Invert), not whether the panel
  // is visible: Show, Hide, the auto-hide and Trigger leave it alone.
  bool IsShown() const { return mIsShown; }
  void SetIsShown(bool value);

  void Show();
  void Hide();
  void Trigger() override { Show(); }
  // Deactivates the panel's object after `delay` seconds unless a Show, Hide
  // or IsShown assignment comes first.
  void DisableObject(float delay);
  void DropAnimations();

  void OnDisable() override;
  std::string TypeName() const override { return "ScreenHider"; }
  std::string Describe() const override;

 private:
  void Animate(float from, float to, bool disableAtEnd, std::function<void(float)> setter);
  void Animate(engine::Vec3 from, engine::Vec3 to, bool disableAtEnd, std::function<void(engine::Vec3)> setter);
  template <class T>
  engine::Routine AnimateRoutine(T from, T to, std::function<void(T)> setter, bool disableAtEnd,
                                 T (*lerp)(T, T, float));
  engine::Routine AutoHide(float delay);
  engine::Routine DisableSelf(float delay);

  float CurrentAlpha() const;
  void SetAlpha(float a);
  engine::Vec3 CurrentPosition() const;
  void SetPosition(engine::Vec3 p);
};

}  // namespace norvane
