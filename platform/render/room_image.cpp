#include "platform/render/room_image.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

namespace engine {

RoomImage::RoomImage() = default;
RoomImage::~RoomImage() = default;

void RoomImage::Draw(RenderBackend& backend, RenderTexture& target, const RoomScene& scene, Vec3 position,
                     Quat rotation, float hfovDegrees, long long frame, const std::optional<Rect>& only) {
  if (!backend.DrawsPixels()) return;
  ++draws_;
  const int iw = std::max(1, target.Width()), ih = std::max(1, target.Height());
  if (!image_ || image_->Width() != iw || image_->Height() != ih) {
    image_ = std::make_unique<RenderTexture>(iw, ih, 24);
    image_->SetName("CameraImage");
  }
  const float aspect = static_cast<float>(iw) / static_cast<float>(ih);
  const float vfov = 2.0f * std::atan(std::tan(glm::radians(hfovDegrees) / 2.0f) / aspect);
  CameraView v;
  v.worldToCamera = glm::inverse(glm::translate(Mat4(1.0f), position) * glm::mat4_cast(rotation));
  v.projection = glm::perspectiveLH_NO(vfov, aspect, 0.05f, 100.0f);
  v.position = position;
  v.clearFlags = CameraClearFlags::SolidColor;
  v.background = Color{0.82f, 0.88f, 0.95f, 1};  // daylight through the window and the door
  const bool again = havePrevious_ && frame == previousFrame_;
  const RenderBackend::Grain before = lastGrain_;
  if (only) {
    // The smear reads the room up to half its longest reach either side.
    const float reach = 14.0f;
    v.only = Rect{only->x - reach, only->y - reach, only->width + 2 * reach, only->height + 2 * reach};
  }
  backend.BeginCamera(v, *image_);
  for (const RoomScene::Part& part : scene.parts) backend.DrawMesh(*part.mesh, Mat4(1.0f), part.material.get());
  backend.EndCamera();

  // The smear of the exposure: how far a point ahead moved on the image
  // since the last frame, half of it within the exposure.
  if (again) {
    // More of the same frame: its grain and smear as before.
    RenderBackend::Grain g = before;
    g.only = only;
    backend.DrawImage(*image_, target, g);
    return;
  }
  const Mat4 vp = v.projection * v.worldToCamera;
  RenderBackend::Grain g;
  g.noise = kGrain;
  g.seed = seed_++;
  // Only motion since the frame just before counts: a picture drawn after a
  // pause is not smeared.
  if (havePrevious_ && frame == previousFrame_ + 1) {
    const Vec4 ahead(position + rotation * Vec3(0, 0, 1) * 2.0f, 1.0f);
    const Vec4 a = vp * ahead, b = previous_ * ahead;
    if (a.w > 1e-4f && b.w > 1e-4f) {
      Vec2 d((a.x / a.w - b.x / b.w) * 0.5f * static_cast<float>(iw),
             (a.y / a.w - b.y / b.w) * 0.5f * static_cast<float>(ih));
      d *= 0.5f;
      const float len = glm::length(d);
      if (len > 24.0f) d *= 24.0f / len;
      g.blur = d;
    }
  }
  previous_ = vp;
  havePrevious_ = true;
  previousFrame_ = frame;
  lastGrain_ = g;
  g.only = only;
  backend.DrawImage(*image_, target, g);
}

}  // namespace engine
