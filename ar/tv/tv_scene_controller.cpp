#include "ar/tv/tv_scene_controller.hpp"

#include <fmt/format.h>

#include "ar/marker/tracking_controller.hpp"
#include "platform/engine/object_template.hpp"
#include "ui/transform_extentions.hpp"

namespace norvane {

TVPlacement TVSceneController::placement() const {
  return GameStateManager::Instance().PlacementMode();
}

void TVSceneController::Awake() {
  GameStateManager& gsm = GameStateManager::Instance();
  gameStateManager = gsm;
  gsm.SetSelectedModel(nullptr);
  placementChanged_ = gsm.TVPlacementChanged.Connect([this](TVPlacement p) { HandlePlace(p); }, LifeToken());
  modelChanged_ = gsm.TVModelChanged.Connect([this](const TVModel* m) { ModelChanged(m); }, LifeToken());
  if (GameStateManager::Mode() == ARMode::Marker)
    trackingFound_ = gsm.OnTrackingFound.Connect([this](PartnerID id) { HandlePlaceForTracking(id); }, LifeToken());
  ModelChanged(gsm.SelectedModel());
  gameObject().SetActive(false);
}

void TVSceneController::OnDestroy() {
  placementChanged_.Disconnect();
  modelChanged_.Disconnect();
  trackingFound_.Disconnect();
}

void TVSceneController::ModelChanged(const TVModel* model) {
  TransformExtentions::DestroyAllChildren(transform());
  model_ = model;
  if (!model) return;
  engine::GameObject* instance = engine::Instantiate(model->Prefab, &transform());
  if (!instance) {
    // An empty template: nothing to show, the holder counts as holding no TV.
    TV.Reset();
    TV_Vesa.Reset();
    TV_Pivot.Reset();
    HandlePlace(placement());
    return;
  }
  engine::Transform& t = instance->transform();
  t.SetLocalPosition(engine::Vec3(0));
  TV = t;
  if (GameStateManager::Mode() == ARMode::Markerless) {
    t.SetLocalPosition(engine::Vec3(0));
    t.SetLocalScale(engine::Vec3(1));
  }
  // Direct children only: a part deeper down with the same name is not a
  // reference point.
  TV_Vesa.Reset();
  TV_Pivot.Reset();
  for (engine::Transform* child : t.Children()) {
    if (!TV_Vesa && child->gameObject().Name() == "Vesa") TV_Vesa = child;
    if (!TV_Pivot && child->gameObject().Name() == "Pivot") TV_Pivot = child;
  }
  HandlePlace(placement());
}

void TVSceneController::HandlePlace(TVPlacement /*obj*/) {
  const ARMode mode = GameStateManager::Mode();
  if (mode != ARMode::Marker && mode != ARMode::Markerless) return;
  engine::Transform* tv = TV.Get();
  if (mode == ARMode::Marker && !tv) {
    TrackingController::IsOneOrMoreTVEnabled = false;
    return;
  }
  if (!tv) return;
  const TVPlacement p = placement();
  // A template without a wall-mount point hangs by its origin.
  const engine::Vec3 v = TV_Vesa ? TV_Vesa->LocalPosition() : engine::Vec3(0);
  if (mode == ARMode::Markerless) {
    if (p == TVPlacement::Hanging) {
      tv->SetLocalEulerAngles({90, 0, 0});
      tv->SetLocalPosition({0, -v.z, -v.y});
    } else {
      tv->SetLocalEulerAngles({0, 0, 0});
      tv->SetLocalPosition({0, 0, 0});
    }
    return;
  }
  TrackingController::IsOneOrMoreTVEnabled = true;
  tv->SetLocalEulerAngles({90, 0, 0});
  if (p == TVPlacement::Hanging) {
    tv->SetLocalPosition({0, -v.z, -v.y});
  } else if (engine::Transform* pivot = TV_Pivot.Get()) {
    const engine::Vec3 q = pivot->LocalPosition();
    tv->SetLocalPosition({0, -q.z, -q.y});
  } else {
    tv->SetLocalPosition({0, 0, 0});
  }
}

void TVSceneController::HandlePlaceForTracking(PartnerID /*id*/) {
  HandlePlace(placement());
}

bool TVSceneController::GetTVState() const {
  return static_cast<bool>(TV);
}

std::string TVSceneController::Describe() const {
  engine::Transform* tv = TV.Get();
  if (!tv) return "tv=none";
  // Where the TV meets what holds it (the print, the floor, the wall): its
  // mount point hanging, its standing point (or its origin) standing.
  // (Read from the manager it holds: describing makes none.)
  const GameStateManager* gsm = gameStateManager.Get();
  const bool hanging = gsm && gsm->PlacementMode() == TVPlacement::Hanging;
  engine::Transform* meets = hanging ? TV_Vesa.Get() : TV_Pivot.Get();
  const engine::Vec3 p = (meets ? meets : tv)->Position();
  return fmt::format("tv={} meets ({:.4f}, {:.4f}, {:.4f})", tv->gameObject().Name(), p.x, p.y, p.z);
}

}  // namespace norvane
