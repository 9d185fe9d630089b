#pragma once
// A plain video camera as the camera feed: a browser's getUserMedia stream
// on a device whose browser has no AR session to say where the phone is.
// The page hands over the latest video picture; each tick's frame carries
// it with the lens it was taken through. Nothing tracks the phone, so the
// camera stands still at the origin of one tracking session, level: a
// print's pose in the session is its pose in the camera, and the TV drawn
// through the same lens stands on the print at the print's true size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/camera/camera_feed.hpp"

namespace platform::camera {

// The lens of a picture `width` x `height` taken by a camera whose field of
// view across the picture's short side is `shortSideFov` degrees (a
// phone's camera held upright or turned: the same sensor).
world::Lens VideoLens(float shortSideFov, int width, int height);
// The field of view across the short side of what a lens sees.
float ShortSideFov(const world::Lens& lens);

// A video picture as a browser's VideoFrame lays it out: packed RGBA-like
// pixels, or the camera's own planes of luma and chroma (4:2:0).
enum class VideoPixelFormat { RGBA, RGBX, BGRA, BGRX, I420, NV12 };

struct VideoPicture {
  VideoPixelFormat format = VideoPixelFormat::RGBA;
  int width = 0, height = 0;
  struct Plane {
    std::size_t offset = 0;  // bytes from `data`
    std::size_t stride = 0;  // bytes from one row to the next
  };
  Plane planes[3];  // packed: [0]; NV12: Y, UV; I420: Y, U, V
  // Luma and chroma: full range (0-255) or studio range (16-235); BT.709
  // or BT.601 (SD cameras, and what is assumed when the browser says none).
  bool fullRange = false;
  bool bt709 = false;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;  // bytes at `data`
};

class VideoCamera final : public CameraSource {
 public:
  // `shortSideFov`: the device's camera (the profile's horizontal field of
  // view, given portrait); `before`: the lens until the first picture.
  VideoCamera(float shortSideFov, world::Lens before);
  std::string Name() const override { return "video"; }
  world::Lens Lens() const override { return lens_; }
  CameraFrame Next(long long index, float dt) override;

  // The latest picture: RGBA, top row first, `width` x `height` (both at
  // least 1 and at most 8192; anything else is refused with false and the
  // frames keep the picture before).
  bool Push(const std::uint8_t* rgba, int width, int height);
  // A picture in any of the layouts above; one whose planes do not lie
  // within its bytes, or of no size or too large, is refused (false) and
  // the frames keep the picture before.
  bool Push(const VideoPicture& picture);
  // While an AR session runs its projection gives the field of view (the
  // session's lens, across its own viewport); none: the device's again.
  void UseSessionLens(std::optional<world::Lens> sessionLens) override;
  // Pictures handed over so far.
  long long Pictures() const { return pictures_; }

 private:
  float deviceFov_;
  std::optional<float> sessionFov_;
  world::Lens lens_;
  std::shared_ptr<FrameImage> latest_;
  int width_ = 0, height_ = 0;
  long long pictures_ = 0;
  double time_ = 0;
};

}  // namespace platform::camera
