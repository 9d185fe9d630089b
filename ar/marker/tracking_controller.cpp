/*
 * Turns an image target's status changes into enabling or disabling this component and updating
 * the button, legend and tip. The legend can start from the found callback or from the per-frame
 * check, and both clear isFirstTracking when they start it. The coroutine sets shortLegendIsShown
 * at its end, and only then does a lost marker bring up the tip.
 */
#include "ar/marker/tracking_controller.hpp"

#include "ar/marker/notify_track.hpp"
#include "ar/tv/tv_scene_controller.hpp"
#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/time.hpp"

namespace norvane {

void TrackingController::Awake() {
  IsOneOrMoreTVEnabled = false;
  mTrackableBehaviour = GetComponent<platform::ImageTarget>();
  if (platform::ImageTarget* t = mTrackableBehaviour.Get()) t->RegisterTrackableEventHandler(*this);
  isFirstTracking = true;
  _tvControllerContainer = engine::Engine::Current().Scenes().FindFirstObjectByType<TVControllerContainer>();
}

TVControllerContainer* TrackingController::Container() {
  // A container woken after this controller is taken at first use.
  if (!_tvControllerContainer)
    _tvControllerContainer = engine::Engine::Current().Scenes().FindFirstObjectByType<TVControllerContainer>();
  return _tvControllerContainer.Get();
}

void TrackingController::OnTrackableStateChanged(platform::TrackingStatus /*previousStatus*/,
                                                 platform::TrackingStatus newStatus) {
  using platform::TrackingStatus;
  if (newStatus == TrackingStatus::Detected || newStatus == TrackingStatus::Tracked ||
      newStatus == TrackingStatus::ExtendedTracked)
    TrackableFound();
  else
    TrackableLost();
}

void TrackingController::TrackableFound() {
  TVControllerContainer* container = Container();
  // Asks the container's list of holders, not the static flag of the same name.
  const bool tv = container && container->IsOneOrMoreTVEnabled();
  SetEnabled(true);
  // Without a TV isFirstTracking stays set, so Update can still start the legend when a TV arrives
  // on a marker already found.
  if (tv && isFirstTracking) {
    ShowShortLegend();
    isFirstTracking = false;
    engine::Log::Warning(gameObject().Name() + " : first tracking has been shown");
  }
  if (ResetTrackingBtnController* btn = trackingBtnController.Get()) {
    if (tv)
      btn->EnableButton();
    else
      btn->DisableButton();
  }
  if (engine::GameObject* t = tip.Get()) t->SetActive(false);
  engine::Log::Info("Trackable found and button has been enabled");
}

bool TrackingController::OtherPrintShowsATV() {
  TVControllerContainer* container = Container();
  if (!container) return false;
  // This print's own TV content: under it, or what its notifier switches.
  const NotifyTrack* own = GetComponent<NotifyTrack>();
  const engine::GameObject* ownContent = own ? own->Controller.Get() : nullptr;
  for (const auto& r : container->tvSceneControllers) {
    const TVSceneController* c = r.Get();
    // Tests that the holder's object is active in the hierarchy, where the container's own check
    // tests that the component is enabled.
    if (!c || !c->GetTVState() || !c->gameObject().ActiveInHierarchy()) continue;
    // TrackableLost asks this while its own print is going away, so that print's TV must not keep
    // the button shown.
    if (&c->gameObject() == ownContent || c->transform().IsChildOf(transform())) continue;
    return true;
  }
  return false;
}

void TrackingController::TrackableLost() {
  // The button is shared by every print: it belongs to the TV on screen, so
  // it stays while another print's TV is shown.
  if (ResetTrackingBtnController* btn = trackingBtnController.Get())
    if (!OtherPrintShowsATV()) btn->DisableButton();
  if (shortLegendIsShown)
    if (engine::GameObject* t = tip.Get()) t->SetActive(true);
  SetEnabled(false);
  engine::Log::Info("Trackable lost and button has been lost");
}

void TrackingController::Update() {
  // The static flag is a cheap first test; the method called then asks the container itself.
  if (IsOneOrMoreTVEnabled) ShowShortLegendFromTVSource();
}

void TrackingController::ShowShortLegendFromTVSource() {
  TVControllerContainer* container = Container();
  // Once the legend has been started, here or in TrackableFound, this returns on every later
  // frame, and the button is left to the found and lost callbacks.
  if (!container || !container->IsOneOrMoreTVEnabled() || !isFirstTracking) return;
  ShowShortLegend();
  isFirstTracking = false;
  if (ResetTrackingBtnController* btn = trackingBtnController.Get()) btn->EnableButton();
  engine::Log::Warning(gameObject().Name() + " : first tracking has been shown");
}

void TrackingController::ShowShortLegend() {
  // The method is public and does not look at isFirstTracking, so the handle is what stops a
  // second run.
  if (legendRoutine_.Started()) return;
  legendRoutine_ = StartCoroutine(ShowingShortLegend());
}

engine::Routine TrackingController::ShowingShortLegend() {
  engine::Log::Warning("ShowingShortLegend has benn started");
  float elapsed = 0;
  const float target = kShortLegendSeconds;
  if (ScreenHider* legend = shortLegend.Get()) legend->Show();
  // Adds up frame times and waits a frame after each: at a steady 0.5 s per frame the sum reaches
  // 3 after six waits and the loop ends.
  while (elapsed < target) {
    elapsed += engine::Time::DeltaTime();
    co_await engine::EndOfFrame{};
  }
  // Looked up again rather than kept from before the loop, since the panel may be gone after the
  // waits.
  if (ScreenHider* legend = shortLegend.Get()) legend->Hide();
  shortLegendIsShown = true;
  engine::Log::Warning("ShowingShortLegend has benn finished");
}

std::string TrackingController::Describe() const {
  std::string s = isFirstTracking ? "first" : "seen";
  if (shortLegendIsShown) s += " legend-done";
  return s;
}

}  // namespace norvane
