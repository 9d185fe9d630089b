// UI that lives in the world (a rectangle whose parent is no rectangle):
// drawn by each camera where that camera projects the rectangle, the right
// way round, hidden behind nearer geometry, blended back to front, its text
// the size of its units in the world whatever the distance; the null
// backend counts what each camera hands over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/engine/engine.hpp"
#include "platform/engine/layers.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/renderer.hpp"
#include "platform/ui/graphic.hpp"
#include "platform/ui/ui_drawer.hpp"
#include "tests/platform/gl_test_util.hpp"

using namespace engine;

namespace {

// Screen-space bounds of the pixels `ink` accepts; width < 0 when none.
Rect InkBounds(const Texture& t, const std::function<bool(Color32)>& ink) {
  int x0 = t.Width(), y0 = t.Height(), x1 = -1, y1 = -1;
  for (int y = 0; y < t.Height(); ++y)
    for (int x = 0; x < t.Width(); ++x)
      if (ink(t.GetPixel32(x, y))) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  return Rect{static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1 - x0 + 1),
              static_cast<float>(y1 - y0 + 1)};
}

bool Red(Color32 p) {
  return p.r > 150 && p.g < 90;
}
bool Green(Color32 p) {
  return p.g > 150 && p.r < 90;
}

class WorldUiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldW_ = Screen::Width();
    oldH_ = Screen::Height();
    Screen::SetSize(160, 100);
    GameObject& g = GameObject::Create("cam");
    cam = &g.AddComponent<Camera>();
    cam->backgroundColor = {0, 0, 0, 1};
    cam->fieldOfView = 60;
    ui_ = UIDrawer::Attach();
  }
  void TearDown() override {
    ui_.Disconnect();
    Screen::SetSize(oldW_, oldH_);
  }

  // A sign standing at `at`, turned by `yaw` about the vertical (its face
  // seen from -z when 0): a rectangle of `size` units at `metresPerUnit`.
  static GameObject& Sign(const char* name, Vec3 at, float yaw, Vec2 size, float metresPerUnit) {
    GameObject& post = GameObject::Create(std::string(name) + "Post");
    post.transform().SetPosition(at);
    post.transform().SetRotation(Euler({0, yaw, 0}));
    GameObject& rect = GameObject::CreateUI(name, &post.transform());
    rect.transform().SetSizeDelta(size);
    rect.transform().SetLocalScale(Vec3(metresPerUnit));
    return rect;
  }
  static Text& Label(GameObject& rect, const char* text, int fontSize) {
    auto& t = rect.AddComponent<Text>(text);
    t.fontSize = fontSize;
    t.wrap = false;
    return t;
  }
  static GameObject& Box(Vec3 at, Vec3 size, Color c) {
    GameObject& g = GameObject::Create("box");
    g.transform().SetPosition(at);
    g.transform().SetLocalScale(size);
    g.AddComponent<MeshFilter>().sharedMesh = Mesh::Cube();
    auto m = std::make_shared<Material>("Unlit/Color");
    m->SetColor(c);
    g.AddComponent<MeshRenderer>().SetSharedMaterial(m);
    return g;
  }
  // Where the camera shows the rectangle's corners: their screen bounds.
  Rect Projected(const GameObject& rect) const {
    const Transform& t = rect.transform();
    Vec2 h = t.SizeDelta() * 0.5f;
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (Vec2 c : {Vec2(-h.x, -h.y), Vec2(-h.x, h.y), Vec2(h.x, h.y), Vec2(h.x, -h.y)}) {
      Vec3 s = cam->WorldToScreenPoint(t.TransformPoint(Vec3(c, 0)));
      x0 = std::min(x0, s.x);
      y0 = std::min(y0, s.y);
      x1 = std::max(x1, s.x);
      y1 = std::max(y1, s.y);
    }
    return Rect{x0, y0, x1 - x0, y1 - y0};
  }
  const RenderTexture& Frame() {
    Graphics::RenderFrame();
    return Graphics::ScreenTarget();
  }

  Engine engine;
  Camera* cam = nullptr;
  Connection ui_;
  int oldW_ = 0, oldH_ = 0;
};

