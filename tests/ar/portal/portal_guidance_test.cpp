// Portal guidance: the top tip and moving-phone tutorial started by the
// scene, the tint, the legend with its bottom panel one frame ahead, the
// collider switched on at its end; the legend's buttons; the opening report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "ar/placement/mesh_visualizer.hpp"
#include "ar/portal/markerless_portal_tips_controller.hpp"
#include "ar/portal/tips_legend_helper.hpp"
#include "platform/ui/graphic.hpp"
#include "tests/core/core_test_support.hpp"

namespace norvane::testing {
namespace {

// What each drawn frame shows, and the state behind it.
struct Frame {
  double time;
  bool topTip, stash, tutorialShowing, tutorialDone, legendStarted, legendShowing, legendDone, collider;
};

class PortalGuidanceTest : public CoreTest {
 protected:
  static constexpr double kStep = 0.125;  // exact in binary: the 3 s counts end on a frame

  PortalGuidanceTest() {
    engine.SetFixedStep(kStep);
    manager = &MakeManager();
    engine::GameObject& surface = engine::GameObject::Create("Surface");
    visualizer = &surface.AddComponent<MeshVisualizer>();
    visualizer->meshColor = {0.1f, 0.2f, 0.3f, 0.5f};
    collider = &surface.AddComponent<engine::MeshCollider>();
    collider->SetEnabled(false);

    topTip = &engine::GameObject::CreateUI("TopTip");
    topTip->SetActive(false);
    stash = &engine::GameObject::CreateUI("BottomStash");
    stash->SetActive(false);

    engine::GameObject& tips = engine::GameObject::Create("Tips");
    controller = &tips.AddComponent<MarkerlessPortalTipsController>();
    controller->topTip = topTip;
    controller->bottomStash = stash;
    controller->phoneMovingTutorial = &Panel("PhoneMovingTutorial");
    controller->shortLegend = &Panel("ShortLegend");
    controller->meshVisualizer = visualizer;
    controller->meshCollider = collider;
    drawn_ = engine.Render.Connect([this] {
      frames.push_back({engine.GameTime(), topTip->ActiveSelf(), stash->ActiveSelf(),
                        Showing(controller->phoneMovingTutorial), controller->movingPhoneTutorialIsShown,
                        controller->shortLegend->RunningCoroutines() > 0 || Showing(controller->shortLegend),
                        Showing(controller->shortLegend), controller->shortLegendIsShown(), collider->Enabled()});
    });
    engine.Step();
    frames.clear();
  }

  ScreenHider& Panel(const char* name) {
    engine::GameObject& g = engine::GameObject::CreateUI(name);
    ScreenHider& h = g.AddComponent<ScreenHider>();
    h.Method = HideMethod::Fade;
    h.AnimTime = 0.25f;
    h.Group = &g.AddComponent<engine::CanvasGroup>();
    h.Group->SetAlpha(0);
    return h;
  }
  static bool Showing(const engine::Ref<ScreenHider>& h) {
    return h->gameObject().ActiveInHierarchy() && h->Group->Alpha() > 0;
  }

  void Run(double seconds) { engine.StepSeconds(seconds); }
  // Index of the first recorded frame where `f` holds; frames.size() if none.
  std::size_t First(const std::function<bool(const Frame&)>& f) const {
    return static_cast<std::size_t>(std::find_if(frames.begin(), frames.end(), f) - frames.begin());
  }
  void ExpectNothingShown() const {
    for (const Frame& f : frames) {
      EXPECT_FALSE(f.topTip || f.stash || f.tutorialShowing || f.legendShowing || f.collider) << "at " << f.time;
    }
  }

  GameStateManager* manager = nullptr;
  MeshVisualizer* visualizer = nullptr;
  engine::MeshCollider* collider = nullptr;
  engine::GameObject* topTip = nullptr;
  engine::GameObject* stash = nullptr;
  MarkerlessPortalTipsController* controller = nullptr;
  std::vector<Frame> frames;

