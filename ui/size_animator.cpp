#include "ui/size_animator.hpp"

#include "platform/engine/time.hpp"

namespace norvane {

namespace {
// How much narrower the text field is than the panel while it animates.
constexpr float kTextFieldInset = 150.0f;
// The unfolded panel is a little wider than its parent.
constexpr float kUnfoldedWidthFactor = 1.1f;
}  // namespace

void SizeAnimator::SetIsFolded(bool v) {
  // Taken now, so a parent resized since the last unfold is followed.
  if (engine::Transform* p = _parentRect.Get()) Unfolded = {p->RectSize().x * kUnfoldedWidthFactor, Unfolded.y};
  StopAllCoroutines();
  mIsFolded = v;
  StartCoroutine(Animate(v ? Unfolded : Folded));
}

void SizeAnimator::Start() {
  rt = &transform();
  if (engine::Toggle* t = Toggle.Get()) Subscribe(t->onValueChanged, [this](bool on) { SetIsFolded(on); });
  if (engine::GameObject* tf = _textField.Get()) tf->SetActive(mIsFolded);
  if (engine::Image* img = toogleField.Get()) img->SetEnabled(mIsFolded);
}

engine::Routine SizeAnimator::Animate(engine::Vec2 target) {
  if (!rt) rt = &transform();
  if (engine::Image* img = toogleField.Get(); img && mIsFolded) img->SetEnabled(true);
  float elapsed = 0;
  const engine::Vec2 start = rt->SizeDelta();
  while (elapsed < AnimTime) {
    elapsed += engine::Time::DeltaTime();
    const float f = engine::Clamp01(curve.Evaluate(elapsed / AnimTime));
    const engine::Vec2 size = start + (target - start) * f;
    rt->SetSizeDelta(size);
    if (engine::Transform* tr = _textFieldRect.Get()) tr->SetSizeDelta({size.x - kTextFieldInset, size.y});
    co_await engine::EndOfFrame{};
  }
  rt->SetSizeDelta(target);
  if (engine::GameObject* tf = _textField.Get()) tf->SetActive(mIsFolded);
  if (engine::Image* img = toogleField.Get(); img && !mIsFolded) img->SetEnabled(false);
}

}  // namespace norvane
