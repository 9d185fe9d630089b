#include "ar/placement/place_object.hpp"

#include <fmt/format.h>

#include "ar/placement/mesh_visualizer.hpp"
#include "ar/placement/tv_swiper.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/input.hpp"
#include "platform/engine/layers.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

namespace {
// The pointer ray of a camera; none when there is no camera to cast from.
bool PointerRay(const engine::Camera* cam, engine::Ray& out) {
  if (!cam) return false;
  out = cam->ScreenPointToRay(engine::Input::PointerPosition());
  return true;
}
}  // namespace

void TVRaycaster::Raycast(const engine::Event<>& markerlessUpdated) {
  if (!PointerRay(camera, ray)) return;
  bool hit = engine::Physics::Raycast(ray, raycastHit, 100.0f, layerMask);
  if (!markerlessUpdated.Empty() && hit) markerlessUpdated.Raise();
}

void PlaceObject::Start() {
  TVSwiper = GetComponent<norvane::TVSwiper>();
  camera = engine::Camera::Main();
}

void PlaceObject::OnPointerDown(engine::PointerEventData& /*e*/) {
  if (GameStateManager::Mode() != ARMode::Markerless) return;
  IsPlacing = true;
  if (MeshVisualizer* v = MeshVis.Get()) v->meshColor = MeshVisColor;
}

void PlaceObject::OnPointerUp(engine::PointerEventData& /*e*/) {
  switch (GameStateManager::Mode()) {
    case ARMode::Marker: {
      norvane::TVSwiper* swiper = TVSwiper.Get();
      if (swiper && swiper->IsDragging()) return;
      engine::Log::Info("Placing");
      GameStateManager& gsm = GameStateManager::Instance();
      gsm.SetPlacementMode(gsm.PlacementMode() == TVPlacement::Hanging ? TVPlacement::Standing : TVPlacement::Hanging);
      return;
    }
    case ARMode::Markerless:
      IsPlacing = false;
      if (MeshVisualizer* v = MeshVis.Get()) v->meshColor = v->HiddenColor();
      isFirstTap = true;
      // Placed: held where it stands in the real room (by an anchor where
      // the platform keeps them), until it is moved again.
      if (engine::Transform* h = TVController.Get(); h && h->gameObject().ActiveInHierarchy()) {
        platform::ArAnchor& anchor = platform::ArAnchor::Of(h->gameObject());
        if (!anchor.Held()) anchor.Hold();
      }
      return;
    default:
      return;
  }
}

void PlaceObject::LateUpdate() {
  if (GameStateManager::Mode() == ARMode::Markerless) UpdateMarkerlessStatus();
}

void PlaceObject::UpdateMarkerlessStatus() {
  if (!IsPlacing) return;
  engine::Transform* holder = TVController.Get();

  // Where the centre of the view meets a detected surface.
  engine::RaycastHit aim;
  bool aimHit = false;
  if (engine::Camera* rc = RaycastCam.Get()) {
    engine::Ray r{rc->transform().Position(), rc->transform().Forward()};
    aimHit = engine::Physics::Raycast(r, aim, kAimDistance, engine::Layers::GetMask({"Surface"}));
  }

  // A press on the placed TV is a tap on it, not a move.
  engine::Ray pr;
  engine::RaycastHit onTv;
  if (PointerRay(camera.Get(), pr) &&
      engine::Physics::Raycast(pr, onTv, kAimDistance, engine::Layers::GetMask({"TVRaycast"}))) {
    if (isFirstTap) {
      TVRaycaster(camera.Get()).Raycast(OnMarkerlessUpdated);
      isFirstTap = false;
    }
    return;
  }

  if (!holder) return;
  engine::GameObject& go = holder->gameObject();
  // Moved again: the aim places it now, not the anchor.
  if (auto* anchor = go.GetComponent<platform::ArAnchor>()) anchor->Release();
  if (!aimHit) {
    go.SetActive(false);
    return;
  }
  go.SetActive(true);
  holder->SetPosition(aim.point + engine::kUp * heightAdjustment);
  holder->SetLocalScale(engine::Vec3(objectScale));

  GameStateManager& gsm = GameStateManager::Instance();
  float d = glm::dot(engine::kUp, aim.normal);
  if (!(d < kFloorDot)) {  // a floor; a normal that is not a number lands here too
    gsm.SetPlacementMode(TVPlacement::Standing);
    if (isFirstTap) {
      SetFirstTapRotation(aim);
    } else if (wallPosed_) {
      // Back from a wall within the press: stand upright again with the
      // heading it had on the floor, instead of lying on its back.
      holder->SetRotation(floorRotation_);
    }
    wallPosed_ = false;
    return;
  }
  const TVModel* model = gsm.SelectedModel();
  if (model && model->Prefab.Name() == kNeverHungTemplate) {
    go.SetActive(false);
    return;
  }
  if (!wallPosed_) floorRotation_ = holder->Rotation();
  wallPosed_ = true;
  holder->SetRotation(engine::LookRotation(engine::kUp, aim.normal));
  gsm.SetPlacementMode(TVPlacement::Hanging);
}

void PlaceObject::SetFirstTapRotation(const engine::RaycastHit& hit) {
  if (!isFirstTap) return;
  engine::Transform* holder = TVController.Get();
  engine::Camera* rc = RaycastCam.Get();
  if (!holder || !rc) return;
  engine::Vec3 forward = hit.point - rc->transform().Position();
  engine::Vec3 e = engine::EulerAngles(engine::LookRotation(forward, hit.normal));
  holder->SetRotation(engine::Euler(engine::Vec3(0, e.y, e.z)));
  isFirstTap = false;
}

std::string PlaceObject::Describe() const {
  return fmt::format("{} firstTap={}", IsPlacing ? "placing" : "idle", isFirstTap ? 1 : 0);
}

}  // namespace norvane
