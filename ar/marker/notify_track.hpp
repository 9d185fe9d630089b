#pragma once
// On each image target: holds the marker's partner, tells the game state
// manager when the marker is tracked, and shows the marker's content
// (its TV holder) only while it is tracked.
//
// In Markerless mode the same component stands for the surface tracker: it
// becomes the manager's tracker and reports the markerless partner.
#include <string>

#include "core/catalogue.hpp"
#include "platform/engine/object.hpp"
#include "platform/services/marker_engine.hpp"

namespace norvane {

class NotifyTrack : public engine::Component, public platform::TrackableEventHandler {
 public:
  // ---- scene data ----
  PartnerID Partner = PartnerID::NorvaneAR_Marker;
  engine::Ref<engine::GameObject> Controller;

  // The marker engine's callback; the previous status is ignored. Only
  // "tracked" notifies and shows the content; every other status hides it.
  void OnTrackableStateChanged(platform::TrackingStatus previousStatus, platform::TrackingStatus newStatus) override;
  void Notify(PartnerID partner);

  void Start() override;
  std::string TypeName() const override { return "NotifyTrack"; }
  std::string Describe() const override;
};

}  // namespace norvane
