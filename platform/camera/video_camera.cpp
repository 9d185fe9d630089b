/*
 * Turns raw video pictures into engine textures and hands them out, with a matching lens, as
 * camera frames. Push checks a picture's layout against its byte count, converts it to RGBA and
 * replaces the held picture; Next puts that picture in each frame until another is accepted. The
 * lens is worked out in Next, not in Push, so a field of view set through UseSessionLens takes
 * effect on the next tick even without a new picture. These methods share their state without a
 * lock, so calls must not overlap.
 */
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
    // For 60 degrees and 1280 x 720: focal is 360 / tan(30) = 623.5 pixels, and 2 * atan(640 /
    // 623.5) gives about 91.5 degrees across the width.
    lens.hfov = Degrees(2.0f * std::atan(0.5f * float(width) / focal));
  }
  return lens;
}

// Inverse of VideoLens. Reducing a lens to its short side lets it be applied to a picture of
// another shape or orientation.
float ShortSideFov(const world::Lens& lens) {
  if (lens.width <= lens.height) return lens.hfov;
  const float focal = 0.5f * float(lens.width) / std::tan(Radians(lens.hfov) / 2);
  return Degrees(2.0f * std::atan(0.5f * float(lens.height) / focal));
}

VideoCamera::VideoCamera(float shortSideFov, world::Lens before) : deviceFov_(shortSideFov), lens_(before) {}

