/*
 * Tests a box or a set of world points against flat shapes. The furniture test splits into a
 * height check along y and a plan check of convex hulls in (x, z); the wall tests first project
 * the points onto the wall's in-plane axes, which drops their distance from the wall. An outline
 * whose hull has fewer than three corners gives no hit.
 */
#include "ar/fit/fit_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace norvane::fit {

namespace {

// Positive when b lies to the left of the line from o to a, and |a - o| times b's distance from
// that line in size.
float Cross(engine::Vec2 o, engine::Vec2 a, engine::Vec2 b) {
  return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

// The overlap of two convex polygons along their edge normals (separating
// axes): the smallest penetration depth, negative when they are apart.
float Penetration(const std::vector<engine::Vec2>& a, const std::vector<engine::Vec2>& b) {
  float depth = std::numeric_limits<float>::infinity();
  for (const auto* poly : {&a, &b}) {
    const std::size_t n = poly->size();
    for (std::size_t i = 0; i < n; ++i) {
      const engine::Vec2 e = (*poly)[(i + 1) % n] - (*poly)[i];
      const float len = std::sqrt(e.x * e.x + e.y * e.y);
      // Repeated points make an edge with no direction, and dividing by its length would spoil the
      // axis.
      if (len < 1e-6f) continue;
      const engine::Vec2 axis{-e.y / len, e.x / len};
      float aMin = 1e30f, aMax = -1e30f, bMin = 1e30f, bMax = -1e30f;
      for (auto p : a) {
        const float d = p.x * axis.x + p.y * axis.y;
        aMin = std::min(aMin, d), aMax = std::max(aMax, d);
      }
      for (auto p : b) {
        const float d = p.x * axis.x + p.y * axis.y;
        bMin = std::min(bMin, d), bMax = std::max(bMax, d);
      }
      // Overlap of two intervals: [0, 2] and [1.5, 4] give 0.5, [0, 1] and [1.5, 4] give -0.5. One
      // negative axis proves the polygons apart, hence the minimum.
      depth = std::min(depth, std::min(aMax, bMax) - std::max(aMin, bMin));
    }
  }
  return depth;
}

// Signed distance of a point outside a convex polygon (negative inside).
float Outside(engine::Vec2 p, const std::vector<engine::Vec2>& hull) {
  // The largest distance to an edge's line decides. Past a corner that is less than the true
  // distance: (1.3, 1.4) against the unit square gives 0.4, not 0.5.
  float worst = -std::numeric_limits<float>::infinity();
  const std::size_t n = hull.size();
  for (std::size_t i = 0; i < n; ++i) {
    const engine::Vec2 a = hull[i], b = hull[(i + 1) % n];
    const engine::Vec2 e = b - a;
    const float len = std::sqrt(e.x * e.x + e.y * e.y);
    if (len < 1e-6f) continue;
    // Counter-clockwise: the outside is on the right of each edge.
    worst = std::max(worst, -Cross(a, b, p) / len);
  }
  return worst;
}

}  // namespace

std::array<engine::Vec3, 8> OrientedBox::Corners() const {
  std::array<engine::Vec3, 8> c;
  for (int i = 0; i < 8; ++i) {
    // The bits of i pick the signs of x, y and z: i = 5 gives (+, -, +).
    const engine::Vec3 s{(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f};
    c[i] = center + rotation * (s * halfSize);
  }
  return c;
}

bool RunsInto(const OrientedBox& box, const FoundBlock& block, float tolerance) {
  const auto corners = box.Corners();
  float low = 1e30f, high = -1e30f;
  std::vector<engine::Vec2> footprint;
  for (const auto& c : corners) {
    low = std::min(low, c.y), high = std::max(high, c.y);
    footprint.push_back({c.x, c.z});
  }
  // With a top at 0.75 and a tolerance of 0.01, a box whose lowest corner is at 0.745 counts as
  // resting on it.
  if (low >= block.top - tolerance || high <= block.floor + tolerance) return false;
  const auto hull = engine::ConvexHull(block.outline);
  if (hull.size() < 3) return false;
  return Penetration(engine::ConvexHull(footprint), hull) > tolerance;
}

bool ReachesPastWall(const std::vector<engine::Vec3>& points, const FoundWall& wall, float tolerance) {
  const auto hull = engine::ConvexHull(wall.outline);
  if (hull.size() < 3) return false;
  for (const auto& p : points) {
    const engine::Vec3 d = p - wall.origin;
    if (Outside({glm::dot(d, wall.right), glm::dot(d, wall.up)}, hull) > tolerance) return true;
  }
  return false;
}

bool CoversOpening(const std::vector<engine::Vec3>& points, const FoundWall& wall, float tolerance) {
  if (points.empty()) return false;
  engine::Vec2 lo{0}, hi{0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const engine::Vec3 d = points[i] - wall.origin;
    const engine::Vec2 q{glm::dot(d, wall.right), glm::dot(d, wall.up)};
    // The first point seeds both bounds, so the origin does not stretch the rectangle.
    lo = i ? glm::min(lo, q) : q;
    hi = i ? glm::max(hi, q) : q;
  }
  for (const FoundWall::Opening& o : wall.openings) {
    const engine::Vec2 olo = o.center - o.size * 0.5f, ohi = o.center + o.size * 0.5f;
    if (std::min(hi.x, ohi.x) - std::max(lo.x, olo.x) > tolerance &&
        std::min(hi.y, ohi.y) - std::max(lo.y, olo.y) > tolerance)
      return true;
  }
  return false;
}

}  // namespace norvane::fit
