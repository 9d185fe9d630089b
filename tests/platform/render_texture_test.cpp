// Pixel read-back, texture formats, materials and mesh helpers.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/engine/log.hpp"
#include "platform/engine/screen.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/camera.hpp"
#include "platform/render/graphics.hpp"
#include "platform/render/renderer.hpp"
#include "platform/render/texture.hpp"

using namespace engine;

namespace {

// Keeps only errors and warnings, so a test can count lines without ordinary messages getting in.
// The sink holds `this`, so a capture must stay where it was built. Where the lines come from
// destructors, it has to be declared before the objects under test, so that it outlives them.
struct LogCapture {
  LogCapture() {
    id = Log::AddSink([this](LogType t, const std::string& m) {
      if (t == LogType::Error || t == LogType::Warning) lines.push_back(m);
    });
  }
  // The destructor's body runs before the members go, so the sink is removed while `lines` still
  // exists.
  ~LogCapture() { Log::RemoveSink(id); }
  int id;
  std::vector<std::string> lines;
};

// A 4x3 render texture whose pixel (x, y) holds r = x, g = y.
std::unique_ptr<RenderTexture> Pattern() {
  auto rt = std::make_unique<RenderTexture>(4, 3, 0);
  // Pixels lie row by row from y = 0: (3, 2) is element 2 * 4 + 3 = 11, the last of the twelve.
  // The alpha of 10, not 255, shows whether a read kept the alpha or made the pixel opaque.
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      rt->ColorBuffer()[static_cast<std::size_t>(y * 4 + x)] =
          Color32{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 10};
  return rt;
}

TEST(ReadPixels, CopiesARectangleOfTheActiveRenderTexture) {
  auto rt = Pattern();
  // The active target is static state that ReadPixels takes its source from, so it is set just
  // before the read and put back to null right after it.
  RenderTexture::SetActive(rt.get());
  Texture2D rgba(3, 3);
  // The rectangle starts at (1, 1) and lands at (1, 0), so columns keep their place and rows move
  // down by one: destination (2, 0) gets source (2, 1), that is r = 2, g = 1.
  rgba.ReadPixels(Rect{1, 1, 2, 2}, 1, 0, false);
  RenderTexture::SetActive(nullptr);
  // Source (1..2, 1..2) lands at destination (1..2, 0..1), rows bottom-up.
  EXPECT_EQ(rgba.GetPixel32(1, 0), (Color32{1, 1, 7, 10}));
  EXPECT_EQ(rgba.GetPixel32(2, 0), (Color32{2, 1, 7, 10}));
  EXPECT_EQ(rgba.GetPixel32(1, 1), (Color32{1, 2, 7, 10}));
  EXPECT_EQ(rgba.GetPixel32(2, 1), (Color32{2, 2, 7, 10}));
  EXPECT_EQ(rgba.GetPixel32(0, 0), (Color32{0, 0, 0, 255})) << "outside the rectangle: untouched";
  // ReadPixels was told not to apply, and it counts as a change still to be applied until Apply is
  // called.
  EXPECT_TRUE(rgba.HasPendingChanges());
  rgba.Apply();
  EXPECT_FALSE(rgba.HasPendingChanges());

  // RGB24 keeps no alpha.
  RenderTexture::SetActive(rt.get());
  Texture2D rgb(4, 3, TextureFormat::RGB24, false);
  rgb.ReadPixels(Rect{0, 0, 4, 3}, 0, 0, false);
  RenderTexture::SetActive(nullptr);
  EXPECT_EQ(rgb.GetPixel32(3, 2), (Color32{3, 2, 7, 255}));
}

TEST(ReadPixels, ReadsOnlyTheOverlapAndWarns) {
  auto rt = Pattern();
  RenderTexture::SetActive(rt.get());
  LogCapture log;
  Texture2D t(2, 2);
  // The source is 4 x 3, so a 5 x 5 rectangle from (3, 2) overlaps it in one pixel, the top right
  // one. That pixel lands at (0, 0) and the other three keep the opaque black of a new texture.
  t.ReadPixels(Rect{3, 2, 5, 5}, 0, 0);
  RenderTexture::SetActive(nullptr);
  EXPECT_EQ(t.GetPixel32(0, 0), (Color32{3, 2, 7, 10}));
  EXPECT_EQ(t.GetPixel32(1, 1), (Color32{0, 0, 0, 255}));
  // One warning covers the whole read, however many pixels lay outside.
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_NE(log.lines[0].find("ReadPixels"), std::string::npos);
}

TEST(ReadPixels, WithoutActiveTargetReadsTheScreenACameraDrewTo) {
  Engine engine;
  // The screen size is shared by all tests in the process, so it is kept here and put back at the
  // end.
  int w = Screen::Width(), h = Screen::Height();
  Screen::SetSize(8, 4);
  GameObject& g = GameObject::Create("cam");
  Camera& cam = g.AddComponent<Camera>();
  cam.backgroundColor = {0, 1, 0, 1};
  // Capture flow: render into a texture, make it active, read it back.
  auto frame = std::make_shared<RenderTexture>(Screen::Width(), Screen::Height(), 32);
  // With a target texture the camera draws there, without one it draws to the screen. Green goes
  // to the one and blue to the other, so the colour read back tells which source ReadPixels used.
  cam.targetTexture = frame;
  cam.Render();
  cam.targetTexture = nullptr;
  cam.backgroundColor = {0, 0, 1, 1};
  cam.Render();  // the screen
  Texture2D fromFrame(8, 4, TextureFormat::RGB24, false);
  RenderTexture::SetActive(frame.get());
  fromFrame.ReadPixels(Rect{0, 0, 8, 4}, 0, 0, false);
  RenderTexture::SetActive(nullptr);
  Texture2D fromScreen(8, 4, TextureFormat::RGB24, false);
  fromScreen.ReadPixels(Rect{0, 0, 8, 4}, 0, 0, false);
  // (7, 3) is the corner farthest from the origin, so a read that stopped short of the full 8 x 4
  // would show black here.
  EXPECT_EQ(fromFrame.GetPixel32(7, 3), (Color32{0, 255, 0, 255}));
  EXPECT_EQ(fromScreen.GetPixel32(7, 3), (Color32{0, 0, 255, 255}));
  Screen::SetSize(w, h);
}

// Clears wait for the next use of the buffers; every way of reading sees
// them, and a write after a clear is not undone by it.
TEST(RenderTextures, AClearIsSeenByEveryReadAndWritesAfterItStay) {
  RenderTexture rt(4, 3, 24);
  // Gives the clear something to replace: if this colour came back below, the waiting clear would
  // have been missed.
  rt.ColorBuffer()[0] = Color32{1, 2, 3, 4};
  rt.Clear(Color32{200, 0, 0, 255}, 0.5f);
  EXPECT_EQ(rt.GetPixel32(0, 0), (Color32{200, 0, 0, 255}));
  // Through as_const the read takes the const access, which must see the waiting clear as well.
  // Index 11 is the last of the 4 x 3 pixels.
  EXPECT_EQ(std::as_const(rt).DepthBuffer()[11], 0.5f);
  // The clear has to be carried out before these writes reach the buffers. Carried out afterwards,
  // it would turn pixel 5 red again and its depth back to 0.5.
  rt.ColorBuffer()[5] = Color32{7, 7, 7, 255};
  rt.DepthBuffer()[5] = 0.1f;
  EXPECT_EQ(rt.Pixels32()[5], (Color32{7, 7, 7, 255}));
  rt.ClearDepth(0.25f);
  EXPECT_EQ(rt.Pixels32()[5], (Color32{7, 7, 7, 255})) << "a depth clear leaves the colours";
  EXPECT_EQ(rt.DepthBuffer()[5], 0.25f);
  // Nothing reads between this clear and the resize, so the clear is still waiting when the size
  // changes. If it outlived the resize, the new pixels would read as blue 90 and not as black.
  rt.Clear(Color32{0, 0, 90, 255});
  rt.Resize(2, 2);
  EXPECT_EQ(rt.GetPixel32(1, 1), (Color32{0, 0, 0, 255})) << "a resize discards the contents, clears included";
}

// A headless run draws every frame into the screen and reads none of it:
// the CPU copies are made by the first CPU access, the depth buffer only
// when the CPU asks for depth, and a resize drops them again.
TEST(RenderTextures, CpuBuffersAreMadeOnlyByACpuAccess) {
  Engine engine;
  const int w = Screen::Width(), h = Screen::Height();
  // At this size one CPU colour copy takes 1080 x 2340 x 4 bytes, about 10 MB, which is what a run
  // that reads nothing is spared.
  Screen::SetSize(1080, 2340);
  GameObject& g = GameObject::Create("cam");
  Camera& cam = g.AddComponent<Camera>();
  cam.backgroundColor = {0, 1, 0, 1};
  // Draws without a single CPU access, so neither copy may exist afterwards.
  for (int i = 0; i < 3; ++i) Graphics::RenderFrame();
  RenderTexture& screen = Graphics::ScreenTarget();
  EXPECT_FALSE(screen.HasCpuColor());
  EXPECT_FALSE(screen.HasCpuDepth());
  EXPECT_EQ(screen.GetPixel32(5, 5), (Color32{0, 255, 0, 255})) << "the kept clear reaches the first read";
  EXPECT_TRUE(screen.HasCpuColor());
  EXPECT_FALSE(screen.HasCpuDepth()) << "a colour read makes no depth buffer";
  EXPECT_EQ(std::as_const(screen).DepthBuffer()[7], 1.0f);
  EXPECT_TRUE(screen.HasCpuDepth());
  Screen::SetSize(640, 480);
  Graphics::RenderFrame();
  EXPECT_FALSE(Graphics::ScreenTarget().HasCpuColor()) << "a resize drops the old buffers";
  EXPECT_FALSE(Graphics::ScreenTarget().HasCpuDepth());

  // A texture's CPU copy, too, waits for its first use, and reads as opaque
  // black until written.
  Texture2D t(300, 200);
  // Zero depth bits mean no depth buffer at all: asking for it gives an empty one, not one made on
  // demand.
  RenderTexture rt(16, 16, 0);
  EXPECT_TRUE(rt.DepthBuffer().empty());
  EXPECT_EQ(t.GetPixel32(299, 199), (Color32{0, 0, 0, 255}));
  Screen::SetSize(w, h);
}

// A backend that draws nothing; the test backends below change only what
// they are about.
class IdleBackend : public RenderBackend {
 public:
  // Name is left out of these empty overrides; each backend derived from this one gives its own.
  void BeginCamera(const CameraView&, RenderTexture&) override {}
  void DrawMesh(const Mesh&, const Mat4&, const Material*) override {}
  void DrawLine(const LineStrip&, const Material*) override {}
  void EndCamera() override {}
  void Clear(RenderTexture&, Color) override {}
  void BeginOverlay(RenderTexture&) override {}
  void DrawQuads(std::span<const UIVertex>, const Texture*, const Rect*) override {}
  void EndOverlay() override {}
  void DrawImage(const RenderTexture&, RenderTexture&, const Grain&) override {}
  void ReadBack(RenderTexture&) override {}
  void Present(RenderTexture&) override {}
  void Forget(const GpuLink&) override {}
};

// A backend whose copies cannot be released (its device is lost): a
// resource going away logs that and goes, instead of ending the process
// from its destructor.
class LostDeviceBackend final : public IdleBackend {
 public:
  const char* Name() const override { return "lost"; }
  // Ties the resource to this backend without copying anything, which is enough for the resource's
  // end to call Forget here.
  void Keep(const GpuLink& link) { Tie(link, this); }
  // Reached from a resource's destructor. An exception leaving a destructor ends the process, so
  // the throw has to be caught and logged on the way.
  void Forget(const GpuLink&) override { throw std::runtime_error("the device is lost"); }
};

// Counts what it is asked to show.
class PresentCounter final : public IdleBackend {
 public:
  const char* Name() const override { return "counter"; }
  void Present(RenderTexture&) override { ++presented; }
  int presented = 0;
};

// A run nobody watches frame by frame presents its last frame once, at its
// end; one that is watched presents every frame it draws.
TEST(Graphics, PresentsEveryFrameOnlyWhereTheyAreWatched) {
  auto owned = std::make_unique<PresentCounter>();
  // The counter is reached through this reference once Graphics owns it. Moving the unique_ptr
  // leaves the object in place, but the reference must not be used after the backend is replaced.
  PresentCounter& counter = *owned;
  Graphics::SetBackend(std::move(owned));
  Graphics::PresentEveryFrame(false);
  for (int i = 0; i < 3; ++i) Graphics::RenderFrame();
  EXPECT_EQ(counter.presented, 0);
  Graphics::PresentScreen();
  EXPECT_EQ(counter.presented, 1);
  // One frame has been presented by now, through PresentScreen; the three watched frames below
  // bring the count to 1 + 3 = 4.
  Graphics::PresentEveryFrame(true);
  for (int i = 0; i < 3; ++i) Graphics::RenderFrame();
  EXPECT_EQ(counter.presented, 4);
  Graphics::SetBackend(nullptr);
}

TEST(Textures, AResourceWhoseCopyCannotBeReleasedStillGoes) {
  LogCapture log;
  // Declared outside the block, so the backend is still there when both resources call on it.
  LostDeviceBackend lost;
  {
    auto t = std::make_unique<Texture2D>(4, 4);
    RenderTexture rt(4, 4);
    lost.Keep(t->Gpu());
    lost.Keep(rt.Gpu());
    // The texture goes here and the render texture at the end of the block, which gives one log
    // line each, the texture's first.
    t.reset();
  }
  ASSERT_EQ(log.lines.size(), 2u);
  EXPECT_NE(log.lines[0].find("the device is lost"), std::string::npos) << log.lines[0];
}

TEST(Textures, BadSizesAndOutOfRangeAccessAreSafe) {
  LogCapture log;
  // A width of zero is reported once and leaves a texture without pixels: reads give transparent
  // black, and the write below is dropped without a second message.
  Texture2D bad(0, 5);
  EXPECT_EQ(bad.Width(), 0);
  EXPECT_EQ(bad.GetPixel32(3, 3), (Color32{0, 0, 0, 0}));
  bad.SetPixel(0, 0, Color{});
  EXPECT_EQ(log.lines.size(), 1u);
  Texture2D t(2, 2);
  t.SetPixel(5, 5, Color{1, 0, 0, 1});  // ignored
  // Green 0.5 is 127.5 of 255 and is stored as 128. The read at (9, 9) clamps to this pixel, while
  // a write outside the texture is dropped.
  t.SetPixel(1, 1, Color{1, 0.5f, 0, 1});
  EXPECT_EQ(t.GetPixel32(9, 9), (Color32{255, 128, 0, 255})) << "reads clamp to the edge";
  // A 2 x 2 texture needs four colours, so three are refused.
  EXPECT_FALSE(t.SetPixels32(std::vector<Color32>(3)));
  {
    RenderTexture rt(2, 2);
    // Left active on purpose as the block ends: the active target is a plain pointer, and would
    // dangle if the destructor did not clear it.
    RenderTexture::SetActive(&rt);
  }
  EXPECT_EQ(RenderTexture::Active(), nullptr) << "a destroyed texture is no longer active";
}

TEST(Textures, APictureMadeOnFirstUseIsMadeOnceAndOnlyWhenUsed) {
  int made = 0;
  // All three textures below use this maker and add to the same count. Red is ten times the
  // column, so column 2 holds 20.
  auto paint = [&made](Texture2D& t) {
    ++made;
    for (int y = 0; y < t.Height(); ++y)
      for (int x = 0; x < t.Width(); ++x) t.SetPixel32(x, y, Color32{static_cast<std::uint8_t>(10 * x), 0, 0, 255});
  };
  Texture2D t(3, 2);
  t.MakePixelsWith(paint);
  EXPECT_EQ(made, 0) << "not before it is used";
  EXPECT_EQ(t.AppliedVersion(), 1u) << "a backend takes it as applied";
  EXPECT_FALSE(t.HasPendingChanges());
  EXPECT_EQ(t.Pixels32()[2], (Color32{20, 0, 0, 255}));
  EXPECT_EQ(t.GetPixel32(1, 1), (Color32{10, 0, 0, 255}));
  EXPECT_EQ(made, 1);
  EXPECT_FALSE(t.HasPendingChanges()) << "making it is not a change to apply again";
  EXPECT_EQ(t.AppliedVersion(), 1u);
  t.SetPixel32(0, 0, Color32{1, 2, 3, 255});
  EXPECT_EQ(t.GetPixel32(0, 0), (Color32{1, 2, 3, 255})) << "a write after it stands";
  EXPECT_EQ(made, 1);

  // A write before the first use lands on the made picture; a fill replaces it unmade.
  Texture2D written(3, 2);
  written.MakePixelsWith(paint);
  // The maker must run before this write. Run at the next read instead, it would paint (20, 0, 0)
  // over the green.
  written.SetPixel32(2, 1, Color32{0, 9, 0, 255});
  EXPECT_EQ(made, 2);
  EXPECT_EQ(written.GetPixel32(2, 1), (Color32{0, 9, 0, 255}));
  EXPECT_EQ(written.GetPixel32(1, 1), (Color32{10, 0, 0, 255}));
  Texture2D filled(3, 2);
  filled.MakePixelsWith(paint);
  // The maker has to be dropped, not just put off, or the read below would run it over the fill.
  filled.Fill(Color32{5, 5, 5, 5});
  EXPECT_EQ(filled.GetPixel32(2, 1), (Color32{5, 5, 5, 5}));
  EXPECT_EQ(made, 2) << "a fill drops the maker";
}

TEST(Materials, InstanceCopyLeavesTheSharedMaterialAlone) {
  Engine engine;
  auto shared = std::make_shared<Material>("Unlit/Texture");
  auto tex = std::make_shared<Texture2D>(1, 1);
  shared->SetTexture("_MainTex", tex);
  GameObject& a = GameObject::Create("a");
  GameObject& b = GameObject::Create("b");
  a.AddComponent<MeshRenderer>().SetSharedMaterial(shared);
  b.AddComponent<MeshRenderer>().SetSharedMaterial(shared);

  // The first call gives this renderer a copy of its own and later calls return that copy, while
  // `b` stays on the shared material. The copy points to the same texture object; textures are not
  // duplicated.
  auto own = a.GetComponent<MeshRenderer>()->GetMaterial();
  EXPECT_NE(own, shared);
  EXPECT_EQ(own, a.GetComponent<MeshRenderer>()->GetMaterial()) << "copied once";
  EXPECT_EQ(own->Shader(), "Unlit/Texture");
  EXPECT_EQ(own->MainTexture(), tex);
  auto other = std::make_shared<Texture2D>(2, 2);
  own->SetTexture("_EmissionMap", other);
  own->SetColor(Color{0, 0, 0, 0});
  EXPECT_EQ(shared->GetTexture("_EmissionMap"), nullptr);
  EXPECT_EQ(shared->GetColor(), (Color{1, 1, 1, 1}));
  EXPECT_EQ(b.GetComponent<MeshRenderer>()->SharedMaterial(), shared);
  // Setting a null texture takes the entry away, so the main texture reads as null again.
  own->SetTexture("_MainTex", nullptr);
  EXPECT_EQ(own->MainTexture(), nullptr);
}

TEST(Meshes, NormalsPointOutwardAndBadTrianglesAreRefused) {
  // Both shapes are convex and hold the origin, so "outward" is simply away from the origin: the
  // dot product with the position must be positive. An off-centre or hollowed mesh could not be
  // checked this way.
  for (const auto& m : {Mesh::Cube(2), Mesh::Sphere(1, 10)}) {
    ASSERT_GT(m->TriangleCount(), 0u);
    for (std::size_t i = 0; i < m->TriangleCount(); ++i) {
      const auto& v = m->Vertices();
      const auto& t = m->Triangles();
      // Triangles is a flat list of vertex indices, three to a face: face 2 uses entries 6, 7 and
      // 8.
      Vec3 centroid = (v[static_cast<std::size_t>(t[i * 3])] + v[static_cast<std::size_t>(t[i * 3 + 1])] +
                       v[static_cast<std::size_t>(t[i * 3 + 2])]) /
                      3.0f;
      EXPECT_GT(glm::dot(m->FaceNormal(i), centroid), 0.0f) << m->Name() << " face " << i;
    }
    for (std::size_t i = 0; i < m->VertexCount(); ++i)
      EXPECT_GT(glm::dot(m->Normals()[i], m->Vertices()[i]), 0.0f) << m->Name() << " vertex " << i;
  }
  EXPECT_TRUE(Approximately(Mesh::Cube(2)->GetBounds().size, Vec3(2)));
  EXPECT_TRUE(Approximately(Mesh::Quad()->FaceNormal(0), Vec3(0, 0, -1)));

  LogCapture log;
  Mesh m("tri");
  m.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}});
  EXPECT_TRUE(m.SetTriangles({0, 1, 2}));
  // Three vertices allow indices 0 to 2, so 3 is refused, and the next list is refused because its
  // length is not a multiple of three.
  EXPECT_FALSE(m.SetTriangles({0, 1, 3}));
  EXPECT_FALSE(m.SetTriangles({0, 1}));
  EXPECT_EQ(m.TriangleCount(), 1u) << "old triangles kept";
  // The kept triangle uses vertices 1 and 2, which are gone now. Dropping it logs the third line,
  // after the two refusals.
  m.SetVertices({{0, 0, 0}});
  EXPECT_EQ(m.TriangleCount(), 0u) << "triangles beyond the new vertices dropped";
  EXPECT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines[0].find("mesh 'tri'"), std::string::npos);
}

}  // namespace
