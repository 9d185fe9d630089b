#pragma once
// Physics queries: ray casts against the registered colliders.
#include <limits>
#include <vector>

#include "platform/engine/layers.hpp"
#include "platform/engine/math.hpp"

namespace engine {

class Collider;

struct RaycastHit {
  Vec3 point{0};
  Vec3 normal{0};  // world space, unit length
  float distance = 0;
  Collider* collider = nullptr;
};

class Physics {
 public:
  static constexpr float kInfinity = std::numeric_limits<float>::infinity();

  // Nearest hit among the active, enabled colliders whose layer is in
  // layerMask, no farther than maxDistance along the ray. The direction need
  // not be unit length; a zero direction hits nothing. `out` is left as it
  // was on a miss.
  static bool Raycast(const Ray& ray, RaycastHit& out, float maxDistance = kInfinity,
                      int layerMask = Layers::kDefaultRaycastMask);
  // The nearest hit of every collider on the ray, nearest first.
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = kInfinity,
                                            int layerMask = Layers::kDefaultRaycastMask);

  // Colliders currently taking part in casts.
  static std::size_t ColliderCount();

 private:
  friend class Collider;
  static void Register(Collider& c);
  static void Unregister(Collider& c);
};

}  // namespace engine
