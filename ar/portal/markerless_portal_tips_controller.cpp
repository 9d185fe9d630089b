#include "ar/portal/markerless_portal_tips_controller.hpp"

#include "ar/placement/mesh_visualizer.hpp"
#include "platform/engine/time.hpp"

namespace norvane {

void MarkerlessPortalTipsController::ShowTip() {
  if (!isFirstTip) return;
  if (engine::GameObject* t = topTip.Get()) t->SetActive(true);
  ShowMovingPhoneTutorial();
  isFirstTip = false;
}

void MarkerlessPortalTipsController::ShowMovingPhoneTutorial() {
  if (!showingShowMovingPhoneTutorial)
    showingShowMovingPhoneTutorial = StartCoroutine(ShowingShowMovingPhoneTutorial());
}

void MarkerlessPortalTipsController::ShowTutorialForUnityButton() {
  if (shortLegendIsShown_) return;
  ShowShortTutorial();
}

void MarkerlessPortalTipsController::ShowShortTutorial() {
  if (!showingShortTutorialCoroutine) showingShortTutorialCoroutine = StartCoroutine(ShowingShortTutorial());
}

engine::Routine MarkerlessPortalTipsController::ShowingShowMovingPhoneTutorial() {
  float t = 0;
  if (ScreenHider* p = phoneMovingTutorial.Get()) p->Show();
  while (t < kPanelTime) {
    t += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  if (ScreenHider* p = phoneMovingTutorial.Get()) p->Hide();
  if (MeshVisualizer* mv = meshVisualizer.Get()) mv->meshColor.a = kTintAlpha;
  movingPhoneTutorialIsShown = true;
}

engine::Routine MarkerlessPortalTipsController::ShowingShortTutorial() {
  co_await engine::WaitUntil{[this] { return movingPhoneTutorialIsShown; }};
  co_await engine::WaitForSeconds{kLegendDelay};
  float t = 0;
  if (engine::GameObject* tip = topTip.Get()) tip->SetActive(false);
  if (engine::GameObject* b = bottomStash.Get()) b->SetActive(true);
  co_await engine::EndOfFrame{};
  if (ScreenHider* l = shortLegend.Get()) l->Show();
  while (t < kPanelTime) {
    t += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  if (ScreenHider* l = shortLegend.Get()) l->Hide();
  shortLegendIsShown_ = true;
  if (engine::GameObject* tip = topTip.Get()) tip->SetActive(true);
  if (engine::MeshCollider* c = meshCollider.Get()) c->SetEnabled(true);
}

std::string MarkerlessPortalTipsController::Describe() const {
  std::string s = isFirstTip ? "waiting" : "started";
  if (movingPhoneTutorialIsShown) s += " tutorial-done";
  if (shortLegendIsShown_) s += " legend-done";
  return s;
}

}  // namespace norvane
