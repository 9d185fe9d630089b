/*
 * Subscribes at start, unsubscribes on destruction, and acts on a single event.
 */
#include "ar/marker/tracker_founded.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void TrackerFounded::Start() {
  trackingFound_ = GameStateManager::Instance().OnTrackingFound.Connect(
      [this](PartnerID id) { InstanceOnTrackingFound(id); }, LifeToken());
}

void TrackerFounded::OnDestroy() {
  trackingFound_.Disconnect();
}

void TrackerFounded::InstanceOnTrackingFound(PartnerID /*obj*/) {
  if (trigger) return;
  // Set before the hider is looked up, so a missing hider still uses up the one reaction.
  trigger = true;
  if (ScreenHider* h = Hider.Get()) h->Hide();
}

}  // namespace norvane
