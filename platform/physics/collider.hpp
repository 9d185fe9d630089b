#pragma once
// Colliders: the shapes physics ray casts hit. A collider takes part in casts
// while it is active and enabled; it lies on its scene object's layer.
//
// Conventions shared by every shape (as ray casts behave in the engines this
// layer stands in for):
// - a ray that starts inside a box does not hit that box;
// - mesh triangles and planes are hit from their front side only (the side
//   their normal points to), unless `backFaces` is set;
// - hit normals are world-space unit vectors facing the incoming ray.
#include <cstddef>
#include <limits>
#include <memory>

#include "platform/engine/bounds.hpp"
#include "platform/engine/object.hpp"
#include "platform/render/mesh.hpp"

namespace engine {

struct RaycastHit;

class Collider : public Component {
 public:
  ~Collider() override;
  int Layer() const { return gameObject().Layer(); }
  // World-space box around the shape (infinite along an unbounded plane).
  virtual Bounds GetBounds() const = 0;
  // Nearest hit of a ray (unit direction, world space) within maxDistance;
  // fills point, normal and distance. Layer and state are not checked here.
  virtual bool Intersect(const Ray& worldRay, float maxDistance, RaycastHit& out) const = 0;

  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class Physics;
  std::ptrdiff_t registryIndex_ = -1;
};

// A box, centred and sized in the object's local frame; the world transform
// (rotation and any scale, also along non-uniform axes) applies to it.
class BoxCollider : public Collider {
 public:
  Vec3 center{0};
  Vec3 size{1};
  Bounds GetBounds() const override;
  bool Intersect(const Ray& worldRay, float maxDistance, RaycastHit& out) const override;
};

// A plane through the object's origin with normal = the object's up axis.
// Infinite by default; a positive `size` bounds it to a rectangle of that
// size (local x by local z, scaled with the object) around the origin.
class PlaneCollider : public Collider {
 public:
  Vec2 size{0};  // zero or negative: unbounded along that axis
  bool backFaces = false;
  Bounds GetBounds() const override;
  bool Intersect(const Ray& worldRay, float maxDistance, RaycastHit& out) const override;
};

// The triangles of a mesh in the object's local frame. The mesh is shared,
// not copied: changes made through another holder (the mesh filter of an AR
// surface) are hit at once. When no mesh is given, the object's mesh filter's
// mesh is taken when the collider is created.
class MeshCollider : public Collider {
 public:
  std::shared_ptr<Mesh> sharedMesh;
  bool backFaces = false;
  void Awake() override;
  Bounds GetBounds() const override;
  bool Intersect(const Ray& worldRay, float maxDistance, RaycastHit& out) const override;
};

}  // namespace engine
