#include "ar/markerless/markerless_tips_controller.hpp"

#include <fmt/format.h>

#include "ar/placement/mesh_visualizer.hpp"
#include "core/game_state_manager.hpp"
#include "platform/engine/time.hpp"

namespace norvane {

void MarkerlessTipsController::Start() {
  modelChanged_ = Subscribe(GameStateManager::Instance().TVModelChanged, [this](const TVModel* m) { ShowTip(m); });
}

void MarkerlessTipsController::OnDestroy() {
  modelChanged_.Disconnect();
}

void MarkerlessTipsController::ShowTip(const TVModel* /*model*/) {
  if (!isFirstTip) return;
  if (engine::GameObject* t = topTip.Get()) t->SetActive(true);
  ShowMovingPhoneTutorial();
  isFirstTip = false;
}

void MarkerlessTipsController::ShowMovingPhoneTutorial() {
  if (showingShowMovingPhoneTutorial.Started()) return;
  showingShowMovingPhoneTutorial = StartCoroutine(ShowingShowMovingPhoneTutorial());
}

engine::Routine MarkerlessTipsController::ShowingShowMovingPhoneTutorial() {
  float t = 0;
  if (ScreenHider* p = phoneMovingTutorial.Get()) p->Show();
  while (t < kTutorialSeconds) {
    t += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  if (ScreenHider* p = phoneMovingTutorial.Get()) p->Hide();
  if (MeshVisualizer* v = meshVisualizer.Get()) v->meshColor.a = kTintAlpha;
  movingPhoneTutorialIsShown = true;
}

void MarkerlessTipsController::ShowTutorialForUnityButton() {
  if (shortLegendIsShown_) return;
  ShowShortTutorial(nullptr);
}

void MarkerlessTipsController::ShowShortTutorial(const TVModel* /*model*/) {
  if (showingShortTutorialCoroutine.Started()) return;
  showingShortTutorialCoroutine = StartCoroutine(ShowingShortTutorial());
}

engine::Routine MarkerlessTipsController::ShowingShortTutorial() {
  co_await engine::WaitUntil{[this] { return movingPhoneTutorialIsShown; }};
  co_await engine::WaitForSeconds{kLegendDelaySeconds};
  float t = 0;
  if (engine::GameObject* tip = topTip.Get()) tip->SetActive(false);
  if (ScreenHider* l = shortLegend.Get()) l->Show();
  while (t < kLegendSeconds) {
    t += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  if (ScreenHider* l = shortLegend.Get()) l->Hide();
  shortLegendIsShown_ = true;
  if (engine::GameObject* tip = topTip.Get()) tip->SetActive(true);
  if (engine::MeshCollider* c = meshCollider.Get()) c->SetEnabled(true);
}

std::string MarkerlessTipsController::Describe() const {
  return fmt::format("tutorial={} legend={}", movingPhoneTutorialIsShown ? "shown" : "no",
                     shortLegendIsShown_ ? "shown" : (showingShortTutorialCoroutine.Running() ? "running" : "no"));
}

}  // namespace norvane
