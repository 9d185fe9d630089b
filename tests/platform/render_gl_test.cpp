// The GL backend on small reference scenes: where things land on screen,
// what colour they have, stencil masking, batching, render textures and
// read-back. These need a GL context and fail (never skip) without one.
#include <epoxy/egl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/gl_backend.hpp"
#include "platform/render/gl_context.hpp"
#include "platform/render/gl_resources.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/renderer.hpp"
#include "tests/platform/gl_test_util.hpp"

using namespace engine;

namespace {

class GlSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    oldW_ = Screen::Width();
    oldH_ = Screen::Height();
    Screen::SetSize(96, 64);
    UseHeadlessGl();
    GameObject& g = GameObject::Create("cam");
    cam = &g.AddComponent<Camera>();
    cam->backgroundColor = {0, 0, 0, 1};
    cam->fieldOfView = 60;
  }
  void TearDown() override { Screen::SetSize(oldW_, oldH_); }

  GameObject& Box(const char* name, Vec3 at, float size, std::shared_ptr<Material> m) {
    GameObject& g = GameObject::Create(name);
    g.transform().SetPosition(at);
    g.transform().SetLocalScale(Vec3(size));
    g.AddComponent<MeshFilter>().sharedMesh = Mesh::Cube();
    g.AddComponent<MeshRenderer>().SetSharedMaterial(std::move(m));
    return g;
  }
  static std::shared_ptr<Material> Unlit(Color c) {
    auto m = std::make_shared<Material>("Unlit/Color");
    m->SetColor(c);
    return m;
  }
  // A unit quad a metre in front of the camera showing `texture`.
  void ShowOnQuad(std::shared_ptr<RenderTexture> texture) {
    auto shown = std::make_shared<Material>("Unlit/Texture");
    shown->SetTexture(Material::kMainTex, std::move(texture));
    GameObject& q = GameObject::Create("screen");
    q.transform().SetPosition({0, 0, 1});
    q.AddComponent<MeshFilter>().sharedMesh = Mesh::Quad(1);
    q.AddComponent<MeshRenderer>().SetSharedMaterial(shown);
  }
  const RenderTexture& Frame() {
    Graphics::RenderFrame();
    return Graphics::ScreenTarget();
  }

  Engine engine;
  Camera* cam = nullptr;
  int oldW_ = 0, oldH_ = 0;
};

TEST_F(GlSceneTest, WorldPointsLandWhereTheCameraProjectsThem) {
  // Several camera poses and points: the centroid of a tiny box is drawn at
  // the projected world point, within a pixel.
  struct Case {
    Vec3 camPos, camEuler, point;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 5}},
      {{0, 0, 0}, {0, 0, 0}, {1.2f, -0.7f, 4}},
      {{1, 1.5f, -2}, {20, -30, 0}, {-1.1f, 0.2f, 3}},
      {{0, 1.6f, 0}, {-10, 45, 5}, {2.5f, 2.6f, 2.2f}},
  };
  GameObject& box = Box("dot", {0, 0, 0}, 0.25f, Unlit({1, 1, 1, 1}));
  for (const Case& c : cases) {
    cam->transform().SetPosition(c.camPos);
    cam->transform().SetRotation(Euler(c.camEuler));
    box.transform().SetPosition(c.point);
    Vec3 expected = cam->WorldToScreenPoint(c.point);
    ASSERT_GT(expected.z, 0) << "the case must be in front of the camera";
    Vec2 centre = InkCentroid(Frame(), [](Color32 p) { return p.r > 128; });
    EXPECT_NEAR(centre.x, expected.x, 1.0f) << "point " << c.point.x << "," << c.point.y << "," << c.point.z;
    EXPECT_NEAR(centre.y, expected.y, 1.0f) << "point " << c.point.x << "," << c.point.y << "," << c.point.z;
  }
}

TEST_F(GlSceneTest, ATextureWithAMipChainDrawnSmallShowsTheAverageOfWhatEachPixelCovers) {
  // A checker of single texels drawn about ten texels to a pixel: sampled
  // from the full image each pixel is whatever few texels lie nearest its
  // centre (black, white or between, by where it falls); from the mip
  // chain, every pixel is the mid-grey they average to, as a camera sees a
  // print across a room.
  auto checker = std::make_shared<Texture2D>(256, 256);
  std::vector<Color32> px(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x)
      px[std::size_t(y) * 256 + x] = (x + y) % 2 ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 255};
  ASSERT_TRUE(checker->SetPixels32(px));
  auto m = std::make_shared<Material>("Unlit/Texture");
  m->SetTexture(Material::kMainTex, checker);
  Box("print", {0, 0, 5}, 2.2f, m);
  for (const bool mipChain : {false, true}) {
    checker->SetMipChain(mipChain);
    const RenderTexture& frame = Frame();
    int lo = 255, hi = 0;
    for (int y = 27; y < 37; ++y)
      for (int x = 43; x < 53; ++x) {
        const int v = frame.GetPixel32(x, y).r;
        lo = std::min(lo, v), hi = std::max(hi, v);
      }
    if (mipChain) {
      EXPECT_GT(lo, 100) << "a pixel of the mip chain far from the average";
      EXPECT_LT(hi, 155) << "a pixel of the mip chain far from the average";
    } else {
      EXPECT_GT(hi - lo, 100) << "sampled from the full image, the pixels should alias";
    }
  }
}

