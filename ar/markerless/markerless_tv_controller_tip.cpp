#include "ar/markerless/markerless_tv_controller_tip.hpp"

#include "ar/markerless/far_away.hpp"
#include "ar/markerless/markerless_tips_controller.hpp"

namespace norvane {

void MarkerlessTVControllerTip::Update() {
  MarkerlessTipsController* tips = tipsController.Get();
  if (tips && tips->shortLegendIsShown()) SetEnabled(false);
  transform().SetPosition(kFarFarAway);
}

}  // namespace norvane
