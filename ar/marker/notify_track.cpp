/*
 * Start wires the component up according to the AR mode: as a listener on its own image target, or
 * as the manager's tracker. From then on tracking changes drive both the partner report and the
 * content's visibility.
 */
#include "ar/marker/notify_track.hpp"

#include "core/game_state_manager.hpp"
#include "platform/engine/log.hpp"

namespace norvane {

void NotifyTrack::Start() {
  switch (GameStateManager::Mode()) {
    case ARMode::None:
      engine::Log::Error("AR mode not selected in GameStateManager!");
      return;
    case ARMode::Marker:
      // Without a trackable on this object no callback ever arrives.
      if (auto* target = GetComponent<platform::ImageTarget>()) target->RegisterTrackableEventHandler(*this);
      return;
    case ARMode::Markerless:
      GameStateManager::Instance().SetTracker(this);
      // Replaces the partner set in the scene, so later notifications report the markerless one.
      Partner = PartnerID::NorvaneAR_Markerless;
      return;
    case ARMode::MainMenu:
    case ARMode::Portal:
      return;
  }
}

void NotifyTrack::OnTrackableStateChanged(platform::TrackingStatus /*previousStatus*/,
                                          platform::TrackingStatus newStatus) {
  if (newStatus == platform::TrackingStatus::Tracked) {
    // The manager hears of the partner before the content is activated, and even when no
    // Controller is set.
    Notify(Partner);
    if (engine::GameObject* c = Controller.Get()) c->SetActive(true);
  } else if (engine::GameObject* c = Controller.Get()) {
    c->SetActive(false);
  }
}

void NotifyTrack::Notify(PartnerID partner) {
  GameStateManager::Instance().NotifyFound(partner);
}

std::string NotifyTrack::Describe() const {
  return "partner=" + ToString(Partner);
}

}  // namespace norvane