TEST_F(GlSceneTest, LooksHiddenRenderersAndDepth) {
  GameObject& red = Box("red", {-0.8f, 0, 4}, 1, Unlit({1, 0, 0, 1}));
  GameObject& hidden = Box("hidden", {0.8f, 0, 4}, 1, Unlit({0, 1, 0, 1}));
  hidden.GetComponent<MeshRenderer>()->SetEnabled(false);
  // A blue box behind the red one must not show through it.
  Box("behind", {-0.8f, 0, 6}, 3, Unlit({0, 0, 1, 1}));
  auto px = [&](Vec3 world) {
    Vec3 s = cam->WorldToScreenPoint(world);
    return Graphics::ScreenTarget().GetPixel32(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  Frame();
  EXPECT_EQ(px({-0.8f, 0, 3.5f}), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(px({0.8f, 0, 3.5f}), (Color32{0, 0, 0, 255})) << "a disabled renderer draws nothing";
  hidden.GetComponent<MeshRenderer>()->SetEnabled(true);
  red.SetActive(false);
  Frame();
  EXPECT_EQ(px({0.8f, 0, 3.5f}), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(px({-0.8f, 0, 3.5f}), (Color32{0, 0, 255, 255})) << "an inactive object draws nothing";

  // Lit faces are darker than unlit ones but not black; emission brightens.
  hidden.SetActive(false);
  auto lit = std::make_shared<Material>("Standard");
  lit->SetColor({0.5f, 0.5f, 0.5f, 1});
  Box("lit", {0, 0, 4}, 1, lit);
  Frame();
  Color32 plain = px({0, 0, 3.5f});
  EXPECT_GT(plain.r, 40);
  EXPECT_LE(plain.r, 128);
  lit->SetColor(Material::kEmissionColor, {0.4f, 0.4f, 0.4f, 1});
  Frame();
  EXPECT_GT(px({0, 0, 3.5f}).r, plain.r + 80);

  // The wireframe look: premultiplied colour over what is behind.
  auto pm = std::make_shared<Material>("Legacy Shaders/Particles/Alpha Blended Premultiply");
  pm->SetColor({1, 1, 1, 1});
  GameObject& lineObj = GameObject::Create("line");
  auto& line = lineObj.AddComponent<LineRenderer>();
  line.SetSharedMaterial(pm);
  line.SetPositions({{-3, 1.2f, 4}, {3, 1.2f, 4}});
  line.SetWidth(0.3f);
  line.SetColor({1, 0, 0, 0.5f});
  cam->backgroundColor = {0, 0, 1, 1};
  Frame();
  Color32 blend = px({0, 1.2f, 4});
  EXPECT_NEAR(blend.r, 128, 3);
  EXPECT_NEAR(blend.b, 128, 3);
}

TEST_F(GlSceneTest, EveryMaterialShowsWhatItsFeaturesMakeOfIt) {
  // Each draw runs a program made for what its material uses (texture,
  // light, emission and its map, premultiplying): side by side in one
  // camera, each quad facing the camera is the colour its features make,
  // and again after the camera moves (every program is given the new view).
  auto solid = [](Color32 c) {
    auto t = std::make_shared<Texture2D>(4, 4);
    EXPECT_TRUE(t->SetPixels32(std::vector<Color32>(16, c)));
    return t;
  };
  const Color32 texel{128, 255, 64, 255}, emissionTexel{255, 128, 0, 255};
  auto main = solid(texel), emissionMap = solid(emissionTexel);
  const Vec3 colour{0.8f, 0.6f, 1.0f}, emission{0.2f, 0.1f, 0.3f};
  const Vec3 tex = Vec3(texel.r, texel.g, texel.b) / 255.0f;
  const Vec3 em = Vec3(emissionTexel.r, emissionTexel.g, emissionTexel.b) / 255.0f;
  // The quad's face seen by the camera points at it (-z): the diffuse part.
  const float lit = 0.42f + 0.58f * glm::dot(Vec3(0, 0, -1), glm::normalize(Vec3(0.35f, 0.85f, -0.4f)));
  struct Case {
    const char* what;
    const char* shader;
    bool texture;
    std::optional<Vec3> emission;
    std::shared_ptr<Texture2D> emissionMap;
    float alpha;
    Vec3 expected;
  };
  const Case cases[] = {
      {"colour", "Unlit/Color", false, {}, nullptr, 1, colour},
      {"texture", "Unlit/Texture", true, {}, nullptr, 1, colour * tex},
      {"lit texture", "Standard", true, {}, nullptr, 1, colour * tex * lit},
      {"lit, emission", "Standard", false, emission, nullptr, 1, colour * lit + emission},
      {"emission map is the texture", "Standard", true, emission, main, 1, colour * tex * lit + emission * tex},
      {"emission map of its own", "Standard", true, emission, emissionMap, 1, colour * tex * lit + emission * em},
      {"no emission, a map", "Standard", true, Vec3(0), emissionMap, 1, colour * tex * lit},
      {"additive, premultiplied", "Particles/Additive", true, {}, nullptr, 0.5f, colour * tex * 0.5f},
  };
  const float n = static_cast<float>(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    auto m = std::make_shared<Material>(c.shader);
    m->SetColor({colour.x, colour.y, colour.z, c.alpha});
    if (c.texture) m->SetTexture(Material::kMainTex, main);
    if (c.emission) m->SetColor(Material::kEmissionColor, {c.emission->x, c.emission->y, c.emission->z, 1});
    if (c.emissionMap) m->SetTexture(Material::kEmissionMap, c.emissionMap);
    GameObject& q = GameObject::Create(c.what);
    q.transform().SetPosition({(static_cast<float>(i) - (n - 1) / 2) * 0.8f, 0, 4});
    q.transform().SetLocalScale(Vec3(0.6f));
    q.AddComponent<MeshFilter>().sharedMesh = Mesh::Quad();
    q.AddComponent<MeshRenderer>().SetSharedMaterial(m);
  }
  for (const Vec3 camAt : {Vec3(0, 0, 0), Vec3(0, 1.2f, 0.5f)}) {
    cam->transform().SetPosition(camAt);
    const RenderTexture& f = Frame();
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      const Vec3 s = cam->WorldToScreenPoint({(static_cast<float>(i) - (n - 1) / 2) * 0.8f, 0, 4});
      const Color32 got = f.GetPixel32(static_cast<int>(s.x), static_cast<int>(s.y));
      const Vec3 want = glm::clamp(cases[i].expected, Vec3(0), Vec3(1)) * 255.0f;
      EXPECT_NEAR(got.r, want.x, 2) << cases[i].what << ", camera at y " << camAt.y;
      EXPECT_NEAR(got.g, want.y, 2) << cases[i].what << ", camera at y " << camAt.y;
      EXPECT_NEAR(got.b, want.z, 2) << cases[i].what << ", camera at y " << camAt.y;
    }
  }
}

TEST_F(GlSceneTest, StencilShowsTheInsideOnlyThroughTheOpening) {
  // The opening writes 1 into the stencil and no colour; what is inside is
  // drawn only where the stencil holds 1.
  auto opening = std::make_shared<Material>("Unlit/Color");
  opening->colorWrite = false;
  opening->depthWrite = false;
  opening->renderQueue = Material::kQueueGeometry - 10;
  opening->stencil = {true, 1, CompareFunction::Always, StencilOp::Replace};
  GameObject& hole = GameObject::Create("opening");
  hole.transform().SetPosition({0, 0, 3});
  hole.transform().SetLocalScale(Vec3(0.8f));
  hole.AddComponent<MeshFilter>().sharedMesh = Mesh::Quad();
  hole.AddComponent<MeshRenderer>().SetSharedMaterial(opening);

  auto inside = Unlit({0, 1, 0, 1});
  inside->stencil = {true, 1, CompareFunction::Equal, StencilOp::Keep};
  Box("inside", {0, 0, 6}, 4, inside);

  const RenderTexture& f = Frame();
  auto at = [&](Vec3 w) {
    Vec3 s = cam->WorldToScreenPoint(w);
    return f.GetPixel32(static_cast<int>(s.x), static_cast<int>(s.y));
  };
  EXPECT_EQ(at({0, 0, 3}), (Color32{0, 255, 0, 255})) << "through the opening";
  EXPECT_EQ(at({0.3f, 0.3f, 3}), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(at({0.6f, 0, 3}), (Color32{0, 0, 0, 255})) << "beside the opening";
  EXPECT_EQ(at({0, -0.6f, 3}), (Color32{0, 0, 0, 255}));
}

// A camera's backdrop, handed over before the camera begins as the AR view's
// is (its picture drawn just then into a target of its own, by a camera of
// its own), shows wherever the opaque renderers leave the screen free,
// behind them, under the see-through ones, and through a mask that writes
// depth but no colour, as if drawn first.
TEST_F(GlSceneTest, TheBackdropShowsBehindOpaqueAndUnderSeeThroughContent) {
  struct Picture final : CameraBackground {
    RenderTexture side{4, 4, 24};
    Texture2D red{2, 2};
    Picture() {
      for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) red.SetPixel32(x, y, {255, 0, 0, 255});
      red.Apply();
    }
    void Draw(RenderBackend& b, RenderTexture& target, const Camera&) override {
      CameraView v;
      v.clearFlags = CameraClearFlags::SolidColor;
      v.background = {0, 0, 1, 1};
      b.BeginCamera(v, side);
      b.EndCamera();
      const float w = static_cast<float>(target.Width()), h = static_cast<float>(target.Height());
      const Color32 white{255, 255, 255, 255};
      const UIVertex quad[4] = {{{0, 0}, {0, 0}, white}, {{0, h}, {0, 1}, white}, {{w, h}, {1, 1}, white},
                                {{w, 0}, {1, 0}, white}};
      b.DrawBackdrop(target, quad, red);
    }
  };
  auto picture = std::make_shared<Picture>();
  cam->background = picture;
  Box("Opaque", {0, 0, 5}, 1.0f, Unlit(Color{0, 0, 1, 1}));
  auto glass = std::make_shared<Material>("Unlit/Transparent");
  glass->SetColor({0, 1, 0, 0.5f});
  Box("Glass", {1.6f, 0, 5}, 1.0f, glass);
  auto mask = Unlit(Color{1, 1, 1, 1});
  mask->colorWrite = false;
  GameObject& maskBox = Box("Mask", {-1.6f, 0, 5}, 1.0f, mask);
  for (bool withMask : {false, true}) {
    maskBox.SetActive(withMask);
    const RenderTexture& f = Frame();
    auto at = [&](Vec3 w) {
      Vec3 p = cam->WorldToScreenPoint(w);
      return f.GetPixel32(static_cast<int>(p.x), static_cast<int>(p.y));
    };
    const char* when = withMask ? "with a mask" : "without a mask";
    EXPECT_EQ(at({0, 0, 5}), (Color32{0, 0, 255, 255})) << when << ": the opaque box over it";
    EXPECT_EQ(at({0, 2.2f, 5}), (Color32{255, 0, 0, 255})) << when << ": the backdrop where nothing is";
    const Color32 g = at({1.6f, 0, 5});
    // Both of its sides, half green each, over the red: a quarter of it left.
    EXPECT_NEAR(g.r, 64, 3) << when << ": the see-through box over the backdrop";
    EXPECT_NEAR(g.g, 191, 3) << when;
    EXPECT_EQ(at({-1.6f, 0, 5}), (Color32{255, 0, 0, 255})) << when << ": the mask leaves the backdrop";
  }
  cam->background = nullptr;
}

// A camera image (alpha 1) as the backdrop is drawn as it is; a picture
// that may be see-through is still blended over the screen: one drawn by a
// camera, a camera image drawn over in part by a camera or drawn in part
// over a camera's picture, and an opaque picture given with see-through
// corners.
TEST_F(GlSceneTest, ABackdropThatMayBeSeeThroughIsBlended) {
  struct Picture final : CameraBackground {
    RenderTexture source{4, 4, 24}, picture{4, 4, 0};
    std::function<void(RenderBackend&)> make;
    std::uint8_t alpha = 255;
    void Draw(RenderBackend& b, RenderTexture& target, const Camera&) override {
      make(b);
      const float w = static_cast<float>(target.Width()), h = static_cast<float>(target.Height());
      const Color32 c{255, 255, 255, alpha};
      const UIVertex quad[4] = {{{0, 0}, {0, 0}, c}, {{0, h}, {0, 1}, c}, {{w, h}, {1, 1}, c}, {{w, 0}, {1, 0}, c}};
      b.DrawBackdrop(target, quad, picture);
    }
  };
  auto p = std::make_shared<Picture>();
  auto drawHalfRed = [](RenderBackend& b, RenderTexture& into, std::optional<Rect> only) {
    CameraView v;
    v.clearFlags = CameraClearFlags::SolidColor;
    v.background = {1, 0, 0, 0.5f};
    v.only = only;
    b.BeginCamera(v, into);
    b.EndCamera();
  };
  auto cameraImage = [&](RenderBackend& b) {
    drawHalfRed(b, p->source, std::nullopt);
    b.DrawImage(p->source, p->picture, {});
  };
  cam->background = p;  // over the screen's black
  struct Case {
    const char* what;
    std::function<void(RenderBackend&)> make;
    std::uint8_t alpha;
    Color32 expected;
  };
  const Case cases[] = {
      {"a camera image", cameraImage, 255, {255, 0, 0, 255}},
      {"drawn by a camera", [&](RenderBackend& b) { drawHalfRed(b, p->picture, std::nullopt); }, 255, {128, 0, 0, 255}},
      {"a camera image drawn over in part",
       [&](RenderBackend& b) {
         cameraImage(b);
         drawHalfRed(b, p->picture, Rect{0, 0, 4, 4});
       },
       255,
       {128, 0, 0, 255}},
      {"drawn by a camera, then in part a camera image",
       [&](RenderBackend& b) {
         drawHalfRed(b, p->picture, std::nullopt);
         drawHalfRed(b, p->source, std::nullopt);
         RenderBackend::Grain lowerLeft;
         lowerLeft.only = Rect{0, 0, 2, 2};
         b.DrawImage(p->source, p->picture, lowerLeft);
       },
       255,
       {128, 0, 0, 255}},
      {"see-through corners", cameraImage, 128, {128, 0, 0, 255}},
  };
  for (const Case& c : cases) {
    p->make = c.make;
    p->alpha = c.alpha;
    const Color32 got = Frame().GetPixel32(72, 48);  // the picture's upper right quarter
    EXPECT_NEAR(got.r, c.expected.r, 1) << c.what;
    EXPECT_EQ(got.a, c.expected.a) << c.what;
  }
  cam->background = nullptr;
}

// A material that leaves out back faces draws a quad seen from the front,
// not one turned away; a mirrored one keeps both sides, and so does a
// material that does not ask.
TEST_F(GlSceneTest, BackFacesAreLeftOutOnlyWhereTheMaterialAsks) {
  struct Case {
    const char* name;
    bool cull;
    float turn;    // degrees about y
    float mirror;  // x scale sign
    bool shown;
  } cases[] = {
      {"front", true, 0, 1, true},
      {"turned away", true, 180, 1, false},
      {"turned away, mirrored", true, 180, -1, true},
      {"turned away, both sides asked", false, 180, 1, true},
  };
  // Which way the quad faces the camera as made: the case with no turn is
  // seen whatever the winding, so it settles which turn hides it.
  GameObject& q = GameObject::Create("Quad");
  q.transform().SetPosition({0, 0, 3});
  q.AddComponent<MeshFilter>().sharedMesh = Mesh::Quad();
  auto m = Unlit(Color{0, 1, 0, 1});
  q.AddComponent<MeshRenderer>().SetSharedMaterial(m);
  auto seen = [&] {
    Vec3 p = cam->WorldToScreenPoint({0, 0, 3});
    return Frame().GetPixel32(static_cast<int>(p.x), static_cast<int>(p.y)) == Color32{0, 255, 0, 255};
  };
  m->cullBackFaces = true;
  const bool frontAsMade = seen();
  for (const Case& c : cases) {
    m->cullBackFaces = c.cull;
    const float turn = c.turn + (frontAsMade ? 0.0f : 180.0f);
    q.transform().SetRotation(glm::angleAxis(glm::radians(turn), Vec3(0, 1, 0)));
    q.transform().SetLocalScale({c.mirror, 1, 1});
    EXPECT_EQ(seen(), c.shown) << c.name;
  }
}

TEST_F(GlSceneTest, AThousandLinesAndSpheresAreAFewDrawCalls) {
  // A surface wireframe: a line renderer per edge with its own material and
  // a sphere per vertex, as the pools make them.
  for (int i = 0; i < 1000; ++i) {
    GameObject& g = GameObject::Create("Line");
    auto& l = g.AddComponent<LineRenderer>();
    l.SetSharedMaterial(std::make_shared<Material>("Legacy Shaders/Particles/Alpha Blended Premultiply"));
    float x = static_cast<float>(i % 40) * 0.1f - 2, y = static_cast<float>(i / 40) * 0.1f - 1.2f;
    l.SetPositions({{x, y, 5}, {x + 0.08f, y + 0.05f, 5}});
    l.SetWidth(0.01f);
    l.SetColor({0.541f, 0, 0.796f, 0.5f});
    if (i % 2 == 0) {
      GameObject& p = GameObject::Create("Point");
      p.transform().SetPosition({x, y, 5});
      p.transform().SetLocalScale(Vec3(0.015f));
      p.AddComponent<MeshFilter>().sharedMesh = Mesh::Sphere();
      p.AddComponent<MeshRenderer>().SetSharedMaterial(std::make_shared<Material>());
    }
  }
  Graphics::Backend().ResetStats();
  Frame();
  const RenderStats& s = Graphics::Backend().Stats();
  EXPECT_EQ(s.lineDraws, 1000u);
  EXPECT_EQ(s.meshDraws, 500u);
  EXPECT_LE(s.drawCalls, 3u) << "lines in one call, spheres in another";
  // And something purple was drawn.
  Vec2 c = InkCentroid(Graphics::ScreenTarget(), [](Color32 p) { return p.b > 40 && p.g < 20; });
  EXPECT_GT(c.x, 0);
}

// Meshes too big to batch are a draw each; with one look for all of them
// the state is set once, however many there are, and the state kept from
// frame to frame draws the same picture again.
TEST_F(GlSceneTest, StateIsSetOnlyWhenItChanges) {
  auto sphere = Mesh::Sphere(1.0f, 40);  // too many vertices to batch
  auto look = Unlit(Color{0.2f, 0.8f, 0.3f, 1});
  auto glass = std::make_shared<Material>("Legacy Shaders/Particles/Alpha Blended Premultiply");
  glass->SetColor(Color{0.9f, 0.1f, 0.1f, 0.5f});
  auto stateCallsWith = [&](int spheres) {
    std::vector<GameObject*> made;
    for (int i = 0; i < spheres; ++i) {
      GameObject& g = GameObject::Create("Ball");
      g.transform().SetPosition({static_cast<float>(i % 8) * 0.4f - 1.4f, static_cast<float>(i / 8) * 0.4f - 1, 6});
      g.transform().SetLocalScale(Vec3(0.3f));
      g.AddComponent<MeshFilter>().sharedMesh = sphere;
      g.AddComponent<MeshRenderer>().SetSharedMaterial(look);
      made.push_back(&g);
    }
    made.push_back(&Box("Glass", {0, 0, 4}, 0.8f, glass));
    Frame();  // buffers made once
    Graphics::Backend().ResetStats();
    Frame();
    const RenderStats s = Graphics::Backend().Stats();
    EXPECT_GE(s.drawCalls, static_cast<std::size_t>(spheres));
    for (GameObject* g : made) GameObject::DestroyImmediate(g);
    return s.stateCalls;
  };
  const std::size_t few = stateCallsWith(4);
  const std::size_t many = stateCallsWith(40);
  EXPECT_GT(few, 0u);
  EXPECT_EQ(many, few) << "36 more draws of the same look set no more state";

  Box("Solid", {0.5f, 0, 7}, 1.0f, Unlit(Color{0, 0, 1, 1}));
  Box("Glass", {0, 0, 4}, 0.8f, glass);
  const std::vector<Color32> first = Frame().Pixels32();
  const std::vector<Color32> second = Frame().Pixels32();
  EXPECT_TRUE(first == second);
  EXPECT_NE(InkCentroid(Graphics::ScreenTarget(), [](Color32 p) { return p.r > 100 && p.b > 60; }).x, -1)
      << "the glass blends over the solid box";
}

// A target the device cannot give storage (wider than any texture may be)
// has an incomplete framebuffer: that is an error in the log, nothing is
// drawn into it, and the next frame on the screen is drawn as ever.
TEST_F(GlSceneTest, AnIncompleteTargetIsAnErrorAndIsNotDrawnInto) {
  std::vector<std::string> errors;
  const int sink = Log::AddSink([&](LogType t, const std::string& m) {
    if (t == LogType::Error) errors.push_back(m);
  });
  Box("Red", {0, 0, 5}, 1.0f, Unlit(Color{1, 0, 0, 1}));
  cam->targetTexture = std::make_shared<RenderTexture>(100000, 2, 24);
  cam->targetTexture->SetName("TooWide");
  cam->Render();
  cam->Render();
  cam->targetTexture = nullptr;
  Log::RemoveSink(sink);
  ASSERT_EQ(errors.size(), 1u) << "said once";
  EXPECT_NE(errors[0].find("'TooWide'"), std::string::npos) << errors[0];
  EXPECT_NE(errors[0].find("incomplete"), std::string::npos) << errors[0];
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "nothing was drawn through it";
  const RenderTexture& screen = Frame();
  EXPECT_EQ(screen.GetPixel32(48, 32), (Color32{255, 0, 0, 255}));
}

// A target's GL names (framebuffer, colour texture, depth and stencil
// buffer) go when it is made again at another size and when it goes; a
// texture's and a big mesh's go with them. Names deleted are free again.
TEST_F(GlSceneTest, TheNamesOfATargetGoWhenItIsResizedOrGone) {
  struct Names {
    GLuint fbo = 0, color = 0, depth = 0;
  };
  auto namesOf = [](RenderTexture& rt) {
    Names n;
    n.fbo = GlFramebufferOf(Graphics::Backend(), rt);
    MakeGlContextCurrent(Graphics::Backend());
    glBindFramebuffer(GL_FRAMEBUFFER, n.fbo);
    GLint id = 0;
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &id);
    n.color = static_cast<GLuint>(id);
    glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &id);
    n.depth = static_cast<GLuint>(id);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return n;
  };
  auto alive = [](const Names& n) {
    MakeGlContextCurrent(Graphics::Backend());
    return std::vector<bool>{glIsFramebuffer(n.fbo) == GL_TRUE, glIsTexture(n.color) == GL_TRUE,
                             glIsRenderbuffer(n.depth) == GL_TRUE};
  };
  const std::vector<bool> all{true, true, true}, none{false, false, false};

  auto target = std::make_shared<RenderTexture>(16, 16, 24);
  cam->targetTexture = target;
  Box("Red", {0, 0, 5}, 1.0f, Unlit(Color{1, 0, 0, 1}));
  cam->Render();
  const Names first = namesOf(*target);
  ASSERT_EQ(alive(first), all);
  target->Resize(32, 32);
  cam->Render();
  const Names second = namesOf(*target);
  EXPECT_EQ(alive(second), all);
  EXPECT_EQ(alive(first), none) << "the 16 x 16 target's names were left behind";
  cam->targetTexture = nullptr;
  target.reset();
  EXPECT_EQ(alive(second), none) << "the target's names were left behind";
  MakeGlContextCurrent(Graphics::Backend());  // the backend's state cache starts again
}

TEST_F(GlSceneTest, RenderTexturesAndReadPixels) {
  GameObject& red = Box("red", {0, 0, 4}, 1.5f, Unlit({1, 0, 0, 1}));
  auto rt = std::make_shared<RenderTexture>(32, 16, 24);
  cam->targetTexture = rt;
  cam->backgroundColor = {0, 0, 1, 1};
  cam->Render();
  cam->targetTexture = nullptr;
  // Read back through the active render texture into an RGB texture.
  Texture2D pic(32, 16, TextureFormat::RGB24);
  RenderTexture::SetActive(rt.get());
  pic.ReadPixels(Rect{0, 0, 32, 16}, 0, 0, false);
  RenderTexture::SetActive(nullptr);
  EXPECT_EQ(pic.GetPixel32(16, 8), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(pic.GetPixel32(1, 1), (Color32{0, 0, 255, 255}));

  // The drawn texture can be shown on a quad in another camera's view.
  ShowOnQuad(rt);
  red.SetActive(false);
  cam->backgroundColor = {0, 0, 0, 1};
  const RenderTexture& f = Frame();
  EXPECT_EQ(f.GetPixel32(48, 32), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(f.GetPixel32(48, 10), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(f.GetPixel32(2, 32), (Color32{0, 0, 0, 255})) << "beside the quad";
}

// A clear is made when the target is next drawn into; one that is read, or
// sampled while another target is being drawn, shows the clear all the same,
// and a read asked for before the clear sees what was there before it.
TEST_F(GlSceneTest, AClearedTargetReadOrShownBeforeItIsDrawnShowsTheClear) {
  auto rt = std::make_shared<RenderTexture>(32, 16, 24);
  GameObject& red = Box("red", {0, 0, 4}, 1.5f, Unlit({1, 0, 0, 1}));
  cam->backgroundColor = {0, 0, 1, 1};
  cam->targetTexture = rt;
  cam->Render();
  cam->targetTexture = nullptr;
  red.SetActive(false);
  Texture2D before(32, 16, TextureFormat::RGBA32), after(32, 16, TextureFormat::RGBA32);
  RenderTexture::SetActive(rt.get());
  before.ReadPixels(Rect{0, 0, 32, 16}, 0, 0, false);
  Graphics::Backend().Clear(*rt, Color{0, 1, 0, 1});
  after.ReadPixels(Rect{0, 0, 32, 16}, 0, 0, false);
  RenderTexture::SetActive(nullptr);
  EXPECT_EQ(before.GetPixel32(16, 8), (Color32{255, 0, 0, 255}));
  EXPECT_EQ(after.GetPixel32(16, 8), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(rt->GetPixel32(1, 1), (Color32{0, 255, 0, 255})) << "the CPU copy";

  // Cleared again, then only shown on a quad in the screen's frame (whose
  // own clear is kept the same way).
  Graphics::Backend().Clear(*rt, Color{1, 1, 0, 1});
  ShowOnQuad(rt);
  cam->backgroundColor = {0, 0, 0, 1};
  const RenderTexture& f = Frame();
  EXPECT_EQ(f.GetPixel32(48, 32), (Color32{255, 255, 0, 255}));
  EXPECT_EQ(f.GetPixel32(2, 32), (Color32{0, 0, 0, 255})) << "the clear went to the screen being drawn";
}

// A read that fills a whole texture does not wait for the device: the
// pixels are taken when first used. Whatever happens to the target in
// between, they are what was drawn before the read.
TEST_F(GlSceneTest, AReadTakenLaterStillSeesWhatWasDrawnBeforeIt) {
  struct Case {
    const char* name;
    std::function<void(std::shared_ptr<RenderTexture>&, Camera&)> meanwhile;
  };
  const Case cases[] = {
      {"nothing", [](auto&, Camera&) {}},
      {"the target drawn again",
       [](std::shared_ptr<RenderTexture>& rt, Camera& c) {
         c.backgroundColor = {0, 1, 0, 1};
         c.targetTexture = rt;
         c.Render();
         c.targetTexture = nullptr;
       }},
      {"the target resized and drawn",
       [](std::shared_ptr<RenderTexture>& rt, Camera& c) {
         rt->Resize(8, 8);
         c.targetTexture = rt;
         c.Render();
         c.targetTexture = nullptr;
       }},
      {"the target destroyed", [](std::shared_ptr<RenderTexture>& rt, Camera&) { rt.reset(); }},
      {"the backend replaced", [](auto&, Camera&) { Graphics::SetBackend(nullptr); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    UseHeadlessGl();
    GameObject& red = Box("red", {0, 0, 4}, 1.5f, Unlit({1, 0, 0, 1}));
    auto rt = std::make_shared<RenderTexture>(32, 16, 24);
    cam->backgroundColor = {0, 0, 1, 1};
    cam->targetTexture = rt;
    cam->Render();
    cam->targetTexture = nullptr;
    Texture2D pic(32, 16, TextureFormat::RGB24);
    RenderTexture::SetActive(rt.get());
    pic.ReadPixels(Rect{0, 0, 32, 16}, 0, 0, false);
    RenderTexture::SetActive(nullptr);
    ASSERT_NE(pic.PendingRead(), nullptr) << "the read did not go through the device";
    red.SetActive(false);
    k.meanwhile(rt, *cam);
    EXPECT_EQ(pic.GetPixel32(16, 8), (Color32{255, 0, 0, 255}));
    EXPECT_EQ(pic.GetPixel32(1, 1), (Color32{0, 0, 255, 255}));
    EXPECT_EQ(pic.PendingRead(), nullptr);
  }

  // A later whole read replaces one not taken yet; a write after a read
  // lands on the read's pixels.
  UseHeadlessGl();
  auto rt = std::make_shared<RenderTexture>(32, 16, 24);
  cam->targetTexture = rt;
  Texture2D pic(32, 16, TextureFormat::RGBA32);
  RenderTexture::SetActive(rt.get());
  for (Color bg : {Color{0, 0, 1, 1}, Color{0, 1, 0, 1}}) {
    cam->backgroundColor = bg;
    cam->Render();
    pic.ReadPixels(Rect{0, 0, 32, 16}, 0, 0, false);
  }
  RenderTexture::SetActive(nullptr);
  cam->targetTexture = nullptr;
  pic.SetPixel32(0, 0, Color32{9, 9, 9, 255});
  EXPECT_EQ(pic.GetPixel32(0, 0), (Color32{9, 9, 9, 255}));
  EXPECT_EQ(pic.GetPixel32(5, 5), (Color32{0, 255, 0, 255}));
}

// A shader that does not compile and a program that does not link are
// reported with the compiler's words, and leave no shader or program behind.
TEST(GlResources, AFailedShaderOrLinkLeavesNoNamesBehind) {
  Engine engine;
  UseHeadlessGl();
  ASSERT_TRUE(MakeGlContextCurrent(Graphics::Backend()));
  constexpr const char* kVS = "#version 330 core\nout vec3 v;\nvoid main() { v = vec3(0.0); gl_Position = vec4(0.0); }\n";
  constexpr const char* kFS = "#version 330 core\nin vec3 v;\nout vec4 o;\nvoid main() { o = vec4(v, 1.0); }\n";
  struct Case {
    const char* name;
    const char* vs;
    const char* fs;
    const char* says;
  } cases[] = {
      {"vertex shader", "#version 330 core\nvoid main() { gl_Position = nonsense; }\n", kFS, "does not compile"},
      {"fragment shader", kVS, "#version 330 core\nout vec4 o;\nvoid main() { o = 1; }\n", "does not compile"},
      {"link", kVS, "#version 330 core\nin vec4 v;\nout vec4 o;\nvoid main() { o = v; }\n", "does not link"},
  };
  for (const Case& c : cases) {
    // Names are handed out lowest free first: the ones the attempt takes
    // start at this one.
    const GLuint probe = glCreateShader(GL_VERTEX_SHADER);
    glDeleteShader(probe);
    try {
      gl::LinkProgram(c.vs, c.fs);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const GlUnavailable& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
    }
    for (GLuint id = probe; id < probe + 4; ++id) {
      EXPECT_FALSE(glIsShader(id)) << c.name << ": shader " << id << " left behind";
      EXPECT_FALSE(glIsProgram(id)) << c.name << ": program " << id << " left behind";
    }
  }
  const gl::Program good = gl::LinkProgram(kVS, kFS);
  EXPECT_TRUE(glIsProgram(good.Id()));
  MakeGlContextCurrent(Graphics::Backend());  // the backend's state cache starts again
}

// Each step of making a headless context that EGL refuses is reported with
// what failed, and leaves the context already drawing with current and whole.
TEST(GlContexts, ARefusedStepIsReportedAndTheDrawingContextStays) {
  Screen::SetSize(8, 8);
  Engine e;
  UseHeadlessGl();
  Graphics::RenderFrame();
  const SurfacelessRequest needed{{EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE},
                                  {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_NONE}};
  struct Case {
    const char* name;
    SurfacelessRequest request;
    const char* says;
  } cases[] = {
      {"config", {{0x7fff, 1, EGL_NONE}, needed.context}, "eglChooseConfig failed (error 0x3004)"},
      {"context", {needed.config, {EGL_CONTEXT_MAJOR_VERSION, 9, EGL_NONE}}, "no OpenGL 3.3 core context (error 0x"},
      {"unended list", {{EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT}, needed.context}, "does not end in EGL_NONE"},
  };
  for (const Case& c : cases) {
    try {
      MakeSurfacelessContext(c.request);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const GlUnavailable& err) {
      EXPECT_NE(std::string(err.what()).find(c.says), std::string::npos) << c.name << ": " << err.what();
    }
    EXPECT_EQ(eglGetError(), EGL_SUCCESS) << c.name << ": an EGL error was left for the next call";
  }
  // The request is what EGL is asked: the needed one makes a context.
  EXPECT_NO_THROW(MakeSurfacelessContext(needed));
  // The backend's context is made current again and draws.
  Graphics::RenderFrame();
  EXPECT_EQ(Graphics::ScreenTarget().GetPixel32(3, 3), (Color32{0, 0, 0, 255}));
}

// A context that is made but cannot be made current (EGL refuses a context
// current on another thread) is reported with EGL's error and destroyed, and
// the drawing context stays current and draws.
TEST(GlContexts, AContextMadeButNotMadeCurrentIsDestroyed) {
  Screen::SetSize(8, 8);
  Engine e;
  UseHeadlessGl();
  Graphics::RenderFrame();
  SurfacelessRequest request{{EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE},
                             {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_NONE}};
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext made = EGL_NO_CONTEXT;
  std::promise<bool> bound;
  std::promise<void> release;
  std::thread other;
  request.made = [&](void* d, void* c) {
    display = d;
    made = c;
    other = std::thread([&, d, c] {
      eglBindAPI(EGL_OPENGL_API);
      bound.set_value(eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, c) == EGL_TRUE);
      release.get_future().wait();
      eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      eglReleaseThread();
    });
    ASSERT_TRUE(bound.get_future().get()) << "the other thread could not bind the context";
  };
  try {
    MakeSurfacelessContext(request);
    ADD_FAILURE() << "no error";
  } catch (const GlUnavailable& err) {
    EXPECT_NE(std::string(err.what()).find("eglMakeCurrent without a surface failed (error 0x3002)"), std::string::npos)
        << err.what();
  }
  release.set_value();
  if (other.joinable()) other.join();
  ASSERT_NE(made, EGL_NO_CONTEXT);
  EGLint id = 0;
  EXPECT_EQ(eglQueryContext(display, made, EGL_CONFIG_ID, &id), EGL_FALSE) << "the half-made context is still there";
  EXPECT_EQ(eglGetError(), EGL_BAD_CONTEXT);
  Graphics::RenderFrame();
  EXPECT_EQ(Graphics::ScreenTarget().GetPixel32(3, 3), (Color32{0, 0, 0, 255}));
}

TEST(GlBackend, OneBackendPerEngine) {
  // Two engines draw into their own screens with their own backends.
  Screen::SetSize(8, 8);
  auto e1 = std::make_unique<Engine>();
  UseHeadlessGl();
  RenderBackend* b1 = &Graphics::Backend();
  {
    Engine e2;
    EXPECT_STREQ(Graphics::Backend().Name(), "null") << "a new engine starts with its own (null) backend";
    Graphics::RenderFrame();
  }
  EXPECT_EQ(&Graphics::Backend(), b1);
  Graphics::RenderFrame();
  EXPECT_EQ(Graphics::ScreenTarget().GetPixel32(3, 3), (Color32{0, 0, 0, 255}));
}

}  // namespace
