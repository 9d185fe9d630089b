#pragma once
// The actions of the portal legend's buttons: place the portal at the world
// origin, switch the TV between standing and hanging, request the legend.
#include <string>

#include "platform/engine/object.hpp"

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

  // Places the portal at (0, 0, 0), facing the viewer, surface or not.
  void SpawnPortal();
  // Toggles standing/hanging, placed or not.
  void SwitchPosition();
  void ShowShortLegend();

  std::string TypeName() const override { return "TipsLegendHelper"; }
};

// Reports, once per instance, that Portal mode was opened.
class PortalMarkerlessStatistics : public engine::Component {
 public:
  void Start() override;
  std::string TypeName() const override { return "PortalMarkerlessStatistics"; }
};

}  // namespace norvane
