// The pixel tracker behind the marker engine's tracker interface: it finds
// where the tag sits on each print from the print's own image, then reports
// the print's pose from what the camera image shows.
#include "platform/vision/vision_marker_tracker.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/engine/log.hpp"
#include "tests/platform/vision_synthetic.hpp"

namespace platform {
namespace {

constexpr double kPrintW = 0.2, kPrintH = 0.26, kTagSide = 0.14, kTagOffsetZ = -0.02;

// A print 400 x 520 px: white, the tag 14 cm across, 2 cm below the centre.
vision::GrayImage Print(int tagId) {
  vision::GrayImage img(400, 520, 235);
  const double mPerPx = kPrintW / 400, cell = kTagSide / 8;
  for (int y = 0; y < img.height; ++y)
    for (int x = 0; x < img.width; ++x) {
      const double lx = (x + 0.5) * mPerPx - kPrintW / 2, lz = kPrintH / 2 - (y + 0.5) * mPerPx - kTagOffsetZ;
      const double gx = (lx + 5 * cell) / cell, gy = (5 * cell - lz) / cell;
      if (gx >= 0 && gy >= 0 && gx < 10 && gy < 10)
        img.At(x, y) = vision::testing::TagCell(tagId, int(gx), int(gy)) ? 235 : 20;
    }
  return img;
}

// A grey picture as a camera's texture holds it (rows bottom first).
void SetGrey(engine::Texture2D& t, const vision::GrayImage& g) {
  std::vector<engine::Color32> px(std::size_t(g.width) * g.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const std::uint8_t v = g.pixels[std::size_t(y) * g.width + x];
      px[std::size_t(g.height - 1 - y) * g.width + x] = {v, v, v, 255};
    }
  t.SetPixels32(px);
}

// A tracker of the one target "Delvara", its print read from Print(4),
// taking the frames' own pictures.
std::unique_ptr<VisionMarkerTracker> DelvaraTracker(const VisionTrackerOptions& options) {
  auto t = std::make_unique<VisionMarkerTracker>(
      [](const std::string&, vision::GrayImage& out) {
        out = Print(4);
        return true;
      },
      options);
  t->SetTargets({{"Delvara", float(kPrintW), float(kPrintH), 4, "delvara.png"}});
  return t;
}

// The light field round the tag, where a darker frame printed round the
// print edges it, is measured from the print's own image; a plain print has
// none.
TEST(VisionMarkerTracker, ThePrintsFrameRoundTheTagIsMeasuredFromItsImage) {
  vision::GrayImage framed = Print(4);
  constexpr int kBand = 10;  // px, 5 mm
  for (int y = 0; y < framed.height; ++y)
    for (int x = 0; x < framed.width; ++x)
      if (x < kBand || y < kBand || x >= framed.width - kBand || y >= framed.height - kBand) framed.At(x, y) = 120;
  const double mPerPx = kPrintW / 400;
  const auto tag = vision::FindPrintedTag(framed.View(), kPrintW, kPrintH, 4);
  ASSERT_TRUE(tag.has_value());
  ASSERT_TRUE(tag->field.has_value());
  // The tag's centre is 2 cm below the print's; the field ends 5 mm inside
  // the print's edges.
  EXPECT_NEAR(tag->field->left, kPrintW / 2 - kBand * mPerPx, mPerPx);
  EXPECT_NEAR(tag->field->right, kPrintW / 2 - kBand * mPerPx, mPerPx);
  EXPECT_NEAR(tag->field->top, kPrintH / 2 - kTagOffsetZ - kBand * mPerPx, mPerPx);
  EXPECT_NEAR(tag->field->bottom, kPrintH / 2 + kTagOffsetZ - kBand * mPerPx, mPerPx);
  EXPECT_NEAR(tag->field->band, kBand * mPerPx, mPerPx);
  // Plain well in from every edge...
  for (const double plain : {tag->field->plainLeft, tag->field->plainRight, tag->field->plainTop,
                             tag->field->plainBottom})
    EXPECT_GE(plain, 2 * kBand * mPerPx);
  // ...until letters stand 6 px in from the bottom edge, over part of it.
  vision::GrayImage lettered = framed;
  for (int y = framed.height - kBand - 6 - 8; y < framed.height - kBand - 6; ++y)
    for (int x = 150; x < 250; ++x) lettered.At(x, y) = 60;
  const auto withLetters = vision::FindPrintedTag(lettered.View(), kPrintW, kPrintH, 4);
  ASSERT_TRUE(withLetters.has_value() && withLetters->field.has_value());
  EXPECT_NEAR(withLetters->field->plainBottom, 6 * mPerPx, 0.5 * mPerPx);
  EXPECT_NEAR(withLetters->field->bottom, tag->field->bottom, mPerPx);
  EXPECT_GE(withLetters->field->plainTop, 2 * kBand * mPerPx);
  const auto plain = vision::FindPrintedTag(Print(4).View(), kPrintW, kPrintH, 4);
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->field.has_value());
}

TEST(VisionMarkerTracker, FindsTheTagOnThePrintAndReportsThePrintsPose) {
  // The print 1.2 m ahead, tilted back 25 degrees, a little to the left.
  const glm::dmat3 facing(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  const double tilt = 25 * 3.14159265358979 / 180;
  const glm::dmat3 tilted = glm::dmat3(glm::dvec3{1, 0, 0}, glm::dvec3{0, std::cos(tilt), std::sin(tilt)},
                                       glm::dvec3{0, -std::sin(tilt), std::cos(tilt)}) *
                            facing;
  const glm::dvec3 printCentre{-0.1, 0.05, 1.2};
  const vision::SquarePose tagPose{tilted, printCentre + tilted * glm::dvec3{0, 0, kTagOffsetZ}, 0};

  int sourceCalls = 0;
  VisionMarkerTracker tracker(
      [&](const CameraFrame& f, int w, int h, vision::GrayImage& out) {
        ++sourceCalls;
        out = vision::testing::RenderTag(4, kTagSide, tagPose, vision::Intrinsics::FromHorizontalFov(f.lens.hfov, w, h),
                                         w, h, 4, 9, 1.5);
        return true;
      },
      [](const std::string& path, vision::GrayImage& out) {
        if (path != "delvara.png") return false;
        out = Print(4);
        return true;
      });
  tracker.SetTargets({{"Delvara", float(kPrintW), float(kPrintH), 4, "delvara.png"},
                      {"Missing", float(kPrintW), float(kPrintH), 5, "missing.png"}});
  ASSERT_EQ(tracker.Uncalibrated(), std::vector<std::string>{"Missing"});

  CameraFrame frame;
  frame.lens = {53.1f, 1440, 1920};
  const auto seen = tracker.Track(frame);
  EXPECT_EQ(sourceCalls, 1);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].target, "Delvara");
  EXPECT_EQ(seen[0].quality, SightingQuality::Full);
  EXPECT_LT(glm::length(glm::dvec3(seen[0].inCamera.position) - printCentre), 0.01 * 1.2);
  const glm::dquat want = glm::quat_cast(tilted);
  EXPECT_LT(glm::degrees(glm::angle(glm::dquat(seen[0].inCamera.rotation) * glm::inverse(want))), 1.0);
}

