// The browser's AR session as the camera: XR poses become session poses
// that look where the phone looks, the lens follows the projection, and the
// tracking state and session follow the AR session.
#include "platform/camera/xr_camera.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <vector>

using platform::camera::CameraFrame;
using platform::camera::LensFromXr;
using platform::camera::PoseFromXr;
using platform::camera::TrackingState;
using platform::camera::XrCamera;
using platform::camera::XrViewerFrame;
using platform::world::Quat;
using platform::world::Vec3;

namespace {

// An XR orientation (x, y, z, w): `deg` degrees about `axis`, WebXR's axes.
std::array<float, 4> XrTurn(Vec3 axis, float deg) {
  const Vec3 a = glm::normalize(axis) * std::sin(glm::radians(deg) / 2);
  return {a.x, a.y, a.z, std::cos(glm::radians(deg) / 2)};
}

// What an XR rotation does to an XR vector, mirrored into session axes.
Vec3 XrRotateMirrored(const std::array<float, 4>& q, Vec3 v) {
  const Vec3 r = Quat(q[3], q[0], q[1], q[2]) * v;
  return {r.x, r.y, -r.z};
}

std::array<float, 16> Projection(float hfovDeg, float aspect) {
  std::array<float, 16> m{};
  m[0] = 1.0f / std::tan(glm::radians(hfovDeg) / 2);
  m[5] = m[0] * aspect;
  m[10] = -1.0f;
  m[11] = -1.0f;
  m[14] = -0.2f;
  return m;
}

void ExpectNear(Vec3 a, Vec3 b, const char* what) {
  EXPECT_LT(glm::length(a - b), 1e-5f) << what << ": (" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x
                                        << ", " << b.y << ", " << b.z << ")";
}

}  // namespace

TEST(XrCamera, PosesLookWhereThePhoneLooks) {
  // The camera looks down XR's -z and the session camera down its +z: for
  // each orientation, forward, up and the position are XR's, z mirrored.
  const struct {
    const char* name;
    std::array<float, 4> q;
  } cases[] = {
      {"upright", {0, 0, 0, 1}},
      {"turned left", XrTurn({0, 1, 0}, 90)},
      {"turned round", XrTurn({0, 1, 0}, 180)},
      {"looking down 50 degrees", XrTurn({1, 0, 0}, -50)},
      {"rolled", XrTurn({0, 0, 1}, 30)},
      {"oblique", XrTurn({0.3f, -1, 0.5f}, 137)},
  };
  const std::array<float, 3> at{0.4f, 1.35f, -2.0f};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const platform::world::Pose p = PoseFromXr(at, c.q);
    ExpectNear(p.position, {0.4f, 1.35f, 2.0f}, "position");
    ExpectNear(p.Forward(), XrRotateMirrored(c.q, {0, 0, -1}), "forward");
    ExpectNear(p.Up(), XrRotateMirrored(c.q, {0, 1, 0}), "up");
  }
}

TEST(XrCamera, LensFromTheProjection) {
  for (float hfov : {40.0f, 53.1f, 63.0f}) {
    const auto lens = LensFromXr(Projection(hfov, 720.0f / 1560.0f), 720, 1560);
    EXPECT_NEAR(lens.hfov, hfov, 1e-3f);
    EXPECT_EQ(lens.width, 720);
    EXPECT_EQ(lens.height, 1560);
  }
}

