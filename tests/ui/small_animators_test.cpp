// Small animators at a fixed 0.25 s step: the folding panel, the gradient
// that follows a scroll view, and the time-driven poses.
#include "ui/small_animators.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/scroll_rect.hpp"
#include "platform/ui/selectable.hpp"
#include "ui/gradient_bar.hpp"
#include "ui/size_animator.hpp"

using namespace engine;

namespace {

// With both anchors and the pivot at zero, the size delta is the panel's real size and does not
// stretch with the parent. That lets the tests compare plain numbers.
GameObject& Panel(const std::string& name, Transform* parent, Vec2 size) {
  GameObject& g = GameObject::CreateUI(name, parent);
  g.transform().SetAnchors({0, 0}, {0, 0});
  g.transform().SetPivot({0, 0});
  g.transform().SetSizeDelta(size);
  return g;
}

// ---- SizeAnimator --------------------------------------------------------------

class SizeAnimatorTest : public ::testing::Test {
 protected:
  // The canvas stays inactive while the references are assigned, so the animator's first
  // activation already finds all of them.
  SizeAnimatorTest() {
    canvas.SetActive(false);
    anim.Toggle = toggle;
    anim.AnimTime = 1;
    anim.Folded = {200, 100};
    // The width of 0 is not what the panel unfolds to: the tests expect 1.1 times the parent's
    // width. Only the height of 300 is used as given.
    anim.Unfolded = {0, 300};
    // A linear curve makes progress equal to elapsed time, so each 0.25 s step covers a quarter of
    // the way.
    anim.curve = AnimationCurve::Linear(0, 0, 1, 1);
    anim._textField = textField;
    anim.toogleField = image;
    anim._textFieldRect = textField.transform();
    anim._parentRect = parent.transform();
    canvas.SetActive(true);
    engine.Step();  // first activation
  }
  Vec2 Size() const { return panel.transform().SizeDelta(); }

