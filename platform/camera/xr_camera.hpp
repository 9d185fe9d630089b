#pragma once
// A browser's AR session as the camera: the page's session layer hands over
// each XR frame's viewer pose and projection (web/xr.js), and the feed's
// frames carry them as a phone's AR kit would: the pose in the session, the
// lens, the tracking state. The session's own floor space is the tracking
// session: a new AR session is a new tracking session. The browser shows
// the camera's picture itself, so the frames carry none.
#include <array>
#include <cstdint>
#include <string>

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

// The session pose of an XR pose: the session's axes are left-handed with
// the camera looking down its +z, so the z axis is mirrored.
world::Pose PoseFromXr(const std::array<float, 3>& position, const std::array<float, 4>& orientation);
// The lens of a view: the horizontal field of view from the projection (a
// phone's view is symmetric) and the viewport's pixels.
world::Lens LensFromXr(const std::array<float, 16>& projection, int width, int height);

class XrCamera final : public CameraSource {
 public:
  explicit XrCamera(world::Lens before);  // the lens until the first frame
  std::string Name() const override { return "webxr"; }
  world::Lens Lens() const override { return lens_; }
  CameraFrame Next(long long index, float dt) override;

  // The AR session began (a new tracking session) or ended.
  void BeginSession();
  void EndSession();
  bool InSession() const { return inSession_; }
  // The latest XR frame; the next tick's frame is made from it.
  void Push(const XrViewerFrame& frame);

 private:
  world::Lens lens_;
  world::Pose pose_;
  XrViewerFrame latest_;
  std::uint64_t session_ = 0;
  std::uint64_t sessions_ = 0;
  bool inSession_ = false;
  double time_ = 0;
};

}  // namespace platform::camera
