#include "ar/placement/tv_swiper.hpp"

#include "core/game_state_manager.hpp"
#include "platform/engine/input.hpp"

namespace norvane {

void TVSwiper::OnDrag(engine::PointerEventData& /*e*/) {
  isDragging_ = true;
  float angle = engine::Input::GetAxis("Mouse X") * speed * kGain;
  engine::Vec3 axis;
  switch (GameStateManager::Mode()) {
    case ARMode::Markerless:
      // A TV on a wall hangs level: turning it about its up axis there would
      // roll it in the wall's plane and leave it crooked.
      if (GameStateManager::Instance().PlacementMode() == TVPlacement::Hanging) return;
      axis = engine::kUp;
      break;
    case ARMode::Marker:
      axis = engine::kForward;
      break;
    default:
      return;
  }
  for (const auto& r : rotateObjects)
    if (engine::Transform* t = r.Get()) t->Rotate(axis, angle, engine::Transform::Space::Self);
}

void TVSwiper::OnPointerUp(engine::PointerEventData& /*e*/) {
  isDragging_ = false;
}

void TVSwiper::ResetRotation() {
  engine::Quat q = startRotation;
  if (glm::dot(q, q) == 0.0f) q = engine::Identity();
  for (const auto& r : rotateObjects)
    if (engine::Transform* t = r.Get()) t->SetRotation(q);
}

}  // namespace norvane
