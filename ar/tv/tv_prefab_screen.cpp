#include "ar/tv/tv_prefab_screen.hpp"

#include "ar/placement/place_object.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "platform/render/renderer.hpp"

namespace norvane {

void TVPrefabScreenBase::HandlePlace() {
  const TVPlacement p = GameStateManager::Instance().PlacementMode();
  placed_ = p;
  // Unlike the tap, a placement change never moves the state.
  const InternalTVState s = GetInternalTVState(p);
  if (s != InternalTVState::NotDefined) HandlePlace(s);
}

void TVPrefabScreenBase::SwitchInternalTVState() {
  _internalTVState =
      _internalTVState == InternalTVState::Horizontal ? InternalTVState::Vertical : InternalTVState::Horizontal;
  HandlePlace(_internalTVState);
}

void TVPrefabScreenBase::SetRotationOnTVPlacementState(TVPlacement /*place*/) {
  // Placing on a floor writes the same placement every frame; only a change
  // re-poses, so moving the TV keeps the screen as a tap turned it.
  if (placed_ && *placed_ == GameStateManager::Instance().PlacementMode()) return;
  HandlePlace();
}

void TVPrefabScreenBase::TakeStateFromPlacement() {
  HandlePlace();
  _internalTVState = GetInternalTVState(GameStateManager::Instance().PlacementMode());
}

void TVPrefabScreenBase::OnEnable() {
  placementChanged_ = GameStateManager::Instance().TVPlacementChanged.Connect(
      [this](TVPlacement p) { SetRotationOnTVPlacementState(p); }, LifeToken());
  _placeObject = engine::Engine::Current().Scenes().FindFirstObjectByType<PlaceObject>();
  if (PlaceObject* po = _placeObject.Get())
    tapped_ = po->OnMarkerlessUpdated.Connect([this] { SwitchInternalTVState(); }, LifeToken());
  // A placement changed while the TV was hidden (its print out of view) is
  // caught up as it is shown again; before the first activation Start does.
  if (placed_) SetRotationOnTVPlacementState(GameStateManager::Instance().PlacementMode());
}

void TVPrefabScreenBase::OnDisable() {
  placementChanged_.Disconnect();
  if (_placeObject) tapped_.Disconnect();
}

std::string TVPrefabScreenBase::Describe() const {
  switch (_internalTVState) {
    case InternalTVState::Vertical:
      return "state=vertical";
    case InternalTVState::Horizontal:
      return "state=horizontal";
    case InternalTVState::NotDefined:
      break;
  }
  return "state=none";
}

void TVPrefabScreenRotator::Start() {
  TakeStateFromPlacement();
}

void TVPrefabScreenRotator::HandlePlace(InternalTVState s) {
  if (s == InternalTVState::Vertical) {
    transform().SetLocalEulerAngles(wallRotation);
    transform().SetLocalPosition(wallPosition);
  } else if (s == InternalTVState::Horizontal) {
    transform().SetLocalEulerAngles(floorRotation);
    transform().SetLocalPosition(floorPosition);
  }
}

void TVPrefabScreenTexture::Start() {
  if (auto* r = GetComponent<engine::MeshRenderer>()) mat = r->GetMaterial();
  TakeStateFromPlacement();
}

void TVPrefabScreenTexture::HandlePlace(InternalTVState s) {
  if (!mat || s == InternalTVState::NotDefined) return;
  const std::shared_ptr<engine::Texture>& t = s == InternalTVState::Vertical ? wallTexture : floorTexture;
  mat->SetTexture(kMainTex, t);
  mat->SetTexture(kEmissionMap, t);
}

}  // namespace norvane
