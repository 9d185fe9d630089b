#pragma once
// The parking convention of TV holders: a holder that is not placed sits at
// (1000, 1000, 1000); one at least 100 units from the world origin counts as
// not placed.
#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"

namespace norvane {

inline constexpr engine::Vec3 kFarFarAway{1000, 1000, 1000};
inline constexpr float kFarAwayDistance = 100.0f;

// Distance of a holder's world position from the origin; none counts as far.
inline float DistanceFromOrigin(const engine::Ref<engine::GameObject>& o) {
  engine::GameObject* g = o.Get();
  return g ? glm::length(g->transform().Position()) : kFarAwayDistance * 10;
}

}  // namespace norvane
