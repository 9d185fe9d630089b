// Tag detection and pose from corners on synthetic views of a printed tag
// whose pose is known.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/vision/square_pose.hpp"
#include "platform/vision/tag_detector.hpp"
#include "tests/platform/vision_synthetic.hpp"

namespace vision {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWidth = 640, kHeight = 480;
constexpr double kSide = 0.15;

// A tag facing the camera `distance` ahead, its top edge tilted away by
// `tilt` degrees, shifted sideways by `offset` metres.
SquarePose Facing(double distance, double tilt, glm::dvec2 offset = {0, 0}) {
  // The columns are the tag's right, its normal and its printed top in camera axes (y up, z
  // ahead), so the normal points back at the camera.
  const glm::dmat3 base(glm::dvec3{1, 0, 0}, glm::dvec3{0, 0, -1}, glm::dvec3{0, 1, 0});
  // Turning about the camera's x axis carries the top from +y towards +z, away from the camera; at
  // 20 degrees the normal becomes about (0, 0.34, -0.94).
  const glm::dmat3 r = glm::dmat3(glm::rotate(glm::dmat4(1.0), tilt * kPi / 180, glm::dvec3{1, 0, 0}));
  return {r * base, {offset.x, offset.y, distance}, 0};
}

// The angle of the single turn that takes a to b, from trace = 1 + 2 cos(angle). Rounding can
// carry the cosine just past 1, where acos would give NaN, so it is clamped.
double AngleBetween(const glm::dmat3& a, const glm::dmat3& b) {
  const glm::dmat3 d = glm::transpose(a) * b;
  const double c = (d[0][0] + d[1][1] + d[2][2] - 1) / 2;
  return std::acos(std::fmin(1.0, std::fmax(-1.0, c))) * 180 / kPi;
}

// The focal length is 320 / tan(30 degrees), about 554 px, so the 0.15 m tag spans about 83 px at
// 1 m.
const Intrinsics kLens = Intrinsics::FromHorizontalFov(60, kWidth, kHeight);

TEST(TagDetector, FindsTheTagWithCornersInPrintedOrder) {
  const SquarePose truth = Facing(1.0, 20, {0.05, -0.03});
  const GrayImage img = testing::RenderTag(7, kSide, truth, kLens, kWidth, kHeight);
  TagDetector detector;
  const auto found = detector.Detect(img.View());
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].id, 7);
  const double h = kSide / 2;
  // Top left, top right, bottom right, bottom left as printed, in the square's own frame where y
  // is the normal. Detected corners must come in this order, since the pose is solved by matching
  // them by index.
  const glm::dvec3 printed[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
  for (int c = 0; c < 4; ++c) {
    const glm::dvec2 want = Project(truth, printed[c], kLens);
    EXPECT_LT(glm::length(found[0].corners[c] - want), 0.15) << "corner " << c;
  }
}

TEST(TagDetector, RegionSearchMatchesFullSearchAndMissesOutside) {
  const GrayImage img = testing::RenderTag(3, kSide, Facing(1.2, 0, {-0.2, 0.1}), kLens, kWidth, kHeight);
  TagDetector detector;
  const auto full = detector.Detect(img.View());
  ASSERT_EQ(full.size(), 1u);
  const glm::dvec2 c = full[0].centre;
  const int r = int(full[0].SidePixels());
  // The window reaches one full side from the centre each way, leaving about half a side of margin
  // round the tag. Comparing the corners directly also checks that a region search reports them in
  // whole-image pixels.
  const auto near = detector.Detect(img.View(), {int(c.x) - r, int(c.y) - r, 2 * r, 2 * r});
  ASSERT_EQ(near.size(), 1u);
  for (int k = 0; k < 4; ++k) EXPECT_LT(glm::length(near[0].corners[k] - full[0].corners[k]), 0.05);
  // The tag sits left of and above the middle, so the bottom right corner holds only background;
  // the 8 px window after it checks that a tiny region gives an empty result.
  EXPECT_TRUE(detector.Detect(img.View(), {kWidth - 100, kHeight - 100, 100, 100}).empty());
  EXPECT_TRUE(detector.Detect(img.View(), {0, 0, 8, 8}).empty());
}

TEST(TagDetector, EmptyOrFeaturelessImagesGiveNothing) {
  TagDetector detector;
  EXPECT_TRUE(detector.Detect(GrayView{}).empty());
  const GrayImage flat(kWidth, kHeight, 128);
  EXPECT_TRUE(detector.Detect(flat.View()).empty());
}

struct PoseCase {
  double distance, tilt;
};

class SquarePoseFromPixels : public ::testing::TestWithParam<PoseCase> {};

