#pragma once
// Places the portal where the centre of the camera view meets the first
// collider, when the user presses the full-screen touch area. The portal
// stands on that point facing the phone: its forward axis points straight
// up and its up axis horizontally towards the viewer.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class PortalTVController;
class PortalMeshVIzualizerController;

class PortalSpawner : public engine::Component, public engine::IPointerDownHandler {
 public:
  // How far the aim ray looks for something to stand the portal on.
  static constexpr float kAimDistance = 512.0f;

  // ---- scene data ----
  engine::Ref<engine::GameObject> portal;
  engine::Ref<PortalTVController> portalTV;
  engine::Ref<PortalMeshVIzualizerController> portalController;
  engine::Ref<engine::Camera> raycastCamera;

  // Casts the aim ray; places the portal on a hit, does nothing on a miss.
  void OnPointerDown(engine::PointerEventData& e) override;
  // Moves, turns and activates the portal at hitPoint, lets taps switch the
  // TV and puts the surface display into its inactive look.
  void SpawnPortal(engine::Vec3 hitPoint);

  // The portal's world rotation for a camera looking along cameraForward
  // (cameraUp decides only when the camera looks straight up or down).
  static engine::Quat FacingRotation(engine::Vec3 cameraForward, engine::Vec3 cameraUp);

  std::string TypeName() const override { return "PortalSpawner"; }

 private:
  void EnablePortal(engine::Vec3 hitPoint);
};

}  // namespace norvane
