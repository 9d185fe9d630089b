#include "platform/services/geometric_marker_tracker.hpp"

#include <algorithm>
#include <cmath>

namespace platform {

using world::Box;
using world::Quat;
using world::Vec2;

namespace {

// Ray against an oriented box: entry distance along a unit direction, or a
// negative value for a miss.
float RayBox(const Box& b, Vec3 origin, Vec3 dir) {
  const Quat inv = glm::inverse(b.rotation);
  const Vec3 o = inv * (origin - b.center);
  const Vec3 d = inv * dir;
  const Vec3 h = b.size * 0.5f;
  float tmin = -1e30f, tmax = 1e30f;
  if (!engine::RaySlab(o, d, -h, h, tmin, tmax, nullptr, 1e-9f) || tmax < 0) return -1;
  return tmin < 0 ? 0 : tmin;
}

// Image point of a camera-frame point (pixels, x right, y up from the image
// centre); false when behind the camera.
bool Project(const Lens& lens, Vec3 c, Vec2& out) {
  if (c.z <= 0.05f) return false;
  const float f = lens.FocalPixels();
  out = {c.x / c.z * f, c.y / c.z * f};
  return true;
}

bool InImage(const Lens& lens, Vec2 p) {
  return std::abs(p.x) <= lens.width * 0.5f && std::abs(p.y) <= lens.height * 0.5f;
}

// Whether the segment from `from` to `to` passes through the rectangle of
// size `size` (along local x and z) centred at `centre` in the plane of
// rotation `r`, before its end.
bool SegmentThroughPrint(Vec3 from, Vec3 to, Vec3 centre, Quat r, Vec2 size) {
  const Vec3 n = r * Vec3(0, 1, 0);
  const Vec3 d = to - from;
  const float denom = glm::dot(n, d);
  if (std::abs(denom) < 1e-9f) return false;
  const float t = glm::dot(n, centre - from) / denom;
  if (t <= 0 || t >= 1) return false;
  const Vec3 local = glm::inverse(r) * (from + d * t - centre);
  return std::abs(local.x) <= size.x * 0.5f && std::abs(local.z) <= size.y * 0.5f;
}

}  // namespace

bool SegmentBlocked(const Room& room, Vec3 from, Vec3 to, float endSlack) {
  Vec3 d = to - from;
  const float len = glm::length(d);
  if (len < 1e-6f) return false;
  d /= len;
  for (const Box& b : room.boxes) {
    const float t = RayBox(b, from, d);
    if (t >= 0 && t < len - endSlack) return true;
  }
  return false;
}

MarkerView ViewMarker(const Room& room, const MarkerPlacement& m, float width, float height, const Pose& camera,
                      const Lens& lens) {
  MarkerView v;
  const Quat r = m.Rotation();
  const Vec3 ax = r * Vec3(width * 0.5f, 0, 0), az = r * Vec3(0, 0, height * 0.5f);
  const Vec3 corners[4] = {m.position - ax - az, m.position + ax - az, m.position + ax + az, m.position - ax + az};
  Vec2 img[4];
  bool ok[4];
  for (int i = 0; i < 4; ++i) {
    ok[i] = Project(lens, camera.InverseTransformPoint(corners[i]), img[i]);
    if (ok[i]) {
      v.inFront = true;
      if (InImage(lens, img[i])) ++v.cornersInImage;
    }
  }
  Vec2 c;
  v.centreInImage = Project(lens, camera.InverseTransformPoint(m.position), c) && InImage(lens, c);
  const Vec3 toCam = camera.position - m.position;
  const float dist = glm::length(toCam);
  const Vec3 n = r * Vec3(0, 1, 0);
  v.angle = dist > 1e-6f ? glm::degrees(std::acos(std::clamp(glm::dot(n, toCam / dist), -1.0f, 1.0f))) : 90.0f;
  if (ok[0] && ok[1] && ok[2] && ok[3]) {
    float side = 1e30f;
    for (int i = 0; i < 4; ++i) side = std::min(side, glm::length(img[(i + 1) % 4] - img[i]));
    v.shorterSidePixels = side;
  } else if (dist > 1e-6f) {
    v.shorterSidePixels = std::min(width, height) * lens.FocalPixels() / dist;
  }
  // Lifted off its support a little, so the table it lies on does not hide it.
  const Vec3 lift = n * 0.005f;
  v.occluded = SegmentBlocked(room, camera.position, m.position + lift);
  for (int i = 0; i < 4 && !v.occluded; ++i)
    if (ok[i]) v.occluded = SegmentBlocked(room, camera.position, corners[i] + lift);
  return v;
}

bool GeometricMarkerTracker::CoveredByAnotherPrint(const Room& room, const MarkerPlacement& m, Vec2 size,
                                                   Vec3 camera) const {
  auto lift = [&](const MarkerPlacement& p) {
    return p.Rotation() * Vec3(0, world::kPrintThickness * static_cast<float>(&p - room.markers.data()), 0);
  };
  const Quat r = m.Rotation();
  // Its centre and its corners, a little above the print itself.
  const Vec3 base = m.position + lift(m) + r * Vec3(0, world::kPrintThickness * 0.25f, 0);
  const Vec3 ax = r * Vec3(size.x * 0.5f, 0, 0), az = r * Vec3(0, 0, size.y * 0.5f);
  const Vec3 points[5] = {base, base - ax - az, base + ax - az, base + ax + az, base - ax + az};
  for (const MarkerPlacement& other : room.markers) {
    if (&other == &m) continue;
    Vec2 otherSize = other.printedSize;
    if (otherSize.x <= 0 || otherSize.y <= 0) {
      const auto t = std::find_if(targets_.begin(), targets_.end(),
                                  [&](const MarkerTargetInfo& i) { return i.name == other.image; });
      if (t == targets_.end()) continue;
      otherSize = Vec2(t->width, t->height);
    }
    const Vec3 centre = other.position + lift(other);
    const Quat rotation = other.Rotation();
    for (const Vec3& p : points)
      if (SegmentThroughPrint(camera, p, centre, rotation, otherSize)) return true;
  }
  return false;
}

namespace {
// Three standard normal draws, in order, from the generator's own output
// (Box-Muller). The standard library's distributions are free to differ
// between implementations, and so is the order a constructor's arguments
// are evaluated in: the same run must see the same noise in every build,
// the web page's included.
Vec3 UnitNormals(std::mt19937_64& rng) {
  auto draw = [&rng] {
    const double u1 = (static_cast<double>(rng() >> 11) + 1.0) * 0x1p-53;  // (0, 1]: the log stays finite
    const double u2 = static_cast<double>(rng() >> 11) * 0x1p-53;
    return static_cast<float>(std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2));
  };
  const float x = draw();
  const float y = draw();
  const float z = draw();
  return {x, y, z};
}
}  // namespace

