#include "ar/markerless/markerless_tv_controller_tip.hpp"

#include "ar/markerless/far_away.hpp"
#include "ar/markerless/markerless_tips_controller.hpp"

namespace norvane {

void MarkerlessTVControllerTip::Update() {
  MarkerlessTipsController* tips = tipsController.Get();
  if (tips && tips->shortLegendIsShown()) {
    const bool wasParking = parking_;
    SetEnabled(false);
    // Back after missing frames, its object has just been placed (a quick
    // tap ends before the next frame could place it again).
    if (!wasParking) return;
  }
  transform().SetPosition(kFarFarAway);
  parking_ = true;
}

void MarkerlessTVControllerTip::OnDisable() {
  parking_ = false;
}

}  // namespace norvane
