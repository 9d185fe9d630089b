// The tracker over a short sequence of synthetic frames: windows while the
// tag is held, the whole frame when it is lost, unknown ids ignored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>
#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "platform/vision/marker_tracker.hpp"
#include "tests/platform/vision_synthetic.hpp"

namespace vision {
namespace {

constexpr int kW = 480, kH = 360;
const Intrinsics kTrackerLens = Intrinsics::FromHorizontalFov(60, kW, kH);

SquarePose At(double x, double distance) {
  const glm::dmat3 facing(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  return {facing, {x, 0.0, distance}, 0};
}

TEST(MarkerTracker, FollowsAHeldTagInWindowsAndSearchesAllWhenLost) {
  MarkerTracker tracker({{5, 0.12}}, kTrackerLens);
  // Sliding right, 2 cm a frame, then gone.
  for (int f = 0; f < 6; ++f) {
    const SquarePose truth = At(-0.05 + 0.02 * f, 0.9);
    const GrayImage img = testing::RenderTag(5, 0.12, truth, kTrackerLens, kW, kH, 2);
    const auto seen = tracker.Track(img.View());
    ASSERT_EQ(seen.size(), 1u) << "frame " << f;
    EXPECT_LT(glm::length(seen[0].pose.position - truth.position), 0.01);
    EXPECT_FALSE(seen[0].limited);
    EXPECT_EQ(tracker.LastFrame().fullSearch, f == 0) << "frame " << f;
    if (f > 0) {
      EXPECT_LT(tracker.LastFrame().pixelsSearched, kW * kH / 4);
    }
  }
  const GrayImage empty(kW, kH, 128);
  EXPECT_TRUE(tracker.Track(empty.View()).empty());
  EXPECT_TRUE(tracker.LastFrame().fullSearch);
}

// While a tag is held only the part NextSearch names is read (the rest of
// the frame may be an older picture) and the tag is followed as from the
// whole frame; lost there, the rest is brought in before the whole frame is
// searched. With none held for three searches, only every third frame is.
TEST(MarkerTracker, ReadsOnlyThePartItNamesAndRestsWhileNoneIsHeld) {
  TrackerOptions options;
  options.searchEveryWhileNoneHeld = 3;
  MarkerTracker tracker({{5, 0.12}}, kTrackerLens, options);
  ASSERT_EQ(tracker.Track(testing::RenderTag(5, 0.12, At(-0.05, 0.9), kTrackerLens, kW, kH, 2).View()).size(), 1u);
  auto onlyPart = [](const GrayImage& picture, const PixelRect& part) {
    GrayImage mixed(kW, kH, 128);
    for (int y = part.y; y < part.y + part.height; ++y)
      for (int x = part.x; x < part.x + part.width; ++x) mixed.At(x, y) = picture.pixels[std::size_t(y) * kW + x];
    return mixed;
  };
  bool askedWhole = false;
  {
    const auto part = tracker.NextSearch(kW, kH);
    ASSERT_TRUE(part && !part->Empty());
    EXPECT_LT(part->width * part->height, kW * kH / 4);
    const SquarePose truth = At(-0.03, 0.9);
    const GrayImage mixed = onlyPart(testing::RenderTag(5, 0.12, truth, kTrackerLens, kW, kH, 2), *part);
    const auto seen = tracker.Track(mixed.View(), nullptr, *part, [&] { return askedWhole = true; });
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(askedWhole);
    EXPECT_FALSE(tracker.LastFrame().fullSearch);
    EXPECT_LT(glm::length(seen[0].pose.position - truth.position), 0.01);
  }
  {
    // Moved out of its window.
    const auto part = tracker.NextSearch(kW, kH);
    ASSERT_TRUE(part && !part->Empty());
    const SquarePose truth = At(0.25, 0.9);
    const GrayImage picture = testing::RenderTag(5, 0.12, truth, kTrackerLens, kW, kH, 2);
    GrayImage mixed = onlyPart(picture, *part);
    const auto seen = tracker.Track(mixed.View(), nullptr, *part, [&] {
      std::copy(picture.pixels.begin(), picture.pixels.end(), mixed.pixels.begin());
      return askedWhole = true;
    });
    EXPECT_TRUE(askedWhole);
    EXPECT_TRUE(tracker.LastFrame().fullSearch);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_LT(glm::length(seen[0].pose.position - truth.position), 0.01);
  }
  // Gone: searched for at once in three frames, then only every third
  // frame, reading nothing in between.
  const GrayImage empty(kW, kH, 128);
  const std::vector<bool> search{true, true, true, false, false, true, false, false, true};
  std::vector<bool> searched;
  for (std::size_t f = 0; f < search.size(); ++f) {
    // The first still reads the window where the tag was; a frame between
    // searches reads nothing.
    const auto part = tracker.NextSearch(kW, kH);
    EXPECT_EQ(part.has_value(), f == 0 || !search[f]) << "frame " << f;
    if (part) {
      EXPECT_EQ(part->Empty(), f != 0) << "frame " << f;
    }
    EXPECT_TRUE(tracker.Track(empty.View()).empty());
    searched.push_back(tracker.LastFrame().fullSearch);
  }
  EXPECT_EQ(searched, search);
}

TEST(MarkerTracker, IgnoresUnknownIdsAndCallsSmallTagsLimited) {
  const GrayImage other = testing::RenderTag(9, 0.12, At(0, 1.0), kTrackerLens, kW, kH, 2);
  MarkerTracker tracker({{5, 0.12}}, kTrackerLens);
  EXPECT_TRUE(tracker.Track(other.View()).empty());

  // 12 cm at 3 m: about 17 px across.
  const GrayImage far = testing::RenderTag(5, 0.12, At(0, 3.0), kTrackerLens, kW, kH, 3);
  MarkerTracker fine({{5, 0.12}}, kTrackerLens, TrackerOptions{DetectorOptions{1.0f}});
  const auto seen = fine.Track(far.View());
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_TRUE(seen[0].limited);
}

// A small tag's sides step wherever the frame's pixels do (drawn without
// smoothing, as the sensor draws a print far away): its corners are
// measured again on the finer picture of the frame, asked for round the
// tag only, and come out nearer the truth; a large tag is not asked about.
TEST(MarkerTracker, MeasuresASmallTagsCornersOnTheFinerPicture) {
  constexpr double kPi = 3.14159265358979323846;
  const glm::dmat3 turned = glm::dmat3(glm::rotate(glm::dmat4(1.0), 30 * kPi / 180, glm::dvec3{0, 1, 0})) *
                            At(0, 1).rotation;
  const Intrinsics finerLens = kTrackerLens.Scaled(2);
  // The corners' distance from the truth, summed.
  auto cornerError = [&](const std::vector<TagObservation>& seen, const SquarePose& truth) {
    double sum = 0;
    const double h = 0.12 / 2;
    const glm::dvec3 local[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
    for (int i = 0; i < 4; ++i)
      sum += glm::length(seen.at(0).detection.corners[i] - Project(truth, local[i], kTrackerLens));
    return sum;
  };
  double without = 0, with = 0;
  int asked = 0;
  for (int k = 0; k < 6; ++k) {
    // 30 degrees off, about 30 px across, at a few places on the pixel grid.
    const SquarePose truth{turned, {0.013 * k, 0.007 * k, 2.3}, 0};
    const GrayImage frame = testing::RenderTag(5, 0.12, truth, kTrackerLens, kW, kH, 1);
    const GrayImage finer = testing::RenderTag(5, 0.12, truth, finerLens, 2 * kW, 2 * kH, 1);
    const FinerPicture picture{finer.View(), 2};
    const PixelRect all{0, 0, kW, kH};
    MarkerTracker plain({{5, 0.12}}, kTrackerLens), measured({{5, 0.12}}, kTrackerLens);
    const auto a = plain.Track(frame.View(), nullptr);
    const auto b = measured.Track(frame.View(), nullptr, all, {}, [&](const PixelRect& r) {
      ++asked;
      EXPECT_LT(r.width * r.height, kW * kH / 20);
      return &picture;
    });
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_LT(a[0].detection.SidePixels(), 40);
    without += cornerError(a, truth) / 24;
    with += cornerError(b, truth) / 24;
  }
  EXPECT_EQ(asked, 6);
  EXPECT_LT(with, 0.8 * without) << "corners " << with << " px off on average on the finer picture, " << without
                                  << " without";
  // Near, the tag is measured on the frame alone.
  MarkerTracker near({{5, 0.12}}, kTrackerLens);
  const GrayImage close = testing::RenderTag(5, 0.12, At(0, 0.5), kTrackerLens, kW, kH, 1);
  const auto seen = near.Track(close.View(), nullptr, {0, 0, kW, kH}, {}, [&](const PixelRect&) {
    ADD_FAILURE() << "a large tag asked for the finer picture";
    return static_cast<const FinerPicture*>(nullptr);
  });
  EXPECT_EQ(seen.size(), 1u);
}

// A print cut by the frame's border, its tag wholly in view: the stretches
// of its surround's edges that are in view join the fit, and the pose comes
// out nearer the truth than from the tag's corners alone.
TEST(MarkerTracker, FitsThePoseOnTheSurroundsEdgesInViewWhereThePrintIsCutByTheBorder) {
  constexpr double kPi = 3.14159265358979323846;
  const testing::PrintAround print{0.1, 0.2, 0.1, 0.1, 0.02};
  const TagSurround surround{{glm::dvec3{-0.1, 0, 0.1}, {0.2, 0, 0.1}, {0.2, 0, -0.1}, {-0.1, 0, -0.1}}, 0.02};
  const auto degreesOff = [](const SquarePose& a, const SquarePose& b) {
    return glm::degrees(glm::angle(glm::quat_cast(a.rotation) * glm::inverse(glm::quat_cast(b.rotation))));
  };
  double alone = 0, fitted = 0;
  for (int k = 0; k < 5; ++k) {
    const glm::dmat3 turned =
        glm::dmat3(glm::rotate(glm::dmat4(1.0), -(18 + 2 * k) * kPi / 180, glm::dvec3{0, 1, 0})) * At(0, 1).rotation;
    const SquarePose truth{turned, {0.785 + 0.008 * k, 0.03 * k - 0.06, 1.6}, 0};
    // The field's right side is beyond the frame's right border.
    ASSERT_GT(Project(truth, surround.corners[1], kTrackerLens).x, kW);
    ASSERT_GT(Project(truth, surround.corners[2], kTrackerLens).x, kW);
    const GrayImage frame = testing::RenderTag(5, 0.12, truth, kTrackerLens, kW, kH, print, 4, 40 + k, 2.0);
    MarkerTracker tagOnly({{5, 0.12}}, kTrackerLens), onPrint({{5, 0.12}}, kTrackerLens, {}, {{5, surround}});
    const auto a = tagOnly.Track(frame.View()), b = onPrint.Track(frame.View());
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_TRUE(b[0].onSurround) << "frame " << k;
    EXPECT_LT(glm::length(b[0].pose.position - truth.position), 0.01) << "frame " << k;
    alone += degreesOff(a[0].pose, truth);
    fitted += degreesOff(b[0].pose, truth);
  }
  EXPECT_LT(fitted, 0.75 * alone) << "on the print's edges " << fitted / 5 << " degrees off on average, "
                                 << alone / 5 << " on the tag alone";
}

// Two candidate poses that fit a tag's corners about equally well: on a
// first sighting the way up picks the one that lies as a print does (level
// normal on a wall, upright on a table); the frame before outweighs it; a
// clearly better fit wins either way.
TEST(ChoosePose, GravityOnAFirstSightingThePreviousFrameOnceHeld) {
  constexpr double kPi = 3.14159265358979323846;
  // Up leans back in a camera pitched down 20 degrees.
  const glm::dvec3 up{0, std::cos(20 * kPi / 180), std::sin(20 * kPi / 180)};
  auto facingWith = [&](glm::dvec3 normal) {
    normal = glm::normalize(normal);
    const glm::dvec3 top = glm::normalize(up - glm::dot(up, normal) * normal);
    return glm::dmat3(glm::cross(normal, top), normal, top);
  };
  // On a wall: the normal level; the rival tilted 30 degrees off it.
  const glm::dvec3 level = glm::normalize(glm::dvec3{0.2, 0, -1} - glm::dot(glm::dvec3{0.2, 0, -1}, up) * up);
  const glm::dvec3 tilted = glm::normalize(level * std::cos(30 * kPi / 180) + up * std::sin(30 * kPi / 180));
  const SquarePose onWall{facingWith(level), {0, 0, 3}, 0.30};
  const SquarePose rival{facingWith(tilted), {0, 0, 3}, 0.25};
  const TrackerOptions o;
  auto normalOf = [](const SquarePose& p) { return p.rotation[1]; };
  EXPECT_GT(glm::dot(normalOf(ChoosePose({rival, onWall}, nullptr, &up, o)), level), 0.999);
  EXPECT_GT(glm::dot(normalOf(ChoosePose({rival, onWall}, nullptr, nullptr, o)), tilted), 0.999);
  EXPECT_GT(glm::dot(normalOf(ChoosePose({rival, onWall}, &rival.rotation, &up, o)), tilted), 0.999);
  SquarePose clearlyBetter = rival;
  clearlyBetter.rmsError = onWall.rmsError - 1.0;
  EXPECT_GT(glm::dot(normalOf(ChoosePose({clearlyBetter, onWall}, nullptr, &up, o)), tilted), 0.999);
  // Flat on a table, seen obliquely: the upright normal over the rival.
  const glm::dvec3 upright = up;
  const glm::dvec3 leaning = glm::normalize(up * std::cos(35 * kPi / 180) + glm::dvec3{0, 0, -1} * std::sin(35 * kPi / 180));
  const SquarePose onTable{{glm::cross(upright, glm::dvec3{0, 0, 1}), upright, glm::dvec3{0, 0, 1}}, {0, -1, 2}, 0.2};
  const SquarePose rival2{facingWith(leaning), {0, -1, 2}, 0.1};
  EXPECT_GT(glm::dot(normalOf(ChoosePose({rival2, onTable}, nullptr, &up, o)), upright), 0.999);
  // Seen from the side, both poses level and turned either way about the
  // vertical: the level lies along the way between them, not across it, so
  // the better fit stands (halfway between is a print seen head-on).
  // (A grain's worth of lean up and down, as read.)
  auto turnedAboutUp = [&](double degrees) {
    const glm::dvec3 n = glm::dmat3(glm::angleAxis(degrees * kPi / 180, up)) * level;
    return glm::normalize(n + up * (degrees > 0 ? 0.01 : -0.01));
  };
  const SquarePose fromTheSide{facingWith(turnedAboutUp(30)), {0, 0, 3}, 0.25};
  const SquarePose itsMirror{facingWith(turnedAboutUp(-30)), {0, 0, 3}, 0.40};
  EXPECT_GT(glm::dot(normalOf(ChoosePose({fromTheSide, itsMirror}, nullptr, &up, o)), turnedAboutUp(30)), 0.9999);
  // Fitting alike to a hundredth of a pixel, turned 8 degrees either way
  // about the vertical: the frame before says which, not a pose between
  // them (that would read every print seen a few degrees off its normal as
  // facing the camera); a first sighting keeps the better fit.
  const SquarePose leftish{facingWith(turnedAboutUp(8)), {0, 0, 3}, 0.100};
  const SquarePose rightish{facingWith(turnedAboutUp(-8)), {0, 0, 3}, 0.110};
  EXPECT_GT(glm::dot(normalOf(ChoosePose({leftish, rightish}, nullptr, &up, o)), turnedAboutUp(8)), 0.9999);
  EXPECT_GT(glm::dot(normalOf(ChoosePose({leftish, rightish}, &leftish.rotation, &up, o)), turnedAboutUp(8)), 0.9999);
  EXPECT_GT(glm::dot(normalOf(ChoosePose({leftish, rightish}, &rightish.rotation, &up, o)), turnedAboutUp(-8)), 0.9999);
  // A lone pose a few degrees off level is settled onto it, keeping its
  // turn about the normal; without the way up it stays as read.
  const glm::dvec3 nearLevel = glm::normalize(level * std::cos(5 * kPi / 180) + up * std::sin(5 * kPi / 180));
  const SquarePose read{facingWith(nearLevel), {0, 0, 2}, 0.2};
  const SquarePose settled = ChoosePose({read}, nullptr, &up, o);
  EXPECT_GT(glm::dot(normalOf(settled), level), 0.99999);
  EXPECT_GT(glm::dot(settled.rotation[0], read.rotation[0]), 0.999);
  EXPECT_GT(glm::dot(normalOf(ChoosePose({read}, nullptr, nullptr, o)), nearLevel), 0.99999);
}

}  // namespace
}  // namespace vision
