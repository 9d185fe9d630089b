// The TV holder: one instance under it at a time, posed by mode and placement
// on the template's reference points; the marker-mode TV flag; the stand and
// wall-shadow switch; the reset of the chosen model.
#include "ar/tv/tv_scene_controller.hpp"

#include <gtest/gtest.h>

#include <string>

#include "ar/tv/leg_toggle.hpp"
#include "ar/marker/tracking_controller.hpp"
#include "ar/tv/tv_resetter.hpp"
#include "tests/ar/ar_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

// Drives the component that keeps one instance of the chosen TV as its child, and the switch that
// shows a TV's leg or its wall shadow. Most tests set the mode and placement on the game state
// manager, add the component under test, then change the model or placement; the manager's events
// carry the change over. A holder has to exist before a model is chosen, because adding it clears
// the selection. Results are read from local poses, handler counts and the static
// IsOneOrMoreTVEnabled flag, which outlives any single holder.
class TVSceneControllerTest : public ARTest {
 protected:
  // No frame is stepped here: once AddComponent returns, the holder has already subscribed to the
  // manager and switched its object off. A manager must therefore exist first.
  TVSceneController& Holder() {
    GameObject& go = GameObject::Create("Holder");
    return go.AddComponent<TVSceneController>();
  }
};

// Compares plain components, not rotations, so an angle read back as 360 would fail against 0.
void ExpectVec(Vec3 got, Vec3 want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-4) << what;
  EXPECT_NEAR(got.y, want.y, 1e-4) << what;
  EXPECT_NEAR(got.z, want.z, 1e-4) << what;
}

struct PoseCase {
  const char* name;
  ARMode mode;
  int diagonal;  // 43 has a pivot, 55 has none
  TVPlacement placement;
  Vec3 euler;
  // The template's reference point with y and z swapped and negated: hanging by Vesa (0, 0.4,
  // 0.02) gives (0, -0.02, -0.4). Without a usable point it stays at zero.
  Vec3 position;
};

class TVPoseTest : public TVSceneControllerTest, public ::testing::WithParamInterface<PoseCase> {};

TEST_P(TVPoseTest, PosesByModeAndPlacement) {
  const PoseCase& c = GetParam();
  GameStateManager& m = Manager(c.mode);
  // Placement is set before the holder exists, so the pose must come from the manager's current
  // state when the model arrives, not from a placement event.
  m.SetPlacementMode(c.placement);
  TVSceneController& holder = Holder();
  Choose(m, c.diagonal);
  Transform* tv = holder.CurrentTV();
  ASSERT_NE(tv, nullptr);
  ExpectVec(tv->LocalEulerAngles(), c.euler, "rotation");
  ExpectVec(tv->LocalPosition(), c.position, "position");
  // Posing a TV in markerless or portal mode has to leave this flag down; only marker mode raises
  // it.
  EXPECT_EQ(TrackingController::IsOneOrMoreTVEnabled, c.mode == ARMode::Marker);
}

