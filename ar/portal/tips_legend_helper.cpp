/*
 * Carries out the legend buttons' requests by passing them to the spawner, the TV controller or
 * the tips. Placing needs a floor height: SpawnPortal uses one at once if there is one, otherwise
 * it sets waiting_ and Update asks again each frame until PlaceOnFloor can finish. A separate
 * component logs the mode's opening when it starts.
 */
#include "ar/portal/tips_legend_helper.hpp"

#include "ar/portal/markerless_portal_tips_controller.hpp"
#include "ar/portal/portal_spawner.hpp"
#include "ar/portal/portal_tv_controller.hpp"
#include "core/analytics.hpp"
#include "platform/engine/log.hpp"
#include "platform/services/ar_kit.hpp"

namespace norvane {

std::optional<float> TipsLegendHelper::FoundFloorHeight() {
  const platform::ArKitController* kit = platform::ArKitController::Current();
  if (!kit) return std::nullopt;
  std::optional<float> floor;
  // With planes at y -1.4 and -0.7 the result is -1.4, so a table top does not win over the floor.
  for (const platform::ArSurface& s : kit->GetSurfaces())
    if (s.type == platform::SurfaceType::HORIZONTAL_PLANE && (!floor || s.center.y < *floor)) floor = s.center.y;
  return floor;
}

void TipsLegendHelper::SpawnPortal() {
  if (const std::optional<float> y = FoundFloorHeight()) {
    PlaceOnFloor(*y);
    return;
  }
  engine::Log::Info("[TipsLegendHelper] No floor found yet: the portal waits for one");
  waiting_ = true;
  if (ScreenHider* h = waitingForFloor.Get()) h->Show();
}

// Serves both the direct and the delayed placement; the notice is hidden only if it is up, since a
// direct one may not have shown it.
void TipsLegendHelper::PlaceOnFloor(float y) {
  waiting_ = false;
  if (ScreenHider* h = waitingForFloor.Get())
    if (h->gameObject().ActiveSelf()) h->Hide();
  if (PortalSpawner* s = portalSpawner.Get()) s->SpawnPortal({0, y, 0});
}

void TipsLegendHelper::Update() {
  if (!waiting_) return;
  if (const std::optional<float> y = FoundFloorHeight()) PlaceOnFloor(*y);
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
