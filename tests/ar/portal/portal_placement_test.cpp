// Placing the portal: the aim ray from the camera centre, the facing, the
// surface display going transparent and its collider off, presses that hit
// nothing, and the legend's placement at the origin.
#include <gtest/gtest.h>

#include <string>

#include "ar/portal/tips_legend_helper.hpp"
#include "platform/engine/layers.hpp"
#include "tests/ar/portal/portal_test_support.hpp"

namespace norvane::testing {
namespace {

using engine::Vec3;

struct AimCase {
  const char* name;
  Vec3 target;         // where the camera looks
  Vec3 cameraUp;       // the camera's up hint
  Vec3 towardsViewer;  // expected horizontal facing of the portal
};

class PortalAimTest : public PortalSceneTest, public ::testing::WithParamInterface<AimCase> {};

TEST_P(PortalAimTest, StandsOnTheAimPointFacingThePhone) {
  const AimCase& c = GetParam();
  Aim(c.target, c.cameraUp);
  Press();

  engine::Transform& p = portal.root->transform();
  EXPECT_TRUE(portal.root->ActiveSelf());
  ExpectNear(p.Position(), {c.target.x, 0, c.target.z}, 1e-3f);
  ExpectNear(p.Forward(), engine::kUp);
  ExpectNear(p.Up(), glm::normalize(c.towardsViewer));
  // The TV now takes taps; the surface display is hidden and not hit.
  EXPECT_TRUE(tv->isActive());
  EXPECT_TRUE(tvImage->Enabled());
  EXPECT_FALSE(surfaceCollider->Enabled());
  EXPECT_EQ(visualizer->meshColor, (engine::Color{0, 0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Aims, PortalAimTest,
                         ::testing::Values(AimCase{"Ahead", {0, 0, 2}, engine::kUp, {0, 0, -1}},
                                           AimCase{"AheadRight", {2, 0, 2}, engine::kUp, {-1, 0, -1}},
                                           AimCase{"Behind", {0.5f, 0, -3}, engine::kUp, {-0.5f, 0, 3}},
                                           // Straight down: the phone's top points away from the user.
                                           AimCase{"StraightDown", {0, 0, 0}, {0, 0, 1}, {0, 0, -1}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct MissCase {
  const char* name;
  Vec3 eye;
  Vec3 target;
  int surfaceLayer;
};

class PortalMissTest : public PortalSceneTest, public ::testing::WithParamInterface<MissCase> {};

TEST_P(PortalMissTest, APressThatHitsNothingDoesNothing) {
  const MissCase& c = GetParam();
  surfaceCollider->gameObject().SetLayer(c.surfaceLayer);
  camera->transform().SetPosition(c.eye);
  Aim(c.target);
  Press();

  EXPECT_FALSE(portal.root->ActiveSelf());
  ExpectNear(portal.root->transform().Position(), {0, 0, 0});
  EXPECT_FALSE(tv->isActive());
  EXPECT_FALSE(tvImage->Enabled());
  EXPECT_TRUE(surfaceCollider->Enabled());
  EXPECT_EQ(visualizer->meshColor, (engine::Color{0.541f, 0.0f, 0.796f, 0.5f}));
}

INSTANTIATE_TEST_SUITE_P(
    Misses, PortalMissTest,
    ::testing::Values(MissCase{"Sky", {0, kEye, 0}, {0, 5, 1}, engine::Layers::kDefault},
                      // The floor straight below, but 513 units away.
                      MissCase{"BeyondReach", {0, 513, 0}, {0, 0, 0.001f}, engine::Layers::kDefault},
                      MissCase{"IgnoredLayer", {0, kEye, 0}, {0, 0, 2}, engine::Layers::kIgnoreRaycast}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalSceneTest, APressWithinReachStillPlaces) {
  camera->transform().SetPosition({0, 511, 0});
  Aim({0, 0, 0.001f});
  Press();
  EXPECT_TRUE(portal.root->ActiveSelf());
}

TEST_F(PortalSceneTest, ALaterPressMovesTheSamePortalOverItsOwnFloor) {
  Aim({0, 0, 2});
  Press();
  ASSERT_FALSE(surfaceCollider->Enabled());
  // The surface is no longer hit; the portal's floor around it still is.
  camera->transform().SetPosition({1, kEye, 0});
  Aim({3, 0, 1});
  Press();
  ExpectNear(portal.root->transform().Position(), {3, 0, 1}, 1e-3f);
  ExpectNear(portal.root->transform().Up(), glm::normalize(Vec3{-2, 0, -1}));
  // Looking up still does nothing.
  Aim({3, 9, 1});
  Press();
  ExpectNear(portal.root->transform().Position(), {3, 0, 1}, 1e-3f);
}

// The place button goes on the found floor (the scenario portal_legend_buttons
// finds one); with none found it does not leave the portal in the air.
TEST_F(PortalSceneTest, TheLegendWaitsForAFloorInsteadOfPlacingThePortalInTheAir) {
  surfaceCollider->gameObject().SetActive(false);
  Aim({1, 0, 3});
  engine::GameObject& legend = engine::GameObject::Create("Legend");
  TipsLegendHelper& helper = legend.AddComponent<TipsLegendHelper>();
  helper.portalSpawner = spawner;
  helper.SpawnPortal();
  engine.StepFrames(3);

  EXPECT_FALSE(portal.root->ActiveSelf());
  EXPECT_TRUE(helper.WaitingForFloor());
  EXPECT_FALSE(tv->isActive());
}

}  // namespace
}  // namespace norvane::testing
