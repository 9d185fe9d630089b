// A plain video camera (a browser's getUserMedia stream) as the camera: its
// pictures reach the pixel tracker the right way up and through the lens
// they were taken with, upright or turned, and the camera stands still in
// one session, so a print's pose is its pose in the camera.
#include "platform/camera/video_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/quaternion.hpp>
#include <vector>

#include "platform/vision/vision_marker_tracker.hpp"
#include "tests/platform/vision_synthetic.hpp"

namespace platform::camera {
namespace {

// The lens follows the picture's shape with the sensor's focal length: the
// device's field of view spans the short side, however the phone is held;
// an AR session's projection takes over while it runs.
TEST(VideoCamera, TheLensSpansTheShortSideWithOneFocalLengthUprightOrTurned) {
  const struct {
    int width, height;
    float hfov;  // across the width
  } cases[] = {{480, 640, 53.1f}, {720, 960, 53.1f}, {640, 480, 67.36f}, {1280, 720, 83.23f}};
  for (const auto& c : cases) {
    const world::Lens lens = VideoLens(53.1f, c.width, c.height);
    EXPECT_EQ(lens.width, c.width);
    EXPECT_EQ(lens.height, c.height);
    EXPECT_NEAR(lens.hfov, c.hfov, 0.05f) << c.width << " x " << c.height;
    const float shortSide = float(std::min(c.width, c.height));
    EXPECT_NEAR(lens.FocalPixels() / shortSide, VideoLens(53.1f, 3, 4).FocalPixels() / 3.0f, 1e-4f);
    EXPECT_NEAR(ShortSideFov(lens), 53.1f, 1e-3f);
  }

  VideoCamera cam(53.1f, {53.1f, 1440, 1920});
  std::vector<std::uint8_t> grey(640 * 480 * 4, 128);
  ASSERT_TRUE(cam.Push(grey.data(), 640, 480));
  EXPECT_NEAR(cam.Next(1, 0.1f).lens.hfov, 67.36f, 0.05f);
  // A session's lens (its field of view across its own portrait viewport).
  cam.UseSessionLens(world::Lens{60.0f, 1080, 2340});
  EXPECT_NEAR(ShortSideFov(cam.Next(2, 0.1f).lens), 60.0f, 1e-3f);
  cam.UseSessionLens(std::nullopt);
  EXPECT_NEAR(ShortSideFov(cam.Next(3, 0.1f).lens), 53.1f, 1e-3f);
}

// Until a picture comes the camera sees nothing and is not tracking; then
// every frame holds the latest picture, in one session that never moves. A
// picture of no size is refused and the one before stays.
TEST(VideoCamera, FramesHoldTheLatestPictureInOneStillSession) {
  VideoCamera cam(53.1f, {53.1f, 1440, 1920});
  CameraFrame before = cam.Next(1, 1.0f / 60);
  EXPECT_EQ(before.image, nullptr);
  EXPECT_EQ(before.tracking, TrackingState::NotTracking);
  EXPECT_EQ(before.lens.width, 1440);

  // 2 x 3, top row first: red on the top row, blue on the bottom one.
  const std::vector<std::uint8_t> px = {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255,
                                        0,   255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 255};
  ASSERT_TRUE(cam.Push(px.data(), 2, 3));
  EXPECT_FALSE(cam.Push(px.data(), 0, 3));
  EXPECT_FALSE(cam.Push(nullptr, 2, 3));
  EXPECT_FALSE(cam.Push(px.data(), 2, 9000));
  EXPECT_EQ(cam.Pictures(), 1);
  for (int i = 2; i <= 3; ++i) {
    const CameraFrame f = cam.Next(i, 1.0f / 60);
    ASSERT_NE(f.image, nullptr);
    const engine::Texture* t = f.image->Pixels();
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->Width(), 2);
    ASSERT_EQ(t->Height(), 3);
    // The texture's rows go bottom first.
    EXPECT_EQ(t->GetPixel32(0, 0), (engine::Color32{0, 0, 255, 255}));
    EXPECT_EQ(t->GetPixel32(1, 2), (engine::Color32{255, 0, 0, 255}));
    EXPECT_EQ(t->GetPixel32(0, 1), (engine::Color32{0, 255, 0, 255}));
    EXPECT_EQ(f.tracking, TrackingState::Tracking);
    EXPECT_EQ(f.session, 1u);
    EXPECT_EQ(f.pose.position, world::Vec3(0, 0, 0));
    EXPECT_EQ(f.pose.rotation, world::Quat(1, 0, 0, 0));
    EXPECT_EQ(f.lens.width, 2);
    EXPECT_EQ(f.lens.height, 3);
  }
}

// A camera's own layouts (a browser's VideoFrame: NV12 or I420 planes with
// padded rows, BGRX pixels) give the colours the camera saw, studio or full
// range, BT.601 or BT.709; a layout whose planes reach past its bytes is
// refused, the picture before kept.
TEST(VideoCamera, TheCamerasOwnLayoutsGiveTheColoursItSaw) {
  struct Rgb {
    int r, g, b;
  };
  const Rgb left{200, 40, 30}, right{20, 90, 220};  // a red and a blue half
  constexpr int kW = 4, kH = 2, kStride = 8;        // rows padded to 8 bytes
  struct Ycc {
    std::uint8_t y, u, v;
  };
  auto toYcc = [](Rgb c, bool bt709, bool full) {
    const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114;
    const double y = kr * c.r + (1 - kr - kb) * c.g + kb * c.b;
    const double u = (c.b - y) / (2 * (1 - kb)), v = (c.r - y) / (2 * (1 - kr));
    const double ys = full ? 1.0 : 219.0 / 255, cs = full ? 1.0 : 224.0 / 255;
    return Ycc{std::uint8_t(std::lround((full ? 0 : 16) + ys * y)), std::uint8_t(std::lround(128 + cs * u)),
               std::uint8_t(std::lround(128 + cs * v))};
  };
  const struct {
    VideoPixelFormat format;
    bool bt709, full;
  } cases[] = {{VideoPixelFormat::NV12, false, false},
               {VideoPixelFormat::I420, false, false},
               {VideoPixelFormat::NV12, true, true},
               {VideoPixelFormat::I420, true, false},
               {VideoPixelFormat::BGRX, false, false}};
  for (const auto& c : cases) {
    const Ycc a = toYcc(left, c.bt709, c.full), b = toYcc(right, c.bt709, c.full);
    std::vector<std::uint8_t> bytes(64, 0);
    VideoPicture p;
    p.format = c.format;
    p.width = kW;
    p.height = kH;
    p.fullRange = c.full;
    p.bt709 = c.bt709;
    if (c.format == VideoPixelFormat::BGRX) {
      p.planes[0] = {4, 20};
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
          const Rgb& rgb = x < 2 ? left : right;
          std::uint8_t* px = &bytes[4 + std::size_t(y) * 20 + std::size_t(x) * 4];
          px[0] = std::uint8_t(rgb.b), px[1] = std::uint8_t(rgb.g), px[2] = std::uint8_t(rgb.r), px[3] = 0;
        }
    } else {
      p.planes[0] = {0, kStride};
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) bytes[std::size_t(y) * kStride + x] = x < 2 ? a.y : b.y;
      if (c.format == VideoPixelFormat::NV12) {
        p.planes[1] = {24, kStride};  // U and V interleaved, one pair per 2 x 2 pixels
        bytes[24] = a.u, bytes[25] = a.v, bytes[26] = b.u, bytes[27] = b.v;
      } else {
        p.planes[1] = {32, kStride};
        p.planes[2] = {48, kStride};
        bytes[32] = a.u, bytes[33] = b.u, bytes[48] = a.v, bytes[49] = b.v;
      }
    }
    p.data = bytes.data();
    p.size = bytes.size();
    VideoCamera cam(53.1f, {53.1f, 1440, 1920});
    ASSERT_TRUE(cam.Push(p));
    const engine::Texture* t = cam.Next(1, 0.1f).image->Pixels();
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) {
        const Rgb& want = x < 2 ? left : right;
        const engine::Color32 got = t->GetPixel32(x, y);
        EXPECT_NEAR(got.r, want.r, 2) << int(c.format) << " at " << x << ", " << y;
        EXPECT_NEAR(got.g, want.g, 2) << int(c.format) << " at " << x << ", " << y;
        EXPECT_NEAR(got.b, want.b, 2) << int(c.format) << " at " << x << ", " << y;
        EXPECT_EQ(got.a, 255);
      }

    // Planes past the bytes, rows shorter than the picture, a stride that
    // would wrap round: refused, and the picture before stays.
    VideoPicture bad = p;
    bad.size = 27;
    EXPECT_FALSE(cam.Push(bad));
    bad = p;
    bad.planes[0].stride = 3;
    EXPECT_FALSE(cam.Push(bad));
    bad = p;
    bad.planes[0].stride = std::size_t(-1) / 2;
    EXPECT_FALSE(cam.Push(bad));
    bad = p;
    bad.planes[0].offset = 1000;
    EXPECT_FALSE(cam.Push(bad));
    EXPECT_EQ(cam.Pictures(), 1);
  }
}

