#pragma once
// Portal-mode guidance: a top tip and a moving-phone tutorial that ends by
// tinting the surface display, then, on request, a short legend with the
// bottom panel that ends by switching the detected-surface collider on.
// Nothing starts by itself: the scene calls ShowTip() and requests the
// legend.
#include <string>

#include "ar/placement/timed_tips.hpp"

namespace norvane {

class MarkerlessPortalTipsController : public TimedTips {
 public:
  // How long each panel stays, seconds of frame time.
  static constexpr float kPanelTime = 3.0f;
  // Pause between the moving-phone tutorial and the legend, seconds.
  static constexpr double kLegendDelay = 2.0;

  MarkerlessPortalTipsController() : TimedTips({kPanelTime, kLegendDelay, kPanelTime}) {}

  // ---- scene data ----
  engine::Ref<engine::GameObject> bottomStash;

  // Starts the tips, once: the top tip and the moving-phone tutorial.
  void ShowTip() { StartTips(); }
  // The short legend is requested by TimedTips::ShowTutorialForUnityButton.

  std::string TypeName() const override { return "MarkerlessPortalTipsController"; }
  std::string Describe() const override;

 private:
  // The bottom panel comes in with the legend, which shows a frame later.
  bool BeforeLegend() override;
};

// Marks the moving-phone tutorial panel of the portal scene; no behaviour.
class PortalMarkerlessShowMovingPhone : public engine::Component {
 public:
  std::string TypeName() const override { return "PortalMarkerlessShowMovingPhone"; }
};

// Kept for the scene data that names it; no behaviour.
class TipHide {};

}  // namespace norvane
