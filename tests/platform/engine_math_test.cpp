// World conventions: y up, z forward, x right; Euler degrees applied z, x, y.
#include <gtest/gtest.h>

#include "platform/engine/engine.hpp"

using namespace engine;

namespace {

// Checks rotation, hierarchy, panel layout and convex hull results against values worked out by
// hand. The rotation tests turn the forward and up axes and compare directions, which shows order
// and sign more plainly than quaternion components. The transform tests build small parent and
// child trees inside a local Engine, then read back world and local values after each change, so
// their steps depend on the ones before.
struct EulerCase {
  const char* name;
  Vec3 euler;
  Vec3 forward;  // where the forward axis points
  Vec3 up;
};

class EulerTest : public ::testing::TestWithParam<EulerCase> {};

TEST_P(EulerTest, RotatesAxesAndRoundTrips) {
  const auto& c = GetParam();
  Quat q = Euler(c.euler);
  EXPECT_TRUE(Approximately(q * kForward, c.forward));
  EXPECT_TRUE(Approximately(q * kUp, c.up));
  // Compares rotations, not angle triples, because different triples can describe the same
  // rotation, notably at 90 degrees of pitch.
  EXPECT_LT(Angle(Euler(EulerAngles(q)), q), 0.01f);
}

// LookDownThenTurnRight fixes the order: x turns up to (0,0,1), then y turns that to (1,0,0).
// AllThreeAxes builds its expectation from single-axis rotations; forward leaves out the z roll,
// which cannot move the z axis.
INSTANTIATE_TEST_SUITE_P(Table, EulerTest,
                         ::testing::Values(EulerCase{"Identity", {0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                           EulerCase{"TurnRight", {0, 90, 0}, {1, 0, 0}, {0, 1, 0}},
                                           EulerCase{"LookDown", {90, 0, 0}, {0, -1, 0}, {0, 0, 1}},
                                           EulerCase{"RollLeft", {0, 0, 90}, {0, 0, 1}, {-1, 0, 0}},
                                           // z first, then x, then y
                                           EulerCase{"LookDownThenTurnRight", {90, 90, 0}, {0, -1, 0}, {1, 0, 0}},
                                           EulerCase{
                                               "AllThreeAxes",
                                               {30, 45, 60},
                                               Euler({0, 45, 0}) * (Euler({30, 0, 0}) * kForward),
                                               Euler({0, 45, 0}) * (Euler({30, 0, 0}) * (Euler({0, 0, 60}) * kUp))}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MathTest, LookRotation) {
  struct Case {
    Vec3 fwd, up, expectUp;
  };
  // The up hint need not be perpendicular to forward. For {0,1,1}, removing the part of kUp along
  // forward leaves (0,0.5,-0.5), hence the normalised {0,1,-1}. Looking straight down takes
  // kForward as its hint, since kUp would be parallel to the view.
  for (const Case& c : {Case{{1, 0, 0}, kUp, kUp}, Case{{0, 0, -1}, kUp, kUp}, Case{{0, -1, 0}, kForward, kForward},
                        Case{{0, 1, 1}, kUp, glm::normalize(Vec3{0, 1, -1})}}) {
    Quat q = LookRotation(c.fwd, c.up);
    EXPECT_TRUE(Approximately(q * kForward, glm::normalize(c.fwd)));
    EXPECT_TRUE(Approximately(q * kUp, c.expectUp));
  }
  EXPECT_TRUE(Approximately(LookRotation(Vec3(0)) * kForward, kForward));  // degenerate: identity
}

TEST(TransformTest, WorldAndLocalPoses) {
  Engine engine;
  GameObject& parent = GameObject::Create("parent");
  parent.transform().SetPosition({1, 2, 3});
  parent.transform().SetLocalEulerAngles({0, 90, 0});
  parent.transform().SetLocalScale({2, 2, 2});
  GameObject& child = GameObject::Create("child", &parent.transform());
  child.transform().SetLocalPosition({0, 0, 1});
  // Scale, then rotation, then translation: (0,0,1) doubles to (0,0,2), turns to (2,0,0), and
  // adding (1,2,3) gives (3,2,3).
  EXPECT_TRUE(Approximately(child.transform().Position(), {3, 2, 3}));
  EXPECT_TRUE(Approximately(child.transform().Forward(), {1, 0, 0}));
  EXPECT_TRUE(Approximately(child.transform().LossyScale(), {2, 2, 2}));
  child.transform().SetPosition({1, 2, 5});
  // The inverse path: (1,2,5) minus the parent's (1,2,3) is (0,0,2), turned back to (-2,0,0), then
  // halved by the scale.
  EXPECT_TRUE(Approximately(child.transform().LocalPosition(), {-1, 0, 0}));
  EXPECT_TRUE(
      Approximately(parent.transform().InverseTransformPoint(parent.transform().TransformPoint({4, 5, 6})), {4, 5, 6}));
  // Reparenting keeps the world pose by default.
  child.transform().SetParent(nullptr);
  EXPECT_TRUE(Approximately(child.transform().Position(), {1, 2, 5}));
  EXPECT_TRUE(Approximately(child.transform().Forward(), {1, 0, 0}));
  EXPECT_EQ(child.GetScene(), parent.GetScene());
  // With false the local values are kept instead, so the former world position (1,2,5) becomes the
  // local one and the child moves in the world.
  child.transform().SetParent(&parent.transform(), false);
  EXPECT_TRUE(Approximately(child.transform().LocalPosition(), {1, 2, 5}));
  EXPECT_EQ(parent.transform().Find("child"), &child.transform());
}

TEST(TransformTest, PanelRectangles) {
  Engine engine;
  GameObject& canvas = GameObject::CreateUI("canvas");
  canvas.transform().SetCanvasSize({1000, 2000});
  GameObject& panel = GameObject::CreateUI("panel", &canvas.transform());
  panel.transform().SetAnchors({0, 0}, {1, 1});  // stretched
  panel.transform().SetSizeDelta({-100, -200});
  panel.transform().SetAnchoredPosition({10, 0});
  // On a stretched axis the size delta adds to the parent's size: 1000-100=900 and 2000-200=1800.
  // Centring leaves margins of 50 and 100, and the anchored offset shifts x to 60.
  EXPECT_EQ(panel.transform().ScreenRect(), (Rect{60, 100, 900, 1800}));
  GameObject& button = GameObject::CreateUI("button", &panel.transform());
  button.transform().SetSizeDelta({100, 50});  // centred by default
  // The panel's centre is (510,1000); subtracting half the button's size, (50,25), gives
  // (460,975).
  EXPECT_EQ(button.transform().ScreenRect(), (Rect{460, 975, 100, 50}));
}

TEST(TransformTest, ActivityFollowsTheHierarchy) {
  Engine engine;
  GameObject& a = GameObject::Create("a");
  GameObject& b = GameObject::Create("b", &a.transform());
  a.SetActive(false);
  // Deactivating the parent leaves the child's own flag set; just its effective state changes.
  EXPECT_TRUE(b.ActiveSelf());
  EXPECT_FALSE(b.ActiveInHierarchy());
  a.SetLayer(40);  // out of range: refused
  EXPECT_EQ(a.Layer(), 0);
  a.SetLayer(31);
  EXPECT_EQ(a.Layer(), 31);
}

TEST(EngineMath, ConvexHullDropsInnerRepeatedAndCollinearPoints) {
  // (1,1) lies inside, (1,0) on an edge, and (2,0) appears twice, leaving the square's four
  // corners.
  const auto h = engine::ConvexHull({{0, 0}, {2, 0}, {1, 1}, {2, 2}, {0, 2}, {2, 0}, {1, 0}});
  ASSERT_EQ(h.size(), 4u);
  // Counter-clockwise: every turn is to the left.
  for (std::size_t i = 0; i < h.size(); ++i) {
    const engine::Vec2 a = h[i], b = h[(i + 1) % h.size()], c = h[(i + 2) % h.size()];
    // Strictly positive, so a collinear point left in the hull would fail with 0. Corners (0,0),
    // (2,0), (2,2) give 2*2-0*2=4.
    EXPECT_GT((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x), 0);
  }
  EXPECT_EQ(engine::ConvexHull({{1, 1}, {1, 1}}).size(), 1u);
}

}  // namespace