// A picture the device draws is read a frame late: asked for (its part)
// in its own frame, read and searched in the next one, and the print's pose
// carried into that frame's camera by the phone's tracking. A frame that
// does not follow on (another session) is not carried over.
TEST(VisionMarkerTracker, APictureReadLateIsSearchedInTheNextFrameItsPoseCarriedThere) {
  struct LatePicture final : camera::FrameImage {
    engine::Texture2D texture;
    std::vector<camera::PictureRegion>* asked;
    LatePicture(const vision::GrayImage& g, std::vector<camera::PictureRegion>* a) : texture(g.width, g.height), asked(a) {
      SetGrey(texture, g);
    }
    const engine::Texture* Texture() override { return &texture; }
    const engine::Texture* Pixels() override { return &texture; }
    bool Made() const override { return true; }
    bool ReadLate() const override { return true; }
    void RequestPart(int, int, const camera::PictureRegion& r) override { asked->push_back(r); }
  };
  const glm::dmat3 facing(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  const glm::dvec3 printCentre{0.02, 0.0, 1.0};  // in the first frame's camera
  const vision::SquarePose tagPose{facing, printCentre + facing * glm::dvec3{0, 0, kTagOffsetZ}, 0};
  VisionTrackerOptions options;
  options.steady = false;
  const auto made = DelvaraTracker(options);
  VisionMarkerTracker& tracker = *made;
  const world::Lens lens{53.1f, 1440, 1920};
  const int w = 720, h = 960;
  std::vector<camera::PictureRegion> asked;
  auto frameAt = [&](long long index, engine::Vec3 phone, std::uint64_t session) {
    CameraFrame f;
    f.index = index;
    f.session = session;
    f.lens = lens;
    f.pose.position = phone;
    // The print where the first frame's camera saw it, from where the phone is now.
    const vision::SquarePose here{facing, tagPose.position - glm::dvec3(phone), 0};
    f.image = std::make_shared<LatePicture>(
        vision::testing::RenderTag(4, kTagSide, here, vision::Intrinsics::FromHorizontalFov(lens.hfov, w, h), w, h, 4,
                                   unsigned(index), 1.5),
        &asked);
    return f;
  };
  EXPECT_TRUE(tracker.Track(frameAt(1, {0, 0, 0}, 1)).empty()) << "nothing read yet";
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].width, w) << "nothing held: the whole picture";
  // The phone moved 10 cm right: the first frame's picture is searched and
  // the print reported where it now lies from the phone.
  const auto seen = tracker.Track(frameAt(2, {0.1f, 0, 0}, 1));
  ASSERT_EQ(seen.size(), 1u);
  const glm::dvec3 want = printCentre - glm::dvec3{0.1, 0, 0};
  EXPECT_LT(glm::length(glm::dvec3(seen[0].inCamera.position) - want), 0.01);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_LT(asked[1].width * asked[1].height, w * h / 4) << "held: only its window";
  // A new session: the frame before is not carried into it.
  EXPECT_TRUE(tracker.Track(frameAt(3, {0.1f, 0, 0}, 2)).empty());
}