 private:
  engine::ScopedConnection drawn_;
};

TEST_F(PortalGuidanceTest, TipsThenLegendInOrder) {
  const double start = engine.GameTime();
  controller->ShowTip();
  controller->ShowTip();
  EXPECT_TRUE(topTip->ActiveSelf());
  controller->ShowTutorialForUnityButton();
  controller->ShowTutorialForUnityButton();
  EXPECT_EQ(controller->RunningCoroutines(), 2u);  // one tutorial, one legend
  Run(9);

  const std::size_t tutorialDone = First([](const Frame& f) { return f.tutorialDone; });
  const std::size_t stashOn = First([](const Frame& f) { return f.stash; });
  const std::size_t legendOn = First([](const Frame& f) { return f.legendStarted; });
  const std::size_t legendDone = First([](const Frame& f) { return f.legendDone; });
  ASSERT_LT(legendDone, frames.size());

  // The tutorial counts 3 s of frame time, then the surface takes 178/255.
  EXPECT_NEAR(frames[tutorialDone].time - start, 3.0, kStep);
  EXPECT_FALSE(frames[tutorialDone].tutorialShowing && frames[tutorialDone + 2].tutorialShowing);
  EXPECT_EQ(visualizer->meshColor, (engine::Color{0.1f, 0.2f, 0.3f, 178.0f / 255.0f}));
  EXPECT_FALSE(frames[tutorialDone - 1].collider);
  // Two seconds later the top tip goes and the bottom panel comes; the
  // frame after, the legend starts to show.
  EXPECT_NEAR(frames[stashOn].time - frames[tutorialDone].time, 2.0, kStep);
  EXPECT_FALSE(frames[stashOn].topTip);
  EXPECT_FALSE(frames[stashOn].legendStarted);
  EXPECT_EQ(legendOn, stashOn + 1);
  // Three seconds of legend; then the tip is back and the collider on.
  EXPECT_NEAR(frames[legendDone].time - frames[stashOn].time, 3.0 + kStep, kStep);
  EXPECT_TRUE(frames[legendDone].topTip);
  EXPECT_TRUE(frames[legendDone].collider);
  EXPECT_FALSE(frames[legendDone - 1].collider);
  EXPECT_TRUE(frames.back().stash);  // the bottom panel stays
  EXPECT_FALSE(frames.back().legendShowing);

  // Nothing runs again.
  controller->ShowTip();
  controller->ShowTutorialForUnityButton();
  EXPECT_EQ(controller->RunningCoroutines(), 0u);
}

TEST_F(PortalGuidanceTest, ALegendRequestedFirstWaitsForTheTips) {
  controller->ShowTutorialForUnityButton();
  Run(10);
  ExpectNothingShown();
  controller->ShowTip();
  Run(9);
  EXPECT_TRUE(controller->shortLegendIsShown());
  EXPECT_TRUE(collider->Enabled());
}

TEST_F(PortalGuidanceTest, ModelAnnouncementsStartNothing) {
  manager->TVModelChanged.Raise(&catalogue->TVs[0].AvailableModels[0]);
  Run(6);
  ExpectNothingShown();
}

TEST_F(PortalGuidanceTest, TheLegendButtonRequestsTheLegend) {
  engine::GameObject& g = engine::GameObject::Create("Legend");
  TipsLegendHelper& helper = g.AddComponent<TipsLegendHelper>();
  helper.tipsController = controller;
  helper.ShowShortLegend();
  // Buttons without their targets do nothing.
  helper.SpawnPortal();
  helper.SwitchPosition();
  controller->ShowTip();
  Run(9);
  EXPECT_TRUE(controller->shortLegendIsShown());
}

TEST_F(PortalGuidanceTest, EachSceneInstanceReportsTheOpeningOnce) {
  auto portals = [this] {
    return std::count(client->calls.begin(), client->calls.end(), "event|Portals|Opened|Portal|0");
  };
  engine::GameObject::Create("Statistics").AddComponent<PortalMarkerlessStatistics>();
  Run(1);
  EXPECT_EQ(portals(), 1);
  engine::GameObject::Create("Statistics").AddComponent<PortalMarkerlessStatistics>();
  Run(1);
  EXPECT_EQ(portals(), 2);
}

}  // namespace
}  // namespace norvane::testing