namespace {

// Whether `rows` rows of `rowBytes` from `plane` lie within `size` bytes.
bool PlaneFits(const VideoPicture::Plane& plane, std::size_t rowBytes, int rows, std::size_t size) {
  // The offset test must come first: it keeps size - offset below from wrapping round.
  if (plane.stride < rowBytes || plane.offset > size) return false;
  const std::size_t last = std::size_t(rows - 1);
  // Dividing rather than multiplying keeps a huge stride from overflowing and seeming to fit.
  if (last > 0 && plane.stride > (size - plane.offset) / last) return false;
  // The last row needs only its pixels, not a full stride: two rows of 6 bytes at stride 8 fit in
  // 14.
  return plane.offset + last * plane.stride + rowBytes <= size;
}

bool Fits(const VideoPicture& p) {
  // Chroma sizes round up, so an odd edge still has a sample: a 5 x 3 picture has 3 x 2 chroma.
  const std::size_t w = std::size_t(p.width), cw = (w + 1) / 2;
  const int ch = (p.height + 1) / 2;
  switch (p.format) {
    case VideoPixelFormat::RGBA:
    case VideoPixelFormat::RGBX:
    case VideoPixelFormat::BGRA:
    case VideoPixelFormat::BGRX:
      return PlaneFits(p.planes[0], w * 4, p.height, p.size);
    case VideoPixelFormat::NV12:
      return PlaneFits(p.planes[0], w, p.height, p.size) && PlaneFits(p.planes[1], cw * 2, ch, p.size);
    case VideoPixelFormat::I420:
      return PlaneFits(p.planes[0], w, p.height, p.size) && PlaneFits(p.planes[1], cw, ch, p.size) &&
             PlaneFits(p.planes[2], cw, ch, p.size);
  }
  return false;
}

// Studio-range input can land outside a byte: luma 255 scales to about 278 and is held at 255.
std::uint8_t Clamp(float v) { return std::uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

}  // namespace

bool VideoCamera::Push(const std::uint8_t* rgba, int width, int height) {
  VideoPicture p;
  p.width = width;
  p.height = height;
  // A negative side becomes 0 here instead of a huge unsigned number; the other Push then refuses
  // the picture.
  p.planes[0].stride = std::size_t(std::max(width, 0)) * 4;
  p.data = rgba;
  p.size = p.planes[0].stride * std::size_t(std::max(height, 0));
  return Push(p);
}

bool VideoCamera::Push(const VideoPicture& p) {
  // Fits runs last because it subtracts 1 from the row count and so needs sides of at least 1.
  if (!p.data || p.width < 1 || p.height < 1 || p.width > kMaxSide || p.height > kMaxSide || !Fits(p)) return false;
  const int w = p.width, h = p.height;
  std::vector<engine::Color32> px(std::size_t(w) * std::size_t(h));
  // The texture keeps its bottom row first.
  auto row = [&](int y) { return px.data() + std::size_t(h - 1 - y) * std::size_t(w); };
  const auto plane = [&](int i, int y) { return p.data + p.planes[i].offset + std::size_t(y) * p.planes[i].stride; };
  switch (p.format) {
    case VideoPixelFormat::RGBA:
    case VideoPixelFormat::RGBX:
    case VideoPixelFormat::BGRA:
    case VideoPixelFormat::BGRX: {
      const bool bgr = p.format == VideoPixelFormat::BGRA || p.format == VideoPixelFormat::BGRX;
      const bool alpha = p.format == VideoPixelFormat::RGBA || p.format == VideoPixelFormat::BGRA;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* src = plane(0, y);
        engine::Color32* dst = row(y);
        // Only RGBA already has the byte order and alpha of Color32; RGBX must have its fourth
        // byte replaced by 255.
        if (!bgr && alpha) {
          std::memcpy(dst, src, std::size_t(w) * 4);
          continue;
        }
        for (int x = 0; x < w; ++x, src += 4)
          dst[x] = {bgr ? src[2] : src[0], src[1], bgr ? src[0] : src[2], alpha ? src[3] : std::uint8_t(255)};
      }
      break;
    }
    case VideoPixelFormat::NV12:
    case VideoPixelFormat::I420: {
      // Y'CbCr to R'G'B' (the camera's own gamma is kept, as a screen shows it).
      const float kr = p.bt709 ? 0.2126f : 0.299f, kb = p.bt709 ? 0.0722f : 0.114f, kg = 1 - kr - kb;
      // Studio range is stretched to the full byte: luma 16 becomes 0 and 235 becomes (235 - 16) *
      // 255 / 219 = 255.
      const float yScale = p.fullRange ? 1.0f : 255.0f / 219.0f, cScale = p.fullRange ? 1.0f : 255.0f / 224.0f;
      const float yOff = p.fullRange ? 0.0f : 16.0f;
      const float rv = 2 * (1 - kr) * cScale, bu = 2 * (1 - kb) * cScale;
      const float gu = -2 * (1 - kb) * kb / kg * cScale, gv = -2 * (1 - kr) * kr / kg * cScale;
      const bool nv12 = p.format == VideoPixelFormat::NV12;
      for (int y = 0; y < h; ++y) {
        const std::uint8_t* luma = plane(0, y);
        // One chroma row serves two picture rows: rows 4 and 5 both read chroma row 2.
        const std::uint8_t* c1 = plane(1, y / 2);
        const std::uint8_t* c2 = nv12 ? nullptr : plane(2, y / 2);
        engine::Color32* dst = row(y);
        for (int x = 0; x < w; ++x) {
          const float yy = (float(luma[x]) - yOff) * yScale;
          const int cx = x / 2;
          // NV12 interleaves the pair: at x = 5, cx is 2, so u is byte 4 and v byte 5. I420 reads
          // index 2 of each plane.
          const float u = float(nv12 ? c1[2 * cx] : c1[cx]) - 128.0f;
          const float v = float(nv12 ? c1[2 * cx + 1] : c2[cx]) - 128.0f;
          dst[x] = {Clamp(yy + rv * v), Clamp(yy + gu * u + gv * v), Clamp(yy + bu * u), 255};
        }
      }
      break;
    }
  }
  auto texture = std::make_shared<engine::Texture2D>(w, h);
  texture->SetPixels32(px);
  // A new image replaces the old one rather than overwriting it, so a frame still sharing the
  // earlier picture sees no change.
  latest_ = std::make_shared<HeldImage>(std::move(texture));
  width_ = w;
  height_ = h;
  ++pictures_;
  return true;
}

void VideoCamera::UseSessionLens(std::optional<world::Lens> sessionLens) {
  // Cleared first, so a missing lens or one without a positive size and angle falls back to the
  // device's field of view.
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
    // Uses the picture's own size, so turning the device changes the lens together with the
    // picture.
    lens_ = VideoLens(sessionFov_.value_or(deviceFov_), width_, height_);
    f.image = latest_;
    f.tracking = TrackingState::Tracking;
  } else {
    // Happens only before the first accepted picture, since latest_ is not cleared afterwards; the
    // frame then carries the constructor's lens.
    f.tracking = TrackingState::NotTracking;
  }
  f.lens = lens_;
  return f;
}

}  // namespace platform::camera
