#include "platform/engine/bounds.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

bool Bounds::Contains(Vec3 p) const {
  Vec3 mn = Min(), mx = Max();
  return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
}

void Bounds::Encapsulate(Vec3 p) {
  *this = FromMinMax(glm::min(Min(), p), glm::max(Max(), p));
}

void Bounds::Encapsulate(const Bounds& b) {
  *this = FromMinMax(glm::min(Min(), b.Min()), glm::max(Max(), b.Max()));
}

float Bounds::IntersectRay(const Ray& r) const {
  float tNear = 0.0f;
  float tFar = std::numeric_limits<float>::infinity();
  return RaySlab(r.origin, r.direction, Min(), Max(), tNear, tFar) ? tNear : -1.0f;
}

Bounds Bounds::Transformed(const Mat4& m) const {
  // Centre moves as a point; each half-extent axis contributes its absolute
  // projection (Arvo's method), which is exact for boxes.
  Vec3 c = Vec3(m * Vec4(center, 1.0f));
  Vec3 e = Extents();
  Vec3 ext{0};
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) ext[row] += std::fabs(m[col][row]) * e[col];
  return Bounds{c, ext * 2.0f};
}

}  // namespace engine
