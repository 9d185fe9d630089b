#pragma once
// Keeps the capture camera where the main (AR) camera is, with its lens,
// clearing and camera image, after every frame's updates, so that a capture taken at the start
// of the next frame draws the view of the frame last shown. The capture
// camera itself stays disabled: it draws only when a capture renders it.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/render/camera.hpp"

namespace norvane {

class CaptureCameraRig : public engine::Component {
 public:
  engine::Ref<engine::Camera> Capture;  // the camera it moves; none: its own

  void Awake() override;
  void LateUpdate() override;
  std::string TypeName() const override { return "CaptureCameraRig"; }
};

}  // namespace norvane
