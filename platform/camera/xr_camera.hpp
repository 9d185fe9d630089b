#pragma once
// A browser's AR session as the camera: the page's session layer hands over
// each XR frame's viewer pose and projection (web/xr.js), and the feed's
// frames carry them as a phone's AR kit would: the pose in the session, the
// lens, the tracking state. The session's own floor space is the tracking
// session: a new AR session is a new tracking session. The browser shows
// the camera's picture itself, so the frames carry none.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/camera/camera_feed.hpp"

namespace platform::camera {

// One XR frame as WebXR gives it: metres, right-handed with +y up, the
// camera looking down its -z; the projection column-major.
struct XrViewerFrame {
  bool hasPose = false;           // false: the browser lost tracking this frame
  bool emulatedPosition = false;  // orientation only: a doubtful position
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 4> orientation{0, 0, 0, 1};  // x, y, z, w
  std::array<float, 16> projection{};
  int viewportWidth = 0;
  int viewportHeight = 0;
};

// A surface of the XR session: a detected plane (or one its hits built up),
// its pose in the floor space (+y the face normal) and its outline in the
// plane's own x, z.
struct XrSurface {
  std::uint64_t id = 0;
  bool vertical = false;
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 4> orientation{0, 0, 0, 1};
  std::vector<std::array<float, 3>> polygon;
};

// An anchor of the XR session in the floor space: the page makes it in an
// XR frame (the browser allows no other time) and reports its pose each frame.
struct XrAnchor {
  std::uint64_t id = 0;
  std::array<float, 3> position{0, 0, 0};
  std::array<float, 4> orientation{0, 0, 0, 1};
};

// One XR frame as the page hands it over (web/xr.js):
//   {"pose": {"position": [x, y, z], "orientation": [x, y, z, w]} or null,
//    "emulated": bool, "projection": [16 numbers], "viewport": [w, h],
//    "surfaces": [{"id": n, "type": "horizontal"|"vertical", "position": [..],
//                  "orientation": [..], "polygon": [[x, y, z], ...]}, ...],
//    "anchors": [{"id": n, "position": [..], "orientation": [..]}, ...]}
// Throws std::invalid_argument naming the field that is wrong.
struct XrFrameInput {
  XrViewerFrame viewer;
  std::vector<XrSurface> surfaces;
  std::vector<XrAnchor> anchors;
};
XrFrameInput XrFrameFromJson(const nlohmann::json& frame);

// The session pose of an XR pose: the session's axes are left-handed with
// the camera looking down its +z, so the z axis is mirrored.
world::Pose PoseFromXr(const std::array<float, 3>& position, const std::array<float, 4>& orientation);
// The other way: a session pose as an XR pose (position, orientation x, y, z, w).
XrAnchor PoseToXr(const world::Pose& pose);
// The lens of a view: the horizontal field of view from the projection (a
// phone's view is symmetric) and the viewport's pixels.
world::Lens LensFromXr(const std::array<float, 16>& projection, int width, int height);
// The surface in the session: pose mirrored as PoseFromXr does, and its
// outline as the convex hull of the polygon, mirrored with it.
SensedSurface SurfaceFromXr(const XrSurface& s);

class XrCamera final : public CameraSource {
 public:
  explicit XrCamera(world::Lens before);  // the lens until the first frame
  std::string Name() const override { return "webxr"; }
  world::Lens Lens() const override { return lens_; }
  CameraFrame Next(long long index, float dt) override;

  // The AR session began (a new tracking session; `anchors`: the browser
  // granted anchors) or ended.
  void BeginSession(bool anchors = false);
  void EndSession();
  bool InSession() const { return inSession_; }
  // The latest XR frame; the next tick's frame is made from it.
  void Push(const XrViewerFrame& frame);
  // The session's surfaces as of the latest XR frame, every one so far.
  void PushSurfaces(const std::vector<XrSurface>& surfaces);
  // The anchors' poses as of the latest XR frame (those not asked for, or let
  // go since, are left out).
  void PushAnchors(const std::vector<XrAnchor>& anchors);

  // Anchors: asked for here, made and deleted by the page in its next XR
  // frame. Ids are unique within the run, so a stale id is never another's.
  std::uint64_t AddAnchor(const world::Pose& pose) override;
  void RemoveAnchor(std::uint64_t id) override;
  struct AnchorRequests {
    std::vector<XrAnchor> add;
    std::vector<std::uint64_t> remove;
    bool Empty() const { return add.empty() && remove.empty(); }
  };
  // What the page is to do with anchors since the last call.
  AnchorRequests TakeAnchorRequests();

 private:
  world::Lens lens_;
  world::Pose pose_;
  XrViewerFrame latest_;
  std::shared_ptr<const std::vector<SensedSurface>> surfaces_;
  std::map<std::uint64_t, bool> faces_;  // by surface id: turned over to face the phone
  std::uint64_t session_ = 0;
  std::uint64_t sessions_ = 0;
  bool inSession_ = false;
  bool anchorsGranted_ = false;
  std::vector<std::uint64_t> kept_;  // anchors asked for and not let go
  AnchorRequests requests_;
  std::vector<SensedAnchor> anchors_;
  double time_ = 0;
};

}  // namespace platform::camera
