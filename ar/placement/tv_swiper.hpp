#pragma once
// Turns a set of objects with a horizontal drag on the touch area: about
// their own up axis in Markerless mode, about their own forward axis in
// Marker mode (where the TV lies in the marker's frame); not at all
// elsewhere.
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class TVSwiper : public engine::Component, public engine::IDragHandler, public engine::IPointerUpHandler {
 public:
  // ---- scene data ----
  float speed = 10.0f;
  std::vector<engine::Ref<engine::Transform>> rotateObjects;
  // Never assigned by the application: all four components stay 0, which
  // ResetRotation reads as the identity (a zero quaternion is no rotation).
  engine::Quat startRotation{0, 0, 0, 0};

  bool IsDragging() const { return isDragging_; }

  void OnDrag(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void ResetRotation();

  // Degrees per unit of the horizontal pointer axis, before `speed`.
  static constexpr float kGain = -0.017453292f;

  std::string TypeName() const override { return "TVSwiper"; }
  std::string Describe() const override { return isDragging_ ? "dragging" : "idle"; }

 private:
  bool isDragging_ = false;
};

}  // namespace norvane
