#pragma once
// Axis-aligned boxes: the extent of meshes, renderers and colliders.
#include <limits>

#include "platform/engine/math.hpp"

namespace engine {

struct Bounds {
  Vec3 center{0};
  Vec3 size{0};

  static Bounds FromMinMax(Vec3 mn, Vec3 mx) { return Bounds{(mn + mx) * 0.5f, mx - mn}; }
  Vec3 Extents() const { return size * 0.5f; }
  Vec3 Min() const { return center - Extents(); }
  Vec3 Max() const { return center + Extents(); }
  bool Contains(Vec3 p) const;
  // Grows the box to take in p.
  void Encapsulate(Vec3 p);
  void Encapsulate(const Bounds& b);
  // Entry distance of the ray into the box (0 when it starts inside), or a
  // negative value when it misses. The direction need not be unit length:
  // the distance is in units of it.
  float IntersectRay(const Ray& r) const;
  // World box of this local box under an affine transform.
  Bounds Transformed(const Mat4& m) const;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

}  // namespace engine
