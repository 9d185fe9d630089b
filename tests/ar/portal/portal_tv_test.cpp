// The TV inside the portal: one instance of the chosen model at the standing
// or hanging pivot, switched by taps once the portal stands, the state kept
// across model changes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/ar/portal/portal_test_support.hpp"

namespace norvane::testing {
namespace {

using engine::Vec3;

class PortalTVTest : public PortalSceneTest {
 protected:
  // Pitch of the TV in its pivot's frame, degrees in (-180, 180].
  static float Pitch(const engine::GameObject& g) {
    float x = g.transform().LocalEulerAngles().x;
    return x > 180 ? x - 360 : x;
  }
  engine::GameObject* Leg() const { return &tv->currentTV->transform().Find("Leg")->gameObject(); }

  void ExpectStanding() {
    ASSERT_TRUE(tv->currentTV);
    EXPECT_EQ(tv->currentTVPositionState, PortalTVPositionState::Standing);
    EXPECT_EQ(tv->activePivot.Get(), portal.standingPivot);
    ExpectNear(tv->currentTV->transform().Position(), portal.standingPivot->Position());
    EXPECT_NEAR(Pitch(*tv->currentTV), 0, 1e-3);
    EXPECT_TRUE(Leg()->ActiveSelf());
  }
  void ExpectHanging() {
    ASSERT_TRUE(tv->currentTV);
    EXPECT_EQ(tv->currentTVPositionState, PortalTVPositionState::Hanging);
    EXPECT_EQ(tv->activePivot.Get(), portal.hangingPivot);
    ExpectNear(tv->currentTV->transform().Position(), portal.hangingPivot->Position());
    EXPECT_NEAR(Pitch(*tv->currentTV), -10, 1e-3);
    EXPECT_FALSE(Leg()->ActiveSelf());
  }

  // What the state manager raises when a model of the current line is chosen.
  void Announce(const TVModel* m) { manager->TVModelChanged.Raise(m); }

  TVModel a = ModelOf(StandTV("TV_A"));
  TVModel b = ModelOf(StandTV("TV_B"));
};

TEST_F(PortalTVTest, TapsBeforeThePortalStandsAreIgnored) {
  Announce(&a);
  Tap();
  Tap();
  Tap();
  ExpectStanding();
}

TEST_F(PortalTVTest, TapsAlternateStandingAndHangingOncePlaced) {
  Announce(&a);
  Aim({0, 0, 2});
  Press();
  ExpectStanding();
  Tap();
  ExpectHanging();
  Tap();
  ExpectStanding();
  // Still a child of the pivot it was created under.
  EXPECT_EQ(tv->currentTV->transform().Parent(), portal.standingPivot);
}

TEST_F(PortalTVTest, AModelChangeKeepsTheStateAndReplacesTheInstance) {
  Announce(&a);
  engine::Ref<engine::GameObject> first = tv->currentTV;
  tv->SwitchPositionFromEditor();  // whatever the tap switch says
  Announce(&b);
  engine.Step();
  EXPECT_FALSE(first);
  EXPECT_EQ(tv->currentTV->Name(), "TV_B");
  EXPECT_EQ(tv->currentTV->transform().Parent(), portal.hangingPivot);
  ExpectHanging();
  EXPECT_EQ(portal.standingPivot->ChildCount() + portal.hangingPivot->ChildCount(), 1u);
  // The new instance faces the doorway exactly as its pivot does.
  EXPECT_LT(engine::Angle(tv->currentTV->transform().Rotation(),
                          portal.hangingPivot->Rotation() * engine::Euler({-10, 0, 0})),
            1e-2f);
}

TEST_F(PortalTVTest, PlacingAHangingTVKeepsItsStandHidden) {
  Announce(&a);
  tv->SwitchPositionFromEditor();
  Aim({0, 0, 2});
  Press();  // the portal activates, and with it the TV's own stand switch
  engine.Step();
  ExpectHanging();
}

TEST_F(PortalTVTest, TemplatesWithoutTagOrStandSwitchOnlyMove) {
  TVModel plain = ModelOf(StandTV("Plain", /*tagged=*/false, /*legToggle=*/false));
  Announce(&plain);
  tv->SwitchPositionFromEditor();
  ExpectNear(tv->currentTV->transform().Position(), portal.hangingPivot->Position());
  EXPECT_NEAR(Pitch(*tv->currentTV), 0, 1e-3);
  EXPECT_TRUE(Leg()->ActiveSelf());
}

TEST_F(PortalTVTest, SwitchingWithoutATVChangesOnlyTheState) {
  tv->SwitchPositionFromEditor();
  EXPECT_EQ(tv->currentTVPositionState, PortalTVPositionState::Hanging);
  EXPECT_FALSE(tv->currentTV);
  Announce(&a);
  ExpectHanging();
  Announce(nullptr);
  engine.Step();
  EXPECT_FALSE(tv->currentTV);
  EXPECT_EQ(portal.hangingPivot->ChildCount(), 0u);
}

TEST_F(PortalTVTest, ADisabledControllerIgnoresModelsAndTaps) {
  Aim({0, 0, 2});
  Press();
  tv->DisablePortalController();
  EXPECT_FALSE(tvImage->Enabled());
  tv->SetEnabled(false);
  Announce(&a);
  EXPECT_FALSE(tv->currentTV);
  tv->SetEnabled(true);
  Announce(&b);
  Tap();
  ExpectStanding();
}

}  // namespace
}  // namespace norvane::testing
