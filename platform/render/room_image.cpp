#include "platform/render/room_image.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <string>
#include <vector>

#include "platform/engine/engine.hpp"
#include "platform/render/backend.hpp"
#include "platform/render/png_file.hpp"
#include "platform/services/marker_engine.hpp"
#include "platform/world/world.hpp"

namespace engine {

namespace {

namespace world = platform::world;

// Seeded value noise for the room's patterns: the same room looks the same
// in every run.
std::uint32_t Hash(std::uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  return x;
}
float Noise(int x, int y, std::uint32_t seed) {
  return static_cast<float>(
             Hash(static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^ seed) &
             0xffff) /
         65535.0f;
}
// Smooth noise of a given cell size, tiling over `size` pixels.
float Smooth(int x, int y, int cell, int size, std::uint32_t seed) {
  int cells = std::max(1, size / cell);
  float fx = static_cast<float>(x) / static_cast<float>(cell), fy = static_cast<float>(y) / static_cast<float>(cell);
  int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  float tx = fx - static_cast<float>(x0), ty = fy - static_cast<float>(y0);
  auto at = [&](int cx, int cy) { return Noise(((cx % cells) + cells) % cells, ((cy % cells) + cells) % cells, seed); };
  float a = at(x0, y0), b = at(x0 + 1, y0), c = at(x0, y0 + 1), d = at(x0 + 1, y0 + 1);
  tx = tx * tx * (3 - 2 * tx);
  ty = ty * ty * (3 - 2 * ty);
  return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

// A grey pattern (the material's colour tints it), one repeat per texture.
std::shared_ptr<Texture2D> Pattern(const std::string& kind) {
  constexpr int n = 128;
  auto t = std::make_shared<Texture2D>(n, n);
  t->SetName("room:" + kind);
  t->wrapMode = TextureWrapMode::Repeat;
  std::vector<Color32> px(static_cast<std::size_t>(n * n));
  const std::uint32_t seed = Hash(static_cast<std::uint32_t>(std::hash<std::string>{}(kind)));
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      float v = 1.0f;
      if (kind == "wood") {
        float grain = std::sin((static_cast<float>(y) + Smooth(x, y, 32, n, seed) * 18.0f) * 0.55f);
        float plank = (x % 32 == 0) ? 0.55f : 1.0f;
        v = (0.82f + 0.12f * grain + 0.06f * Noise(x, y, seed)) * plank;
      } else if (kind == "carpet") {
        v = 0.72f + 0.2f * Noise(x, y, seed) + 0.08f * Smooth(x, y, 16, n, seed);
      } else if (kind == "wallpaper") {
        bool stripe = (x % 32) < 3;
        bool dot = ((x + 16) % 32 < 4) && ((y % 32) < 4);
        v = stripe ? 0.86f : dot ? 0.8f : 0.97f;
        v -= 0.03f * Noise(x, y, seed);
      } else if (kind == "tiles") {
        bool grout = (x % 64) < 3 || (y % 64) < 3;
        v = grout ? 0.55f : 0.93f + 0.05f * Smooth(x, y, 64, n, seed);
      } else if (kind == "fabric") {
        bool warp = ((x / 2 + y / 2) % 2) == 0;
        v = (warp ? 0.84f : 0.74f) + 0.1f * Noise(x, y, seed);
      } else if (kind == "paint") {
        v = 0.9f + 0.08f * Smooth(x, y, 32, n, seed) + 0.02f * Noise(x, y, seed);
      } else {
        v = 0.95f + 0.05f * Noise(x, y, seed);
      }
      auto c = static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f);
      px[static_cast<std::size_t>(y * n + x)] = Color32{c, c, c, 255};
    }
  t->SetPixels32(px);
  t->Apply();
  return t;
}

struct MeshBuilder {
  std::vector<Vec3> v, n;
  std::vector<Vec2> uv;
  std::vector<int> t;
  void Quad(const Vec3 corners[4], const Vec2 uvs[4], Vec3 normal) {
    int b = static_cast<int>(v.size());
    for (int i = 0; i < 4; ++i) {
      v.push_back(corners[i]);
      uv.push_back(uvs[i]);
      n.push_back(normal);
    }
    t.insert(t.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
  }
  std::shared_ptr<Mesh> Make(const std::string& name) {
    auto m = std::make_shared<Mesh>(name);
    m->SetVertices(std::move(v));
    m->SetNormals(std::move(n));
    m->SetUV(std::move(uv));
    m->SetTriangles(std::move(t));
    return m;
  }
};

// A panel without its openings: the rectangle cut along the openings' edges,
// keeping the solid cells.
void AddPanel(MeshBuilder& mb, const world::Panel& p, float scale) {
  std::vector<float> xs{-p.size.x / 2, p.size.x / 2}, zs{-p.size.y / 2, p.size.y / 2};
  for (const world::Opening& o : p.openings) {
    xs.push_back(o.center.x - o.size.x / 2);
    xs.push_back(o.center.x + o.size.x / 2);
    zs.push_back(o.center.y - o.size.y / 2);
    zs.push_back(o.center.y + o.size.y / 2);
  }
  auto prep = [](std::vector<float>& a, float lo, float hi) {
    for (float& f : a) f = std::clamp(f, lo, hi);
    std::sort(a.begin(), a.end());
    a.erase(std::unique(a.begin(), a.end()), a.end());
  };
  prep(xs, -p.size.x / 2, p.size.x / 2);
  prep(zs, -p.size.y / 2, p.size.y / 2);
  for (std::size_t i = 0; i + 1 < xs.size(); ++i)
    for (std::size_t j = 0; j + 1 < zs.size(); ++j) {
      Vec2 c{(xs[i] + xs[i + 1]) / 2, (zs[j] + zs[j + 1]) / 2};
      if (!p.Solid(c)) continue;
      Vec2 q[4] = {{xs[i], zs[j]}, {xs[i], zs[j + 1]}, {xs[i + 1], zs[j + 1]}, {xs[i + 1], zs[j]}};
      Vec3 corners[4];
      Vec2 uvs[4];
      for (int k = 0; k < 4; ++k) {
        corners[k] = p.At(q[k]);
        uvs[k] = q[k] / scale;
      }
      mb.Quad(corners, uvs, p.Normal());
    }
}

void AddBox(MeshBuilder& mb, const world::Box& b, float scale) {
  const Vec3 axes[3] = {b.rotation * Vec3(1, 0, 0), b.rotation * Vec3(0, 1, 0), b.rotation * Vec3(0, 0, 1)};
  const Vec3 half = b.size * 0.5f;
  for (int a = 0; a < 3; ++a)
    for (int sgn : {-1, 1}) {
      if (a == 1 && sgn < 0) continue;  // the bottom stands on the floor
      Vec3 nrm = axes[a] * static_cast<float>(sgn);
      int u = (a + 1) % 3, w = (a + 2) % 3;
      Vec3 c = b.center + nrm * half[a];
      Vec3 du = axes[u] * half[u], dw = axes[w] * half[w];
      Vec3 corners[4] = {c - du - dw, c - du + dw, c + du + dw, c + du - dw};
      float su = half[u] * 2 / scale, sw = half[w] * 2 / scale;
      Vec2 uvs[4] = {{0, 0}, {0, sw}, {su, sw}, {su, 0}};
      mb.Quad(corners, uvs, nrm);
    }
}

}  // namespace

struct RoomCameraImage::Scene {
  std::string key;  // the room it was built from
  struct Part {
    std::shared_ptr<Mesh> mesh;
    std::shared_ptr<Material> material;
  };
  std::vector<Part> parts;
  std::unique_ptr<RenderTexture> image;
  Mat4 previous{0.0f};
  bool havePrevious = false;
  long long previousFrame = -1;
  unsigned frame = 0;