// Within 1 % of the distance everywhere, and within 1 degree up to 2 m.
// Head-on views constrain the tilt least (the four corners barely move with
// it), so a head-on tag 41 px across at 2 m gets 1.5 degrees, and 28 px at
// 3 m gets 5 (3 when tilted).
TEST_P(SquarePoseFromPixels, MatchesTheTruth) {
  const auto [distance, tilt] = GetParam();
  const SquarePose truth = Facing(distance, tilt, {0.03, 0.02});
  // The fixed seed makes the noise, 2 grey levels in sigma, the same on each run, so a case does
  // not pass or fail by chance.
  const GrayImage img = testing::RenderTag(11, kSide, truth, kLens, kWidth, kHeight, 8, 42, 2.0);
  // Only the 3 m cases get 1.0, as the comparison is strict and 2 m keeps 2.0.
  TagDetector detector(DetectorOptions{distance > 2 ? 1.0f : 2.0f});
  const auto found = detector.Detect(img.View());
  ASSERT_EQ(found.size(), 1u);
  const auto pose = EstimateSquarePose(found[0].corners, kSide, kLens);
  ASSERT_TRUE(pose.has_value());
  EXPECT_LT(glm::length(pose->position - truth.position), 0.01 * distance);
  // Traced through: 3 m head-on allows 5 degrees, 3 m at 30 allows 3, 2 m head-on allows 1.5, and
  // 2 m at 60 or 1 m head-on allows 1.
  const double degrees = distance > 2 ? (tilt == 0 ? 5.0 : 3.0) : (distance > 1 && tilt == 0 ? 1.5 : 1.0);
  EXPECT_LT(AngleBetween(pose->rotation, truth.rotation), degrees);
  EXPECT_LT(pose->rmsError, 0.5);
}

INSTANTIATE_TEST_SUITE_P(DistancesAndTilts, SquarePoseFromPixels,
                         ::testing::Values(PoseCase{0.5, 0}, PoseCase{0.5, 30}, PoseCase{0.5, 60}, PoseCase{1, 0},
                                           PoseCase{1, 30}, PoseCase{1, 60}, PoseCase{2, 0}, PoseCase{2, 30},
                                           PoseCase{2, 60}, PoseCase{3, 0}, PoseCase{3, 30}),
                         [](const ::testing::TestParamInfo<PoseCase>& info) {
                           // Test names must be unique and free of dots, so metres become whole
                           // centimetres: 0.5 m at 30 degrees is At50cmTilted30Degrees.
                           return "At" + std::to_string(static_cast<int>(info.param.distance * 100)) + "cmTilted" +
                                  std::to_string(static_cast<int>(info.param.tilt)) + "Degrees";
                         });

TEST(SquarePose, ExactCornersGiveTheExactPoseAndBadInputNone) {
  const SquarePose truth = Facing(1.5, 45, {0.2, -0.1});
  const double h = kSide / 2;
  std::array<glm::dvec2, 4> corners;
  const glm::dvec3 printed[4] = {{-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}};
  // The corners are projected, not detected in an image, so the tight limits below measure the
  // solver alone.
  for (int c = 0; c < 4; ++c) corners[c] = Project(truth, printed[c], kLens);
  const auto pose = EstimateSquarePose(corners, kSide, kLens);
  ASSERT_TRUE(pose.has_value());
  EXPECT_LT(glm::length(pose->position - truth.position), 1e-6);
  EXPECT_LT(AngleBetween(pose->rotation, truth.rotation), 1e-4);
  // A determinant of +1 rules out a mirrored frame, which -1 would show.
  EXPECT_NEAR(glm::determinant(pose->rotation), 1.0, 1e-9);
  // The second solution is the tilt mirrored about the line of sight, and
  // fits these exact corners worse.
  const auto both = EstimateSquarePoses(corners, kSide, kLens);
  // The solutions come with the better fit first.
  ASSERT_EQ(both.size(), 2u);
  EXPECT_LT(both[0].rmsError, 1e-6);
  EXPECT_GT(both[1].rmsError, both[0].rmsError);
  const glm::dvec3 sight = glm::normalize(truth.position), n = truth.rotation[1];
  // Reflecting the normal about the line of sight keeps its part along the sight and flips the
  // part across it. The match is only approximate under perspective, so a dot product of 0.9,
  // about 26 degrees, is enough.
  const glm::dvec3 mirrored = 2 * glm::dot(n, sight) * sight - n;
  EXPECT_GT(glm::dot(both[1].rotation[1], mirrored), 0.9);

  std::array<glm::dvec2, 4> degenerate;
  // Four corners on one point span no area, and a side of 0 gives no scale; both must yield no
  // pose.
  degenerate.fill({320, 240});
  EXPECT_FALSE(EstimateSquarePose(degenerate, kSide, kLens).has_value());
  EXPECT_FALSE(EstimateSquarePose(corners, 0, kLens).has_value());
}

}  // namespace
}  // namespace vision
