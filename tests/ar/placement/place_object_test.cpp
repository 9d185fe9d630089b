// Tap-to-place: the TV follows the centre of the view while the finger is
// down, stands on floors, hangs on walls, hides off any surface, and a press
// that starts on the placed TV is a tap on it.
#include "ar/placement/place_object.hpp"

#include "tests/ar/markerless/markerless_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

class PlaceObjectTest : public MarkerlessRoomTest {};

// Heading of a transform about world up, in degrees (0 = facing +z).
float Yaw(const Transform& t) {
  return EulerAngles(t.Rotation()).y;
}

TEST_F(PlaceObjectTest, FloorPressStandsTheTvFacingThePhoneAndKeepsTheHeadingWhileHeld) {
  // 30 degrees to the right, 2 m out on the floor.
  const Vec3 hit{2 * std::sin(glm::radians(30.0f)), 0, 2 * std::cos(glm::radians(30.0f))};
  Aim(hit);
  Press();
  EXPECT_TRUE(placer->IsPlacing);
  EXPECT_EQ(visualizer->meshColor, kPlacingColor);
  engine.Step();
  EXPECT_TRUE(holder->gameObject().ActiveSelf());
  EXPECT_TRUE(Approximately(holder->Position(), hit, 1e-4f));
  EXPECT_NEAR(Yaw(*holder), 30.0f, 1e-3f);  // facing away: the screen (-z) faces the phone
  EXPECT_NEAR(EulerAngles(holder->Rotation()).x, 0.0f, 1e-3f);
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Standing);
  EXPECT_FALSE(placer->isFirstTap);

  // Turning the phone moves the TV, not its heading.
  Aim({-1, 0, 2});
  engine.Step();
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(-1, 0, 2), 1e-4f));
  EXPECT_NEAR(Yaw(*holder), 30.0f, 1e-3f);

  Release();
  EXPECT_FALSE(placer->IsPlacing);
  EXPECT_TRUE(placer->isFirstTap);
  EXPECT_EQ(visualizer->meshColor.a, 0.0f);
  // Released, it stays where it is.
  Aim({0, 0, 2});
  engine.Step();
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(-1, 0, 2), 1e-4f));

  // A new press re-aims it.
  Press();
  engine.Step();
  EXPECT_NEAR(std::fmod(Yaw(*holder) + 360.0f, 360.0f), 0.0f, 1e-3f);
}

TEST_F(PlaceObjectTest, ScaleAndHeightAdjustmentApplyOnEveryPlacementFrame) {
  placer->objectScale = 1.0f;
  placer->heightAdjustment = 0.25f;
  holder->SetLocalScale(Vec3(3));
  Aim({0, 0, 2});
  Press();
  engine.Step();
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(0, 0.25f, 2), 1e-4f));
  EXPECT_TRUE(Approximately(holder->LocalScale(), Vec3(1), 1e-6f));
}

TEST_F(PlaceObjectTest, WallHangsTheTvUprightAndTheFirstFloorFrameStillTurnsIt) {
  wall->SetActive(true);
  Aim({0, kEye, 3});
  Press();
  engine.Step();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Hanging);
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(0, kEye, 3), 1e-4f));
  // Forward straight up, local up out of the wall towards the phone.
  EXPECT_TRUE(Approximately(holder->Forward(), kUp, 1e-4f));
  EXPECT_TRUE(Approximately(holder->Up(), Vec3(0, 0, -1), 1e-4f));
  EXPECT_TRUE(placer->isFirstTap);

  // Sliding down onto the floor: stands, and is turned on this first floor frame.
  wall->SetActive(false);
  Aim({1, 0, 1});
  engine.Step();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Standing);
  EXPECT_NEAR(Yaw(*holder), 45.0f, 1e-3f);
  EXPECT_FALSE(placer->isFirstTap);
}

