#pragma once
// Marker-mode UI reactions to one image target: the reset-tracking button
// while the marker is found and a TV stands on it, a short legend shown once
// for 3 s the first time a TV stands on the tracked marker, and a tip while
// the marker is lost once the legend has been seen.
//
// Enabled while its marker is found, disabled while it is lost: the per-frame
// check (a TV arriving on a marker that is already found) runs only then.
// Its first-activation set-up runs when its object wakes, so the scene can
// start it disabled (no legend before any marker has been found) and still
// have it registered with the marker's trackable.
#include <string>

#include "ar/marker/reset_tracking_btn_controller.hpp"
#include "ar/marker/tv_controller_container.hpp"
#include "platform/engine/object.hpp"
#include "platform/engine/routine.hpp"
#include "platform/services/marker_engine.hpp"
#include "ui/screen_hider.hpp"

namespace norvane {

class TrackingController : public engine::Component, public platform::TrackableEventHandler {
 public:
  // True while a TV has been placed on a marker; written by the TV holders,
  // reset by every tracking controller when it first activates. One value for
  // the whole application.
  static inline bool IsOneOrMoreTVEnabled = false;

  static constexpr float kShortLegendSeconds = 3.0f;

  // ---- scene data ----
  engine::Ref<ResetTrackingBtnController> trackingBtnController;
  engine::Ref<ScreenHider> shortLegend;
  engine::Ref<engine::GameObject> tip;

  // The marker engine's callback; the previous status is ignored. Detected,
  // tracked and extended tracked count as found, the rest as lost.
  void OnTrackableStateChanged(platform::TrackingStatus previousStatus, platform::TrackingStatus newStatus) override;
  void TrackableFound();
  void TrackableLost();
  void ShowShortLegend();
  void ShowShortLegendFromTVSource();

  bool IsFirstTracking() const { return isFirstTracking; }
  bool ShortLegendIsShown() const { return shortLegendIsShown; }
  bool LegendStarted() const { return legendRoutine_.Started(); }

  void Awake() override;
  void Update() override;
  std::string TypeName() const override { return "TrackingController"; }
  std::string Describe() const override;

 private:
  engine::Routine ShowingShortLegend();

  TVControllerContainer* Container();
  // A TV is shown on a print other than this one (its holder is active: its
  // print is tracked).
  bool OtherPrintShowsATV();

  engine::RoutineHandle legendRoutine_;  // never cleared: the legend runs once
  engine::Ref<platform::ImageTarget> mTrackableBehaviour;
  bool isFirstTracking = false;
  engine::Ref<TVControllerContainer> _tvControllerContainer;
  bool shortLegendIsShown = false;
};

}  // namespace norvane
