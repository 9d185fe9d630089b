/*
 * Brings the bottom panel in ahead of the legend and sums up how far the tips have come as one
 * line of text.
 */
#include "ar/portal/markerless_portal_tips_controller.hpp"

namespace norvane {

bool MarkerlessPortalTipsController::BeforeLegend() {
  if (engine::GameObject* b = bottomStash.Get()) b->SetActive(true);
  return true;
}

std::string MarkerlessPortalTipsController::Describe() const {
  std::string s = isFirstTip ? "waiting" : "started";
  if (movingPhoneTutorialIsShown) s += " tutorial-done";
  if (shortLegendIsShown()) s += " legend-done";
  return s;
}

}  // namespace norvane
