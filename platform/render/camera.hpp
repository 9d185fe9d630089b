#pragma once
// Cameras: a perspective view from the object's position along its forward
// axis (scale ignored). Screen points are pixels of the camera's target (its
// target texture, else engine::Screen), x to the right and y up from the
// bottom-left corner; viewport points are the same as fractions 0..1.
#include <memory>
#include <vector>

#include "platform/engine/object.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/texture.hpp"

namespace engine {

class Camera;

// What a camera shows behind its renderers (in an AR view, the phone
// camera's image). With one, the camera's own clear keeps the picture and
// clears depth only.
class CameraBackground {
 public:
  virtual ~CameraBackground() = default;
  // Fills `target` before the camera's renderers are drawn over it (with
  // RenderBackend::DrawBackdrop, or drawing of its own).
  virtual void Draw(RenderBackend& backend, RenderTexture& target, const Camera& camera) = 0;
};

class Camera : public Component {
 public:
  static constexpr const char* kMainCameraTag = "MainCamera";

  float fieldOfView = 60.0f;  // vertical, degrees
  float nearClipPlane = 0.3f;
  float farClipPlane = 1000.0f;
  float depth = 0.0f;  // drawing order among cameras, lowest first
  int cullingMask = ~0;
  CameraClearFlags clearFlags = CameraClearFlags::SolidColor;
  Color backgroundColor{0.19f, 0.30f, 0.47f, 0.0f};
  // Where Render draws; none: the screen.
  std::shared_ptr<RenderTexture> targetTexture;
  // Drawn first; none: the clear flags alone.
  std::shared_ptr<CameraBackground> background;

  int PixelWidth() const;
  int PixelHeight() const;
  float Aspect() const;  // width / height of the target

  Mat4 WorldToCameraMatrix() const;
  Mat4 ProjectionMatrix() const;
  CameraView View() const;

  // Draws the renderers on the culling mask into the target, now.
  void Render() const;

  // Ray from the camera's position through a point of the screen or viewport.
  Ray ScreenPointToRay(Vec2 pixel) const;
  Ray ViewportPointToRay(Vec2 viewport) const;
  // x, y: screen pixel (or viewport fraction); z: distance in front of the
  // camera along its forward axis (negative behind it).
  Vec3 WorldToScreenPoint(Vec3 world) const;
  Vec3 WorldToViewportPoint(Vec3 world) const;
  // Inverses of the above; z is the distance in front of the camera.
  Vec3 ScreenToWorldPoint(Vec3 screen) const;
  Vec3 ViewportToWorldPoint(Vec3 viewport) const;

  // First active, enabled camera tagged "MainCamera" (enable order), or none.
  static Camera* Main();
  // Active, enabled cameras in enable order.
  static const std::vector<Camera*>& AllCameras();

  void OnEnable() override;
  void OnDisable() override;
  ~Camera() override;
};

}  // namespace engine
