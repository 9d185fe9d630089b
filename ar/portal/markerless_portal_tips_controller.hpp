#pragma once
// Portal-mode guidance: a top tip and a moving-phone tutorial that ends by
// tinting the surface display, then, on request, a short legend with the
// bottom panel that ends by switching the detected-surface collider on.
// Nothing starts by itself: the scene calls ShowTip() and requests the
// legend.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/physics/collider.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class MeshVisualizer;

class MarkerlessPortalTipsController : public engine::Component {
 public:
  // How long each panel stays, seconds of frame time.
  static constexpr float kPanelTime = 3.0f;
  // Pause between the moving-phone tutorial and the legend, seconds.
  static constexpr double kLegendDelay = 2.0;
  // Opacity of the surface display once the tutorial has run (178/255).
  static constexpr float kTintAlpha = 0.69803923f;

  bool isFirstTip = true;
  bool movingPhoneTutorialIsShown = false;
  // ---- scene data ----
  engine::Ref<engine::GameObject> topTip;
  engine::Ref<ScreenHider> shortLegend;
  engine::Ref<ScreenHider> phoneMovingTutorial;
  engine::Ref<MeshVisualizer> meshVisualizer;
  engine::Ref<engine::MeshCollider> meshCollider;
  engine::Ref<engine::GameObject> bottomStash;

  engine::RoutineHandle showingShortTutorialCoroutine;
  engine::RoutineHandle showingShowMovingPhoneTutorial;

  bool shortLegendIsShown() const { return shortLegendIsShown_; }

  // Starts the tips, once: the top tip and the moving-phone tutorial.
  void ShowTip();
  // Requests the short legend: it runs once, after the moving-phone
  // tutorial and a pause.
  void ShowTutorialForUnityButton();

  std::string TypeName() const override { return "MarkerlessPortalTipsController"; }
  std::string Describe() const override;

 private:
  void ShowMovingPhoneTutorial();
  void ShowShortTutorial();
  engine::Routine ShowingShowMovingPhoneTutorial();
  engine::Routine ShowingShortTutorial();

  bool shortLegendIsShown_ = false;
};

// Marks the moving-phone tutorial panel of the portal scene; no behaviour.
class PortalMarkerlessShowMovingPhone : public engine::Component {
 public:
  std::string TypeName() const override { return "PortalMarkerlessShowMovingPhone"; }
};

// Kept for the scene data that names it; no behaviour.
class TipHide {};

}  // namespace norvane
