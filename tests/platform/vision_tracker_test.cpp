// The tracker over a short sequence of synthetic frames: windows while the
// tag is held, the whole frame when it is lost, unknown ids ignored.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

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

}  // namespace
}  // namespace vision
