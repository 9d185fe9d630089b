// The TV's press and tap boxes: fitted to the instance, following its pose,
// rebuilt for a new instance; and the true-size report.
#include "ar/markerless/tv_tap_colliders.hpp"

#include "platform/engine/layers.hpp"
#include "platform/physics/physics.hpp"
#include "tests/core/core_test_support.hpp"

using namespace engine;

namespace norvane::testing {
namespace {

class TVTapCollidersTest : public CoreTest {
 protected:
  GameObject& holder = GameObject::Create("TVController");
  TVTapColliders& taps = holder.AddComponent<TVTapColliders>();
  TVModel model55 = Model(55, "Vista_55");
  TVModel model32 = Model(32, "Ornata_32");

  GameObject& Put(const TVModel& m) {
    for (Transform* c : holder.transform().Children()) GameObject::DestroyImmediate(&c->gameObject());
    return *Instantiate(m.Prefab, &holder.transform());
  }
  static bool Hits(Vec3 from, Vec3 to, int mask) {
    RaycastHit h;
    return Physics::Raycast(Ray{from, glm::normalize(to - from)}, h, 100, mask);
  }
  const int press = Layers::GetMask({"TVRaycast"});
  const int tap = 1 << TVTapColliders::kTapLayer;
};

TEST_F(TVTapCollidersTest, BoxesCoverTheTvInEitherPoseAndFollowANewInstance) {
  GameObject& tv = Put(model55);
  engine.Step();
  // The screen centre of a standing TV seen from 2 m in front (the screen faces -z).
  const float centreY = ComputeTVGeometry(55, model55.Template).Vesa.y;
  for (int mask : {press, tap}) {
    EXPECT_TRUE(Hits({0, centreY, -2}, {0, centreY, 0}, mask));
    EXPECT_FALSE(Hits({2, centreY, -2}, {2, centreY, 0}, mask));  // beside it
  }
  // Hanging pose: the instance lies turned by (90, 0, 0) under the holder.
  tv.transform().SetLocalEulerAngles({90, 0, 0});
  engine.Step();
  EXPECT_TRUE(Hits({0, -2, 0.3f}, {0, 0, 0.3f}, press));

  GameObject& small = Put(model32);
  engine.Step();
  EXPECT_NE(small.transform().Find(TVTapColliders::kPressName), nullptr);
  EXPECT_NE(small.transform().Find(TVTapColliders::kTapName), nullptr);
  const TVGeometry g32 = ComputeTVGeometry(32, model32.Template);
  const float y32 = g32.Vesa.y;
  EXPECT_TRUE(Hits({g32.PanelWidth * 0.45f, y32, -2}, {g32.PanelWidth * 0.45f, y32, 0}, tap));
  EXPECT_FALSE(Hits({g32.PanelWidth * 0.6f, y32, -2}, {g32.PanelWidth * 0.6f, y32, 0}, tap));
}

TEST_F(TVTapCollidersTest, ReportsTheScreenDiagonalInWorldUnits) {
  EXPECT_EQ(taps.ScreenDiagonal(), 0.0f);
  Put(model55);
  holder.transform().SetPosition({3, 0, 1});
  holder.transform().SetRotation(Euler({0, 40, 0}));
  EXPECT_NEAR(taps.ScreenDiagonal(), 55 * 0.0254f, 1e-4f);
  EXPECT_NE(taps.Describe().find("diagonal=1.3970m"), std::string::npos);
  holder.transform().SetLocalScale(Vec3(2));
  EXPECT_NEAR(taps.ScreenDiagonal(), 2 * 55 * 0.0254f, 1e-4f);
}

}  // namespace
}  // namespace norvane::testing
