#include "platform/camera/xr_camera.hpp"

#include <cmath>

namespace platform::camera {

world::Pose PoseFromXr(const std::array<float, 3>& p, const std::array<float, 4>& q) {
  world::Pose pose;
  pose.position = world::Vec3(p[0], p[1], -p[2]);
  // Mirroring z turns a rotation about (x, y, z) by a into one about
  // (x, y, -z) by -a: the vector part's x and y change sign.
  pose.rotation = glm::normalize(world::Quat(q[3], -q[0], -q[1], q[2]));
  return pose;
}

world::Lens LensFromXr(const std::array<float, 16>& projection, int width, int height) {
  world::Lens lens;
  lens.hfov = 2.0f * std::atan(1.0f / projection[0]) * 180.0f / 3.14159265358979f;
  lens.width = width;
  lens.height = height;
  return lens;
}

XrCamera::XrCamera(world::Lens before) : lens_(before) {}

void XrCamera::BeginSession() {
  inSession_ = true;
  session_ = ++sessions_;
  latest_ = {};
  pose_ = {};
}

void XrCamera::EndSession() {
  inSession_ = false;
  session_ = 0;
  latest_ = {};
}

void XrCamera::Push(const XrViewerFrame& frame) {
  if (inSession_) latest_ = frame;
}

CameraFrame XrCamera::Next(long long /*index*/, float dt) {
  time_ += dt;
  CameraFrame f;
  f.time = time_;
  f.session = session_;
  if (latest_.hasPose && latest_.projection[0] > 0 && latest_.viewportWidth > 0 && latest_.viewportHeight > 0) {
    pose_ = PoseFromXr(latest_.position, latest_.orientation);
    lens_ = LensFromXr(latest_.projection, latest_.viewportWidth, latest_.viewportHeight);
    f.tracking = latest_.emulatedPosition ? TrackingState::Limited : TrackingState::Tracking;
  } else {
    // Lost (or not yet found): the last pose stands, as a phone's AR kit keeps it.
    f.tracking = TrackingState::NotTracking;
  }
  f.pose = pose_;
  f.lens = lens_;
  return f;
}

}  // namespace platform::camera