TEST_F(WorldUiTest, SignsLandWhereTheCameraProjectsThemBehindNearerGeometry) {
  UseHeadlessGl();
  struct Case {
    Vec3 camPos, camEuler, signAt;
    float yaw;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0.2f, 0.1f, 2.5f}, 0},
      {{0.5f, 0.4f, -0.5f}, {10, -15, 0}, {-0.3f, 0, 2.2f}, 30},
  };
  GameObject& sign = Sign("Sign", {0, 0, 0}, 0, {160, 70}, 0.004f);
  sign.AddComponent<Image>().color = {0, 0, 1, 0.5f};
  Label(sign, "<color=red>H</color><color=#00ff00>H</color>", 50);
  for (const Case& c : cases) {
    cam->transform().SetPosition(c.camPos);
    cam->transform().SetRotation(Euler(c.camEuler));
    sign.transform().Parent()->SetPosition(c.signAt);
    sign.transform().Parent()->SetRotation(Euler({0, c.yaw, 0}));
    const Rect want = Projected(sign);
    const RenderTexture& f = Frame();
    // The card: half blue over black, exactly over the projected rectangle.
    Rect card = InkBounds(f, [](Color32 p) { return p.b > 100 || p.r > 100 || p.g > 100; });
    EXPECT_NEAR(card.x, want.x, 1.0f);
    EXPECT_NEAR(card.y, want.y, 1.0f);
    EXPECT_NEAR(card.x + card.width, want.x + want.width, 1.0f);
    EXPECT_NEAR(card.y + card.height, want.y + want.height, 1.0f);
    Vec3 mid = cam->WorldToScreenPoint(sign.transform().Position());
    Color32 back = f.GetPixel32(static_cast<int>(want.x) + 2, static_cast<int>(mid.y));
    EXPECT_NEAR(back.b, 128, 6) << "blended over what is behind";
    // It reads the right way round: the first letter left of the second.
    Vec2 red = InkCentroid(f, Red), green = InkCentroid(f, Green);
    ASSERT_GT(red.x, 0);
    ASSERT_GT(green.x, 0);
    EXPECT_LT(red.x, mid.x);
    EXPECT_GT(green.x, mid.x);
    EXPECT_NEAR((red.y + green.y) * 0.5f, mid.y, 2.0f);
  }

  // A nearer opaque box over the left half hides the first letter and the
  // card there; a box behind the sign does not.
  cam->transform().SetPosition({0, 0, 0});
  cam->transform().SetRotation(Euler({0, 0, 0}));
  sign.transform().Parent()->SetPosition({0, 0, 2.5f});
  sign.transform().Parent()->SetRotation(Euler({0, 0, 0}));
  Box({0, 0, 3.5f}, {4, 3, 0.1f}, {0.5f, 0.5f, 0.5f, 1});
  Vec2 red = InkCentroid(Frame(), Red);
  ASSERT_GT(red.x, 0) << "a box behind the sign leaves it in view";
  Vec3 mid = cam->WorldToScreenPoint({0, 0, 2.5f});
  // 40 pixels wide at 1 m, its right edge over the sign's centre.
  const float metresPerPixel = 2.0f * std::tan(glm::radians(30.0f)) / 100.0f;
  Box(cam->ScreenToWorldPoint({mid.x - 20, mid.y, 1}), {40 * metresPerPixel, 0.3f, 0.05f}, {1, 1, 1, 1});
  const RenderTexture& f = Frame();
  EXPECT_LT(InkCentroid(f, Red).x, 0) << "the first letter is behind the box";
  EXPECT_GT(InkCentroid(f, Green).x, 0) << "the second is not";
  EXPECT_EQ(f.GetPixel32(static_cast<int>(red.x), static_cast<int>(red.y)), (Color32{255, 255, 255, 255}));
}

TEST_F(WorldUiTest, TranslucentSignsBlendBackToFront) {
  UseHeadlessGl();
  // The near sign comes first in the hierarchy; the far one must still be
  // drawn first for the near one to show over it.
  Sign("Near", {0, 0, 2}, 0, {100, 100}, 0.004f).AddComponent<Image>().color = {0, 1, 0, 0.5f};
  Sign("Far", {0.1f, 0, 3}, 0, {100, 100}, 0.006f).AddComponent<Image>().color = {1, 0, 0, 0.5f};
  Vec3 s = cam->WorldToScreenPoint({0.05f, 0, 2});
  Color32 p = Frame().GetPixel32(static_cast<int>(s.x), static_cast<int>(s.y));
  EXPECT_NEAR(p.r, 64, 6) << "red under green";
  EXPECT_NEAR(p.g, 128, 6);
}