// A print far enough away that its tag is small is measured on the camera's
// finer picture too (the lens has twice the working width): only the part
// round the tag is read there, and the print's turn comes out closer to the
// truth than from the working picture alone, where its sides step.
TEST(VisionMarkerTracker, ASmallPrintIsMeasuredOnTheCamerasFinerPicture) {
  struct TwoSizes final : camera::FrameImage {
    engine::Texture2D working, finer;
    std::vector<camera::PictureRegion>* asked;
    TwoSizes(const vision::GrayImage& a, const vision::GrayImage& b, std::vector<camera::PictureRegion>* r)
        : working(a.width, a.height), finer(b.width, b.height), asked(r) {
      SetGrey(working, a);
      SetGrey(finer, b);
    }
    const engine::Texture* Texture() override { return &working; }
    const engine::Texture* Pixels() override { return &working; }
    bool Made() const override { return true; }
    bool ReadPart(int width, int height, const camera::PictureRegion& region,
                  std::vector<engine::Color32>& pixels) override {
      if (width == finer.Width() && height == finer.Height()) {
        asked->push_back(region);
        pixels = finer.Pixels32();
        return true;
      }
      return FrameImage::ReadPart(width, height, region, pixels);
    }
  };
  constexpr double kPi = 3.14159265358979323846;
  const world::Lens lens{53.1f, 1440, 1920};
  const int w = 720, h = 960;
  const auto workingLens = vision::Intrinsics::FromHorizontalFov(lens.hfov, w, h);
  const glm::dmat3 facing(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  const glm::dmat3 turned = glm::dmat3(glm::rotate(glm::dmat4(1.0), 30 * kPi / 180, glm::dvec3{0, 1, 0})) * facing;
  double errorWith = 0, errorWithout = 0;
  std::vector<camera::PictureRegion> asked;
  for (int k = 0; k < 4; ++k) {
    const glm::dvec3 printCentre{0.011 * k, 0.006 * k, 2.6};
    const vision::SquarePose tagPose{turned, printCentre + turned * glm::dvec3{0, 0, kTagOffsetZ}, 0};
    CameraFrame f;
    f.index = 1;
    f.lens = lens;
    f.image = std::make_shared<TwoSizes>(vision::testing::RenderTag(4, kTagSide, tagPose, workingLens, w, h, 1),
                                         vision::testing::RenderTag(4, kTagSide, tagPose, workingLens.Scaled(2), 2 * w,
                                                                    2 * h, 1),
                                         &asked);
    for (const bool finer : {true, false}) {
      VisionTrackerOptions options;
      options.steady = false;
      if (!finer) options.tracker.finerBelowPixels = 0;
      const auto seen = DelvaraTracker(options)->Track(f);
      ASSERT_EQ(seen.size(), 1u);
      const double off =
          glm::degrees(glm::angle(glm::dquat(seen[0].inCamera.rotation) * glm::inverse(glm::quat_cast(turned))));
      (finer ? errorWith : errorWithout) += off / 4;
    }
  }
  ASSERT_EQ(asked.size(), 4u);
  for (const auto& r : asked) {
    EXPECT_LT(r.width * r.height, 4 * w * h / 50) << "only round the tag";
    EXPECT_LT(std::abs(r.x + r.width / 2 - w), 0.1 * w) << "round the tag, in the middle";
  }
  EXPECT_LT(errorWith, 0.8 * errorWithout) << errorWith << " degrees off with the finer picture, " << errorWithout
                                           << " without";
}

// A database whose tag is not the one printed, a print with no tag, a print
// that cannot be read: each is an error when the targets are set, naming the
// target and the tag, and the target is left out.
TEST(VisionMarkerTracker, APrintThatDoesNotShowItsDatabaseTagIsAnErrorNamingBoth) {
  std::vector<std::string> errors;
  const int sink = engine::Log::AddSink([&](engine::LogType t, const std::string& m) {
    if (t == engine::LogType::Error) errors.push_back(m);
  });
  VisionMarkerTracker tracker([](const CameraFrame&, int, int, vision::GrayImage&) { return false; },
                              [](const std::string& path, vision::GrayImage& out) {
                                if (path == "unreadable.png") return false;
                                out = path == "blank.png" ? vision::GrayImage(400, 520, 235) : Print(4);
                                return true;
                              });
  tracker.SetTargets({{"Delvara", float(kPrintW), float(kPrintH), 4, "delvara.png"},
                      {"Estrona", float(kPrintW), float(kPrintH), 5, "delvara.png"},
                      {"Ardena", float(kPrintW), float(kPrintH), 1, "blank.png"},
                      {"Belmira", float(kPrintW), float(kPrintH), 2, "unreadable.png"}});
  engine::Log::RemoveSink(sink);
  EXPECT_EQ(tracker.Uncalibrated(), (std::vector<std::string>{"Estrona", "Ardena", "Belmira"}));
  const struct {
    const char* target;
    const char* why;
  } cases[] = {{"\"Estrona\" (tag 5", "its print shows tag 4, not the database's tag 5"},
               {"\"Ardena\" (tag 1", "no tag found in its print"},
               {"\"Belmira\" (tag 2", "its print could not be read"}};
  ASSERT_EQ(errors.size(), std::size(cases));
  for (std::size_t i = 0; i < errors.size(); ++i) {
    EXPECT_NE(errors[i].find(cases[i].target), std::string::npos) << errors[i];
    EXPECT_NE(errors[i].find(cases[i].why), std::string::npos) << errors[i];
  }
}

TEST(VisionMarkerTracker, SeesNothingWithoutAnImageOrTargets) {
  VisionMarkerTracker none([](const CameraFrame&, int, int, vision::GrayImage&) { return false; },
                           [](const std::string&, vision::GrayImage& out) {
                             out = Print(0);
                             return true;
                           });
  CameraFrame frame;
  frame.lens = {53.1f, 1440, 1920};
  EXPECT_TRUE(none.Track(frame).empty());
  none.SetTargets({{"NorvaneAR", float(kPrintW), float(kPrintH), 0, "n.png"}});
  EXPECT_TRUE(none.Uncalibrated().empty());
  EXPECT_TRUE(none.Track(frame).empty());
}

}  // namespace
}  // namespace platform
