#pragma once
// The guidance before the TV can be placed: on the first model announcement
// the top tip and the moving-phone tutorial (3 s), after which the surface
// display is tinted; on request, once that is over and 2 s more have
// passed, the short legend (3 s), after which the detected-surface collider
// is switched on so that placement can find the surface.
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/physics/collider.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class MeshVisualizer;
struct TVModel;

class MarkerlessTipsController : public engine::Component {
 public:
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

  // Starts the short legend unless it has been shown (wired in the scene).
  void ShowTutorialForUnityButton();

  void ShowTip(const TVModel* model);
  void ShowMovingPhoneTutorial();
  void ShowShortTutorial(const TVModel* model);

  void Start() override;
  void OnDestroy() override;
  std::string TypeName() const override { return "MarkerlessTipsController"; }
  std::string Describe() const override;

  // The opacity the surface display takes after the tutorial (178/255).
  static constexpr float kTintAlpha = 0.69803923f;
  static constexpr float kTutorialSeconds = 3.0f;
  static constexpr float kLegendDelaySeconds = 2.0f;
  static constexpr float kLegendSeconds = 3.0f;

 private:
  engine::Routine ShowingShowMovingPhoneTutorial();
  engine::Routine ShowingShortTutorial();

  bool shortLegendIsShown_ = false;
  engine::Connection modelChanged_;
};

}  // namespace norvane
