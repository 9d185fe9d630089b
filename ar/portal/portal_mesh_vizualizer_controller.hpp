#pragma once
// Switches the surface display between its active look (translucent blue,
// collider on, so the aim ray finds the surface) and its inactive one
// (transparent, points hidden, collider off) once the portal stands.
#include <string>

#include "platform/engine/math.hpp"
#include "platform/engine/object.hpp"
#include "platform/physics/collider.hpp"

namespace norvane {

class MeshVisualizer;

class PortalMeshVIzualizerController : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<MeshVisualizer> meshVisualizer;
  // Taken from the surface display's object when first activated.
  engine::Ref<engine::MeshCollider> meshCollider;
  engine::Color activeColor{0.05f, 0.53f, 1.0f, 0.5f};
  engine::Color inactiveColor{0, 0, 0, 0};

  void EnablePlane();
  void DisablePlane();

  void Start() override;
  std::string TypeName() const override { return "PortalMeshVIzualizerController"; }
};

}  // namespace norvane
