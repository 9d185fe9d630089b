#include "platform/vision/steady_pose.hpp"

#include <algorithm>
#include <cmath>
#include <glm/gtc/quaternion.hpp>

namespace platform {

namespace {

// The turn between two rotations, 0 to 180 degrees whichever sign their
// quaternions have.
double DegreesBetween(const engine::Quat& a, const engine::Quat& b) {
  const glm::dquat d = glm::dquat(a) * glm::conjugate(glm::dquat(b));
  return glm::degrees(2 * std::atan2(glm::length(glm::dvec3(d.x, d.y, d.z)), std::abs(d.w)));
}

}  // namespace

double SteadyPose::Weigh(Held& h, double reading, double off, long long frames, double drift) const {
  const double held = h.variance + double(frames) * drift * drift;
  double w = held / (held + reading);
  if (off > options_.outlierSigmas * std::sqrt(std::max(held, h.best) + reading)) w /= 5;
  h.best = std::min(h.best, reading);
  // An outlier's weight was cut, not its spread: what is held is as sure as
  // the weights it took.
  h.variance = std::max((1 - w) * (1 - w) * held + w * w * reading, options_.surestShare * h.best);
  return w;
}

const world::Pose& SteadyPose::Add(const world::Pose& seen, const engine::Vec3& camera, long long index,
                                   double sidePixels, bool onEdges) {
  const double size = std::max(1.0, sidePixels) / 100;
  const double sigma = options_.degreesAt100Pixels / (size * size) * (onEdges ? 1 : options_.withoutEdgesTimes);
  // How far the view is off the print's normal, as this reading has it.
  const glm::dvec3 normal = glm::dvec3(seen.rotation * engine::Vec3(0, 1, 0));
  const glm::dvec3 toCamera = glm::dvec3(camera - seen.position);
  const double view = glm::length(toCamera) > 1e-9
                          ? glm::degrees(std::acos(std::clamp(glm::dot(normal, glm::normalize(toCamera)), -1.0, 1.0)))
                          : 90.0;
  const double headOn = std::max(1.0, options_.headOnBelowDegrees / std::max(view, 0.5));
  const double tilt = sigma * headOn;
  // The position is off mostly along the line of sight, by a share of the
  // distance that shrinks as the view grows.
  const double distance = std::max(1e-3, glm::length(toCamera));
  const double away = options_.distanceShareAt100Pixels / size * (onEdges ? 1 : options_.withoutEdgesTimes);
  const double angle = DegreesBetween(seen.rotation, pose_.rotation);
  const double moved = glm::length(glm::dvec3(seen.position - pose_.position));
  // A print moved or turned, as a reading sure of itself has it (a rough
  // far one may be that far off).
  const bool sureTurn = angle > options_.resetDegrees && angle > options_.outlierSigmas * tilt;
  const bool sureMove = moved > options_.resetMetres && moved / distance > options_.outlierSigmas * away;
  // Once is likelier a misread (one that fits well can be far off from a
  // far view); twice running, the print was moved.
  far_ = sureMove || sureTurn ? far_ + 1 : 0;
  if (last_ < 0 || index - last_ > options_.gapFrames || far_ >= 2) {
    far_ = 0;
    pose_ = seen;
    rotation_ = {tilt * tilt, tilt * tilt};
    position_ = {away * away, away * away};
  } else {
    const long long frames = index - last_;
    const double wr = Weigh(rotation_, tilt * tilt, angle, frames, options_.driftDegrees);
    // The drift in the position's measure: as far as the turn moves a
    // point at the print's distance.
    const double wp = Weigh(position_, away * away, moved / distance, frames, glm::radians(options_.driftDegrees));
    pose_.rotation = glm::normalize(glm::slerp(pose_.rotation, seen.rotation, float(wr)));
    pose_.position = glm::mix(pose_.position, seen.position, float(wp));
  }
  last_ = index;
  return pose_;
}

}  // namespace platform
