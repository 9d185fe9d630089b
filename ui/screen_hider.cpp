#include "ui/screen_hider.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"

namespace norvane {

using engine::Vec3;

namespace {
float LerpFloat(float a, float b, float t) {
  return engine::Lerp(a, b, t);
}
Vec3 LerpVec3(Vec3 a, Vec3 b, float t) {
  return engine::Lerp(a, b, t);
}
}  // namespace

void ScreenHider::SetIsShown(bool value) {
  // Invert flips only what is stored, never which of the two runs.
  mIsShown = value != Invert;
  if (value) {
    Show();
  } else {
    Hide();
  }
}

void ScreenHider::Show() {
  DropAnimations();
  if (Method == HideMethod::Fade) {
    Animate(CurrentAlpha(), 1.0f, false, [this](float a) { SetAlpha(a); });
  } else {
    Animate(CurrentPosition(), Vec3(0), false, [this](Vec3 p) { SetPosition(p); });
  }
  StartCoroutine(AutoHide(AutoHideDellay));
}

void ScreenHider::Hide() {
  DropAnimations();
  if (Method == HideMethod::Fade) {
    Animate(CurrentAlpha(), 0.0f, true, [this](float a) { SetAlpha(a); });
  } else {
    Animate(CurrentPosition(), ShiftTo, true, [this](Vec3 p) { SetPosition(p); });
  }
  // Both happen now, not when the animation ends.
  if (engine::Toggle* t = DeactivateToggle.Get()) t->SetIsOn(false);
  // A copy: a triggered component may edit this list.
  const std::vector<engine::Ref<TrigerableBase>> actions = PostActions;
  for (const auto& a : actions)
    if (TrigerableBase* t = a.Get()) t->Trigger();
}

void ScreenHider::DisableObject(float delay) {
  StartCoroutine(DisableSelf(delay));
}

void ScreenHider::DropAnimations() {
  gameObject().SetActive(true);
  StopAllCoroutines();
}

void ScreenHider::OnDisable() {
  engine::Log::Info(gameObject().Name() + " Disabled");
}

std::string ScreenHider::Describe() const {
  return std::string(Method == HideMethod::Fade ? "Fade" : "Shift") + (mIsShown ? ", IsShown" : "") +
         (RunningCoroutines() > 0 ? ", animating" : "");
}

void ScreenHider::Animate(float from, float to, bool disableAtEnd, std::function<void(float)> setter) {
  StartCoroutine(AnimateRoutine<float>(from, to, std::move(setter), disableAtEnd, &LerpFloat));
}

void ScreenHider::Animate(Vec3 from, Vec3 to, bool disableAtEnd, std::function<void(Vec3)> setter) {
  StartCoroutine(AnimateRoutine<Vec3>(from, to, std::move(setter), disableAtEnd, &LerpVec3));
}

template <class T>
engine::Routine ScreenHider::AnimateRoutine(T from, T to, std::function<void(T)> setter, bool disableAtEnd,
                                            T (*lerp)(T, T, float)) {
  float elapsed = 0;
  for (;;) {
    // Read anew at every step: a change applies to the running animation.
    const float duration = AnimTime;
    if (!(elapsed <= duration)) break;
    // A zero duration would divide 0 by 0: take it as already at the end.
    float t = duration > 0 ? std::clamp(elapsed / duration, 0.0f, 1.0f) : 1.0f;
    float f = Curve.Evaluate(t);
    if (std::isnan(f)) f = 1.0f;
    setter(lerp(from, to, f));  // lerp clamps f: a curve leaving 0..1 never overshoots
    elapsed += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  setter(to);
  if (disableAtEnd && ShouldDisable) gameObject().SetActive(false);
}

engine::Routine ScreenHider::AutoHide(float delay) {
  if (delay < 0) co_return;
  co_await engine::WaitForSeconds{delay};
  Hide();
}

engine::Routine ScreenHider::DisableSelf(float delay) {
  co_await engine::WaitForSeconds{delay};
  gameObject().SetActive(false);
}

float ScreenHider::CurrentAlpha() const {
  // A Fade panel without a group is a scene mistake; it still runs its
  // timing (and deactivates after a hide) but draws nothing differently.
  if (engine::CanvasGroup* g = Group.Get()) return g->Alpha();
  return 0.0f;
}

void ScreenHider::SetAlpha(float a) {
  if (engine::CanvasGroup* g = Group.Get()) g->SetAlpha(a);
}

Vec3 ScreenHider::CurrentPosition() const {
  engine::Vec2 p = rt().AnchoredPosition();
  return Vec3(p.x, p.y, 0);
}

void ScreenHider::SetPosition(Vec3 p) {
  rt().SetAnchoredPosition({p.x, p.y});
}

}  // namespace norvane