TEST_F(WorldUiTest, TextKeepsItsWorldSizeAtAnyDistanceAndItsSizeTags) {
  UseHeadlessGl();
  // 1 cm a unit: a capital of size 40 is about 29 cm tall, 25 pixels from
  // 1 m. Near and far, the text is laid out at different pixel sizes for
  // the camera; what it covers in the world stays the same.
  struct Case {
    const char* text;
    float distance;
    float relative;  // the height on screen against the first case's
  };
  const Case cases[] = {
      {"H", 1.0f, 1.0f},
      {"H", 2.0f, 0.5f},
      {"<size=200%>H</size>", 2.0f, 1.0f},
      {"<size=50%>H</size>", 1.0f, 0.5f},
  };
  GameObject& sign = Sign("Sign", {0, 0, 1}, 0, {100, 60}, 0.01f);
  Text& text = Label(sign, "H", 40);
  text.color = {1, 0, 0, 1};
  float first = 0;
  for (const Case& c : cases) {
    text.text = c.text;
    sign.transform().Parent()->SetPosition({0, 0, c.distance});
    float h = InkBounds(Frame(), Red).height;
    if (first == 0) first = h;
    EXPECT_GT(h, 0) << c.text << " at " << c.distance;
    EXPECT_NEAR(h, first * c.relative, std::max(1.5f, first * c.relative * 0.1f)) << c.text << " at " << c.distance;
  }
  EXPECT_NEAR(first, 25, 3);
}

TEST_F(WorldUiTest, EachCameraThatSeesTheLayerHandsItsSignsOver) {
  // The null backend counts: a card and two glyphs a camera.
  auto null = std::make_unique<NullRenderBackend>();
  NullRenderBackend& backend = *null;
  Graphics::SetBackend(std::move(null));
  GameObject& sign = Sign("Sign", {0, 0, 3}, 0, {100, 40}, 0.01f);
  sign.AddComponent<Image>();
  Label(sign, "ab", 20);
  GameObject& screen = GameObject::Create("Canvas");
  screen.transform().SetCanvasSize({160, 100});
  screen.AddComponent<Canvas>();
  GameObject::CreateUI("Panel", &screen.transform()).AddComponent<Image>();
  Camera& second = GameObject::Create("second").AddComponent<Camera>();
  second.cullingMask = ~(1 << Layers::kUI);

  backend.ResetStats();
  Frame();
  EXPECT_EQ(backend.Stats().worldQuads, 3u) << "the second camera does not see the UI layer";
  EXPECT_EQ(backend.Stats().quads, 1u) << "the screen canvas stays on the screen";
  second.cullingMask = ~0;
  backend.ResetStats();
  Frame();
  EXPECT_EQ(backend.Stats().worldQuads, 6u);
  ui_.Disconnect();
  backend.ResetStats();
  Frame();
  EXPECT_EQ(backend.Stats().worldQuads, 0u) << "the one connection ends both passes";
  EXPECT_EQ(backend.Stats().quads, 0u);
}

TEST_F(WorldUiTest, ALabelApproachedAndLeftKeepsTheGlyphAtlas) {
  // Text is laid out at the size the camera shows it, in a few steps: a
  // phone walking up to a label and away again, twice, finds every size it
  // needs already in the atlas the second time (the atlas is never full).
  Screen::SetSize(1080, 2400);
  cam->fieldOfView = 67;
  GameObject& sign = Sign("Sign", {0, 0, 1}, 0, {700, 160}, 0.001f);
  Label(sign,
        "<size=200%>Lumina 8K QX900</size>\nРазрешение 8K: 33 миллиона пикселей\n"
        "Процессор с нейросетевым масштабированием\nЯркость до 2000 нит\nHDR с динамическими метаданными",
        28);
  int full = 0;
  const int sink = Log::AddSink([&](LogType, const std::string& m) {
    if (m.find("atlas full") != std::string::npos) ++full;
  });
  for (int sweep = 0; sweep < 2; ++sweep) {
    full = 0;
    for (float d = 0.1f; d < 4.0f; d *= 1.25f) {
      sign.transform().Parent()->SetPosition({0, 0, d});
      Graphics::RenderFrame();
    }
  }
  Log::RemoveSink(sink);
  EXPECT_EQ(full, 0);
}

}  // namespace
