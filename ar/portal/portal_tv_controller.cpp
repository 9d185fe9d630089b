#include "ar/portal/portal_tv_controller.hpp"

#include "ar/tv/leg_toggle.hpp"
#include "core/game_state_manager.hpp"
#include "core/tv_template.hpp"
#include "platform/engine/object_template.hpp"

namespace norvane {

void PortalTVController::Start() {
  currentTVPositionState = PortalTVPositionState::Standing;
  activePivot = standingPivot;
  isActive_ = false;
  image = GetComponent<engine::Image>();
}

void PortalTVController::OnEnable() {
  modelChanged_ =
      GameStateManager::Instance().TVModelChanged.Connect([this](const TVModel* m) { SetCurrentTV(m); }, LifeToken());
}

void PortalTVController::OnDisable() {
  modelChanged_.Disconnect();
}

void PortalTVController::SetCurrentTV(const TVModel* tVModel) {
  if (engine::GameObject* old = currentTV.Get()) engine::GameObject::Destroy(old);
  currentTV.Reset();
  currentTVLegToggle.Reset();
  if (!tVModel) return;
  engine::Transform* pivot = activePivot.Get();
  if (!pivot)  // a model announced before the first activation
    pivot = (currentTVPositionState == PortalTVPositionState::Hanging ? hangingPivot : standingPivot).Get();
  engine::GameObject* tv = engine::Instantiate(tVModel->Prefab, pivot);
  if (!tv) return;
  tv->transform().SetPosition(kSpawnPosition);
  if (pivot) tv->transform().SetRotation(pivot->Rotation());
  currentTV = tv;
  GetLegToggle();
  SetTVPosition();
  SetLegState();
}

void PortalTVController::GetLegToggle() {
  engine::GameObject* tv = currentTV.Get();
  currentTVLegToggle = tv ? tv->GetComponent<LegToggle>() : nullptr;
}

void PortalTVController::SetTVPosition() {
  const bool hanging = currentTVPositionState == PortalTVPositionState::Hanging;
  engine::Ref<engine::Transform> pivot = hanging ? hangingPivot : standingPivot;
  activePivot = pivot;
  engine::GameObject* tv = currentTV.Get();
  if (!tv) return;
  if (engine::Transform* p = pivot.Get()) tv->transform().SetPosition(p->Position());
  if (tv->CompareTag(kTVTag)) tv->transform().SetLocalEulerAngles({hanging ? kHangingTilt : 0.0f, 0, 0});
}

void PortalTVController::SetLegState() {
  LegToggle* legs = currentTVLegToggle.Get();
  if (!legs) return;
  // The stand and the wall shadow follow the portal's own choice, not the
  // placement another mode left in the game state.
  const bool standing = currentTVPositionState == PortalTVPositionState::Standing;
  if (engine::GameObject* leg = legs->Leg.Get()) leg->SetActive(standing);
  if (engine::GameObject* shadow = legs->WallShadow.Get()) shadow->SetActive(!standing);
}

void PortalTVController::Switch() {
  currentTVPositionState = currentTVPositionState == PortalTVPositionState::Standing ? PortalTVPositionState::Hanging
                                                                                     : PortalTVPositionState::Standing;
  SetTVPosition();
  SetLegState();
}

void PortalTVController::OnPointerClick(engine::PointerEventData& /*e*/) {
  if (isActive_) Switch();
}

void PortalTVController::SwitchPositionFromEditor() {
  Switch();
}

void PortalTVController::EnablePortalController() {
  isActive_ = true;
  if (engine::Image* i = image.Get()) i->SetEnabled(true);
  // The portal has just been activated, and with it the TV's own stand
  // switch, which follows the standing/hanging choice of the other modes:
  // a TV already switched to hanging here must not get its stand back.
  SetLegState();
}

void PortalTVController::DisablePortalController() {
  isActive_ = false;
  if (engine::Image* i = image.Get()) i->SetEnabled(false);
}

std::string PortalTVController::Describe() const {
  std::string s = currentTVPositionState == PortalTVPositionState::Standing ? "standing" : "hanging";
  s += isActive_ ? " active" : " inactive";
  if (const engine::GameObject* tv = currentTV.Get()) s += " tv=" + tv->Name();
  return s;
}

}  // namespace norvane
