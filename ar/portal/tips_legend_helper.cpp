#include "ar/portal/tips_legend_helper.hpp"

#include "ar/portal/markerless_portal_tips_controller.hpp"
#include "ar/portal/portal_spawner.hpp"
#include "ar/portal/portal_tv_controller.hpp"
#include "core/analytics.hpp"

namespace norvane {

void TipsLegendHelper::SpawnPortal() {
  if (PortalSpawner* s = portalSpawner.Get()) s->SpawnPortal({0, 0, 0});
}

void TipsLegendHelper::SwitchPosition() {
  if (PortalTVController* c = portalTVController.Get()) c->SwitchPositionFromEditor();
}

void TipsLegendHelper::ShowShortLegend() {
  if (MarkerlessPortalTipsController* t = tipsController.Get()) t->ShowTutorialForUnityButton();
}

void PortalMarkerlessStatistics::Start() {
  Analytics::LogPortals();
}

}  // namespace norvane
