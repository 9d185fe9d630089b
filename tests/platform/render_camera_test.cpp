// Camera projections (screen and viewport rays, world-to-screen and back),
// main-camera lookup and what a render hands to the backend.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/engine/engine.hpp"
#include "platform/engine/layers.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/renderer.hpp"

using namespace engine;

namespace {

// Sets up a turned camera on a screen of known size. The screen size is static state, so the old
// one is saved and put back for the tests that follow.
class CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldW_ = Screen::Width();
    oldH_ = Screen::Height();
    Screen::SetSize(1000, 500);
    GameObject& g = GameObject::Create("cam");
    // Away from the origin and turned about two axes, so that a projection that drops the position
    // or mixes up the axes gives a wrong answer.
    g.transform().SetPosition({1, 2, 3});
    g.transform().SetRotation(Euler({10, 30, 0}));
    cam = &g.AddComponent<Camera>();
    cam->fieldOfView = 60;
  }
  void TearDown() override { Screen::SetSize(oldW_, oldH_); }

  // Expected direction through viewport (vx, vy), built from the camera's axes.
  Vec3 Through(float vx, float vy) const {
    // The field of view is vertical, so half of its 60 degrees spans the distance from the centre
    // to the top edge.
    float t = std::tan(glm::radians(30.0f));
    const Transform& tr = cam->transform();
    // The viewport's 0 to 1 becomes -1 to 1. The 2.0f is the aspect of the 1000 by 500 screen, so
    // this holds for that size alone. With vx = 0.25 the share of Right is -0.5 * 0.577 * 2 =
    // -0.577.
    return glm::normalize(tr.Forward() + tr.Right() * ((vx * 2 - 1) * t * 2.0f) + tr.Up() * ((vy * 2 - 1) * t));
  }

  Engine engine;
  Camera* cam = nullptr;
  int oldW_ = 0, oldH_ = 0;
};

TEST_F(CameraTest, ScreenRaysStartAtTheCameraAndSpanTheFieldOfView) {
  EXPECT_FLOAT_EQ(cam->Aspect(), 2.0f);
  Ray centre = cam->ScreenPointToRay({500, 250});
  EXPECT_TRUE(Approximately(centre.origin, Vec3(1, 2, 3)));
  EXPECT_TRUE(Approximately(centre.direction, cam->transform().Forward(), 1e-5f));

  struct Corner {
    Vec2 px;
    float vx, vy;
  };
  // y = 0 is the bottom of the screen.
  for (Corner c : {Corner{{0, 0}, 0, 0}, Corner{{1000, 0}, 1, 0}, Corner{{0, 500}, 0, 1}, Corner{{1000, 500}, 1, 1},
                   Corner{{250, 125}, 0.25f, 0.25f}}) {
    Ray r = cam->ScreenPointToRay(c.px);
    EXPECT_TRUE(Approximately(r.direction, Through(c.vx, c.vy), 1e-5f)) << c.px.x << "," << c.px.y;
    EXPECT_TRUE(Approximately(cam->ViewportPointToRay({c.vx, c.vy}).direction, r.direction, 1e-5f));
  }
  // The bottom edge's centre is half the vertical field of view below forward.
  Ray bottom = cam->ScreenPointToRay({500, 0});
  EXPECT_NEAR(glm::degrees(std::acos(glm::dot(bottom.direction, cam->transform().Forward()))), 30.0f, 1e-3f);
  // The angle alone would also fit a ray above the centre; this settles that it points down.
  EXPECT_LT(glm::dot(bottom.direction, cam->transform().Up()), 0.0f);
}

TEST_F(CameraTest, WorldToScreenRoundTrip) {
  for (Vec3 local : {Vec3(0, 0, 5), Vec3(1, -0.5f, 3), Vec3(-4, 2, 20), Vec3(0.3f, 0.2f, 0.5f)}) {
    Vec3 world = cam->transform().TransformPoint(local);
    Vec3 s = cam->WorldToScreenPoint(world);
    // The z of a screen point is the depth along the camera's forward axis, not the distance: 20
    // for the point (-4, 2, 20), which is about 20.5 away. ScreenToWorldPoint needs this same
    // depth to find the way back.
    EXPECT_NEAR(s.z, local.z, 1e-4f);
    EXPECT_TRUE(Approximately(cam->ScreenToWorldPoint(s), world, 1e-3f));
    // The ray through that pixel passes through the point.
    Ray r = cam->ScreenPointToRay({s.x, s.y});
    // The ray's direction has length 1, so this product is the distance along it to the place
    // nearest the point.
    float along = glm::dot(world - r.origin, r.direction);
    EXPECT_TRUE(Approximately(r.GetPoint(along), world, 1e-3f));
  }
  Vec3 centre = cam->WorldToScreenPoint(cam->transform().Position() + cam->transform().Forward() * 7.0f);
  EXPECT_TRUE(Approximately(centre, Vec3(500, 250, 7), 1e-3f));
  EXPECT_LT(cam->WorldToScreenPoint(cam->transform().Position() - cam->transform().Forward()).z, 0.0f);
}

