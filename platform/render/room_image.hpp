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

  // The sensor's own picture, for tracking from pixels: the whole lens
  // (`hfovDegrees` across the target's width, the target's aspect), drawn
  // at the target's full size with the same grain and smear.
  void DrawSensor(RenderBackend& backend, RenderTexture& target, float hfovDegrees);

  // The image is drawn at this fraction of the target's size and scaled up,
  // as the sensor's image is scaled to the screen.
  static constexpr float kResolution = 0.5f;
  static constexpr float kGrain = 0.035f;

 private:
  struct Scene;
  void DrawRoom(RenderBackend& backend, RenderTexture& target, const Mat4& projection, float resolution);
  std::unique_ptr<Scene> scene_;
};

}  // namespace engine