// Vesa (0, 0.4, 0.02) and pivot (0, 0.1, 0.03) on the 43; Vesa (0, 0.5, 0.04)
// and no pivot on the 55.
INSTANTIATE_TEST_SUITE_P(
    Table, TVPoseTest,
    ::testing::Values(
        PoseCase{"MarkerHangingOnTheMount", ARMode::Marker, 43, TVPlacement::Hanging, {90, 0, 0}, {0, -0.02f, -0.4f}},
        PoseCase{"MarkerStandingOnThePivot", ARMode::Marker, 43, TVPlacement::Standing, {90, 0, 0}, {0, -0.03f, -0.1f}},
        PoseCase{"MarkerStandingWithoutPivot", ARMode::Marker, 55, TVPlacement::Standing, {90, 0, 0}, {0, 0, 0}},
        PoseCase{"MarkerHangingWithoutPivot", ARMode::Marker, 55, TVPlacement::Hanging, {90, 0, 0}, {0, -0.04f, -0.5f}},
        PoseCase{"MarkerlessHanging", ARMode::Markerless, 43, TVPlacement::Hanging, {90, 0, 0}, {0, -0.02f, -0.4f}},
        PoseCase{"MarkerlessStanding", ARMode::Markerless, 43, TVPlacement::Standing, {0, 0, 0}, {0, 0, 0}},
        PoseCase{"PortalKeepsTheTemplatePose", ARMode::Portal, 43, TVPlacement::Hanging, {0, 0, 0}, {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TVSceneControllerTest, StartsWithoutAModelAndInactive) {
  GameStateManager& m = Manager(ARMode::Marker);
  Choose(m, 43);
  // Makes sure there is a selection to lose; otherwise the null check after Holder() would prove
  // nothing.
  ASSERT_NE(m.SelectedModel(), nullptr);
  TVSceneController& holder = Holder();
  EXPECT_EQ(m.SelectedModel(), nullptr);
  EXPECT_FALSE(holder.gameObject().ActiveSelf());
  EXPECT_FALSE(holder.GetTVState());
  EXPECT_EQ(holder.transform().ChildCount(), 0u);
}

TEST_F(TVSceneControllerTest, InactiveHolderFollowsModelAndPlacementWithOneInstance) {
  GameStateManager& m = Manager(ARMode::Marker);
  TVSceneController& holder = Holder();
  Choose(m, 43);
  Transform* first = holder.CurrentTV();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->gameObject().Name(), "Probe_43");
  // A Ref tests false once its object is destroyed, which the raw pointer cannot show.
  Ref<Transform> old = first;
  Choose(m, 55);
  EXPECT_FALSE(old);  // destroyed before the new one came
  EXPECT_EQ(holder.transform().ChildCount(), 1u);
  EXPECT_EQ(holder.CurrentTV()->gameObject().Name(), "Probe_55");

  // The 55 has no pivot, so standing brings it back to the origin while hanging still uses its
  // Vesa point.
  m.SetPlacementMode(TVPlacement::Hanging);
  ExpectVec(holder.CurrentTV()->LocalPosition(), {0, -0.04f, -0.5f}, "hanging");
  m.SetPlacementMode(TVPlacement::Standing);
  ExpectVec(holder.CurrentTV()->LocalPosition(), {0, 0, 0}, "standing");
  // The holder was inactive throughout, so its handlers must work without the object being
  // enabled.
  EXPECT_FALSE(holder.gameObject().ActiveSelf());
}

TEST_F(TVSceneControllerTest, ClearingKeepsTheFlagUntilTheNextPose) {
  GameStateManager& m = Manager(ARMode::Marker);
  TVSceneController& holder = Holder();
  Choose(m, 43);
  EXPECT_TRUE(TrackingController::IsOneOrMoreTVEnabled);
  // Called straight on the holder, so only its instance goes; no pose follows and the flag keeps
  // its last value.
  holder.ModelChanged(nullptr);
  EXPECT_FALSE(holder.GetTVState());
  EXPECT_TRUE(TrackingController::IsOneOrMoreTVEnabled);
  // A placement change runs the pose step even with no TV under the holder, and that step lowers
  // the flag.
  m.SetPlacementMode(TVPlacement::Hanging);
  EXPECT_FALSE(TrackingController::IsOneOrMoreTVEnabled);
}

TEST_F(TVSceneControllerTest, MarkerDetectionReposesOnlyInMarkerMode) {
  GameStateManager& m = Manager(ARMode::Marker);
  for (ARMode mode : {ARMode::Marker, ARMode::Markerless}) {
    GameStateManager::ChooseARMode(mode);
    TVSceneController& holder = Holder();
    Choose(m, 43);
    // An angle no pose uses, so that a return to 90 degrees about x can only come from the found
    // event.
    holder.CurrentTV()->SetLocalEulerAngles({1, 2, 3});
    // Choosing the model in marker mode has already raised the flag; it is lowered by hand to see
    // whether detection raises it again.
    TrackingController::IsOneOrMoreTVEnabled = false;
    m.NotifyFound(PartnerID::Ardena);
    const bool marker = mode == ARMode::Marker;
    EXPECT_EQ(TrackingController::IsOneOrMoreTVEnabled, marker) << ToString(mode);
    EXPECT_EQ(Approximately(holder.CurrentTV()->LocalEulerAngles(), Vec3(90, 0, 0), 1e-3f), marker) << ToString(mode);
    // Removes this pass's holder so that it does not answer the events of the next pass.
    GameObject::DestroyImmediate(&holder.gameObject());
  }
}

TEST_F(TVSceneControllerTest, DestroyedHolderLeavesTheEvents) {
  GameStateManager& m = Manager(ARMode::Marker);
  // Counts are taken before the holder exists, so handlers that others have connected do not
  // matter.
  const std::size_t placement = m.TVPlacementChanged.HandlerCount();
  const std::size_t model = m.TVModelChanged.HandlerCount();
  const std::size_t found = m.OnTrackingFound.HandlerCount();
  TVSceneController& holder = Holder();
  // Shows that the holder did subscribe; without this, equal counts after its destruction would
  // say nothing.
  EXPECT_EQ(m.OnTrackingFound.HandlerCount(), found + 1);
  GameObject::DestroyImmediate(&holder.gameObject());
  EXPECT_EQ(m.TVPlacementChanged.HandlerCount(), placement);
  EXPECT_EQ(m.TVModelChanged.HandlerCount(), model);
  EXPECT_EQ(m.OnTrackingFound.HandlerCount(), found);
}

// ---- stand and wall shadow ---------------------------------------------------

class LegToggleTest : public ARTest {
 protected:
  LegToggle& Make() {
    GameObject& root = GameObject::Create("TV");
    root.SetActive(false);  // as in a template: fields set before it wakes
    GameObject& leg = GameObject::Create("Leg", &root.transform());
    GameObject& shadow = GameObject::Create("WallShadow", &root.transform());
    LegToggle& t = root.AddComponent<LegToggle>();
    t.Leg = leg;
    t.WallShadow = shadow;
    // Waking the root is what first poses the leg and shadow, so both references must be set by
    // now. The placement handler is connected later, at the next engine step.
    root.SetActive(true);
    return t;
  }
};

TEST_F(LegToggleTest, FollowsThePlacementFromItsFirstFrame) {
  GameStateManager& m = Manager(ARMode::Marker);
  m.SetPlacementMode(TVPlacement::Hanging);
  LegToggle& t = Make();
  EXPECT_FALSE(t.Leg->ActiveSelf());  // enabled: posed at once
  EXPECT_TRUE(t.WallShadow->ActiveSelf());
  engine.Step();  // first activation subscribes
  m.SetPlacementMode(TVPlacement::Standing);
  EXPECT_TRUE(t.Leg->ActiveSelf());
  EXPECT_FALSE(t.WallShadow->ActiveSelf());
  m.SetPlacementMode(TVPlacement::Hanging);
  EXPECT_FALSE(t.Leg->ActiveSelf());
  EXPECT_TRUE(t.WallShadow->ActiveSelf());
}

TEST_F(LegToggleTest, UnsubscribesOnDestroyUnlessClosing) {
  GameStateManager& m = Manager(ARMode::Marker);
  const std::size_t before = m.TVPlacementChanged.HandlerCount();
  LegToggle& a = Make();
  LegToggle& b = Make();
  engine.Step();
  EXPECT_EQ(m.TVPlacementChanged.HandlerCount(), before + 2);
  GameObject::DestroyImmediate(&a.gameObject());
  EXPECT_EQ(m.TVPlacementChanged.HandlerCount(), before + 1);
  m.OnApplicationQuit();
  // The rest holds only while closing: destroying b then leaves its handler in the event, so the
  // count stays at before + 1 instead of falling back to before.
  ASSERT_TRUE(GameStateManager::IsClosing());
  GameObject::DestroyImmediate(&b.gameObject());
  EXPECT_EQ(m.TVPlacementChanged.HandlerCount(), before + 1);
  m.SetPlacementMode(TVPlacement::Standing);  // the left-over handler is never called
}

TEST_F(TVSceneControllerTest, ResetterClearsTheModelWhenItsSceneStarts) {
  GameStateManager& m = Manager(ARMode::Marker);
  Choose(m, 43);
  // Adding the component changes nothing yet; the model is cleared in the first engine step.
  GameObject::Create("Resetter").AddComponent<TVResetter>();
  EXPECT_NE(m.SelectedModel(), nullptr);
  engine.Step();
  EXPECT_EQ(m.SelectedModel(), nullptr);
}

}  // namespace
}  // namespace norvane::testing