TEST(XrCamera, FramesFollowTheSession) {
  const platform::world::Lens before{53.1f, 1440, 1920};
  XrCamera cam(before);
  XrViewerFrame seen;
  seen.hasPose = true;
  seen.position = {0, 1.4f, 0};
  seen.orientation = XrTurn({1, 0, 0}, -30);
  seen.projection = Projection(60, 0.5f);
  seen.viewportWidth = 540;
  seen.viewportHeight = 1080;

  // Before the session: no session, not tracking, the lens given.
  cam.Push(seen);
  CameraFrame f = cam.Next(1, 0.1f);
  EXPECT_EQ(f.session, 0u);
  EXPECT_EQ(f.tracking, TrackingState::NotTracking);
  EXPECT_FLOAT_EQ(f.lens.hfov, 53.1f);

  cam.BeginSession();
  cam.Push(seen);
  f = cam.Next(2, 0.1f);
  EXPECT_EQ(f.session, 1u);
  EXPECT_EQ(f.tracking, TrackingState::Tracking);
  ExpectNear(f.pose.position, {0, 1.4f, 0}, "tracked position");
  EXPECT_NEAR(f.lens.hfov, 60.0f, 1e-3f);
  EXPECT_EQ(cam.Lens().width, 540);
  EXPECT_NEAR(f.time, 0.2, 1e-6);  // two float intervals

  // Orientation only: a doubtful pose.
  seen.emulatedPosition = true;
  cam.Push(seen);
  EXPECT_EQ(cam.Next(3, 0.1f).tracking, TrackingState::Limited);

  // Lost: not tracking, the last pose stands.
  XrViewerFrame lost;
  cam.Push(lost);
  f = cam.Next(4, 0.1f);
  EXPECT_EQ(f.tracking, TrackingState::NotTracking);
  ExpectNear(f.pose.position, {0, 1.4f, 0}, "kept position");

  // Ending the session drops it; the next one is a new tracking session
  // that has seen nothing yet.
  cam.EndSession();
  cam.Push(seen);
  f = cam.Next(5, 0.1f);
  EXPECT_EQ(f.session, 0u);
  EXPECT_EQ(f.tracking, TrackingState::NotTracking);
  cam.BeginSession();
  f = cam.Next(6, 0.1f);
  EXPECT_EQ(f.session, 2u);
  EXPECT_EQ(f.tracking, TrackingState::NotTracking);
}

// The page's frame text to the session's surfaces: a floor that the browser
// gives upside down (its +y pointing away from the phone, as an emulated
// room does) is turned to face the phone, and every surface's pose and
// outline are mirrored into the session's axes; a wrong field is named.
TEST(XrCamera, SurfacesFaceThePhoneInTheSessionsAxes) {
  const nlohmann::json frame = nlohmann::json::parse(R"({
    "pose": {"position": [0, 1.4, 0], "orientation": [0, 0, 0, 1]}, "emulated": false,
    "projection": [1.5, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, -1, 0, 0, -0.2, 0], "viewport": [540, 1080],
    "surfaces": [
      {"id": 7, "type": "horizontal", "position": [0.5, 0.05, -2], "orientation": [1, 0, 0, 0],
       "polygon": [[-1, 0, -0.5], [1, 0, -0.5], [1, 0, 0.5], [-1, 0, 0.5]]},
      {"id": 8, "type": "vertical", "position": [0, 1.2, -3], "orientation": [0.70710678, 0, 0, 0.70710678],
       "polygon": [[-2, 0, -1], [2, 0, -1], [2, 0, 0.2], [-2, 0, 0.2]]}]})");
  const auto in = platform::camera::XrFrameFromJson(frame);
  ASSERT_EQ(in.surfaces.size(), 2u);
  XrCamera cam({53.1f, 1440, 1920});
  cam.BeginSession();
  cam.Push(in.viewer);
  cam.PushSurfaces(in.surfaces);
  const CameraFrame f = cam.Next(1, 0.1f);
  ASSERT_TRUE(f.sensed);
  ASSERT_EQ(f.sensed->size(), 2u);
  const auto& floor = (*f.sensed)[0];
  EXPECT_EQ(floor.id, 7u);
  EXPECT_FALSE(floor.vertical);
  ExpectNear(floor.pose.position, {0.5f, 0.05f, 2.0f}, "floor centre");
  ExpectNear(floor.pose.Up(), {0, 1, 0}, "floor normal, turned to the phone above it");
  // The outline's corners in the session match the browser's, mirrored.
  std::vector<Vec3> corners;
  for (auto p : floor.outline) corners.push_back(floor.pose.TransformPoint({p.x, 0, p.y}));
  for (Vec3 want : {Vec3(-0.5f, 0.05f, 2.5f), Vec3(1.5f, 0.05f, 2.5f), Vec3(1.5f, 0.05f, 1.5f), Vec3(-0.5f, 0.05f, 1.5f)}) {
    bool found = false;
    for (Vec3 c : corners) found |= glm::length(c - want) < 1e-4f;
    EXPECT_TRUE(found) << "corner (" << want.x << ", " << want.y << ", " << want.z << ")";
  }
  // The wall, +y towards the phone already (XR's +z after a quarter turn about x): kept.
  const auto& wall = (*f.sensed)[1];
  EXPECT_TRUE(wall.vertical);
  ExpectNear(wall.pose.Up(), {0, 0, -1}, "wall normal, towards the phone (session axes)");

  nlohmann::json bad = frame;
  bad["surfaces"][1]["polygon"][2] = {2, "x", 0.2};
  try {
    platform::camera::XrFrameFromJson(bad);
    ADD_FAILURE() << "a malformed polygon was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "surfaces[1].polygon[2][1]: not a finite number");
  }
}