// The pixel tracker reads a print from a pushed landscape picture (another
// size than the tracker's own, another shape than the device's lens): the
// print's pose within 1 % of its distance and a degree. A picture handed
// over upside down or through the wrong lens would miss this.
TEST(VideoCamera, ThePixelTrackerReadsAPrintFromAPushedPicture) {
  constexpr double kSide = 0.14;  // the tag's black square
  const int w = 640, h = 480;
  // The sensor's own focal length: 53.1 degrees across the short side.
  const double focal = 0.5 * h / std::tan(glm::radians(53.1) / 2);
  vision::Intrinsics k{focal, focal, w / 2.0, h / 2.0};
  const glm::dmat3 facing(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  const double tilt = glm::radians(30.0);
  const glm::dmat3 tilted = glm::dmat3(glm::dvec3{1, 0, 0}, glm::dvec3{0, std::cos(tilt), std::sin(tilt)},
                                       glm::dvec3{0, -std::sin(tilt), std::cos(tilt)}) *
                            facing;
  const glm::dvec3 centre{0.08, -0.04, 0.9};
  vision::GrayImage grey =
      vision::testing::RenderTag(3, kSide, vision::SquarePose{tilted, centre, 0}, k, w, h, 4, 5, 1.0);
  std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
      p[0] = p[1] = p[2] = grey.At(x, y);
      p[3] = 255;
    }

  // A print that is the tag alone, so its centre is the tag's.
  VisionMarkerTracker tracker([](const std::string&, vision::GrayImage& out) {
    out = vision::GrayImage(400, 400, 235);
    const double cell = 400.0 / 10;
    for (int y = 0; y < 400; ++y)
      for (int x = 0; x < 400; ++x)
        out.At(x, y) = vision::testing::TagCell(3, int(x / cell), int(y / cell)) ? 235 : 20;
    return true;
  });
  tracker.SetTargets({{"Corvina", float(kSide * 10 / 8), float(kSide * 10 / 8), 3, "corvina.png"}});
  ASSERT_TRUE(tracker.Uncalibrated().empty());

  VideoCamera cam(53.1f, {53.1f, 1440, 1920});
  ASSERT_TRUE(cam.Push(rgba.data(), w, h));
  const std::vector<MarkerSighting> seen = tracker.Track(cam.Next(1, 1.0f / 60));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "Corvina");
  EXPECT_LT(glm::length(glm::dvec3(seen[0].inCamera.position) - centre), 0.01 * glm::length(centre));
  EXPECT_LT(glm::degrees(glm::angle(glm::dquat(seen[0].inCamera.rotation) * glm::inverse(glm::quat_cast(tilted)))),
            1.0);
}

}  // namespace
}  // namespace platform::camera
