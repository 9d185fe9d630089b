#pragma once
// The timed guidance that comes before the TV can be placed, shared by the
// Markerless and Portal modes: once, the top tip and the moving-phone
// tutorial, which after its time hides and tints the surface display; on
// request, once the tutorial is over and a pause has passed, the short
// legend, which after its time hides, brings the top tip back and switches
// the detected-surface collider on so that placement can find the surface.
// Each mode's controller says when the tips start and what else the legend
// brings with it.
#include <string>

#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/physics/collider.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class MeshVisualizer;

class TimedTips : public engine::Component {
 public:
  // The opacity the surface display takes after the tutorial (178/255).
  static constexpr float kTintAlpha = 0.69803923f;

  // ---- scene data ----
  engine::Ref<engine::GameObject> topTip;
  engine::Ref<ScreenHider> shortLegend;
  engine::Ref<ScreenHider> phoneMovingTutorial;
  engine::Ref<MeshVisualizer> meshVisualizer;
  engine::Ref<engine::MeshCollider> meshCollider;

  // ---- state ----
  bool isFirstTip = true;
  bool movingPhoneTutorialIsShown = false;
  bool shortLegendIsShown() const { return shortLegendIsShown_; }
  engine::RoutineHandle showingShortTutorialCoroutine;
  engine::RoutineHandle showingShowMovingPhoneTutorial;

  // Requests the short legend: it runs once, after the moving-phone
  // tutorial and the pause; nothing once it has been shown.
  void ShowTutorialForUnityButton();

 protected:
  // How long the panels stay and the pause before the legend, seconds of
  // frame time.
  struct Timing {
    float tutorialSeconds;
    double legendDelaySeconds;
    float legendSeconds;
  };
  explicit TimedTips(Timing timing) : timing_(timing) {}

  // The first call shows the top tip and starts the moving-phone tutorial.
  void StartTips();
  void ShowMovingPhoneTutorial();
  void ShowShortTutorial();
  // Called as the legend is due, after the top tip is hidden; true puts the
  // legend off by one frame (so that what this brought in is laid out).
  virtual bool BeforeLegend() { return false; }

 private:
  engine::Routine ShowingShowMovingPhoneTutorial();
  engine::Routine ShowingShortTutorial();

  Timing timing_;
  bool shortLegendIsShown_ = false;
};

}  // namespace norvane