GeometricMarkerTracker::GeometricMarkerTracker(std::uint64_t seed, MarkerWindow window) : window_(window), rng_(seed) {}

std::vector<MarkerSighting> GeometricMarkerTracker::Track(const CameraFrame& frame) {
  std::vector<MarkerSighting> out;
  if (!frame.truth || !frame.truth->room) return out;
  const Room& room = *frame.truth->room;
  const Pose& cam = frame.truth->camera;
  for (const MarkerTargetInfo& t : targets_) {
    const MarkerPlacement* m = room.FindMarker(t.name);
    if (!m) continue;
    const MarkerView v = ViewMarker(room, *m, t.width, t.height, cam, frame.lens);
    if (!v.inFront || v.occluded || CoveredByAnotherPrint(room, *m, Vec2(t.width, t.height), cam.position)) continue;
    const float minSide = window_.minSideFraction * static_cast<float>(frame.lens.width);
    const bool whole = v.cornersInImage == 4;
    const bool full = whole && v.shorterSidePixels >= minSide && v.angle <= window_.maxAngle;
    const bool partial = !full && (whole || v.centreInImage) && v.angle <= window_.partialAngle &&
                         (!whole || v.shorterSidePixels >= minSide * window_.partialSizeFactor);
    if (!full && !partial) continue;
    MarkerSighting s;
    s.target = t.name;
    s.quality = full ? SightingQuality::Full : SightingQuality::Partial;
    Pose truth = cam.Inverse() * Pose{m->position, m->Rotation()};
    const float dist = glm::length(truth.position);
    const float sigma = window_.positionNoise + window_.positionNoisePerMetre * dist;
    truth.position += UnitNormals(rng_) * sigma;
    truth.rotation = truth.rotation * engine::Euler(UnitNormals(rng_) * window_.angleNoise);
    s.inCamera = truth;
    out.push_back(std::move(s));
  }
  return out;
}

}  // namespace platform
