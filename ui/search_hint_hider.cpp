/*
 * Switches the hint off once a marker was found, the placed object is active or the surface is
 * attached.
 */
#include "ui/search_hint_hider.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void SearchHintHider::Start() {
  Subscribe(GameStateManager::Instance().OnTrackingFound, [this](PartnerID) { found_ = true; });
}

bool SearchHintHider::Found() const {
  if (found_) return true;
  if (const engine::GameObject* p = Placed.Get(); p && p->ActiveSelf()) return true;
  const platform::ArKitSurface* s = Surface.Get();
  return s && s->IsAttached();
}

void SearchHintHider::LateUpdate() {
  engine::GameObject* hint = Hint.Get();
  // Tested on every late update, so a hint reactivated afterwards is switched off again.
  if (hint && hint->ActiveSelf() && Found()) hint->SetActive(false);
}

}  // namespace norvane
