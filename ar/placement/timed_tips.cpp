/*
 * Runs two timed sequences as coroutines, linked by one flag. The tutorial sequence sets
 * movingPhoneTutorialIsShown as its last step and the legend sequence waits for it, so a legend
 * requested early stays pending until the tutorial has ended. Both add up frame time in a loop
 * that yields until the end of the frame. Scene references are checked before use, so a missing
 * panel is skipped while the timing still runs.
 */
#include "ar/placement/timed_tips.hpp"

#include "ar/placement/mesh_visualizer.hpp"
#include "platform/engine/time.hpp"

namespace norvane {

void TimedTips::StartTips() {
  if (!isFirstTip) return;
  if (engine::GameObject* t = topTip.Get()) t->SetActive(true);
  ShowMovingPhoneTutorial();
  isFirstTip = false;
}

void TimedTips::ShowMovingPhoneTutorial() {
  if (showingShowMovingPhoneTutorial.Started()) return;
  showingShowMovingPhoneTutorial = StartCoroutine(ShowingShowMovingPhoneTutorial());
}

void TimedTips::ShowTutorialForUnityButton() {
  if (shortLegendIsShown_) return;
  ShowShortTutorial();
}

void TimedTips::ShowShortTutorial() {
  if (showingShortTutorialCoroutine.Started()) return;
  showingShortTutorialCoroutine = StartCoroutine(ShowingShortTutorial());
}

engine::Routine TimedTips::ShowingShowMovingPhoneTutorial() {
  float t = 0;
  if (ScreenHider* p = phoneMovingTutorial.Get()) p->Show();
  while (t < timing_.tutorialSeconds) {
    t += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  if (ScreenHider* p = phoneMovingTutorial.Get()) p->Hide();
  // Writes the alpha alone, so the display comes back in whatever red, green and blue it already
  // holds.
  if (MeshVisualizer* v = meshVisualizer.Get()) v->meshColor.a = kTintAlpha;
  movingPhoneTutorialIsShown = true;
}

engine::Routine TimedTips::ShowingShortTutorial() {
  co_await engine::WaitUntil{[this] { return movingPhoneTutorialIsShown; }};
  co_await engine::WaitForSeconds{timing_.legendDelaySeconds};
  float t = 0;
  if (engine::GameObject* tip = topTip.Get()) tip->SetActive(false);
  if (BeforeLegend()) co_await engine::EndOfFrame{};
  if (ScreenHider* l = shortLegend.Get()) l->Show();
  while (t < timing_.legendSeconds) {
    t += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  if (ScreenHider* l = shortLegend.Get()) l->Hide();
  shortLegendIsShown_ = true;
  if (engine::GameObject* tip = topTip.Get()) tip->SetActive(true);
  if (engine::MeshCollider* c = meshCollider.Get()) c->SetEnabled(true);
}

}  // namespace norvane
