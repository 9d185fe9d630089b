#include "ar/markerless/ar_tracker_notify.hpp"

#include "core/game_state_manager.hpp"

namespace norvane {

void ARTrackerNotify::Start() {
  platform::ArKitSurface* s = SurfController.Get();
  if (!s) return;
  // Never unsubscribed: the handler goes with this component.
  Subscribe(s->SurfaceAttached, [] { GameStateManager::Instance().NotifyFound(PartnerID::NorvaneAR_Markerless); });
}

}  // namespace norvane
