#include "ar/portal/portal_spawner.hpp"

#include <cmath>

#include "ar/portal/portal_mesh_vizualizer_controller.hpp"
#include "ar/portal/portal_tv_controller.hpp"
#include "platform/engine/log.hpp"
#include "platform/physics/physics.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

void PortalSpawner::OnPointerDown(engine::PointerEventData& /*e*/) {
  engine::Camera* cam = raycastCamera.Get();
  if (!cam) {
    engine::Log::Warning("[PortalSpawner] No ray-cast camera: the press places nothing");
    return;
  }
  const engine::Transform& t = cam->transform();
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(engine::Ray{t.Position(), t.Forward()}, hit, kAimDistance,
                               engine::Layers::kDefaultRaycastMask))
    SpawnPortal(hit.point);
}

engine::Quat PortalSpawner::FacingRotation(engine::Vec3 cameraForward, engine::Vec3 cameraUp) {
  // Towards the viewer: the reverse view direction. A camera looking
  // straight down (or up) has no horizontal direction; its up axis then
  // points away from the user holding the phone, so its reverse faces them.
  engine::Vec3 towardsViewer = -cameraForward;
  towardsViewer.y = 0;
  if (glm::length(towardsViewer) < 1e-6f) {
    towardsViewer = cameraForward.y < 0 ? -cameraUp : cameraUp;
    towardsViewer.y = 0;
  }
  return engine::LookRotation(engine::kUp, towardsViewer);
}

void PortalSpawner::EnablePortal(engine::Vec3 hitPoint) {
  engine::GameObject* p = portal.Get();
  if (!p) {
    engine::Log::Warning("[PortalSpawner] No portal to place");
    return;
  }
  p->transform().SetPosition(hitPoint);
  if (engine::Camera* cam = raycastCamera.Get())
    p->transform().SetRotation(FacingRotation(cam->transform().Forward(), cam->transform().Up()));
  p->SetActive(true);
  // Held where it stands in the real room (by an anchor where the platform
  // keeps them); the next placement lets this anchor go.
  platform::ArAnchor::Of(*p).Hold();
}

void PortalSpawner::SpawnPortal(engine::Vec3 hitPoint) {
  EnablePortal(hitPoint);
  if (PortalTVController* tv = portalTV.Get()) tv->EnablePortalController();
  if (PortalMeshVIzualizerController* c = portalController.Get()) c->DisablePlane();
}

}  // namespace norvane
