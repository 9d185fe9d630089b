/*
 * Splits the room's panels and box tops into grids of cells and finds which cells the phone has
 * seen well enough to report a surface. The constructor lays the candidates' cells one after
 * another in a shared array and keeps the boxes as occluders. Each Update adds evidence to the
 * cells in view, and Rebuild turns a candidate's seen cells into the outline of its plane. Seen
 * cells stay seen and planes are not removed, so an index into planes_ stays valid.
 */
#include "platform/world/surface_detector.hpp"

#include <algorithm>
#include <cmath>

namespace platform::world {

namespace {

// Each step here can be undone, so two different inputs cannot give the same output. Plane ids
// chain through it from the seed, which makes them repeat for equal seeds and equal detection
// order.
std::uint64_t Mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Shoelace sum: a unit square adds up to 2 or -2 by its winding, and the absolute value halved
// gives 1 for both.
float Area(const std::vector<Vec2>& h) {
  float a = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Vec2 p = h[i], q = h[(i + 1) % h.size()];
    a += p.x * q.y - q.x * p.y;
  }
  return std::abs(a) * 0.5f;
}

// Whether p lies inside the convex polygon h (either winding).
bool InsideConvex(const std::vector<Vec2>& h, Vec2 p) {
  if (h.size() < 3) return false;
  int sign = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    const Vec2 a = h[i], b = h[(i + 1) % h.size()];
    const float c = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
    const int s = c > 0 ? 1 : (c < 0 ? -1 : 0);
    // A point exactly on an edge's line takes no side, so a point on the outline itself counts as
    // inside.
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

}  // namespace

SurfaceDetector::SurfaceDetector(const Room& room, DetectorOptions options)
    : options_(options), nextId_(Mix(options.seed)) {
  std::vector<std::pair<Panel, bool>> parts;
  for (const Panel& p : room.panels) {
    const bool vertical = p.kind == PanelKind::Wall;
    if (vertical ? options_.vertical : options_.horizontal) parts.emplace_back(p, vertical);
  }
  if (options_.horizontal)
    for (const Box& b : room.boxes) parts.emplace_back(b.Top(), false);
  // The inverse rotation takes room directions into the box's own axes, where the box is a plain
  // axis-aligned slab of half extents.
  for (const Box& b : room.boxes)
    occluders_.push_back({b.center, glm::mat3_cast(glm::inverse(b.rotation)), b.size * 0.5f});
  const float cs = options_.cellSize;
  for (auto& [panel, vertical] : parts) {
    Candidate c;
    c.panel = panel;
    c.vertical = vertical;
    c.trackability = room.materials.empty() ? 0.5f : room.MaterialOf(panel).trackability;
    // Rounded down: with 0.2 m cells a 1.1 m side gets 5 cells, leaving 5 cm bare at each end. A
    // side shorter than a cell still gets one, which then overhangs.
    c.nx = std::max(1, static_cast<int>(std::floor(panel.size.x / cs)));
    c.nz = std::max(1, static_cast<int>(std::floor(panel.size.y / cs)));
    // Cells follow row by row from here, so cell (ix, iz) is at firstCell + iz * nx + ix; Rebuild
    // relies on this order.
    c.firstCell = cells_.size();
    // A panel is covered by whole cells from its centre outwards.
    const float x0 = -c.nx * cs * 0.5f, z0 = -c.nz * cs * 0.5f;
    for (int iz = 0; iz < c.nz; ++iz)
      for (int ix = 0; ix < c.nx; ++ix) {
        const Vec2 at{x0 + (static_cast<float>(ix) + 0.5f) * cs, z0 + (static_cast<float>(iz) + 0.5f) * cs};
        // Cells in an opening are there (the grid stays regular) but never seen.
        Cell cell{panel.At(at), panel.Solid(at) ? 0.0f : -1e30f, false};
        cells_.push_back(cell);
      }
    c.cellCount = cells_.size() - c.firstCell;
    candidates_.push_back(std::move(c));
  }
}

// Tests the segment against each box in that box's own axes. The two points must differ, as the
// direction is divided by their distance; Update ensures it by skipping cells nearer than 0.2 m.
bool SurfaceDetector::Blocked(Vec3 from, Vec3 to) const {
  const Vec3 d = to - from;
  const float len = glm::length(d);
  const Vec3 dir = d / len;
  for (const Occluder& o : occluders_) {
    const Vec3 lo = o.toLocal * (from - o.center), ld = o.toLocal * dir;
    float tmin = 0, tmax = len - 0.02f;  // the cell's own face does not hide it
    if (engine::RaySlab(lo, ld, -o.half, o.half, tmin, tmax, nullptr, 1e-9f)) return true;
  }
  return false;
}

void SurfaceDetector::Update(const Pose& camera, const Lens& lens, float speed, float angularSpeed, float dt) {
  if (dt <= 0) return;
  // Parallax comes from moving the phone; turning it helps a little.
  const float motion = std::min(1.0f, speed / options_.fullParallaxSpeed + 0.3f * std::min(1.0f, angularSpeed / 0.5f));
  // With the default options a pure slide at 0.075 m/s gives a motion of 0.5, and turning alone
  // gives 0.3 at most.
  if (motion <= 0) return;
  const glm::mat3 toCam = glm::mat3_cast(glm::inverse(camera.rotation));
  const float tx = std::tan(glm::radians(lens.hfov) * 0.5f), ty = std::tan(glm::radians(lens.VerticalFov()) * 0.5f);
  const float minCos = std::cos(glm::radians(options_.maxAngle));
  const float maxD2 = options_.maxDistance * options_.maxDistance;
  for (Candidate& c : candidates_) {
    if (c.trackability < options_.minTrackability) continue;
    const Vec3 n = c.panel.Normal();
    // Seen from behind, a panel shows nothing.
    if (glm::dot(n, camera.position - c.panel.center) <= 0 && c.vertical) continue;
    // With trackability 0.5 and full motion a near cell seen head-on gains 0.5 per second, so it
    // reaches the default 0.6 after about 1.2 seconds.
    const float gain = dt * c.trackability * motion;
    for (std::size_t i = c.firstCell; i < c.firstCell + c.cellCount; ++i) {
      Cell& cell = cells_[i];
      // The evidence test drops the cells in openings, whose large negative start value marks
      // them.
      if (cell.seen || cell.evidence < 0) continue;
      const Vec3 rel = cell.position - camera.position;
      const float d2 = glm::dot(rel, rel);
      if (d2 > maxD2 || d2 < 0.04f) continue;
      const Vec3 cc = toCam * rel;
      // In camera space z is the depth, and tangent times depth is half the width or height of the
      // view there.
      if (cc.z <= 0.1f || std::abs(cc.x) > tx * cc.z || std::abs(cc.y) > ty * cc.z) continue;
      const float dist = std::sqrt(d2);
      // The cosine between the normal and the direction back to the camera: 1 head-on, about 0.21
      // at the default limit of 78 degrees.
      const float facing = -glm::dot(n, rel) / dist;
      if (facing < minCos) continue;
      // The occlusion test loops over the boxes, so it comes after the cheaper rejections.
      if (Blocked(camera.position, cell.position)) continue;
      // Far cells show fewer features per pixel.
      const float near = dist < 2.5f ? 1.0f : 2.5f / dist;
      cell.evidence += gain * facing * near;
      if (cell.evidence >= options_.seenEvidence) {
        cell.seen = true;
        ++c.seen;
        ++seen_;
        c.dirty = true;
      }
    }
    // Done after the cell loop, so a frame that completes many cells rebuilds the outline once.
    if (c.dirty) Rebuild(c);
  }
}

void SurfaceDetector::Rebuild(Candidate& c) {
  c.dirty = false;
  // Clearing the flag first loses nothing: the next cell to be seen sets it again and the count is
  // checked anew.
  if (c.seen < options_.minCells) return;
  // The outline of the seen cells: per row, the corners of its first and
  // last seen cell, then their hull.
  const float cs = options_.cellSize;
  const float x0 = -c.nx * cs * 0.5f, z0 = -c.nz * cs * 0.5f;
  std::vector<Vec2> pts;
  for (int iz = 0; iz < c.nz; ++iz) {
    int lo = -1, hi = -1;
    for (int ix = 0; ix < c.nx; ++ix)
      if (cells_[c.firstCell + static_cast<std::size_t>(iz * c.nx + ix)].seen) {
        if (lo < 0) lo = ix;
        hi = ix;
      }
    if (lo < 0) continue;
    const float za = z0 + static_cast<float>(iz) * cs, zb = za + cs;
    // The far edge is that of cell hi, hence hi + 1: cells 2 to 4 of 0.2 m run from x0 + 0.4 to x0
    // + 1.0.
    const float xa = x0 + static_cast<float>(lo) * cs, xb = x0 + static_cast<float>(hi + 1) * cs;
    pts.insert(pts.end(), {{xa, za}, {xa, zb}, {xb, za}, {xb, zb}});
  }
  std::vector<Vec2> hull = engine::ConvexHull(std::move(pts));
  Vec2 mid{0};
  for (Vec2 p : hull) mid += p;
  mid /= static_cast<float>(hull.size());
  // Openings found with the wall: those whose middle the seen part encloses.
  std::vector<DetectedPlane::Opening> openings;
  for (const Opening& o : c.panel.openings)
    if (InsideConvex(hull, o.center)) openings.push_back({o.center - mid, o.size});
  // Shifted only now, because the openings above were tested against the hull in the panel's own
  // coordinates.
  for (Vec2& p : hull) p -= mid;
  // Id, name and rotation are set once at the first detection; later rebuilds replace the shape of
  // the same plane.
  if (c.plane < 0) {
    DetectedPlane p;
    p.id = nextId_;
    nextId_ = Mix(nextId_);
    if (p.id == 0) p.id = 1;
    p.vertical = c.vertical;
    p.panel = c.panel.name;
    p.rotation = c.panel.rotation;
    c.plane = static_cast<int>(planes_.size());
    planes_.push_back(std::move(p));
  }
  DetectedPlane& p = planes_[static_cast<std::size_t>(c.plane)];
  // The centre is the mean of the hull's corners and moves as the outline grows, so centre,
  // outline and openings must be read together.
  p.center = c.panel.At(mid);
  p.outline = std::move(hull);
  p.openings = std::move(openings);
  p.area = Area(p.outline);
  ++p.version;
}

}  // namespace platform::world
