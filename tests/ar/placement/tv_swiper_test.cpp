// The drag rotator: turns its objects by the drag's horizontal axis times
// the gain, about local up in Markerless mode and local forward in Marker
// mode.
#include "ar/placement/tv_swiper.hpp"

#include "tests/ar/markerless/markerless_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

// The axis also selects the expectation: a zero vector means the drag must leave the rotation
// alone.
struct SwipeCase {
  const char* name;
  ARMode mode;
  Vec3 axis;  // local axis it turns about; zero: not turned
};

class TVSwiperTest : public MarkerlessRoomTest, public ::testing::WithParamInterface<SwipeCase> {};

TEST_P(TVSwiperTest, TurnsByAxisTimesSpeedTimesGain) {
  const SwipeCase& c = GetParam();
  GameStateManager::ChooseARMode(c.mode);
  // Starts tilted so that local and world axes differ; from an upright pose, a turn about world up
  // would pass as one about local up.
  const Quat start = Euler({10, 20, 0});
  holder->SetRotation(start);
  // The second object starts at identity, which shows that each one turns from its own rotation
  // instead of copying the first.
  engine::GameObject& second = GameObject::Create("Second");
  swiper->rotateObjects.push_back(&second.transform());
  swiper->speed = 20;

  Input::PointerDown({100, 100});
  Input::PointerMove({250, 100});  // 150 px: the axis reads 15
  swiper->OnDrag(data);
  // Holds in the modes that turn nothing as well: a drag is recorded whatever the mode, until the
  // pointer goes up.
  EXPECT_TRUE(swiper->IsDragging());
  const float angle = 15.0f * 20.0f * TVSwiper::kGain;
  // Multiplying on the right turns about the object's own axis. The angle is 15 * 20 = 300 times
  // the gain.
  const Quat expected = c.axis == Vec3(0) ? start : start * AngleAxis(angle, c.axis);
  EXPECT_LT(Angle(holder->Rotation(), expected), 1e-3f);
  EXPECT_LT(Angle(second.transform().Rotation(), c.axis == Vec3(0) ? Identity() : AngleAxis(angle, c.axis)), 1e-3f);
  swiper->OnPointerUp(data);
  EXPECT_FALSE(swiper->IsDragging());
}

INSTANTIATE_TEST_SUITE_P(Modes, TVSwiperTest,
                         ::testing::Values(SwipeCase{"markerless", ARMode::Markerless, kUp},
                                           SwipeCase{"marker", ARMode::Marker, kForward},
                                           SwipeCase{"portal", ARMode::Portal, Vec3(0)},
                                           SwipeCase{"menu", ARMode::MainMenu, Vec3(0)}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(MarkerlessRoomTest, ResetRotationWithTheUnsetStartRotationGivesIdentity) {
  holder->SetRotation(Euler({0, 70, 0}));
  // Reset replaces the rotation rather than adding to it, so the 70 degree heading vanishes. An
  // unset start must still yield a valid rotation, with no NaN.
  swiper->ResetRotation();
  EXPECT_LT(Angle(holder->Rotation(), Identity()), 1e-4f);
  EXPECT_FALSE(std::isnan(holder->Rotation().w));
  swiper->startRotation = Euler({0, 30, 0});
  swiper->ResetRotation();
  EXPECT_LT(Angle(holder->Rotation(), Euler({0, 30, 0})), 1e-3f);
}

}  // namespace
}  // namespace norvane::testing