  void Build(const world::Room& room) {
    parts.clear();
    std::vector<MeshBuilder> byMaterial(room.materials.size());
    auto scaleOf = [&](int m) { return std::max(0.01f, room.materials[static_cast<std::size_t>(m)].textureScale); };
    for (const world::Panel& p : room.panels)
      if (p.material >= 0 && static_cast<std::size_t>(p.material) < byMaterial.size())
        AddPanel(byMaterial[static_cast<std::size_t>(p.material)], p, scaleOf(p.material));
    for (const world::Box& b : room.boxes)
      if (b.material >= 0 && static_cast<std::size_t>(b.material) < byMaterial.size())
        AddBox(byMaterial[static_cast<std::size_t>(b.material)], b, scaleOf(b.material));
    for (std::size_t i = 0; i < byMaterial.size(); ++i) {
      if (byMaterial[i].t.empty()) continue;
      const world::Material& wm = room.materials[i];
      auto mat = std::make_shared<Material>("Standard");
      mat->SetColor(wm.color);
      mat->SetTexture(Material::kMainTex, Pattern(wm.texture));
      parts.push_back({byMaterial[i].Make(wm.name), mat});
    }
    // The printed markers, as their images, lifted off what they lie on.
    for (std::size_t order = 0; order < room.markers.size(); ++order) {
      const world::MarkerPlacement& m = room.markers[order];
      const platform::MarkerTarget* t = platform::MarkerEngine::Instance().Database().Find(m.image);
      float w = t ? t->width : 0.2f, h = t ? t->height : 0.26f;
      if (m.picture) {
        w = m.printedSize.x;
        h = m.printedSize.y;
      }
      Quat r = m.Rotation();
      Vec3 x = r * Vec3(1, 0, 0), z = r * Vec3(0, 0, 1), n = r * Vec3(0, 1, 0);
      Vec3 c = m.position + n * (0.002f + world::kPrintThickness * static_cast<float>(order));
      MeshBuilder mb;
      Vec3 corners[4] = {c - x * (w / 2) - z * (h / 2), c - x * (w / 2) + z * (h / 2), c + x * (w / 2) + z * (h / 2),
                         c + x * (w / 2) - z * (h / 2)};
      Vec2 uvs[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
      mb.Quad(corners, uvs, n);
      auto mat = std::make_shared<Material>("Standard");
      if (m.picture) {
        mat->SetTexture(Material::kMainTex, m.picture);
      } else if (t) {
        PngLoadResult png = LoadPng(t->imagePath);
        if (png) mat->SetTexture(Material::kMainTex, png.texture);
      }
      parts.push_back({mb.Make("marker " + m.image), mat});
    }
  }
};

RoomCameraImage::RoomCameraImage() : scene_(std::make_unique<Scene>()) {}
RoomCameraImage::~RoomCameraImage() = default;

void RoomCameraImage::Draw(RenderBackend& backend, RenderTexture& target, const Camera& camera) {
  DrawRoom(backend, target, camera.ProjectionMatrix(), kResolution);
}

void RoomCameraImage::DrawSensor(RenderBackend& backend, RenderTexture& target, float hfovDegrees) {
  const float aspect = static_cast<float>(target.Width()) / static_cast<float>(std::max(1, target.Height()));
  const float vfov = 2.0f * std::atan(std::tan(glm::radians(hfovDegrees) / 2.0f) / aspect);
  DrawRoom(backend, target, glm::perspectiveLH_NO(vfov, aspect, 0.05f, 100.0f), 1.0f);
}

void RoomCameraImage::DrawRoom(RenderBackend& backend, RenderTexture& target, const Mat4& projection,
                               float resolution) {
  if (!backend.DrawsPixels()) return;
  world::World& w = world::World::Instance();
  const world::Room& room = w.GetRoom();
  Scene& s = *scene_;
  std::string key = room.source + "|" + room.name + "|" + std::to_string(room.panels.size()) + "|" +
                    std::to_string(room.boxes.size()) + "|" + std::to_string(room.markers.size());
  // A scenario may move a print, or print something else, without changing
  // how many there are.
  for (const world::MarkerPlacement& m : room.markers) {
    for (const Vec3& v : {m.position, m.normal, m.up}) key += fmt::format("|{},{},{}", v.x, v.y, v.z);
    if (m.picture)
      key += fmt::format("|{}:{}x{}", static_cast<const void*>(m.picture.get()), m.printedSize.x, m.printedSize.y);
  }
  if (key != s.key) {
    s.Build(room);
    s.key = key;
  }
  int iw = std::max(1, static_cast<int>(std::lround(static_cast<float>(target.Width()) * resolution)));
  int ih = std::max(1, static_cast<int>(std::lround(static_cast<float>(target.Height()) * resolution)));
  if (!s.image || s.image->Width() != iw || s.image->Height() != ih) {
    s.image = std::make_unique<RenderTexture>(iw, ih, 24);
    s.image->SetName("CameraImage");
  }
  const world::Pose& p = w.PhonePose();
  CameraView v;
  v.worldToCamera = glm::inverse(glm::translate(Mat4(1.0f), p.position) * glm::mat4_cast(p.rotation));
  v.projection = projection;
  v.position = p.position;
  v.clearFlags = CameraClearFlags::SolidColor;
  v.background = Color{0.82f, 0.88f, 0.95f, 1};  // daylight through the window and the door
  backend.BeginCamera(v, *s.image);
  for (const Scene::Part& part : s.parts) backend.DrawMesh(*part.mesh, Mat4(1.0f), part.material.get());
  backend.EndCamera();

  // The smear of the exposure: how far a point ahead moved on the image
  // since the last frame, half of it within the exposure.
  Mat4 vp = v.projection * v.worldToCamera;
  RenderBackend::Grain g;
  g.noise = kGrain;
  g.seed = s.frame++;
  // Only motion since the frame just before counts: a picture drawn after a
  // pause (a snapshot of a run that draws on demand) is not smeared.
  const long long frame = Engine::HasCurrent() ? Engine::Current().FrameCount() : 0;
  if (s.havePrevious && frame == s.previousFrame + 1) {
    Vec4 ahead(p.position + p.Forward() * 2.0f, 1.0f);
    Vec4 a = vp * ahead, b = s.previous * ahead;
    if (a.w > 1e-4f && b.w > 1e-4f) {
      Vec2 d((a.x / a.w - b.x / b.w) * 0.5f * static_cast<float>(iw),
             (a.y / a.w - b.y / b.w) * 0.5f * static_cast<float>(ih));
      d *= 0.5f;
      float len = glm::length(d);
      if (len > 24.0f) d *= 24.0f / len;
      g.blur = d;
    }
  }
  s.previous = vp;
  s.havePrevious = true;
  s.previousFrame = frame;
  backend.DrawImage(*s.image, target, g);
}

}  // namespace engine
