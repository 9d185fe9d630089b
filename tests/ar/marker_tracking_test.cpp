// Marker tracking: the partner notification and the content shown only
// while tracked; the found/lost reactions with the short legend (once, 3 s),
// the tip after the legend and the reset button; the container's answer; the
// one-shot guide hider; the tracking reset.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ar/tv/ar_reseter.hpp"
#include "ar/marker/notify_track.hpp"
#include "ar/marker/reset_tracking_btn_controller.hpp"
#include "ar/marker/tracker_founded.hpp"
#include "ar/marker/tracking_controller.hpp"
#include "ar/marker/tv_controller_container.hpp"
#include "ar/tv/tv_scene_controller.hpp"
#include "platform/services/marker_engine.hpp"
#include "tests/ar/ar_test_support.hpp"

using namespace engine;
using platform::TrackingStatus;

namespace norvane::testing {
namespace {

class MarkerTrackingTest : public ARTest {
 protected:
  MarkerTrackingTest() {
    m = &Manager(ARMode::Marker);
    GameObject& c = GameObject::Create("TVControllers");
    container = &c.AddComponent<TVControllerContainer>();
    GameObject& h = GameObject::Create("TVHolder");
    holder = &h.AddComponent<TVSceneController>();
    container->tvSceneControllers = {holder};

    GameObject& btnGo = GameObject::CreateUI("ResetTrackingButton");
    buttonImage = &btnGo.AddComponent<Image>();
    button = &btnGo.AddComponent<ResetTrackingBtnController>();
    button->buttonImg = buttonImage;
    GameObject& legendGo = GameObject::CreateUI("ShortLegend");
    legend = &legendGo.AddComponent<ScreenHider>();
    legend->AnimTime = 0;
    legend->ShouldDisable = false;
    tip = &GameObject::Create("Tip");
    tip->SetActive(false);

    target = &GameObject::Create("Ardena");
    target->SetActive(false);  // fields first, then it wakes
    image = &target->AddComponent<platform::ImageTarget>("Ardena");
    notify = &target->AddComponent<NotifyTrack>();
    notify->Partner = PartnerID::Ardena;
    notify->Controller = h;
    tracking = &target->AddComponent<TrackingController>();
    tracking->trackingBtnController = button;
    tracking->shortLegend = legend;
    tracking->tip = tip;
    tracking->SetEnabled(false);  // as in the scene: no per-frame check before a marker is found
    target->SetActive(true);
    engine.Step();
  }

  void Status(TrackingStatus s) {
    image->StatusChanged.Raise(image->CurrentStatus(), s);
    engine.Step();
  }
  void ChooseTV() {
    Choose(*m, 43);
    engine.Step();
  }
  bool ButtonShown() const { return buttonImage->Enabled(); }
  std::size_t Found() const { return log.Matching("Trackable found and button has been enabled").size(); }

