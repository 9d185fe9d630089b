/*
 * On a found marker, starts the guide's hide and switches this object off after the same time.
 */
#include "ui/guide_hider.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void GuideHider::Start() {
  Subscribe(GameStateManager::Instance().OnTrackingFound, [this](PartnerID id) { Hide(id); });
}

void GuideHider::Hide(PartnerID /*id*/) {
  if (!gameObject().ActiveInHierarchy()) return;
  // Without a hider the wait is zero seconds and just this object is switched off.
  float time = 0;
  if (ScreenHider* h = Hider.Get()) {
    h->Hide();
    time = h->AnimTime;
  }
  StartCoroutine(Disable(time));
}

engine::Routine GuideHider::Disable(float time) {
  co_await engine::WaitForSeconds{time};
  gameObject().SetActive(false);
}

}  // namespace norvane
