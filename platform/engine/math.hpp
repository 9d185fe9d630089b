#pragma once
// World maths: metres, y up, z forward, x right. Euler angles are degrees and
// compose z first, then x, then y, so q = qy * qx * qz.
#define GLM_FORCE_XYZW_ONLY
#include <cstdint>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <vector>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  friend bool operator==(const Color&, const Color&) = default;
};

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};

Quat Identity();
Quat AngleAxis(float degrees, Vec3 axis);
// Rotation from Euler angles in degrees, applied z, then x, then y.
Quat Euler(Vec3 degrees);
// Euler angles in degrees (each in [0, 360)) of a rotation; inverse of Euler().
Vec3 EulerAngles(Quat q);
// Rotation whose forward axis is `forward` and whose up axis is as close to
// `up` as the forward allows. A zero forward gives the identity.
Quat LookRotation(Vec3 forward, Vec3 up = kUp);
float Angle(Quat a, Quat b);  // degrees between two rotations
float Clamp01(float v);
float Lerp(float a, float b, float t);  // t clamped to 0..1
Vec3 Lerp(Vec3 a, Vec3 b, float t);     // t clamped to 0..1
bool Approximately(float a, float b, float eps = 1e-5f);
bool Approximately(Vec3 a, Vec3 b, float eps = 1e-4f);

// The convex hull of points in a plane, counter-clockwise, with repeated and
// collinear points dropped; fewer than three distinct points come back as
// they are.
std::vector<Vec2> ConvexHull(std::vector<Vec2> points);

struct Ray {
  Vec3 origin{0};
  Vec3 direction{0, 0, 1};
  Vec3 GetPoint(float d) const { return origin + direction * d; }
};

// The slab test of a ray against the box [lo, hi] (the ray in the box's own
// frame): narrows [tNear, tFar] (distances along `d`, the caller's window) to
// the part of the ray inside the box, false when that is empty. A direction
// component smaller than `parallel` counts as parallel to that pair of
// faces. `axis`, when given, is the axis whose face the ray enters through
// (-1: it enters at tNear as given, already inside).
bool RaySlab(Vec3 o, Vec3 d, Vec3 lo, Vec3 hi, float& tNear, float& tFar, int* axis = nullptr, float parallel = 1e-12f);

// Well-mixed integers, the same on every run: a 32-bit one for texture
// patterns and a 64-bit one (splitmix64) for seeds.
std::uint32_t Hash32(std::uint32_t x);
std::uint64_t Hash64(std::uint64_t x);
// Value noise on the integer lattice: 0..1 at (x, y) for a seed.
float LatticeNoise(int x, int y, std::uint32_t seed);
// Smooth value noise of `cell`-sized cells, tiling every `period` units.
float SmoothNoise(int x, int y, int cell, int period, std::uint32_t seed);

struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
  bool Contains(Vec2 p) const { return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace engine