  GameStateManager* m = nullptr;
  TVControllerContainer* container = nullptr;
  TVSceneController* holder = nullptr;
  Image* buttonImage = nullptr;
  ResetTrackingBtnController* button = nullptr;
  ScreenHider* legend = nullptr;
  GameObject* tip = nullptr;
  GameObject* target = nullptr;
  platform::ImageTarget* image = nullptr;
  NotifyTrack* notify = nullptr;
  TrackingController* tracking = nullptr;
};

TEST_F(MarkerTrackingTest, OnlyTrackedNotifiesAndShowsTheContent) {
  std::vector<PartnerID> seen;
  ScopedConnection c = m->OnTrackingFound.Connect([&](PartnerID p) {
    // The handlers run before the content is shown.
    EXPECT_FALSE(holder->gameObject().ActiveSelf());
    seen.push_back(p);
  });
  const struct {
    TrackingStatus status;
    bool shown;
    std::size_t notified;
  } steps[] = {{TrackingStatus::Detected, false, 0},        {TrackingStatus::Tracked, true, 1},
               {TrackingStatus::ExtendedTracked, false, 1}, {TrackingStatus::Tracked, true, 2},
               {TrackingStatus::Limited, false, 2},         {TrackingStatus::NoPose, false, 2},
               {TrackingStatus::Tracked, true, 3}};
  for (const auto& s : steps) {
    Status(s.status);
    EXPECT_EQ(holder->gameObject().ActiveSelf(), s.shown) << static_cast<int>(s.status);
    EXPECT_EQ(seen.size(), s.notified) << static_cast<int>(s.status);
  }
  EXPECT_EQ(m->CurrentPartner, PartnerID::Ardena);
  // Detected and extended tracked count as found for the UI, not for the notice.
  EXPECT_EQ(Found(), 5u);
}

TEST_F(MarkerTrackingTest, FoundBeforeATVThenTheTVBringsLegendAndButton) {
  Status(TrackingStatus::Tracked);
  EXPECT_FALSE(ButtonShown());
  EXPECT_FALSE(tip->ActiveSelf());
  EXPECT_FALSE(tracking->LegendStarted());
  ChooseTV();  // the holder sets the flag; the next frame's check starts the legend
  engine.Step();
  EXPECT_TRUE(tracking->LegendStarted());
  EXPECT_TRUE(ButtonShown());
  EXPECT_EQ(log.Matching("Ardena : first tracking has been shown").size(), 1u);
}

TEST_F(MarkerTrackingTest, TVBeforeTheMarkerWaitsForTheMarker) {
  ChooseTV();
  engine.StepSeconds(1);
  EXPECT_FALSE(tracking->LegendStarted());  // disabled until found
  Status(TrackingStatus::Tracked);
  EXPECT_TRUE(tracking->LegendStarted());
  EXPECT_TRUE(ButtonShown());
}

TEST_F(MarkerTrackingTest, LegendOnceForThreeSecondsThenTheTipOnLoss) {
  ChooseTV();
  Status(TrackingStatus::Tracked);
  EXPECT_EQ(log.Matching("ShowingShortLegend has benn started").size(), 1u);
  // Lost during the legend: no tip yet; the legend still ends on time.
  engine.StepSeconds(1);
  Status(TrackingStatus::NoPose);
  EXPECT_FALSE(ButtonShown());
  EXPECT_FALSE(tip->ActiveSelf());
  EXPECT_FALSE(tracking->Enabled());
  engine.StepFrames(5);  // eleven frames since the start
  EXPECT_FALSE(tracking->ShortLegendIsShown());
  engine.Step();
  EXPECT_TRUE(tracking->ShortLegendIsShown());
  EXPECT_EQ(log.Matching("ShowingShortLegend has benn finished").size(), 1u);
  // Found again: no second legend; lost again: the tip.
  Status(TrackingStatus::ExtendedTracked);
  EXPECT_TRUE(ButtonShown());
  EXPECT_FALSE(tip->ActiveSelf());
  Status(TrackingStatus::Limited);
  EXPECT_TRUE(tip->ActiveSelf());
  Status(TrackingStatus::Tracked);
  EXPECT_FALSE(tip->ActiveSelf());
  engine.StepSeconds(4);
  EXPECT_EQ(log.Matching("ShowingShortLegend has benn started").size(), 1u);
}

TEST_F(MarkerTrackingTest, LegendEndsAtTheFirstFrameEndReachingThreeSeconds) {
  // 0.25 s frames: the pass inside the start adds the first 0.25 s, each
  // frame end one more; the sum reaches 3.0 s at the eleventh frame end and
  // the loop sees it, and hides the legend, at the twelfth.
  ChooseTV();
  Status(TrackingStatus::Tracked);
  for (int i = 0; i < 10; ++i) engine.Step();
  EXPECT_FALSE(tracking->ShortLegendIsShown());
  engine.Step();
  EXPECT_TRUE(tracking->ShortLegendIsShown());
}

TEST_F(MarkerTrackingTest, ContainerAsksEveryEnabledHolder) {
  GameObject& h2 = GameObject::Create("Second");
  auto& second = h2.AddComponent<TVSceneController>();
  container->tvSceneControllers.emplace_back(second);
  EXPECT_FALSE(container->IsOneOrMoreTVEnabled());
  ChooseTV();  // both holders hold a TV, both objects inactive
  EXPECT_TRUE(container->IsOneOrMoreTVEnabled());
  holder->SetEnabled(false);
  EXPECT_TRUE(container->IsOneOrMoreTVEnabled());  // the second still counts
  second.SetEnabled(false);
  EXPECT_FALSE(container->IsOneOrMoreTVEnabled());  // disabled holders count as empty
}

TEST_F(MarkerTrackingTest, GuideHidesOnTheFirstDetectionOnly) {
  GameObject& g = GameObject::CreateUI("Guide");
  auto& group = g.AddComponent<CanvasGroup>();
  auto& guide = g.AddComponent<ScreenHider>();
  guide.Method = HideMethod::Fade;
  guide.Group = &group;
  guide.AnimTime = 0;
  guide.ShouldDisable = false;
  auto& founded = GameObject::Create("Founded").AddComponent<TrackerFounded>();
  founded.Hider = guide;
  engine.Step();
  m->NotifyFound(PartnerID::Belmira);
  engine.StepFrames(2);
  EXPECT_TRUE(founded.Triggered());
  EXPECT_FLOAT_EQ(group.Alpha(), 0);
  guide.Show();  // shown again by something else: later detections leave it
  m->NotifyFound(PartnerID::Ardena);
  engine.StepFrames(2);
  EXPECT_FLOAT_EQ(group.Alpha(), 1);
}

TEST_F(MarkerTrackingTest, NotifyTrackByMode) {
  for (ARMode mode : {ARMode::None, ARMode::Markerless, ARMode::Portal}) {
    GameStateManager::ChooseARMode(mode);
    GameObject& go = GameObject::Create("Tracker");
    go.AddComponent<platform::ImageTarget>("Belmira");
    auto& n = go.AddComponent<NotifyTrack>();
    n.Partner = PartnerID::Belmira;
    engine.Step();
    const auto* img = go.GetComponent<platform::ImageTarget>();
    EXPECT_EQ(img->StatusChanged.HandlerCount(), 0u) << ToString(mode);
    EXPECT_EQ(m->Tracker() == &n, mode == ARMode::Markerless) << ToString(mode);
    EXPECT_EQ(n.Partner, mode == ARMode::Markerless ? PartnerID::NorvaneAR_Markerless : PartnerID::Belmira);
    GameObject::DestroyImmediate(&go);
    EXPECT_EQ(m->Tracker(), nullptr) << "the tracker outlived its object: " << ToString(mode);
  }
  EXPECT_EQ(log.Matching("error: AR mode not selected in GameStateManager!").size(), 1u);
}

// ---- reset ---------------------------------------------------------------------

TEST_F(MarkerTrackingTest, ResetRestartsTheTrackerOnceAtATime) {
  auto& reseter = GameObject::Create("Reseter").AddComponent<ARReseter>();
  platform::MarkerEngine& me = platform::MarkerEngine::Instance();
  ASSERT_TRUE(me.ImageTrackerRunning());
  reseter.ResetTracking();
  EXPECT_FALSE(me.ImageTrackerRunning());
  engine.StepSeconds(0.5);
  reseter.ResetTracking();  // ignored while the first runs
  engine.StepSeconds(0.5);
  engine.Step();
  EXPECT_TRUE(me.ImageTrackerRunning());
  EXPECT_FALSE(reseter.Resetting());
  reseter.ResetTracking();  // a later reset runs again
  EXPECT_FALSE(me.ImageTrackerRunning());
  engine.StepSeconds(1.25);
  EXPECT_TRUE(me.ImageTrackerRunning());
}

TEST_F(MarkerTrackingTest, ResetParksTheTVOutsideMarkerMode) {
  auto& reseter = GameObject::Create("Reseter").AddComponent<ARReseter>();
  GameObject& tv = GameObject::Create("TVController");
  reseter.tvObject = tv;
  for (ARMode mode : {ARMode::Markerless, ARMode::Portal, ARMode::MainMenu}) {
    GameStateManager::ChooseARMode(mode);
    tv.transform().SetLocalPosition({1, 0, 2});
    reseter.ResetTracking();
    const bool parks = mode != ARMode::MainMenu;
    EXPECT_EQ(tv.transform().LocalPosition(), parks ? Vec3(1000) : Vec3(1, 0, 2)) << ToString(mode);
  }
  EXPECT_TRUE(platform::MarkerEngine::Instance().ImageTrackerRunning());
}

}  // namespace
}  // namespace norvane::testing
