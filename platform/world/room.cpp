/*
 * Geometry of the room's plain data: whether a panel is solid at a point, a box's top face as a
 * panel, the rotation that fits a normal and an up direction, and finding a marker by its image.
 */
#include "platform/world/room.hpp"

#include <cmath>

namespace platform::world {

bool Panel::Solid(Vec2 xz) const {
  // The panel's own edge counts as solid, and so does the edge of an opening.
  if (std::abs(xz.x) > size.x * 0.5f || std::abs(xz.y) > size.y * 0.5f) return false;
  for (const Opening& o : openings)
    if (std::abs(xz.x - o.center.x) < o.size.x * 0.5f && std::abs(xz.y - o.center.y) < o.size.y * 0.5f) return false;
  return true;
}

Panel Box::Top() const {
  Panel p;
  p.name = name + " top";
  p.kind = PanelKind::Floor;
  p.center = center + rotation * Vec3(0, size.y * 0.5f, 0);
  p.rotation = rotation;
  p.size = {size.x, size.z};
  p.material = material;
  return p;
}

Quat MarkerPlacement::Rotation() const {
  return FrameOf(normal, up);
}

Quat FrameOf(Vec3 normal, Vec3 up) {
  const Vec3 n = glm::normalize(normal);
  Vec3 u = up - n * glm::dot(up, n);
  // An `up` along the normal leaves nothing, so a world axis well off the normal is flattened
  // instead.
  if (glm::length(u) < 1e-6f) u = std::abs(n.y) < 0.9f ? Vec3(0, 1, 0) - n * n.y : Vec3(0, 0, 1) - n * n.z;
  u = glm::normalize(u);
  const Vec3 x = glm::cross(n, u);
  return glm::quat_cast(glm::mat3(x, n, u));
}

const MarkerPlacement* Room::FindMarker(const std::string& image) const {
  for (const auto& m : markers)
    if (m.image == image) return &m;
  return nullptr;
}

}  // namespace platform::world
