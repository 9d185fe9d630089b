// Which of a tag's two candidate poses the print has, and how it is
// settled onto the way prints lie: the tracker's choice, apart from the
// solver that gives the candidates.
#include <algorithm>
#include <cmath>
#include <glm/geometric.hpp>
#include <glm/gtc/quaternion.hpp>
#include <optional>

#include "platform/vision/marker_tracker.hpp"

namespace vision {

namespace {

constexpr double kPi = 3.14159265358979323846;

// How far a print's normal is from the nearest way a print lies: flat
// (normal up) or on a wall (normal level), degrees.
double FromUsualLie(const glm::dvec3& normal, const glm::dvec3& up) {
  const double fromUp = std::acos(std::clamp(glm::dot(glm::normalize(normal), up), -1.0, 1.0)) * 180 / kPi;
  return std::min(fromUp, std::abs(fromUp - 90));
}

}  // namespace

namespace {

SquarePose ChooseCandidate(const std::vector<SquarePose>& poses, const glm::dmat3* previous, const glm::dvec3* given,
                           const TrackerOptions& options) {
  std::optional<glm::dvec3> up;
  if (given && glm::length(*given) > 1e-9) up = glm::normalize(*given);
  const SquarePose& best = poses.front();
  if (poses.size() < 2 || poses[1].rmsError - best.rmsError > options.ambiguousWithinPixels) return best;
  const SquarePose& other = poses[1];
  // Seen nearly along its normal a print's tilt hardly shows: the two poses
  // lean either way of the line of sight by about as much. Where the way
  // prints lie (a wall's level normal, a table's upright one) falls between
  // the two, the pose on the way from one to the other that lies so is the
  // likelier.
  if (up) {
    const glm::dvec3 a = glm::normalize(best.rotation[1]), b = glm::normalize(other.rotation[1]);
    const double ua = glm::dot(a, *up), ub = glm::dot(b, *up);
    const double near = std::sin(options.straddleDegrees * kPi / 180);
    // On a wall the lie is every level normal: it lies between the two only
    // where the way from one to the other crosses the level, not where it
    // runs along it, as for a print seen from the side, whose two poses are
    // both nearly level and turned either way about the vertical (halfway
    // between them lies a print seen head-on, wrong by the whole turn).
    const double apart = std::acos(std::clamp(glm::dot(a, b), -1.0, 1.0));
    const double rise = std::abs(std::asin(std::clamp(ua, -1.0, 1.0)) - std::asin(std::clamp(ub, -1.0, 1.0)));
    const bool wall = std::abs(ua) < near && std::abs(ub) < near && ua * ub < 0 && rise >= 0.5 * apart;
    const bool table = ua > std::cos(options.straddleDegrees * kPi / 180) &&
                       ub > std::cos(options.straddleDegrees * kPi / 180) &&
                       glm::dot(a - ua * *up, b - ub * *up) < 0;
    if (wall || table) {
      const glm::dquat qa = glm::quat_cast(best.rotation), qb = glm::quat_cast(other.rotation);
      double bestT = 0.5, bestOff = 1e9;
      for (int k = 0; k <= 64; ++k) {
        const double t = k / 64.0;
        const glm::dvec3 n = glm::dmat3(glm::slerp(qa, qb, t))[1];
        const double off = wall ? std::abs(glm::dot(n, *up)) : 1 - glm::dot(n, *up);
        if (off < bestOff) bestOff = off, bestT = t;
      }
      SquarePose between = best;
      between.rotation = glm::dmat3(glm::slerp(qa, qb, bestT));
      between.position = glm::mix(best.position, other.position, bestT);
      return between;
    }
  }
  // A first sighting: the way down says which of the two lies as prints do.
  if (!previous && up) {
    const double b = FromUsualLie(best.rotation[1], *up), o = FromUsualLie(other.rotation[1], *up);
    if (o + options.gravityMarginDegrees < b) return other;
    if (b + options.gravityMarginDegrees < o) return best;
  }
  // Held a frame ago: the print has not turned over since.
  if (previous) return DegreesBetween(other.rotation, *previous) < DegreesBetween(best.rotation, *previous) ? other : best;
  return best;
}

// The rotation that turns unit vector a onto unit vector b by the shortest way.
glm::dmat3 Turning(const glm::dvec3& a, const glm::dvec3& b) {
  const glm::dvec3 axis = glm::cross(a, b);
  const double s = glm::length(axis), c = glm::dot(a, b);
  if (s < 1e-12) return glm::dmat3(1.0);
  return glm::dmat3(glm::angleAxis(std::atan2(s, c), axis / s));
}

}  // namespace

SquarePose ChoosePose(const std::vector<SquarePose>& poses, const glm::dmat3* previous, const glm::dvec3* given,
                      const TrackerOptions& options) {
  SquarePose chosen = ChooseCandidate(poses, previous, given, options);
  if (!given || glm::length(*given) < 1e-9 || !(options.settleWithinDegrees > 0)) return chosen;
  // A print within a few degrees of a usual lie lies so: walls stand
  // upright and tables are level far more exactly than four corners seen
  // nearly head-on tell a tilt. Its normal is turned onto the lie; the turn
  // about the normal, which the corners tell well, stays.
  const glm::dvec3 up = glm::normalize(*given), n = glm::normalize(chosen.rotation[1]);
  const double within = options.settleWithinDegrees * kPi / 180;
  const double u = glm::dot(n, up);
  glm::dvec3 target = n;
  if (u > std::cos(within))
    target = up;
  else if (std::abs(u) < std::sin(within))
    target = glm::normalize(n - u * up);
  chosen.rotation = Turning(n, target) * chosen.rotation;
  return chosen;
}

}  // namespace vision
