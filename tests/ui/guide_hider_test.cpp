// The guide hider: a marker found hides an active guide and deactivates its
// holder AnimTime seconds later; an inactive guide ignores markers.
#include "ui/guide_hider.hpp"

#include <gtest/gtest.h>

#include <string>

#include "core/game_state_manager.hpp"
#include "platform/engine/engine.hpp"
#include "ui/screen_hider.hpp"

using namespace engine;
using norvane::GameStateManager;
using norvane::PartnerID;

namespace {

class GuideHiderTest : public ::testing::Test {
 protected:
  GuideHiderTest() {
    GameStateManager::ResetStatics();
    manager = &GameObject::Create("StateManager").AddComponent<GameStateManager>();
    hider.ShiftTo = Vec3(100, 0, 0);
    hider.Curve = AnimationCurve::Linear(0, 0, 1, 1);
    guideHider.Hider = hider;
    engine.Step();  // first activation: the guide hider subscribes; game time 0
  }
  ~GuideHiderTest() override { GameStateManager::ResetStatics(); }
  float X() const { return guide.transform().AnchoredPosition().x; }

  Engine engine{EngineConfig{0.25}};
  GameStateManager* manager = nullptr;
  GameObject& parent = GameObject::CreateUI("Canvas");
  GameObject& holder = GameObject::CreateUI("GuideHolder", &parent.transform());
  norvane::GuideHider& guideHider = holder.AddComponent<norvane::GuideHider>();
  GameObject& guide = GameObject::CreateUI("Guide", &holder.transform());
  norvane::ScreenHider& hider = guide.AddComponent<norvane::ScreenHider>();
};

TEST_F(GuideHiderTest, MarkerFoundHidesTheGuideThenDeactivatesTheHolder) {
  manager->NotifyFound(PartnerID::Ardena);
  EXPECT_EQ(hider.RunningCoroutines(), 1u);  // the hide animation
  engine.Step();                             // game time 0.25
  // A later Show of the guide does not cancel the holder's deactivation.
  hider.Show();
  engine.StepFrames(2);  // 0.75
  EXPECT_TRUE(holder.ActiveSelf());
  engine.Step();  // 1.0 == AnimTime
  EXPECT_FALSE(holder.ActiveSelf());

  // The next marker finds the holder inactive: the guide is left as it is.
  const bool guideActive = guide.ActiveSelf();
  const float x = X();
  manager->NotifyFound(PartnerID::Belmira);
  engine.StepFrames(8);
  EXPECT_EQ(guide.ActiveSelf(), guideActive);
  EXPECT_FLOAT_EQ(X(), x);
  EXPECT_FALSE(holder.ActiveSelf());
}

TEST_F(GuideHiderTest, TheGuideSlidesOutUntilTheHolderGoesInactive) {
  manager->NotifyFound(PartnerID::NorvaneAR_Marker);
  engine.StepFrames(3);  // game time 0.75
  EXPECT_FLOAT_EQ(X(), 75);
  EXPECT_TRUE(holder.ActiveSelf());
  // Timed waits resume before the end of the frame: the holder goes inactive
  // in the frame where AnimTime has passed, before the guide's last step.
  engine.Step();
  EXPECT_FALSE(holder.ActiveSelf());
  EXPECT_FLOAT_EQ(X(), 75);
}

struct InactiveCase {
  const char* name;
  bool holderActive;
  bool parentActive;
};

class GuideHiderInactiveTest : public GuideHiderTest, public ::testing::WithParamInterface<InactiveCase> {};

TEST_P(GuideHiderInactiveTest, MarkerFoundChangesNothing) {
  const InactiveCase& c = GetParam();
  holder.SetActive(c.holderActive);
  parent.SetActive(c.parentActive);
  guide.transform().SetAnchoredPosition({10, 0});
  manager->NotifyFound(PartnerID::Corvina);
  engine.StepFrames(8);
  EXPECT_EQ(holder.ActiveSelf(), c.holderActive);
  EXPECT_TRUE(guide.ActiveSelf());
  EXPECT_FLOAT_EQ(X(), 10);
  // Still subscribed while inactive: back in view, the next marker hides it.
  holder.SetActive(true);
  parent.SetActive(true);
  manager->NotifyFound(PartnerID::Corvina);
  engine.StepFrames(5);
  EXPECT_FALSE(holder.ActiveSelf());
}

INSTANTIATE_TEST_SUITE_P(States, GuideHiderInactiveTest,
                         ::testing::Values(InactiveCase{"HolderInactive", false, true},
                                           InactiveCase{"ParentInactive", true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
