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
  Vec3 mn = Min(), mx = Max();
  float tNear = 0.0f;
  float tFar = std::numeric_limits<float>::infinity();
  for (int a = 0; a < 3; ++a) {
    float o = r.origin[a], d = r.direction[a];
    if (std::fabs(d) < 1e-12f) {
      if (o < mn[a] || o > mx[a]) return -1.0f;
      continue;
    }
    float t1 = (mn[a] - o) / d;
    float t2 = (mx[a] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tNear = std::max(tNear, t1);
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return -1.0f;
  }
  return tNear;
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