TEST_F(PlaceObjectTest, FromFloorToWallAndBackItStandsUprightWithItsFloorHeading) {
  wall->SetActive(true);
  Aim({1, 0, 1});  // heading 45 degrees
  Press();
  engine.Step();
  swiper->rotateObjects = {holder};
  Input::PointerMove({110, 10});  // a drag of 100 px: the axis reads 10
  swiper->OnDrag(data);
  const Quat onFloor = holder->Rotation();
  Aim({0, kEye, 3});
  engine.Step();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Hanging);
  Aim({-1, 0, 2});
  engine.Step();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Standing);
  EXPECT_TRUE(Approximately(holder->Up(), kUp, 1e-4f));
  EXPECT_LT(Angle(holder->Rotation(), onFloor), 1e-2f);
  EXPECT_NEAR(Yaw(*holder), 45.0f + 10 * 10 * TVSwiper::kGain, 1e-2f);
}

struct SurfaceCase {
  const char* name;
  float tiltDegrees;  // surface normal tilted from straight up about x
  TVPlacement expected;
};

class PlaceObjectSlopeTest : public PlaceObjectTest, public ::testing::WithParamInterface<SurfaceCase> {};

TEST_P(PlaceObjectSlopeTest, FloorLikeFromADotOfPointFour) {
  const SurfaceCase& c = GetParam();
  floor->transform().SetPositionAndRotation({0, 0, 2}, Euler({c.tiltDegrees, 0, 0}));
  floor->GetComponent<PlaneCollider>()->backFaces = true;
  manager->SetPlacementMode(c.expected == TVPlacement::Standing ? TVPlacement::Hanging : TVPlacement::Standing);
  Aim({0, 0, 2});
  Press();
  engine.Step();
  EXPECT_TRUE(holder->gameObject().ActiveSelf());
  EXPECT_EQ(manager->PlacementMode(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Slopes, PlaceObjectSlopeTest,
                         ::testing::Values(SurfaceCase{"flat", 0, TVPlacement::Standing},
                                           SurfaceCase{"dot_0_42", -65.17f, TVPlacement::Standing},
                                           SurfaceCase{"dot_0_38", -67.67f, TVPlacement::Hanging},
                                           SurfaceCase{"upright", -90, TVPlacement::Hanging}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(PlaceObjectTest, TheStandOnlyModelIsNeverHung) {
  TVModel corsa = Model(43, PlaceObject::kNeverHungTemplate);
  manager->SetSelectedModel(&corsa);
  wall->SetActive(true);
  Aim({0, kEye, 3});
  Press();
  engine.Step();
  EXPECT_FALSE(holder->gameObject().ActiveSelf());
  EXPECT_NE(manager->PlacementMode(), TVPlacement::Hanging);
  wall->SetActive(false);
  Aim({0, 0, 2});
  engine.Step();
  EXPECT_TRUE(holder->gameObject().ActiveSelf());
  manager->SetSelectedModel(nullptr);
}

TEST_F(PlaceObjectTest, NoSurfaceUnderTheViewHidesTheTvUntilOneIsHitAgain) {
  Aim({0, 0, 2});
  Press();
  engine.Step();
  AimAway();
  engine.Step();
  EXPECT_FALSE(holder->gameObject().ActiveSelf());
  Release();
  Aim({0, 0, 2});
  engine.Step();
  EXPECT_FALSE(holder->gameObject().ActiveSelf());  // released while hidden: stays hidden
  Press();
  engine.Step();
  EXPECT_TRUE(holder->gameObject().ActiveSelf());
}

TEST_F(PlaceObjectTest, APressOnThePlacedTvIsOneTapAndDoesNotMoveIt) {
  int taps = 0;
  placer->OnMarkerlessUpdated.Connect([&taps] { ++taps; });
  Aim({0, 0, 2});
  Press();
  engine.Step();
  Release();
  const Quat heading = holder->Rotation();

  Press(ScreenCentre());  // the view centre is on the TV
  Aim({0.05f, 0, 2});     // a small wobble keeps the pointer on it
  engine.StepFrames(3);
  EXPECT_EQ(taps, 1);
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(0, 0, 2), 1e-4f));
  EXPECT_FALSE(placer->isFirstTap);

  // Sliding off the TV: it follows the aim again with the heading it had.
  Aim({1.5f, 0, 2});
  engine.Step();
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(1.5f, 0, 2), 1e-4f));
  EXPECT_LT(Angle(holder->Rotation(), heading), 1e-2f);
  EXPECT_EQ(taps, 1);
}

