/*
 * Implements the engine's maths: rotations between quaternions, axes and Euler degrees, clamped
 * interpolation, a planar convex hull, a ray-box test, and repeatable hashing and noise. The
 * functions keep no state; SmoothNoise blends four LatticeNoise values, which come from Hash32, so
 * equal arguments give equal results.
 */
#include "platform/engine/math.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

Quat Identity() {
  return Quat(1, 0, 0, 0);
}

Quat AngleAxis(float degrees, Vec3 axis) {
  float len = glm::length(axis);
  if (len < 1e-12f) return Identity();
  return glm::angleAxis(glm::radians(degrees), axis / len);
}

Quat Euler(Vec3 d) {
  return AngleAxis(d.y, kUp) * AngleAxis(d.x, kRight) * AngleAxis(d.z, kForward);
}

namespace {
float Wrap360(float deg) {
  float r = std::fmod(deg, 360.0f);
  if (r < 0) r += 360.0f;
  // Values within 1e-4 of a full turn become 0, so rounding noise does not show up as 359.99997.
  if (r >= 360.0f - 1e-4f) r = 0.0f;
  if (std::fabs(r) < 1e-4f) r = 0.0f;
  return r;
}
}  // namespace

Vec3 EulerAngles(Quat q) {
  // R = Ry * Rx * Rz; read the angles from the rotation matrix.
  glm::mat3 m = glm::mat3_cast(glm::normalize(q));
  // Column-major: m[col][row]. Element (row r, col c) = m[c][r].
  float r12 = m[2][1];  // row 1, col 2
  // Element r12 of Ry * Rx * Rz is -sin(x). Rounding can push it just past 1, where asin would
  // give NaN.
  float sx = std::clamp(-r12, -1.0f, 1.0f);
  float x = std::asin(sx);
  float y, z;
  if (std::fabs(sx) < 0.99999f) {
    y = std::atan2(m[2][0], m[2][2]);  // r02, r22
    z = std::atan2(m[0][1], m[1][1]);  // r10, r11
  } else {
    // Gimbal lock: fold z into y.
    z = 0.0f;
    // With x at 90 degrees only y - z is determined (y + z at -90), so that whole turn goes into
    // y.
    y = std::atan2(-m[0][2], m[0][0]);  // -r20, r00
  }
  return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

Quat LookRotation(Vec3 forward, Vec3 up) {
  float fl = glm::length(forward);
  if (fl < 1e-9f) return Identity();
  Vec3 z = forward / fl;
  Vec3 x = glm::cross(up, z);
  if (glm::length(x) < 1e-6f) {
    // Up parallel to forward: pick any perpendicular right axis.
    x = glm::cross(std::fabs(z.y) < 0.9f ? kUp : kRight, z);
  }
  x = glm::normalize(x);
  Vec3 y = glm::cross(z, x);
  glm::mat3 m(x, y, z);
  return glm::normalize(glm::quat_cast(m));
}

float Angle(Quat a, Quat b) {
  // q and -q are the same rotation, so the sign of the dot product is dropped; without that, two
  // equal rotations could read 360 degrees apart instead of 0.
  float d = std::fabs(glm::dot(glm::normalize(a), glm::normalize(b)));
  d = std::min(d, 1.0f);
  return glm::degrees(2.0f * std::acos(d));
}

float Clamp01(float v) {
  return std::clamp(v, 0.0f, 1.0f);
}
float Lerp(float a, float b, float t) {
  return a + (b - a) * Clamp01(t);
}
Vec3 Lerp(Vec3 a, Vec3 b, float t) {
  return a + (b - a) * Clamp01(t);
}
bool Approximately(float a, float b, float eps) {
  return std::fabs(a - b) <= eps;
}
bool Approximately(Vec3 a, Vec3 b, float eps) {
  return glm::length(a - b) <= eps;
}

std::vector<Vec2> ConvexHull(std::vector<Vec2> p) {
  auto cross = [](Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); };
  std::sort(p.begin(), p.end(), [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return p;
  std::vector<Vec2> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The upper chain runs back from right to left; t keeps it from popping points of the finished
  // lower chain.
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  // The walk ends on its starting point again, so the last entry is dropped.
  h.resize(k - 1);
  return h;
}

bool RaySlab(Vec3 o, Vec3 d, Vec3 lo, Vec3 hi, float& tNear, float& tFar, int* axis, float parallel) {
  if (axis) *axis = -1;
  for (int a = 0; a < 3; ++a) {
    if (std::fabs(d[a]) < parallel) {
      if (o[a] < lo[a] || o[a] > hi[a]) return false;
      continue;
    }
    float t1 = (lo[a] - o[a]) / d[a];
    float t2 = (hi[a] - o[a]) / d[a];
    if (t1 > t2) std::swap(t1, t2);
    // The ray is inside only once it has passed the entry face of all three axes, so the largest
    // entry distance wins: entries of 2, 5 and 3 give tNear 5 and axis 1.
    if (t1 > tNear) {
      tNear = t1;
      if (axis) *axis = a;
    }
    tFar = std::min(tFar, t2);
    if (tNear > tFar) return false;
  }
  return true;
}

std::uint32_t Hash32(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}

std::uint64_t Hash64(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

float LatticeNoise(int x, int y, std::uint32_t seed) {
  return static_cast<float>(
             Hash32(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed) &
             0xffff) /
         65535.0f;
}

float SmoothNoise(int x, int y, int cell, int period, std::uint32_t seed) {
  // Whole cells per period, at least one. A period of 64 with cells of 16 gives 4, so column 4
  // wraps to column 0 and the pattern repeats at x = 64; the period should be a multiple of the
  // cell.
  const int cells = std::max(1, period / cell);
  const float fx = static_cast<float>(x) / static_cast<float>(cell),
              fy = static_cast<float>(y) / static_cast<float>(cell);
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int cx, int cy) {
    return LatticeNoise(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed);
  };
  const float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), e = at(x0 + 1, y0 + 1);
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  return (a + (b - a) * tx) + ((c + (e - c) * tx) - (a + (b - a) * tx)) * ty;
}

}  // namespace engine