// Anchors: asked for in the session's axes and handed to the page in XR's,
// reported back from the page's frames, and let go. An anchor let go before
// the page was told of it is never made; a session that did not grant
// anchors keeps none; the session's end drops them all.
TEST(XrCamera, AnchorsGoToThePageAndComeBackInTheSessionsAxes) {
  XrCamera cam({53.1f, 1440, 1920});
  platform::world::Pose placed;
  placed.position = {0.4f, 0.0f, 2.0f};
  placed.rotation = glm::angleAxis(glm::radians(30.0f), Vec3(0, 1, 0));

  cam.BeginSession(false);
  EXPECT_EQ(cam.AddAnchor(placed), 0u) << "a session without anchors granted keeps none";
  EXPECT_TRUE(cam.TakeAnchorRequests().Empty());

  cam.BeginSession(true);
  const std::uint64_t dropped = cam.AddAnchor(placed);
  cam.RemoveAnchor(dropped);  // moved again before the page heard of it
  const std::uint64_t id = cam.AddAnchor(placed);
  ASSERT_NE(id, 0u);
  EXPECT_NE(id, dropped);
  auto q = cam.TakeAnchorRequests();
  ASSERT_EQ(q.add.size(), 1u);
  EXPECT_TRUE(q.remove.empty());
  EXPECT_EQ(q.add[0].id, id);
  const platform::world::Pose back = PoseFromXr(q.add[0].position, q.add[0].orientation);
  ExpectNear(back.position, placed.position, "anchor asked for, position");
  ExpectNear(back.Forward(), placed.Forward(), "anchor asked for, heading");
  EXPECT_FLOAT_EQ(q.add[0].position[2], -2.0f);  // XR looks down its -z

  // The page's frame: the anchor refined 3 cm, and one it does not keep.
  nlohmann::json frame = {{"pose", nullptr},
                          {"anchors", {{{"id", id}, {"position", {0.43, 0.0, -2.0}}, {"orientation", q.add[0].orientation}},
                                       {{"id", 999999}, {"position", {0, 0, 0}}, {"orientation", {0, 0, 0, 1}}}}}};
  auto in = platform::camera::XrFrameFromJson(frame);
  cam.PushAnchors(in.anchors);
  CameraFrame f = cam.Next(1, 0.1f);
  ASSERT_EQ(f.anchors.size(), 1u);
  EXPECT_EQ(f.anchors[0].id, id);
  ExpectNear(f.anchors[0].pose.position, {0.43f, 0.0f, 2.0f}, "anchor reported");

  cam.RemoveAnchor(id);
  q = cam.TakeAnchorRequests();
  EXPECT_TRUE(q.add.empty());
  EXPECT_EQ(q.remove, std::vector<std::uint64_t>{id});
  cam.PushAnchors(in.anchors);
  EXPECT_TRUE(cam.Next(2, 0.1f).anchors.empty()) << "an anchor let go is no longer followed";

  cam.AddAnchor(placed);
  cam.EndSession();
  EXPECT_TRUE(cam.TakeAnchorRequests().Empty());
  EXPECT_EQ(cam.AddAnchor(placed), 0u);

  frame["anchors"][0]["id"] = -1;
  try {
    platform::camera::XrFrameFromJson(frame);
    ADD_FAILURE() << "a negative anchor id was taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "anchors[0].id: not a whole number");
  }
}
