/*
 * The guide and phone poses are computed afresh from total game time, so uneven frames cause no
 * drift. The loader instead adds a step per frame, scaled by frame time to keep its speed steady.
 */
#include "ui/small_animators.hpp"

#include <cmath>

#include "platform/engine/time.hpp"

namespace norvane {

void GuideAnimation::LateUpdate() {
  if (!rt) return;
  const float t = static_cast<float>(engine::Time::GameTime());
  rt->SetAnchoredPosition(engine::Vec2(std::sin(t * xMlt * Speed) * xRad, std::sin(t * yMlt * Speed) * yRad) + Offset);
}

void Loader::Update() {
  transform().Rotate(engine::kForward, Speed * engine::Time::DeltaTime(), engine::Transform::Space::Self);
}

void PhoneRotator::Update() {
  const float a = static_cast<float>(engine::Time::GameTime()) * speed;
  transform().SetLocalEulerAngles({std::cos(a) * YLimits, std::sin(a) * XLimits, std::sin(a) * ZLimits});
}

}  // namespace norvane
