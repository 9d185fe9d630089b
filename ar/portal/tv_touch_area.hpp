#pragma once
// Keeps the portal TV's touch area over the TV as the camera sees it: after
// every frame's updates its panel rectangle is set to the screen bounds of
// the TV's visible parts, so a press on the TV reaches the TV controller and
// a press anywhere else falls through to the touch area below.
#include <optional>
#include <string>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/camera.hpp"

namespace norvane {

class PortalTVController;

class TVTouchArea : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<PortalTVController> controller;
  engine::Ref<engine::Camera> camera;

  // Screen-pixel bounds of the visible parts of `object` seen by `cam`,
  // clipped to the screen; none when nothing of it is in front of the camera.
  static std::optional<engine::Rect> ScreenBounds(const engine::GameObject& object, const engine::Camera& cam);

  void LateUpdate() override;
  std::string TypeName() const override { return "TVTouchArea"; }

 private:
  void Cover(const engine::Rect& screen);
};

}  // namespace norvane
