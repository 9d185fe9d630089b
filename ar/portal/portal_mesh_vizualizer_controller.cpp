/*
 * Turns the surface display's colour and its collider on or off together, through references that
 * are checked at each call.
 */
#include "ar/portal/portal_mesh_vizualizer_controller.hpp"

#include "ar/placement/mesh_visualizer.hpp"

namespace norvane {

void PortalMeshVIzualizerController::Start() {
  // Start sets both colours anew, over any values from the scene data.
  activeColor = {0.05f, 0.53f, 1.0f, 0.5f};
  inactiveColor = {0, 0, 0, 0};
  MeshVisualizer* mv = meshVisualizer.Get();
  // Without a visualizer the collider reference ends up null, and both switches then skip it.
  meshCollider = mv ? mv->GetComponent<engine::MeshCollider>() : nullptr;
}

void PortalMeshVIzualizerController::EnablePlane() {
  if (MeshVisualizer* mv = meshVisualizer.Get()) mv->meshColor = activeColor;
  if (engine::MeshCollider* c = meshCollider.Get()) c->SetEnabled(true);
}

void PortalMeshVIzualizerController::DisablePlane() {
  if (MeshVisualizer* mv = meshVisualizer.Get()) mv->meshColor = inactiveColor;
  if (engine::MeshCollider* c = meshCollider.Get()) c->SetEnabled(false);
}

}  // namespace norvane
