// The portal drawn: the showroom shows through the doorway and nowhere else,
// and a TV put inside later is kept to the doorway too. Needs GL; fails
// without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ar/portal/portal_interior.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/png_file.hpp"
#include "tests/ar/portal/portal_test_support.hpp"
#include "tests/platform/gl_test_util.hpp"

namespace norvane::testing {
namespace {

using engine::Vec3;

class PortalRenderTest : public PortalSceneTest {
 protected:
  void SetUp() override {
    engine::Screen::SetSize(160, 120);
    engine::UseHeadlessGl();
    camera->backgroundColor = kBackground;
    camera->transform().SetPosition({0, 1.2f, 0});
    Aim({0, 1.2f, 3});
    // The portal 3 m ahead, facing the camera.
    portal.root->transform().SetPositionAndRotation({0, 0, 3}, PortalSpawner::FacingRotation({0, 0, 1}, engine::kUp));
    portal.root->SetActive(true);
  }
  void TearDown() override { engine::Graphics::SetBackend(nullptr); }

  // Runs a frame (the renderers' own updates) and draws it.
  void Draw() {
    engine.Step();
    engine::Graphics::RenderFrame();
    if (const char* dir = std::getenv("NV_PORTAL_PNG"))
      engine::WritePng(
          std::string(dir) + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".png",
          engine::Graphics::ScreenTarget());
  }
  bool Background(Vec3 world) {
    const Vec3 s = camera->WorldToScreenPoint(world);
    const engine::RenderTexture& f = engine::Graphics::ScreenTarget();
    return f.GetPixel32(static_cast<int>(s.x), static_cast<int>(s.y)) == kBackground32;
  }

  static constexpr engine::Color kBackground{1, 0, 1, 1};
  static constexpr engine::Color32 kBackground32{255, 0, 255, 255};
};

TEST_F(PortalRenderTest, TheShowroomShowsOnlyThroughTheDoorway) {
  Draw();
  // Through the opening: the back wall, 2.6 m behind the door.
  EXPECT_FALSE(Background({0, 1.2f, 5.6f}));
  EXPECT_FALSE(Background({0.8f, 0.3f, 4.5f}));  // the floor inside
  // The same room beside and above the door frame is not drawn.
  EXPECT_TRUE(Background({-1.8f, 1.2f, 3.6f}));  // left wall
  EXPECT_TRUE(Background({1.8f, 0.6f, 3.6f}));   // right wall
  EXPECT_TRUE(Background({0, 2.7f, 3.2f}));      // ceiling
  // The frame itself is drawn.
  EXPECT_FALSE(Background({-1.17f, 1.2f, 3}));
}

TEST_F(PortalRenderTest, ATVPutInsideIsKeptToTheDoorway) {
  TVModel m = ModelOf(engine::ObjectTemplate("Boxy", [](engine::GameObject& root) {
    engine::GameObject& panel = engine::GameObject::Create("Panel", &root.transform());
    panel.transform().SetLocalPosition({0, 0.8f, -0.05f});
    panel.transform().SetLocalScale({5.0f, 1.2f, 0.1f});  // wider than the doorway shows it
    panel.AddComponent<engine::MeshFilter>().sharedMesh = engine::Mesh::Cube();
    panel.AddComponent<engine::MeshRenderer>().SetSharedMaterial(std::make_shared<engine::Material>("Unlit/Color"));
  }));
  tv->SetCurrentTV(&m);
  Draw();
  // Through the doorway the TV is seen; its ends beside the door are not.
  EXPECT_FALSE(Background({0, 1.25f, 4.9f}));
  EXPECT_TRUE(Background({-2.3f, 1.25f, 4.9f}));
  auto* r = tv->currentTV->transform().Find("Panel")->gameObject().GetComponent<engine::MeshRenderer>();
  EXPECT_EQ(r->SharedMaterial()->stencil, PortalInterior::InsideStencil());
}

}  // namespace
}  // namespace norvane::testing