  // Members are built in declaration order, and the initialisers below use the engine and the
  // objects above them, so this order has to stay.
  Engine engine{EngineConfig{0.25}};
  GameObject& canvas = GameObject::CreateUI("Canvas");
  GameObject& parent = Panel("Parent", &canvas.transform(), {1000, 400});
  GameObject& panel = Panel("Panel", &parent.transform(), {250, 120});
  norvane::SizeAnimator& anim = panel.AddComponent<norvane::SizeAnimator>();
  Image& image = panel.AddComponent<Image>();
  Toggle& toggle = GameObject::CreateUI("Toggle", &canvas.transform()).AddComponent<Toggle>();
  GameObject& textField = Panel("TextField", &panel.transform(), {10, 10});
};

// The flag reads opposite to its name: IsFolded() is false in the folded state, and
// SetIsFolded(true) unfolds. At the start only the text and image are hidden. The size stays at
// the scene's 250 by 120 and does not jump to Folded, 200 by 100.
TEST_F(SizeAnimatorTest, StartsFoldedInFlagOnlyAndKeepsTheSceneSize) {
  EXPECT_FALSE(anim.IsFolded());
  EXPECT_FALSE(textField.ActiveSelf());
  EXPECT_FALSE(image.Enabled());
  EXPECT_EQ(Size(), Vec2(250, 120));
}

TEST_F(SizeAnimatorTest, ToggleOnUnfoldsToATenthMoreThanTheParentsWidth) {
  toggle.SetIsOn(true);
  // First step inside the call; the image shows at once, the text at the end.
  EXPECT_TRUE(anim.IsFolded());
  // The target is 1100 by 300, the width being 1.1 times the parent's 1000. A quarter of the way
  // from 250 by 120 gives 250 + 850 * 0.25 = 462.5 and 120 + 180 * 0.25 = 165.
  EXPECT_EQ(Size(), Vec2(462.5f, 165));
  // The text is 150 narrower than the panel at every size checked, 462.5 to 312.5 here and 1100 to
  // 950 at the end, and just as high.
  EXPECT_EQ(textField.transform().SizeDelta(), Vec2(312.5f, 165));
  EXPECT_TRUE(image.Enabled());
  EXPECT_FALSE(textField.ActiveSelf());
  // The call itself took the first quarter, so three more frames reach the full size. The text
  // appears one frame later, when the animation finishes.
  engine.StepFrames(3);
  EXPECT_EQ(Size(), Vec2(1100, 300));
  EXPECT_FALSE(textField.ActiveSelf());
  engine.Step();
  EXPECT_TRUE(textField.ActiveSelf());
  EXPECT_EQ(textField.transform().SizeDelta(), Vec2(950, 300));

  // Folding: the text and the image go only at the end.
  toggle.SetIsOn(false);
  engine.StepFrames(3);
  EXPECT_EQ(Size(), Vec2(200, 100));
  EXPECT_TRUE(textField.ActiveSelf());
  EXPECT_TRUE(image.Enabled());
  engine.Step();
  EXPECT_FALSE(textField.ActiveSelf());
  EXPECT_FALSE(image.Enabled());

  // The parent has been resized since: the next unfold follows it.
  parent.transform().SetSizeDelta({500, 400});
  toggle.SetIsOn(true);
  // Three frames reach the target and the fourth finishes. The width is 1.1 times the parent's new
  // 500, so it is read again for each unfold and not kept from the start.
  engine.StepFrames(4);
  EXPECT_FLOAT_EQ(Size().x, 550);
}

TEST_F(SizeAnimatorTest, SameValueRestartsFromTheCurrentSize) {
  anim.SetIsFolded(true);
  engine.Step();
  // Two quarters are done, one in the call and one in this step: 250 + 850 * 0.5 = 675 and 120 +
  // 180 * 0.5 = 210.
  EXPECT_EQ(Size(), Vec2(675, 210));
  anim.SetIsFolded(true);
  // The second call is not ignored. It starts a new full-length run from 675 by 210 and takes its
  // first quarter at once, giving 781.25 by 232.5.
  EXPECT_EQ(Size(), Vec2(675 + (1100 - 675) * 0.25f, 210 + 90 * 0.25f));
  engine.StepFrames(4);
  EXPECT_EQ(Size(), Vec2(1100, 300));
}

TEST_F(SizeAnimatorTest, ZeroAnimTimeAppliesTheTargetAtOnce) {
  // A zero duration would make progress a division by zero, hence the NaN check below. The text,
  // which otherwise waits for a later frame, has to be shown within the call.
  anim.AnimTime = 0;
  anim.SetIsFolded(true);
  EXPECT_EQ(Size(), Vec2(1100, 300));
  EXPECT_TRUE(textField.ActiveSelf());
  EXPECT_FALSE(std::isnan(textField.transform().SizeDelta().x));
}

// ---- GradientBar ------------------------------------------------------------------

struct GradientCase {
  const char* name;
  float reference;               // scroll position at first activation
  std::vector<float> positions;  // then scrolled to these, in order
  std::vector<float> alphas;     // opacity after each
};

class GradientBarTest : public ::testing::TestWithParam<GradientCase> {
 protected:
  Engine engine{EngineConfig{0.25}};
};

TEST_P(GradientBarTest, FollowsTheScrollOnlyNearTheReference) {
  const GradientCase& c = GetParam();
  GameObject& canvas = GameObject::CreateUI("Canvas");
  canvas.transform().SetCanvasSize({1000, 2000});
  // Kept inactive so that the scroll view is already at c.reference when the bar is first
  // activated, since that position becomes its reference.
  canvas.SetActive(false);
  GameObject& view = Panel("View", &canvas.transform(), {1000, 200});
  // Content of 3000 in a view of 1000 leaves 2000 to scroll, which the normalised positions need
  // in order to mean anything.
  GameObject& content = Panel("Content", &view.transform(), {3000, 200});
  ScrollRect& scroll = view.AddComponent<ScrollRect>();
  scroll.content = content.transform();
  scroll.vertical = false;
  GameObject& bar = Panel("Gradient", &canvas.transform(), {100, 200});
  Image& image = bar.AddComponent<Image>();
  image.color = Color{1, 0, 0, 1};
  auto& gradient = bar.AddComponent<norvane::GradientBar>();
  gradient.categoryView = scroll;
  gradient.animationCurve = AnimationCurve::Linear(0, 0, 1, 1);
  // The bar is driven through this subscription, made by hand here, so each scroll below updates
  // the opacity before the next line checks it.
  scroll.Subscribe(scroll.onValueChanged, [&gradient](Vec2) { gradient.ChangeAlpha(); });
  scroll.SetHorizontalNormalizedPosition(c.reference);
  canvas.SetActive(true);
  engine.Step();
  EXPECT_NEAR(image.color.a, c.reference, 1e-4);
  EXPECT_EQ(image.color.r, 1);
  // The image was set to red, with green 0. Green at 1 shows that the bar replaces the colour and
  // does not only change its alpha.
  EXPECT_EQ(image.color.g, 1);

  ASSERT_EQ(c.positions.size(), c.alphas.size());
  for (std::size_t i = 0; i < c.positions.size(); ++i) {
    scroll.SetHorizontalNormalizedPosition(c.positions[i]);
    // Starting from 0, position 0.8 is followed but 0.95 and 1 are too far off, so the opacity
    // stays at the last value followed, 0.5. From the middle both ends are only 0.5 away, so the
    // whole range is followed.
    EXPECT_NEAR(image.color.a, c.alphas[i], 1e-4) << "position " << c.positions[i];
  }
}

INSTANTIATE_TEST_SUITE_P(
    Scrolls, GradientBarTest,
    ::testing::Values(
        GradientCase{"FromLeftEndBeyondThresholdKeepsLast", 0, {0.5f, 0.95f, 1, 0.8f}, {0.5f, 0.5f, 0.5f, 0.8f}},
        GradientCase{"FromMiddleFollowsBothEnds", 0.5f, {1, 0, 0.25f}, {1, 0, 0.25f}},
        GradientCase{"FromRightEndBeyondThresholdKeepsLast", 1, {0.3f, 0.05f}, {0.3f, 0.3f}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- time-driven poses -----------------------------------------------------------

class PoseTest : public ::testing::Test {
 protected:
  Engine engine{EngineConfig{0.25}};
  GameObject& go = GameObject::CreateUI("Animated");
};

TEST_F(PoseTest, GuideAnimationMovesOnTheLissajousPath) {
  auto& guide = go.AddComponent<norvane::GuideAnimation>();
  guide.xRad = 100;
  guide.yRad = 50;
  guide.xMlt = 2;
  guide.yMlt = 3;
  guide.Speed = 0.5f;
  guide.Offset = {10, 20};
  for (int frame = 1; frame <= 6; ++frame) {
    engine.Step();
    // Read from the engine, not computed from the frame number, so the check uses the same clock
    // as the animation.
    const float t = static_cast<float>(engine.GameTime());
    const Vec2 p = go.transform().AnchoredPosition();
    // The factor 1.0 is xMlt * Speed = 2 * 0.5, and the 1.5 below is yMlt * Speed = 3 * 0.5. The
    // offset is added after scaling by the radius.
    EXPECT_NEAR(p.x, std::sin(t * 1.0f) * 100 + 10, 1e-3) << "t " << t;
    EXPECT_NEAR(p.y, std::sin(t * 1.5f) * 50 + 20, 1e-3) << "t " << t;
  }
}

struct LoaderCase {
  float speed;
  int frames;
  float z;  // expected angle about the local z axis
};

class LoaderTest : public PoseTest, public ::testing::WithParamInterface<LoaderCase> {};

TEST_P(LoaderTest, SpinsAboutLocalZ) {
  const LoaderCase& c = GetParam();
  go.transform().SetLocalEulerAngles({30, 0, 0});  // spins about its own z, not the world's
  go.AddComponent<norvane::Loader>().Speed = c.speed;
  engine.StepFrames(c.frames);
  // Multiplying the spin on the right applies it about the tilted local axis, while the other
  // order would be a spin about the world's z. Comparing by angle avoids trouble with different
  // Euler triples that describe one rotation.
  EXPECT_LT(Angle(go.transform().LocalRotation(), Euler({30, 0, 0}) * Euler({0, 0, c.z})), 1e-2f);
}

// The angle is speed * frames * 0.25, so 40 over 2 frames gives 20. The first frame already
// counts, unlike in the game time cases further down.
INSTANTIATE_TEST_SUITE_P(Speeds, LoaderTest,
                         ::testing::Values(LoaderCase{90, 4, 90}, LoaderCase{-90, 4, -90}, LoaderCase{40, 2, 20},
                                           LoaderCase{0, 5, 0}),
                         [](const ::testing::TestParamInfo<LoaderCase>& info) {
                           // Test names may not contain a minus sign, so -90 becomes SpeedMinus90.
                           // Only the speed goes into the name, so each row needs a different one.
                           const int speed = static_cast<int>(info.param.speed);
                           return (speed < 0 ? "SpeedMinus" : "Speed") + std::to_string(speed < 0 ? -speed : speed);
                         });

struct RotatorCase {
  const char* name;
  float speed;
  int frames;    // game time (frames - 1) * 0.25
  Vec3 degrees;  // expected pose with limits X 10, Y 20, Z 30
};

class PhoneRotatorTest : public PoseTest, public ::testing::WithParamInterface<RotatorCase> {};

TEST_P(PhoneRotatorTest, TakesThePoseOfTheGameTime) {
  const RotatorCase& c = GetParam();
  auto& rot = go.AddComponent<norvane::PhoneRotator>();
  // Three different limits, so an axis that uses the wrong one shows up in the pose.
  rot.XLimits = 10;
  rot.YLimits = 20;
  rot.ZLimits = 30;
  rot.speed = c.speed;
  engine.StepFrames(c.frames);
  EXPECT_LT(Angle(go.transform().LocalRotation(), Euler(c.degrees)), 1e-2f);
}

// As a speed this turns a quarter circle per second: 5 frames are 1 s of game time and an angle of
// pi/2, and 9 frames are 2 s and pi.
constexpr float kHalfPi = std::numbers::pi_v<float> / 2;

// At angle 0 the cosine puts x at its full 20, so the starting pose is not the identity. At pi x
// is -20 while y and z are back at 0. With speed 0 the angle stays 0 however many frames pass.
INSTANTIATE_TEST_SUITE_P(Poses, PhoneRotatorTest,
                         ::testing::Values(RotatorCase{"SpeedZeroHolds", 0, 9, {20, 0, 0}},
                                           RotatorCase{"AtTimeZero", 3, 1, {20, 0, 0}},
                                           // a = pi/2: x takes the cosine of YLimits, y the sine of XLimits.
                                           RotatorCase{"QuarterTurn", kHalfPi, 5, {0, 10, 30}},
                                           RotatorCase{"HalfTurn", kHalfPi, 9, {-20, 0, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