TEST_F(CameraTest, TargetTextureDecidesPixelSizeAndAspect) {
  // The screen stays at 1000 by 500, so a size, aspect or centre taken from it would fail the
  // checks below.
  cam->targetTexture = std::make_shared<RenderTexture>(200, 400, 24);
  EXPECT_EQ(cam->PixelWidth(), 200);
  EXPECT_FLOAT_EQ(cam->Aspect(), 0.5f);
  EXPECT_TRUE(Approximately(cam->ScreenPointToRay({100, 200}).direction, cam->transform().Forward(), 1e-5f));
  EXPECT_TRUE(
      Approximately(cam->WorldToScreenPoint(cam->transform().TransformPoint({0, 0, 2})), Vec3(100, 200, 2), 1e-3f));
}

TEST_F(CameraTest, MainIsTheFirstActiveEnabledTaggedCamera) {
  // The fixture's own camera is active and enabled but has no tag, so it does not count in this
  // test.
  EXPECT_EQ(Camera::Main(), nullptr) << "untagged";
  GameObject& a = GameObject::Create("a");
  a.SetTag("MainCamera");
  Camera& ca = a.AddComponent<Camera>();
  GameObject& b = GameObject::Create("b");
  b.SetTag("MainCamera");
  Camera& cb = b.AddComponent<Camera>();
  EXPECT_EQ(Camera::Main(), &ca);
  ca.SetEnabled(false);
  EXPECT_EQ(Camera::Main(), &cb);
  // The camera component stays enabled; its inactive object is enough to rule it out.
  b.SetActive(false);
  EXPECT_EQ(Camera::Main(), nullptr);
  ca.SetEnabled(true);
  EXPECT_EQ(Camera::Main(), &ca);
  // Destroys ca with its object, so neither reference may be used from here on, and the lookup
  // must not return it.
  GameObject::DestroyImmediate(&a);
  b.SetActive(true);
  EXPECT_EQ(Camera::Main(), &cb);
}

TEST_F(CameraTest, RenderClearsTheTargetAndDrawsVisibleRenderers) {
  // Graphics owns the backend; this pointer is kept to read its counters and is valid until the
  // backend is replaced at the end of the test.
  auto* backend = new NullRenderBackend();
  Graphics::SetBackend(std::unique_ptr<RenderBackend>(backend));
  cam->targetTexture = std::make_shared<RenderTexture>(4, 2, 24);
  cam->backgroundColor = {1, 0, 0, 1};

  GameObject& box = GameObject::Create("box");
  box.AddComponent<MeshFilter>().sharedMesh = Mesh::Cube();
  auto& mr = box.AddComponent<MeshRenderer>();
  mr.SetSharedMaterials({std::make_shared<Material>(), std::make_shared<Material>()});
  GameObject& lineObj = GameObject::Create("line");
  auto& line = lineObj.AddComponent<LineRenderer>();
  line.SetPositions({{0, 0, 0}, {1, 0, 0}});
  GameObject& hidden = GameObject::Create("hidden");
  hidden.AddComponent<MeshFilter>().sharedMesh = Mesh::Cube();
  hidden.AddComponent<MeshRenderer>().SetEnabled(false);
  GameObject& ui = GameObject::Create("ui");
  ui.SetLayer(Layers::kUI);
  ui.AddComponent<LineRenderer>().SetPositions({{0, 0, 0}, {0, 1, 0}});
  // Leaves out the UI layer, so of the two lines set up here one is drawn. The disabled renderer
  // likewise keeps the second cube out of the mesh count.
  cam->cullingMask = ~(1 << Layers::kUI);

  cam->Render();
  EXPECT_EQ(backend->Stats().cameras, 1u);
  EXPECT_EQ(backend->Stats().meshDraws, 2u) << "one per material";
  EXPECT_EQ(backend->Stats().lineDraws, 1u);
  for (Color32 p : cam->targetTexture->Pixels32()) EXPECT_EQ(p, (Color32{255, 0, 0, 255}));

  // The frame pass runs in the engine's drawing step once attached.
  backend->ResetStats();
  line.SetPositionCount(1);  // a single point draws nothing
  Graphics::Attach(engine);
  engine.Step();
  Graphics::Detach();
  engine.Step();
  // Two steps but one camera render: the second step came after Detach and must not draw.
  EXPECT_EQ(backend->Stats().cameras, 1u);
  EXPECT_EQ(backend->Stats().lineDraws, 0u);
  Graphics::SetBackend(nullptr);
}

}  // namespace