TEST_F(PlaceObjectTest, TheTapNeedsTheTapLayerUnderThePointerToo) {
  int taps = 0;
  placer->OnMarkerlessUpdated.Connect([&taps] { ++taps; });
  holder->Find("Tap")->gameObject().SetActive(false);  // only the "TVRaycast" collider is left
  Aim({0, 0, 2});
  Press();
  engine.Step();
  Release();
  Press(ScreenCentre());
  engine.StepFrames(2);
  EXPECT_EQ(taps, 0);
  EXPECT_FALSE(placer->isFirstTap);  // still taken as a press on the TV
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(0, 0, 2), 1e-4f));
}

TEST_F(PlaceObjectTest, APointerThatMovesOntoTheTvLaterFreezesItWithoutATap) {
  int taps = 0;
  placer->OnMarkerlessUpdated.Connect([&taps] { ++taps; });
  Aim({0, 0, 2});
  Press();
  engine.Step();
  Input::PointerMove(ScreenCentre());
  Aim({0.05f, 0, 2});
  engine.Step();
  EXPECT_EQ(taps, 0);
  EXPECT_TRUE(Approximately(holder->Position(), Vec3(0, 0, 2), 1e-4f));
}

TEST_F(PlaceObjectTest, MarkerModeTapTogglesPlacementButNotAfterADrag) {
  GameStateManager::ChooseARMode(ARMode::Marker);
  const Color before = visualizer->meshColor;
  manager->SetPlacementMode(TVPlacement::Standing);
  Press();
  EXPECT_FALSE(placer->IsPlacing);
  EXPECT_EQ(visualizer->meshColor, before);
  Release();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Hanging);
  EXPECT_EQ(log.Matching("info: Placing").size(), 1u);
  Press();
  Release();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Standing);

  Press();
  Input::PointerMove({200, 10});
  swiper->OnDrag(data);
  Release();
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Standing);
  EXPECT_FALSE(swiper->IsDragging());
  EXPECT_EQ(log.Matching("info: Placing").size(), 2u);
}

TEST_F(PlaceObjectTest, PortalModeTouchAreaDoesNothing) {
  GameStateManager::ChooseARMode(ARMode::Portal);
  holder->gameObject().SetActive(false);
  manager->SetPlacementMode(TVPlacement::Hanging);
  Aim({0, 0, 2});
  Press();
  engine.Step();
  Release();
  EXPECT_FALSE(placer->IsPlacing);
  EXPECT_FALSE(holder->gameObject().ActiveSelf());
  EXPECT_EQ(manager->PlacementMode(), TVPlacement::Hanging);
  EXPECT_TRUE(log.Matching("Placing").empty());
}

TEST_F(PlaceObjectTest, ReleaseMakesTheSurfaceTransparentInItsOwnColour) {
  const Color own = visualizer->meshColor;
  visualizer->meshColor = {0.2f, 0.3f, 0.4f, 0.7f};
  Release();
  EXPECT_EQ(visualizer->meshColor, (Color{own.r, own.g, own.b, 0}));
  // A tint of the alpha alone (the tutorials' end) brings it back in its colour.
  visualizer->meshColor.a = 0.7f;
  EXPECT_EQ(visualizer->meshColor, (Color{own.r, own.g, own.b, 0.7f}));
  EXPECT_GT(own.r + own.g + own.b, 0.5f);
}

}  // namespace
}  // namespace norvane::testing
