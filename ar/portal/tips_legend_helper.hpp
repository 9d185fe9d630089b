#pragma once
// The actions of the portal legend's buttons: place the portal on the found
// floor under the tracking session's origin (where the phone was when the
// mode opened), switch the TV between standing and hanging, request the
// legend.
#include <optional>
#include <string>

#include "platform/engine/object.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class PortalSpawner;
class PortalTVController;
class MarkerlessPortalTipsController;

class TipsLegendHelper : public engine::Component {
 public:
  // ---- scene data ----
  engine::Ref<PortalSpawner> portalSpawner;
  engine::Ref<PortalTVController> portalTVController;
  engine::Ref<MarkerlessPortalTipsController> tipsController;
  // Says that no floor has been found yet while a placement waits for one.
  engine::Ref<ScreenHider> waitingForFloor;

  // Places the portal on the found floor under the session's origin, facing
  // the viewer. With no floor found yet (a portal in the air, the user in
  // its doorway, would be no portal), it says so and places it as soon as a
  // floor is found.
  void SpawnPortal();
  // Toggles standing/hanging, placed or not.
  void SwitchPosition();
  void ShowShortLegend();

  bool WaitingForFloor() const { return waiting_; }
  // The height of the lowest horizontal surface the AR kit has found, in
  // session coordinates; none before one is found.
  static std::optional<float> FoundFloorHeight();

  void Update() override;
  std::string TypeName() const override { return "TipsLegendHelper"; }
  std::string Describe() const override { return waiting_ ? "waiting-for-floor" : "idle"; }

 private:
  void PlaceOnFloor(float y);
  bool waiting_ = false;
};

// Reports, once per instance, that Portal mode was opened.
class PortalMarkerlessStatistics : public engine::Component {
 public:
  void Start() override;
  std::string TypeName() const override { return "PortalMarkerlessStatistics"; }
};

}  // namespace norvane
