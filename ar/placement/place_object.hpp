#pragma once
// Tap-to-place on the full-screen touch area.
//
// Markerless mode: while the finger is down the TV holder follows the point
// where the centre of the view meets a detected surface, standing on
// floor-like surfaces and hanging on wall-like ones; a press that starts on
// the placed TV is a tap on it instead. Marker mode: a tap that is not the end
// of a drag toggles standing/hanging.
#include <functional>

#include "platform/engine/event.hpp"
#include "platform/engine/object.hpp"
#include "platform/physics/physics.hpp"
#include "platform/render/camera.hpp"
#include "platform/ui/pointer.hpp"

namespace norvane {

class MeshVisualizer;
class TVSwiper;

// One ray through the pointer against the TV's tap layer; reports a tap to
// the given handlers when it hits. Lives for one call.
class TVRaycaster {
 public:
  explicit TVRaycaster(const engine::Camera* camera) : layerMask(1 << 12), camera(camera) {}

  // Casts up to 100 units; invokes every handler of `markerlessUpdated` once
  // when there is one and the cast hit.
  void Raycast(const engine::Event<>& markerlessUpdated);

  engine::Ray ray;
  engine::RaycastHit raycastHit;
  int layerMask;
  const engine::Camera* camera;
};

class PlaceObject : public engine::Component, public engine::IPointerDownHandler, public engine::IPointerUpHandler {
 public:
  // Handler type of the tap on the placed TV.
  using MarkerlessUpdated = std::function<void()>;

  // ---- scene data ----
  engine::Ref<engine::Transform> TVController;
  engine::Ref<engine::Camera> RaycastCam;
  float objectScale = 1.0f;
  float heightAdjustment = 0.0f;
  engine::Ref<MeshVisualizer> MeshVis;
  engine::Color MeshVisColor{1, 1, 1, 1};

  // ---- state ----
  bool IsPlacing = false;
  engine::Ref<norvane::TVSwiper> TVSwiper;
  // Raised when a press lands on the placed TV.
  engine::Event<> OnMarkerlessUpdated;
  engine::Ref<engine::Camera> camera;
  bool isFirstTap = true;

  void Start() override;
  void LateUpdate() override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;

  // One placement frame; does nothing unless placing.
  void UpdateMarkerlessStatus();
  // Turns the holder once per press to face along the line of sight.
  void SetFirstTapRotation(const engine::RaycastHit& hit);

  std::string TypeName() const override { return "PlaceObject"; }
  std::string Describe() const override;

  // The model whose stand cannot be hung on a wall.
  static constexpr const char* kNeverHungTemplate = "Corsa_43_ZT43VR17HKLMNW";
  // dot(world up, surface normal) from which a surface counts as a floor.
  static constexpr float kFloorDot = 0.4f;
  static constexpr float kAimDistance = 1000.0f;

 private:
  // The holder carries a wall pose, and the rotation it had on the floor
  // before it went onto the wall.
  bool wallPosed_ = false;
  engine::Quat floorRotation_{1, 0, 0, 0};
};

}  // namespace norvane
