/*
 * Keeps the list of enabled cameras and converts points between screen pixels, viewport fractions
 * and the world. The pixel methods only scale by the target's size and leave the projection to
 * their viewport counterparts. Those work from position, rotation and field of view instead of the
 * matrices, so a change to ProjectionMatrix has to be matched in them for picking to agree with
 * the picture.
 */
#include "platform/render/camera.hpp"

#include <algorithm>
#include <cmath>

#include "platform/engine/screen.hpp"
#include "platform/render/graphics.hpp"

namespace engine {

namespace {
std::vector<Camera*>& Cameras() {
  static std::vector<Camera*> c;
  return c;
}

void Remove(Camera* c) {
  auto& v = Cameras();
  // Does nothing for a camera that is not listed, so the destructor can call it after OnDisable
  // already has.
  v.erase(std::remove(v.begin(), v.end(), c), v.end());
}
}  // namespace

Camera::~Camera() {
  Remove(this);
}

void Camera::OnEnable() {
  auto& v = Cameras();
  if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

void Camera::OnDisable() {
  Remove(this);
}

const std::vector<Camera*>& Camera::AllCameras() {
  // This is the live list, not a copy: enabling or disabling a camera while looping over it
  // invalidates the iterators.
  return Cameras();
}

Camera* Camera::Main() {
  for (Camera* c : Cameras())
    if (c->IsActiveAndEnabled() && c->gameObject().CompareTag(kMainCameraTag)) return c;
  return nullptr;
}

int Camera::PixelWidth() const {
  return targetTexture ? targetTexture->Width() : Screen::Width();
}
int Camera::PixelHeight() const {
  return targetTexture ? targetTexture->Height() : Screen::Height();
}

float Camera::Aspect() const {
  int h = PixelHeight();
  // A target without height counts as square, which avoids dividing by zero.
  return h > 0 ? static_cast<float>(PixelWidth()) / static_cast<float>(h) : 1.0f;
}

Mat4 Camera::WorldToCameraMatrix() const {
  const Transform& t = transform();
  Mat4 camToWorld = glm::translate(Mat4(1.0f), t.Position()) * glm::mat4_cast(t.Rotation());
  return glm::inverse(camToWorld);
}

Mat4 Camera::ProjectionMatrix() const {
  return glm::perspectiveLH_NO(glm::radians(fieldOfView), Aspect(), nearClipPlane, farClipPlane);
}

CameraView Camera::View() const {
  CameraView v;
  v.worldToCamera = WorldToCameraMatrix();
  v.projection = ProjectionMatrix();
  v.position = transform().Position();
  v.clearFlags = clearFlags;
  v.background = backgroundColor;
  return v;
}

void Camera::Render() const {
  Graphics::RenderCamera(*this);
}

Ray Camera::ScreenPointToRay(Vec2 pixel) const {
  return ViewportPointToRay(Vec2(pixel.x / static_cast<float>(std::max(1, PixelWidth())),
                                 pixel.y / static_cast<float>(std::max(1, PixelHeight()))));
}

Ray Camera::ViewportPointToRay(Vec2 v) const {
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // A point on the plane one unit ahead, whose half height is tanHalf. With 90 degrees and aspect
  // 2, viewport (0.75, 0.75) gives (1, 0.5, 1) before normalising.
  Vec3 dir((v.x * 2.0f - 1.0f) * tanHalf * Aspect(), (v.y * 2.0f - 1.0f) * tanHalf, 1.0f);
  const Transform& t = transform();
  return Ray{t.Position(), glm::normalize(t.Rotation() * dir)};
}

Vec3 Camera::WorldToViewportPoint(Vec3 world) const {
  const Transform& t = transform();
  Vec3 p = glm::inverse(t.Rotation()) * (world - t.Position());
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // A point in the camera's plane has no screen position; keep it finite.
  float z = std::fabs(p.z) < 1e-7f ? (p.z < 0 ? -1e-7f : 1e-7f) : p.z;
  // The z returned is the true depth, not the adjusted divisor. Behind the camera the negative z
  // mirrors x and y, so callers should check its sign before using them.
  return Vec3(p.x / (z * tanHalf * Aspect()) * 0.5f + 0.5f, p.y / (z * tanHalf) * 0.5f + 0.5f, p.z);
}

Vec3 Camera::WorldToScreenPoint(Vec3 world) const {
  Vec3 v = WorldToViewportPoint(world);
  return Vec3(v.x * static_cast<float>(PixelWidth()), v.y * static_cast<float>(PixelHeight()), v.z);
}

Vec3 Camera::ViewportToWorldPoint(Vec3 v) const {
  float tanHalf = std::tan(glm::radians(fieldOfView) * 0.5f);
  // The visible area grows in proportion to depth, hence the factor v.z; a depth of 0 gives the
  // camera's own position.
  Vec3 p((v.x * 2.0f - 1.0f) * tanHalf * Aspect() * v.z, (v.y * 2.0f - 1.0f) * tanHalf * v.z, v.z);
  const Transform& t = transform();
  return t.Position() + t.Rotation() * p;
}

Vec3 Camera::ScreenToWorldPoint(Vec3 s) const {
  return ViewportToWorldPoint(Vec3(s.x / static_cast<float>(std::max(1, PixelWidth())),
                                   s.y / static_cast<float>(std::max(1, PixelHeight())), s.z));
}

}  // namespace engine
