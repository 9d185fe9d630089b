#include "platform/camera/video_camera.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace platform::camera {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr int kMaxSide = 8192;
static_assert(sizeof(engine::Color32) == 4, "pictures are copied as RGBA bytes");

float Radians(float d) { return d * kPi / 180.0f; }
float Degrees(float r) { return r * 180.0f / kPi; }

// A picture already on the CPU: the tracker and the AR background read the
// same copy.
class HeldImage final : public FrameImage {
 public:
  explicit HeldImage(std::shared_ptr<engine::Texture2D> t) : texture_(std::move(t)) {}
  const engine::Texture* Texture() override { return texture_.get(); }
  const engine::Texture* Pixels() override { return texture_.get(); }
  bool Made() const override { return true; }

 private:
  std::shared_ptr<engine::Texture2D> texture_;
};

}  // namespace

world::Lens VideoLens(float shortSideFov, int width, int height) {
  world::Lens lens;
  lens.width = width;
  lens.height = height;
  if (width <= height) {
    lens.hfov = shortSideFov;
  } else {
    // Turned on its side: the same focal length across the long side.
    const float focal = 0.5f * float(height) / std::tan(Radians(shortSideFov) / 2);
    lens.hfov = Degrees(2.0f * std::atan(0.5f * float(width) / focal));
  }
  return lens;
}

float ShortSideFov(const world::Lens& lens) {
  if (lens.width <= lens.height) return lens.hfov;
  const float focal = 0.5f * float(lens.width) / std::tan(Radians(lens.hfov) / 2);
  return Degrees(2.0f * std::atan(0.5f * float(lens.height) / focal));
}

VideoCamera::VideoCamera(float shortSideFov, world::Lens before) : deviceFov_(shortSideFov), lens_(before) {}

bool VideoCamera::Push(const std::uint8_t* rgba, int width, int height) {
  if (!rgba || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  auto texture = std::make_shared<engine::Texture2D>(width, height);
  std::vector<engine::Color32> px(std::size_t(width) * std::size_t(height));
  // The texture keeps its bottom row first.
  for (int y = 0; y < height; ++y)
    std::memcpy(px.data() + std::size_t(height - 1 - y) * std::size_t(width), rgba + std::size_t(y) * width * 4,
                std::size_t(width) * 4);
  texture->SetPixels32(px);
  latest_ = std::make_shared<HeldImage>(std::move(texture));
  width_ = width;
  height_ = height;
  ++pictures_;
  return true;
}

void VideoCamera::UseSessionLens(std::optional<world::Lens> sessionLens) {
  sessionFov_.reset();
  if (sessionLens && sessionLens->width > 0 && sessionLens->height > 0 && sessionLens->hfov > 0)
    sessionFov_ = ShortSideFov(*sessionLens);
}

CameraFrame VideoCamera::Next(long long /*index*/, float dt) {
  time_ += dt;
  CameraFrame f;
  f.time = time_;
  // One session from the start: the camera never moves in it.
  f.session = 1;
  if (latest_) {
    lens_ = VideoLens(sessionFov_.value_or(deviceFov_), width_, height_);
    f.image = latest_;
    f.tracking = TrackingState::Tracking;
  } else {
    f.tracking = TrackingState::NotTracking;
  }
  f.lens = lens_;
  return f;
}

}  // namespace platform::camera
