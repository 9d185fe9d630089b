#pragma once
// The phone camera's image: the world's room drawn from the phone's pose
// through its lens, lit and textured, then delivered as a sensor would, with
// a little seeded grain and the smear of fast motion. An AR camera shows it
// as its background.
#include <memory>

#include "platform/render/camera.hpp"

namespace engine {

class RoomCameraImage final : public CameraBackground {
 public:
  RoomCameraImage();
  ~RoomCameraImage() override;
  void Draw(RenderBackend& backend, RenderTexture& target, const Camera& camera) override;

  // The image is drawn at this fraction of the target's size and scaled up,
  // as the sensor's image is scaled to the screen.
  static constexpr float kResolution = 0.5f;
  static constexpr float kGrain = 0.035f;

 private:
  struct Scene;
  std::unique_ptr<Scene> scene_;
};

}  // namespace engine
