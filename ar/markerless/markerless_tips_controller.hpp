#pragma once
// The guidance before the TV can be placed: on the first model announcement
// the top tip and the moving-phone tutorial (3 s), after which the surface
// display is tinted; on request, once that is over and 2 s more have
// passed, the short legend (3 s), after which the detected-surface collider
// is switched on so that placement can find the surface.
#include <string>

#include "ar/placement/timed_tips.hpp"

namespace norvane {

struct TVModel;

class MarkerlessTipsController : public TimedTips {
 public:
  static constexpr float kTutorialSeconds = 3.0f;
  static constexpr float kLegendDelaySeconds = 2.0f;
  static constexpr float kLegendSeconds = 3.0f;

  MarkerlessTipsController() : TimedTips({kTutorialSeconds, kLegendDelaySeconds, kLegendSeconds}) {}

  // Starts the short legend unless it has been shown (wired in the scene):
  // TimedTips::ShowTutorialForUnityButton.

  void ShowTip(const TVModel* model);
  using TimedTips::ShowMovingPhoneTutorial;
  void ShowShortTutorial(const TVModel* /*model*/) { TimedTips::ShowShortTutorial(); }

  void Start() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "MarkerlessTipsController"; }
  std::string Describe() const override;

 private:
  engine::Connection modelChanged_;
};

}  // namespace norvane
